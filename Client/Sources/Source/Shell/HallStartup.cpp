#include "HallStartup.h"

#include <memory>

#include "BackMainFrm.h"
#include "BattleHookLoader.h"
#include "ReplaceIATWindowFrm.h"
#include "NotifyFrm.h"
#include "BaseFrm.h"
#include "ClientUtils.h"
#include "ExchangeWorkers.h"
#include "FilterWordDM.h"
#include "HvConfigMgr.h"
#include "SysDM.h"
#include "WebAutoLoginMgr.h"
#include "ZRCSynThreadTimer.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "maker/Quillet.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "win/WinDialogs.h"
#include "win/WinSession.h"

int32_t HallVersion = 0;
int32_t UnpackerVersion = 0;

namespace {

void LogQuillet(const char *Call, int32_t Result)
{
    if (Result != maker::qltOk)
        zu::DebugLogText(std::string("version store: ") + Call + " failed (" + std::to_string(Result) + ")");
}

// What the modules' initialisation sections make and their finalisation
// sections free, in reverse order.
class TModules
{
public:
    TModules()
    {
        // the animation timer thread, before any form
        ThreadTimerMgr();
        // the network manager with its server lists, driver and gateway
        if (!zu::NetManager)
            FNetManager = std::make_unique<zu::THvNetManager>();
        // last: the configuration managers (the agent's reads its file now)
        CreateConfigMgrs();
    }
    ~TModules()
    {
        FreeConfigMgrs();
        FNetManager.reset();
        // after every window that owns an animation timer
        FreeThreadTimerMgr();
    }

private:
    std::unique_ptr<zu::THvNetManager> FNetManager;
};

// Frees, the last created first, what the application came to own during
// this run.
void DestroyOwnedForms(int KeepCount)
{
    while (vcl::Application->ComponentCount() > KeepCount) {
        vcl::TComponent *last = vcl::Application->Components(vcl::Application->ComponentCount() - 1);
        delete last;
    }
}

// A start that fails ends the program: its reason goes to standard error
// and shows in the platform's own message box first (the skin may be what
// failed, so none of the skinned boxes).
void ReportStartupFailure(const std::exception &E)
{
    vcl::Application->ShowException(E);
    const std::string text = *E.what() ? std::string(E.what()) : std::string("启动失败。");
    win::MessageBoxA(nullptr, text.c_str(), vcl::Application->Title.c_str(), win::MB_OK | win::MB_ICONERROR);
}

} // namespace

const char *StartupStepName(TStartupStep Step)
{
    switch (Step) {
    case TStartupStep::ModulesInitialised: return "modules initialised";
    case TStartupStep::ApplicationInitialised: return "application initialised";
    case TStartupStep::VersionRead: return "version read";
    case TStartupStep::StartupFormsCreated: return "start-up forms created";
    case TStartupStep::LoginFormsCreated: return "log-in forms created";
    case TStartupStep::LoginGatePassed: return "login gate passed";
    case TStartupStep::MainFormsCreated: return "main forms created";
    case TStartupStep::MessageLoopEnded: return "message loop ended";
    case TStartupStep::FormsDestroyed: return "forms destroyed";
    case TStartupStep::ModulesFinalised: return "modules finalised";
    }
    return "?";
}

void ReadVersionInfo(int32_t &UnpackerVersion, int32_t &HallVersion)
{
    UnpackerVersion = 0;
    HallVersion = 0;
    const std::string key = maker::BuildCallerKey();
    const std::string key2 = maker::BuildSecondCallerKey();
    const std::string file = zu::GetAppDir() + "LobbyStamp.dll";
    const auto twice = [](const std::string &K) { return static_cast<int32_t>(K.size() * 2); };
    LogQuillet("QltBind", maker::QltBind(key.c_str(), twice(key), file.c_str(), static_cast<int32_t>(file.size())));
    LogQuillet("QltReadA", maker::QltReadA(key.c_str(), twice(key), maker::qltModeRead, HallVersion));
    LogQuillet("QltReadB", maker::QltReadB(key2.c_str(), twice(key2), maker::qltModeRead, UnpackerVersion));
}

namespace {

// The client's first window: the skinned frame with the application's title
// and one line saying the log-in comes next.
class TFirstWindow : public TBaseForm
{
public:
    explicit TFirstWindow(vcl::TComponent *AOwner) : TBaseForm(AOwner)
    {
        SetCaption(vcl::Application->Title);
        SetDesignSize(420, 130);
        Position = vcl::poScreenCenter;
        Line = new vcl::TLabel(this);
        Line->SetParent(OXWindow);
        Line->SetBounds(24, 60, 372, 20);
        Line->SetCaption("游戏大厅已启动，接下来是登录。");
    }
    VCL_CLASS(TFirstWindow)

    vcl::TLabel *Line;
};

} // namespace

bool ShowFirstWindow()
{
    std::unique_ptr<TFirstWindow> form(vcl::CreateForm<TFirstWindow>(nullptr));
    form->ShowModal();
    return false;
}

int RunGameHall(const TStartupHooks &Hooks)
{
    const auto step = [&](TStartupStep S) {
        zu::DebugLogText(std::string("start-up: ") + StartupStepName(S));
        if (Hooks.OnStep)
            Hooks.OnStep(S);
    };
    Quitting = false;
    int exitCode = 0;
    {
        // 1. the modules' initialisation sections
        TModules modules;
        step(TStartupStep::ModulesInitialised);

        // 2. the application; its main form (the host window) never shows
        vcl::Application->Initialize();
        vcl::Application->ShowMainForm = false;
        const int keepCount = vcl::Application->ComponentCount();
        step(TStartupStep::ApplicationInitialised);

        // 3. the versions
        ReadVersionInfo(UnpackerVersion, HallVersion);
        step(TStartupStep::VersionRead);
        // the battle rooms' hook loader (without it their starts say so)
        LoadBattleHookLoader(zu::GetAppDir());

        // 4. the system data module, the host window, tips and message count
        try {
            SysDataModule = new TSysDataModule(vcl::Application);
            SysDataModule->DataModuleCreate();
            vcl::Application->CreateForm(BackMainForm);
            CreateReplaceIATWindow(); // the battle signal, for the whole run
            win::StartSessionEndBridge(BackMainForm->Handle());
            // the Login server's broadcasts show as notices
            if (!BroadcastNotifyHandler)
                BroadcastNotifyHandler = [](const std::string &Text) { ShowBroadcastNotify(Text); };
            if (Hooks.CreateStartupForms && !Quitting)
                Hooks.CreateStartupForms();
            step(TStartupStep::StartupFormsCreated);
        } catch (const std::exception &e) {
            ReportStartupFailure(e);
            exitCode = 1;
            QuitApplication();
        }

        // 5. a refused start ends here, without a message loop
        std::unique_ptr<TFilterWordModule> filterWords;
        if (!Quitting) {
            try {
                // 6. the log-in forms
                filterWords = std::make_unique<TFilterWordModule>();
                FilterWordModule = filterWords.get();
                FilterWordModule->LoadFromFile();
                if (Hooks.CreateLoginForms)
                    Hooks.CreateLoginForms();
                step(TStartupStep::LoginFormsCreated);

                // 7. the login gate
                const bool loggedIn = Hooks.RunLoginGate ? Hooks.RunLoginGate() : ShowFirstWindow();
                if (loggedIn && !Quitting) {
                    // 8. the main forms
                    step(TStartupStep::LoginGatePassed);
                    if (Hooks.CreateMainForms)
                        Hooks.CreateMainForms();
                    step(TStartupStep::MainFormsCreated);
                } else {
                    QuitApplication();
                }
            } catch (const std::exception &e) {
                ReportStartupFailure(e);
                exitCode = 1;
                QuitApplication();
            }
            // 9. the message loop, until termination (at once after a failed
            // gate; a modal loop may have taken the request already)
            if (!vcl::Application->Terminated()) {
                vcl::Application->Run();
            } else {
                // The quit came inside the gate's modal loop, which passed
                // it on to the loop around it: this loop takes it and ends.
                win::MSG quit;
                win::PeekMessageA(&quit, nullptr, win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE);
            }
            step(TStartupStep::MessageLoopEnded);
        }

        // Shut-down: no more session signals, the forms and modules the
        // application owns (last created first), then the modules.
        win::StopSessionEndBridge();
        DestroyOwnedForms(keepCount);
        // the pages are gone and their auto-login fetches aborted: give the
        // threads a moment to end before the modules go
        WaitForWebAutoLogins(5000);
        WaitForExchangeWorkers(5000);
        FilterWordModule = nullptr;
        filterWords.reset();
        step(TStartupStep::FormsDestroyed);
    }
    step(TStartupStep::ModulesFinalised);
    return exitCode;
}
