/* A stand-in game for the hook loader's tests: writes what it was started
   with into "probe.out" in its working folder (its arguments, the battle
   values of its environment, whether the probe hook is loaded), then runs
   until a file "end" appears there (at most 20 s). */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    FILE *out = fopen("probe.out.tmp", "w");
    if (!out)
        return 1;
    char cwd[4096];
    fprintf(out, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 1; i < argc; ++i)
        fprintf(out, "arg=%s\n", argv[i]);
    const char *names[] = {"GH_BATTLE_VADDR", "GH_BATTLE_SERVER", "GH_BATTLE_PORT", "GH_BATTLE_GAMEID",
                           "GH_BATTLE_USERID", "GH_BATTLE_USER", "LD_PRELOAD"};
    for (unsigned i = 0; i < sizeof names / sizeof names[0]; ++i) {
        const char *v = getenv(names[i]);
        fprintf(out, "%s=%s\n", names[i], v ? v : "(none)");
    }
    fprintf(out, "hook=%s\n", dlsym(RTLD_DEFAULT, "gh_battle_probe_hook") ? "yes" : "no");
    fclose(out);
    rename("probe.out.tmp", "probe.out");
    for (int i = 0; i < 2000 && access("end", F_OK) != 0; ++i) {
        struct timespec t = {0, 10 * 1000 * 1000};
        nanosleep(&t, NULL);
    }
    return 0;
}
