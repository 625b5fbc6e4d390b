#include "DemoGameInstall.h"

#include <filesystem>
#include <stdexcept>

#include "PluginList.h"
#include "com/ComObj.h"
#include "maker/Quillet.h"
#include "win/WinRegistry.h"

namespace demo {

namespace fs = std::filesystem;

void InstallDemoGame(const std::string &Folder, const std::string &Library)
{
    const fs::path root(Folder);
    const fs::path dir = root / "Games" / "Demo";
    fs::create_directories(dir);
    const fs::path target = dir / "libdemo.so";
    fs::copy_file(Library, target, fs::copy_options::overwrite_existing);
    // Only its owner may change a library the client loads.
    fs::permissions(target, fs::perms(0755));

    // The game's version file (version 1).
    if (maker::WriteVersionFile((dir / "Plinth.dll").string(), 1, 0) != maker::qltOk)
        throw std::runtime_error("cannot write the demo game's version file");

    // The registry names the library in the installation's path style.
    win::TRegistryStore registry((root / "Registry.dat").string());
    const std::string clsid = DemoGameClassId;
    const std::string key = "\\CLSID\\" + clsid;
    if (!registry.CreateKey(win::HKEY_CLASSES_ROOT, key) ||
        !registry.WriteValue(win::HKEY_CLASSES_ROOT, key + "\\InprocServer32", "",
                             win::TRegValue::Str(fs::absolute(root).string() + "\\Games\\Demo\\libdemo.so")))
        throw std::runtime_error("cannot write the registry entry of the demo game");

    // The installed-plug-in list with the digest of what was installed.
    const std::string digest = com::FileSha256(target.string());
    if (digest.empty())
        throw std::runtime_error("cannot read " + target.string());
    TPluginList list;
    const std::string listFile = (root / "Tesset.dll").string();
    list.LoadFromFile(listFile);
    list.Set({clsid, "Games\\Demo\\libdemo.so", digest});
    if (!list.SaveToFile(listFile))
        throw std::runtime_error("cannot write " + listFile);
}

} // namespace demo
