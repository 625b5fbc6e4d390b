// SkinPacker KEYS-FOLDER OUT-FILE [IMAGE-FOLDER...]: packs a skin source
// folder into a skin container (see SkinPack.h).
#include <cstdio>
#include <exception>

#include "SkinPack.h"

int main(int Argc, char **Argv)
{
    if (Argc < 3) {
        std::fprintf(stderr, "usage: SkinPacker KEYS-FOLDER OUT-FILE [IMAGE-FOLDER...]\n");
        return 2;
    }
    try {
        skinpack::PackSkin(Argv[1], std::vector<std::string>(Argv + 3, Argv + Argc), Argv[2]);
        return 0;
    } catch (const std::exception &E) {
        std::fprintf(stderr, "SkinPacker: %s\n", E.what());
        return 1;
    }
}
