// The platform clipboard: opening by one thread at a time, ownership of the
// memory blocks handed over, and what happens when the rules are broken.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vcl/Clipbrd.h"
#include "vcl/Graphics.h"
#include "win/WinClipboard.h"
#include "win/WinUser.h"

using namespace win;

namespace {

class Clip : public ::testing::Test
{
protected:
    void SetUp() override { ResetClipboard(); }
    void TearDown() override
    {
        ResetClipboard();
        EXPECT_EQ(LiveGlobalCount(), 0u);
    }
    static HGLOBAL Block(const char *Text)
    {
        size_t n = std::strlen(Text) + 1;
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
        std::memcpy(GlobalLock(h), Text, n);
        GlobalUnlock(h);
        return h;
    }
};

TEST_F(Clip, ARoundOfOpenEmptySetClose)
{
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    HWND owner = reinterpret_cast<HWND>(0x1234);
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_EQ(GetOpenClipboardWindow(), owner);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), owner);
    HGLOBAL h = Block("中文");
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
    // a second block of the same format replaces (and frees) the first
    HGLOBAL h2 = Block("text");
    EXPECT_EQ(SetClipboardData(CF_TEXT, h2), h2);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(CountClipboardFormats(), 1);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
    // reading needs the clipboard open
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE got = GetClipboardData(CF_TEXT);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(static_cast<const char *>(GlobalLock(got)), "text");
    GlobalUnlock(got);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    CloseClipboard();
    std::string t;
    EXPECT_TRUE(GetClipboardText(nullptr, t));
    EXPECT_EQ(t, "text");
}

TEST_F(Clip, WritingWithoutOpeningFailsAndLeavesTheBlockToTheCaller)
{
    HGLOBAL h = Block("x");
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GlobalSize(h), 2u); // still the caller's
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h); // freed twice: refused
    // an unknown block is refused too
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr);
    CloseClipboard();
}

TEST_F(Clip, OneThreadAtATime)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    bool other = true;
    std::thread t([&] { other = OpenClipboard(nullptr) != FALSE; });
    t.join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(OpenClipboard(nullptr)); // the same thread may open again
    CloseClipboard();
    std::thread t2([&] {
        other = OpenClipboard(nullptr) != FALSE;
        if (other)
            CloseClipboard();
    });
    t2.join();
    EXPECT_TRUE(other);
}

TEST_F(Clip, TextWithoutATerminatorEndsAtTheBlock)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(h), "abc", 3);
    EXPECT_FALSE(GlobalUnlock(h));
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    std::string t;
    ASSERT_TRUE(GetClipboardText(nullptr, t));
    EXPECT_EQ(t, "abc");
}

TEST_F(Clip, HugeBlocksAreRefused)
{
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, size_t(1) << 40), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
}

} // namespace

namespace {

// The system clipboard behind ours, as a link sees it.
class LinkedClip : public Clip
{
protected:
    void SetUp() override
    {
        Clip::SetUp();
        SetClipboardLink(TClipboardLink{[this](const std::string &T) { Published.push_back(T); },
                                        [this](std::string &T) {
                                            ++Fetches;
                                            if (Outside.empty())
                                                return false;
                                            T = Outside;
                                            return true;
                                        },
                                        [this](const std::string &B) { PublishedBmp.push_back(B); },
                                        [this](std::string &B) {
                                            B = OutsideBmp;
                                            return !B.empty();
                                        }});
    }
    void TearDown() override
    {
        SetClipboardLink({});
        Clip::TearDown();
    }
    std::vector<std::string> Published;
    std::string Outside; // another program's text, when not empty
    int Fetches = 0;
    std::vector<std::string> PublishedBmp;
    std::string OutsideBmp; // another program's picture, when not empty
};

TEST_F(LinkedClip, TextGoesOutOnceWhenTheClipboardCloses)
{
    HWND owner = reinterpret_cast<HWND>(0x1234);
    ASSERT_TRUE(SetClipboardText(owner, "复制"));
    EXPECT_EQ(Published, std::vector<std::string>{"复制"});
    // opening and closing without emptying publishes nothing
    std::string t;
    ASSERT_TRUE(GetClipboardText(owner, t));
    EXPECT_EQ(Published.size(), 1u);
    // emptied and closed without text: nothing to publish either
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(Published.size(), 1u);
}

TEST_F(LinkedClip, AnotherProgramsTextReplacesOursOnOpening)
{
    HWND owner = reinterpret_cast<HWND>(0x1234);
    ASSERT_TRUE(SetClipboardText(owner, "ours"));
    Outside = "粘贴";
    std::string t;
    ASSERT_TRUE(GetClipboardText(owner, t));
    EXPECT_EQ(t, "粘贴");
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(CountClipboardFormats(), 1);
    EXPECT_GT(Fetches, 0);
    // what came in is not sent back out
    EXPECT_EQ(Published, std::vector<std::string>{"ours"});
}

TEST_F(LinkedClip, PicturesGoOutAndComeInAsBmpFiles)
{
    // An 8-bit picture: its colour table lies between header and pixels, so
    // the file header's pixel offset must count it.
    vcl::TBitmap ours;
    ours.SetPixelFormat(vcl::pf8bit);
    ours.SetSize(3, 2);
    ours.Canvas()->SetPixel(1, 1, vcl::clRed);
    vcl::TClipboard clip;
    clip.Assign(&ours);
    ASSERT_EQ(PublishedBmp.size(), 1u);
    vcl::TBitmap out;
    out.LoadFromBytes(reinterpret_cast<const uint8_t *>(PublishedBmp[0].data()), PublishedBmp[0].size());
    EXPECT_EQ(out.PixelFormat(), vcl::pf8bit);
    EXPECT_EQ(out.Canvas()->Pixels(1, 1), vcl::clRed);
    EXPECT_EQ(out.Canvas()->Pixels(0, 0), vcl::clBlack);
    // a text change publishes no picture
    ASSERT_TRUE(SetClipboardText(nullptr, "text"));
    ASSERT_EQ(PublishedBmp.size(), 2u);
    EXPECT_EQ(PublishedBmp[1], "");

    // Another program's picture (no text) comes in as a bitmap; bytes that
    // are no BMP file are not taken in.
    vcl::TBitmap theirs;
    theirs.SetPixelFormat(vcl::pf24bit);
    theirs.SetSize(2, 2);
    theirs.Canvas()->SetPixel(0, 1, vcl::clBlue);
    OutsideBmp = theirs.SaveToBytes();
    vcl::TBitmap in;
    in.Assign(&clip);
    EXPECT_EQ(in.Canvas()->Pixels(0, 1), vcl::clBlue);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    OutsideBmp = "not a picture";
    EXPECT_EQ(clip.AsText(), "");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB)) << "what the clipboard held stays";
}

} // namespace
