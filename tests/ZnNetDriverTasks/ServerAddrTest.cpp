// Server lists: ServerList.ini texts against the loaded lists, the selection
// rules and the addresses the entries give.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "ZnServerAddr.h"
#include "win/WinFiles.h"

using namespace zu;

namespace {

// Names resolve through this table only, so no look-up leaves the machine.
class FakeResolver
{
public:
    // Puts its own look-up in place of the current one and keeps that for the destructor. The
    // function captures this, so the object must stay where it is while installed. Calls counts a
    // look-up before the table is searched, so failures count as well; a name not in Table gives
    // an empty string, which stands for a failed look-up.
    FakeResolver()
    {
        FPrevious = SetHostResolver([this](std::string_view Host) {
            ++Calls[std::string(Host)];
            auto it = Table.find(std::string(Host));
            return it == Table.end() ? std::string() : it->second;
        });
    }
    ~FakeResolver() { SetHostResolver(FPrevious); }
    std::map<std::string, std::string> Table{{"game.example", "127.0.0.2"}, {"login.example", "127.0.0.3"}};
    std::map<std::string, int> Calls;

private:
    THostResolver FPrevious;
};

// Makes a fresh temporary directory the install directory, which is where the bare name
// "ServerList.ini" is looked for. The old directory is put back in TearDown, before FDir itself
// goes.
class ServerAddrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldDir = win::GetInstallDir();
        win::SetInstallDir(FDir.Path());
    }
    void TearDown() override { win::SetInstallDir(FOldDir); }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next load.
    void Write(const std::string &Text) { std::ofstream(FDir.File("ServerList.ini"), std::ios::binary) << Text; }
    // Flattens a list to "Name=Host:UdpPort:TcpPort" texts, so that one comparison covers content,
    // count and order.
    static std::vector<std::string> Entries(TServerAddrList &List)
    {
        std::vector<std::string> out;
        for (int i = 0; i < List.Count(); ++i) {
            TServerAddress *a = List.GetItem(i);
            out.push_back(a->Name + "=" + a->Host + ":" + std::to_string(a->UdpPort) + ":" +
                          std::to_string(a->TcpPort));
        }
        return out;
    }
    kit::TempDir FDir;
    std::string FOldDir;
};

// One ini text and the entries expected in each of the three lists, in the form Entries gives.
struct ListCase
{
    const char *Label;
    const char *Ini;
    std::vector<std::string> Login, GameList, Bulletin;
};

TEST_F(ServerAddrTest, LoadsTableOfFiles)
{
    // Two kinds of bad port differ: "6x" is no number at all and drops the entry, while 5000.5 is
    // a number but not a whole one, so the entry stays with port 0. The range check takes in both
    // ends, as 65535 and 0 in one entry show.
    const std::vector<ListCase> cases = {
        {"all three",
         "[Login]\nMain=10.0.0.1:5000:6000\nBackup=game.example:5001:6001\n"
         "[GameList]\nG=10.0.0.2:7000:7001\n[Bulletin]\nB=10.0.0.3:8000:8001\n",
         {"Main=10.0.0.1:5000:6000", "Backup=game.example:5001:6001"},
         {"G=10.0.0.2:7000:7001"},
         {"B=10.0.0.3:8000:8001"}},
        {"missing sections", "[Login]\nMain=10.0.0.1:5000:6000\n", {"Main=10.0.0.1:5000:6000"}, {}, {}},
        {"empty file", "", {}, {}, {}},
        {"two or four parts skipped",
         "[Login]\nA=10.0.0.1:5000\nB=10.0.0.1:5000:6000:7000\nC=10.0.0.1:5000:6000\n",
         {"C=10.0.0.1:5000:6000"},
         {},
         {}},
        {"ports that are not numbers skipped",
         "[GameList]\nA=h:abc:6000\nB=h:5000:\nC=h::6000\nD=h:5000:6x\nE=h:5000:6000\n",
         {},
         {"E=h:5000:6000"},
         {}},
        {"ports outside 0..65535 skipped",
         "[Bulletin]\nA=h:70000:6000\nB=h:5000:-1\nC=h:65535:0\n",
         {},
         {},
         {"C=h:65535:0"}},
        {"a numeric port that is not whole gives 0", "[Login]\nA=h:5000.5:6000\n", {"A=h:0:6000"}, {}, {}},
        {"order of the file kept, GBK names",
         "[Login]\nzeta=h:1:2\n电信=h:3:4\nalpha=h:5:6\n",
         {"zeta=h:1:2", "电信=h:3:4", "alpha=h:5:6"},
         {},
         {}},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.Label);
        Write(c.Ini);
        // A new manager for each case, so no selection or entry carries over from the one before.
        TServerAddrManager m;
        m.LoadServerList("ServerList.ini");
        EXPECT_EQ(Entries(m.Login()), c.Login);
        EXPECT_EQ(Entries(m.GameList()), c.GameList);
        EXPECT_EQ(Entries(m.Bulletin()), c.Bulletin);
        // Loading alone selects nothing.
        EXPECT_EQ(m.Login().SelectedIndex, -1);
        // Picks entry 0 where there is one and leaves an empty list at -1.
        m.SelectFirst();
        EXPECT_EQ(m.Login().SelectedIndex, c.Login.empty() ? -1 : 0);
        EXPECT_EQ(m.GameList().SelectedIndex, c.GameList.empty() ? -1 : 0);
        EXPECT_EQ(m.Bulletin().SelectedIndex, c.Bulletin.empty() ? -1 : 0);
    }
}

TEST_F(ServerAddrTest, MissingFileGivesEmptyListsAndGetSelectedRaises)
{
    // No Write comes first: the directory is new for this test, so the load finds no file and must
    // end quietly with empty lists.
    TServerAddrManager m;
    m.LoadServerList("ServerList.ini");
    m.SelectFirst();
    EXPECT_EQ(m.Login().Count(), 0);
    try {
        // SelectFirst left the index at -1, and GetSelected answers that with an exception rather
        // than a null pointer. The message is compared byte for byte.
        m.Login().GetSelected();
        FAIL() << "no exception";
    } catch (const vcl::Exception &e) {
        EXPECT_EQ(std::string(e.Message()), "未选定服务器。") << kit::Utf8(e.Message());
    }
}

TEST_F(ServerAddrTest, SelectionIsClamped)
{
    Write("[Login]\nA=h:1:2\nB=h:3:4\nC=h:5:6\n");
    TServerAddrManager m;
    m.LoadServerList("ServerList.ini");
    // Pairs of index given and index stored. With three entries the range is 0 to 2, so 7 and 3
    // become 2 and -5 becomes 0.
    const std::vector<std::pair<int, int>> table = {{7, 2}, {-5, 0}, {1, 1}, {3, 2}, {0, 0}};
    for (auto [in, want] : table) {
        m.Login().SetSelectedIndex(in);
        EXPECT_EQ(m.Login().SelectedIndex, want) << in;
    }
    m.Login().SetSelectedIndex(2);
    EXPECT_EQ(m.Login().GetSelected()->Name, "C");
}

TEST_F(ServerAddrTest, ReloadKeepsSelectedIndexEvenPastTheEnd)
{
    Write("[Login]\nA=h:1:2\nB=h:3:4\nC=h:5:6\n");
    TServerAddrManager m;
    m.LoadServerList("ServerList.ini");
    m.Login().SetSelectedIndex(2);
    Write("[Login]\nX=h:1:2\n");
    // Loading replaces the entries but leaves the index alone: 2 was valid for three entries and
    // now points past the single one. GetSelected checks it against the new count and raises,
    // until a new selection is made.
    m.LoadServerList("ServerList.ini");
    ASSERT_EQ(m.Login().Count(), 1);
    EXPECT_EQ(m.Login().SelectedIndex, 2);
    EXPECT_THROW(m.Login().GetSelected(), vcl::Exception);
    m.SelectFirst();
    EXPECT_EQ(m.Login().GetSelected()->Name, "X");
}

TEST_F(ServerAddrTest, AddressesOfEntries)
{
    FakeResolver resolver;
    Write("[Login]\nIp=127.0.0.9:5000:6000\nName=game.example:5001:6001\nNone=nowhere.example:5002:6002\n");
    TServerAddrManager m;
    m.LoadServerList("ServerList.ini");
    ASSERT_EQ(m.Login().Count(), 3);

    TNetAddr a;
    m.Login().GetItem(0)->GetUdpAddr(a);
    EXPECT_EQ(a.IP, 0x7F000009u);
    EXPECT_EQ(a.Port, 5000u);
    m.Login().GetItem(0)->GetTcpAddr(a);
    EXPECT_EQ(a.Port, 6000u);
    // Uses count() because operator[] would add the very key whose absence is checked.
    EXPECT_EQ(resolver.Calls.count("127.0.0.9"), 0u) << "an IPv4 text is never looked up";

    TServerAddress *named = m.Login().GetItem(1);
    named->GetTcpAddr(a);
    EXPECT_EQ(a.IP, 0x7F000002u);
    EXPECT_EQ(a.Port, 6001u);
    named->GetUdpAddr(a);
    // The TCP call did the look-up and left the result in IPText; the UDP call took it from there,
    // so the count stays at 1.
    EXPECT_EQ(resolver.Calls["game.example"], 1) << "a resolved name is kept";
    EXPECT_EQ(named->IPText, "127.0.0.2");

    TServerAddress *none = m.Login().GetItem(2);
    // A failed look-up gives IP 0 but still fills in the port, so a caller has to test the IP.
    // IPText stays empty, which is why the next call looks the name up again.
    none->GetUdpAddr(a);
    EXPECT_EQ(a.IP, 0u);
    EXPECT_EQ(a.Port, 5002u);
    EXPECT_TRUE(none->IPText.empty());
    // A failed look-up is tried again next time.
    resolver.Table["nowhere.example"] = "127.0.0.4";
    none->GetUdpAddr(a);
    EXPECT_EQ(a.IP, 0x7F000004u);
    // One failed look-up and one that succeeded.
    EXPECT_EQ(resolver.Calls["nowhere.example"], 2);
}

TEST_F(ServerAddrTest, LocalhostResolvesThroughTheSystem)
{
    // No FakeResolver is installed here, so the name goes through the resolver in force by
    // default.
    TServerAddress a("L", "localhost", 1, 2);
    EXPECT_EQ(a.GetIPText().substr(0, 4), "127.");
}

TEST_F(ServerAddrTest, ParseServerEntryTable)
{
    struct Case
    {
        const char *Text;
        bool Ok;
        const char *Host;
        int32_t Udp, Tcp;
    };
    // One trailing colon adds no part, so "h:1:2:" passes where "h:1:2:3" fails, and an empty host
    // is accepted. Ports may have a blank in front and leading zeros are decimal (080 is 80).
    // Forms such as 1e3 and 1.0 count as numbers but give 0, even though their value is whole.
    const Case cases[] = {
        {"h:1:2", true, "h", 1, 2},      {"h:1", false, "", 0, 0},       {"h:1:2:", true, "h", 1, 2},
        {":1:2", true, "", 1, 2},        {"h:1:2:3", false, "", 0, 0},   {"h: 1:2", true, "h", 1, 2},
        {"h:1e3:2", true, "h", 0, 2},    {"h:080:1.0", true, "h", 80, 0}, {"h:65536:2", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const Case &c : cases) {
        std::string host = "?";
        // The outputs are compared for accepted texts only, so what a refused text leaves in them
        // is not laid down here.
        int32_t udp = -7, tcp = -7;
        EXPECT_EQ(ParseServerEntry(c.Text, host, udp, tcp), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(host, c.Host) << c.Text;
            EXPECT_EQ(udp, c.Udp) << c.Text;
            EXPECT_EQ(tcp, c.Tcp) << c.Text;
        }
    }
}

} // namespace
