// The base form, base dialog and base frame: the designed sizes and skin
// keys, the order of the creation hooks, the countdown caption, the message
// icons, FindOXWindow and the frame's hooks and paint canvas.
#include <gtest/gtest.h>

#include "BaseDialogFrm.h"
#include "BaseFra.h"
#include "BaseFrm.h"
#include "FormsKit.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

using namespace vcl;
using namespace formstest;

namespace {

// Adds nothing of its own; it gives these tests their suite name on top of the shared fixture.
class BaseForms : public FormsFixture
{
};

// Records the order of the creation hooks. OnCreate is assigned in the constructor, so it can only
// be logged if the event fires after construction. The log belongs to the caller and must outlive
// the form.
class LoggingForm : public TBaseForm
{
public:
    LoggingForm(TComponent *AOwner, std::vector<std::string> &Log) : TBaseForm(AOwner), FLog(Log)
    {
        OnCreate = [this](TObject *) { FLog.push_back("OnCreate"); };
    }
    void InitForm() override { FLog.push_back("InitForm"); }

private:
    std::vector<std::string> &FLog;
};

// Sets the countdown and caption in OnCreate so that a test can see them reset afterwards, and
// counts the calls the auto-close timer makes to its hook.
class TickingDialog : public TBaseDialogForm
{
public:
    explicit TickingDialog(TComponent *AOwner) : TBaseDialogForm(AOwner)
    {
        // the base dialog forgets what OnCreate sets
        OnCreate = [this](TObject *) {
            // Any value other than 0 would do: if the base dialog reset its fields before OnCreate
            // instead of after it, this 7 would remain.
            Countdown = 7;
            BaseCaption = "set by OnCreate";
        };
    }
    int Ticks = 0;

protected:
    void AutoCloseTick() override { ++Ticks; }
};

TEST_F(BaseForms, BaseFormIsBuiltAsDesignedAndRunsInitFormAfterOnCreate)
{
    std::unique_ptr<LoggingForm> f(CreateForm<LoggingForm>(nullptr, Log));
    EXPECT_EQ(Log, (std::vector<std::string>{"OnCreate", "InitForm"}));
    EXPECT_EQ(f->Caption(), "BaseForm");
    EXPECT_EQ(f->OXWindow->NamePathStr(), "System.Window");
    EXPECT_EQ(f->Position, poDesigned);
    // A negative height asks for the height of the characters and not of the whole line cell.
    EXPECT_EQ(f->Font()->Height(), -12);
    // designed 339 x 213 with the frame's client area from (10, 40): the form
    // gets the skin's 3-pixel sides, 24-pixel title and 3-pixel bottom
    EXPECT_EQ(f->Width(), 3 + 339 - 20 + 3);
    // Together with the width this makes a form of 325 x 190: 3 + 319 + 3 across and 24 + 163 + 3
    // down.
    EXPECT_EQ(f->Height(), 24 + 213 - 50 + 3);
    EXPECT_TRUE(f->OXWindow->Hooked());
    EXPECT_NE(win::GetWindowLongPtrA(f->Handle(), win::GWL_STYLE) & win::WS_SYSMENU, 0);
}

TEST_F(BaseForms, BaseDialogResetsTheCountdownAfterOnCreateAndTicksOnTheTimer)
{
    std::unique_ptr<TickingDialog> d(CreateForm<TickingDialog>(nullptr));
    EXPECT_EQ(d->Countdown, 0);
    EXPECT_EQ(d->BaseCaption, "");
    EXPECT_EQ(d->Caption(), "BaseDialogForm");
    EXPECT_EQ(d->OXWindow->NamePathStr(), "System.Window_Dialog");
    EXPECT_EQ(d->OXWindow->BorderIcons(), 0u);
    EXPECT_EQ(d->OXWindow->BorderStyle(), ox::sbsDialog);
    EXPECT_EQ(d->Position, poScreenCenter);
    EXPECT_FALSE(d->AutoCloseTimer->Enabled());
    EXPECT_EQ(d->AutoCloseTimer->Interval(), 1000u);

    d->Show();
    d->AutoCloseTimer->SetEnabled(true);
    // Enabling the timer must not tick at once: no time has passed on the test's clock, so this
    // round of messages delivers nothing.
    Pump();
    EXPECT_EQ(d->Ticks, 0);
    // The clock moves only when told to, so a full interval passes without waiting. Pump then
    // delivers the tick that has come due.
    Clock.Advance(1000);
    Pump();
    EXPECT_EQ(d->Ticks, 1);
    Clock.Advance(1000);
    Pump();
    EXPECT_EQ(d->Ticks, 2);
}

TEST_F(BaseForms, CountdownCaption)
{
    std::unique_ptr<TBaseDialogForm> d(CreateForm<TBaseDialogForm>(nullptr));
    d->BaseCaption = "提示信息";
    d->Countdown = 12;
    d->UpdateCountdownCaption();
    EXPECT_EQ(d->Caption(), "提示信息(12)");
    // Zero is still written as "(0)"; the suffix is not dropped when the countdown ends.
    d->Countdown = 0;
    d->UpdateCountdownCaption();
    EXPECT_EQ(d->Caption(), "提示信息(0)");
}

TEST_F(BaseForms, MessageIconsGolden)
{
    std::unique_ptr<TBaseDialogForm> d(CreateForm<TBaseDialogForm>(nullptr));
    TImageList *icons = d->IconImgList;
    ASSERT_EQ(icons->Count(), 4);
    EXPECT_EQ(icons->Width(), 32);
    EXPECT_EQ(icons->Height(), 32);
    // the four on a grey band, so their transparent corners show
    TBitmap sheet;
    // Room for four icons of 32 pixels with 4 pixels around each: they start at x = 4, 40, 76 and
    // 112, and the last ends at 144 of 148.
    sheet.SetSize(4 * 36 + 4, 40);
    sheet.Canvas()->Brush()->SetColor(0x00A0A0A0);
    sheet.Canvas()->FillRect(TRect(0, 0, sheet.Width(), sheet.Height()));
    for (int i = 0; i < 4; ++i)
        icons->Draw(sheet.Canvas(), 4 + i * 36, 4, i);
    EXPECT_EQ(sheet.Canvas()->Pixels(4, 4), 0x00A0A0A0); // a corner is transparent
    // The golden comparison takes a surface, so the bitmap is copied pixel by pixel and made fully
    // opaque.
    win::TSurface s(sheet.Width(), sheet.Height());
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            s.Row(y)[x] = win::ColorToPixel(sheet.Canvas()->Pixels(x, y), 255);
    EXPECT_TRUE(kit::GoldenMatch(s, "clientforms_message_icons"));
}

// The buttons, panel and frame are owned by their form, which frees them, so the test deletes none
// of them itself.
TEST_F(BaseForms, FindOXWindow)
{
    std::unique_ptr<TBaseForm> f(CreateForm<TBaseForm>(nullptr));
    auto *onFrame = new TButton(f.get());
    onFrame->SetParent(f->OXWindow);
    auto *panel = new TPanel(f.get());
    panel->SetParent(f->OXWindow);
    auto *onPanel = new TButton(f.get());
    onPanel->SetParent(panel);
    // a frame without a skinned window of its own, inside the base form
    auto *frame = new TFrame(f.get());
    // The parent is the form and not its skinned window. Going up the parents from the button
    // therefore never meets OXWindow, and the search has to find it through the form.
    frame->SetParent(f.get());
    auto *onPlainFrame = new TButton(f.get());
    onPlainFrame->SetParent(frame);
    // owned by a frame that lies outside any skinned window
    std::unique_ptr<TForm> plain(CreateForm<TForm>(nullptr));
    auto *onPlainForm = new TButton(plain.get());
    onPlainForm->SetParent(plain.get());

    struct Case
    {
        const char *What;
        TControl *Control;
        ox::TOXWindow *Expected;
    } cases[] = {
        {"no control", nullptr, nullptr},
        {"the frame itself", f->OXWindow, f->OXWindow},
        {"a control on the frame", onFrame, f->OXWindow},
        {"a control on a panel on the frame", onPanel, f->OXWindow},
        {"a frame without a window, owned by the base form", onPlainFrame, f->OXWindow},
        {"a control of a plain form", onPlainForm, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindOXWindow(c.Control), c.Expected) << c.What;
}

// Logs each hook as it is called. The last entry is written while the frame is being deleted, so
// the log has to outlive the frame.
class HookFrame : public TBaseFrame
{
public:
    HookFrame(TComponent *AOwner, std::vector<std::string> &Log) : TBaseFrame(AOwner), FLog(Log) {}
    void InitFrame() override { FLog.push_back("InitFrame"); }
    void DoneFrame() override { FLog.push_back("DoneFrame"); }
    void ApplySkin() override { FLog.push_back("ApplySkin"); }
    void OpenFrame() override { FLog.push_back("OpenFrame"); }
    void CloseFrame() override { FLog.push_back("CloseFrame"); }
    void PaintFrame() override
    {
        // Notes whether the canvas has a device context at this moment, which it should have only
        // during painting.
        FLog.push_back(Canvas()->HandleAllocated() ? "PaintFrame bound" : "PaintFrame unbound");
        Canvas()->Brush()->SetColor(0x000080FF);
        // The square covers 5 to 14 in both directions, so the test's probe at (10, 10) lies
        // inside it.
        Canvas()->FillRect(TRect(5, 5, 15, 15));
    }

private:
    std::vector<std::string> &FLog;
};

TEST_F(BaseForms, FrameHooksRunInTheirOrderAndPaintOnItsCanvas)
{
    TForm *host = NewForm(400, 300);
    HookFrame *frame = CreateForm<HookFrame>(host, Log);
    // Creation initialises the frame and then applies the skin. Opening and closing are not part
    // of it; the test calls those itself.
    EXPECT_EQ(Log, (std::vector<std::string>{"InitFrame", "ApplySkin"}));
    EXPECT_EQ(frame->Width(), 320);
    EXPECT_EQ(frame->Height(), 240);
    frame->SetVisible(false);
    frame->SetParent(host);
    frame->OpenFrame();
    frame->SetVisible(true);
    // Drops the creation and opening entries, so that only painting can fill the log from here on.
    Log.clear();
    host->Show();
    const win::TSurface shot = Shot(host);
    ASSERT_FALSE(Log.empty());
    // Showing the host and taking the shot may paint more than once, so every entry is checked and
    // not their number.
    for (const std::string &line : Log)
        EXPECT_EQ(line, "PaintFrame bound");
    EXPECT_EQ(win::PixelToColor(shot.Row(frame->Top() + 10)[frame->Left() + 10]), 0x000080FFu);
    // The canvas is released again after painting; drawing through it outside PaintFrame has no
    // device context to go to.
    EXPECT_FALSE(frame->Canvas()->HandleAllocated());

    // a new skin: the frame reads it and paints again at once
    Log.clear();
    // No Pump follows, so the repaint has to happen inside the call itself.
    frame->RefreshSkin();
    EXPECT_EQ(Log, (std::vector<std::string>{"ApplySkin", "PaintFrame bound"}));

    Log.clear();
    frame->CloseFrame();
    // Deleting the frame runs DoneFrame but not CloseFrame, so whoever opened the frame closes it
    // first.
    delete frame;
    EXPECT_EQ(Log, (std::vector<std::string>{"CloseFrame", "DoneFrame"}));
}

} // namespace
