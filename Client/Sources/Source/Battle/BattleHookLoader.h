// The hook loader the battle rooms start their games through: our library
// libOrrery.so in the program folder, loaded once at start-up. Without it
// (missing, or a file anyone else may change) nothing is bound and every
// start through it says so; the client runs on.
#pragma once

#include <cstdint>
#include <string>

// The loader's five calls; texts are NUL-terminated GBK.
class TBattleHookLoader
{
public:
    virtual ~TBattleHookLoader() = default;
    virtual void OrrSetShim(const char *HookName) = 0;
    virtual void OrrConfigure(const char *VirtualAddress, const char *ServerAddress, uint32_t Port, uint32_t GameId,
                              uint32_t Reserved1, uint32_t Reserved2, uint32_t UserId, const char *UserName) = 0;
    virtual void OrrLaunch(const char *ExePath, const char *Parameters) = 0;
    virtual void OrrLaunchLater(const char *ExePath, const char *Parameters, const char *HelperPath,
                                uint32_t DelayMs) = 0;
    virtual int32_t OrrIsActive() = 0;
};

// The loader's file name in the program folder.
extern const char *const BattleHookLoaderFile;

// Loads the loader from Folder (GBK, trailing separator), in place of any
// loaded before: a regular file of
// ours (or root's) that nobody else may write, not a link. True when bound.
bool LoadBattleHookLoader(const std::string &Folder);
// The bound loader, or null.
TBattleHookLoader *BattleHookLoader();
// Tests put a recording loader in place; returns the previous one (null
// restores nothing: the loaded one stays owned here).
TBattleHookLoader *SetBattleHookLoader(TBattleHookLoader *Loader);
// 1 when a loader is bound and reports a running game.
bool BattleGameRunning();
