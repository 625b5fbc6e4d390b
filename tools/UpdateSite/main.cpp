// UpdateSite SITE-FOLDER INSTALL-FOLDER UNPACKER: the demo's update site.
//
// Makes a fresh signing key pair (the private half lives only in this run),
// puts the public half and the unpacker into the installation, and writes
// into the site the signed hall version list with the unpacker (version 1),
// a step package from hall version 1 to 2 and the full package of version 2,
// at the addresses the demo web server serves them under
// http://127.0.0.1:18080/update/. The demo card game the installation holds
// (version 1) gets its own signed list there too ("Games/Demo.ini"), naming
// its version 2: the same plug-in library with the game's version file at 2.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "UpdateSite.h"
#include "maker/UpdatePackage.h"
#include "maker/UpdateSign.h"

namespace fs = std::filesystem;

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: UpdateSite SITE-FOLDER INSTALL-FOLDER UNPACKER\n");
        return 2;
    }
    const std::string Site = argv[1], Install = argv[2];
    std::ifstream In(argv[3], std::ios::binary);
    const std::string Unpacker((std::istreambuf_iterator<char>(In)), {});
    std::string Private, Public;
    if (Unpacker.empty() || !maker::GenerateUpdateKeyPair(Private, Public)) {
        std::fprintf(stderr, "UpdateSite: no unpacker or no key pair\n");
        return 1;
    }
    std::error_code Ec;
    fs::remove_all(Site, Ec);
    const std::string Base = "http://127.0.0.1:18080/update/";
    // What version 2 of the demo hall brings.
    const std::vector<maker::TPackageFile> Files = {
        {"Notes/Hall2.txt", 0644, "Demo hall version 2: the update ran before the log-in.\n"}};
    const std::vector<maker::TPackageVersion> Version = {{"LobbyStamp.dll", 2}};
    updatesite::THallList List;
    List.Unpacker = {1, Base + "Pallor", Unpacker};
    List.Full = {2, Base + "Full.upd", maker::BuildPackage(Files, Version)};
    List.Steps = {{1, Base + "Step1.upd", maker::BuildPackage(Files, Version)}};
    bool Ok = updatesite::WriteFile(Site + "/Pallor", Unpacker) &&
              updatesite::WriteFile(Site + "/Full.upd", List.Full.Bytes) &&
              updatesite::WriteFile(Site + "/Step1.upd", List.Steps[0].Bytes) &&
              updatesite::WriteSigned(Site + "/Upgrade.ini", List.Text(), Private) &&
              updatesite::WriteFile(Install + "/" + maker::UpdateKeyFileName, maker::BytesToHex(Public) + "\n") &&
              updatesite::WriteFile(Install + "/Pallor", Unpacker);
    fs::permissions(Install + "/Pallor", fs::perms(0755), Ec);

    // The demo card game's version 2.
    std::ifstream LibraryIn(Install + "/Games/Demo/libdemo.so", std::ios::binary);
    const std::string Library((std::istreambuf_iterator<char>(LibraryIn)), {});
    if (Library.empty()) {
        std::fprintf(stderr, "UpdateSite: no demo game in the installation\n");
        return 1;
    }
    const std::vector<maker::TPackageFile> GameFiles = {
        {"Games/Demo/libdemo.so", 0755, Library},
        {"Games/Demo/Game2.txt", 0644, "Demo card game version 2: installed before its area opened.\n"}};
    const std::vector<maker::TPackageVersion> GameVersion = {{"Games/Demo/Plinth.dll", 2}};
    updatesite::TGameList Game;
    Game.HallMinVersion = 1;
    Game.GameDllMd5 = updatesite::Md5HexUpper(Library);
    Game.GameDll = "Games\\Demo\\libdemo.so";
    Game.GameDllSha256 = maker::Sha256Hex(Library);
    Game.Files.Full = {2, Base + "Games/DemoFull.upd", maker::BuildPackage(GameFiles, GameVersion)};
    Game.Files.Steps = {{1, Base + "Games/DemoStep1.upd", maker::BuildPackage(GameFiles, GameVersion)}};
    Ok = Ok && updatesite::WriteFile(Site + "/Games/DemoFull.upd", Game.Files.Full.Bytes) &&
         updatesite::WriteFile(Site + "/Games/DemoStep1.upd", Game.Files.Steps[0].Bytes) &&
         updatesite::WriteSigned(Site + "/Games/Demo.ini", Game.Text(), Private);
    if (!Ok || Ec) {
        std::fprintf(stderr, "UpdateSite: cannot write the site or the installation\n");
        return 1;
    }
    return 0;
}
