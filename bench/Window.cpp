// The window system's costs beside what a program would use instead: posting
// and dispatching messages against GLib's main loop dispatching as many idle
// callbacks, and painting and composing a 1024 x 768 form of 200 controls
// (filled boxes with a one-pixel outline and a caption) against cairo
// drawing the same boxes and text into an image surface and painting that
// onto a screen-sized one. Goals: the form at most 1.5x cairo.
#include <cstdio>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "vcl/Forms.h"
#include "win/WinPresenter.h"

// After our headers: GLib's TRUE and FALSE macros would clash with the
// window system's constants of those names.
#include <cairo.h>
#include <glib.h>
#undef TRUE
#undef FALSE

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

gboolean CountingIdle(gpointer Data)
{
    auto *Count = static_cast<long *>(Data);
    *Count = *Count + 1;
    return G_SOURCE_REMOVE;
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

// GLib's way of posting work to a thread's loop: an idle source per call on
// the loop's context, dispatched by iterating the context until it is idle.
void Messages_ref(benchmark::State &State)
{
    GMainContext *Context = g_main_context_new();
    long Count = 0;
    for (auto _ : State) {
        for (int i = 0; i < MessageCount; ++i) {
            GSource *Idle = g_idle_source_new();
            g_source_set_callback(Idle, CountingIdle, &Count, nullptr);
            g_source_attach(Idle, Context);
            g_source_unref(Idle);
        }
        while (g_main_context_iteration(Context, 0)) {
        }
    }
    if (Count != long(State.iterations()) * MessageCount)
        State.SkipWithError("not every callback ran");
    g_main_context_unref(Context);
    State.SetItemsProcessed(State.iterations() * MessageCount);
}

// The form: 20 panels of 200 x 188 on a 204 x 192 grid, each with 9 boxes of
// 62 x 58 on a 66 x 62 grid; a box fills itself, outlines [2, w-2) x [2, h-2)
// and writes its caption at (6, 6) in the default font (11 pixels).
constexpr int PanelCount = 20, BoxesPerPanel = 9;
constexpr int PanelW = 200, PanelH = 188, BoxW = 62, BoxH = 58;

RECT PanelRect(int P)
{
    const int X = (P % 5) * 204, Y = (P / 5) * 192;
    return RECT{X, Y, X + PanelW, Y + PanelH};
}
RECT BoxRect(int B)
{
    const int X = (B % 3) * 66, Y = (B / 3) * 62;
    return RECT{X, Y, X + BoxW, Y + BoxH};
}
COLORREF PanelColor(int P)
{
    return RGB(static_cast<BYTE>(P * 12), 128, 200);
}
COLORREF BoxColor(int B)
{
    return RGB(200, static_cast<BYTE>(B * 25), 60);
}
std::string Caption(int P, int B)
{
    return "Box " + std::to_string(P * BoxesPerPanel + B);
}

class TBox : public TGraphicControl
{
public:
    using TGraphicControl::TGraphicControl;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->Brush()->SetStyle(bsSolid);
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
        Canvas()->Pen()->SetColor(clBlack);
        Canvas()->Brush()->SetStyle(bsClear);
        Canvas()->Rectangle(2, 2, Width() - 2, Height() - 2);
        Canvas()->TextOut(6, 6, Caption());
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
    for (int p = 0; p < PanelCount; ++p) {
        auto *panel = new TPanelBox(f.get());
        panel->ControlStyle |= csAcceptsControls;
        const RECT pr = PanelRect(p);
        panel->SetBounds(pr.left, pr.top, PanelW, PanelH);
        panel->SetColor(static_cast<TColor>(PanelColor(p)));
        panel->SetParent(f.get());
        for (int b = 0; b < BoxesPerPanel; ++b) {
            auto *box = new TBox(f.get());
            const RECT br = BoxRect(b);
            box->SetBounds(br.left, br.top, BoxW, BoxH);
            box->SetColor(static_cast<TColor>(BoxColor(b)));
            box->SetCaption(Caption(p, b));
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

void SetSource(cairo_t *Cr, COLORREF C)
{
    cairo_set_source_rgb(Cr, GetRValue(C) / 255.0, GetGValue(C) / 255.0, GetBValue(C) / 255.0);
}

// cairo drawing the same form: the form's background, each panel's fill,
// each box's fill, outline (a one-pixel line on pixel centres) and caption,
// then the whole form painted onto the screen surface.
void FormPaint_ref(benchmark::State &State)
{
    cairo_surface_t *Form = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
    cairo_surface_t *Screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
    cairo_t *Cr = cairo_create(Form);
    cairo_t *ScreenCr = cairo_create(Screen);
    cairo_select_font_face(Cr, "Tahoma", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(Cr, 11);
    cairo_set_line_width(Cr, 1);
    std::string Captions[PanelCount][BoxesPerPanel];
    for (int p = 0; p < PanelCount; ++p)
        for (int b = 0; b < BoxesPerPanel; ++b)
            Captions[p][b] = Caption(p, b);
    cairo_font_extents_t Font;
    cairo_font_extents(Cr, &Font);
    for (auto _ : State) {
        SetSource(Cr, GetSysColor(COLOR_BTNFACE));
        cairo_paint(Cr);
        for (int p = 0; p < PanelCount; ++p) {
            const RECT pr = PanelRect(p);
            SetSource(Cr, PanelColor(p));
            cairo_rectangle(Cr, pr.left, pr.top, PanelW, PanelH);
            cairo_fill(Cr);
            for (int b = 0; b < BoxesPerPanel; ++b) {
                const RECT br = BoxRect(b);
                const double X = pr.left + br.left, Y = pr.top + br.top;
                SetSource(Cr, BoxColor(b));
                cairo_rectangle(Cr, X, Y, BoxW, BoxH);
                cairo_fill(Cr);
                cairo_set_source_rgb(Cr, 0, 0, 0);
                cairo_rectangle(Cr, X + 2.5, Y + 2.5, BoxW - 5, BoxH - 5);
                cairo_stroke(Cr);
                cairo_move_to(Cr, X + 6, Y + 6 + Font.ascent);
                cairo_show_text(Cr, Captions[p][b].c_str());
            }
        }
        cairo_surface_flush(Form);
        cairo_set_source_surface(ScreenCr, Form, 0, 0);
        cairo_set_operator(ScreenCr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(ScreenCr);
        cairo_surface_flush(Screen);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(Screen));
    }
    cairo_destroy(ScreenCr);
    cairo_destroy(Cr);
    cairo_surface_destroy(Screen);
    cairo_surface_destroy(Form);
}

} // namespace

BENCHMARK(Messages_ours)->Name("Messages1M/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Messages_ref)->Name("Messages1M/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(FormPaint_ours)->Name("Form1024x768x200/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FormPaint_ref)->Name("Form1024x768x200/ref")->Unit(benchmark::kMillisecond);

GH_BENCH_MAIN();
