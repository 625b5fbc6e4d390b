// The fixed server lists (Login, GameList, Bulletin) read from the server
// list file, one selected entry per list, and the turning of an entry into a
// UDP or TCP address.
//
// The file is an ini file with one section per list; every line of a section
// is one entry, "Name=host:udpport:tcpport". User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ZnWinSock.h"
#include "ZuContainers.h"

namespace zu {

class TServerAddress : public vcl::TObject
{
public:
    TServerAddress() = default;
    TServerAddress(std::string AName, std::string AHost, int32_t AUdpPort, int32_t ATcpPort);

    std::string Name;   // the entry's key in the file, shown to the player
    std::string Host;   // host name or dotted IPv4 address
    std::string IPText; // resolved address, empty until resolved
    int32_t UdpPort = 0;
    int32_t TcpPort = 0;

    // Resolves Host on the first call that finds IPText empty; a failed
    // resolution leaves it empty, so the next call tries again.
    std::string GetIPText();
    // IP 0 when the host cannot be resolved.
    void GetUdpAddr(TNetAddr &Addr);
    void GetTcpAddr(TNetAddr &Addr);
};

// Splits "host:udp:tcp". True when there are exactly three parts and both
// ports are numbers that fit a port (0..65535); a numeric port that is not a
// whole number gives 0.
bool ParseServerEntry(std::string_view Text, std::string &Host, int32_t &UdpPort, int32_t &TcpPort);

class TServerAddrList : public TCustomObjectList
{
public:
    TServerAddrList();

    TServerAddress *GetItem(int Index) const;
    int32_t SelectedIndex = -1;

    // The selected entry; raises "未选定服务器。" when nothing valid is
    // selected (an empty list, or an index left past the end by a reload).
    TServerAddress *GetSelected() const;
    // Clamped into 0..Count-1; an empty list gets -1.
    void SetSelectedIndex(int Index);
    // Replaces the entries by those of Section of the ini file FileName (a
    // full path); lines that do not parse are skipped. SelectedIndex stays.
    void LoadSection(const std::string &FileName, const std::string &Section);
    void AddEntry(TServerAddress *Entry);
};

class TServerAddrManager
{
public:
    TServerAddrManager();
    ~TServerAddrManager();
    TServerAddrManager(const TServerAddrManager &) = delete;
    TServerAddrManager &operator=(const TServerAddrManager &) = delete;

    TServerAddrList &Login() { return *FLogin; }
    TServerAddrList &GameList() { return *FGameList; }
    TServerAddrList &Bulletin() { return *FBulletin; }

    // FileName is taken from the installation folder.
    void LoadServerList(const std::string &FileName);
    void SelectFirst();

private:
    std::unique_ptr<TServerAddrList> FLogin;
    std::unique_ptr<TServerAddrList> FGameList;
    std::unique_ptr<TServerAddrList> FBulletin;
};

// The name look-up the entries use (ResolveHostIP by default). Tests replace
// it so that names resolve without leaving the machine; an empty function
// restores the default. Returns the previous one.
using THostResolver = std::function<std::string(std::string_view Host)>;
THostResolver SetHostResolver(THostResolver Resolver);

} // namespace zu
