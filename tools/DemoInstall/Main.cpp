// DemoInstall FOLDER SKIN [GAME]: writes the demo installation folder
// FOLDER, with the packed default skin SKIN copied into it and, when given,
// the demo card game's plug-in library GAME installed.
#include <cstdio>
#include <exception>

#include "DemoGameInstall.h"
#include "DemoInstall.h"

int main(int Argc, char **Argv)
{
    if (Argc != 3 && Argc != 4) {
        std::fprintf(stderr, "usage: DemoInstall FOLDER SKIN [GAME]\n");
        return 2;
    }
    try {
        demo::MakeDemoInstall(Argv[1], Argv[2]);
        if (Argc == 4)
            demo::InstallDemoGame(Argv[1], Argv[3]);
    } catch (const std::exception &E) {
        std::fprintf(stderr, "DemoInstall: %s\n", E.what());
        return 1;
    }
    return 0;
}
