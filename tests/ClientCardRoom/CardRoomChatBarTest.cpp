// The card room page's chat bar: its four buttons take their size, their
// distance from the bar's right edge and their top from their own skin
// keys, keep that distance when the bar changes width, and the input box
// fills what the buttons leave; a skin without the keys gets a row of equal
// buttons from the right.
#include <algorithm>

#include <gtest/gtest.h>

#include "CardRoomKit.h"
#include "OXButton.h"

using namespace cardroom;
using namespace vcl;

namespace {

// One button's skin keys, and so its place.
struct TButtonKeys
{
    int Width, Height, RightSpace, Top;
};

class CardChatBar : public CardRoomFixture
{
protected:
    // Puts a skin in place whose chat bar buttons (send, emotion, horn,
    // shield, in that order) have Keys.
    void UseBarSkin(const TButtonKeys (&Keys)[4])
    {
        const char *names[4] = {"SendButton", "EmotionButton", "HornButton", "ShieldChatButton"};
        std::string xml = "<?xml version=\"1.0\"?>\n<Skin><Custom><Common><RoomChatBottom>";
        for (int i = 0; i < 4; ++i)
            xml += std::string("<") + names[i] + " Width=\"" + std::to_string(Keys[i].Width) + "\" Height=\"" +
                   std::to_string(Keys[i].Height) + "\" RightSpace=\"" + std::to_string(Keys[i].RightSpace) +
                   "\" Top=\"" + std::to_string(Keys[i].Top) + "\"/>";
        xml += "</RoomChatBottom></Common></Custom></Skin>";
        Mgr->Parser()->Load(xml);
    }
    ox::TOXButton *Button(int I) const
    {
        ox::TOXButton *const buttons[4] = {Page->SendBtn, Page->EmotionBtn, Page->HornBtn, Page->ShieldTalkBtn};
        return buttons[I];
    }
    static std::string Box(int Left, int Top, int Width, int Height)
    {
        return std::to_string(Left) + "," + std::to_string(Top) + "," + std::to_string(Width) + "," +
               std::to_string(Height);
    }
    static std::string Bounds(const TControl *C) { return Box(C->Left(), C->Top(), C->Width(), C->Height()); }
};

TEST_F(CardChatBar, TheButtonsStandWhereTheirSkinKeysPutThem)
{
    MakePage();
    const struct
    {
        const char *Name;
        TButtonKeys Keys[4];
    } skins[] = {
        {"the default skin's row", {{48, 22, 154, 2}, {48, 22, 104, 2}, {48, 22, 54, 2}, {48, 22, 4, 2}}},
        {"each its own size and place", {{60, 20, 10, 3}, {30, 18, 170, 4}, {40, 24, 120, 1}, {24, 16, 80, 5}}},
    };
    for (const auto &skin : skins) {
        SCOPED_TRACE(skin.Name);
        UseBarSkin(skin.Keys);
        // laid out at two widths: the distance to the right edge is kept
        for (int width : {820, 640}) {
            Page->SetBounds(0, 0, width, 600);
            Page->LayoutPage();
            const int bar = Page->ChatBarPanel->Width();
            ASSERT_EQ(bar, width);
            int leftmost = bar;
            for (int i = 0; i < 4; ++i) {
                const TButtonKeys &k = skin.Keys[i];
                const int left = bar - k.RightSpace - k.Width;
                EXPECT_EQ(Bounds(Button(i)), Box(left, k.Top, k.Width, k.Height))
                    << Button(i)->Name() << " at width " << width;
                EXPECT_EQ(Button(i)->Parent(), Page->ChatBarPanel);
                leftmost = std::min(leftmost, left);
            }
            // the input box ends 2 pixels before the leftmost button
            EXPECT_EQ(Page->InputOXComboBox->Left(), 2);
            EXPECT_EQ(Page->InputOXComboBox->Left() + Page->InputOXComboBox->Width(), leftmost - 2);
        }
    }
}

TEST_F(CardChatBar, ASkinWithoutTheKeysGetsARowOfEqualButtonsFromTheRight)
{
    MakePage();
    Mgr->Parser()->Load("<?xml "
                        "version=\"1.0\"?>\n<Skin><Custom><Common><RoomChatBottom><SendButton/></RoomChatBottom></"
                        "Common></Custom></Skin>");
    Page->LayoutPage();
    const int bar = Page->ChatBarPanel->Width();
    // shield, horn, emotion, send from the right edge, 2 pixels apart
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bounds(Button(3 - i)), Box(bar - 52 - 50 * i, 2, 48, 22)) << Button(3 - i)->Name();
    EXPECT_EQ(Bounds(Page->InputOXComboBox), Box(2, 2, bar - 206, 22));
}

} // namespace
