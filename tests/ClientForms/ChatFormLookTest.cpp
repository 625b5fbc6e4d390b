// The private chat window as the default skin draws it: the emotion button,
// which has no caption, shows its picture (a face) in every state.
#include <filesystem>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "ChatFrm.h"
#include "FormsKit.h"

using namespace vcl;
using namespace formstest;

namespace {

class ChatFormLook : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        ASSERT_TRUE(std::filesystem::exists(GH_DEFAULT_SKIN)) << "the build makes " << GH_DEFAULT_SKIN;
        Mgr->SetActive(false);
        Mgr->SetFileName(GH_DEFAULT_SKIN);
        Mgr->SetActive(true);
    }
};

// The colours inside the control's middle (its edges are the frame's).
std::set<uint32_t> MiddleColours(const win::TSurface &Shot, TForm *Form, TControl *Control)
{
    const TPoint at = Control->ClientToScreen(TPoint{0, 0});
    const int left = at.X - Form->Left(), top = at.Y - Form->Top();
    std::set<uint32_t> colours;
    for (int y = top + 4; y < top + Control->Height() - 4; ++y)
        for (int x = left + 4; x < left + Control->Width() - 4; ++x)
            colours.insert(Shot.Row(y)[x] & 0x00FFFFFFu);
    return colours;
}

TEST_F(ChatFormLook, TheEmotionButtonShowsItsPicture)
{
    std::unique_ptr<TChatForm> form(CreateForm<TChatForm>(nullptr));
    form->SetPeer(20002, "对方", TRoomChatColors{});
    form->Show();
    Pump();
    ASSERT_TRUE(form->EmotionBtn->Caption().empty());
    RepaintTree(form.get());
    // a plain frame's middle is one colour; the face adds its ink
    EXPECT_GE(MiddleColours(Shot(form.get()), form.get(), form->EmotionBtn).size(), 2u);
    form->EmotionBtn->SetEnabled(false);
    RepaintTree(form.get());
    EXPECT_GE(MiddleColours(Shot(form.get()), form.get(), form->EmotionBtn).size(), 2u);
}

} // namespace
