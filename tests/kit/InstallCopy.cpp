// The demo installation's copies; see InstallCopy.h.
#include "InstallCopy.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestUtil.h"
#include "maker/Quillet.h"

namespace kit {

namespace {

// Every From in the file File becomes To.
void ReplaceAll(const std::string &File, const std::string &From, const std::string &To)
{
    std::string text = ReadAll(File);
    for (size_t at = text.find(From); at != std::string::npos; at = text.find(From, at + To.size()))
        text.replace(at, From.size(), To);
    std::ofstream(File, std::ios::trunc | std::ios::binary) << text;
}

} // namespace

bool CopyDemoInstall(const std::string &From, const std::string &To)
{
    std::error_code error;
    std::filesystem::copy(From, To, std::filesystem::copy_options::recursive, error);
    return !error;
}

void PointDemoInstall(const std::string &From, const std::string &Install, int UdpPort, int TcpPort, int WebPort,
                      bool NewPlayer, int ExchangePort)
{
    ReplaceAll(Install + "/Urls.ini", "127.0.0.1:18080/", "127.0.0.1:" + std::to_string(WebPort) + "/");
    if (ExchangePort > 0)
        ReplaceAll(Install + "/Urls.ini", "127.0.0.1:15002/", "127.0.0.1:" + std::to_string(ExchangePort) + "/");
    // The registry names the demo game's library by its absolute path, and
    // the client takes a game's files only from inside its own installation.
    ReplaceAll(Install + "/Registry.dat", From, Install);
    maker::WriteVersionFile(Install + "/LobbyStamp.dll", 2, 1);
    maker::WriteVersionFile(Install + "/Games/Demo/Plinth.dll", 2, 0);
    const std::string entry = "Local=127.0.0.1:" + std::to_string(UdpPort) + ":" + std::to_string(TcpPort) + "\r\n";
    std::ofstream(Install + "/ServerList.ini", std::ios::trunc)
        << "[Login]\r\n" << entry << "[GameList]\r\n" << entry << "[Bulletin]\r\n" << entry;
    if (!NewPlayer) {
        const std::string guide = Install + "/Skin/PopShortcut/Config.ini";
        std::string text = ReadAll(guide);
        const size_t at = text.find("PopShortcut=1");
        if (at != std::string::npos)
            text.replace(at, 13, "PopShortcut=0");
        std::ofstream(guide, std::ios::trunc | std::ios::binary) << text;
    }
}

} // namespace kit
