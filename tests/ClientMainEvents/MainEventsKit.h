// Fixture of the main window's event tests: a fresh window system with the
// default skin, the whole network stack against the local platform server
// with its demo data (on the rig's fake clock), the configuration managers,
// a player logged in through the gateway, and then the main window. The
// page of kind 3 is a stand-in area page that records what reaches it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GatewayRig.h"
#include "MainFrm.h"
#include "OXSkinMgr.h"
#include "StdKit.h"

class TNotifyForm;

namespace mainevents {

// An area page (kind 3) of one area id that logs its notices and closing.
class TRecordingAreaPage : public TBaseFrame, public IAreaPage
{
public:
    TRecordingAreaPage(vcl::TComponent *AOwner, uint32_t AreaId, std::vector<std::string> &Log)
        : TBaseFrame(AOwner), FAreaId(AreaId), FLog(Log)
    {
    }
    void SetAreaInfo(const std::string &, const zu::TCardGameInfo &, const zu::TCardAreaInfo &) override {}
    bool IsGameRunning() override { return false; }
    void SetHallVisible(bool Visible) override { FLog.push_back(Visible ? "page shown" : "page hidden"); }
    void ShowSystemNotice(const std::string &Text) override { FLog.push_back("notice " + Text); }
    std::string CurrentServerHost() const override { return {}; }
    uint16_t CurrentServerPort() const override { return 0; }
    uint32_t CurrentAreaId() const override { return FAreaId; }
    void CloseFrame() override { FLog.push_back("page closed"); }

private:
    uint32_t FAreaId;
    std::vector<std::string> &FLog;
};

class MainEventsFixture : public stdtest::StdFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in with the demo password; true once the gateway holds the
    // Login session.
    bool LogIn(const std::string &Name);
    // Creates the main window (logged in first) and shows it.
    void CreateMainWindow();
    // Serves the window messages and the network's calls until Condition
    // holds, bounded in real time (kit::PumpUntil's bound), or in Rounds.
    bool Serve(const std::function<bool()> &Condition);
    bool Serve(const std::function<bool()> &Condition, int Rounds);
    // Lets the clock jump by Ms and serves what falls due.
    void Advance(uint32_t Ms);
    // Copies of a command the server received so far, once it had time to
    // take in everything sent before.
    int Sent(uint32_t Command);

    std::unique_ptr<ox::TOXSkinMgr> Skin;
    std::unique_ptr<kit::TGatewayRig> Rig;
    std::unique_ptr<TMainForm> Form;
    // What the window asked, the notices and quit page it showed, the
    // page's calls, in order.
    std::vector<std::string> Events;
    int Answer = vcl::mrYes;
    bool QuitPageVisible = false;
    // False: the forced log-out shows the window's own notice.
    bool RecordOfflineNotice = true;
};

// The notice in the corner shown last (only a visible one when Shown); null
// when none stands.
TNotifyForm *LastNotice(bool Shown = false);

} // namespace mainevents
