// The card room's fixture with a big room page in its place, shared by the
// big room's suites: the page on a form against the scripted card server or
// the demo data's big room on the rig's server.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ArrangeAni.h"
#include "BigRoomCardTableListFra.h"
#include "CardRoomKit.h"
#include "DemoBigRoomPage.h"
#include "DemoGame.h"
#include "DemoGameInstall.h"
#include "DemoTableArt.h"
#include "PlatformServerBigRoom.h"
#include "PlatformServerCards.h"
#include "PlatformServerDemo.h"
#include "PlugInKit.h"
#include "ZRCSynThreadTimer.h"

namespace cardroom {

namespace fs = std::filesystem;

// The card room's fixture (network stack, scripted server, message boxes,
// fake main window) with a big room page in place of the card room page.
class BigRoom : public CardRoomFixture
{
protected:
    void SetUp() override
    {
        CardRoomFixture::SetUp();
        for (const auto &[name, bytes] : demo::BuildBigRoomPages()) {
            const fs::path file =
                fs::path(Rig->Dir.Path()) / "Games" / "Demo" / "Image" / demo::DemoTableClassId / name;
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
        }
        // While the page waits the clock moves on.
        OnTurn = [this] {
            ForgetFreedBig();
            if (Big && Big->Waiting())
                Rig->Clock.Advance(10);
            if (Turn)
                Turn();
        };
    }
    void TearDown() override
    {
        if (BigReleased)
            Big = nullptr; // freed by the release, or by the application's reset
        if (Big) {
            Big->CloseFrame();
            delete Big;
            Big = nullptr;
        }
        BigReleased.reset();
        Host.reset();
        CardRoomFixture::TearDown();
        // The arrange animation's timer thread ends with the test.
        FreeThreadTimerMgr();
    }
    void ClosePage(int Kind) override
    {
        ClosedPages.push_back(Kind);
        if (Kind == BigRoomPageKind && Big && !BigFreePending && !BigReleased) {
            const vcl::TTracker alive(Big);
            Big->StopInput(); // as the main window closes a page
            Big->CloseFrame();
            if (alive.Deleted()) {
                Big = nullptr; // released by a close asked for during its own
                return;
            }
            if (ReleaseClosedPages) {
                Big->SetVisible(false);
                BigReleased = std::make_unique<vcl::TTracker>(Big);
                vcl::Application->ReleaseLater(Big);
            } else {
                BigFreePending = true;
            }
        }
    }
    // Big reads null once the application freed the released page.
    void ForgetFreedBig()
    {
        if (BigReleased && BigReleased->Deleted()) {
            BigReleased.reset();
            Big = nullptr;
        }
    }
    // The demo data's big room on the rig's server, its clock the fake one,
    // the session that of the demo account.
    void UseDemoServer(bool Anonymous = false)
    {
        const kit::TDemoData data = kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO);
        const kit::TDemoCardGame *game = nullptr;
        const kit::TDemoCardArea *area = nullptr;
        for (const kit::TDemoCardGame &g : data.CardGames)
            for (const kit::TDemoCardArea &a : g.Areas)
                if (a.BigRoom) {
                    game = &g;
                    area = &a;
                }
        ASSERT_TRUE(game && area);
        ASSERT_EQ(area->AreaId, demo::DemoBigRoomAreaId);
        Setup = kit::DefaultBigRoomArea(*game, *area);
        Setup.Anonymous = Anonymous;
        Setup.Clock = [this] { return Rig->Clock.Now(); };
        Host = kit::InstallBigRoomArea(Rig->Server, data.Accounts, Setup);
        for (const kit::TDemoAccount &a : data.Accounts)
            if (a.LoginName == "demo") {
                Rig->Business().SelfInfo->BaseUserInfo.UserId = a.UserId;
                Rig->Business().SelfInfo->PasswordDigest = a.PasswordDigest;
            }
        AreaId = area->AreaId;
        AreaName = area->Name;
    }
    void MakeBigPage(uint32_t Chairs = 4)
    {
        Form = NewForm(820, 600);
        Form->Show();
        Big = vcl::CreateForm<TBigRoomCardTableListFrame>(Form);
        Big->SetParent(Form);
        Big->SetBounds(0, 0, 800, 560);
        Big->Host = this;
        Big->OpenFrame();
        zu::TCardGameInfo game;
        game.Key = demo::DemoGameClassId;
        game.Name = "高低牌";
        game.ChairCount = Chairs;
        zu::TCardAreaInfo area;
        area.AreaId = AreaId;
        area.AreaName = AreaName;
        area.ServerHost = "127.0.0.1";
        area.ServerPort = Rig->Server.TcpPort();
        area.AreaType = 1;
        Big->SetAreaInfo("棋牌游戏", game, area);
    }
    // The scripted room list with the big room's one table (number 0).
    void ScriptBigRoomList()
    {
        Rig->Server.On(zu::TCardGetRoomListPacket::Command, [this](const kit::TReceived &) {
            std::vector<kit::TOutPacket> out;
            out.push_back(kit::MakeOut<zu::TCardGetRoomListAckPacket>([&](zu::TCardGetRoomListAckPacket &P) {
                P.Result = Script.RoomListResult;
                P.Message = Script.RoomListResult ? "服务器维护" : "";
                zu::TCardRoomServerInfo room;
                room.RoomId = 1;
                room.RoomName = "新手房";
                room.TableCount = 1;
                room.UserCount = 3;
                room.UserLimit = 100;
                P.Rooms = {room};
                P.Rules.resize(1);
                P.Rules[0] = Script.FirstRoomRule;
                P.RoomId = Script.OfferedRoom;
            }));
            return out;
        });
    }
    bool Pump(const std::function<bool()> &Condition, int Rounds = 3000)
    {
        return PumpUntil(
            [&] {
                ForgetFreedBig();
                if (BigFreePending) {
                    BigFreePending = false;
                    delete Big;
                    Big = nullptr;
                }
                return Condition();
            },
            Rounds);
    }
    void EnterRoom()
    {
        Big->LoginServer();
        ASSERT_TRUE(Pump([&] { return !Big || Big->InRoom(); })) << Shown();
        ASSERT_TRUE(Big) << Shown();
    }
    // Lets time pass with the server's arranging.
    void PassArranging(win::DWORD Ms)
    {
        for (win::DWORD t = 0; t < Ms; t += 500) {
            Rig->Clock.Advance(500);
            if (Host)
                Host->Tick();
            int rounds = 0;
            Pump([&] { return ++rounds > 3; });
        }
    }
    void AskToPlay()
    {
        TZRBCustomCardTableControl *table = Big->Table();
        ASSERT_TRUE(table);
        Big->ChairClick(nullptr, table, Big->TableChair(0));
    }
    // The demo plug-in of the running game.
    com::TComPtr<com::IDemoGameInspect> Game() const
    {
        return plugkit::Inspect(*Big->Loader()->GetPlugin());
    }
    bool ArrangeShowing() const { return Big->ArrangeAni() && Big->ArrangeAni()->Visible(); }
    // Plays the demo game's five rounds through its draw action.
    void PlayFiveRounds()
    {
        com::TComPtr<com::IDemoGameInspect> demo = Game();
        ASSERT_TRUE(demo);
        for (int round = 1; round <= kit::CardDemoRounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(plugkit::Value(demo, "Round"), std::to_string(round));
            ASSERT_EQ(demo->lpVtbl->Act(demo.Get(), com::DEMO_ACT_DRAW, nullptr, 0), GH_S_OK);
            ASSERT_TRUE(Pump([&] {
                return plugkit::Value(demo, "Round") != std::to_string(round) ||
                       !plugkit::Value(demo, "Winner").empty();
            })) << plugkit::Value(demo, "Line");
        }
        EXPECT_FALSE(plugkit::Value(demo, "Winner").empty());
    }

    std::string PageSystemText() const override { return Big ? Big->SystemText() : std::string(); }
    void ClickHorn() override { Big->SmallHornButtonClick(nullptr); }

    TBigRoomCardTableListFrame *Big = nullptr;
    bool BigFreePending = false;
    // With ReleaseClosedPages the closed page is hidden and released as the
    // main window lets it go, freed by the application between the
    // messages of its outermost loop.
    std::unique_ptr<vcl::TTracker> BigReleased;
    std::shared_ptr<kit::TBigRoomHost> Host;
    kit::TDemoBigRoomSetup Setup;
    uint32_t AreaId = 7;
    std::string AreaName = "测试区";
    std::function<void()> Turn;
};

} // namespace cardroom
