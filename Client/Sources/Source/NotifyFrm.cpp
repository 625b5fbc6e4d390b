/*
 * Builds a notice from a border shape, two labels and a timer, then sizes and places it for the
 * notifier it is given. ShowMessageNotify wraps its strings in a notifier and goes through
 * ShowNotify, which creates the form and calls Popup; the constructor alone shows nothing. A timer
 * tick and a click both end in Close, and DoClose makes that free the form, so a returned pointer
 * must not be used after the notice closes.
 */
#include "NotifyFrm.h"

#include <algorithm>

#include "vcl/Graphics.h"

using namespace vcl;

namespace {

constexpr int Pad = 10;
constexpr int TitleTop = 8;
constexpr int TitleHeight = 18;

// Lone carriage returns as line ends the label's layout breaks at.
std::string LineEnds(const std::string &Text)
{
    std::string out;
    out.reserve(Text.size() + 8);
    for (size_t i = 0; i < Text.size(); ++i) {
        out += Text[i];
        // "a\rb\r\nc" becomes "a\r\nb\r\nc": a pair passes unchanged, and a carriage return at the
        // very end gets its line feed too.
        if (Text[i] == '\r' && (i + 1 >= Text.size() || Text[i + 1] != '\n'))
            out += '\n';
    }
    return out;
}

} // namespace

TNotifyForm::TNotifyForm(TComponent *AOwner) : TForm(AOwner)
{
    SetBorderStyle(bsNone);
    SetColor(TColor(0x00E1FFFF)); // the pale yellow of notes
    Font()->SetName("宋体");
    Font()->SetHeight(-12);
    SetBounds(0, 0, NoticeWidth, MinNoticeHeight);

    Border = new TShape(this);
    Border->SetParent(this);
    Border->SetAlign(alClient);
    Border->Pen()->SetColor(TColor(0x00808080));
    Border->Brush()->SetStyle(bsClear);

    TitleLabel = new TLabel(this);
    TitleLabel->SetParent(this);
    TitleLabel->SetTransparent(true);
    TitleLabel->Font()->SetStyle(TFontStyles{fsBold});
    TitleLabel->SetBounds(Pad, TitleTop, NoticeWidth - 2 * Pad, TitleHeight);

    TextLabel = new TLabel(this);
    TextLabel->SetParent(this);
    TextLabel->SetTransparent(true);
    TextLabel->SetWordWrap(true);

    // The border fills the client area, so clicks land on these controls and not on the form
    // itself.
    for (TControl *c : {static_cast<TControl *>(Border), static_cast<TControl *>(TitleLabel),
                        static_cast<TControl *>(TextLabel)})
        c->OnClick = [this](TObject *Sender) { NoticeClick(Sender); };

    CloseTimer = new TTimer(this);
    CloseTimer->SetEnabled(false);
    CloseTimer->SetInterval(CloseInterval);
    // A VCL timer repeats, and a form closed with caFree is freed a little later, so the timer is
    // stopped before Close to prevent a second tick.
    CloseTimer->SetOnTimer([this](TObject *) {
        CloseTimer->SetEnabled(false);
        Close();
    });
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
    // Set after the inherited call, so it overrides whatever a close handler chose.
    Action = caFree;
}

void TNotifyForm::NoticeClick(TObject *)
{
    // Stopped before Click, which may pump messages, for instance in a dialog; the timer could
    // otherwise close the notice meanwhile.
    CloseTimer->SetEnabled(false);
    if (FNotifier)
        FNotifier->Click();
    Close();
}

void TNotifyForm::Popup(std::unique_ptr<TBaseNotifier> Notifier)
{
    FNotifier = std::move(Notifier);
    const std::string title = FNotifier ? FNotifier->GetTitle() : std::string();
    const std::string text = FNotifier ? FNotifier->GetText() : std::string();
    TitleLabel->SetCaption(title);
    TitleLabel->SetVisible(!title.empty());
    const int textTop = title.empty() ? TitleTop : TitleTop + TitleHeight + 4;
    // Auto-size is off while the width is set and on again after the caption, so the wrapped text
    // keeps that width and only the height grows.
    TextLabel->SetAutoSize(false);
    TextLabel->SetBounds(Pad, textTop, NoticeWidth - 2 * Pad, 0);
    TextLabel->SetCaption(LineEnds(text));
    TextLabel->SetAutoSize(true);
    const int height = std::max(MinNoticeHeight, TextLabel->Top() + TextLabel->Height() + Pad);

    // Above the notices on screen already, the lowest one Margin above the
    // work area's bottom edge.
    int top = Screen->WorkAreaRect().Bottom - Margin - height;
    // With a work area bottom of 1040 and heights of 80, the first notice gets top 957 and the
    // second 957 - 3 - 80 = 874. Taking the minimum makes the order of the forms irrelevant; a gap
    // below a remaining notice is not refilled.
    for (int i = 0; i < Screen->FormCount(); ++i) {
        auto *other = dynamic_cast<TNotifyForm *>(Screen->Forms(i));
        if (other && other != this && other->Visible())
            top = std::min(top, other->Top() - Margin - height);
    }
    SetBounds(Screen->WorkAreaRect().Right - Margin - NoticeWidth, top, NoticeWidth, height);
    Show();
    CloseTimer->SetEnabled(true);
}

TNotifyForm *ShowNotify(std::unique_ptr<TBaseNotifier> Notifier)
{
    auto *form = CreateForm<TNotifyForm>(Application);
    form->Popup(std::move(Notifier));
    return form;
}

TNotifyForm *ShowMessageNotify(const std::string &Title, const std::string &Text)
{
    return ShowNotify(std::make_unique<TMessageNotifier>(Title, Text));
}
