// Time from Navigate to the first frame that shows a local page, on a
// private X server:
//   FirstFrame/new-view: a new view each time (the engine's helper
//     processes start with it);
//   FirstFrame/same-view: one view going back and forth between two pages.
// There is no reference engine to set beside it; goals: new view under
// 1 s, same view under 50 ms.
#include <cstdlib>
#include <fstream>
#include <memory>

#include "BenchRatio.h"
#include "TestUtil.h"
#include "Xvfb.h"
#include "web/webkit/WebKitBrowser.h"

namespace {

constexpr int Size = 200;
constexpr int WaitMs = 30000;

struct TPages
{
    kit::TempDir Root;
    std::string Red, Blue;
    TPages()
    {
        std::ofstream(Root.File("red.html")) << "<html><body style='margin:0;background:#ff0000'></body></html>";
        std::ofstream(Root.File("blue.html")) << "<html><body style='margin:0;background:#0000ff'></body></html>";
        Red = web::LocalFileUrl(Root.Path() + "/red.html");
        Blue = web::LocalFileUrl(Root.Path() + "/blue.html");
    }
};

kit::TXvfb &Display()
{
    ::setenv("NO_AT_BRIDGE", "1", 1);
    static kit::TXvfb X;
    return X;
}

// Navigates and runs the engine until the centre pixel is Rgb.
bool ShowPage(web::TBrowser &B, const std::string &Url, uint32_t Rgb)
{
    std::vector<uint8_t> frame(Size * Size * 4);
    if (!B.Navigate(Url))
        return false;
    return web::WebKitRunUntil(
        [&] {
            if (!B.Paint(frame.data(), Size, Size, Size * 4))
                return false;
            const uint8_t *p = frame.data() + (Size / 2 * Size + Size / 2) * 4;
            return (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) == Rgb;
        },
        WaitMs);
}

std::unique_ptr<web::TBrowser> NewView(const TPages &Pages)
{
    web::TWebKitConfig c;
    c.LocalRoot = Pages.Root.Path();
    c.Width = c.Height = Size;
    return web::CreateWebKitBrowser(c);
}

void FirstFrameNewView(benchmark::State &State)
{
    if (!Display().Ok() || !web::WebKitAvailable()) {
        State.SkipWithError("no X server");
        return;
    }
    TPages pages;
    for (auto _ : State) {
        auto view = NewView(pages);
        if (!ShowPage(*view, pages.Red, 0xFF0000))
            State.SkipWithError("no frame");
        State.PauseTiming();
        view.reset();
        web::WebKitProcessEvents();
        State.ResumeTiming();
    }
}

void FirstFrameSameView(benchmark::State &State)
{
    if (!Display().Ok() || !web::WebKitAvailable()) {
        State.SkipWithError("no X server");
        return;
    }
    TPages pages;
    auto view = NewView(pages);
    ShowPage(*view, pages.Blue, 0x0000FF);
    bool red = true;
    for (auto _ : State) {
        if (!ShowPage(*view, red ? pages.Red : pages.Blue, red ? 0xFF0000 : 0x0000FF))
            State.SkipWithError("no frame");
        red = !red;
    }
}

} // namespace

BENCHMARK(FirstFrameNewView)->Name("FirstFrame/new-view")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FirstFrameSameView)->Name("FirstFrame/same-view")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(30);

GH_BENCH_MAIN()
