// The emotion picker: the picture view's grid, hover and preview, and the
// popup box that hooks the focused control of its form. An emotion is
// chosen by mouse (hover, click) and by keyboard (arrows, Return) and its
// code lands in the chat rich edit that keeps the focus; the box closes
// when that control loses the focus, and nothing is left hooked when the
// box or the control goes first.
#include "OxelRichEdit.h"
#include "StdKit.h"
#include "ZRCPictureView.h"
#include "ZuEmotionDef.h"
#include "vcl/Edits.h"

using namespace vcl;
using stdtest::StdFixture;

namespace {

constexpr int W = 20, H = 20, S = 2;

class PictureView : public StdFixture
{
protected:
    void SetUp() override
    {
        StdFixture::SetUp();
        Emotions = std::make_unique<TImageList>(nullptr);
        Emotions->SetSize(W, H);
        for (int i = 0; i < Count; ++i) {
            TBitmap b;
            b.SetSize(W, H);
            b.Canvas()->Brush()->SetColor(static_cast<TColor>(0x010203 * (i + 1)));
            b.Canvas()->FillRect(TRect(0, 0, W, H));
            Emotions->Add(&b, nullptr);
        }
        Form = NewForm(400, 300);
        Send = new TOxelRichEdit(Form);
        Send->SetBounds(10, 220, 300, 60);
        Send->SetParent(Form);
        Other = new TEdit(Form);
        Other->SetBounds(320, 220, 60, 20);
        Other->SetParent(Form);
        Box = new TZRCPopupBox(Form);
        Box->SetParent(Form);
        View = new TZRCPictureView(Form);
        View->SetParent(Box);
        View->SetPreviewWidth(32);
        View->SetPreviewHeight(32);
        View->SetSpacing(S);
        View->SetImages(Emotions.get());
        // fifteen columns and six rows, as the chat window asks for
        View->SetBounds(0, 0, (W + S) * 15, (H + S) * 6 + S);
        View->OnChange = [this](TObject *) {
            int i = View->HoverIndex();
            if (i >= 0 && i < zu::EmotionCount)
                View->PreviewText = std::string(zu::EmotionNames[static_cast<size_t>(i)]);
        };
        View->OnClick = [this](TObject *) {
            int i = View->HoverIndex();
            if (i >= 0 && i < std::min(zu::EmotionCount, Emotions->Count()))
                Send->InsertString(GbkToWide(std::string(zu::EmotionCodes[static_cast<size_t>(i)])));
        };
        Form->Show();
        Send->SetFocus();
        Pump();
    }
    void PopUp() { Box->Popup(TPoint{150, 50}); }
    // The screen point of a cell's middle.
    win::POINT CellPoint(int Index)
    {
        TRect r = View->CellRect(Index);
        return At(View, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    int Count = 90;
    std::unique_ptr<TImageList> Emotions;
    TForm *Form = nullptr;
    TOxelRichEdit *Send = nullptr;
    TEdit *Other = nullptr;
    TZRCPopupBox *Box = nullptr;
    TZRCPictureView *View = nullptr;
};

TEST_F(PictureView, GridFollowsTheListSizeAndSpacing)
{
    EXPECT_EQ(View->Columns(), 15);
    EXPECT_EQ(View->Rows(), 6);
    EXPECT_EQ(View->CellRect(17), TRect((W + S) * 2, H + S, (W + S) * 2 + W + 2 * S, H + S + H + 2 * S));
    View->SetSpacing(10);
    EXPECT_EQ(View->Columns(), 330 / 30);
    View->SetSpacing(S);
    View->SetFirstIndex(15); // the first row scrolled away
    EXPECT_EQ(View->CellRect(15).Left, 0);
    EXPECT_EQ(View->CellRect(14), TRect());
}

TEST_F(PictureView, HoverMovesThePreviewBesideTheCell)
{
    struct Case
    {
        int Index;
        int Left, Top;
    };
    // columns below 12 and rows below 3 put it right and below, else left / at the top
    const Case cases[] = {
        {15 * 2 + 3, (3 + 2) * W + S + 2, (2 + 2) * H + S},
        {15 * 1 + 13, (13 - 1) * W - S - 10, (1 + 2) * H + S},
        {15 * 4 + 0, (0 + 2) * W + S + 2, S + 4},
        {15 * 5 + 14, (14 - 1) * W - S - 10, S + 4},
    };
    Form->Show();
    PopUp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Index);
        win::POINT p = CellPoint(c.Index);
        win::InjectMouseMove(p.x, p.y);
        Pump();
        EXPECT_EQ(View->HoverIndex(), c.Index);
        EXPECT_TRUE(View->PreviewPanel->Visible());
        EXPECT_EQ(View->PreviewPanel->Left(), c.Left);
        EXPECT_EQ(View->PreviewPanel->Top(), c.Top);
        EXPECT_EQ(View->PreviewText, std::string(zu::EmotionNames[static_cast<size_t>(c.Index)]));
        EXPECT_TRUE(View->PreviewLabel->Visible());
        EXPECT_EQ(View->PreviewPanel->Height(), 32 + View->PreviewLabel->Height());
    }
}

TEST_F(PictureView, ACellWithoutAnImageHidesThePreview)
{
    Emotions->Delete(89);
    Emotions->Delete(88);
    PopUp();
    View->SetHoverIndex(5);
    ASSERT_TRUE(View->PreviewPanel->Visible());
    View->SetHoverIndex(89);
    EXPECT_FALSE(View->PreviewPanel->Visible());
}

TEST_F(PictureView, ChoosingByMouseKeepsTheFocusInTheSendBox)
{
    PopUp();
    ASSERT_TRUE(Box->Visible());
    EXPECT_EQ(Box->HookedControl(), Send);
    EXPECT_EQ(Box->Left(), 150);
    EXPECT_EQ(Box->ClientWidth(), View->Width());
    win::POINT p = CellPoint(12);
    win::InjectMouseMove(p.x, p.y);
    win::InjectMouseButton(win::MB_LEFT, true, p.x, p.y);
    win::InjectMouseButton(win::MB_LEFT, false, p.x, p.y);
    Pump();
    EXPECT_EQ(Send->GetPlainText(), u"/012");
    EXPECT_TRUE(Send->Focused());
    EXPECT_TRUE(Box->Visible()) << "a click chooses and leaves the box open";
    // the focus going elsewhere closes it and unhooks the send box
    Other->SetFocus();
    Pump();
    EXPECT_FALSE(Box->Visible());
    EXPECT_EQ(Box->HookedControl(), nullptr);
    Send->SetFocus();
    Key(win::VK_RIGHT); // the send box's own key again
    EXPECT_FALSE(Box->Visible());
}

TEST_F(PictureView, ChoosingByKeyboard)
{
    PopUp();
    Key(win::VK_RIGHT);
    Key(win::VK_RIGHT);
    Key(win::VK_DOWN);
    EXPECT_EQ(View->HoverIndex(), 17);
    Key(win::VK_UP);
    Key(win::VK_UP); // stays in the first row
    Key(win::VK_LEFT);
    EXPECT_EQ(View->HoverIndex(), 1);
    Key(win::VK_DOWN);
    Key(win::VK_RETURN);
    EXPECT_EQ(Send->GetPlainText(), u"/016");
    EXPECT_FALSE(Box->Visible()) << "Return chooses and closes";
    EXPECT_EQ(Box->HookedControl(), nullptr);
    Key(win::VK_RETURN); // the send box's own Return again
    EXPECT_EQ(Send->GetLineCount(), 2);
    PopUp();
    Key(win::VK_ESCAPE);
    EXPECT_FALSE(Box->Visible());
    EXPECT_EQ(Send->GetLineCount(), 2);
}

TEST_F(PictureView, ASecondPopupDoesNothingAndCancelModeCloses)
{
    PopUp();
    Box->Popup(TPoint{10, 10});
    EXPECT_EQ(Box->Left(), 150);
    Send->Perform(CM_CANCELMODE);
    EXPECT_FALSE(Box->Visible());
    // without a focused control there is nothing to hook
    Form->SetActiveControl(nullptr);
    Box->Popup(TPoint{10, 10});
    EXPECT_FALSE(Box->Visible());
}

TEST_F(PictureView, TheBoxOrTheControlMayGoFirst)
{
    PopUp();
    delete Box; // the send box gets its own procedure back
    Box = nullptr;
    Key(win::VK_RIGHT);
    Send->InsertString(u"ok");
    EXPECT_EQ(Send->GetPlainText(), u"ok");

    auto *box = new TZRCPopupBox(Form);
    box->SetParent(Form);
    box->Popup(TPoint{0, 0});
    ASSERT_EQ(box->HookedControl(), Send);
    delete Send;
    Send = nullptr;
    EXPECT_EQ(box->HookedControl(), nullptr);
    EXPECT_FALSE(box->Visible());
    Pump();
}

TEST_F(PictureView, PaintsTheGridWithTheHoverFrame)
{
    Count = 0;
    auto small = std::make_unique<TImageList>(nullptr);
    small->SetSize(8, 8);
    for (int i = 0; i < 12; ++i) {
        TBitmap b;
        b.SetSize(8, 8);
        b.Canvas()->Brush()->SetColor(i % 2 ? clRed : clGreen);
        b.Canvas()->FillRect(TRect(0, 0, 8, 8));
        small->Add(&b, nullptr);
    }
    View->OnChange = nullptr;
    View->SetImages(small.get());
    View->SetBounds(0, 0, 10 * 5, 10 * 3 + 2);
    View->SetHoverIndex(6);
    View->PreviewPanel->Hide();
    PopUp();
    win::TSurface s;
    Pump();
    win::RedrawWindow(Box->Handle(), nullptr, nullptr, win::RDW_UPDATENOW | win::RDW_ALLCHILDREN);
    win::CaptureWindow(View->Handle(), s);
    EXPECT_TRUE(kit::GoldenMatch(s, "picture_view_hover"));
    View->SetImages(nullptr);
}

} // namespace

TEST_F(PictureView, TheBoxKeepsInsideTheWorkAreaOfItsMonitor)
{
    // two monitors side by side; each keeps a panel's strip out of its work area
    win::SetScreenModel({
        {win::RECT{0, 0, 1280, 1024}, win::RECT{0, 0, 1280, 994}, true},
        {win::RECT{1280, 0, 2304, 768}, win::RECT{1280, 40, 2304, 768}, false},
    });
    const int w = View->Width() + Box->Width() - Box->ClientWidth();
    const int h = View->Height() + Box->Height() - Box->ClientHeight();
    struct Case
    {
        const char *What;
        TPoint Wanted, Placed;
    };
    const Case cases[] = {
        {"inside stays", {200, 300}, {200, 300}},
        {"past the right edge", {1270 - w / 2, 500}, {1280 - w, 500}},
        {"past the left edge", {-40, 500}, {0, 500}},
        {"above the top", {300, -30}, {300, 0}},
        {"under the panel", {300, 990 - h / 2}, {300, 994 - h}},
        {"the second monitor's panel", {2200, 10}, {2304 - w, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Box->Popup(c.Wanted);
        ASSERT_TRUE(Box->Visible());
        EXPECT_EQ(Box->Left(), c.Placed.X);
        EXPECT_EQ(Box->Top(), c.Placed.Y);
        EXPECT_EQ(Box->Width(), w);
        EXPECT_EQ(Box->Height(), h);
        Box->CloseUp();
    }
}
