// The small horn ("小喇叭"): the user types a short message that the server
// broadcasts to everybody in the current card room or rush match, for a fee
// the server takes from the user's balance. The card room and rush pages
// fill in the balance and the mode and show the one dialog modally; it
// sends and closes without waiting for the server's answer, which reaches
// the page that asked.
#pragma once

#include <cstdint>
#include <string>

#include "BaseDialogFrm.h"
#include "OXButton.h"
#include "vcl/Edits.h"
#include "vcl/StdCtrls.h"

class TSmallHornFrm : public TBaseDialogForm
{
public:
    // The fee of one message, taken by the server.
    static constexpr int64_t HornFee = 5000;
    // Characters (a Chinese character counts one) and bytes a message may hold.
    static constexpr int MaxChars = 200;
    static constexpr int MaxBytes = 400;
    // The kind of a horn message on the wire.
    static constexpr uint32_t HornKind = 4001;

    explicit TSmallHornFrm(vcl::TComponent *AOwner);
    ~TSmallHornFrm() override;
    VCL_CLASS(TSmallHornFrm)

    // Already on the screen: the cancel result (2) at once, no second loop.
    int ShowModal() override;

    void OXWindowCustomDraw(vcl::TObject *Sender, vcl::TCanvas *Canvas);
    void MsgMemoChange(vcl::TObject *Sender);
    void SendButtonClick(vcl::TObject *Sender);
    void CancelButtonClick(vcl::TObject *Sender);

    // Set by the caller before showing: the user's balance and the mode
    // (1 card room, 2 rush match; any other sends nothing).
    int64_t Balance = 0;
    uint8_t Mode = 0;

    // The lines the frame draws, as they read now.
    std::string BalanceText() const;
    std::string FeeText() const;

    // Where the last paint drew the words around the red count ("您还可输入"
    // and "个字符"), in the frame's co-ordinates, as the count label's.
    vcl::TRect CountPrefixRect() const { return FCountPrefixRect; }
    vcl::TRect CountSuffixRect() const { return FCountSuffixRect; }

    vcl::TMemo *MsgMemo;
    vcl::TLabel *LeftCharCountLabel;
    vcl::TLabel *Label2;
    ox::TOXButton *SendButton;
    ox::TOXButton *CancelButton;

private:
    // The frame moves the designed controls by the skin's border; what the
    // frame draws itself moves with them.
    vcl::TPoint DesignShift() const;
    // The count line's parts for the count label's present caption, in
    // design co-ordinates: the label's left and the suffix's left.
    void CountLineLayout(int &LabelLeft, int &SuffixLeft) const;
    // Puts the count label in the line's gap: while the form is built
    // (Designing) at its designed place, later after a change of its caption.
    void PlaceCountLabel(bool Designing);

    bool FChanging = false;
    vcl::TRect FCountPrefixRect;
    vcl::TRect FCountSuffixRect;
};

// The one dialog of the program, made on first use (owned by the
// application); null once the program is ending.
TSmallHornFrm *SmallHornForm();
