// SkinArt FOLDER: draws every registered family's images and writes them as
// PNG or BMP files into FOLDER (created when missing; image files left there
// by an earlier run are removed first, so a dropped image does not linger).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "SkinArt.h"

int main(int Argc, char **Argv)
{
    if (Argc != 2) {
        std::fprintf(stderr, "usage: SkinArt FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    try {
        const fs::path Folder(Argv[1]);
        const std::vector<art::TArtImage> Images = art::PaintAllArt();
        fs::create_directories(Folder);
        for (const fs::directory_entry &E : fs::directory_iterator(Folder))
            if (E.is_regular_file() && (E.path().extension() == ".png" || E.path().extension() == ".bmp"))
                fs::remove(E.path());
        for (const art::TArtImage &I : Images) {
            const std::string Bytes = art::EncodeArtImage(I);
            std::ofstream Out(Folder / I.FileName, std::ios::binary | std::ios::trunc);
            Out.write(Bytes.data(), std::streamsize(Bytes.size()));
            if (!Out)
                throw std::runtime_error("cannot write " + (Folder / I.FileName).string());
        }
        std::printf("SkinArt: %zu images in %zu families\n", Images.size(), art::ArtFamilies().size());
        return 0;
    } catch (const std::exception &E) {
        std::fprintf(stderr, "SkinArt: %s\n", E.what());
        return 1;
    }
}
