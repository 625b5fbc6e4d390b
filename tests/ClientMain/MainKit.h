// Fixture of the main window's tests: the control fixture (fresh window
// system, test font, fake clock) with a skin of the main window's layout
// keys, page frames of every kind that record what the window asks of them,
// and the message boxes answered by the test.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BaseFra.h"
#include "MainFrm.h"
#include "OXSkinMgr.h"
#include "StdKit.h"
#include "TestUtil.h"

namespace maintest {

// A page frame of any kind: an area page, the battle room and the progress
// page at once, logging every call as "<kind>:<call>".
class TFakePage : public TBaseFrame,
                  public IAreaPage,
                  public IBattleRoomPage,
                  public IProgressPage,
                  public IOwnRecordPage
{
public:
    TFakePage(vcl::TComponent *AOwner, uint8_t AKind, std::vector<std::string> *ALog);
    ~TFakePage() override;
    VCL_CLASS(TFakePage)

    void OpenFrame() override { Note("open"); }
    void CloseFrame() override;

    void SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                     const zu::TCardAreaInfo &Area) override;
    void LoginServer() override;
    void LoginServer(const zu::TCardGameInfo &Game) override;
    bool IsGameRunning() override { return GameRunning; }
    void SetHallVisible(bool Visible) override { Note(Visible ? "visible" : "hidden"); }
    void ShowSystemNotice(const std::string &Text) override;
    std::string CurrentServerHost() const override { return Host; }
    uint16_t CurrentServerPort() const override { return Port; }
    uint32_t CurrentAreaId() const override { return AreaId; }
    bool EnterFirstLevelSoon() override
    {
        Note("first level");
        return TakesFirstLevel;
    }
    bool IsBattleGameRunning() override { return GameRunning; }
    void SetHintImage(const std::string &Name) override { Note("hint " + Name); }
    bool IsShown() const override { return Visible(); }
    void UpdateUserInfo(const zu::TBaseUserInfo &User) override { Note("user info " + std::to_string(User.GameBeans)); }

    void Note(const std::string &What);

    uint8_t Kind;
    std::vector<std::string> *Log;
    bool GameRunning = false;
    bool TakesFirstLevel = true;
    std::string Host;
    uint16_t Port = 0;
    uint32_t AreaId = 0;
    // Runs inside LoginServer and ShowSystemNotice (a page that closes
    // itself or another from its own handler).
    std::function<void()> OnLogin;
    std::function<void()> OnNotice;
    // Runs inside CloseFrame, which then serves the messages that came,
    // CloseServes times (as a page that lets go of its web page).
    std::function<void()> OnClose;
    int CloseServes = 0;
    // Set to True by the destructor (the test's own flag outlives the page).
    bool *Freed = nullptr;
};

class MainFixture : public stdtest::StdFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Loads a skin of the main window's keys; Values replaces single keys
    // ("AdBanner.HideMinWidth" -> "1100").
    void LoadSkin(const std::map<std::string, std::string> &Values = {});
    // Creates the main window (MainForm set, as the start-up's creation does).
    TMainForm *CreateMain();
    TFakePage *Page(uint8_t Kind) { return dynamic_cast<TFakePage *>(Main->PageOf(Kind)); }
    // The page tabs' captions, "|" between them, the active one in [].
    std::string Tabs();
    std::string TakeLog();

    std::unique_ptr<ox::TOXSkinMgr> Mgr;
    kit::TempDir Dir;
    std::unique_ptr<TMainForm> Main;
    std::vector<std::string> PageLog;
    // What the message boxes showed; the modal ones answer Answer.
    std::vector<std::string> Messages;
    int Answer = 0;
    // Kinds whose frame class is missing.
    std::vector<uint8_t> MissingKinds;
};

} // namespace maintest
