// The game-hall client: GameHall [INSTALLATION-FOLDER]
//
// The installation folder holds the server list, the URL table, the skin and
// the settings; without an argument it is the program's own folder. The
// windows show on the desktop (X11); without a display the program says so
// and ends with exit code 1.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BackMainFrm.h"
#include "BossKeyFrm.h"
#include "CardGameShortcutFrm.h"
#include "CardTableListFra.h"
#include "CardTableRuleFrm.h"
#include "CardUserRuleHintFrm.h"
#include "ExchangeFrm.h"
#include "ClientUtils.h"
#include "HallStartup.h"
#include "LoginFrm.h"
#include "MainFrm.h"
#include "MsgBox.h"
#include "UpdateDM.h"
#include "UpdateGameDM.h"
#include "MsgCountFrm.h"
#include "TipsFrm.h"
#include "SelfInfoPopupFrm.h"
#include "UserQuitFrm.h"
#include "UserRegFrm.h"
#include "web/WebBrowserControl.h"
#include "web/WebEngine.h"
#include "win/WinFiles.h"
#include "win/WinPresenterSdl.h"
#include "win/WinShell.h"
#include "win/WinUser.h"

namespace {

const web::TWebEngineApi *GEngine = nullptr;

// The forms' browser controls (the login dialog's advertisement, the
// registration page) show pages through the engine; pages from the
// installation folder may load. The engine (its toolkit, its helper
// processes) starts with the first view a form asks for, not with the
// program: the login dialog shows first, and the engine's libraries are not
// even loaded before (web/WebEngine.h). Without a display for it, or without
// its module, the controls stay empty.
void InstallBrowserEngine()
{
    web::SetBrowserFactory([]() -> std::unique_ptr<web::TBrowser> {
        if (!GEngine) {
            static bool reported = false;
            std::string error;
#ifdef GH_WEB_ENGINE_LINKED
            GEngine = web::WebKitEngineApi();
#else
            GEngine = web::LoadWebEngine(web::WebEngineModulePath(), error);
#endif
            if (!GEngine) {
                if (!reported)
                    std::fprintf(stderr, "GameHall: no browser engine: %s\n", error.c_str());
                reported = true;
                return nullptr;
            }
        }
        web::TWebKitConfig config;
        config.LocalRoot = win::GetInstallDir();
        std::unique_ptr<web::TBrowser> view = GEngine->Create(config);
        // The engine's work (its helper processes' answers, its own
        // timers) runs from our message wait, which sleeps until the engine
        // or the windows have something to do.
        static bool served = false;
        if (view && !served) {
            web::ServeEngineFromMessageWait(GEngine);
            served = true;
        }
        return view;
    });
}

// The hall's modules that meet only here: the host window's platform user
// count goes to the main window (kept until it exists), and the card rooms
// ask their table rules through the rule dialogs.
void ConnectModules()
{
    ServerOnlineCountHandler = [](uint32_t Count) {
        SetPlatformOnlineCount(int32_t(std::min<uint32_t>(Count, INT32_MAX)));
    };
    TCardTableRuleDialogs dialogs;
    dialogs.Edit = [](const TCardTableRuleSettings &Settings, zu::TCardUserFirstEnterTableRule &Rule) {
        zu::TCardAuthPairList ranges;
        ranges.Value = Settings.OwnRulesAllowed ? 1 : 0;
        ranges.Pairs = Settings.Values;
        EditCardTableRule(ranges, Rule);
    };
    dialogs.Confirm = [](const zu::TCardUserInfo &Owner, std::string &JoinPassword) {
        return ConfirmCardTableRule(Owner, JoinPassword);
    };
    SetCardTableRuleDialogs(std::move(dialogs));
    // a link that cannot reach the desktop's browser says why
    win::SetBrowserFailureHandler(ReportBrowserFailure);
}

// Where the desktop has no session bus, the screen's toolkit would start
// one for its input-method support (dbus-launch) and wait for it at every
// start; the input method of such a desktop is on no bus started for us
// anyway. While the screen starts, the bus address names no bus, so the
// toolkit gives up at once; it is put back before anything else runs.
int StartScreenWithoutBusHelper()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    const bool noBus = (!address || !*address) &&
                       !(runtime && *runtime &&
                         std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error));
    if (noBus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
    const int code = win::StartScreenOrExplain();
    if (noBus)
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
        std::fprintf(stderr, "usage: %s [INSTALLATION-FOLDER]\n", argv[0]);
        return 2;
    }
    if (argc == 2) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::canonical(argv[1], error);
        if (error || !std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "GameHall: no installation folder %s\n", argv[1]);
            return 2;
        }
        win::SetInstallDir(win::FromNativePath(folder.string()));
    }
    if (int code = StartScreenWithoutBusHelper())
        return code;
    InstallBrowserEngine();
    ConnectModules();
    TStartupHooks hooks;
    ConnectSelfInfoPopup();
    ConnectExchangeForm();
    hooks.CreateStartupForms = [] {
        vcl::Application->CreateForm(FormMsgCount);
        ConnectMsgCountForm();
        vcl::Application->CreateForm(FormTips);
    };
    hooks.CreateLoginForms = [] {
        vcl::Application->CreateForm(UserRegForm);
        // The hall's self-update, which the login dialog starts and shows.
        new TUpdateModule(vcl::Application);
        // The game update, which the game lists ask before an area opens.
        new TUpdateGameModule(vcl::Application);
        ConnectUpdateGameModule();
        vcl::Application->CreateForm(CardGameShortcutFrm);
        CreateBossKeyForm();
    };
    InstallCardShortcutCompanion();
    hooks.RunLoginGate = [] {
        const bool loggedIn = RunLoginGate(true);
        // Its work is done once the player is in.
        if (loggedIn)
            delete UpdateModule;
        return loggedIn;
    };
    hooks.CreateMainForms = [] {
        vcl::Application->CreateForm(MainForm);
        ConnectBossKeyForm();
        ConnectUserQuitForm();
        // The guide greets the player before the last area reopens (unless
        // the player took an area from the guide).
        const bool guideFirst = CardGameShortcutFrm && CardGameShortcutFrm->ShowAtStart;
        MainForm->LastAreaDeferred = guideFirst;
        MainForm->Show();
        ShowCardGameShortcut();
        if (guideFirst && MainForm && !vcl::Application->Terminated() && CardGameShortcutFrm &&
            CardGameShortcutFrm->OptType == 0)
            MainForm->RestoreLastArea();
    };
    int code = RunGameHall(hooks);
    win::StopScreenPresenter();
    return code;
}
