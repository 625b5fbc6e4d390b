/*
 * Sets up a local server with a logged-in client and plays the main window for the hall and room
 * pages. Closing and deleting a page are separate steps: ClosePage closes it and sets its FFree
 * flag, while the pointer stays set until a later step deletes the page or finds it deleted. A
 * tracker in FHallReleased or FRoomReleased means the application does the deleting, so the
 * fixture must not. A test opens the hall first, then enters a room through one of its tiles, and
 * can chat only after that.
 */
#include "BattleKit.h"

#include "ZRBBattleRoomControl.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GoldenImage.h"
#include "MsgBox.h"
#include "PlatformServerDemo.h"
#include "ReplaceIATWindowFrm.h"
#include "TestUtil.h"
#include "ZuGlobalDef.h"
#include "win/WinGdi.h"

namespace fs = std::filesystem;
using namespace vcl;

namespace battletest {

namespace {

// The ids must agree with SelfId, GameId and AreaId (10001, 9001, 901). Tests also read values
// back from here, such as the name demo and its 12000 in the room's own row.
const char *const DemoText = "account=10001,demo,0123456789ABCDEF0123456789ABCDEF,Demo,5,12000\n"
                             "account=10002,guest,0123456789ABCDEF0123456789ABCDEF,Guest,1,500\n"
                             "battlegame=9001,LAN,lan\n"
                             "battlearea=9001,901,Area,0\n";

void WriteTilePicture(const fs::path &File, win::COLORREF Colour, int W, int H)
{
    win::TSurface s(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            s.Row(y)[x] = win::ColorToPixel(Colour);
    fs::create_directories(File.parent_path());
    kit::WritePng(File.string(), s);
}

} // namespace

void BattleFixture::SetUp()
{
    FormsFixture::SetUp();
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied, since setenv may invalidate the pointer getenv gave. Empty stands for a variable
    // that was not set.
    FOldRuntime = runtime ? runtime : "";
    setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
    Rig = std::make_unique<kit::TGatewayRig>();
    kit::TDemoData data = kit::ParseDemoData(DemoText);
    // The same book the server script works on, so a test's SetBeans shows in the records the
    // server sends.
    Book = data.Balances;
    kit::InstallDemoScript(Rig->Server, data);
    // 1103 gets a skin as well because one test opens the hall for that game.
    for (uint32_t game : {GameId, uint32_t(1103)}) {
        const fs::path skin = fs::path(Rig->Dir.Path()) / "Skin" / "Battle" / std::to_string(game);
        WriteTilePicture(skin / "Room.png", 0x6A4A2A, 194, 150);
        WriteTilePicture(skin / "RoomOver.png", 0xA0703C, 194, 150);
        WriteTilePicture(skin / "Lock.png", 0x20C0E0, 14, 16);
    }
    Rig->LogInSelf(SelfId, "demo");
    zu::CngUserInfoName.BeanName = "游戏豆";
    zu::CngUserInfoName.ScoreName = "积分";
    FOldLoader = SetBattleHookLoader(&Loader);
    CreateReplaceIATWindow();
    Host = NewForm(800, 560);
    Host->Show();

    Application->OnIdle = [this](TObject *, bool &Done) {
        // Keeps the application idling instead of waiting for a message, so the fake clock moves
        // and boxes are answered even when nothing arrives.
        Done = false;
        Rig->Clock.Advance(10);
        AnswerBoxes();
    };
}

void BattleFixture::TearDown()
{
    // a page released and not yet freed goes with the application's reset
    if (FRoomReleased)
        Room = nullptr;
    if (FHallReleased)
        Hall = nullptr;
    for (TBaseFrame *page : {static_cast<TBaseFrame *>(Room), static_cast<TBaseFrame *>(Hall)})
        if (page) {
            page->CloseFrame();
            delete page;
        }
    Room = nullptr;
    Hall = nullptr;
    // The handler uses Rig, so it has to go before Rig is reset.
    Application->OnIdle = nullptr;
    // Runs backwards because deleting a form takes it out of the Screen's list and shifts those
    // after it.
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (auto *info = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i)))
            delete info;
    delete ReplaceIATWindow;
    SetBattleHookLoader(FOldLoader);
    Rig.reset();
    zu::CngUserInfoName = zu::TCngUserInfoName();
    if (FOldRuntime.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", FOldRuntime.c_str(), 1);
    FormsFixture::TearDown();
}

void BattleFixture::ClosePage(int Kind)
{
    // Every request is recorded, also for kinds without a page here, such as pkProgress, and for a
    // page already closed.
    ClosedPages.push_back(Kind);
    auto release = [](TBaseFrame *Page, std::unique_ptr<TTracker> &Released) {
        Page->SetVisible(false);
        // The tracker is set before the release, so FreeClosedPages can later tell that the page
        // is gone without touching it.
        Released = std::make_unique<TTracker>(Page);
        Application->ReleaseLater(Page);
    };
    if (Kind == pkBattleHall && Hall && !FFreeHall) {
        Hall->CloseFrame();
        FFreeHall = true;
        if (ReleaseClosedPages)
            release(Hall, FHallReleased);
    }
    if (Kind == pkBattleRoom && Room && !FFreeRoom) {
        Room->CloseFrame();
        FFreeRoom = true;
        if (ReleaseClosedPages)
            release(Room, FRoomReleased);
    }
}

bool BattleFixture::HasPage(int Kind)
{
    // A closed page can still have its pointer, so the flag decides as well.
    return (Kind == pkBattleHall && Hall && !FFreeHall) || (Kind == pkBattleRoom && Room && !FFreeRoom);
}

// Gives null while a room is open. A closed room is replaced: deleted here if it was not released,
// otherwise left to the application, with only its tracker dropped. Clearing the flag lets
// ClosePage work on the new room.
TBattleRoomFrame *BattleFixture::NewRoomPage()
{
    if (Room && !FFreeRoom)
        return nullptr;
    if (FFreeRoom) {
        FFreeRoom = false;
        if (!FRoomReleased)
            delete Room;
        FRoomReleased.reset(); // the release frees it
    }
    Room = CreateForm<TBattleRoomFrame>(Host);
    Room->Host = this;
    Room->SetParent(Host);
    Room->SetBounds(0, 0, 800, 560);
    Room->OpenFrame();
    return Room;
}

void BattleFixture::FreeClosedPages()
{
    // The page is already freed here, so its pointer is only cleared, never deleted.
    if (FHallReleased && FHallReleased->Deleted()) {
        FHallReleased.reset();
        FFreeHall = false;
        Hall = nullptr;
    }
    if (FRoomReleased && FRoomReleased->Deleted()) {
        FRoomReleased.reset();
        FFreeRoom = false;
        Room = nullptr;
    }
    if (FHallReleased || FRoomReleased)
        return; // the application frees them
    if (FFreeHall) {
        FFreeHall = false;
        delete Hall;
        Hall = nullptr;
    }
    if (FFreeRoom) {
        FFreeRoom = false;
        delete Room;
        Room = nullptr;
    }
}

bool BattleFixture::OpenHall(uint32_t Game)
{
    Hall = CreateForm<TBattleHallFrame>(Host);
    Hall->Host = this;
    Hall->SetParent(Host);
    Hall->SetBounds(0, 0, 800, 560);
    Hall->OpenFrame();
    Hall->SetAreaInfo(Game, AreaId, "局域网", "对战一区", "127.0.0.1", Rig->Server.TcpPort());
    Hall->LoginServer();
    // The wait also ends when the hall has closed or gone, as after a refused log-in; only a hall
    // with tiles counts as success.
    return PumpUntil([&] { return !Hall || Hall->TileCount() > 0 || !Hall->Opened(); }) && Hall &&
           Hall->TileCount() > 0;
}

bool BattleFixture::EnterRoom(int Tile)
{
    if (!Hall || !Hall->Tile(Tile))
        return false;
    Hall->RoomTileDblClick(Hall->Tile(Tile));
    return PumpUntil([&] {
        return std::any_of(ShownPages.begin(), ShownPages.end(),
                           [](const auto &S) { return S.first == pkBattleRoom; }) ||
               !Room;
    }) && Room && Room->Opened();
}

void BattleFixture::Say(const std::string &Text)
{
    Pass(3100); // one line every three seconds
    Room->SetSendText(Text);
    Room->SendChatMsgButtonClick(nullptr);
}

bool BattleFixture::Closed(int Kind) const
{
    // Searches the whole record, so it stays true after a page is opened again, until the test
    // clears ClosedPages.
    return std::find(ClosedPages.begin(), ClosedPages.end(), Kind) != ClosedPages.end();
}

void BattleFixture::DropConnections()
{
    for (int c : Rig->Server.OpenConnections())
        Rig->Server.CloseConnection(c);
}

std::string BattleFixture::SignalFileText() const
{
    return kit::ReadAll(BattleSignalFile());
}

} // namespace battletest
