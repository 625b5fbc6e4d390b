/*
 * Loads named server entries from an ini file into three lists and turns an entry into a network
 * address when one is asked for. LoadServerList fills the lists, SelectFirst then gives each a
 * selection, and GetSelected hands out the chosen entry. Host names are resolved late: the first
 * address request goes through Resolve and keeps the text in IPText for later ones.
 */
#include "ZnServerAddr.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "ZuPubUtils.h"
#include "vcl/Classes.h"
#include "vcl/IniFiles.h"
#include "win/WinFiles.h"

namespace zu {

namespace {

// Built on first use and empty until SetHostResolver stores a function; while it is empty,
// ResolveHostIP does the work.
THostResolver &Resolver()
{
    static THostResolver R;
    return R;
}

std::string Resolve(std::string_view Host)
{
    // An IPv4 text is used as it stands, without any look-up.
    if (IsIPAddress(Host))
        return ResolveHostIP(Host);
    if (Resolver())
        return Resolver()(Host);
    return ResolveHostIP(Host);
}

// A port part already known to be numeric, read as an integer: 0 for a
// number that is written otherwise ("1e3", "80.5"); false for an integer
// that cannot be a port at all.
bool PortValue(const std::string &Text, int32_t &Port)
{
    int32_t v = 0;
    if (!vcl::TryStrToInt(Text, v)) {
        Port = 0;
        return true;
    }
    if (v < 0 || v > 65535)
        return false;
    Port = v;
    return true;
}

} // namespace

// Entries that already hold an IPText keep it; a new resolver only affects look-ups still to come.
THostResolver SetHostResolver(THostResolver NewResolver)
{
    THostResolver old = std::move(Resolver());
    Resolver() = std::move(NewResolver);
    return old;
}

// ---------------------------------------------------------------- TServerAddress

TServerAddress::TServerAddress(std::string AName, std::string AHost, int32_t AUdpPort, int32_t ATcpPort)
    : Name(std::move(AName)), Host(std::move(AHost)), UdpPort(AUdpPort), TcpPort(ATcpPort)
{
}

std::string TServerAddress::GetIPText()
{
    if (IPText.empty())
        IPText = Resolve(Host);
    return IPText;
}

void TServerAddress::GetUdpAddr(TNetAddr &Addr)
{
    Addr.IP = StrToIP(GetIPText());
    Addr.Port = static_cast<uint32_t>(UdpPort);
}

void TServerAddress::GetTcpAddr(TNetAddr &Addr)
{
    Addr.IP = StrToIP(GetIPText());
    Addr.Port = static_cast<uint32_t>(TcpPort);
}

bool ParseServerEntry(std::string_view Text, std::string &Host, int32_t &UdpPort, int32_t &TcpPort)
{
    vcl::TStringList parts;
    SplitText(Text, ':', &parts);
    // The count is tested first because the next two tests index parts 1 and 2. "host:5000:6000"
    // passes; "host:5000" gives two parts and fails. The caller's variables are written only after
    // every test has passed.
    if (parts.Count() != 3 || !IsNumeric(parts[1]) || !IsNumeric(parts[2]))
        return false;
    // Ports beyond 0..65535 would be cut to another port on the wire.
    int32_t udp = 0, tcp = 0;
    if (!PortValue(parts[1], udp) || !PortValue(parts[2], tcp))
        return false;
    Host = parts[0];
    UdpPort = udp;
    TcpPort = tcp;
    return true;
}

// ---------------------------------------------------------------- TServerAddrList

TServerAddrList::TServerAddrList() : TCustomObjectList(false, true) {}

TServerAddress *TServerAddrList::GetItem(int Index) const
{
    return static_cast<TServerAddress *>(TCustomObjectList::GetItem(Index));
}

TServerAddress *TServerAddrList::GetSelected() const
{
    if (SelectedIndex < 0 || SelectedIndex >= Count())
        throw vcl::Exception("未选定服务器。");
    return GetItem(SelectedIndex);
}

void TServerAddrList::SetSelectedIndex(int Index)
{
    // The upper bound comes first so that an empty list works: 0 becomes -1 here and stays -1
    // below. With three entries, 7 becomes 2 and -5 becomes 0.
    if (Index >= Count())
        Index = Count() - 1;
    if (Index < 0)
        Index = Count() > 0 ? 0 : -1;
    SelectedIndex = Index;
}

void TServerAddrList::AddEntry(TServerAddress *Entry)
{
    Add(Entry, true);
}

void TServerAddrList::LoadSection(const std::string &FileName, const std::string &Section)
{
    Clear();
    vcl::TIniFile ini(FileName);
    vcl::TStringList names;
    ini.ReadSection(Section, &names);
    for (int i = 0; i < names.Count(); ++i) {
        const std::string name = names[i];
        std::string host;
        int32_t udp = 0, tcp = 0;
        if (ParseServerEntry(ini.ReadString(Section, name, ""), host, udp, tcp))
            AddEntry(new TServerAddress(name, host, udp, tcp));
    }
}

// ---------------------------------------------------------------- TServerAddrManager

TServerAddrManager::TServerAddrManager()
    : FLogin(std::make_unique<TServerAddrList>()), FGameList(std::make_unique<TServerAddrList>()),
      FBulletin(std::make_unique<TServerAddrList>())
{
}

TServerAddrManager::~TServerAddrManager() = default;

void TServerAddrManager::LoadServerList(const std::string &FileName)
{
    // The two texts are joined as they stand, so the path separator has to come from one of them.
    const std::string full = win::GetInstallDir() + FileName;
    FLogin->LoadSection(full, "Login");
    FGameList->LoadSection(full, "GameList");
    FBulletin->LoadSection(full, "Bulletin");
}

void TServerAddrManager::SelectFirst()
{
    // Needs the lists loaded first: on an empty list the index is clamped to -1, and a later load
    // does not raise it.
    FLogin->SetSelectedIndex(0);
    FGameList->SetSelectedIndex(0);
    FBulletin->SetSelectedIndex(0);
}

} // namespace zu
