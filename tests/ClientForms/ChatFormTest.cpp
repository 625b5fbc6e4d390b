// The private chat window: a conversation over the card service with the
// local platform server (the peer answers through the server), history
// pages written when the window goes and read back when another one opens,
// texts that hold the history's own separators, the page and date rules,
// the input checks of sending and the emotion codes drawn as pictures.
#include <filesystem>

#include "ChatFrm.h"
#include "ClientFiles.h"
#include "FormsKit.h"
#include "GatewayRig.h"
#include "ZuCardPacket.h"
#include "ZuEmotionDef.h"
#include "win/WinFiles.h"

using namespace vcl;
using formstest::FormsFixture;

namespace {

// The id is signed here while the card packets carry it unsigned, which is why the server test
// casts it. It also names the peer's folder under ChatLogs.
constexpr int32_t Peer = 20002;

// Filled by position, so the values must stay in the order in which TRoomChatColors declares its
// fields. All eight differ, so two swapped colours cannot look alike.
TRoomChatColors Colors()
{
    return {0x000001, 0x000002, 0x000003, 0x000004, 0x0000AA, 0x00BB00, 0xCC0000, 0x00DD00};
}

class ChatForm : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        // The install directory outlives a single test, so the old one is kept here for TearDown
        // to put back. It has to be read before the next line replaces it.
        FOldInstall = win::GetInstallDir();
        win::SetInstallDir(Install.Path());
        Emotions = std::make_unique<TImageList>(nullptr);
        Emotions->SetSize(12, 12);
        // The picture's index is the emotion's number. Each colour is a multiple of 0x020406, and
        // the 90th, 0xB56A1C, still fits in 24 bits, so no two pictures share a colour.
        for (int i = 0; i < zu::EmotionCount; ++i) {
            auto b = std::make_unique<TBitmap>();
            b->SetSize(12, 12);
            b->Canvas()->Brush()->SetColor(static_cast<TColor>(0x020406 * (i + 1)));
            b->Canvas()->FillRect(TRect(0, 0, 12, 12));
            Emotions->Add(b.get(), nullptr);
            // Ownership moves here, after the image list has been given the raw pointer; moving
            // first would leave b null in that call. The form receives plain pointers from
            // Bitmaps, so the vector must outlive every window.
            Bitmaps.push_back(std::move(b));
        }
    }
    void TearDown() override
    {
        win::SetInstallDir(FOldInstall);
        FormsFixture::TearDown();
    }
    // Opens a window that has no owner, so the test deletes it, and that deletion is what writes
    // the history page. The callbacks read the fixture's members when they are called: changing
    // Today changes the date of later messages and saves without a new setup.
    TChatForm *Open(int32_t PeerId = Peer, const std::string &Name = "对方")
    {
        auto *f = CreateForm<TChatForm>(nullptr);
        f->EmotionImages = Emotions.get();
        f->EmotionBitmap = [this](int I) { return Bitmaps.at(static_cast<size_t>(I)).get(); };
        f->LocalTime = [this] { return Today; };
        f->ShowPlainMessage = [this](const std::string &M) { Refusals.push_back(M); };
        f->SetPeer(PeerId, Name, Colors());
        return f;
    }
    // Reads a history page as raw bytes. Own is 0 by default because the tests without the gateway
    // rig have no user logged in, and the window then files its pages under 0. Call it after the
    // window is deleted, since messages stay in its buffer until then.
    std::string Page(int N, int32_t Own = 0, int32_t PeerId = Peer) const
    {
        std::string data;
        ReadWholeFile(Install.File("ChatLogs/" + std::to_string(Own) + "/" + std::to_string(PeerId) + "/" +
                                   std::to_string(N) + ".txt"),
                      data);
        return data;
    }
    // Plants a page for own id 0 before a window is opened; the folders are made first because no
    // window has saved anything yet.
    void WritePage(int N, const std::string &Text)
    {
        std::filesystem::create_directories(Install.File("ChatLogs/0/" + std::to_string(Peer)));
        ReplaceFile(Install.File("ChatLogs/0/" + std::to_string(Peer) + "/" + std::to_string(N) + ".txt"), Text);
    }
    static std::tm At(int Day, int H, int M, int S)
    {
        // tm counts years from 1900 and months from 0, so 11 is December and At(15, 10, 11, 12) is
        // 2026-12-15 10:11:12.
        std::tm t{};
        t.tm_year = 2026 - 1900;
        t.tm_mon = 11;
        t.tm_mday = Day;
        t.tm_hour = H;
        t.tm_min = M;
        t.tm_sec = S;
        return t;
    }

    kit::TempDir Install;
    std::unique_ptr<TImageList> Emotions;
    // Indexed by emotion number; these are the owners of the pictures that EmotionBitmap hands
    // out.
    std::vector<std::unique_ptr<TBitmap>> Bitmaps;
    std::tm Today = At(15, 10, 11, 12);
    // What the window said through ShowPlainMessage, in order; a growing size shows that a send
    // was refused.
    std::vector<std::string> Refusals;

private:
    std::string FOldInstall;
};

TEST(ChatHistory, EscapedTextCannotForgeALineAndReadsBackTheSame)
{
    // Besides whole marks the list holds near misses: "{{{!" has a mark starting at its second
    // character, and "|$|$@|" has one after a false start. The escape byte is a case of its own,
    // and its literal is split because "\x1be" would be read as one longer hex number.
    const std::string texts[] = {
        "plain",       "|$@|  (00:00:00)", "^!#^", "{{!2026-01-01", "a|$@|b^!#^c{{!d", "two\r\nlines",
        "\x1b" "esc",  "中文|$@|中文",      "{{{!", "|$|$@|",       "",
    };
    for (const std::string &t : texts) {
        SCOPED_TRACE(t);
        const std::string e = EncodeHistoryText(t);
        // Line breaks are tested with the marks because a page is read line by line: a raw break
        // inside a text would let its remainder pass for a line of its own.
        for (const char *mark : {"|$@|", "^!#^", "{{!", "\r", "\n"})
            EXPECT_EQ(e.find(mark), std::string::npos) << mark;
        EXPECT_EQ(DecodeHistoryText(e), t);
    }
    EXPECT_EQ(EncodeHistoryText("no marks 中文"), "no marks 中文") << "ordinary text is written as it is";
}

TEST_F(ChatForm, APeerWithoutHistoryStartsPageOneWithADateLine)
{
    TChatForm *f = Open();
    EXPECT_EQ(f->Caption(), "私聊对方(20002)");
    EXPECT_EQ(f->PageTotal(), 0);
    EXPECT_EQ(f->LabelTotalPage->Caption(), "页/0页");
    EXPECT_FALSE(f->PanelRight->Visible()) << "the history panel starts hidden";
    // A code is a slash and three digits, so "/012abc" gives picture 12 followed by "abc", while
    // "/09x" and "a/b" stay text. Pictures add nothing to the plain text compared below.
    f->AddMessage(false, "hi /012abc /09x a/b /089");
    // the view: name line, then the text with pictures 12 and 89
    TOxelRichEdit *chat = f->RichEditChat;
    std::string names;
    for (int i = 0; i < chat->ItemCount(); ++i)
        if (chat->GetItemStyle(i) == rvsPicture)
            names += chat->GetPictureName(i) + ",";
    EXPECT_EQ(names, std::string(zu::EmotionNames[12]) + "," + std::string(zu::EmotionNames[89]) + ",");
    EXPECT_EQ(chat->GetPlainText(), GbkToWide("对方  (10:11:12)\r\n    hi abc /09x a/b \r\n"));
    delete f;
    // The page keeps the codes as typed and stores the mark ^!#^ in place of the peer's name, so
    // the name is put in when the page is read.
    EXPECT_EQ(Page(1), "{{!2026-12-15\r\n^!#^  (10:11:12)\r\n    hi /012abc /09x a/b /089\r\n\r\n");
}

TEST_F(ChatForm, SavingTwiceOnADayAddsOneDateLineAndANewDayAnother)
{
    TChatForm *f = Open();
    f->AddMessage(false, "one");
    delete f;
    f = Open();
    EXPECT_EQ(f->PageTotal(), 1);
    // The date line, the sender line, the text and the blank line that ends a save make four.
    EXPECT_EQ(f->LastPageLines(), 4);
    f->AddMessage(false, "two");
    delete f;
    const std::string first = "{{!2026-12-15\r\n^!#^  (10:11:12)\r\n    one\r\n\r\n";
    // No date line here: the page already has one for the same day, so the second save adds only
    // its message.
    const std::string second = "^!#^  (10:11:12)\r\n    two\r\n\r\n";
    EXPECT_EQ(Page(1), first + second);
    // The saved page ends with messages of the 15th, so moving the clock to the 16th must bring a
    // new date line on the same page, which is still far from its line limit.
    Today = At(16, 8, 0, 0);
    f = Open();
    f->AddMessage(false, "three");
    delete f;
    EXPECT_EQ(Page(1), first + second + "{{!2026-12-16\r\n^!#^  (08:00:00)\r\n    three\r\n\r\n");
    EXPECT_FALSE(win::FileExists(Install.File("ChatLogs/0/20002/2.txt")));
}

TEST_F(ChatForm, AFullLastPageSendsTheNewMessagesToTheNextPage)
{
    std::string full;
    // Exactly PageLineLimit lines, the smallest page that counts as full; one line fewer would not
    // test the boundary.
    for (int i = 0; i < TChatForm::PageLineLimit; ++i)
        full += "    line\r\n";
    WritePage(1, "{{!2026-12-01\r\n");
    WritePage(2, full);
    TChatForm *f = Open();
    EXPECT_EQ(f->PageTotal(), 2);
    EXPECT_EQ(f->CurrentPage(), 2);
    EXPECT_EQ(f->LastPageLines(), 1000);
    f->AddMessage(false, "new");
    delete f;
    EXPECT_EQ(Page(2), full) << "the full page stays as it was";
    // The new page opens with a date line of its own, so it can be read without the page before
    // it.
    EXPECT_EQ(Page(3), "{{!2026-12-15\r\n^!#^  (10:11:12)\r\n    new\r\n\r\n");
}

TEST_F(ChatForm, PagesAreNavigatedAndADamagedPageShowsWhatIsSound)
{
    WritePage(1, "{{!2026-12-01\r\n^!#^  (01:00:00)\r\n    first page\r\n\r\n");
    // Two bytes that are not valid text, then a last line with no line break: both the text before
    // the damage and the unfinished line must still be shown.
    WritePage(2, "^!#^  (02:00:00)\r\n    second\xff\xfe page\r\n    half a line without its e");
    WritePage(3, "|$@|  (03:00:00)\r\n    third\r\n");
    TChatForm *f = Open();
    f->Show();
    Pump();
    EXPECT_EQ(f->PageTotal(), 3);
    EXPECT_EQ(f->LabelTotalPage->Caption(), "页/3页");
    f->BtnFirstClick(nullptr);
    EXPECT_EQ(f->CurrentPage(), 1);
    EXPECT_NE(f->RichEditLogs->GetPlainText().find(u"first page"), std::u16string::npos);
    f->BtnPriClick(nullptr); // already first
    EXPECT_EQ(f->CurrentPage(), 1);
    f->BtnNextClick(nullptr);
    EXPECT_EQ(f->CurrentPage(), 2);
    EXPECT_NE(f->RichEditLogs->GetPlainText().find(u"half a line without its e"), std::u16string::npos);
    // Setting the text is enough to change the page, with no button press. A number above the
    // total of 3 leaves the current page as it is.
    f->ComboBoxPage->SetText("3");
    Pump();
    EXPECT_EQ(f->CurrentPage(), 3);
    f->ComboBoxPage->SetText("9"); // no such page
    Pump();
    EXPECT_EQ(f->CurrentPage(), 3);
    f->BtnNextClick(nullptr);
    EXPECT_EQ(f->CurrentPage(), 3);
    f->BtnLastClick(nullptr);
    EXPECT_EQ(f->CurrentPage(), 3);
    delete f;
}

TEST_F(ChatForm, SendingChecksTheTextAndEnterSendsWhateverTheModifiers)
{
    TChatForm *f = Open();
    f->Show();
    f->BtnSendClick(nullptr);
    ASSERT_EQ(Refusals.size(), 1u);
    EXPECT_EQ(Refusals[0], "发送内容不能为空！");
    // The limit of 80 counts GBK bytes, and this character takes two: 40 of them are exactly 80
    // and pass, while one more makes 82 and is refused.
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "字";
    f->RichEditSend->SetText(GbkToWide(forty + "字"));
    f->BtnSendClick(nullptr);
    ASSERT_EQ(Refusals.size(), 2u);
    EXPECT_EQ(Refusals[1], "发送内容不能超过80个字符！");
    EXPECT_EQ(f->RichEditSend->GetPlainText(), GbkToWide(forty + "字")) << "a refused text stays";
    f->RichEditSend->SetText(GbkToWide(forty));
    f->RichEditSend->SetFocus();
    KeyWith(win::VK_RETURN, true, false, false);
    EXPECT_EQ(Refusals.size(), 2u);
    EXPECT_EQ(f->RichEditSend->GetPlainText(), u"") << "sent: the box is cleared";
    EXPECT_EQ(f->RichEditSend->GetLineCount(), 0) << "Enter added no line";
    // The message reaches the buffer as soon as it is sent; the page file is written only when the
    // window is deleted.
    EXPECT_NE(f->HistoryBuffer().find("    " + forty + "\r\n"), std::string::npos);
    delete f;
}

TEST_F(ChatForm, TheEmotionPickerInsertsTheCodeIntoTheSendBox)
{
    TChatForm *f = Open();
    f->Show();
    f->RichEditSend->SetFocus();
    Pump();
    Click(f->EmotionBtn, 10, 10); // a press on the button, as the pointer gives it
    ASSERT_NE(f->PopupBox(), nullptr);
    EXPECT_TRUE(f->PopupBox()->Visible());
    // The picker takes its keys through the send box, which keeps the focus, so the code can be
    // inserted where the user was typing.
    EXPECT_EQ(f->PopupBox()->HookedControl(), f->RichEditSend);
    EXPECT_TRUE(f->RichEditSend->Focused());
    EXPECT_EQ(f->PictureView()->Rows(), 6) << "all 90 emotions have a cell";
    // Ninety cells in six rows make 15 to a row. From cell 0, Down leads to 15 and Right to 16, so
    // Enter inserts /016.
    Key(win::VK_DOWN);
    Key(win::VK_RIGHT);
    Key(win::VK_RETURN);
    EXPECT_EQ(f->RichEditSend->GetPlainText(), u"/016");
    EXPECT_EQ(f->PictureView()->PreviewText, std::string(zu::EmotionNames[16]));
    delete f;
}

TEST_F(ChatForm, AConversationThroughTheCardServerIsKeptAndReadBack)
{
    kit::TGatewayRig rig;
    zu::THvSelfInfo &self = *rig.Business().SelfInfo;
    self.BaseUserInfo.UserId = 10001;
    self.BaseUserInfo.NickName = "自己";
    self.PasswordDigest = "0123456789ABCDEF0123456789ABCDEF";
    win::SetInstallDir(Install.Path()); // the rig moved it
    // The server must answer the card login, because the chat below travels over the connection
    // this login opens; the test waits for authed before it opens the window.
    rig.Server.On(zu::TCardAuthPacket::Command, [](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TCardAuthAckPacket>([](zu::TCardAuthAckPacket &A) {
            A.AuthPairs.Pairs = {1, 2, 3, 4, 5, 6, 7, 8};
        }));
        return out;
    });
    bool authed = false;
    rig.Events->OnCardAuth = [&](int32_t, zu::TStr, uint32_t, const zu::TCardAuthPairList &) { authed = true; };
    rig.Business().SendCardAuth(rig.ServerTcpAddr());
    ASSERT_TRUE(rig.PumpUntil([&] { return authed; }));

    TChatForm *f = Open();
    // what a card page does with a chat pushed to it
    rig.Events->OnCardChat = [&](uint32_t, uint32_t From, uint32_t, zu::TStr, zu::TStr, const zu::TChatFontStyle &,
                                 zu::TStr Text) {
        if (static_cast<int32_t>(From) == Peer)
            f->AddMessage(false, std::string(Text));
    };
    // The text imitates a sender line of the user's own messages, so a page written without
    // escaping would read back as an extra message.
    const std::string mine = "你好 /000 |$@|  (00:00:00) forged";
    f->RichEditSend->SetText(GbkToWide(mine));
    f->BtnSendClick(nullptr);
    ASSERT_TRUE(rig.Server.WaitReceived(zu::TCardChatPacket::Command));
    zu::TCardChatPacket sent;
    ASSERT_TRUE(rig.Server.Received(zu::TCardChatPacket::Command).at(0).Decode(sent));
    EXPECT_EQ(sent.ToUserId, static_cast<uint32_t>(Peer));
    EXPECT_EQ(sent.ToUserName, "对方");
    // Escaping belongs to the history pages alone; the packet carries the text as typed.
    EXPECT_EQ(sent.Text, mine);
    EXPECT_EQ(sent.Font.Name, "宋体");

    // the peer answers through the server, with the history's separators and a line break
    const std::string theirs = "^!#^  (23:59:59)\r\n{{!2020-01-01 再见 /089";
    const std::vector<int> open = rig.Server.OpenConnections();
    ASSERT_FALSE(open.empty());
    ASSERT_TRUE(rig.Server.PushTcp(open.back(), kit::MakeOut<zu::TCardChatPacket>([&](zu::TCardChatPacket &P) {
        P.FromUserId = Peer;
        P.ToUserId = 10001;
        P.FromUserName = "对方";
        P.ToUserName = "自己";
        P.Text = theirs;
    })));
    // The user's own message is stored under |$@| and does not contain ^!#^, so this mark can only
    // appear once the peer's answer has been recorded.
    ASSERT_TRUE(rig.PumpUntil([&] { return f->HistoryBuffer().find("^!#^") != std::string::npos; }));
    delete f;

    // read back by the next window of this peer: two messages, as sent
    TChatForm *g = Open();
    EXPECT_EQ(g->PageTotal(), 1);
    // One date line, two lines for each of the two messages and one closing blank line: 1 + 2 * 2
    // + 1 = 6. The peer's line break is escaped, so that text still fills a single line of the
    // page.
    EXPECT_EQ(g->LastPageLines(), 6);
    const std::u16string shown = g->RichEditLogs->GetPlainText();
    EXPECT_EQ(shown, GbkToWide("\r\n2026-12-15\r\n\r\n"
                               "自己    (10:11:12)\r\n    你好  |$@|  (00:00:00) forged\r\n"
                               "对方    (10:11:12)\r\n    ^!#^  (23:59:59)\r\n{{!2020-01-01 再见 \r\n\r\n"));
    // the pages live under the own id, then the peer's, numbered from 1
    EXPECT_EQ(win::ToNativePath(g->PageFileName(1)), Install.File("ChatLogs/10001/20002/1.txt"));
    EXPECT_EQ(win::ToNativePath(g->PageFileName(2)), Install.File("ChatLogs/10001/20002/2.txt"));
    EXPECT_TRUE(win::FileExists(Install.File("ChatLogs/10001/20002/1.txt"))) << "named from the two ids";
    delete g;
}

} // namespace
