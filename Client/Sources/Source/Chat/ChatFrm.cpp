/*
 * Runs a private chat window: it shows new messages, sends the user's own and keeps a paged
 * history on disk. SetPeer comes before any message, since it fixes the peer's name, the colours
 * and the page file to write. AddMessage puts a message into RichEditChat and, escaped, into
 * FHistory; FormDestroy has SaveHistory add that buffer to the last page or start a new one.
 * ShowPage reads a page back and undoes the escape, and both views draw emotions through
 * RenderEmotions.
 */
#include "ChatFrm.h"

#include <algorithm>
#include <cstdio>

#include "CardRecentChatUserForArea.h"
#include "ClientFiles.h"
#include "ClientUtils.h"
#include "SysDM.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuEmotionDef.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"

using namespace vcl;

namespace {

const char *const OwnMark = "|$@|";
const char *const PeerMark = "^!#^";
const char *const DateMark = "{{!";
constexpr char Esc = '\x1b';

std::tm SystemLocalTime()
{
    std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// A blank line counts as a line, but the break at the end of the data opens no further one.
// ShowPage returns this count, and SaveHistory decides by it whether the page is full.
std::vector<std::string> SplitLines(const std::string &Data)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < Data.size()) {
        size_t end = Data.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = Data.size();
        lines.push_back(Data.substr(pos, end - pos));
        pos = end;
        if (pos < Data.size() && Data[pos] == '\r')
            ++pos;
        if (pos < Data.size() && Data[pos] == '\n')
            ++pos;
    }
    return lines;
}

TLabel *NavLabel(TComponent *Owner, TWinControl *Parent, const char *Caption, int X, int Y)
{
    auto *l = new TLabel(Owner);
    l->Font()->SetName("宋体");
    l->Font()->SetColor(933266);
    l->SetCaption(Caption);
    l->SetLeft(X);
    l->SetTop(Y);
    l->SetCursor(crHandPoint);
    l->SetParent(Parent);
    return l;
}

} // namespace

// Works on single bytes of GBK text. ESC, CR and LF lie below 0x40, where no second byte of a GBK
// character can be, so none of them is ever found inside a character. ESC itself is doubled, since
// a raw ESC before an r would come back as a CR.
std::string EncodeHistoryText(const std::string &Text)
{
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == Esc) {
            out += "\x1b\x1b";
        } else if (c == '\r') {
            out += "\x1br";
        } else if (c == '\n') {
            out += "\x1bn";
        } else {
            out += c;
            // a separator never stands whole: ESC goes before its second character
            for (const char *m : {OwnMark, PeerMark, DateMark})
                if (Text.compare(i, std::char_traits<char>::length(m), m) == 0) {
                    // "{{!" becomes "{", ESC, "{!". The second characters of the marks are $, !
                    // and {, none of which DecodeHistoryText takes for r or n, so it gives them
                    // back as they are.
                    out += Esc;
                    break;
                }
        }
    }
    return out;
}

std::string DecodeHistoryText(const std::string &Text)
{
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != Esc || i + 1 == Text.size()) {
            out += Text[i];
            continue;
        }
        const char n = Text[++i];
        // ESC before anything but r and n stands for that next byte itself, which undoes both the
        // doubled ESC and the split separators.
        out += n == 'r' ? '\r' : n == 'n' ? '\n' : n;
    }
    return out;
}

TChatForm::TChatForm(TComponent *AOwner) : TBaseForm(AOwner)
{
    SetFrameKey("System.Window_Chat");
    SetDesignSize(536, 392);
    SetColor(static_cast<TColor>(13757181));
    Position = poScreenCenter;
    LocalTime = SystemLocalTime;
    ShowPlainMessage = [](const std::string &Text) { vcl::ShowMessage(Text); };
    // Without the data module EmotionImages stays null and the emotion button does nothing. The
    // lambda looks at SysDataModule again on each call, as the module can be gone by then.
    if (SysDataModule) {
        EmotionImages = SysDataModule->ImageListEmotion;
        EmotionBitmap = [](int Index) { return SysDataModule ? SysDataModule->GetEmotionBitmap(Index) : nullptr; };
    }

    TWinControl *frame = OXWindow;
    PanelRight = new TPanel(this);
    PanelRight->SetBevelOuter(bvNone);
    PanelRight->SetWidth(231);
    PanelRight->SetAlign(alRight);
    PanelRight->SetParent(frame);
    RichEditChat = new TOxelRichEdit(this);
    RichEditChat->SetBounds(10, 40, 285, 210);
    RichEditChat->SetReadOnly(true);
    RichEditChat->SetParent(frame);
    RichEditSend = new TOxelRichEdit(this);
    RichEditSend->SetBounds(10, 256, 285, 91);
    RichEditSend->OnKeyDown = [this](TObject *S, win::WORD &Key, TShiftState Shift) {
        RichEditSendKeyDown(S, Key, Shift);
    };
    RichEditSend->SetParent(frame);
    auto button = [&](const char *Caption, const char *Key, int X, void (TChatForm::*Handler)(TObject *)) {
        auto *b = new ox::TOXButton(this);
        b->SetNamePathStr(Key);
        b->SetCaption(Caption);
        b->SetBounds(X, 354, 66, 24);
        b->OnClick = [this, Handler](TObject *S) { (this->*Handler)(S); };
        b->SetParent(frame);
        return b;
    };
    BtnAllChat = button("聊天记录", "Custom.ChatForm.AllMsgButton", 10, &TChatForm::BtnAllChatClick);
    EmotionBtn = button("", "Custom.ChatForm.EmotionButton", 80, &TChatForm::EmotionBtnClick);
    // A press leaves the focus in the send box: the picker hooks the focused
    // control and inserts at its caret.
    EmotionBtn->TabStop = false;
    BtnCancel = button("关闭", "Custom.ChatForm.CommonButton", 158, &TChatForm::BtnCancelClick);
    BtnSend = button("发送", "Custom.ChatForm.CommonButton", 229, &TChatForm::BtnSendClick);

    RichEditLogs = new TOxelRichEdit(this);
    RichEditLogs->SetBounds(0, 40, 221, 300);
    RichEditLogs->SetReadOnly(true);
    RichEditLogs->SetParent(PanelRight);
    BtnFirst = NavLabel(this, PanelRight, "首页", 0, 350);
    BtnPri = NavLabel(this, PanelRight, "上页", 30, 350);
    BtnNext = NavLabel(this, PanelRight, "下页", 60, 350);
    BtnLast = NavLabel(this, PanelRight, "尾页", 90, 350);
    BtnFirst->OnClick = [this](TObject *S) { BtnFirstClick(S); };
    BtnPri->OnClick = [this](TObject *S) { BtnPriClick(S); };
    BtnNext->OnClick = [this](TObject *S) { BtnNextClick(S); };
    BtnLast->OnClick = [this](TObject *S) { BtnLastClick(S); };
    ComboBoxPage = new ox::TOXEdit(this);
    ComboBoxPage->SetBounds(122, 346, 38, 20);
    ComboBoxPage->SetParent(PanelRight);
    ComboBoxPage->SetOnChange([this](TObject *S) { ComboBoxPageChange(S); });
    LabelTotalPage = new TLabel(this);
    LabelTotalPage->SetBounds(164, 350, 60, 14);
    LabelTotalPage->SetParent(PanelRight);
    FontDialog = new TFontDialog(this);
    FontDialog->Font()->SetName("宋体");
    FontDialog->Font()->SetHeight(-12);
    FontDialog->Font()->SetColor(clBlack);

    OnCreate = [this](TObject *S) { FormCreate(S); };
    OnShow = [this](TObject *S) { FormShow(S); };
    OnDestroy = [this](TObject *S) { FormDestroy(S); };
}

TChatForm::~TChatForm() = default;

// Clearing and line spacing are done with read-only off, and the view is left read-only; whoever
// wants to write must switch it off again, as FormCreate does for the send box and ShowPage for
// the log.
void TChatForm::ResetView(TOxelRichEdit *Edit)
{
    Edit->SetReadOnly(false);
    Edit->Clear();
    Edit->SetReadOnly(true);
    Edit->SetReadOnly(false);
    Edit->SetLineSpacing(150);
    Edit->SetReadOnly(true);
}

void TChatForm::FormCreate(TObject *)
{
    win::HWND h = Handle();
    win::SetWindowLongA(h, win::GWL_EXSTYLE, win::GetWindowLongA(h, win::GWL_EXSTYLE) | win::WS_EX_APPWINDOW);
    // The history panel is visible until here, so this toggle folds it away and sets the minimum
    // size.
    BtnAllChatClick(this);
    ResetView(RichEditChat);
    ResetView(RichEditSend);
    RichEditSend->SetReadOnly(false);
    OXWindow->ReplaceScrollBars({RichEditChat, RichEditSend});
}

void TChatForm::FormShow(TObject *)
{
    // Every showing, by the menu or by a partner's message, starts with the
    // keys in the send box: the first thing typed is the message, not keys
    // lost in the read-only conversation.
    if (RichEditSend->CanFocus())
        SetActiveControl(RichEditSend);
}

void TChatForm::FormDestroy(TObject *)
{
    SaveHistory();
}

namespace {

// Null while there is no network manager, gateway or login data; callers then fall back to an
// empty name and the id 0. The object stays owned by Business.
const zu::THvSelfInfo *SelfInfo()
{
    if (!zu::NetManager || !zu::NetManager->Business)
        return nullptr;
    return zu::NetManager->Business->SelfInfo.get();
}

} // namespace

std::string TChatForm::OwnNickName() const
{
    const zu::THvSelfInfo *self = SelfInfo();
    return self ? self->BaseUserInfo.NickName : std::string();
}

std::string TChatForm::HistoryFolder() const
{
    const zu::THvSelfInfo *self = SelfInfo();
    const int32_t own = self ? static_cast<int32_t>(self->GetUserID()) : 0;
    return GetChatLogDir(own) + std::to_string(FPeerID) + "\\";
}

std::string TChatForm::PageFileName(int Page) const
{
    return HistoryFolder() + std::to_string(Page) + ".txt";
}

std::string TChatForm::TimeText()
{
    std::tm t = LocalTime();
    char buf[32];
    std::snprintf(buf, sizeof buf, "  (%02d:%02d:%02d)", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string TChatForm::DateText()
{
    std::tm t = LocalTime();
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0. SaveHistory looks for this exact text to tell
    // whether the page already has today's date.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

void TChatForm::SetChatFont(TOxelRichEdit *Edit, TColor Color)
{
    Edit->SetFontName("宋体");
    Edit->SetFontSize(9);
    Edit->SetFontStyle({});
    Edit->SetFontColor(Color);
}

void TChatForm::SetPeer(int32_t PeerID, const std::string &PeerName, const TRoomChatColors &Colors)
{
    FPeerID = PeerID;
    FPeerName = PeerName;
    FColors = Colors;
    SetCaption(Format("私聊%s(%d)", PeerName, PeerID));
    // Counts pages by trying 1, 2, 3 and so on up to the first missing file: with 1, 2 and 4
    // present, n is 2.
    int n = 0;
    while (win::FileExists(PageFileName(n + 1)))
        ++n;
    if (n == 0) {
        FLastPageLines = 0;
        FSaveFileName = PageFileName(1);
    } else {
        FLastPageLines = ShowPage(n);
        FSaveFileName = PageFileName(n);
        ComboBoxPage->SetText(std::to_string(n));
    }
    FPageTotal = n;
    LabelTotalPage->SetCaption(Format("页/%d页", FPageTotal));
}

// Cuts the text at each slash and tries the four bytes from there as an emotion code. A slash is
// 0x2F and never the second byte of a GBK character, so the search cannot hit half a character.
void TChatForm::RenderEmotions(TOxelRichEdit *Edit, const std::string &Text)
{
    size_t from = 0;
    while (true) {
        size_t slash = Text.find('/', from);
        if (slash == std::string::npos)
            break;
        int index = zu::IndexOfEmotionCode(std::string_view(Text).substr(slash, 4));
        TBitmap *picture = index >= 0 && EmotionBitmap ? EmotionBitmap(index) : nullptr;
        if (index >= 0) {
            Edit->InsertTextA(Text.substr(from, slash - from));
            if (picture)
                Edit->InsertPicture(std::string(zu::EmotionNames[static_cast<size_t>(index)]), picture, rvvaMiddle);
            // With a code at bytes 2 to 5, bytes 0 and 1 went in as text and the scan goes on at
            // 6.
            from = slash + 4;
        } else {
            Edit->InsertTextA(Text.substr(from, slash + 1 - from));
            from = slash + 1;
        }
    }
    Edit->InsertTextA(Text.substr(from) + "\n");
}

int TChatForm::ShowPage(int Page)
{
    ResetView(RichEditLogs);
    std::string data;
    if (!ReadWholeFile(PageFileName(Page), data))
        return 0;
    const std::vector<std::string> lines = SplitLines(data);
    RichEditLogs->BeginUpdate();
    RichEditLogs->SetReadOnly(false);
    SetChatFont(RichEditLogs, clBlack);
    const std::string own = OwnNickName();
    for (const std::string &line : lines) {
        RichEditLogs->SelectToEnd();
        size_t at;
        // The variable holds the place of whichever mark was found, and the compare below tells
        // which it was. A message text cannot match, because the escape has split its separators.
        if ((at = line.find(OwnMark)) != std::string::npos || (at = line.find(PeerMark)) != std::string::npos) {
            const bool mine = line.compare(at, 4, OwnMark) == 0;
            RichEditLogs->SetFontColor(FColors[mine ? SelfNameColor : OtherNameColor]);
            RichEditLogs->InsertTextA((mine ? own : FPeerName) + "  " + line.substr(at + 4) + "\n");
            RichEditLogs->SetFontColor(FColors[SelfChatMsgColor]);
        } else if (line.find(DateMark) != std::string::npos) {
            RichEditLogs->SetFontColor(clRed);
            RichEditLogs->InsertTextA("\n" + (line.size() > 3 ? line.substr(3) : std::string()) + "\n\n");
        } else {
            // Decoding has to wait until the page is split: it brings back CR and LF inside a
            // message, which SplitLines would take for line ends.
            RenderEmotions(RichEditLogs, DecodeHistoryText(line));
        }
    }
    // FCurPage is set before the box text: if the change event fires, ComboBoxPageChange finds the
    // same number and does not load the page again.
    FCurPage = Page;
    ComboBoxPage->SetText(std::to_string(Page));
    RichEditLogs->SetReadOnly(true);
    RichEditLogs->EndUpdate();
    return static_cast<int>(lines.size());
}

void TChatForm::AddMessage(bool IsOwn, const std::string &Text)
{
    RichEditChat->BeginUpdate();
    RichEditChat->SetReadOnly(false);
    if (!RichEditChat->IsEmpty())
        RichEditChat->SelectToEnd();
    SetChatFont(RichEditChat, FColors[IsOwn ? SelfNameColor : OtherNameColor]);
    const std::string time = TimeText();
    RichEditChat->InsertTextA((IsOwn ? OwnNickName() : FPeerName) + time + "\n");
    FHistory += std::string(IsOwn ? OwnMark : PeerMark) + time + "\r\n";
    RichEditChat->SetFontColor(FColors[IsOwn ? SelfChatMsgColor : OtherChatMsgColor]);
    RichEditChat->InsertTextA("    ");
    RenderEmotions(RichEditChat, Text);
    // A message makes exactly two lines in the buffer, since its own line breaks are escaped. The
    // date line is left to SaveHistory.
    FHistory += "    " + EncodeHistoryText(Text) + "\r\n";
    RichEditChat->SetReadOnly(true);
    RichEditChat->EndUpdate();
}

void TChatForm::BtnSendClick(TObject *)
{
    const std::string text = WideToGbk(RichEditSend->GetPlainText());
    if (text.empty()) {
        ShowPlainMessage("发送内容不能为空！");
        return;
    }
    // Counts GBK bytes, not characters: 80 ASCII characters or 40 Chinese ones pass, one more byte
    // is refused. A refused text stays in the box to be edited.
    if (text.size() > MaxSendBytes) {
        ShowPlainMessage("发送内容不能超过80个字符！");
        return;
    }
    AddMessage(true, text);
    if (zu::NetManager && zu::NetManager->Business) {
        zu::TChatFontStyle font;
        FontToRecord(FontDialog->Font(), font);
        zu::NetManager->Business->SendCardChat(static_cast<uint32_t>(FPeerID), FPeerName, font, text);
    }
    RichEditSend->SetText(u"");
}

void TChatForm::RichEditSendKeyDown(TObject *Sender, win::WORD &Key, TShiftState)
{
    if (Key == win::VK_RETURN) {
        BtnSendClick(Sender);
        // A key of 0 tells the control that the key is used up. The shift state is not looked at,
        // so Ctrl+Enter sends too.
        Key = 0;
    }
}

void TChatForm::BtnCancelClick(TObject *)
{
    Close();
}

void TChatForm::BtnAllChatClick(TObject *)
{
    // The width is changed first, while Visible still tells the old state; folding takes off the
    // panel's width, unfolding adds it, up to the width of the screen.
    if (PanelRight->Visible())
        SetWidth(Width() - PanelRight->Width());
    else
        SetWidth(std::min(Width() + PanelRight->Width(), win::GetSystemMetrics(win::SM_CXSCREEN)));
    PanelRight->SetVisible(!PanelRight->Visible());
    if (!PanelRight->Visible()) {
        Constraints()->SetMinWidth(323);
        Constraints()->SetMinHeight(419);
    }
}

void TChatForm::BtnFirstClick(TObject *)
{
    if (FCurPage != 1)
        ShowPage(1);
}

void TChatForm::BtnPriClick(TObject *)
{
    if (FCurPage > 1)
        ShowPage(FCurPage - 1);
}

void TChatForm::BtnNextClick(TObject *)
{
    if (FCurPage < FPageTotal)
        ShowPage(FCurPage + 1);
}

void TChatForm::BtnLastClick(TObject *)
{
    if (FCurPage != FPageTotal)
        ShowPage(FPageTotal);
}

void TChatForm::ComboBoxPageChange(TObject *)
{
    const int page = StrToIntDef(ComboBoxPage->GetText(), 1);
    if (page != FCurPage && page >= 1 && page <= FPageTotal)
        ShowPage(page);
}

void TChatForm::EmotionBtnClick(TObject *)
{
    if (!EmotionImages)
        return;
    if (!FPictureView) {
        FPopupBox = new TZRCPopupBox(this);
        FPopupBox->SetParent(this);
        FPictureView = new TZRCPictureView(this);
        FPictureView->SetParent(FPopupBox);
        FPictureView->SetPreviewWidth(32);
        FPictureView->SetPreviewHeight(32);
        FPictureView->OnChange = [this](TObject *S) { PictureViewChange(S); };
        FPictureView->OnClick = [this](TObject *S) { PictureViewClick(S); };
        FPictureView->SetImages(EmotionImages);
        FPictureView->SetSpacing(2);
        // six whole rows of cells: every one of the 90 emotions has a cell
        FPictureView->SetBounds(0, 0, (EmotionImages->Width() + 2) * 15, (EmotionImages->Height() + 2) * 6 + 2);
    }
    // the box hooks the focused control: the send box, not a button that
    // the player tabbed to
    if (RichEditSend->CanFocus())
        RichEditSend->SetFocus();
    const TPoint top = EmotionBtn->ClientToScreen(TPoint{0, 0});
    // Centred over the button with its lower edge on the button's top: a 66 wide button at 400,
    // 500 and a view of 390 by 158 give 400 + 33 - 195 = 238 and 500 - 158 = 342.
    FPopupBox->Popup(TPoint{top.X + EmotionBtn->Width() / 2 - FPictureView->Width() / 2,
                            top.Y - FPictureView->Height()});
}

void TChatForm::PictureViewChange(TObject *)
{
    const int i = FPictureView->HoverIndex();
    // The index must fit both the emotion table and the image list: with 90 emotions and 80 images
    // the last one taken is 79.
    if (i < 0 || i > std::min(zu::EmotionCount - 1, EmotionImages->Count() - 1))
        return;
    FPictureView->PreviewText = std::string(zu::EmotionNames[static_cast<size_t>(i)]);
    TBitmap bitmap;
    if (EmotionImages->GetBitmap(i, &bitmap))
        FPictureView->PreviewImage->Picture()->Assign(&bitmap);
}

void TChatForm::PictureViewClick(TObject *)
{
    const int i = FPictureView->HoverIndex();
    if (i < 0 || i > std::min(zu::EmotionCount - 1, EmotionImages->Count() - 1))
        return;
    // The code goes in as text and turns into a picture only when RenderEmotions draws the
    // message. At four bytes each, 20 of them fill MaxSendBytes.
    RichEditSend->InsertString(GbkToWide(std::string(zu::EmotionCodes[static_cast<size_t>(i)])));
    // the pick is done: the send box takes the keys again
    FPopupBox->CloseUp();
    if (RichEditSend->CanFocus())
        RichEditSend->SetFocus();
}

void TChatForm::SaveHistory()
{
    if (FHistory.empty())
        return;
    const std::string folder = HistoryFolder();
    if (!win::ForceDirectories(folder)) {
        zu::DebugLog("Chat history folder %s cannot be made", folder);
        return;
    }
    // A page takes a whole block while it has fewer than 1000 lines, so it can end up longer: at
    // 999 lines the block still goes onto it, at 1000 it starts the next file.
    const std::string target = FLastPageLines < PageLineLimit ? FSaveFileName : PageFileName(FPageTotal + 1);
    const std::string dateLine = std::string(DateMark) + DateText() + "\r\n";
    std::string existing;
    std::string page;
    if (!ReadWholeFile(target, existing)) {
        page = dateLine + FHistory;
    } else {
        std::string chosen;
        ReadWholeFile(FSaveFileName, chosen);
        std::string block = FHistory;
        // A second window on the same day adds to the page without another date line. The match
        // cannot come from a message, whose separators are split by the escape.
        if (chosen.find(std::string(DateMark) + DateText()) == std::string::npos)
            block = dateLine + block;
        page = FLastPageLines < PageLineLimit ? existing + block : block;
    }
    // The blank line closes the block. Three messages under a new date make 1 + 6 + 1 = 8 lines.
    page += "\r\n";
    if (!ReplaceFile(target, page))
        zu::DebugLog("Chat history %s cannot be saved", target);
}
