// The ping module: measures the round trip from the client to the game
// servers of the battle rooms, so that the battle hall can show each room's
// speed. It keeps a list of servers and, on request, measures every one of
// them once on a worker thread of its own, either with a 20-byte UDP probe
// that the game server echoes or with an ICMP echo.
//
// Threads: the public operations belong to the user-interface thread; the
// worker owns the measurement. The list and the counters are shared under a
// lock, and each measurement has a generation number, so a list cleared in
// the middle of a round is never written by that round afterwards. Results
// reach the user-interface thread as one queued call, dropped when the
// module is gone by then; until that call ran the module counts as
// measuring.
//
// The ICMP echo uses the kernel's unprivileged ICMP datagram sockets. Where
// the kernel does not allow them to the user's group (the sysctl
// net.ipv4.ping_group_range), a raw ICMP socket is used when the process
// has that right, and otherwise every server gives no answer; the UDP probe
// needs no such right.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZnSocketObj.h"
#include "ZnWinSock.h"
#include "vcl/Component.h"
#include "vcl/Thread.h"
#include "vcl/Tracker.h"

struct TSendOpt
{
    int32_t Interval = 2000; // milliseconds
    int32_t Tries = 3;
};

// What one ICMP echo gave: whether a reply came, from which address (dotted
// text) and after how many milliseconds.
struct TIcmpReply
{
    bool Answered = false;
    std::string SourceText;
    uint32_t RoundTrip = 0;
};

// Sends one ICMP echo and waits for its reply. Replaceable, so tests can
// answer as they like.
class IIcmpProber
{
public:
    virtual ~IIcmpProber() = default;
    // Host is a dotted IPv4 text. Waits up to TimeoutMs (real time) for the
    // reply of this echo, and less once Stop answers true.
    virtual TIcmpReply Echo(const std::string &Host, uint16_t Seq, const std::string &Data, uint32_t TimeoutMs,
                            const std::function<bool()> &Stop) = 0;
    // Whether this process may send echoes at all; Reason says why not.
    virtual bool Available(std::string *Reason)
    {
        (void)Reason;
        return true;
    }
};

// The prober over an unprivileged ICMP datagram socket, or, where those
// are not allowed and AllowRaw, a raw ICMP socket (it needs the right to
// raw sockets). A fresh socket per echo, so no late reply of an earlier
// echo is ever read as this one's.
std::unique_ptr<IIcmpProber> MakeIcmpProber(bool AllowRaw = true);
// Whether this process may open such a socket; Reason says why not.
bool IcmpSocketsAllowed(bool AllowRaw, std::string *Reason = nullptr);

class TBattlePingModule;

class TExecuteThread : public vcl::TThread
{
public:
    explicit TExecuteThread(TBattlePingModule *AOwner);
    ~TExecuteThread() override;

protected:
    void Execute() override;

private:
    void ReadUdpReplies();
    void SendUdpRound();
    void IcmpRound();

    TBattlePingModule *Owner;
    uint64_t FSeenGeneration = 0;
    win::DWORD FLastSend = 0;
};

class TBattlePingModule : public vcl::TComponent
{
public:
    static constexpr uint32_t NoAnswer = 3000;
    static constexpr int ProbeSize = 20;

    enum : uint8_t { esIdle = 0, esProbeSent = 1, esAnswered = 2, esGivenUp = 3 };

    struct TServerEntry
    {
        zu::TNetAddr Addr;
        uint8_t State = esIdle;
        uint32_t Seq = 0;
        uint32_t SendCount = 0;
        uint32_t Ping = NoAnswer;
        win::DWORD SentTick = 0; // the tick the last probe carried
    };

    // Prober: the ICMP echo to use (null: the ICMP datagram socket).
    explicit TBattlePingModule(vcl::TComponent *AOwner, std::unique_ptr<IIcmpProber> Prober = nullptr);
    ~TBattlePingModule() override;
    VCL_CLASS(TBattlePingModule)

    void DataModuleCreate();
    void DataModuleDestroy();

    void SetSendOpt(const TSendOpt &Opt);
    bool AddServer(const std::string &Ip, uint16_t Port);
    uint32_t GetPing(const std::string &Ip, uint16_t Port) const;
    void StartMeasure(uint8_t Mode);
    void ClearServers();
    bool Running() const { return FRunning.load(std::memory_order_acquire); }
    // Whether the ICMP measure (mode 1) can send echoes here; Reason says
    // why not (the system refuses them to the user).
    bool IcmpAvailable(std::string *Reason = nullptr);

    // Runs on the user-interface thread once a measurement's results are in.
    vcl::TNotifyEvent OnMeasured;

    // ---- what tests read
    std::vector<TServerEntry> ServersSnapshot() const;
    TSendOpt SendOpt() const;
    uint32_t ProbeSeq() const;
    // The local port of the probe socket (0 before its first probe).
    int LocalPort() const;

private:
    friend class TExecuteThread;

    void StopMeasureLocked();
    bool AllDoneLocked() const { return FDoneCount == FServers.size(); }
    int FindServerLocked(const zu::TNetAddr &Addr) const;
    // Worker side: the measurement is over; hands the results to the
    // user-interface thread. Called with FLock held.
    void FinishLocked();

    std::unique_ptr<zu::TUdpClient> Socket;
    std::unique_ptr<TExecuteThread> Worker;
    std::unique_ptr<IIcmpProber> FProber;

    mutable std::mutex FLock;
    std::vector<TServerEntry> FServers; // under FLock
    size_t FDoneCount = 0;              // under FLock
    uint8_t FProbeMode = 1;             // under FLock
    TSendOpt FSendOpt;                  // under FLock
    uint32_t FProbeSeq = 0;             // under FLock
    uint64_t FGeneration = 0;           // under FLock: one per measurement or clearing

    std::atomic<bool> FRunning{false};
    std::atomic<bool> FPaused{true};

    // The user-interface thread's copy of the list with the last results.
    struct TPublished
    {
        zu::TNetAddr Addr;
        uint32_t Ping = NoAnswer;
    };
    std::vector<TPublished> FPublished;
    vcl::TTracker FSelf;
};

// The program's single ping module, made on first use and owned by the
// application, so it lives until the end of the run.
extern TBattlePingModule *BattlePingModule;
TBattlePingModule *GetBattlePingModule();
