// The self-info panel: under the main window's own-user panel, the logged-in
// user's nickname, level, experience, balances and voucher count, with link
// buttons to the platform's web pages (each the URL table's address named
// after its button) and the exchange of beans. The main window creates it
// with itself, keeps it at the own-user panel's width and opens and closes
// it from that panel's buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BaseFra.h"
#include "OXButton.h"
#include "OXProgressBar.h"
#include "vcl/ActnList.h"
#include "vcl/StdCtrls.h"

class TSelfInfoPopupForm : public TBaseFrame
{
public:
    explicit TSelfInfoPopupForm(vcl::TComponent *AOwner);
    ~TSelfInfoPopupForm() override;
    VCL_CLASS(TSelfInfoPopupForm)

    void InitFrame() override;
    void DoneFrame() override;
    void PaintFrame() override;

    // The captions from the value names and the voucher name.
    void FillCaptions();
    // The values from the logged-in user's record.
    void FillValues();
    // Under the own-user panel (its left, its bottom + 7) at its width.
    void PlaceUnder(int PanelLeft, int PanelBottom, int PanelW);

    void OnLinkBtnClickExecute(vcl::TObject *Sender);
    void ExchangeBeanBtnClick(vcl::TObject *Sender);
    void PhotoImageClick(vcl::TObject *Sender);

    vcl::TLabel *LabelJiangquan, *JiangquanCountLabel;
    vcl::TLabel *Label5, *NickNameLabel;
    vcl::TLabel *Label7, *LevelNameLabel;
    vcl::TLabel *BeanLbl, *BeanLabel;
    vcl::TLabel *GoldLbl, *GoldLabel;
    vcl::TLabel *Label9;
    ox::TOXProgressBar *ExpProgressBar;
    ox::TOXButton *ChangePhotoBtn, *ChangeFaceBtn, *ChangePwdBtn, *CofferBtn, *MyFriendBtn, *MyProductBtn,
        *MyUnionBtn, *ExchangeBeanBtn, *PromoteInfoBtn, *ChargeBtn, *ExchangePrizeBtn;
    vcl::TAction *OnLinkBtnClick;

    // Every link button but the exchange one, in their order.
    std::vector<ox::TOXButton *> LinkButtons() const;
};

extern TSelfInfoPopupForm *SelfInfoPopupForm;

// The exchange dialog (hint kind, bean count): True when it showed. Unset
// until that dialog exists; then the exchange button says it cannot open.
extern std::function<bool(int HintKind, int64_t BeanCount)> ShowExchangeDialog;
extern const char *const NoExchangeDialogText;

// Creates the one panel (owner the application) when there is none, with
// Parent (the main window) as its parent.
void CreateSelfInfoPopup(vcl::TWinControl *Parent);
// Lets the main window create, lay out and open the panel.
void ConnectSelfInfoPopup();
