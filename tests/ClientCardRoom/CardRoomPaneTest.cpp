// The card room page's surroundings of the tables: the system pane written
// through the chat box over the rich edit (styles, links, read-only), the
// advertisement browser against the room tree, the exchange question of
// the bean refusals, and the room tree's texts and drawing.
#include <fstream>

#include <gtest/gtest.h>

#include "CardRoomKit.h"
#include "CardTableListFra.h"
#include "OxelRichEdit.h"
#include "PlugInKit.h"
#include "RichEditChatBox.h"
#include "ZRBWebBrowser.h"

using namespace cardroom;
using namespace vcl;

namespace {

// The style of the first item whose text is Text (null when none).
const TFontInfo *StyleOf(TOxelRichEdit *Edit, const std::string &Text)
{
    // The first match wins, so a text that occurs twice reports the style of its earlier item.
    for (int i = 0; i < Edit->ItemCount(); ++i)
        if (Edit->GetItemTextA(i) == Text) {
            const int style = Edit->GetItemStyle(i);
            // A negative style index means the item has no style of its own, and indexing with it
            // would run outside the list. The caller gets null, the same answer as for a text that
            // is not found.
            if (style < 0)
                return nullptr;
            // The pointer leads into the edit's own style list, so take it after the last append
            // and use it while the edit lives.
            return &Edit->Style()->TextStyles[static_cast<size_t>(style)];
        }
    return nullptr;
}

// Index of the first item with exactly this text, or -1. The result goes straight into GetItemTag,
// so the tests first assert through StyleOf that the item exists.
int ItemOf(TOxelRichEdit *Edit, const std::string &Text)
{
    for (int i = 0; i < Edit->ItemCount(); ++i)
        if (Edit->GetItemTextA(i) == Text)
            return i;
    return -1;
}

class CardPageLayout : public formstest::FormsFixture
{
protected:
    // Gives the bounds as "left,top,width,height", so one comparison covers four numbers and a
    // failure prints both boxes in full.
    static std::string Box(TControl *C)
    {
        return std::to_string(C->Left()) + "," + std::to_string(C->Top()) + "," + std::to_string(C->Width()) + "," +
               std::to_string(C->Height());
    }
};

// The expected boxes must tile the page. At 800x560 the tables end at 28 + 400 = 428, the system
// pane runs from 432 to 534 and the chat bar from 534 to 560. At 1000x900 the extra 200 and 340 go
// to the tables (780x740), while the user list gains height alone (220 to 560) and the right
// column moves from 584 to 784.
TEST_F(CardPageLayout, ThePageFillsThePlaceItIsGiven)
{
    TForm *form = NewForm(1200, 950);
    auto *page = new TCardTableListFrame(form);
    page->SetParent(form);
    struct Case
    {
        int W, H;
        const char *Tables, *Users, *Rooms, *Sys, *Bar;
    } cases[] = {
        // the designed size
        {800, 560, "0,28,580,400", "584,48,216,220", "584,272,216,156", "0,432,800,102", "0,534,800,26"},
        // a larger page area: the tables and the user list take the growth,
        // the system pane and its chat bar stay at the bottom, the right
        // column at the right
        {1000, 900, "0,28,780,740", "784,48,216,560", "784,612,216,156", "0,772,1000,102", "0,874,1000,26"},
        {1180, 940, "0,28,960,780", "964,48,216,600", "964,652,216,156", "0,812,1180,102", "0,914,1180,26"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        // Alignment is switched off first, otherwise the parent's client area and not the case
        // would decide the size.
        page->SetAlign(alNone);
        page->SetBounds(0, 0, c.W, c.H);
        EXPECT_EQ(Box(page->TableListView), c.Tables);
        EXPECT_EQ(Box(page->UserListView), c.Users);
        EXPECT_EQ(Box(page->UserListViewRecentChat), c.Users); // under its tab, in the same place
        EXPECT_EQ(Box(page->RoomListRoundPanel), c.Rooms);
        // The advertisement and the room list share one place, which works because the page shows
        // one or the other.
        EXPECT_EQ(Box(page->AdWebBrowser), c.Rooms);
        EXPECT_EQ(Box(page->SysRichEdit), c.Sys);
        EXPECT_EQ(Box(page->ChatBarPanel), c.Bar);
    }
    // aligned to its parent's client area, as a page of the main window
    page->SetAlign(alClient);
    form->SetBounds(form->Left(), form->Top(), 1100, 800);
    Pump();
    // An assertion, because the checks below measure against the page's height and would say
    // nothing about the form if the page did not fill it.
    ASSERT_EQ(page->Height(), form->ClientHeight());
    EXPECT_EQ(page->ChatBarPanel->Top() + page->ChatBarPanel->Height(), page->Height());
    EXPECT_EQ(page->SysRichEdit->Top() + page->SysRichEdit->Height(), page->ChatBarPanel->Top());
    EXPECT_EQ(page->UserListView->Left() + page->UserListView->Width(), page->Width());
    // a page squeezed to nothing and grown again comes back whole
    page->SetAlign(alNone);
    // At zero size the panes have no room for their margins. A layout that went on from such
    // squeezed sizes would come back shifted, so the boxes must equal those of the first 800x560
    // case.
    page->SetBounds(0, 0, 0, 0);
    page->SetBounds(0, 0, 800, 560);
    EXPECT_EQ(Box(page->TableListView), "0,28,580,400");
    EXPECT_EQ(Box(page->SysRichEdit), "0,432,800,102");
}

class ChatBox : public formstest::FormsFixture
{
};

TEST_F(ChatBox, SystemTipAndLinkLinesKeepTheirOwnStyles)
{
    TForm *form = NewForm(400, 300);
    auto *edit = new TOxelRichEdit(form);
    edit->SetParent(form);
    edit->SetBounds(0, 0, 400, 300);
    // Set before the appends on purpose: the chat box has to write into a read-only edit and leave
    // it read-only, which is checked once the three lines are in.
    edit->SetReadOnly(true);
    TRichEditChatBox box(edit);

    AppendSystemText(&box, "系统维护");
    TTipText tip;
    tip.Text = "点此领奖";
    tip.Link = "http://127.0.0.1/prize";
    tip.Size = 10;
    tip.Color = 0x00AA00;
    tip.Bold = 1;
    AppendTipText(&box, tip);
    AppendSystemLine(&box, "欢迎", 0);

    EXPECT_TRUE(edit->ReadOnly());
    // The exact text fixes the line ends: the system text is followed by an empty line, the tip
    // and the plain line by a single break.
    EXPECT_EQ(edit->GetPlainTextA(0), "系统维护\r\n\r\n点此领奖\r\n欢迎\r\n");

    const TFontInfo *system = StyleOf(edit, "系统维护");
    ASSERT_TRUE(system);
    EXPECT_EQ(system->FontName, "宋体");
    EXPECT_EQ(system->Size, 14);
    EXPECT_EQ(system->Color, clRed);
    EXPECT_TRUE(system->Style.Contains(fsBold));
    EXPECT_FALSE(system->Jump);

    // The tip's link takes the tip's look and keeps its address.
    const TFontInfo *link = StyleOf(edit, "点此领奖");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->Jump);
    EXPECT_EQ(link->Size, 10);
    EXPECT_EQ(link->Color, 0x00AA00);
    EXPECT_TRUE(link->Style.Contains(fsBold));
    // The address is kept as the item's tag and does not appear in the visible text.
    EXPECT_EQ(edit->GetItemTag(ItemOf(edit, "点此领奖")), "http://127.0.0.1/prize");

    // A line after the link is plain text again.
    const TFontInfo *line = StyleOf(edit, "欢迎");
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->Jump);
    EXPECT_EQ(line->Size, 9);
    EXPECT_EQ(line->Color, clBlack);
    EXPECT_FALSE(line->Style.Contains(fsBold));
    EXPECT_EQ(edit->GetItemTag(ItemOf(edit, "欢迎")), "");
}

class CardPane : public CardRoomFixture
{
protected:
    // Takes the bare advertisement address and replaces the whole Urls.ini, so a second call
    // leaves nothing of the first. Binary mode keeps the line ends as written, and the temporary
    // stream closes the file before the call returns. Call it before MakePage, as the tests here
    // do.
    void WriteUrls(const std::string &AdUrl)
    {
        std::ofstream(std::string(Rig->Dir.Path()) + "/Urls.ini", std::ios::binary)
            << "[URL]\r\nCardRoomAd=" << AdUrl << "\r\n";
    }
    bool Navigated(const std::string &Url) const
    {
        // Without a fake browser there is no log to search and the answer is false, so a test that
        // expects no navigation must first make sure that Fake is set.
        if (!Fake)
            return false;
        return std::find(Fake->Log.begin(), Fake->Log.end(), "navigate " + Url) != Fake->Log.end();
    }
    const char *const NoExchange = "暂时无法打开兑换窗口，请稍后再试。";
};

TEST_F(CardPane, NoticesAndServerLinesGoToTheSystemPane)
{
    MakePage();
    EnterFirstRoom();
    Pass(2100);
    SitAt(TableBase, 1);
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    Page->ShowSystemNotice("今晚维护");
    // The table's game hears the notice too.
    EXPECT_TRUE(PumpUntil([&] {
        // The loader's plugin is dereferenced here, which is why the test first waits for the game
        // to run.
        return plugkit::Value(plugkit::Inspect(*Page->Loader()->GetPlugin()), "Notice") == "今晚维护";
    }));
    ASSERT_TRUE(
        Push(kit::MakeOut<zu::TCardSysMsgNotifyPacket>([](zu::TCardSysMsgNotifyPacket &P) { P.Text = "服务器消息"; })));
    ASSERT_TRUE(PumpUntil([&] { return Page->SystemText().find("服务器消息") != std::string::npos; }));
    // Comparing the whole pane proves the order of the three lines and that nothing else was
    // written, such as a second copy of the notice.
    EXPECT_EQ(Page->SystemText(), " demo 欢迎您进入游戏房间\r\n今晚维护\r\n服务器消息\r\n");
    EXPECT_TRUE(Page->SysRichEdit->ReadOnly());

    // The notice stands out; the server's line is plain red.
    const TFontInfo *notice = StyleOf(Page->SysRichEdit, "今晚维护");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->Style.Contains(fsBold));
    const TFontInfo *server = StyleOf(Page->SysRichEdit, "服务器消息");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Color, clRed);
    EXPECT_FALSE(server->Style.Contains(fsBold));
    const TFontInfo *welcome = StyleOf(Page->SysRichEdit, " demo 欢迎您进入游戏房间");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->Color, clBlack);

    // Reopened, the pane starts empty.
    Page->CloseFrame();
    Page->OpenFrame();
    EXPECT_EQ(Page->SystemText(), "");
}

TEST_F(CardPane, TheAdvertisementShowsUnlessTheRoomTreeDoes)
{
    const std::string ad = "http://127.0.0.1:18080/CardRoomAd.html";
    struct Case
    {
        const char *Name;
        bool ServerSeats;
        bool RulesAllowed;
        std::string Url;
        bool AdShown;
    } cases[] = {
        {"chair mode", false, true, ad, true},
        {"server seats without rules", true, false, ad, true},
        {"server seats with rules", true, true, ad, false},
        {"no address", false, true, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The page of the previous case is closed and deleted before the script, the address file
        // and the browsers are replaced for the next one.
        if (Page) {
            Page->CloseFrame();
            delete Page;
            Page = nullptr;
        }
        Script = TCardScript();
        Script.RulesAllowed = c.RulesAllowed;
        WriteUrls(c.Url);
        // The fakes and the address file are set up before MakePage, so they are in place when the
        // page creates its browser and looks for the address.
        UseFakeBrowsers({});
        MakePage(4, c.ServerSeats);
        // Navigated answers false without a fake, so the cases expecting no navigation would pass
        // for the wrong reason.
        ASSERT_TRUE(Fake);
        EnterFirstRoom();
        EXPECT_EQ(Page->AdWebBrowser->Visible(), c.AdShown);
        EXPECT_EQ(Page->RoomListRoundPanel->Visible(), !c.AdShown);
        EXPECT_EQ(Page->RoomListTreeView->Visible(), !c.AdShown);
        // Without an address the browser is still visible but is sent nowhere; with the room tree
        // shown it is not sent to the address although there is one.
        EXPECT_EQ(Navigated(ad), c.AdShown && !c.Url.empty());
    }
}

TEST_F(CardPane, NotEnoughBeansToEnterAsksToExchange)
{
    struct Case
    {
        const char *Name;
        int Answer;
        bool Opens;
        bool Asked;           // the exchange dialog was asked for
        bool ToldUnavailable; // no dialog to open
    } cases[] = {
        {"yes", mrYes, true, true, false},
        {"yes without a dialog", mrYes, false, true, true},
        {"no", mrNo, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Script = TCardScript();
        Script.EnterResult = 201;
        Script.EnterMessage = "游戏豆不足";
        Messages.clear();
        Exchanges.clear();
        BoxAnswer = c.Answer;
        ExchangeOpens = c.Opens;
        MakePage();
        // The balance has to be in place before the log-in, since the refusal computes the missing
        // beans from it.
        Rig->Business().SelfInfo->BaseUserInfo.GameBeans = 1200;
        Page->LoginServer();
        ASSERT_TRUE(PumpUntil([&] { return PageGone() && HasMessage("游戏豆不足\r\r是否兑换或领取游戏豆？"); }))
            << Shown();
        // The first room failed: the page closed, the question came after.
        EXPECT_TRUE(Closed(CardRoomPageKind));
        int turns = 0;
        // The condition turns true on its sixth call, which gives boxes queued behind the answer
        // time to appear. Without these turns the checks for absent messages below could pass too
        // early.
        PumpUntil([&] { return ++turns > 5; }); // boxes shown after the answer
        // The second number is the shortfall, the room's minimum less the 1200 beans owned, and
        // not the minimum itself. Answering No must not ask for the dialog.
        if (c.Asked)
            EXPECT_EQ(Exchanges, (std::vector<std::pair<int, int64_t>>{{1, FirstRoomBeans - 1200}}));
        else
            EXPECT_TRUE(Exchanges.empty());
        EXPECT_EQ(HasMessage(NoExchange), c.ToldUnavailable) << Shown();
        // The question takes the place of the usual message about a failed entry; the player must
        // not get both.
        EXPECT_FALSE(HasMessage("无法进入“新手房”！\r原因:游戏豆不足")) << Shown();
    }
}

TEST_F(CardPane, ForcedLeaveAsksToExchangeOnlyForBeanCodes)
{
    MakePage();
    EnterFirstRoom();
    BoxAnswer = mrYes;
    // With no beans at all the shortfall is the full FirstRoomBeans, the amount expected for both
    // bean codes.
    Rig->Business().SelfInfo->BaseUserInfo.GameBeans = 0;
    struct Case
    {
        uint32_t Code;
        std::string Text;
        bool Exchange;
    } cases[] = {
        {231, "系统 强制您离开房间！ \r原因: x本房间系统固定间隔时间收费后您已无余额，请充值\r\r是否兑换或领取游戏豆？",
         true},
        {201, "系统 强制您离开座位！ \r原因: x\r\r是否兑换或领取游戏豆？", true},
        {215, "系统 强制您离开座位！ \r原因: x不够本桌桌主设置的最小游戏豆", false},
    };
    // Messages is not cleared between the cases. That does no harm because their texts differ, so
    // a box from an earlier case cannot satisfy a later wait.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Code);
        Exchanges.clear();
        ASSERT_TRUE(Push(kit::MakeOut<zu::TCardForceLeaveNotifyPacket>([&](zu::TCardForceLeaveNotifyPacket &P) {
            // Zero stands for the system as the one who forces the leave. The text then names the
            // system and the code picks the wording: 231 leaves the room, 201 and 215 the seat,
            // and 231 and 215 add a fixed reason after the server's "x".
            P.Value1 = 0;
            P.Text2 = "x";
            P.Value4 = c.Code;
        })));
        ASSERT_TRUE(PumpUntil([&] { return HasMessage(c.Text); })) << Shown();
        if (c.Exchange)
            EXPECT_EQ(Exchanges, (std::vector<std::pair<int, int64_t>>{{1, FirstRoomBeans}}));
        else
            EXPECT_TRUE(Exchanges.empty());
    }
}

TEST_F(CardPane, RoomNodesShowTheirCountsAndTheCurrentRoomIsDrawnBold)
{
    MakePage(4, true); // server seats with rules: the tree shows
    EnterFirstRoom();
    TTreeNodes *nodes = Page->RoomListTreeView->Items();
    // The zone's node comes first and the two rooms follow; the items are read by index below, so
    // a wrong count must stop the test here.
    ASSERT_EQ(nodes->Count(), 3);

    // The counts of every room come in, and the nodes follow.
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardUserNumNotifyPacket>([](zu::TCardUserNumNotifyPacket &P) {
        P.Count = 2;
        // The two lists run in parallel, room number and user count, and stand in the opposite
        // order to the tree. Room 1 must therefore show 57 and room 2 must show 9, which fails if
        // counts are matched by position.
        P.First = {2, 1};
        P.Second = {9, 57};
    })));
    ASSERT_TRUE(PumpUntil([&] { return nodes->Item(1)->Text() == "新手房 (57/100)"; })) << nodes->Item(1)->Text();
    EXPECT_EQ(nodes->Item(2)->Text(), "密码房 (9/100)");
    EXPECT_EQ(nodes->Item(0)->Text(), "测试区");

    // The current room: bold on its colour; another room as the tree draws it.
    TCanvas *canvas = Page->RoomListTreeView->Canvas();
    bool def = false;
    // Font and brush are reset before each direct call of the draw handler, so bold or a colour
    // left by an earlier call cannot pass for the handler's own work.
    canvas->Font()->SetStyle({});
    canvas->Brush()->SetColor(clWhite);
    Page->RoomListTreeViewCustomDrawItem(nodes->Item(1), 0, def);
    EXPECT_TRUE(def);
    EXPECT_TRUE(canvas->Font()->Style().Contains(fsBold));
    EXPECT_EQ(canvas->Brush()->Color(), 0xE7DDBD);
    canvas->Font()->SetStyle({});
    canvas->Brush()->SetColor(clWhite);
    Page->RoomListTreeViewCustomDrawItem(nodes->Item(2), 0, def);
    EXPECT_FALSE(canvas->Font()->Style().Contains(fsBold));
    EXPECT_EQ(canvas->Brush()->Color(), clWhite);

    // The room under the mouse is bold in its own colour until the mouse leaves.
    TTreeView *tree = Page->RoomListTreeView;
    int y = -1;
    // Searches downwards for the first pixel row that hits the second room, so the test does not
    // depend on the height of a node.
    for (int at = 0; at < tree->ClientHeight() && y < 0; ++at)
        if (tree->GetNodeAt(20, at) == nodes->Item(2))
            y = at;
    ASSERT_GE(y, 0);
    // Perform runs the handler before it returns, so the hot node can be read at once without
    // pumping.
    tree->Perform(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(20, y));
    EXPECT_EQ(Page->HotRoomNode(), nodes->Item(2));
    canvas->Font()->SetStyle({});
    canvas->Font()->SetColor(clBlack);
    Page->RoomListTreeViewCustomDrawItem(nodes->Item(2), 0, def);
    EXPECT_TRUE(canvas->Font()->Style().Contains(fsBold));
    EXPECT_EQ(canvas->Font()->Color(), 0x506496);
    tree->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Page->HotRoomNode(), nullptr);
}

// Mode 0 shows count and limit. Mode 1 looks the count up in the labels: 12 falls under the bound
// 50 and gives its word, and with no labels the bare count is shown. Mode 2 shows the label text
// as it is, whatever the count.
TEST_F(CardPane, RoomNodeTextByCountMode)
{
    MakePage();
    struct Case
    {
        uint8_t Mode;
        uint32_t Count;
        const char *Labels;
        std::string Text;
    } cases[] = {
        {0, 12, "", "房 (12/80)"},
        {1, 12, "50:空闲;其他:拥挤", "房 (空闲)"},
        {1, 12, "", "房 (12)"},
        {2, 12, "火爆", "房 (火爆)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        // The record is filled by hand and handed to the page directly, so no room has to be
        // entered and the limit of 80 is the test's own.
        zu::TCardRoomServerInfo room;
        room.RoomName = "房";
        room.UserCount = c.Count;
        room.UserLimit = 80;
        room.UserCountMode = c.Mode;
        room.UserCountLabels = c.Labels;
        EXPECT_EQ(Page->RoomNodeText(room), c.Text);
    }
}

} // namespace
