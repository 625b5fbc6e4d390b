// The rich view against the platform's plain text drawing: appending 1000
// chat lines (a name line in one style, a message line in another with an
// emotion picture) and repainting the visible page, beside laying out the
// same text with DrawText (DT_CALCRECT | DT_WORDBREAK, line by line) and
// drawing the page it shows.
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/RichView.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace win;

namespace {

// Times two ways of getting the same generated chat into a 400 x 300 pane. One fills an edit
// control on a shown form and makes it repaint; the other measures each string with DrawTextA and
// paints only the bottom page into a bitmap. Both build their strings, fonts and target before the
// timed loop, so a round covers only filling, layout and drawing.
constexpr int Lines = 1000;
constexpr int PaneW = 400, PaneH = 300;
const char *const FontName = "宋体";

std::vector<std::string> NameLines()
{
    std::vector<std::string> v;
    // The seconds run from 10 to 59 and wrap, so they keep two digits: i = 49 gives 59 and i = 50
    // gives 10 again.
    for (int i = 0; i < Lines; ++i)
        v.push_back("玩家" + std::to_string(i) + "  (12:00:" + std::to_string(10 + i % 50) + ")");
    return v;
}

std::vector<std::string> TextLines()
{
    std::vector<std::string> v;
    for (int i = 0; i < Lines; ++i)
        v.push_back("    今天的牌打得不错 hello there, round " + std::to_string(i) + " goes on");
    return v;
}

void Append_ours(benchmark::State &State)
{
    const auto names = NameLines(), texts = TextLines();
    std::unique_ptr<TForm> f(CreateForm<TForm>(nullptr));
    f->SetBorderStyle(bsNone);
    f->SetBounds(0, 0, PaneW + 40, PaneH + 20);
    auto *v = new TRichViewEdit(f.get());
    v->SetBounds(0, 0, PaneW, PaneH);
    v->SetParent(f.get());
    TFontInfo name;
    name.FontName = FontName;
    name.Size = 9;
    name.Color = clBlue;
    const int nameStyle = v->Style()->AddTextStyle(name);
    // Copied from the name style, so the two differ in colour only and share font and size.
    TFontInfo text = name;
    text.Color = clMaroon;
    const int textStyle = v->Style()->AddTextStyle(text);
    TImageList emotions(nullptr);
    emotions.SetSize(20, 20);
    TBitmap b;
    b.SetSize(20, 20);
    b.Canvas()->Brush()->SetColor(clRed);
    b.Canvas()->FillRect(TRect(0, 0, 20, 20));
    emotions.Add(&b, nullptr);
    f->Show();
    f->Update();
    for (auto _ : State) {
        // Every round starts from an empty document; otherwise the second round would append to
        // the first one's 2000 lines.
        v->Clear();
        for (int i = 0; i < Lines; ++i) {
            v->MoveCaretToEnd();
            v->SetCurTextStyleNo(nameStyle);
            v->InsertTextA(names[static_cast<size_t>(i)] + "\n");
            v->SetCurTextStyleNo(textStyle);
            v->InsertTextA(texts[static_cast<size_t>(i)]);
            v->InsertImageListPicture("smile", &emotions, 0, rvvaMiddle);
            v->InsertTextA("\n");
        }
        // RDW_UPDATENOW makes the paint happen before the call returns, so its cost falls inside
        // the round instead of waiting for a message loop that never runs here.
        RedrawWindow(v->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        benchmark::DoNotOptimize(v->VScrollPos());
    }
}

void Append_ref(benchmark::State &State)
{
    const auto names = NameLines(), texts = TextLines();
    TBitmap page;
    page.SetSize(PaneW, PaneH);
    TCanvas *c = page.Canvas();
    c->Font()->SetName(FontName);
    c->Font()->SetSize(9);
    for (auto _ : State) {
        std::vector<int> heights;
        heights.reserve(Lines * 2);
        for (int i = 0; i < Lines; ++i) {
            for (const std::string *s : {&names[static_cast<size_t>(i)], &texts[static_cast<size_t>(i)]}) {
                // Rebuilt for each string because DT_CALCRECT writes its result into the
                // rectangle; the width of 380 is the wrapping limit and must match the one used
                // for drawing below.
                RECT r{0, 0, PaneW - 20, 0};
                heights.push_back(DrawTextA(c->Handle(), s->c_str(), static_cast<int>(s->size()), &r,
                                            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX));
            }
        }
        // the last page of lines, drawn
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(0, 0, PaneW, PaneH));
        int y = PaneH;
        // Walks upwards from the pane's bottom edge and stops once y reaches the top, so the
        // uppermost string may be partly cut off. Names sit at even indexes and texts at odd ones:
        // k = 1999 draws texts[999], then k = 1998 draws names[999] above it.
        for (int k = static_cast<int>(heights.size()) - 1; k >= 0 && y > 0; --k) {
            y -= heights[static_cast<size_t>(k)];
            const std::string &s = k % 2 ? texts[static_cast<size_t>(k / 2)] : names[static_cast<size_t>(k / 2)];
            RECT r{0, y, PaneW - 20, y + heights[static_cast<size_t>(k)]};
            DrawTextA(c->Handle(), s.c_str(), static_cast<int>(s.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
        }
        benchmark::DoNotOptimize(page.ScanLine(0));
    }
}

} // namespace

BENCHMARK(Append_ours)->Name("ChatAppend1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Append_ref)->Name("ChatAppend1000/ref")->Unit(benchmark::kMillisecond);

GH_BENCH_MAIN();
