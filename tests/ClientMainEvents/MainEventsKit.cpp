#include "MainEventsKit.h"

#include <filesystem>
#include <fstream>

#include "ClientUtils.h"
#include "HvConfigMgr.h"
#include "NotifyFrm.h"
#include "PageFrames.h"
#include "PlatformServerDemo.h"
#include "ZuGameListPacket.h"
#include "vcl/Thread.h"
#include "win/WinTray.h"

using namespace vcl;

namespace mainevents {

namespace {
// The demo accounts' password digest (demo123).
const char *const DemoDigest = "DC7E7AFF7DB9929D5D44DCC6EBC335D7";
} // namespace

void MainEventsFixture::SetUp()
{
    StdFixture::SetUp();
    win::ResetHeadlessTray();
    Quitting = false;
    ASSERT_TRUE(std::filesystem::exists(GH_DEFAULT_SKIN)) << "the build makes " << GH_DEFAULT_SKIN;
    Skin = std::make_unique<ox::TOXSkinMgr>(nullptr);
    Skin->SetFileName(GH_DEFAULT_SKIN);
    Skin->SetActive(true);
    Rig = std::make_unique<kit::TGatewayRig>();
    kit::InstallDemoScript(Rig->Server, kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO));
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the configuration managers are made.
    std::ofstream(Rig->Dir.File("Urls.ini")) << "[URL]\r\nCloseAd=https://127.0.0.1/closead.html\r\n";
    CreateConfigMgrs();
    // The wait for the log-outs to go out lets the clock run instead.
    SetWaitSleeper([this](uint32_t Ms) {
        Events.push_back("wait");
        Rig->Clock.Advance(Ms);
    });
    SetPageFrameMaker([this](uint8_t Kind, TComponent *Owner) -> TBaseFrame * {
        // The page receives Events by reference and so writes into the same log as the window's
        // hooks; other kinds get their real page.
        if (Kind == pkCardTableRoom)
            return CreateForm<TRecordingAreaPage>(Owner, 2001u, Events);
        return MakePageFrame(Kind, Owner);
    });
}

void MainEventsFixture::TearDown()
{
    // The window goes first, while the hooks, configuration, rig and skin it was built on still
    // exist; these then go in the reverse order of SetUp.
    Form.reset();
    MainForm = nullptr;
    // A count that came in before a window existed would otherwise carry over into the next test.
    PendingServerOnlineCount = 0;
    SetPageFrameMaker(nullptr);
    SetWaitSleeper(nullptr);
    FreeConfigMgrs();
    Rig.reset();
    Skin.reset();
    Application->OnMessage = nullptr;
    Quitting = false;
    win::ResetHeadlessTray();
    StdFixture::TearDown();
}

bool MainEventsFixture::LogIn(const std::string &Name)
{
    Rig->Business().SendLoginAuth(Name, DemoDigest, 0x00010000, false);
    // The answer arrives through the network, so the log-in counts as done once the session id is
    // no longer 0. The user id is passed to the configuration after that.
    if (!Serve([&] { return Rig->Business().LoginSessionId != 0; }))
        return false;
    HvUserConfigMgr->SetUserId(int32_t(Rig->Business().SelfInfo->GetUserID()));
    return true;
}

void MainEventsFixture::CreateMainWindow()
{
    Form.reset(CreateForm<TMainForm>(nullptr));
    MainForm = Form.get();
    // The hooks go in after creation but before Show, so whatever showing the window sets off is
    // already recorded. They capture the fixture, not its values: a test can change Answer or
    // QuitPageVisible while the window stands.
    Form->AskMessage = [this](const std::string &Msg, TMsgDlgType Type, TMsgDlgButtons Buttons, int FocusIndex,
                              int Seconds) {
        Events.push_back("ask " + Msg + " type " + std::to_string(int(Type)) + " buttons " +
                         std::to_string(Buttons) + " focus " + std::to_string(FocusIndex) + " seconds " +
                         std::to_string(Seconds));
        return Answer;
    };
    // Read once, here: a test that wants the real notice must clear the flag before it creates the
    // window.
    if (RecordOfflineNotice)
        Form->ShowForceOfflineNotice = [this](const std::string &Text) { Events.push_back("offline notice " + Text); };
    Form->IsQuitPageVisible = [this] { return QuitPageVisible; };
    Form->ShowQuitPage = [this](const std::string &Url) { Events.push_back("quit page " + Url); };
    Form->UnregisterBossKey = [this] { Events.push_back("boss key"); };
    Form->Show();
    Pump();
}

bool MainEventsFixture::Serve(const std::function<bool()> &Condition)
{
    // Bounded in real time because the rig's clock stands still while the server's answer is on
    // its way.
    const kit::TRealTimeBound bound;
    while (!bound.Passed()) {
        if (Condition())
            return true;
        Pump();
        CheckSynchronize(10);
    }
    // The last round may have fulfilled the condition just as the bound passed.
    return Condition();
}

bool MainEventsFixture::Serve(const std::function<bool()> &Condition, int Rounds)
{
    // The condition is tested once more than there are rounds; with 0 rounds it is tested once and
    // nothing is served.
    for (int i = 0; i < Rounds; ++i) {
        if (Condition())
            return true;
        Pump();
        CheckSynchronize(10);
    }
    return Condition();
}

void MainEventsFixture::Advance(uint32_t Ms)
{
    // The clock jumps in one step, and five rounds then serve what it made due. No result is
    // awaited, so anything that needs the server's answer still calls for Serve.
    Rig->Clock.Advance(Ms);
    for (int i = 0; i < 5; ++i) {
        Pump();
        CheckSynchronize(10);
    }
}

int MainEventsFixture::Sent(uint32_t Command)
{
    // The user-number query goes out through the same socket after
    // everything sent before: once the server has it, it has the others.
    const size_t before = Rig->Server.Received(zu::TGameListGetUserNumPacket::Command).size();
    // Waiting for one query more than before keeps the marker of an earlier call from ending the
    // wait: with 4 already received, it waits for the fifth.
    Rig->Business().SendGetGameUserNum(1);
    EXPECT_TRUE(Rig->Server.WaitReceived(zu::TGameListGetUserNumPacket::Command, before + 1));
    return Rig->Server.CopiesOf(Command);
}

TNotifyForm *LastNotice(bool Shown)
{
    TNotifyForm *notice = nullptr;
    // The loop runs on after a match, so the last fitting form in the screen's list wins.
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto *n = dynamic_cast<TNotifyForm *>(Screen->Forms(i)); n && (!Shown || n->Visible()))
            notice = n;
    return notice;
}

} // namespace mainevents
