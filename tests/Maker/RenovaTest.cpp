// The update runtime's instance roster and update mark: per installation
// folder and tag, shared between processes, with entries of dead processes
// dropping out by themselves.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

#include "TestUtil.h"
#include "maker/MakerProcess.h"
#include "maker/Renova.h"

extern char **environ;

namespace {

using namespace maker;

std::string HexOf(const std::string &S)
{
    std::string Out;
    char Buf[3];
    for (unsigned char C : S) {
        std::snprintf(Buf, sizeof Buf, "%02x", C);
        Out += Buf;
    }
    return Out;
}

std::string Line(const char *Kind, const TProcessIdentity &Id, uint64_t Value)
{
    std::ostringstream Out;
    Out << Kind << ' ' << Id.Pid << ' ' << Id.StartTime << ' ' << Value << ' ' << HexOf(Id.Program) << '\n';
    return Out.str();
}

// A process that lives until the object goes (cat waiting on its input).
class LiveChild
{
public:
    LiveChild()
    {
        int Fds[2];
        EXPECT_EQ(::pipe(Fds), 0);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, Fds[0], 0);
        posix_spawn_file_actions_addclose(&Actions, Fds[1]);
        char Prog[] = "/bin/cat";
        char *Argv[] = {Prog, nullptr};
        EXPECT_EQ(posix_spawn(&FPid, Prog, &Actions, nullptr, Argv, environ), 0);
        posix_spawn_file_actions_destroy(&Actions);
        ::close(Fds[0]);
        FInput = Fds[1];
        // The identity is readable as soon as the process exists.
        EXPECT_TRUE(ProcessIdentityOf(FPid, FId));
    }
    ~LiveChild() { End(); }
    void End()
    {
        EndUncollected();
        if (FPid > 0) {
            int Status = 0;
            ::waitpid(FPid, &Status, 0);
            FPid = -1;
        }
    }
    // Ends the process and waits for its end without collecting it: it
    // stays a zombie (its id and start time still readable) until End.
    void EndUncollected()
    {
        if (FInput >= 0) {
            ::close(FInput);
            FInput = -1;
            siginfo_t Info{};
            ::waitid(P_PID, static_cast<id_t>(FPid), &Info, WEXITED | WNOWAIT);
        }
    }
    const TProcessIdentity &Id() const { return FId; }

private:
    pid_t FPid = -1;
    int FInput = -1;
    TProcessIdentity FId;
};

class RenovaTest : public ::testing::Test
{
protected:
    void SetUp() override { RnvReset(); }
    void TearDown() override { RnvReset(); }

    void Open(const std::string &Tag = "GameHall")
    {
        std::string Home = Dir.Path() + "/";
        ASSERT_EQ(RnvSetHome(Home.data(), static_cast<int32_t>(Home.size())), rnvOk);
        ASSERT_EQ(RnvSetTag(Tag.data(), static_cast<int32_t>(Tag.size())), rnvOk);
        ASSERT_EQ(RnvOpenRoster(), rnvOk);
    }

    std::string Hosts()
    {
        char Buf[RnvHostWindowsBufferSize];
        uint16_t Length = 0xFFFF;
        EXPECT_EQ(RnvGetHostWindows(Buf, sizeof Buf, Length), rnvOk);
        return std::string(Buf, Length);
    }

    void Put(const std::string &Text) { ASSERT_EQ(RnvPutHostWindows(Text.data(), static_cast<int32_t>(Text.size())), rnvOk); }

    int32_t Refreshing()
    {
        int32_t State = -1;
        EXPECT_EQ(RnvIsRefreshing(State), rnvOk);
        return State;
    }

    void AppendToRoster(const std::string &Text)
    {
        std::ofstream Out(RnvRosterPath(), std::ios::app);
        Out << Text;
    }

    kit::TempDir Dir;
};

TEST_F(RenovaTest, EveryCallNeedsHomeTagAndOpenRoster)
{
    char Buf[16];
    uint16_t Length = 7;
    EXPECT_EQ(RnvOpenRoster(), rnvNoHome);
    EXPECT_EQ(RnvGetHostWindows(Buf, sizeof Buf, Length), rnvNoHome);
    EXPECT_EQ(Length, 0);
    std::string Missing = Dir.Path() + "/nothing-here/";
    EXPECT_EQ(RnvSetHome(Missing.data(), static_cast<int32_t>(Missing.size())), rnvNoHome);
    std::string Home = Dir.Path();
    ASSERT_EQ(RnvSetHome(Home.data(), static_cast<int32_t>(Home.size())), rnvOk);
    EXPECT_EQ(RnvMarkRefreshing(1), rnvNoTag);
    ASSERT_EQ(RnvSetTag("Hall", 4), rnvOk);
    EXPECT_EQ(RnvMarkRefreshing(1), rnvNotOpen);
    int32_t State = 5;
    EXPECT_EQ(RnvIsRefreshing(State), rnvNotOpen);
    EXPECT_EQ(State, 0);
    EXPECT_EQ(RnvOpenRoster(), rnvOk);
    EXPECT_EQ(RnvMarkRefreshing(1), rnvOk);
}

TEST_F(RenovaTest, ReadAppendWriteRegistersThisInstance)
{
    Open();
    EXPECT_EQ(Hosts(), "");
    Put("65538");
    EXPECT_EQ(Hosts(), "65538");
    // Writing again replaces this process's entries rather than adding to them.
    Put("65538,70000");
    EXPECT_EQ(Hosts(), "65538,70000");
    Put("");
    EXPECT_EQ(Hosts(), "");
}

TEST_F(RenovaTest, UpdateMarkFollowsMarkingAndReadsZeroAfterTheMarkerDied)
{
    Open();
    EXPECT_EQ(Refreshing(), 0);
    ASSERT_EQ(RnvMarkRefreshing(1), rnvOk);
    EXPECT_EQ(Refreshing(), 1);
    ASSERT_EQ(RnvMarkRefreshing(0), rnvOk);
    EXPECT_EQ(Refreshing(), 0);

    LiveChild Updater;
    AppendToRoster(Line("mark", Updater.Id(), 1));
    EXPECT_EQ(Refreshing(), 1);
    // An update that crashed must not block every later start.
    Updater.End();
    EXPECT_EQ(Refreshing(), 0);
}

TEST_F(RenovaTest, OtherLiveInstancesKeepTheirEntriesAndDeadOnesDropOut)
{
    Open();
    LiveChild Other, Gone;
    AppendToRoster(Line("host", Other.Id(), 65538));
    AppendToRoster(Line("host", Gone.Id(), 90000));
    EXPECT_EQ(Hosts(), "65538,90000");
    Gone.End();
    EXPECT_EQ(Hosts(), "65538");

    // The other instance may hold the same handle number as ours: both stay.
    Put("65538,65538");
    EXPECT_EQ(Hosts(), "65538,65538");
    // Writing a list without the other's handle does not unregister it.
    Put("");
    EXPECT_EQ(Hosts(), "65538");
    Other.End();
    EXPECT_EQ(Hosts(), "");
}

// The hall an update restarts starts the moment the old one ended, before
// whoever started the old one has collected it: the old one's entries (its
// host window and its update mark) must not count, or the new hall says
// another instance is updating and quits.
TEST_F(RenovaTest, AnEndedProcessNotYetCollectedByItsParentDropsOut)
{
    Open();
    LiveChild Old;
    AppendToRoster(Line("host", Old.Id(), 4242));
    AppendToRoster(Line("mark", Old.Id(), 1));
    EXPECT_EQ(Hosts(), "4242");
    EXPECT_EQ(Refreshing(), 1);
    Old.EndUncollected();
    TProcessIdentity Zombie;
    EXPECT_FALSE(ProcessIdentityOf(Old.Id().Pid, Zombie));
    EXPECT_FALSE(IsProcessAlive(Old.Id()));
    EXPECT_EQ(Hosts(), "");
    EXPECT_EQ(Refreshing(), 0);
}

TEST_F(RenovaTest, AReusedProcessIdDoesNotKeepAnEntryAlive)
{
    Open();
    LiveChild Child;
    TProcessIdentity Stale = Child.Id();
    Stale.StartTime += 1; // same id, another start: another process
    AppendToRoster(Line("host", Stale, 1234));
    TProcessIdentity OtherProgram = Child.Id();
    OtherProgram.Program = "/usr/bin/some-other-program";
    AppendToRoster(Line("host", OtherProgram, 5678));
    EXPECT_EQ(Hosts(), "");
}

TEST_F(RenovaTest, DamagedLinesAreDroppedAndTheRestIsRead)
{
    Open();
    LiveChild Other;
    AppendToRoster("host 12 garbage\nnonsense\n\n" + Line("host", Other.Id(), 42) + "host 1 2");
    EXPECT_EQ(Hosts(), "42");
}

TEST_F(RenovaTest, RefusesTextThatIsNoHandleListAndChangesNothing)
{
    Open();
    Put("7");
    for (std::string Bad : {"1,x", "-1", "1;2", "99999999999999999999999", "1, 2"}) {
        EXPECT_EQ(RnvPutHostWindows(Bad.data(), static_cast<int32_t>(Bad.size())), rnvBadArgument) << Bad;
        EXPECT_EQ(Hosts(), "7") << Bad;
    }
    EXPECT_EQ(RnvPutHostWindows(nullptr, 3), rnvBadArgument);
}

TEST_F(RenovaTest, AListLongerThanTheBufferIsRefusedWhole)
{
    Open();
    Put("1000,2000,3000");
    char Buf[14];
    std::fill(std::begin(Buf), std::end(Buf), 'x');
    uint16_t Length = 99;
    EXPECT_EQ(RnvGetHostWindows(Buf, 13, Length), rnvBufferTooSmall);
    EXPECT_EQ(Length, 0);
    EXPECT_EQ(std::string(Buf, 14), std::string(14, 'x'));
    EXPECT_EQ(RnvGetHostWindows(Buf, 14, Length), rnvOk);
    EXPECT_EQ(std::string(Buf, Length), "1000,2000,3000");
}

TEST_F(RenovaTest, TheTagNeverActsAsAPath)
{
    Open("../../etc/x");
    std::string Path = RnvRosterPath();
    EXPECT_EQ(Path.rfind('/'), Dir.Path().size()) << Path;
    EXPECT_EQ(Path.find(".."), std::string::npos) << Path;
    EXPECT_EQ(RnvSetTag(std::string(101, 'a').data(), 101), rnvBadArgument);
}

TEST_F(RenovaTest, TagsKeepSeparateRostersInOneFolder)
{
    Open("One");
    Put("1");
    ASSERT_EQ(RnvMarkRefreshing(1), rnvOk);
    Open("Two");
    EXPECT_EQ(Hosts(), "");
    EXPECT_EQ(Refreshing(), 0);
    Open("One");
    EXPECT_EQ(Hosts(), "1");
    EXPECT_EQ(Refreshing(), 1);
}

TEST_F(RenovaTest, AnotherProcessSeesThisInstanceAndItsMark)
{
    Open();
    int ToChild[2], FromChild[2];
    ASSERT_EQ(::pipe(ToChild), 0);
    ASSERT_EQ(::pipe(FromChild), 0);
    pid_t Pid = ::fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
        // The child registers and marks, tells the parent, and waits to be let go.
        ::close(ToChild[1]);
        ::close(FromChild[0]);
        const char Text[] = "31337";
        bool Ok = RnvPutHostWindows(Text, 5) == rnvOk && RnvMarkRefreshing(1) == rnvOk;
        char C = Ok ? 'y' : 'n';
        (void)!::write(FromChild[1], &C, 1);
        (void)!::read(ToChild[0], &C, 1);
        ::_exit(0);
    }
    ::close(ToChild[0]);
    ::close(FromChild[1]);
    char C = 0;
    ASSERT_EQ(::read(FromChild[0], &C, 1), 1);
    EXPECT_EQ(C, 'y');
    EXPECT_EQ(Hosts(), "31337");
    EXPECT_EQ(Refreshing(), 1);
    // Registering ourselves after reading keeps the child's entry.
    Put("31337,65538");
    EXPECT_EQ(Hosts(), "31337,65538");
    ::close(ToChild[1]);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    ::close(FromChild[0]);
    EXPECT_EQ(Hosts(), "65538");
    EXPECT_EQ(Refreshing(), 0);
}

} // namespace
