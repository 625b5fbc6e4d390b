// The skinned page control: page count by header kind, the active index,
// header and body geometry (text, automatic and side headers, the header
// overlap), headers by state, switching pages by click through the layer
// list with its focus hand-over, and the linked list going away.
#include "CtrlKit.h"
#include "OXPageControl.h"

using namespace vcl;
using namespace win;
using namespace ox;
using ctrltest::CtrlFixture;

namespace {

class Pages : public CtrlFixture
{
protected:
    TOXPageControl *Put(TWinControl *Parent, const std::string &Key, int X = 5, int Y = 5, int W = 150, int H = 80)
    {
        auto *p = new TOXPageControl(Parent);
        p->SetBounds(X, Y, W, H);
        p->SetNamePathStr(Key);
        p->SetParent(Parent);
        p->OnPageChanged = [this](TObject *S) {
            Log.push_back("page " + std::to_string(static_cast<TOXPageControl *>(S)->ActivePageIndex()));
        };
        return p;
    }
    static void Captions(TOXPageControl *P, std::initializer_list<const char *> Lines)
    {
        TStringList l;
        for (const char *s : Lines)
            l.Add(s);
        P->SetCaptionList(l);
    }
    // A layer list filling the control, with one focusable control per layer.
    TOXLayerList *Layers(TOXPageControl *P, int Count, std::vector<TWinControl *> *Edits = nullptr)
    {
        auto *list = new TOXLayerList(P->Owner());
        list->SetParent(P);
        list->SetAlign(alClient);
        for (int i = 0; i < Count; ++i) {
            TOXLayer *l = list->AddLayer();
            l->SetColor(ctrltest::FrameColor(i + 4));
            auto *e = new TCustomControl(P->Owner());
            e->TabStop = true;
            e->SetBounds(4, 4, 20, 12);
            e->SetParent(l);
            if (Edits)
                Edits->push_back(e);
        }
        P->SetLayerList(list);
        return list;
    }
};

TEST_F(Pages, Defaults)
{
    TOXPageControl p(nullptr);
    EXPECT_EQ(p.Width(), 150);
    EXPECT_EQ(p.Height(), 100);
    EXPECT_EQ(p.NamePathStr(), "");
    EXPECT_EQ(p.ActivePageIndex(), -1);
    EXPECT_EQ(p.DownIndex(), -1);
    EXPECT_EQ(p.HoverIndex(), -1);
    EXPECT_FALSE(p.AutoHeaderSize());
    EXPECT_TRUE(p.HeaderOverlap());
    EXPECT_EQ(p.ControlStyle, TControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque));
}

TEST_F(Pages, PageCountFollowsTheHeaderKindAndTheIndexIsClamped)
{
    TForm *f = NewForm();
    auto *image = Put(f, "Test.Pages");
    Captions(image, {"a", "b", "c", "d", "e"});
    EXPECT_EQ(image->GetPageCount(), 2); // one per header picture, whatever the captions
    auto *text = Put(f, "Test.TextPages");
    EXPECT_EQ(text->GetPageCount(), 0);
    text->SetActivePageIndex(3);
    EXPECT_EQ(text->ActivePageIndex(), -1);
    Captions(text, {"One", "Two", "Three"});
    EXPECT_EQ(text->GetPageCount(), 3);
    struct
    {
        int Ask, Got;
    } cases[] = {{-5, -1}, {6, 2}, {1, 1}, {1, 1}, {0, 0}, {-1, -1}};
    Log.clear();
    for (const auto &c : cases) {
        text->SetActivePageIndex(c.Ask);
        EXPECT_EQ(text->ActivePageIndex(), c.Got) << c.Ask;
    }
    // -5 from -1 and the repeated 1 fired nothing.
    EXPECT_EQ(Log, (std::vector<std::string>{"page 2", "page 1", "page 0", "page -1"}));
}

TEST_F(Pages, HeaderGeometry)
{
    TForm *f = NewForm();
    auto *text = Put(f, "Test.TextPages");
    Captions(text, {"A", "Four", ""});
    // Frames 30 wide (a 90-pixel picture), 16 high, Gap 2, from Place (4, 0).
    EXPECT_EQ(text->GetHeaderRect(0), TRect(4, 0, 34, 16));
    EXPECT_EQ(text->GetHeaderRect(2), TRect(68, 0, 98, 16));
    EXPECT_EQ(text->GetHeaderRect(3), TRect());
    EXPECT_EQ(text->GetHeaderRect(-1), TRect());
    text->SetAutoHeaderSize(true);
    const int a = text->Canvas()->TextWidth("A") + 10, four = text->Canvas()->TextWidth("Four") + 10;
    EXPECT_EQ(text->GetAutoHeaderExtent(0), a);
    EXPECT_EQ(text->GetHeaderRect(0), TRect(4, 0, 4 + a, 16));
    EXPECT_EQ(text->GetHeaderRect(1), TRect(4 + a + 2, 0, 4 + a + 2 + four, 16));
    EXPECT_EQ(text->GetHeaderRect(2).Width(), 10);        // an empty caption
    EXPECT_EQ(text->HeaderAtPoint(TPoint{4 + a, 5}), -1); // the gap
    EXPECT_EQ(text->HeaderAtPoint(TPoint{4 + a + 2, 15}), 1);
    EXPECT_EQ(text->HeaderAtPoint(TPoint{4 + a + 2, 16}), -1);

    // Side headers go down the strip.
    auto *side = Put(f, "Test.SidePages");
    Captions(side, {"x", "y"});
    EXPECT_EQ(side->GetHeaderRect(1), TRect(0, 4 + 16 + 1, 30, 4 + 32 + 1));
    side->SetAutoHeaderSize(true);
    const int th = side->Canvas()->TextHeight("x") + 10;
    EXPECT_EQ(side->GetHeaderRect(0), TRect(0, 4, 30, 4 + th));

    // Image headers: each as wide as its own picture's frame.
    auto *image = Put(f, "Test.Pages");
    EXPECT_EQ(image->GetHeaderRect(0), TRect(2, 0, 32, 16));
    EXPECT_EQ(image->GetHeaderRect(1), TRect(34, 0, 74, 16));
}

TEST_F(Pages, BodyAndClientRectanglesWithAndWithoutTheHeaderOverlap)
{
    TForm *f = NewForm();
    auto *p = Put(f, "Test.Pages", 5, 5, 150, 80);
    auto *list = Layers(p, 1);
    // Strip 16 deep, border pieces 4 pixels: the body reaches 4 back under it.
    EXPECT_EQ(p->GetBodyRect(), TRect(0, 12, 150, 80));
    EXPECT_EQ(p->GetPageClientRect(), TRect(4, 16, 146, 76));
    EXPECT_EQ(list->BoundsRect(), TRect(4, 16, 146, 76));
    p->SetHeaderOverlap(false);
    EXPECT_EQ(p->GetBodyRect(), TRect(0, 16, 150, 80));
    EXPECT_EQ(list->BoundsRect(), TRect(4, 20, 146, 76));
    auto *side = Put(f, "Test.SidePages");
    EXPECT_EQ(side->GetBodyRect(), TRect(26, 0, 150, 80));
}

TEST_F(Pages, ImageHeadersInEachState)
{
    TForm *f = NewForm(170, 100);
    auto *p = Put(f, "Test.Pages", 5, 5, 160, 90);
    Layers(p, 2);
    f->Show();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxpages_image_none_active"));
    p->SetActivePageIndex(1);
    MoveTo(p, 10, 5); // hover over the inactive header 0
    EXPECT_EQ(p->HoverIndex(), 0);
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxpages_image_hot_active"));
}

TEST_F(Pages, TextHeaders)
{
    TForm *f = NewForm(230, 140);
    auto *top = Put(f, "Test.TextPages", 5, 5, 220, 60);
    Captions(top, {"Home", "Cards", "Chess"});
    top->SetAutoHeaderSize(true);
    top->ActiveHeaderFont()->SetStyle(TFontStyles{fsBold});
    top->SetActivePageIndex(1);
    auto *side = Put(f, "Test.SidePages", 5, 70, 220, 65);
    Captions(side, {"L1", "L2"});
    side->SetActivePageIndex(0);
    f->Show();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxpages_text"));
}

TEST_F(Pages, ATextControlWithoutHeaderPictureHasNoHeaders)
{
    TForm *f = NewForm();
    auto *bare = Put(f, "Test.BareTextPages");
    Captions(bare, {"One", "Two"});
    EXPECT_EQ(bare->GetPageCount(), 2);
    EXPECT_EQ(bare->GetHeaderRect(0), TRect());
    EXPECT_EQ(bare->HeaderAtPoint(TPoint{0, 0}), -1);
    bare->SetActivePageIndex(1);
    f->Show();
    Shot(f); // paints without reading a header picture that is not there
    Click(bare, 1, 1);
    EXPECT_EQ(bare->ActivePageIndex(), 1);
}

TEST_F(Pages, ClickSwitchesThePageTheLayerAndTheFocus)
{
    TForm *f = NewForm(170, 100);
    auto *p = Put(f, "Test.Pages", 5, 5, 160, 90);
    std::vector<TWinControl *> edits;
    TOXLayerList *list = Layers(p, 2, &edits);
    f->Show();
    Pump();
    edits[1]->SetFocus();
    Pump();
    Log.clear();
    Click(p, 10, 5); // header 0
    EXPECT_EQ(p->ActivePageIndex(), 0);
    EXPECT_EQ(list->GetActiveLayerIndex(), 0);
    EXPECT_TRUE(edits[0]->Focused());
    EXPECT_EQ(Log, (std::vector<std::string>{"page 0"}));
    // Pressed on one header, released on another: nothing switches.
    Press(p, 40, 5);
    EXPECT_EQ(p->DownIndex(), 1);
    Release(p, 10, 5);
    EXPECT_EQ(p->ActivePageIndex(), 0);
    EXPECT_EQ(p->DownIndex(), -1);
    Click(p, 40, 5);
    EXPECT_EQ(list->GetActiveLayerIndex(), 1);
    EXPECT_TRUE(edits[1]->Focused());
    // The pointer leaving clears the hover.
    MoveTo(p, 40, 5);
    EXPECT_EQ(p->HoverIndex(), 1);
    MoveTo(p, 100, 60);
    EXPECT_EQ(p->HoverIndex(), -1);
    EXPECT_EQ(Log, (std::vector<std::string>{"page 0", "page 1"}));
}

TEST_F(Pages, KeyboardFocusOnAPageFollowsItsSwitch)
{
    TForm *f = NewForm(170, 100);
    auto *p = Put(f, "Test.Pages", 5, 5, 160, 90);
    std::vector<TWinControl *> edits;
    Layers(p, 2, &edits);
    p->SetActivePageIndex(0);
    f->Show();
    Pump();
    // Tab reaches the shown page's control only: the hidden page's is skipped.
    for (int i = 0; i < 3; ++i) {
        Key(VK_TAB);
        EXPECT_TRUE(edits[0]->Focused()) << i;
    }
    Click(p, 40, 5);
    EXPECT_TRUE(edits[1]->Focused());
    Key(VK_TAB);
    EXPECT_TRUE(edits[1]->Focused());
    // The client switching pages from its own key handler hands the focus over too.
    f->KeyPreview = true;
    f->OnKeyDown = [p](TObject *, WORD &K, TShiftState) {
        if (K == VK_F2)
            p->SetActivePageIndex(1 - p->ActivePageIndex());
    };
    Key(VK_F2);
    EXPECT_EQ(p->ActivePageIndex(), 0);
    EXPECT_TRUE(edits[0]->Focused());
}

TEST_F(Pages, FreeingTheLinkedLayerListLeavesOnlyTheHeadersToSwitch)
{
    TForm *f = NewForm(170, 100);
    auto *p = Put(f, "Test.Pages", 5, 5, 160, 90);
    TOXLayerList *list = Layers(p, 2);
    p->SetActivePageIndex(1);
    delete list;
    EXPECT_EQ(p->LayerList(), nullptr);
    f->Show();
    Click(p, 10, 5);
    EXPECT_EQ(p->ActivePageIndex(), 0);
    // A list owned elsewhere is dropped the same way.
    TOXLayerList other(nullptr);
    p->SetLayerList(&other);
    EXPECT_EQ(p->LayerList(), &other);
    p->SetLayerList(nullptr);
    TOXLayerList *third = new TOXLayerList(nullptr);
    p->SetLayerList(third);
    delete third;
    EXPECT_EQ(p->LayerList(), nullptr);
}

} // namespace
