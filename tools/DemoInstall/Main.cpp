// DemoInstall FOLDER SKIN: writes the demo installation folder FOLDER, with
// the packed default skin SKIN copied into it.
#include <cstdio>
#include <exception>

#include "DemoInstall.h"

int main(int Argc, char **Argv)
{
    if (Argc != 3) {
        std::fprintf(stderr, "usage: DemoInstall FOLDER SKIN\n");
        return 2;
    }
    try {
        demo::MakeDemoInstall(Argv[1], Argv[2]);
    } catch (const std::exception &E) {
        std::fprintf(stderr, "DemoInstall: %s\n", E.what());
        return 1;
    }
    return 0;
}
