// The hall's small dialogs as a player opens them by clicks and keys, on the
// real client under a private X server: the small horn of a card room shows
// over the hall at its designed size and sends (or, for a player with too
// few beans, leads to the exchange question and the exchange dialog), and a
// private chat window opened from the room's user list shows and sends a
// line that reaches the other player. Every wait is bounded.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"
#include "Xvfb.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// A window's place on the screen: left, top, width, height.
struct TPlace
{
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

TPlace PlaceOf(Display *D, Window W)
{
    TPlace p;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(D, W, &a))
        return p;
    Window child = 0;
    XTranslateCoordinates(D, W, DefaultRootWindow(D), 0, 0, &p.Left, &p.Top, &child);
    p.Width = a.width;
    p.Height = a.height;
    return p;
}

// Dialog has Width x Height and stands centred over Over (a pixel either
// way for odd differences).
void ExpectCentredAtSize(Display *D, Window Dialog, Window Over, int Width, int Height)
{
    const TPlace d = PlaceOf(D, Dialog), o = PlaceOf(D, Over);
    EXPECT_EQ(d.Width, Width);
    EXPECT_EQ(d.Height, Height);
    EXPECT_LE(std::abs((d.Left + d.Width / 2) - (o.Left + o.Width / 2)), 1) << d.Left << " over " << o.Left;
    EXPECT_LE(std::abs((d.Top + d.Height / 2) - (o.Top + o.Height / 2)), 1) << d.Top << " over " << o.Top;
}

const std::string RuleTitle = kit::Utf8("规则设置");
const std::string HornTitle = kit::Utf8("小喇叭");

// The hall of the demo game's area for players among themselves: the card
// list expands the game, opens the area, and the table-rule question is
// declined with Escape.
void EnterCardRoom(TPlayerScreen &S)
{
    ASSERT_TRUE(S.ExpandNodeAndWaitChange(43, 303, 87, 343));
    S.Click(S.Main, 140, 343);
    const Window rules = S.WaitWindow(RuleTitle);
    ASSERT_NE(rules, 0u);
    S.PointAt(rules, 60, 10);
    PressKey(S.X, XK_Escape);
    ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(S.X, RuleTitle).empty(); }));
}

// Places in the main window (1280 x 1022 on the private screen) that the
// tests click: the card room's 小喇叭(S) button.
constexpr int HornButtonX = 813, HornButtonY = 125;
// A skinned dialog's window: its designed client size with the skin's frame
// in place of the designed 10-pixel sides and 40-pixel top.
constexpr int HornWidth = 400 - 12, HornHeight = 321 - 16;
constexpr int ExchangeWidth = 296 - 12, ExchangeHeight = 207 - 16;
// The private chat opens with its history panel hidden, at the least size
// it then allows.
constexpr int ChatWidth = 323, ChatHeight = 419;

struct THornCase
{
    const char *Account;
    const char *Password;
    // how the player opens the horn: 0 Alt+S, 1 the 小喇叭(S) button
    int Way;
    bool Poor;
};

class RunAsUserHorn : public ::testing::TestWithParam<THornCase>
{};

TEST_P(RunAsUserHorn, TheHornShowsOverTheHallAndSends)
{
    const THornCase &c = GetParam();
    TPlayerScreen player;
    if (!player.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    player.Client = servers.StartClientOn(player.Xvfb.Display(), c.Account);
    ASSERT_TRUE(player.Client->Started());
    player.X = XOpenDisplay(player.Xvfb.Display().c_str());
    ASSERT_NE(player.X, nullptr);
    const auto outputs = [&] { return "platform:\n" + platform.Output() + "\nclient:\n" + player.Client->Output(); };
    ASSERT_TRUE(player.LogIn(c.Account, c.Password)) << outputs();
    ASSERT_NO_FATAL_FAILURE(EnterCardRoom(player)) << outputs();
    Screenshot(player.X, player.Main, 0, 0, PlaceOf(player.X, player.Main).Width,
               PlaceOf(player.X, player.Main).Height, std::string("RunHornRoom-") + c.Account);

    if (c.Way == 0) {
        player.PointAt(player.Main, 600, 400);
        PressAlt(player.X, XK_s);
    } else {
        player.Click(player.Main, HornButtonX, HornButtonY);
    }
    const Window horn = player.WaitWindow(HornTitle);
    ASSERT_NE(horn, 0u) << outputs();
    ExpectCentredAtSize(player.X, horn, player.Main, HornWidth, HornHeight);
    Screenshot(player.X, horn, 0, 0, HornWidth, HornHeight, std::string("RunHorn-") + c.Account);

    // a line typed in the memo goes with 发送
    player.Click(horn, 23 + 100, 128 + 60);
    TypeKeys(player.X, "hello");
    player.Click(horn, 216 + 37 - 6, 282 + 11 - 10);
    EXPECT_TRUE(kit::WaitUntil([&] { return WindowsTitled(player.X, HornTitle).empty() || !player.Running(); }))
        << outputs();
    if (!c.Poor) {
        EXPECT_TRUE(kit::WaitUntil(
            [&] { return platform.Output().find("user 10001 sends a horn in room") != std::string::npos; }))
            << outputs();
    }

    if (c.Poor) {
        // too few beans: the server refuses, and the exchange question
        // leads to the dialog. The question counts its seconds down in its
        // title and answers No by itself at the end, its focus on No: the
        // player clicks Yes, the left one of its two buttons.
        // (a question is on the screen before its buttons are painted:
        // the wait is for both)
        std::vector<TPatch> buttons;
        const Window question = player.WaitQuestion(kit::Utf8("提示信息") + "(", buttons);
        ASSERT_NE(question, 0u) << outputs();
        const TPlace q = PlaceOf(player.X, question);
        player.PointAt(question, 10, 5);
        Screenshot(player.X, question, 0, 0, q.Width, q.Height, "RunHornExchangeQuestion");
        ASSERT_EQ(buttons.size(), 2u) << "the question's buttons";
        player.Click(question, buttons[0].CenterX(), buttons[0].CenterY());
        const Window exchange = player.WaitWindow(kit::Utf8("兑换游戏豆"));
        ASSERT_NE(exchange, 0u) << outputs();
        ExpectCentredAtSize(player.X, exchange, player.Main, ExchangeWidth, ExchangeHeight);
        Screenshot(player.X, exchange, 0, 0, ExchangeWidth, ExchangeHeight, "RunHornExchange");
        // 不兑换 closes it
        std::vector<TPatch> exchangeButtons;
        kit::WaitUntil([&] {
            return (exchangeButtons = ButtonsOf(player.Capture(exchange))).size() == 2 || !player.Running();
        });
        ASSERT_EQ(exchangeButtons.size(), 2u) << "the exchange dialog's buttons";
        player.Click(exchange, exchangeButtons[1].CenterX(), exchangeButtons[1].CenterY());
        EXPECT_TRUE(kit::WaitUntil(
            [&] { return WindowsTitled(player.X, kit::Utf8("兑换游戏豆")).empty() || !player.Running(); }));
    }
    EXPECT_TRUE(player.Running()) << outputs();
    player.Client->Signal(SIGTERM);
    EXPECT_EQ(player.Client->Wait(), 0) << outputs();
}

INSTANTIATE_TEST_SUITE_P(Ways, RunAsUserHorn,
                         ::testing::Values(THornCase{"demo", "demo123", 0, false},
                                           THornCase{"demo", "demo123", 1, false},
                                           THornCase{"poor", "poor123", 1, true}),
                         [](const auto &Info) {
                             return std::string(Info.param.Account) + "Way" + std::to_string(Info.param.Way);
                         });

// The own player's row of a card room's user list: drawn in the default
// skin's selection colour (the accent), the widest patch of it in the
// right half of the main window, a row high.
constexpr uint32_t SkinAccent = 0x2578D6;

bool OwnUserRow(const win::TSurface &Image, TPatch &Row)
{
    bool found = false;
    for (const TPatch &p : PatchesOf(Image, SkinAccent, 300))
        if (p.Left > Image.Width() / 2 && p.Bottom - p.Top >= 12 && p.Bottom - p.Top <= 30 &&
            (!found || p.Right - p.Left > Row.Right - Row.Left)) {
            Row = p;
            found = true;
        }
    return found;
}

// Two players in one card room: the first opens a private chat with the
// second from the user list's menu (the second player's row is the one
// under the own row); the window shows at its designed size and a line sent
// there goes through the server and opens the chat window at the other
// player.
TEST(RunAsUserPrivateChat, AChatWindowFromTheUserListShowsAndItsLineReachesThePeer)
{
    TTwoPlayers players;
    if (!players.HaveDisplays())
        GTEST_SKIP() << "Xvfb is missing";
    ASSERT_NO_FATAL_FAILURE(players.LogInBoth());
    for (TSeat &seat : players.Seats)
        ASSERT_NO_FATAL_FAILURE(EnterCardRoom(seat.Screen)) << players.Outputs();
    TPlayerScreen &demo = players.First;
    const TPlace main = PlaceOf(demo.X, demo.Main);
    // the user list shows both players: the own row and, under it, a row
    // with text in it
    TPatch own;
    const auto secondRowShown = [&] {
        const win::TSurface image = demo.Capture(demo.Main);
        if (!OwnUserRow(image, own))
            return false;
        const int h = own.Bottom - own.Top;
        for (int y = own.Bottom + 2; y < own.Bottom + h - 2 && y < image.Height(); ++y)
            for (int x = own.Left; x < own.Right; ++x)
                if (const uint32_t p = image.Row(y)[x];
                    ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80)
                    return true;
        return false;
    };
    const bool shown = kit::WaitUntil([&] { return secondRowShown() || !demo.Running(); }, 200);
    Screenshot(demo.X, demo.Main, 0, 0, main.Width, main.Height, "RunChatRoom");
    ASSERT_TRUE(shown && demo.Running()) << "own row at " << own.Left << "," << own.Top << "\n" << players.Outputs();
    const int rowHeight = own.Bottom - own.Top;
    const int guestX = own.Left + 40, guestY = own.Bottom + rowHeight / 2;
    const std::vector<Window> before = ViewableWindows(demo.X);
    demo.RightClick(demo.Main, guestX, guestY);
    // the user menu pops up where the mouse pressed
    int pressX = 0, pressY = 0;
    Window child = 0;
    XTranslateCoordinates(demo.X, demo.Main, DefaultRootWindow(demo.X), guestX, guestY, &pressX, &pressY, &child);
    // (the largest new window there: a menu's shadow is a window too)
    Window menu = 0;
    std::string seen;
    kit::WaitUntil([&] {
        seen.clear();
        for (Window w : ViewableWindows(demo.X)) {
            if (std::find(before.begin(), before.end(), w) != before.end())
                continue;
            const TPlace p = PlaceOf(demo.X, w);
            seen += " [" + TitleOf(demo.X, w) + " " + std::to_string(p.Left) + "," + std::to_string(p.Top) + " " +
                    std::to_string(p.Width) + "x" + std::to_string(p.Height) + "]";
            // (one that would leave the screen opens to the left of it)
            if (pressX >= p.Left - 8 && pressX <= p.Left + p.Width + 8 && std::abs(p.Top - pressY) <= 8 &&
                (!menu || p.Width * p.Height > PlaceOf(demo.X, menu).Width * PlaceOf(demo.X, menu).Height))
                menu = w;
        }
        return menu != 0 || !demo.Running();
    });
    ASSERT_NE(menu, 0u) << "pressed at " << pressX << "," << pressY << "; new windows:" << seen << "\n"
                        << players.Outputs();
    // its first of ten items, 发送私聊信息..., lights up under the mouse
    const TPlace m = PlaceOf(demo.X, menu);
    const int itemX = m.Width / 3, itemY = m.Height / 20;
    const unsigned long resting = demo.Pixel(menu, 3 + 1, itemY);
    demo.PointAt(menu, itemX, itemY);
    EXPECT_TRUE(kit::WaitUntil([&] { return demo.Pixel(menu, 3 + 1, itemY) != resting || !demo.Running(); }));
    Screenshot(demo.X, menu, 0, 0, m.Width, m.Height, "RunChatMenu");
    demo.Click(menu, itemX, itemY);

    const std::string chatTitle = kit::Utf8("私聊guest(10002)");
    const Window chat = demo.WaitWindow(chatTitle);
    ASSERT_NE(chat, 0u) << players.Outputs();
    ExpectCentredAtSize(demo.X, chat, DefaultRootWindow(demo.X), ChatWidth, ChatHeight);
    Screenshot(demo.X, chat, 0, 0, ChatWidth, ChatHeight, "RunPrivateChat");
    // a line typed in the send box goes with Enter
    demo.Click(chat, 10 + 100, 256 + 40);
    TypeKeys(demo.X, "hello");
    PressKey(demo.X, XK_Return);
    const Window received = players.Second.WaitWindow(kit::Utf8("私聊demo(10001)"));
    EXPECT_NE(received, 0u) << players.Outputs();
    players.EndBoth();
}

} // namespace
