#include "MsgBox.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "InputFrm.h"
#include "vcl/SysUtils.h"
#include "win/WinDialogs.h"
#include "win/WinGbkText.h"
#include "win/WinGdi.h"
#include "win/WinScreen.h"

using namespace vcl;

namespace {

struct TButtonKind
{
    const char *Caption;
    int Result;
};

// In the order the buttons are laid out; the Help kind (bit 10) has no
// entry: there is no help to show.
constexpr std::array<TButtonKind, 10> ButtonKinds = {{
    {"是(&Y)", mrYes},
    {"否(&N)", mrNo},
    {"确定", mrOk},
    {"取消", mrCancel},
    {"终止", mrAbort},
    {"重试", mrRetry},
    {"忽略", mrIgnore},
    {"全部", mrAll},
    {"全部不", mrNoToAll},
    {"全部是", mrYesToAll},
}};

const char *const Captions[] = {"警告信息", "错误信息", "提示信息", "确认信息"};

// Measured once per kind and kept for the run, for both kinds of box.
std::array<int, ButtonKinds.size()> ButtonWidths{};

bool Has(TMsgDlgButtons Buttons, TMsgDlgBtn Kind)
{
    return (Buttons & MsgDlgButton(Kind)) != 0;
}

// Windows' MulDiv for the small positive values of the layout: rounded.
int MulDiv(int Number, int Numerator, int Denominator)
{
    return static_cast<int>((int64_t(Number) * Numerator + Denominator / 2) / Denominator);
}

int DrawTextIn(TCanvas *Canvas, const std::string &Text, win::RECT &R, unsigned Format)
{
    return win::DrawTextA(Canvas->Handle(), Text.c_str(), static_cast<int>(Text.size()), &R, Format);
}

// How the message is broken into lines, measured and drawn alike: at blanks
// and around Chinese characters, and a run with no place to break (a long
// web address) wherever it reaches the width, so that it never widens the
// box beyond the screen. The message is text, not a caption with an
// accelerator: an '&' (in a web address) is shown as it stands.
constexpr unsigned MessageBreak = win::DT_WORDBREAK | win::DT_EDITCONTROL | win::DT_NOPREFIX;

// The message label: it wraps its text the way the box measured it.
class TMessageLabel : public TLabel
{
public:
    explicit TMessageLabel(TComponent *AOwner) : TLabel(AOwner) {}
    VCL_CLASS(TMessageLabel)

protected:
    void DoDrawText(TRect &Rect, win::UINT Flags) override
    {
        TLabel::DoDrawText(Rect, (Flags & win::DT_WORDBREAK) ? Flags | MessageBreak : Flags);
    }
};

// Where the box centres: the owner's middle, else (no owner, or a
// minimised owner form) the screen's.
TPoint CentreFor(TControl *Owner)
{
    auto *form = dynamic_cast<TCustomForm *>(Owner);
    if (!Owner || (form && form->WindowState() == wsMinimized))
        return TPoint{Screen->Width() / 2, Screen->Height() / 2};
    const TPoint origin = form ? TPoint{form->Left(), form->Top()} : Owner->ClientToScreen(TPoint{0, 0});
    return TPoint{origin.X + Owner->Width() / 2, origin.Y + Owner->Height() / 2};
}

// The work area (the screen less its task bars) of the monitor nearest to
// Centre: where a box centred there has to fit.
TRect WorkAreaAt(TPoint Centre)
{
    win::TMonitorInfo info{};
    if (win::GetMonitorInfoA(win::MonitorFromPoint(win::POINT{Centre.X, Centre.Y}, win::MONITOR_DEFAULTTONEAREST),
                             &info))
        return TRect(info.WorkArea);
    return Screen->WorkAreaRect();
}

template <class TBox>
TBox *BuildBox(TComponent *Owner, const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
               int FocusIndex, int Seconds)
{
    // A modal box is never a component of its owner: the owner could free
    // it inside its own loop, under the hands of whoever waits for it. The
    // window it blocks is lent to it for the loop (ShowModal) instead.
    TComponent *const keeper =
        std::is_same_v<TBox, TMessageForm> || !Owner ? static_cast<TComponent *>(Application) : Owner;
    TBox *box = CreateForm<TBox>(keeper);
    try {
        ox::TOXWindow *frame = box->OXWindow;
        frame->SetBorderStyle(ox::sbsDialog);
        frame->SetBorderIcons(0);
        TBitmap measure;
        measure.SetSize(1, 1);
        TCanvas *canvas = measure.Canvas();
        canvas->Font()->Assign(box->Font());
        box->Countdown = Seconds;

        // dialog units of the font
        static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        const win::SIZE units = canvas->TextExtent(letters);
        const int unitX = units.cx / 52, unitY = units.cy;
        const int hMargin = MulDiv(8, unitX, 2);
        const int vMargin = MulDiv(7, unitY, 8);
        const int hSpacing = MulDiv(15, unitX, 4);
        const int vSpacing = MulDiv(10, unitY, 8);
        int buttonWidth = MulDiv(50, unitX, 4);
        constexpr int buttonHeight = 23;
        const int buttonSpacing = MulDiv(4, unitX, 4);

        int count = 0;
        for (size_t k = 0; k < ButtonKinds.size(); ++k) {
            if (!Has(Buttons, TMsgDlgBtn(k)))
                continue;
            ++count;
            if (ButtonWidths[k] == 0) {
                win::RECT r{0, 0, 0, 0};
                DrawTextIn(canvas, ButtonKinds[k].Caption, r, win::DT_CALCRECT | win::DT_LEFT | win::DT_SINGLELINE);
                ButtonWidths[k] = r.right - r.left + 50;
            }
            buttonWidth = std::max(buttonWidth, ButtonWidths[k]);
        }

        // The text wraps at half the screen's width, and narrower when the
        // box would not fit in the work area of the screen it shows on; a
        // text too tall for it is cut at the bottom.
        const TRect work = WorkAreaAt(CentreFor(dynamic_cast<TControl *>(Owner)));
        const bool hasIcon = DlgType >= mtWarning && DlgType <= mtConfirmation;
        const int groupWidth = count ? count * buttonWidth + (count - 1) * buttonSpacing : 0;
        win::RECT text{};
        int iconTextWidth = 0, iconTextHeight = 0;
        auto layOut = [&](int WrapWidth) {
            text = win::RECT{0, 0, std::max(WrapWidth, 1), 0};
            DrawTextIn(canvas, Msg, text, win::DT_EXPANDTABS | win::DT_CALCRECT | MessageBreak);
            iconTextWidth = text.right;
            iconTextHeight = text.bottom;
            if (hasIcon) {
                iconTextWidth += 32 + hSpacing;
                iconTextHeight = std::max(iconTextHeight, 32);
            }
            frame->SetClientWidth(std::max(iconTextWidth, groupWidth) + 2 * hMargin);
            frame->SetClientHeight(iconTextHeight + buttonHeight + vSpacing + 2 * vMargin);
        };
        layOut(Screen->Width() / 2);
        if (const int over = box->Width() - work.Width(); over > 0)
            layOut(text.right - over);
        bool cut = false;
        if (const int over = box->Height() - work.Height(); over > 0) {
            cut = true;
            text.bottom = std::max(1, static_cast<int>(text.bottom) - over);
            iconTextHeight = std::max<int>(text.bottom, hasIcon ? 32 : 0);
            frame->SetClientHeight(iconTextHeight + buttonHeight + vSpacing + 2 * vMargin);
        }
        box->SetBounds(Screen->Width() / 2 - box->Width() / 2, Screen->Height() / 2 - box->Height() / 2,
                       box->Width(), box->Height());
        TRect client;
        frame->GetFrameClientRect(client);
        const int top = client.Top;

        box->SetCaption(hasIcon ? Captions[DlgType] : Application->Title);
        box->BaseCaption = box->Caption();
        if (box->Countdown > 0)
            box->UpdateCountdownCaption();

        if (hasIcon) {
            auto *image = new TImage(box);
            image->SetName("Image");
            image->SetParent(frame);
            TBitmap *bitmap = image->Picture()->Bitmap();
            bitmap->SetSize(32, 32);
            bitmap->Canvas()->Brush()->SetColor(clFuchsia);
            bitmap->Canvas()->FillRect(TRect(0, 0, 32, 32));
            box->IconImgList->Draw(bitmap->Canvas(), 0, 0, DlgType);
            bitmap->SetTransparentColor(clFuchsia);
            image->SetTransparent(true);
            image->SetBounds(hMargin, top + vMargin, 32, 32);
        }

        auto *label = new TMessageLabel(box);
        label->SetName("Message");
        label->SetParent(frame);
        label->SetAutoSize(false);
        label->SetTransparent(true);
        label->SetWordWrap(true);
        label->SetShowAccelChar(false);
        label->SetLayout(cut ? tlTop : tlCenter); // cut: its beginning stays in sight
        label->SetCaption(Msg);
        label->SetBounds(iconTextWidth - text.right + hMargin, top + vMargin, text.right,
                         std::max<int>(text.bottom, iconTextHeight));
        box->Message = label;

        const TMsgDlgBtn defaultKind = Has(Buttons, mbOK) ? mbOK : Has(Buttons, mbYes) ? mbYes : mbRetry;
        const TMsgDlgBtn cancelKind = Has(Buttons, mbCancel) ? mbCancel : Has(Buttons, mbNo) ? mbNo : mbOK;
        int x = (client.Width() - groupWidth) / 2;
        int shown = 0;
        for (size_t k = 0; k < ButtonKinds.size(); ++k) {
            const auto kind = TMsgDlgBtn(k);
            if (!Has(Buttons, kind))
                continue;
            auto *button = new ox::TOXButton(box);
            button->SetName(Format("Button%d", int(k)));
            button->SetParent(frame);
            button->SetCaption(ButtonKinds[k].Caption);
            button->SetModalResult(ButtonKinds[k].Result);
            button->SetDefault(kind == defaultKind);
            button->SetCancel(kind == cancelKind);
            button->SetBounds(x, top + iconTextHeight + vMargin + vSpacing, buttonWidth, buttonHeight);
            x += buttonWidth + buttonSpacing;
            if constexpr (std::is_same_v<TBox, TMessageInfoForm>)
                button->OnClick = [box](TObject *) { box->Close(); };
            if (shown == FocusIndex)
                button->SetTabOrder(0);
            ++shown;
        }
    } catch (...) {
        delete box;
        throw;
    }
    return box;
}

// Centred on Centre, but inside the work area of the screen it is on (an
// owner partly off the screen), its top left corner first.
template <class TBox> void PlaceAt(TBox *Box, TPoint Centre)
{
    const TRect work = WorkAreaAt(Centre);
    const int w = Box->Width(), h = Box->Height();
    const int left = std::max<int>(work.Left, std::min<int>(Centre.X - w / 2, work.Right - w));
    const int top = std::max<int>(work.Top, std::min<int>(Centre.Y - h / 2, work.Bottom - h));
    Box->Position = poDesigned;
    Box->SetBounds(left, top, w, h);
}

// One second of a box's countdown: the caption shows the seconds left;
// true (with the timer stopped) when none are left.
bool CountedDown(TBaseDialogForm *Box)
{
    --Box->Countdown;
    if (Box->Countdown > 0) {
        Box->UpdateCountdownCaption();
        Box->RepaintAll();
        return false;
    }
    Box->AutoCloseTimer->SetEnabled(false);
    return true;
}

} // namespace

void TMessageForm::AutoCloseTick()
{
    if (CountedDown(this))
        ModalResult = mrCancel;
}

void TMessageInfoForm::AutoCloseTick()
{
    if (CountedDown(this))
        Close();
}

void TMessageInfoForm::DoClose(TCloseAction &Action)
{
    TBaseDialogForm::DoClose(Action);
    Action = caFree;
}

TMessageForm *CreateMessageForm(TComponent *Owner, const std::string &Msg, TMsgDlgType DlgType,
                                TMsgDlgButtons Buttons, int FocusIndex, int Seconds)
{
    return BuildBox<TMessageForm>(Owner, Msg, DlgType, Buttons, FocusIndex, Seconds);
}

TMessageInfoForm *CreateMessageInfoForm(TComponent *Owner, const std::string &Msg, TMsgDlgType DlgType,
                                        TMsgDlgButtons Buttons, int FocusIndex, int Seconds)
{
    return BuildBox<TMessageInfoForm>(Owner, Msg, DlgType, Buttons, FocusIndex, Seconds);
}

int ShowMessageDlg(TControl *Owner, const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                   int FocusIndex, int Seconds)
{
    const TPoint centre = CentreFor(Owner);
    std::unique_ptr<TMessageForm> box(CreateMessageForm(Owner, Msg, DlgType, Buttons, FocusIndex, Seconds));
    PlaceAt(box.get(), centre);
    if (box->Countdown > 0)
        box->AutoCloseTimer->SetEnabled(true);
    int result = box->ShowModal();
    if (result == mrCancel && !Has(Buttons, mbCancel)) {
        if (Has(Buttons, mbNo))
            result = mrNo;
        else if (Has(Buttons, mbAbort))
            result = mrAbort;
    }
    return result;
}

namespace {

TMessageInfoForm *ShowInfoBox(TControl *Owner, const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                              int FocusIndex, int Seconds)
{
    const TPoint centre = CentreFor(Owner);
    TMessageInfoForm *box = CreateMessageInfoForm(Owner, Msg, DlgType, Buttons, FocusIndex, Seconds);
    box->SetFormStyle(fsStayOnTop);
    PlaceAt(box, centre);
    if (box->Countdown > 0)
        box->AutoCloseTimer->SetEnabled(true);
    box->Show();
    return box;
}

} // namespace

void ShowMessageInfo(TControl *Owner, const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                     int FocusIndex, int Seconds)
{
    ShowInfoBox(Owner, Msg, DlgType, Buttons, FocusIndex, Seconds);
}

int MsgDlg(const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int FocusIndex, int Seconds)
{
    return ShowMessageDlg(nullptr, Msg, DlgType, Buttons, FocusIndex, Seconds);
}

int MsgDlgOwner(TControl *Owner, const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                int FocusIndex, int Seconds)
{
    return ShowMessageDlg(Owner, Msg, DlgType, Buttons, FocusIndex, Seconds);
}

void MsgInfo(const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int FocusIndex, int Seconds)
{
    ShowMessageInfo(nullptr, Msg, DlgType, Buttons, FocusIndex, Seconds);
}

void MsgInfoOwner(TControl *Owner, const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                  int FocusIndex, int Seconds)
{
    ShowMessageInfo(Owner, Msg, DlgType, Buttons, FocusIndex, Seconds);
}

int ShowInfoDlg(const std::string &Msg, int Seconds)
{
    return ShowMessageDlg(nullptr, Msg, mtInformation, MsgDlgButton(mbOK), 0, Seconds);
}

int ShowInfoDlgOwner(TControl *Owner, const std::string &Msg, int Seconds)
{
    return ShowMessageDlg(Owner, Msg, mtInformation, MsgDlgButton(mbOK), 0, Seconds);
}

void ShowInfoMsg(const std::string &Msg, int Seconds)
{
    ShowMessageInfo(nullptr, Msg, mtInformation, MsgDlgButton(mbOK), 0, Seconds);
}

void ShowInfoMsgOwner(TControl *Owner, const std::string &Msg, int Seconds)
{
    ShowMessageInfo(Owner, Msg, mtInformation, MsgDlgButton(mbOK), 0, Seconds);
}

TPageMessageBoxes::~TPageMessageBoxes()
{
    Unhook();
}

void TPageMessageBoxes::Unhook()
{
    if (!FShowing.Alive.Deleted())
        FShowing.Box->OnDestroy = nullptr;
    FShowing = TKept{nullptr, TTracker()};
}

void TPageMessageBoxes::ShowInfo(TControl *Owner, const std::string &Msg, int Seconds)
{
    std::erase_if(FBoxes, [](const TKept &K) { return K.Alive.Deleted(); });
    TMessageInfoForm *box = ShowInfoBox(Owner, Msg, mtInformation, MsgDlgButton(mbOK), 0, Seconds);
    if (Seconds > 0)
        FBoxes.push_back(TKept{box, TTracker(box)});
}

void TPageMessageBoxes::ShowInTurn(TControl *Owner, const std::string &Msg, int Seconds)
{
    FWaiting.push_back(TWaiting{Owner, TTracker(Owner), Msg, Seconds});
    if (FShowing.Alive.Deleted())
        ShowNext();
}

void TPageMessageBoxes::ShowNext()
{
    Unhook();
    std::erase_if(FBoxes, [](const TKept &K) { return K.Alive.Deleted(); });
    while (!FWaiting.empty()) {
        TWaiting next = std::move(FWaiting.front());
        FWaiting.erase(FWaiting.begin());
        // an owner gone meanwhile: the box centres on the screen
        TControl *owner = next.OwnerAlive.Deleted() ? nullptr : next.Owner;
        TMessageInfoForm *box = ShowInfoBox(owner, next.Msg, mtInformation, MsgDlgButton(mbOK), 0, next.Seconds);
        if (next.Seconds > 0)
            FBoxes.push_back(TKept{box, TTracker(box)});
        TTracker alive(box);
        if (alive.Deleted())
            continue;
        FShowing = TKept{box, alive};
        // the next box once this one is freed, whichever way it goes
        box->OnDestroy = [this](TObject *) {
            FShowing = TKept{nullptr, TTracker()};
            if (!FWaiting.empty())
                ShowNext();
        };
        return;
    }
}

void TPageMessageBoxes::CloseAll()
{
    FWaiting.clear();
    Unhook();
    std::vector<TKept> kept;
    kept.swap(FBoxes);
    for (const TKept &k : kept) {
        if (k.Alive.Deleted())
            continue;
        // freed once the messages being handled are done; gone from the
        // screen at once
        k.Box->Close();
        if (!k.Alive.Deleted())
            k.Box->Hide();
    }
}

// ---------------------------------------------------------------- a page's waits

namespace {

// The waits standing now, the outermost first.
std::vector<TPageWait *> &PageWaits()
{
    static thread_local std::vector<TPageWait *> waits;
    return waits;
}

std::vector<TCustomForm *> ModalFormsNow()
{
    std::vector<TCustomForm *> forms;
    if (!Screen)
        return forms;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (TCustomForm *f = Screen->Forms(i); f->FormState() & fsModal)
            forms.push_back(f);
    return forms;
}

} // namespace

TPageWait::TPageWait(const TComponent *Page)
    : FPage(Page), FModalBefore(ModalFormsNow()), FDialogBefore(win::GetActiveDialog())
{
    PageWaits().push_back(this);
}

TPageWait::~TPageWait()
{
    std::erase(PageWaits(), this);
}

bool PageWaitStands(const TComponent *Page)
{
    const std::vector<TPageWait *> &waits = PageWaits();
    return std::any_of(waits.begin(), waits.end(), [&](const TPageWait *W) { return W->FPage == Page && !W->Ended(); });
}

void EndPageWaits(const TComponent *Page)
{
    if (!Page)
        return;
    const std::vector<TPageWait *> waits = PageWaits();
    if (std::none_of(waits.begin(), waits.end(), [&](const TPageWait *W) { return W->FPage == Page; }))
        return;
    for (TPageWait *w : waits)
        if (w->FPage == Page)
            w->FEnded = true;
    // The wait a loop running now began in: the innermost wait that stood
    // when it began. The waits stand in the order they began; those begun
    // inside the loop (above it) saw it running.
    auto ownerOf = [&](auto RanBefore) -> const TPageWait * {
        const TPageWait *owner = nullptr;
        for (const TPageWait *w : waits) {
            if (RanBefore(*w))
                break;
            owner = w;
        }
        return owner;
    };
    auto formOwner = [&](TCustomForm *Form) {
        return ownerOf([&](const TPageWait &W) {
            return std::find(W.FModalBefore.begin(), W.FModalBefore.end(), Form) != W.FModalBefore.end();
        });
    };
    auto pages = [&](const TPageWait *Owner) { return Owner && Owner->FPage == Page; };

    // A platform box runs its own loop; its window gone, it answers as its
    // Escape would. Only the innermost can be reached; a platform box does
    // not open another.
    const TPageWait *dialogOwner = nullptr;
    win::HWND dialog = win::GetActiveDialog();
    if (dialog) {
        dialogOwner = ownerOf([&](const TPageWait &W) { return W.FDialogBefore == dialog; });
        if (pages(dialogOwner)) {
            win::DestroyWindow(dialog);
            dialog = nullptr;
        }
    }
    // A loop that is not the page's and stands over one of the page's holds
    // that one's return until it has its own answer: the page's box goes
    // from the screen meanwhile, and no close query of its own keeps it.
    for (TCustomForm *form : ModalFormsNow())
        if (pages(formOwner(form)) && form->ModalResult == mrNone)
            form->EndModalFromOutside();
}

std::string BrowserFailureText(const std::string &Url, const std::string &Program, int Error)
{
    const std::string program = win::Utf8ToGbk(Program);
    const std::string why = Error == -ENOENT ? "没有找到打开网页的程序 " + program + "，无法打开浏览器。"
                                             : "打开网页的程序 " + program + " 未能启动，无法打开浏览器。";
    return why + "\r请在浏览器中打开：\r" + Url;
}

void ReportBrowserFailure(const std::string &Url, const std::string &Program, int Error)
{
    ShowInfoMsg(BrowserFailureText(Url, Program, Error), 30);
}
