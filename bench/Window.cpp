// The window system's costs beside plain baselines: posting and dispatching
// messages against the same number of plain function calls, and painting
// and composing a 1024 x 768 form of 200 controls against one full-surface
// blit of the same size.
#include <memory>

#include "BenchRatio.h"
#include "vcl/Forms.h"
#include "win/WinPresenter.h"

using namespace win;
using namespace vcl;

namespace {

constexpr int MessageCount = 1000000;
volatile long Counter = 0;

LRESULT CountingProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    if (Msg == WM_USER) {
        Counter = Counter + static_cast<long>(W);
        return 0;
    }
    return DefWindowProcA(Wnd, Msg, W, L);
}

[[gnu::noinline]] LRESULT PlainCall(HWND, UINT Msg, WPARAM W, LPARAM)
{
    if (Msg == WM_USER)
        Counter = Counter + static_cast<long>(W);
    return 0;
}

void Messages_ours(benchmark::State &State)
{
    WNDCLASSA c;
    c.lpszClassName = "BenchCounting";
    c.lpfnWndProc = MakeProcInstance(&CountingProc);
    RegisterClassA(&c);
    HWND h = CreateWindowExA(0, "BenchCounting", "", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    for (auto _ : State) {
        for (int i = 0; i < MessageCount; ++i)
            PostMessageA(h, WM_USER, 1, 0);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    DestroyWindow(h);
    State.SetItemsProcessed(State.iterations() * MessageCount);
}

void Messages_ref(benchmark::State &State)
{
    for (auto _ : State)
        for (int i = 0; i < MessageCount; ++i)
            PlainCall(nullptr, WM_USER, 1, 0);
    State.SetItemsProcessed(State.iterations() * MessageCount);
}

class TBox : public TGraphicControl
{
public:
    using TGraphicControl::TGraphicControl;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
        Canvas()->Pen()->SetColor(clBlack);
        Canvas()->Rectangle(2, 2, Width() - 2, Height() - 2);
    }
};

class TPanelBox : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    }
};

void FormPaint_ours(benchmark::State &State)
{
    std::unique_ptr<TForm> f(CreateForm<TForm>(nullptr));
    f->SetBorderStyle(bsNone);
    f->SetBounds(0, 0, 1024, 768);
    // 20 windowed panels of 9 windowless boxes each: 200 controls
    for (int p = 0; p < 20; ++p) {
        auto *panel = new TPanelBox(f.get());
        panel->ControlStyle |= csAcceptsControls;
        panel->SetBounds((p % 5) * 204, (p / 5) * 192, 200, 188);
        panel->SetColor(static_cast<TColor>(RGB(static_cast<BYTE>(p * 12), 128, 200)));
        panel->SetParent(f.get());
        for (int b = 0; b < 9; ++b) {
            auto *box = new TBox(f.get());
            box->SetBounds((b % 3) * 66, (b / 3) * 62, 62, 58);
            box->SetColor(static_cast<TColor>(RGB(200, static_cast<BYTE>(b * 25), 60)));
            box->SetParent(panel);
        }
    }
    f->Show();
    f->Update();
    TSurface screen;
    for (auto _ : State) {
        RedrawWindow(f->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ComposeScreen(screen);
        benchmark::DoNotOptimize(screen.Bits());
    }
}

void FormPaint_ref(benchmark::State &State)
{
    TSurface src(1024, 768), dst(1024, 768);
    src.Fill(0xFF336699u);
    TDeviceContext s(&src), d(&dst);
    for (auto _ : State) {
        BitBlt(&d, 0, 0, 1024, 768, &s, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(dst.Bits());
    }
}

} // namespace

BENCHMARK(Messages_ours)->Name("Messages1M/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Messages_ref)->Name("Messages1M/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(FormPaint_ours)->Name("Form1024x768x200/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FormPaint_ref)->Name("Form1024x768x200/ref")->Unit(benchmark::kMillisecond);

GH_BENCH_MAIN();
