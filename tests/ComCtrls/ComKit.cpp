/*
 * Puts the window, input and application state back to a known start before each test, then turns
 * client points of a control into screen input. The click, move and key helpers each end in Pump,
 * so the resulting messages have been handled when they return. Shot pumps and updates the form
 * before it captures, so its pixels show the latest state.
 */
#include "ComKit.h"

using namespace vcl;
using namespace win;

namespace comtest {

void ComFixture::SetUp()
{
    ResetThreadWindows();
    SetInputThread(GetCurrentThreadId());
    ResetScreenModel();
    SetCursorPos(1000, 760);
    Application->Initialize();
    Application->Reset();
}

void ComFixture::TearDown()
{
    // The forms are destroyed before the thread's windows are reset, because their destructors
    // still deal with those windows.
    Forms.clear();
    ResetThreadWindows();
    Application->Reset();
}

TForm *ComFixture::NewForm(int W, int H)
{
    auto *f = CreateForm<TForm>(nullptr);
    Forms.emplace_back(f);
    f->SetBorderStyle(bsNone);
    f->SetBounds(100, 100, W, H);
    f->Font()->SetName("Tahoma");
    f->Font()->SetHeight(-11);
    return f;
}

void ComFixture::Pump()
{
    MSG m;
    // The limit of 10000 messages ends the loop even when a handler keeps posting new ones.
    for (int i = 0; i < 10000 && Application->ProcessMessage(m); ++i) {
    }
    Application->DoMouseIdle();
}

void ComFixture::Click(TControl *C, int X, int Y, int Button)
{
    TPoint p = C->ClientToScreen(TPoint{X, Y});
    InputClick(p.X, p.Y, Button);
    Pump();
}

void ComFixture::DoubleClick(TControl *C, int X, int Y)
{
    TPoint p = C->ClientToScreen(TPoint{X, Y});
    InputDoubleClick(p.X, p.Y);
    Pump();
}

void ComFixture::MoveTo(TControl *C, int X, int Y)
{
    TPoint p = C->ClientToScreen(TPoint{X, Y});
    InjectMouseMove(p.X, p.Y);
    Pump();
}

void ComFixture::Key(int Vk, bool Shift, bool Ctrl)
{
    if (Shift || Ctrl)
        InputShortCut(Vk, Shift, Ctrl, false);
    else
        InputKeyPress(Vk);
    Pump();
}

TSurface ComFixture::Shot(TWinControl *C)
{
    Pump();
    TCustomForm *f = GetParentForm(C);
    if (f)
        f->Update();
    TSurface full;
    EXPECT_TRUE(CaptureWindow(f ? f->Handle() : C->Handle(), full));
    // cut out the control (its window rectangle inside the form)
    RECT wr, fr;
    GetWindowRect(C->Handle(), &wr);
    GetWindowRect(f ? f->Handle() : C->Handle(), &fr);
    TSurface out(wr.right - wr.left, wr.bottom - wr.top);
    // A control at (10, 10) of a borderless form at (100, 100) has its window at 110, so its pixel
    // 0 comes from column 110 - 100 = 10 of the capture.
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            out.Row(y)[x] = full.Row(y + wr.top - fr.top)[x + wr.left - fr.left];
    return out;
}

TImageList *ComFixture::Images(TComponent *Owner)
{
    auto *il = new TImageList(Owner, 8, 8);
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(32, 8);
    TCanvas *c = b.Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(TRect(0, 0, 32, 8));
    const TColor colours[] = {clRed, clGreen, clBlue};
    // Square 1 fills columns 9 to 14 of its cell 8 to 15, which leaves one pixel of the key colour
    // on each side.
    for (int i = 0; i < 3; ++i) {
        c->Brush()->SetColor(colours[i]);
        c->FillRect(TRect(i * 8 + 1, 1, i * 8 + 7, 7));
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            c->SetPixel(24 + x, y, ((x + y) & 1) ? clBlack : clWhite);
    il->AddMasked(&b, clFuchsia);
    return il;
}

} // namespace comtest
