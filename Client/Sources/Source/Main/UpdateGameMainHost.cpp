// The main window's game-update companion, filled with the module's
// routines: the main window asks through it and never includes the module.
#include "MainFrm.h"
#include "UpdateGameDM.h"
#include "vcl/SysUtils.h"

// The routines look at UpdateGameModule when called, so this may run before the module exists.
// Without it Initialize and QueryVersion throw, the questions that need it answer false or an
// empty string, and Uninitialize and SetEvents do nothing.
void ConnectUpdateGameModule()
{
    TMainFormCompanions::TUpdateModule &u = MainFormCompanions().UpdateModule;
    u.IsInitialized = [] { return UpdateGameModule && UpdateGameModule->Initialized(); };
    // Asks only the cache, so it can be true without a module. An expired entry counts as absent.
    u.HasFreshVersionList = [](const std::string &Key) {
        const TUrlDataCacheItem *item = UrlDataCacheList().Find(Key);
        return item && !TUrlDataCacheList::IsExpired(*item);
    };
    u.Initialize = [](const std::string &Key, const std::string &Name) {
        if (!UpdateGameModule)
            throw vcl::Exception("no game update module");
        UpdateGameModule->Initialize(Key, Name);
    };
    u.QueryVersion = [](const std::string &Url, int DelayMs) {
        if (!UpdateGameModule)
            throw vcl::Exception("no game update module");
        UpdateGameModule->QueryVersion(Url, DelayMs);
    };
    u.GameKey = [] { return UpdateGameModule ? UpdateGameModule->GameKey() : std::string(); };
    u.GameName = [] { return UpdateGameModule ? UpdateGameModule->GameName() : std::string(); };
    u.ReadVersionScript = [](const std::string &Key, int32_t &MinHallVersion) {
        const TUrlDataCacheItem *item = UrlDataCacheList().Find(Key);
        // Expiry is not tested here. On false MinHallVersion is left as the caller set it, since
        // the script is read only after a successful parse.
        if (!UpdateGameModule || !item || !UpdateGameModule->ParseVersionScript(item->Data))
            return false;
        MinHallVersion = UpdateGameModule->Script().HallMinVersion;
        return true;
    };
    u.CheckGameUpdate = [](const std::string &Key, const std::string &Name, bool &KeepModule) {
        // Set first, so the caller gets a defined value even when a missing module ends the test
        // below early.
        KeepModule = false;
        return UpdateGameModule && UpdateGameModule->CheckGameUpdate(Key, Name, KeepModule);
    };
    u.Uninitialize = [] {
        if (UpdateGameModule)
            UpdateGameModule->Uninitialize();
    };
    u.SetEvents = [](std::function<void(int, int, int)> Progress, std::function<void(const std::string &)> Error,
                     std::function<void()> Installed) {
        if (!UpdateGameModule)
            return;
        // The handlers go to the module that exists now; one made later needs SetEvents again.
        // Progress and Installed are wrapped and tested at each event, while Error is passed on as
        // given, empty or not.
        UpdateGameModule->OnQueryProgress = [Progress](int32_t P, int32_t S, uint8_t K) {
            if (Progress)
                Progress(P, S, K);
        };
        UpdateGameModule->OnQueryError = Error;
        UpdateGameModule->OnInstalled = [Installed](vcl::TObject *) {
            if (Installed)
                Installed();
        };
    };
}
