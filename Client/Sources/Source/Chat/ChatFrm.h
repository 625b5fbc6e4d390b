// The private chat window between the logged-in user and one peer of a
// card area. The conversation since the window was made shows on the
// left, with the emotion codes of the text drawn as pictures; a history
// panel pages through the conversation's earlier pages; what the user
// sends goes out as card chat through the business gateway.
//
// History: plain GBK pages of at most about 1000 lines, "1.txt", "2.txt"...
// in "ChatLogs\<own id>\<peer id>\" (named from the two ids only), CR LF
// line ends. A header line holds "|$@|" (own) or "^!#^" (peer) and the
// time, a date line "{{!" and the date, a body line four blanks and the
// text. The window keeps what it adds while it lives and writes it as one
// block when it is freed: into a new page file that then replaces the old
// one, so a failed save never leaves a half-written page. Body text is
// escaped (ESC before the second character of any separator, ESC itself
// doubled, CR and LF as ESC r and ESC n), so nothing a peer sends can pass
// for a header or a date line, and reading a page back gives the messages
// as they were sent.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "BaseFrm.h"
#include "OXButton.h"
#include "OXEdit.h"
#include "OxelRichEdit.h"
#include "ZRCPictureView.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

// Eight colours the card pages read from skin keys; the chat window uses the last four.
using TRoomChatColors = std::array<vcl::TColor, 8>;
enum TRoomChatColorIndex {
    SysMsgColor,
    ChatMsgHintColor,
    ChatMsgDataColor,
    HornMsgColor,
    SelfNameColor,
    SelfChatMsgColor,
    OtherNameColor,
    OtherChatMsgColor
};

class TChatForm : public TBaseForm
{
public:
    static constexpr int PageLineLimit = 1000;
    static constexpr size_t MaxSendBytes = 80;

    explicit TChatForm(vcl::TComponent *AOwner);
    ~TChatForm() override;
    VCL_CLASS(TChatForm)

    void SetPeer(int32_t PeerID, const std::string &PeerName, const TRoomChatColors &Colors);
    void AddMessage(bool IsOwn, const std::string &Text);
    // Resets and fills RichEditLogs with a page; the lines read.
    int ShowPage(int Page);

    void FormCreate(vcl::TObject *Sender);
    void FormShow(vcl::TObject *Sender);
    void FormDestroy(vcl::TObject *Sender);
    void BtnAllChatClick(vcl::TObject *Sender);
    void BtnCancelClick(vcl::TObject *Sender);
    void BtnSendClick(vcl::TObject *Sender);
    void BtnFirstClick(vcl::TObject *Sender);
    void BtnPriClick(vcl::TObject *Sender);
    void BtnNextClick(vcl::TObject *Sender);
    void BtnLastClick(vcl::TObject *Sender);
    void ComboBoxPageChange(vcl::TObject *Sender);
    void EmotionBtnClick(vcl::TObject *Sender);
    void RichEditSendKeyDown(vcl::TObject *Sender, win::WORD &Key, vcl::TShiftState Shift);
    void PictureViewChange(vcl::TObject *Sender);
    void PictureViewClick(vcl::TObject *Sender);

    TOxelRichEdit *RichEditChat = nullptr;
    TOxelRichEdit *RichEditSend = nullptr;
    ox::TOXButton *BtnAllChat = nullptr;
    ox::TOXButton *EmotionBtn = nullptr;
    ox::TOXButton *BtnCancel = nullptr;
    ox::TOXButton *BtnSend = nullptr;
    vcl::TPanel *PanelRight = nullptr;
    TOxelRichEdit *RichEditLogs = nullptr;
    vcl::TLabel *BtnFirst = nullptr;
    vcl::TLabel *BtnPri = nullptr;
    vcl::TLabel *BtnNext = nullptr;
    vcl::TLabel *BtnLast = nullptr;
    ox::TOXEdit *ComboBoxPage = nullptr;
    vcl::TLabel *LabelTotalPage = nullptr;
    vcl::TFontDialog *FontDialog = nullptr;

    int32_t PeerID() const { return FPeerID; }
    const std::string &PeerName() const { return FPeerName; }
    int PageTotal() const { return FPageTotal; }
    int CurrentPage() const { return FCurPage; }
    int LastPageLines() const { return FLastPageLines; }
    const std::string &HistoryBuffer() const { return FHistory; }
    // The peer's history folder and the file of its page N.
    std::string HistoryFolder() const;
    std::string PageFileName(int Page) const;
    TZRCPictureView *PictureView() const { return FPictureView; }
    TZRCPopupBox *PopupBox() const { return FPopupBox; }

    // Where the window takes the emotions (the system data module's, when
    // it exists) and the local time (the system's); tests set their own.
    vcl::TCustomImageList *EmotionImages = nullptr;
    std::function<vcl::TBitmap *(int Index)> EmotionBitmap;
    std::function<std::tm()> LocalTime;
    // The plain message of a refused send (vcl::ShowMessage unless set).
    std::function<void(const std::string &)> ShowPlainMessage;

private:
    void ResetView(TOxelRichEdit *Edit);
    void RenderEmotions(TOxelRichEdit *Edit, const std::string &Text);
    void SetChatFont(TOxelRichEdit *Edit, vcl::TColor Color);
    std::string TimeText();
    std::string DateText();
    std::string OwnNickName() const;
    void SaveHistory();

    int32_t FPeerID = 0;
    std::string FPeerName;
    TRoomChatColors FColors{};
    TZRCPictureView *FPictureView = nullptr;
    TZRCPopupBox *FPopupBox = nullptr;
    int FLastPageLines = 0;
    std::string FSaveFileName;
    int FPageTotal = 0;
    int FCurPage = 0;
    std::string FHistory;
};

// The history's escape of body text, and back.
std::string EncodeHistoryText(const std::string &Text);
std::string DecodeHistoryText(const std::string &Text);
