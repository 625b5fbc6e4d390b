/*
 * Puts up small notices that slide in at the bottom-right corner of the work area and slide out
 * after a timeout, a click or the pointer leaving. The Show functions wrap their text in a
 * notifier, create a form and call Popup, which picks a slot and a target rectangle and starts
 * AnimateTimer. FDirection tells that timer whether to grow or shrink the window, and shrinking to
 * nothing closes and frees the form. The forms keep no list of each other: Popup finds the others
 * through Screen. The only state they share here is the keep-clear callback.
 */
#include "NotifyFrm.h"

#include <algorithm>
#include <set>

#include "OXSkinMgr.h"
#include "vcl/Graphics.h"
#include "win/WinGbkText.h"
#include "win/WinScreen.h"

using namespace vcl;

namespace {

ox::TNamePath NotifyKey(const char *Name)
{
    return {"Custom", "NotifyForm", Name};
}

// Gives at least one line, so an empty text gives one empty line and a closing break adds an empty
// last line: "a\r\nb\n" becomes "a", "b" and "". Scanning by bytes is sound for GBK, whose trail
// bytes are never CR or LF.
std::vector<std::string> SplitLines(const std::string &Text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

// The byte length of the longest run of whole characters of Line, from
// From, whose width with Tail fits MaxWidth (at least one character).
size_t FittingLength(TCanvas *C, const std::string &Line, size_t From, int MaxWidth, const std::string &Tail)
{
    size_t best = 0;
    size_t at = From;
    while (at < Line.size()) {
        // The step is at least one byte, so a character length of 0 cannot stall the loop.
        const size_t next = at + std::max<size_t>(1, win::GbkCharLength(Line, at));
        if (best > 0 && C->TextWidth(Line.substr(From, next - From) + Tail) > MaxWidth)
            break;
        // A lead byte cut off at the end of the line could carry next past the end, hence the
        // limit.
        best = std::min(next, Line.size()) - From;
        at = next;
    }
    return best;
}

bool Overlaps(const TRect &A, const TRect &B)
{
    // Edges that only touch do not overlap, so a notice may end exactly where another place
    // begins.
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

bool Inside(const TRect &R, int X, int Y)
{
    return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

std::function<bool(TRect &)> &KeepClear()
{
    static std::function<bool(TRect &)> area;
    return area;
}

} // namespace

std::string TForceOfflineNotifier::GetText() const
{
    if (!Text.empty())
        return Text;
    return std::string("您的同一账号已在") + "\r" + "其它地方登录。";
}

TNotifyForm::TNotifyForm(TComponent *AOwner) : TForm(AOwner)
{
    SetBorderStyle(bsNone);
    Scaled = false;
    ShowNoActivate = true;
    Font()->SetName("宋体");
    Font()->SetHeight(-12);
    SetBounds(0, 0, NoticeWidth, NoticeHeight);

    Image = new ox::TOXImage(this);
    Image->SetName("Image");
    Image->SetParent(this);
    Image->SetAlign(alClient);
    Image->SetNamePathStr("Custom.NotifyForm.ImageList.Background");
    Image->OnPaint = [this](TObject *S) { ImagePaint(S); };
    Image->OnClick = [this](TObject *S) { ImageClick(S); };
    Image->OnMouseEnter = [this](TObject *S) { ImageMouseEnter(S); };
    Image->OnMouseLeave = [this](TObject *S) { ImageMouseLeave(S); };
    Image->OnMouseMove = [this](TObject *S, TShiftState Shift, int X, int Y) { ImageMouseMove(S, Shift, X, Y); };
    // OnClick carries no position, so the press is kept here for ImageClick to tell the close
    // button from the rest.
    Image->OnMouseDown = [this](TObject *, TMouseButton, TShiftState, int X, int Y) { FDownAt = TPoint(X, Y); };

    AnimateTimer = new TTimer(this);
    AnimateTimer->SetEnabled(false);
    AnimateTimer->SetInterval(AnimateInterval);
    AnimateTimer->SetOnTimer([this](TObject *S) { AnimateTimerTimer(S); });

    ox::TSkinParser *skin = ox::GetSkinMgr()->Parser();
    FCloseButtonRect = skin->GetRect(NotifyKey("CloseButtonBounds"));
    FTextColor = skin->GetColor(NotifyKey("TextColor"), clBlack);
    FTextHoveredColor = skin->GetColor(NotifyKey("TextHoveredColor"), clBlack);

    CloseTimer = new TTimer(this);
    CloseTimer->SetInterval(CloseInterval);
    CloseTimer->SetOnTimer([this](TObject *S) { CloseTimerTimer(S); });
    // The five seconds count from construction, so they include the slide up.
    CloseTimer->SetEnabled(true);
}

TNotifyForm::~TNotifyForm() = default;

void TNotifyForm::CreateParams(TCreateParams &Params)
{
    TForm::CreateParams(Params);
    // above every other window, and no button on the task bar
    Params.ExStyle |= win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW;
    Params.WndParent = nullptr;
}

void TNotifyForm::DoClose(TCloseAction &Action)
{
    TForm::DoClose(Action);
    // Set after the inherited call so that freeing wins over whatever action that chose.
    Action = caFree;
}

void TNotifyForm::Popup(std::unique_ptr<TBaseNotifier> Notifier, const TRect *Avoid)
{
    FNotifier = std::move(Notifier);
    // the lowest slot that no other notice (standing or sliding) holds
    std::set<int> taken;
    // A notice sliding away still counts until its form is gone. This form is skipped because its
    // own FSlot is already 0 and would block that slot. With 0 and 2 taken, the new notice gets 1.
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto *other = dynamic_cast<TNotifyForm *>(Screen->Forms(i)); other && other != this)
            taken.insert(other->FSlot);
    FSlot = 0;
    while (taken.count(FSlot))
        ++FSlot;

    TRect clear;
    // The callback is asked only when the caller gave no place. Avoid may then point at clear,
    // which therefore has to live as long as the rest of this method.
    if (!Avoid && KeepClear() && KeepClear()(clear) && !clear.IsEmpty())
        Avoid = &clear;
    const TRect work = Screen->WorkAreaRect();
    const int left = work.Right - NoticeWidth - Margin;
    // The slots stack from the work area's bottom, or from just above the
    // place to keep clear where the lowest would cover it (a tray in the
    // corner that the work area does not leave out).
    int bottom = work.Bottom;
    // With a work area ending at 1920 x 1040, the lowest notice spans 1757..1917 by 927..1037. A
    // place whose top is 1010 and left is 1800 overlaps it, so bottom becomes 1010 and slot 0
    // spans 897..1007. The last condition keeps the old bottom when not even one notice would fit
    // above the place.
    if (Avoid && !Avoid->IsEmpty() &&
        Overlaps(TRect(left, bottom - NoticeHeight - Margin, left + NoticeWidth, bottom - Margin), *Avoid) &&
        Avoid->Top - NoticeHeight - Margin >= work.Top)
        bottom = std::min<int>(bottom, Avoid->Top);
    // Margin counts once, below the lowest notice; the slots themselves touch. With bottom at
    // 1040, slot 0 starts at 927 and slot 1 at 817.
    const int top = bottom - ((FSlot + 1) * NoticeHeight + Margin);
    FTargetRect = TRect(left, top, left + NoticeWidth, top + NoticeHeight);
    if (Avoid && !Avoid->IsEmpty() && Overlaps(FTargetRect, *Avoid)) {
        // Beside what the notice points to, never over it: above it while
        // the work area has room, else to its left.
        const int aboveTop = std::min(top, static_cast<int>(Avoid->Top) - Margin - NoticeHeight);
        if (aboveTop >= work.Top)
            FTargetRect = TRect(left, aboveTop, left + NoticeWidth, aboveTop + NoticeHeight);
        else {
            const int right = std::min(left + NoticeWidth, static_cast<int>(Avoid->Left) - Margin);
            FTargetRect = TRect(right - NoticeWidth, top, right, top + NoticeHeight);
        }
    }

    // Starts with no height on the target's bottom edge; the timer then grows the window upwards
    // from there.
    SetBounds(FTargetRect.Left, FTargetRect.Bottom, NoticeWidth, 0);
    FDirection = 0;
    Show();
    AnimateTimer->SetEnabled(true);
}

// Top and height change together, so the bottom edge stays put both ways. Growing to 110 in steps
// of 6 takes 19 ticks: 18 reach 108, and the last is set to the exact target instead of 114.
void TNotifyForm::AnimateTimerTimer(TObject *)
{
    if (FDirection == 0) {
        int height = Height() + AnimateStep;
        if (height >= NoticeHeight) {
            SetBounds(FTargetRect.Left, FTargetRect.Top, NoticeWidth, NoticeHeight);
            AnimateTimer->SetEnabled(false);
            // Paints during the slide leave out lines that do not fit the current height, so the
            // full notice is drawn once more.
            Image->Invalidate();
            return;
        }
        SetBounds(Left(), Top() - AnimateStep, NoticeWidth, height);
        return;
    }
    const int height = Height() - AnimateStep;
    if (height <= 0) {
        // Stopped before Close so that no further tick reaches a form that is on its way out.
        AnimateTimer->SetEnabled(false);
        SetBounds(Left(), FTargetRect.Bottom, NoticeWidth, 0);
        Close();
        return;
    }
    SetBounds(Left(), Top() + AnimateStep, NoticeWidth, height);
}

bool TNotifyForm::PointerOver()
{
    if (FHovered)
        return true;
    // Covers a pointer that is over the notice without an enter event having set FHovered.
    win::POINT p{};
    if (!win::GetCursorPos(&p))
        return false;
    return Visible() && Height() > 0 && Inside(BoundsRect(), p.x, p.y);
}

void TNotifyForm::CloseTimerTimer(TObject *)
{
    // The timer stays enabled here, so a notice under the pointer is checked again after each
    // interval.
    if (FDirection == 1 || PointerOver())
        return;
    StartHiding();
}

// Works from any height, so a notice still sliding up turns round where it is.
void TNotifyForm::StartHiding()
{
    CloseTimer->SetEnabled(false);
    FDirection = 1;
    AnimateTimer->SetEnabled(true);
}

void TNotifyForm::ImageClick(TObject *)
{
    // A second click while the notice slides away must not reach the notifier again.
    if (FDirection == 1)
        return;
    // The press decides, not the release: pressing the close button and letting go elsewhere on
    // the image still only closes.
    if (!Inside(FCloseButtonRect, FDownAt.X, FDownAt.Y) && FNotifier)
        FNotifier->Click();
    StartHiding();
}

void TNotifyForm::ImageMouseEnter(TObject *)
{
    FHovered = true;
    Image->Invalidate();
}

void TNotifyForm::ImageMouseLeave(TObject *)
{
    FHovered = false;
    Image->Invalidate();
    if (FDirection == 1)
        return;
    // Switched off and on so that the shorter wait counts from this leave.
    CloseTimer->SetEnabled(false);
    CloseTimer->SetInterval(LeaveCloseInterval);
    CloseTimer->SetEnabled(true);
}

void TNotifyForm::ImageMouseMove(TObject *, TShiftState, int X, int Y)
{
    // A move without a preceding enter event still marks the notice as hovered.
    if (!FHovered)
        ImageMouseEnter(Image);
    Image->SetCursor(Inside(FCloseButtonRect, X, Y) ? crDefault : crHandPoint);
}

void TNotifyForm::ImagePaint(TObject *)
{
    TCanvas *c = Image->Canvas();
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    const TColor color = FHovered ? FTextHoveredColor : FTextColor;
    c->Font()->SetColor(color);
    c->Pen()->SetColor(color);

    // Leaves 8 pixels free on each side, 144 of the 160 for text.
    const int maxWidth = Width() - 16;
    std::vector<std::string> lines;
    const std::string text = FNotifier ? FNotifier->GetText() : std::string();
    for (const std::string &line : SplitLines(text)) {
        // An empty line has no width and passes here, so blank lines keep their place.
        if (c->TextWidth(line) <= maxWidth) {
            lines.push_back(line);
            continue;
        }
        if (FNotifier && FNotifier->WrapLines()) {
            for (size_t at = 0; at < line.size();) {
                // At least one byte comes back while at is inside the line, so the loop ends even
                // if a single character is too wide.
                const size_t n = FittingLength(c, line, at, maxWidth, "");
                lines.push_back(line.substr(at, n));
                at += n;
            }
            continue;
        }
        lines.push_back(line.substr(0, FittingLength(c, line, 0, maxWidth, "...")) + "...");
    }

    FDrawnLines.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        const int y = LineHeight * int(i) + FirstLineTop;
        // At the full height of 110 the sixth line starts at 98 and is drawn; a seventh at 110 is
        // past the limit of 100. During the slide nothing is drawn below a height of 48.
        if (y > Height() - 10)
            break;
        const int width = c->TextWidth(lines[i]);
        const int x = (Width() - width) / 2;
        c->TextOut(x, y, lines[i]);
        FDrawnLines.push_back(lines[i]);
        if (FHovered) {
            const int bottom = y + c->TextHeight(lines[i]);
            c->MoveTo(x, bottom);
            c->LineTo(x + width, bottom);
        }
    }
}

void SetNoticeKeepClear(std::function<bool(TRect &Area)> Area)
{
    // Read only by Popup, so a change does not move notices already placed.
    KeepClear() = std::move(Area);
}

TNotifyForm *ShowNotify(std::unique_ptr<TBaseNotifier> Notifier, const TRect *Avoid)
{
    auto *form = CreateForm<TNotifyForm>(Application);
    form->Popup(std::move(Notifier), Avoid);
    return form;
}

TNotifyForm *ShowForceOfflineNotify(const std::string &Text)
{
    return ShowNotify(std::make_unique<TForceOfflineNotifier>(Text));
}

TNotifyForm *ShowBroadcastNotify(const std::string &Text)
{
    return ShowNotify(std::make_unique<TBroadNotifier>(Text));
}

TNotifyForm *ShowMessageNotify(const std::string &Title, const std::string &Text, const TRect *Avoid)
{
    // A null Avoid makes Popup fall back on the keep-clear place.
    return ShowNotify(std::make_unique<TMessageNotifier>(Title, Text), Avoid);
}
