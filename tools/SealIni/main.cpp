// SealIni IN OUT: seals the ini text of file IN with the build's seal key
// into file OUT (created with mode 0600), as the client's sealed settings
// files hold it. "-" as IN reads standard input.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sys/stat.h>

#include "ZuEncrypt.h"

int main(int Argc, char **Argv)
{
    if (Argc != 3) {
        std::fprintf(stderr, "usage: SealIni IN OUT\n");
        return 2;
    }
    std::string text;
    if (std::string(Argv[1]) == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(Argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "SealIni: cannot read %s\n", Argv[1]);
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string sealed = zu::SealText(text);
    std::ofstream out(Argv[2], std::ios::binary | std::ios::trunc);
    out.write(sealed.data(), std::streamsize(sealed.size()));
    out.close();
    if (!out || ::chmod(Argv[2], 0600) != 0) {
        std::fprintf(stderr, "SealIni: cannot write %s\n", Argv[2]);
        return 1;
    }
    return 0;
}
