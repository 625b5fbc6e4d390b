// What the rush hall shows besides its levels: the personal panel's row
// marks and the level list's background from the game's pictures, and the
// chat pane: its notice lines (welcome and chat) in the notice font without
// a sign picture, its line spacing, the game tips at most every 30 seconds
// with the pane cleared once it holds 1000 lines, and links opened when
// clicked.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ClientUtils.h"
#include "DemoGameInstall.h"
#include "DemoRushArt.h"
#include "DemoTableArt.h"
#include "OxelRichEdit.h"
#include "RecordingLauncher.h"
#include "RushKit.h"
#include "TipsFrm.h"
#include "ZuRushPacket.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace rushtest;

namespace {

class RushHallLook : public RushFixture
{
protected:
    // The demo game's rush and room pictures under its image folder.
    static void WriteGamePictures()
    {
        namespace fs = std::filesystem;
        std::string rush = win::ToNativePath(GetRushImageDir(demo::DemoGameClassId));
        while (!rush.empty() && rush.back() == '/')
            rush.pop_back();
        const fs::path image = fs::path(rush).parent_path();
        auto pictures = demo::BuildRushImages();
        for (auto &p : demo::BuildTableImages())
            pictures.push_back(std::move(p));
        for (const auto &[name, bytes] : pictures) {
            const fs::path file = image / win::ToNativePath(name);
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
        }
    }
    // The items of the chat pane whose text holds Text.
    std::vector<int> ItemsHolding(const std::string &Text)
    {
        std::vector<int> found;
        for (int i = 0; i < Page->RecvRichEdit->ItemCount(); ++i)
            if (Page->RecvRichEdit->GetItemStyle(i) >= 0 &&
                Page->RecvRichEdit->GetItemTextA(i).find(Text) != std::string::npos)
                found.push_back(i);
        return found;
    }
    int Pictures()
    {
        int n = 0;
        for (int i = 0; i < Page->RecvRichEdit->ItemCount(); ++i)
            n += Page->RecvRichEdit->GetItemStyle(i) == rvsPicture;
        return n;
    }
};

TEST_F(RushHallLook, TheRowMarksAndTheLevelBackgroundComeFromTheGamesPictures)
{
    WriteGamePictures();
    MakePage();
    EnterHall();
    for (TImage *arrow : {Page->ArrowImage1, Page->ArrowImage2, Page->ArrowImage3, Page->ArrowImage4}) {
        SCOPED_TRACE(arrow->Name());
        EXPECT_GT(arrow->Picture()->Width(), 0);
        // left of its row's caption, on the caption's row
        EXPECT_LE(arrow->Left() + arrow->Width(), Page->Label1->Left());
        EXPECT_LT(arrow->Top(), Page->Label1->Top() + 4 * 24);
    }
    EXPECT_EQ(Page->ArrowImage1->Top(), Page->Label1->Top());
    EXPECT_EQ(Page->ArrowImage4->Top(), Page->Label4->Top());
    EXPECT_GT(Page->LevelListView->Background()->Width(), 0);
}

TEST_F(RushHallLook, WithoutTheGamesPicturesTheHallStillShows)
{
    MakePage();
    EnterHall();
    EXPECT_EQ(Page->ArrowImage1->Picture()->Width(), 0);
    EXPECT_EQ(Page->LevelListView->Background()->Width(), 0);
    ASSERT_NE(Page->LevelTile(0), nullptr);
}

// The welcome and a chat notice: "※ " before the text, 宋体 9 bold black, no
// sign picture before them, each on its own line; the pane's lines are
// spaced at 150 %.
TEST_F(RushHallLook, NoticeLinesAreWrittenInTheNoticeFont)
{
    MakePage();
    EnterHall();
    ASSERT_TRUE(Push(kit::MakeOut<zu::TRushChatPacket>([](zu::TRushChatPacket &P) { P.Text = "比赛马上开始"; })));
    ASSERT_TRUE(PumpUntil([&] { return !ItemsHolding("比赛马上开始").empty(); }));
    ASSERT_TRUE(Push(kit::MakeOut<zu::TRushChatPacket>([](zu::TRushChatPacket &P) { P.Text = "第二条"; })));
    ASSERT_TRUE(PumpUntil([&] { return !ItemsHolding("第二条").empty(); }));
    EXPECT_EQ(Pictures(), 0);
    const std::string text = Page->NoticeText();
    EXPECT_NE(text.find("※ 欢迎进入"), std::string::npos) << kit::Utf8(text);
    EXPECT_NE(text.find("※ 比赛马上开始"), std::string::npos) << kit::Utf8(text);
    EXPECT_EQ(text.find("比赛马上开始※"), std::string::npos) << "each notice ends its line: " << kit::Utf8(text);
    TRVStyle *sheet = Page->RecvRichEdit->Style();
    for (const char *line : {"欢迎进入", "比赛马上开始", "第二条"}) {
        SCOPED_TRACE(kit::Utf8(line));
        const std::vector<int> items = ItemsHolding(line);
        ASSERT_FALSE(items.empty());
        const TFontInfo &font = sheet->TextStyles[size_t(Page->RecvRichEdit->GetItemStyle(items[0]))];
        EXPECT_EQ(font.FontName, "宋体");
        EXPECT_EQ(font.Size, 9);
        EXPECT_EQ(font.Color, TColor(0));
        EXPECT_TRUE(font.Style.Contains(fsBold));
        const TParaInfo &para = sheet->ParaStyles[size_t(Page->RecvRichEdit->GetItemParaStyle(items[0]))];
        EXPECT_EQ(para.LineSpacing, 150);
    }
}

// The tips timer looks every 5 s and acts at most every 30 s: a pane of 1000
// lines or more is cleared then (and keeps its line spacing), a shorter one
// is left alone.
TEST_F(RushHallLook, TheChatPaneIsClearedAtAThousandLinesOnlyWhenATipIsDue)
{
    MakePage();
    EnterHall();
    EXPECT_TRUE(Page->TimerShowTips->Enabled());
    EXPECT_EQ(Page->TimerShowTips->Interval(), 5000u);
    TOxelRichEdit *pane = Page->RecvRichEdit;
    auto fill = [&](int Lines) {
        pane->SetReadOnly(false);
        pane->SelectToEnd();
        std::u16string text;
        for (int i = 0; i < Lines; ++i)
            text += u"line\r";
        pane->InsertString(text);
        pane->SetReadOnly(true);
    };
    Pass(31000); // the first tip's time passes with a short pane
    const int shortPane = pane->GetLineCount();
    EXPECT_LT(shortPane, 1000);
    EXPECT_NE(Page->NoticeText().find("欢迎进入"), std::string::npos) << "a short pane is kept";
    fill(1000 - shortPane);
    ASSERT_GE(pane->GetLineCount(), 1000);
    // (the last tip was due within the last 5 s of those 31)
    Pass(20000); // the next tip is not due yet
    EXPECT_GE(pane->GetLineCount(), 1000);
    Pass(15000);
    EXPECT_LT(pane->GetLineCount(), 10);
    EXPECT_EQ(Page->NoticeText().find("欢迎进入"), std::string::npos);
    fill(3);
    const int item = pane->ItemCount() - 1;
    ASSERT_GE(item, 0);
    EXPECT_EQ(pane->Style()->ParaStyles[size_t(pane->GetItemParaStyle(item))].LineSpacing, 150);
    Page->CloseFrame();
    EXPECT_FALSE(Page->TimerShowTips->Enabled());
}

TEST_F(RushHallLook, AClickOnALinkInTheChatPaneOpensIt)
{
    kit::RecordingLauncher launcher;
    MakePage();
    EnterHall();
    TOxelRichEdit *pane = Page->RecvRichEdit;
    pane->SetReadOnly(false);
    pane->SelectToEnd();
    pane->InsertLink(u"活动详情", "https://127.0.0.1:18443/tip.html");
    pane->SetReadOnly(true);
    // the caret inside the link, as a click puts it
    pane->SetCaretOffset(pane->CaretOffset() - 2);
    ASSERT_TRUE(pane->OnClick);
    pane->OnClick(pane);
    ASSERT_EQ(launcher.Calls.size(), 1u);
    ASSERT_FALSE(launcher.Calls[0].Args.empty());
    EXPECT_EQ(launcher.Calls[0].Args.back(), "https://127.0.0.1:18443/tip.html");
    // plain text under the caret opens nothing
    pane->SetCaretOffset(1);
    pane->OnClick(pane);
    EXPECT_EQ(launcher.Calls.size(), 1u);
}

// The tips every 30 seconds at most: the public tip, then the match's game's
// own; another game's never.
TEST_F(RushHallLook, TheGameTipsAreWrittenEveryThirtySeconds)
{
    TFormTips tips(nullptr);
    FormTips = &tips;
    struct TForget
    {
        ~TForget() { FormTips = nullptr; }
    } forget;
    tips.Script().LoadScript(std::string("[Public]\r\nTotalCount=1\r\n"
                                         "Content0=-1|9|0|0|0||公共提示\r\n"
                                         "[CardGame]\r\nTotalCount=2\r\n"
                                         "Content0=") +
                             demo::DemoGameClassId +
                             "|9|255|1|0||本游戏提示\r\n"
                             "Content1={OTHER}|9|0|0|0||别的游戏提示\r\n");
    MakePage();
    EnterHall();
    Pass(25000);
    EXPECT_EQ(Page->NoticeText().find("公共提示"), std::string::npos) << "not due yet";
    Pass(6000);
    EXPECT_NE(Page->NoticeText().find("公共提示"), std::string::npos);
    Pass(20000);
    EXPECT_EQ(Page->NoticeText().find("本游戏提示"), std::string::npos);
    Pass(15000);
    EXPECT_NE(Page->NoticeText().find("本游戏提示"), std::string::npos);
    EXPECT_EQ(Page->NoticeText().find("别的游戏提示"), std::string::npos);
    Page->CloseFrame();
}

} // namespace
