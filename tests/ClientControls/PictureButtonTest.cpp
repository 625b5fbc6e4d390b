// The picture buttons: the skinned one (state pictures and captions from a
// shared skin) and the one that carries its own pictures (pressed offset,
// fall-back to the normal picture, the caption's font, the hover check on a
// timer).
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PictureButton.h"
#include "StdKit.h"
#include "TableKit.h"
#include "ZRBPictureButton.h"
#include "win/WinScreen.h"

using namespace vcl;
using namespace win;
using tablekit::FlatPicture;

namespace {

// One colour per state: normal, hovered, pressed, disabled.
const TColor StateColor[4] = {0x40A040, 0x40C0F0, 0xA04040, 0x909090};

class PictureButtons : public stdtest::StdFixture
{
protected:
    void SetUp() override
    {
        stdtest::StdFixture::SetUp();
        Host = NewForm(240, 120);
        Host->Show();
    }
    TColor PixelAt(TControl *C, int X, int Y)
    {
        const TSurface s = Shot(Host);
        return PixelToColor(s.Row(C->Top() + Y)[C->Left() + X]);
    }
    void MoveTo(int X, int Y)
    {
        POINT p{Host->Left() + X, Host->Top() + Y};
        InjectMouseMove(p.x, p.y);
        Pump();
    }

    TForm *Host = nullptr;
};

TEST_F(PictureButtons, TheSkinnedButtonShowsItsStatesPicture)
{
    TZRBPictureButtonSkin skin;
    for (int s = 0; s < 4; ++s)
        skin.Pictures[size_t(s)]->Assign(FlatPicture(s == 0 ? 50 : 40, 20, StateColor[s]).get());
    EXPECT_EQ(skin.GetPicture(4), nullptr);
    EXPECT_EQ(skin.GetGraphic(-1), nullptr);
    EXPECT_EQ(skin.GetCaption(7), "");

    auto *b = new TZRBPictureButton(Host);
    b->SetBounds(20, 20, 10, 10);
    b->SetParent(Host);
    int clicks = 0;
    b->OnClick = [&](TObject *) { ++clicks; };
    b->SetSkin(&skin);
    EXPECT_EQ(b->Width(), 50); // the normal picture's size
    EXPECT_EQ(b->Height(), 20);
    EXPECT_EQ(b->State(), 0);
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[0]);

    MoveTo(30, 30);
    EXPECT_TRUE(b->Hovered());
    EXPECT_EQ(b->State(), 1);
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[1]);
    POINT p = At(b, 10, 10);
    InjectMouseButton(MB_LEFT, true, p.x, p.y);
    Pump();
    EXPECT_EQ(b->State(), 2);
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[2]);
    InjectMouseButton(MB_LEFT, false, p.x, p.y);
    Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->State(), 1);
    MoveTo(200, 100);
    EXPECT_FALSE(b->Hovered());
    b->SetEnabled(false);
    EXPECT_EQ(b->State(), 3);
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[3]);
    // No skin: nothing drawn, the form shows through.
    b->SetSkin(nullptr);
    b->Invalidate();
    EXPECT_EQ(PixelAt(b, 5, 5), ColorToRGB(clBtnFace));
}

TEST_F(PictureButtons, EachStateHasItsOwnCaption)
{
    Host->SetBounds(100, 100, 180, 40);
    TZRBPictureButtonSkin skin;
    for (int s = 0; s < 4; ++s) {
        skin.Pictures[size_t(s)]->Assign(FlatPicture(60, 24, StateColor[s]).get());
        skin.Fonts[size_t(s)]->SetColor(s == 3 ? clWhite : clBlack);
        skin.Fonts[size_t(s)]->SetHeight(-12 - 2 * s);
        skin.Captions[size_t(s)] = s == 0 ? "OK" : "Go" + std::to_string(s);
        skin.CaptionPos[size_t(s)] = TPoint{4 + s, 3 + s};
    }
    auto *normal = new TZRBPictureButton(Host);
    normal->SetSkin(&skin);
    normal->SetParent(Host);
    auto *disabled = new TZRBPictureButton(Host);
    disabled->SetSkin(&skin);
    disabled->SetLeft(90);
    disabled->SetEnabled(false);
    disabled->SetParent(Host);
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "zrb_picture_button_captions"));
}

TEST_F(PictureButtons, APictureButtonIsBuiltWithItsDefaults)
{
    TPictureButton b(nullptr);
    EXPECT_EQ(b.Width(), 75);
    EXPECT_EQ(b.Height(), 25);
    EXPECT_EQ(b.OffsetX, 1);
    EXPECT_EQ(b.OffsetY, 1);
    EXPECT_EQ(b.CommSize(), 10);
    EXPECT_FALSE(b.BUseFont());
    EXPECT_EQ(b.CommFont()->Name(), "宋体");
    EXPECT_EQ(b.CommFont()->Height(), -12);
    EXPECT_EQ(b.CommFont()->Color(), clBlack);
    EXPECT_FALSE(b.ControlStyle & csOpaque);
    // Sizes below 1 are ignored; a nil font changes nothing.
    b.SetCommSize(0);
    EXPECT_EQ(b.CommSize(), 10);
    b.SetCommSize(12);
    EXPECT_EQ(b.CommSize(), 12);
    b.SetCommFont(nullptr);
    EXPECT_EQ(b.CommFont()->Height(), -12);
    // A normal picture with a graphic sizes the button; an empty one does not.
    b.SetCommPicture(FlatPicture(33, 21, StateColor[0]).get());
    EXPECT_EQ(b.Width(), 33);
    EXPECT_EQ(b.Height(), 21);
    TPicture none;
    b.SetCommPicture(&none);
    EXPECT_EQ(b.Width(), 33);
}

// Each row: the pictures the button has, its state, and the colour at a
// point that the pressed offset moves.
TEST_F(PictureButtons, MissingStatePicturesFallBackToTheNormalOne)
{
    auto *b = new TPictureButton(Host);
    b->SetParent(Host);
    b->SetLeft(20);
    b->SetTop(20);
    b->SetCommPicture(FlatPicture(40, 20, StateColor[0]).get());
    b->OffsetX = 3;
    b->OffsetY = 2;
    // Pressed without a down picture: the normal one, shifted by the offset.
    POINT p = At(b, 10, 10);
    InjectMouseMove(p.x, p.y);
    InjectMouseButton(MB_LEFT, true, p.x, p.y);
    Pump();
    EXPECT_TRUE(b->Pressed());
    EXPECT_EQ(b->State(), 0);
    EXPECT_EQ(PixelAt(b, 1, 1), ColorToRGB(clBtnFace)); // uncovered by the shift
    EXPECT_EQ(PixelAt(b, 3, 2), TColor(0x202020));      // the picture's frame
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[0]);
    b->SetDownPicture(FlatPicture(40, 20, StateColor[2]).get());
    EXPECT_EQ(b->State(), 2);
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[2]);
    InjectMouseButton(MB_LEFT, false, p.x, p.y);
    Pump();
    EXPECT_FALSE(b->Pressed());
    // Hovered: the move picture once there is one.
    EXPECT_TRUE(b->Hovered());
    EXPECT_EQ(b->State(), 0);
    b->SetMovePicture(FlatPicture(40, 20, StateColor[1]).get());
    EXPECT_EQ(b->State(), 1);
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[1]);
    // Disabled without a gray picture: the normal one.
    b->SetEnabled(false);
    EXPECT_EQ(b->State(), 0);
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[0]);
    b->SetGrayPicture(FlatPicture(40, 20, StateColor[3]).get());
    EXPECT_EQ(b->State(), 3);
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[3]);
}

// A pointer that leaves without a mouse-leave notice loses the hover
// picture at the next 200 ms check.
TEST_F(PictureButtons, HoverEndsWithinTheTimersPeriod)
{
    auto *b = new TPictureButton(Host);
    b->SetParent(Host);
    b->SetCommPicture(FlatPicture(40, 20, StateColor[0]).get());
    b->SetMovePicture(FlatPicture(40, 20, StateColor[1]).get());
    MoveTo(10, 10);
    EXPECT_TRUE(b->Hovered());
    // Still over it at the check: it stays.
    Clock.Advance(200);
    Pump();
    EXPECT_TRUE(b->Hovered());
    // The cursor goes without a message (the queue runs without the
    // application's idle step, which would tell the button it was left).
    SetCursorPos(Host->Left() + 200, Host->Top() + 100);
    auto queueOnly = [] {
        MSG m;
        for (int i = 0; i < 1000 && Application->ProcessMessage(m); ++i) {
        }
    };
    Clock.Advance(199);
    queueOnly();
    EXPECT_TRUE(b->Hovered());
    Clock.Advance(1);
    queueOnly();
    EXPECT_FALSE(b->Hovered());
    EXPECT_EQ(PixelAt(b, 5, 5), StateColor[0]);
    // The mouse-leave notice checks at once.
    MoveTo(10, 10);
    EXPECT_TRUE(b->Hovered());
    SetCursorPos(Host->Left() + 200, Host->Top() + 100);
    b->Perform(CM_MOUSELEAVE);
    EXPECT_FALSE(b->Hovered());
    // A disabled button is never hovered at the check.
    MoveTo(10, 10);
    b->SetEnabled(false);
    Clock.Advance(200);
    Pump();
    EXPECT_FALSE(b->Hovered());
}

TEST_F(PictureButtons, TheCaptionUsesItsSizeOrItsFont)
{
    Host->SetBounds(100, 100, 200, 40);
    auto put = [this](int X, bool UseFont, int Size) {
        auto *b = new TPictureButton(Host);
        b->SetParent(Host);
        b->SetCommPicture(FlatPicture(60, 30, 0xE0E0E0).get());
        b->SetLeft(X);
        b->SetCommCaption("Ab");
        b->SetCommX(6);
        b->SetCommY(4);
        b->SetCommSize(Size);
        TFont f;
        f.SetHeight(-20);
        f.SetColor(0x2020C0);
        b->SetCommFont(&f);
        b->SetBUseFont(UseFont);
        return b;
    };
    auto *small = put(0, false, 8);
    auto *large = put(65, false, 14);
    auto *pressed = put(130, true, 8);
    POINT p = At(pressed, 30, 15);
    InjectMouseMove(p.x, p.y);
    InjectMouseButton(MB_LEFT, true, p.x, p.y);
    Pump();
    // The caption stays where it is while the picture moves.
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "picture_button_captions"));
    // (The test font has one size: the fonts the captions were drawn with.)
    EXPECT_EQ(small->Canvas()->Font()->Size(), 8);
    EXPECT_EQ(large->Canvas()->Font()->Size(), 14);
    EXPECT_EQ(pressed->Canvas()->Font()->Height(), -20);
    EXPECT_EQ(pressed->Canvas()->Font()->Color(), TColor(0x2020C0));
    InjectMouseButton(MB_LEFT, false, p.x, p.y);
    Pump();
}

} // namespace
