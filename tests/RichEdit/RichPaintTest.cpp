// What the rich view draws: a chat pane with text styles, a background
// colour, a link, emotion pictures (an image list's and a bitmap) and a
// selection, as golden images with the test font; and the skin engine's
// painted scroll bars taking over the view's own bar.
#include "../OxelSkinnerScroll/ScrollSkin.h"
#include "OXScrollBarReplacer.h"
#include "OXSkinMgr.h"
#include "RichKit.h"

using namespace vcl;
using richtest::RichFixture;

namespace {

// Emotions belongs to the fixture because the view's items go on drawing from the list after
// ChatPane has returned.
class RichPaint : public RichFixture
{
protected:
    // A chat pane: name lines, message lines with emotions, a link.
    TRichViewEdit *ChatPane()
    {
        TRichViewEdit *v = NewView(200, 110);
        v->LeftMargin = v->TopMargin = 4;
        TRVStyle *s = v->Style();
        s->Color = clWhite;
        TFontInfo name;
        name.Color = clBlue;
        name.Style << fsBold;
        const int nameStyle = s->AddTextStyle(name);
        TFontInfo text;
        text.Color = clMaroon;
        const int textStyle = s->AddTextStyle(text);
        // Starts as a copy of the plain text style, so that only the background differs.
        TFontInfo marked = text;
        marked.BackColor = clYellow;
        const int markedStyle = s->AddTextStyle(marked);
        TFontInfo link;
        link.Color = clBlue;
        link.Style << fsUnderline;
        link.Jump = true;
        const int linkStyle = s->AddTextStyle(link);

        Emotions = std::make_unique<TImageList>(nullptr);
        Emotions->SetSize(16, 16);
        Emotions->Add(richtest::Swatch(16, 16, clRed).get(), nullptr);
        Emotions->Add(richtest::Swatch(16, 16, clGreen).get(), nullptr);
        // Freed when ChatPane returns, which is before the first shot is taken.
        auto face = richtest::Swatch(10, 10, clPurple);

        // Sets the style before each piece, since an insertion uses the current one. It adds no
        // line break; the pieces bring their own.
        auto line = [&](int Style, const char *Text) {
            v->SetCurTextStyleNo(Style);
            v->InsertTextA(Text);
        };
        line(nameStyle, "Alice  (12:00:01)\n");
        line(textStyle, "    hi ");
        v->InsertImageListPicture("smile", Emotions.get(), 0, rvvaMiddle);
        line(textStyle, " there ");
        v->InsertImageListPicture("wink", Emotions.get(), 1, rvvaBaseline);
        line(textStyle, "\n");
        line(nameStyle, "Bob  (12:00:05)\n");
        line(textStyle, "    see ");
        line(linkStyle, "the site");
        line(textStyle, " ");
        line(markedStyle, "now");
        v->InsertPicture("face", face.get(), rvvaMiddle);
        line(textStyle, "\n    中文 wraps past the right edge of the pane");
        return v;
    }
    std::unique_ptr<TImageList> Emotions;
};

TEST_F(RichPaint, ChatPaneWithStylesLinkEmotionsAndSelection)
{
    TRichViewEdit *v = ChatPane();
    Form->Show();
    EXPECT_TRUE(kit::GoldenMatch(Shot(Form), "richview_chat_pane"));
    // a selection over a picture, the link and into the next paragraph
    v->SetSelection(v->GetItemOffset(3) - 2, v->GetItemOffset(9) + 2);
    EXPECT_TRUE(kit::GoldenMatch(Shot(Form), "richview_chat_pane_selection"));
}

TEST_F(RichPaint, AFreedImageListLeavesAnEmptyCell)
{
    TRichViewEdit *v = ChatPane();
    Form->Show();
    auto reds = [](const win::TSurface &S) {
        int n = 0;
        for (int y = 0; y < S.Height(); ++y)
            for (int x = 0; x < S.Width(); ++x)
                n += win::PixelToColor(S.Row(y)[x]) == 0x0000FF;
        return n;
    };
    // Exactly the 256 pixels of the smile. This works only while nothing else in the pane is pure
    // red.
    EXPECT_EQ(reds(Shot(Form)), 16 * 16);
    Emotions.reset();
    // Asks for a repaint, so that the second shot does not show what was drawn while the list was
    // alive.
    v->Invalidate();
    EXPECT_EQ(reds(Shot(Form)), 0);
    // The item keeps its name and its place in the document; only the drawing is gone.
    EXPECT_EQ(v->GetPictureName(2), "smile") << "the item stays";
}

TEST_F(RichPaint, SkinnedBarsTakeOverTheViewsBar)
{
    // Off and on again, so that the hook starts afresh whatever state it was in.
    ox::ScrollBarReplacerMgr()->SetHook(false);
    ox::ScrollBarReplacerMgr()->SetHook(true);
    // Declared before the manager and so destroyed after it: the manager is gone before the skin
    // file object is.
    scrollfix::SkinFile skin{scrollfix::ScrollBarXml("Std")};
    ox::TOXSkinMgr mgr{nullptr};
    mgr.SetFileName(skin.Path);
    mgr.SetActive(true);
    TRichViewEdit *v = NewView(150, 100);
    v->SetLeft(10);
    Form->Show();
    auto list = std::make_unique<ox::TOXScrollBarReplacerList>();
    list->AddControl(v);
    // Found through the list, and not to be used once the list is reset below.
    ox::TOXScrollBarReplacer *r = list->Find(v);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->VertBar(), nullptr);
    Pump();
    EXPECT_TRUE(r->VertBar()->Visible()) << "the view keeps its bar, disabled while nothing scrolls";
    EXPECT_TRUE(r->VertBar()->LastDisabled);
    for (int i = 0; i < 40; ++i) {
        // Text goes in at the caret, so it is moved to the end before each line. The forty lines
        // need more than the 100 pixels of height, which turns the disabled bar into a working
        // one.
        v->MoveCaretToEnd();
        v->InsertTextA("line\n");
        Pump();
    }
    EXPECT_FALSE(r->VertBar()->LastDisabled);
    win::SCROLLBARINFO own{};
    // Windows requires the structure's size to be filled in before GetScrollBarInfo is called.
    own.cbSize = sizeof own;
    win::GetScrollBarInfo(v->Handle(), win::OBJID_VSCROLL, &own);
    EXPECT_EQ(r->VertBar()->LastInfo.xyThumbTop, own.xyThumbTop) << "the painted thumb is at the end too";
    // The same comparison at the other end: the painted thumb must also follow a scroll made in
    // code, without typing.
    v->SetVScrollPos(0);
    Pump();
    win::GetScrollBarInfo(v->Handle(), win::OBJID_VSCROLL, &own);
    EXPECT_EQ(r->VertBar()->LastInfo.xyThumbTop, own.xyThumbTop);
    list.reset();
    // Freeing the list must unregister its replacers even though the view itself is still alive.
    EXPECT_EQ(ox::ScrollBarReplacerMgr()->Count(), 0);
}

} // namespace
