// The class library's controls: painting (windowless children, parent
// backgrounds through a passed device context, double buffering), mouse
// handling with capture, enter/leave at idle, keyboard and focus, alignment,
// anchors, constraints, font and colour propagation, subclassing.
#include <memory>

#include <gtest/gtest.h>

#include "UiReset.h"

#include "FakeClock.h"
#include "GoldenImage.h"
#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "win/WinDamage.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace win;
using Strings = std::vector<std::string>;

namespace {

// Starts each test on a reset UI thread and owns the forms made through NewForm. The controls a
// test creates are owned by their form and are freed with it.
class Vcl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::ResetUiThread();
    }
    void TearDown() override
    {
        // The forms go first, so that their controls are destroyed while the thread's windows and
        // the application's state are still in place.
        Forms.clear();
        ResetThreadWindows();
        Application->Reset();
    }
    TForm *NewForm(int W = 300, int H = 200)
    {
        // The form gets no owner component, which leaves Forms as the only one to delete it.
        auto *f = CreateForm<TForm>(nullptr);
        Forms.emplace_back(f);
        // Without a border the client area starts at the window's corner. Screen point (120, 120)
        // is then client (20, 20), which is (10, 10) inside a control placed at (10, 10); the
        // mouse tests count on this.
        f->SetBorderStyle(bsNone);
        f->SetBounds(100, 100, W, H);
        return f;
    }
    // Runs the queue dry, with the idle step (no waiting).
    void Pump()
    {
        MSG m;
        // The bound ends the loop even when handling one message keeps queuing another.
        for (int i = 0; i < 10000 && Application->ProcessMessage(m); ++i) {
        }
        // Enter and leave notices come from this step, after the queue is empty, so a test sees
        // them only once it has pumped.
        Application->DoMouseIdle();
    }
    std::vector<std::unique_ptr<TForm>> Forms;
    // Time moves only when a test advances it, so whether two presses make a double click does not
    // depend on the machine's speed.
    kit::FakeClock Clock{50000};
    // Handlers and test controls write here through pointers and references, so it has to outlive
    // the forms; TearDown destroys those while the fixture still exists.
    Strings Log;
};

// A windowless control that fills itself with one colour.
class TSwatch : public TGraphicControl
{
public:
    TSwatch(TComponent *Owner, TColor C) : TGraphicControl(Owner) { SetColor(C); }
    // Counts paints since creation. Tests compare it with an earlier reading, because showing the
    // form already paints.
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        Canvas()->Brush()->SetColor(Color());
        // The rectangle is in the control's own coordinates although the pixels land in the
        // parent's window: (0, 0) is the control's corner, not the form's.
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    }
};

// A windowed control painting stripes (its background for the children).
class TStriped : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        // Paints two rows of every four and leaves the other two to the erased background, so a
        // missing erase changes the picture as well. The red part is y * 3 cut to a byte: row 84
        // gives 252, and row 88 wraps from 264 to 8.
        for (int y = 0; y < Height(); y += 4) {
            Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(static_cast<BYTE>(y * 3), 40, 200)));
            Canvas()->FillRect(TRect(0, y, Width(), y + 2));
        }
        // The stripes look the same at every x; the diagonal makes a sideways shift of the
        // background show up too.
        Canvas()->Pen()->SetColor(clYellow);
        Canvas()->MoveTo(0, 0);
        Canvas()->LineTo(Width(), Height());
    }
};

// A windowed control that shows its parent beneath it, then a frame.
class TSeeThrough : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;

protected:
    void Paint() override
    {
        HDC dc = Canvas()->Handle();
        int saved = SaveDC(dc);
        // Moves the origin so that the parent's drawing lines up with its place in the window. For
        // a child at (30, 20) the parent's point (30, 20) falls on the child's (0, 0).
        OffsetViewportOrgEx(dc, -Left(), -Top(), nullptr);
        IntersectClipRect(dc, 0, 0, Parent()->ClientWidth(), Parent()->ClientHeight());
        // The context travels in the message, so the parent erases and paints into the child's
        // canvas instead of its own window.
        Parent()->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
        Parent()->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        // The origin and clipping must be back before the frame is drawn, or it would land at the
        // parent's corner instead of around this control.
        RestoreDC(dc, saved);
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FrameRect(TRect(0, 0, Width(), Height()));
    }
};

TEST_F(Vcl, WindowlessControlIsPaintedByItsParent)
{
    TForm *f = NewForm();
    f->SetColor(clWhite);
    auto *s = new TSwatch(f, clBlue);
    s->SetBounds(10, 20, 30, 40);
    s->SetParent(f);
    f->Show();
    f->Update();
    const TSurface *surf = GetWindowSurface(f->Handle());
    // Row picks y and the index picks x. The swatch covers x 10 to 39 and y 20 to 59, so (39, 59)
    // is its last pixel and row 60 already belongs to the form.
    EXPECT_EQ(PixelToColor(surf->Row(25)[15]), ColorToRGB(clBlue));
    EXPECT_EQ(PixelToColor(surf->Row(5)[5]), ColorToRGB(clWhite));
    EXPECT_EQ(PixelToColor(surf->Row(59)[39]), ColorToRGB(clBlue));
    EXPECT_EQ(PixelToColor(surf->Row(60)[39]), ColorToRGB(clWhite));
    int before = s->Paints;
    s->SetColor(clGreen); // invalidates its rectangle of the parent
    f->Update();
    EXPECT_EQ(s->Paints, before + 1);
    EXPECT_EQ(PixelToColor(surf->Row(25)[15]), ColorToRGB(clGreen));
    s->Hide();
    f->Update();
    EXPECT_EQ(PixelToColor(surf->Row(25)[15]), ColorToRGB(clWhite));
}

// A windowless control's canvas used outside a paint stays open until the
// control's next paint; all the presenter takes as drawn meanwhile, at
// every look, is the control's own rectangle, not its parent's window.
TEST_F(Vcl, AWindowlessControlsOpenCanvasDamagesOnlyItsRectangle)
{
    TForm *f = NewForm();
    auto *s = new TSwatch(f, clBlue);
    s->SetBounds(10, 20, 30, 40);
    s->SetParent(f);
    f->Show();
    f->Update();
    std::vector<RECT> rects;
    bool all = false;
    // Takes away the damage of the first paint, so that the looks below report only what the open
    // canvas adds.
    TakeSurfaceDamage(f->Handle(), rects, all);
    s->Canvas()->Brush()->SetColor(clRed);
    s->Canvas()->FillRect(TRect(0, 0, 30, 40));
    // The second look follows with no drawing in between: the rectangle is reported again simply
    // because the canvas is still open.
    for (int look = 0; look < 2; ++look) {
        ASSERT_TRUE(TakeSurfaceDamage(f->Handle(), rects, all)) << look;
        EXPECT_FALSE(all);
        ASSERT_EQ(rects.size(), 1u) << look;
        EXPECT_EQ(rects[0].left, 10);
        EXPECT_EQ(rects[0].top, 20);
        // Right and bottom are exclusive: 10 + 30 and 20 + 40.
        EXPECT_EQ(rects[0].right, 40);
        EXPECT_EQ(rects[0].bottom, 60);
    }
    EXPECT_EQ(PixelToColor(GetWindowSurface(f->Handle())->Row(25)[15]), ColorToRGB(clRed));
}

// A windowed control's canvas used between paints (here only to measure a
// text) holds a context of the whole control, which the presenter counts as
// drawn each time it looks: a main window with such a canvas was presented
// whole a hundred times a second while idle. The application lets these
// contexts go when it goes idle; the canvas works again at its next use.
TEST_F(Vcl, AnOpenCanvasIsLetGoWhenTheApplicationGoesIdle)
{
    TForm *f = NewForm(200, 150);
    auto *c = new TStriped(f);
    c->SetBounds(10, 10, 180, 130);
    c->SetParent(f);
    f->Show();
    f->Update();
    std::vector<RECT> rects;
    bool all = false;
    TakeSurfaceDamage(f->Handle(), rects, all);
    // Measuring draws nothing, yet it needs a device context, and that alone opens the canvas.
    EXPECT_GT(c->Canvas()->TextWidth("measure"), 0);
    ASSERT_TRUE(TakeSurfaceDamage(f->Handle(), rects, all)); // open: counted at every look
    ASSERT_TRUE(TakeSurfaceDamage(f->Handle(), rects, all));
    PostMessageA(f->Handle(), WM_NULL, 0, 0);
    Application->Idle(); // not waiting: a message is queued
    TakeSurfaceDamage(f->Handle(), rects, all); // the release itself, once
    EXPECT_FALSE(TakeSurfaceDamage(f->Handle(), rects, all)) << rects.size();
    // the canvas makes a new context at its next use
    c->Canvas()->Brush()->SetColor(clRed);
    c->Canvas()->FillRect(TRect(0, 0, 5, 5));
    // The control starts at (10, 10), so this is its pixel (2, 2), inside the 5 by 5 square just
    // filled.
    EXPECT_EQ(PixelToColor(GetWindowSurface(f->Handle())->Row(12)[12]), ColorToRGB(clRed));
    FreeDeviceContexts();
    // The first look may still report the release itself, so only two reports in a row count as a
    // failure.
    EXPECT_FALSE(TakeSurfaceDamage(f->Handle(), rects, all) && TakeSurfaceDamage(f->Handle(), rects, all));
}

TEST_F(Vcl, ChildPaintsItsParentsBackgroundThroughAPassedDC)
{
    TForm *f = NewForm(120, 90);
    auto *back = new TStriped(f);
    back->SetAlign(alClient);
    back->SetParent(f);
    auto *see = new TSeeThrough(f);
    see->SetBounds(30, 20, 50, 40);
    see->SetParent(back);
    f->Show();
    f->Update();
    TSurface img;
    ASSERT_TRUE(CaptureWindow(f->Handle(), img));
    // inside the child's frame the pixels are what the parent paints there
    TSurface parentOnly;
    // With the child hidden, the same area shows the striped parent alone, which gives the pixels
    // to compare with.
    see->Hide();
    f->Update();
    ASSERT_TRUE(CaptureWindow(f->Handle(), parentOnly));
    // The child covers x 30 to 79 and y 20 to 59; the loops leave out its one-pixel red frame on
    // each side.
    for (int y = 21; y < 59; ++y)
        for (int x = 31; x < 79; ++x)
            ASSERT_EQ(img.Row(y)[x], parentOnly.Row(y)[x]) << x << "," << y;
    EXPECT_EQ(PixelToColor(img.Row(20)[30]), ColorToRGB(clRed));
    EXPECT_TRUE(kit::GoldenMatch(img, "window_parent_background"));
}

TEST_F(Vcl, DoubleBufferingGivesTheSamePixels)
{
    TSurface plain, buffered;
    // Both passes build the same form and differ only in DoubleBuffered, set on the striped parent
    // and on the see-through child, so the passed context is tried with buffering as well.
    for (bool db : {false, true}) {
        TForm *f = NewForm(120, 90);
        auto *back = new TStriped(f);
        back->SetAlign(alClient);
        back->DoubleBuffered = db;
        back->SetParent(f);
        auto *s = new TSwatch(back, clLime);
        s->SetBounds(5, 5, 20, 20);
        s->SetParent(back);
        auto *see = new TSeeThrough(f);
        see->DoubleBuffered = db;
        see->SetBounds(30, 20, 50, 40);
        see->SetParent(back);
        f->Show();
        f->Update();
        ASSERT_TRUE(CaptureWindow(f->Handle(), db ? buffered : plain));
        // Ends this pass's form before the next one is made at the same place.
        Forms.clear();
    }
    EXPECT_TRUE(plain == buffered);
}

TEST_F(Vcl, InvalidateAndUpdatePaintOnlyWhatIsInvalid)
{
    TForm *f = NewForm(200, 100);
    auto *a = new TStriped(f);
    a->SetBounds(0, 0, 100, 100);
    a->SetParent(f);
    auto *b = new TStriped(f);
    b->SetBounds(100, 0, 100, 100);
    b->SetParent(f);
    f->Show();
    f->Update();
    int pa = a->Paints, pb = b->Paints;
    b->Invalidate();
    f->Update(); // the form and its children with pending updates
    EXPECT_EQ(a->Paints, pa);
    EXPECT_EQ(b->Paints, pb + 1);
    // Repaint paints at once, without waiting for an Update of the form.
    b->Repaint();
    EXPECT_EQ(b->Paints, pb + 2);
}

TEST_F(Vcl, ClicksCaptureAndDoubleClicks)
{
    TForm *f = NewForm();
    auto *s = new TSwatch(f, clBlue);
    s->SetBounds(10, 10, 50, 50);
    s->SetParent(f);
    s->OnMouseDown = [&](TObject *, TMouseButton, TShiftState sh, int x, int y) {
        Log.push_back("down " + std::to_string(x) + "," + std::to_string(y) + ((sh & ssDouble) ? " dbl" : ""));
    };
    s->OnMouseUp = [&](TObject *, TMouseButton, TShiftState, int x, int y) {
        Log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    s->OnClick = [&](TObject *) { Log.push_back("click"); };
    s->OnDblClick = [&](TObject *) { Log.push_back("dblclick"); };
    f->Show();
    Pump();
    InputClick(120, 120); // (20, 20) in the swatch
    Pump();
    // On release OnClick runs before OnMouseUp; the order is part of what is checked.
    EXPECT_EQ(Log, (Strings{"down 10,10", "click", "up 10,10"}));
    Log.clear();
    Clock.Advance(1000); // no double click with the first press
    // pressed inside, released outside: the swatch keeps the mouse, no click
    InputDrag(120, 120, 300, 250, 2);
    Pump();
    // The release at screen (300, 250) is (190, 140) in the swatch, far outside its 50 by 50 area.
    // It still arrives because the press captured the mouse.
    EXPECT_EQ(Log, (Strings{"down 10,10", "up 190,140"}));
    Log.clear();
    Clock.Advance(1000);
    InputDoubleClick(115, 115);
    Pump();
    // The second press reports the double click before its own mouse-down, which carries ssDouble,
    // and its release makes no second click.
    EXPECT_EQ(Log, (Strings{"down 5,5", "click", "up 5,5", "dblclick", "down 5,5 dbl", "up 5,5"}));
}

// A click whose handler frees the control (a question's modal loop serves
// the release of its page) is the last the control hears of that press.
TEST_F(Vcl, AControlFreedByItsClickHearsNothingMore)
{
    TForm *f = NewForm();
    auto *s = new TSwatch(f, clBlue);
    s->SetBounds(10, 10, 50, 50);
    s->SetParent(f);
    s->OnMouseUp = [&](TObject *, TMouseButton, TShiftState, int, int) { Log.push_back("up"); };
    s->OnClick = [&](TObject *) {
        Log.push_back("click");
        // The running handler belongs to the control it deletes, so this must be its last
        // statement. OnMouseUp would normally follow the click; its absence from the log shows
        // that the rest of the release is dropped.
        delete s;
    };
    f->Show();
    Pump();
    InputClick(120, 120);
    Pump();
    EXPECT_EQ(Log, (Strings{"click"}));
    // The deleted control has also taken itself off the form's list, so no later paint or mouse
    // search finds it.
    EXPECT_EQ(f->ControlCount(), 0);
}

class TEnterLeave : public TSwatch
{
public:
    TEnterLeave(TComponent *O, Strings *L, const char *N) : TSwatch(O, clBlue), Log(L), Name_(N) {}
    void WndProc(TMessage &M) override
    {
        // Logged before the message is passed on, so the log keeps the order in which the notices
        // arrive.
        if (M.Msg == CM_MOUSEENTER)
            Log->push_back(Name_ + " enter");
        if (M.Msg == CM_MOUSELEAVE)
            Log->push_back(Name_ + " leave");
        TSwatch::WndProc(M);
    }
    Strings *Log;
    std::string Name_;
};

TEST_F(Vcl, MouseEnterAndLeaveAtIdleRespectCapture)
{
    TForm *f = NewForm();
    auto *a = new TEnterLeave(f, &Log, "A");
    a->SetBounds(0, 0, 50, 50);
    a->SetParent(f);
    auto *b = new TEnterLeave(f, &Log, "B");
    b->SetBounds(100, 0, 50, 50);
    b->SetParent(f);
    f->Show();
    Pump();
    Log.clear();
    // Screen (110, 110) lies in A and (210, 110) in B. Each move is pumped separately, since two
    // moves before one idle step would show only the last position.
    InjectMouseMove(110, 110);
    Pump();
    InjectMouseMove(210, 110);
    Pump();
    EXPECT_EQ(Log, (Strings{"A enter", "A leave", "B enter"}));
    Log.clear();
    // while A holds the mouse, B hears nothing
    InjectMouseMove(110, 110);
    // The press follows the move with no idle step between them, so A already holds the capture
    // when the idle step next looks for the control under the mouse.
    InjectMouseButton(MB_LEFT, true, 110, 110);
    Pump();
    InjectMouseMove(210, 110);
    Pump();
    InjectMouseButton(MB_LEFT, false, 210, 110);
    Pump();
    // B, left while A took the mouse, hears no leave: notices go only to the
    // control holding the capture
    EXPECT_EQ(Log, (Strings{"A enter", "A leave"}));
    delete b; // a freed control is forgotten by the idle step
    // The mouse was last over B. Moving away would send the leave notice to the deleted control if
    // the idle step still remembered it.
    InjectMouseMove(400, 400);
    Pump();
}

class TKeyCtl : public TCustomControl
{
public:
    TKeyCtl(TComponent *O, Strings *L, const std::string &N) : TCustomControl(O), Log(L)
    {
        // Without this Tab would pass the control by.
        TabStop = true;
        SetName(N);
        OnEnter = [this](TObject *) { Log->push_back(Name() + " enter"); };
        OnExit = [this](TObject *) { Log->push_back(Name() + " exit"); };
    }
    void WndProc(TMessage &M) override
    {
        // Takes a typed character that matches the "&" letter of the caption. The nonzero result
        // marks it as handled, so it does not go on to the focused control as a key press.
        if (M.Msg == CM_DIALOGCHAR && IsAccel(static_cast<WORD>(M.WParam), Caption())) {
            Log->push_back(Name() + " accel");
            M.Result = 1;
            return;
        }
        TCustomControl::WndProc(M);
    }
    Strings *Log;
};

TEST_F(Vcl, TabMovesFocusWithEnterAndExitNotices)
{
    TForm *f = NewForm();
    auto *panel = new TCustomControl(f);
    // Makes the plain control a container whose children take part in the tab order at its place.
    panel->ControlStyle |= csAcceptsControls;
    panel->SetBounds(0, 0, 200, 100);
    panel->SetParent(f);
    auto *a = new TKeyCtl(f, &Log, "A");
    a->SetBounds(0, 0, 50, 20);
    a->SetParent(panel);
    auto *b = new TKeyCtl(f, &Log, "B");
    b->SetBounds(0, 30, 50, 20);
    b->SetParent(f);
    auto *c = new TKeyCtl(f, &Log, "C");
    c->SetBounds(0, 60, 50, 20);
    c->SetParent(panel);
    f->Show();
    Pump();
    // Showing the form gives the focus to the first control in tab order, with its enter notice.
    EXPECT_EQ(f->ActiveControl(), a);
    EXPECT_TRUE(a->Focused());
    EXPECT_EQ(Log, (Strings{"A enter"}));
    Log.clear();
    InputKeyPress(VK_TAB); // panel order: A, C; then B
    Pump();
    EXPECT_EQ(f->ActiveControl(), c);
    InputKeyPress(VK_TAB);
    Pump();
    EXPECT_EQ(f->ActiveControl(), b);
    // The first flag is Shift, so the focus goes backwards from B to C.
    InputShortCut(VK_TAB, true, false, false);
    Pump();
    EXPECT_EQ(f->ActiveControl(), c);
    EXPECT_EQ(Log, (Strings{"A exit", "C enter", "C exit", "B enter", "B exit", "C enter"}));
    Log.clear();
    // C keeps the focus while B gets an accelerator: "x" matches no caption and is typed into C,
    // whereas "s" goes to B and never reaches C's OnKeyPress.
    b->SetCaption("&Save");
    std::vector<char> typed;
    c->OnKeyPress = [&](TObject *, char &k) { typed.push_back(k); };
    InputText("xs");
    Pump();
    EXPECT_EQ(Log, (Strings{"B accel"}));
    EXPECT_EQ(typed, (std::vector<char>{'x'}));
}

TEST_F(Vcl, KeyPreviewSeesKeysFirst)
{
    TForm *f = NewForm();
    auto *a = new TKeyCtl(f, &Log, "A");
    a->SetBounds(0, 0, 50, 20);
    a->SetParent(f);
    // The key is passed by reference, so what the form writes here is what the control would get
    // next; zero ends the key's way.
    f->OnKeyDown = [&](TObject *, WORD &k, TShiftState) {
        Log.push_back("form " + std::to_string(k));
        if (k == 'Q')
            k = 0; // eaten
    };
    a->OnKeyDown = [&](TObject *, WORD &k, TShiftState) { Log.push_back("ctl " + std::to_string(k)); };
    f->Show();
    Pump();
    Log.clear();
    InputKeyPress('W');
    Pump();
    // KeyPreview is still off, so the form's handler stays silent although it is set.
    EXPECT_EQ(Log, (Strings{"ctl 87"}));
    Log.clear();
    f->KeyPreview = true;
    InputKeyPress('W');
    InputKeyPress('Q');
    Pump();
    // 87 is 'W', seen by both, and 81 is 'Q', which the form sets to zero before the control could
    // log it.
    EXPECT_EQ(Log, (Strings{"form 87", "ctl 87", "form 81"}));
}

TEST_F(Vcl, AlignAnchorsAndConstraints)
{
    TForm *f = NewForm(300, 200);
    auto *top = new TSwatch(f, clRed);
    top->SetHeight(30);
    top->SetAlign(alTop);
    top->SetParent(f);
    auto *left = new TSwatch(f, clRed);
    left->SetWidth(40);
    left->SetAlign(alLeft);
    left->SetParent(f);
    auto *client = new TSwatch(f, clRed);
    client->SetAlign(alClient);
    client->SetParent(f);
    auto *br = new TSwatch(f, clRed);
    // This control and the stretched one have no alignment, so they lie over the client-aligned
    // one and take no space from it.
    br->SetBounds(250, 150, 20, 20);
    br->SetAnchors(akRight | akBottom);
    br->SetParent(f);
    auto *stretch = new TSwatch(f, clRed);
    stretch->SetBounds(100, 100, 100, 20);
    stretch->SetAnchors(akLeft | akRight | akTop);
    stretch->SetParent(f);
    f->Show();
    EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 300, 30));
    EXPECT_EQ(left->BoundsRect(), TRect(0, 30, 40, 200));
    // Alignment hands out space in turn: the top strip takes 30 rows across the full width, the
    // left one 40 columns below it, and the client control gets the rest.
    EXPECT_EQ(client->BoundsRect(), TRect(40, 30, 300, 200));
    f->SetBounds(100, 100, 400, 250);
    EXPECT_EQ(client->BoundsRect(), TRect(40, 30, 400, 250));
    // The form grew by 100 by 50. Anchored right and bottom only, the control moves by that much
    // and keeps its 20 by 20 size.
    EXPECT_EQ(br->BoundsRect(), TRect(350, 200, 370, 220));
    // Anchored on both sides, it keeps its distance to each edge: the width grows from 100 to 200
    // while the top stays.
    EXPECT_EQ(stretch->BoundsRect(), TRect(100, 100, 300, 120));
    f->Constraints()->SetMinWidth(350);
    f->Constraints()->SetMaxHeight(240);
    f->SetBounds(100, 100, 200, 400);
    // The width asked for, 200, is raised to the minimum of 350, and the height of 400 is cut to
    // the maximum of 240.
    EXPECT_EQ(f->Width(), 350);
    EXPECT_EQ(f->Height(), 240);
}

TEST_F(Vcl, FontAndColourFollowTheParent)
{
    TForm *f = NewForm();
    auto *panel = new TCustomControl(f);
    panel->ControlStyle |= csAcceptsControls;
    panel->SetParent(f);
    auto *s = new TSwatch(f, clRed);
    // The swatch's constructor sets a colour of its own, so following the parent has to be turned
    // on here; the font follows without being asked.
    s->SetParentColor(true);
    s->SetParent(panel);
    EXPECT_TRUE(s->ParentFont());
    f->Font()->SetName("Arial");
    f->Font()->SetHeight(-20);
    EXPECT_EQ(panel->Font()->Name(), "Arial");
    EXPECT_EQ(s->Font()->Height(), -20);
    EXPECT_TRUE(s->ParentFont());
    // A direct change cuts the link: the form's later height of -30 reaches the panel but not this
    // control.
    s->Font()->SetHeight(-9); // its own font from now on
    EXPECT_FALSE(s->ParentFont());
    f->Font()->SetHeight(-30);
    EXPECT_EQ(s->Font()->Height(), -9);
    EXPECT_EQ(panel->Font()->Height(), -30);
    panel->SetColor(clYellow);
    EXPECT_EQ(s->Color(), clYellow);
    EXPECT_TRUE(s->ParentColor());
}

TEST_F(Vcl, WindowProcCanBeReplacedAndRestored)
{
    TForm *f = NewForm();
    auto *c = new TCustomControl(f);
    c->SetParent(f);
    f->Show();
    TWndMethod old = c->WindowProc;
    int seen = 0;
    // The replacement has to call the old procedure, or the control would handle no messages while
    // it is in place.
    c->WindowProc = [&](TMessage &M) {
        if (M.Msg == WM_USER)
            ++seen;
        old(M);
    };
    SendMessageA(c->Handle(), WM_USER, 0, 0);
    c->Perform(WM_USER);
    // One message came through the window and one through Perform; both ways go through
    // WindowProc.
    EXPECT_EQ(seen, 2);
    // The replacement refers to locals of this test, while the control lives on until TearDown, so
    // the old procedure must be back before the test ends.
    c->WindowProc = old;
    c->Perform(WM_USER);
    EXPECT_EQ(seen, 2);
}

TEST_F(Vcl, RecreatingTheWindowKeepsTheControlsState)
{
    TForm *f = NewForm();
    auto *c = new TCustomControl(f);
    c->SetBounds(5, 6, 70, 80);
    c->SetCaption("abc");
    c->SetParent(f);
    f->Show();
    HWND old = c->Handle();
    // Destroying the form's window takes the child's window with it, so the child must get a new
    // one filled from the state the control object keeps.
    f->RecreateWnd();
    EXPECT_FALSE(IsWindow(old));
    ASSERT_TRUE(c->HandleAllocated());
    EXPECT_NE(c->Handle(), old);
    EXPECT_EQ(GetWindowText(c->Handle()), "abc");
    RECT r;
    GetWindowRect(c->Handle(), &r);
    POINT o{0, 0};
    ClientToScreen(f->Handle(), &o);
    // The window rectangle is in screen coordinates; taking off the form's client origin gives
    // back the Left of 5 that was set before.
    EXPECT_EQ(r.left - o.x, 5);
    EXPECT_EQ(r.bottom - r.top, 80);
    EXPECT_TRUE(IsWindowVisible(c->Handle()));
}

TEST_F(Vcl, ActionsUpdateAtIdleAndRunOnClick)
{
    TForm *f = NewForm();
    auto *list = new TActionList(f);
    auto *act = new TAction(f);
    act->SetActionList(list);
    act->SetCaption("&Open");
    act->SetShortCut(ShortCut('O', ssCtrl));
    int runs = 0, updates = 0;
    bool allow = false;
    act->OnExecute = [&](TObject *) { ++runs; };
    act->OnUpdate = [&](TObject *) {
        ++updates;
        // The action takes its state from the test's flag at each update, and the swatch linked to
        // it follows.
        act->SetEnabled(allow);
    };
    auto *s = new TSwatch(f, clBlue);
    s->SetBounds(0, 0, 40, 40);
    s->SetParent(f);
    s->SetAction(act);
    EXPECT_EQ(s->Caption(), "&Open");
    f->Show();
    Pump();
    Application->Idle(); // not waiting: the test posts a message first
    EXPECT_GT(updates, 0);
    EXPECT_FALSE(s->Enabled());
    allow = true;
    // Idle would wait on an empty queue; this message does nothing except let it return after the
    // update.
    PostMessageA(f->Handle(), WM_NULL, 0, 0);
    Application->Idle();
    EXPECT_TRUE(s->Enabled());
    InputClick(110, 110);
    Pump();
    EXPECT_EQ(runs, 1);
    // The second flag is Ctrl. The shortcut runs the action itself, with no click on the swatch.
    InputShortCut('O', false, true, false);
    Pump();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ShortCutToText(act->ShortCut()), "Ctrl+O");
}

TEST(ShortCuts, TextBothWays)
{
    struct Case
    {
        TShortCut Sc;
        const char *Text;
    } cases[] = {
        {ShortCut('S', ssCtrl), "Ctrl+S"},         {ShortCut(VK_F1, ssShift | ssCtrl), "Shift+Ctrl+F1"},
        {ShortCut(VK_RETURN, ssAlt), "Alt+Enter"}, {ShortCut(VK_DELETE, 0), "Del"},
        {ShortCut(VK_NUMPAD5, 0), "Num 5"},        {ShortCut(VK_ESCAPE, ssShift), "Shift+Esc"},
    };
    // Each pair is checked both ways, so the text written for a shortcut also reads back as the
    // same shortcut.
    for (const Case &c : cases) {
        EXPECT_EQ(ShortCutToText(c.Sc), c.Text);
        EXPECT_EQ(TextToShortCut(c.Text), c.Sc) << c.Text;
    }
    EXPECT_EQ(TextToShortCut("ctrl+s"), ShortCut('S', ssCtrl));
    // A modifier without a key, like an unknown modifier, gives 0, which stands for no shortcut.
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut("Hyper+X"), 0);
    // A key without a name gives an empty text rather than a made-up one.
    EXPECT_EQ(ShortCutToText(ShortCut(0xE5, 0)), "");
}

// A container that logs the show requests it hears, for its own children
// and for descendants whose request passes through it.
class ShowLogger : public TWinControl
{
public:
    ShowLogger(TComponent *AOwner, Strings &Log) : TWinControl(AOwner), FLog(Log) {}

protected:
    void ShowControl(TControl *AControl) override
    {
        // Visible is read while the request is under way, so the log shows whether the control was
        // already visible when its parent was asked.
        FLog.push_back(Name() + "<-" + AControl->Name() + (AControl->Visible() ? " shown" : " hidden"));
        // The base class passes the request on to the next parent, which is why logging first puts
        // the innermost container first.
        TWinControl::ShowControl(AControl);
    }

private:
    Strings &FLog;
};

TEST_F(Vcl, ShowAsksEveryParentInnermostFirstBeforeTheControlBecomesVisible)
{
    TForm *f = NewForm();
    auto *outer = new ShowLogger(f, Log);
    outer->SetName("outer");
    outer->SetParent(f);
    auto *inner = new ShowLogger(f, Log);
    inner->SetName("inner");
    inner->SetParent(outer);
    auto *leaf = new TWinControl(f);
    leaf->SetName("leaf");
    leaf->SetParent(inner);
    leaf->SetVisible(false);
    leaf->Show();
    // The outer container is asked about inner, not about leaf: each level passes the request on
    // in its own name. The leaf is still hidden when asked for, since it becomes visible only
    // after its parents have answered.
    EXPECT_EQ(Log, (Strings{"inner<-leaf hidden", "outer<-inner shown"}));
    EXPECT_TRUE(leaf->Visible());
    // Setting Visible directly is no show request.
    Log.clear();
    leaf->SetVisible(false);
    leaf->SetVisible(true);
    EXPECT_TRUE(Log.empty());
    // A control without a parent just becomes visible.
    TWinControl alone(nullptr);
    alone.SetVisible(false);
    alone.Show();
    EXPECT_TRUE(alone.Visible());
}

} // namespace
