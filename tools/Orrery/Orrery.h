/* The hook loader's five calls (library libOrrery.so in the program folder).
   Texts are NUL-terminated GBK. Plain C: the client binds them with dlsym. */
#ifndef GH_ORRERY_H
#define GH_ORRERY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The hook library for the next launch: a bare file name of the program
   folder ("TamsinB.dll"), or null for none. A name with a folder in it is
   refused (no hook). */
void OrrSetShim(const char *HookName);
/* What the next launch hands the game (in its environment). */
void OrrConfigure(const char *VirtualAddress, const char *ServerAddress, uint32_t Port, uint32_t GameId,
                  uint32_t Reserved1, uint32_t Reserved2, uint32_t UserId, const char *UserName);
/* Starts ExePath with Parameters split into arguments (no shell); returns
   the process id, 0 when it did not start. */
int32_t OrrLaunch(const char *ExePath, const char *Parameters);
/* The same through the helper program HelperPath, which waits DelayMs
   (at most 60000) before it becomes the game. */
int32_t OrrLaunchLater(const char *ExePath, const char *Parameters, const char *HelperPath, uint32_t DelayMs);
/* 1 while the last launched game runs, else 0. */
int32_t OrrIsActive(void);

#ifdef __cplusplus
}
#endif

#endif
