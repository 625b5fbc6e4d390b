// The socket objects of the network layer: a socket class with UDP and TCP
// kinds, the UDP server whose listener threads hand every received datagram
// to an event, and the non-blocking TCP client connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "ZnWinSock.h"
#include "vcl/Classes.h"
#include "vcl/SyncObjs.h"
#include "vcl/Thread.h"

namespace zu {

class TSocket : public vcl::TObject
{
public:
    TSocket();
    ~TSocket() override;

    // Slot 0: called once a new handle is open (nothing here).
    virtual void AfterOpen() {}
    // Slot 1: creates the socket and applies the blocking mode.
    virtual void Open();
    // Slot 2: shuts both directions down and closes the handle.
    virtual void Close();

    bool GetActive() const { return FActive; }
    void SetActive(bool Value);
    win::SOCKET GetHandle() const { return FHandle; }
    int GetProtocol() const { return FProtocol; }
    int GetSockType() const { return FSockType; }
    bool GetBlocking() const { return FBlocking; }
    void SetBlocking(bool Value);

    // Binds the open socket to the wildcard address and Port. Datagram
    // sockets never share their port (no address reuse), so a port that
    // anyone holds counts as taken.
    void Bind(int Port);

    // False when Result is not SOCKET_ERROR; True when the error code is one
    // of Allowed; otherwise raises the socket error of the code.
    bool CheckSocketResult(int Result, std::initializer_list<int> Allowed);

protected:
    TSocket(int SockType, int Protocol, bool Blocking);
    // Forgets the handle without closing it (its new owner closes it).
    void ReleaseHandle();

    bool FActive = false;
    win::SOCKET FHandle = win::INVALID_SOCKET;
    int FProtocol = 0;
    int FSockType = 0;
    bool FBlocking = true;
};

class TUdpSocket : public TSocket
{
public:
    TUdpSocket();
    void AfterOpen() override;
    // One receive: -1 on error (From unchanged); else the byte count.
    int RecvFrom(void *Buffer, int Size, TNetAddr &From);
    // Sends the datagram Count times back to back; the result of the last
    // send, 0 when Count is below 1.
    int SendTo(const void *Buffer, int Length, int Count, const TNetAddr &Dest);
};

class TUdpClient : public TUdpSocket
{
public:
    TUdpClient();
};

class TTcpSocket : public TSocket
{
public:
    TTcpSocket();
};

class TUdpServer;
class TUdpListenerThreadPool;

// What a listener thread shares with its server and pool. A listener that
// did not end in time (it can only be stuck in the server's OnData) is cut
// loose: it then owns the descriptor, closes it when it ends, and never
// reaches the server or the pool again; the server's destructor waits for a
// call that is still running.
struct TListenerLink
{
    ~TListenerLink();
    std::mutex Lock;
    std::condition_variable Idle;
    TUdpServer *Server = nullptr;
    TUdpListenerThreadPool *Pool = nullptr;
    win::SOCKET Handle = win::INVALID_SOCKET;
    bool OwnsHandle = false;
    int InCall = 0; // listeners inside the server's DoData
};

class TListenerThread : public vcl::TThread
{
public:
    TListenerThread() : vcl::TThread(true) {}
};

class TUdpListenerThread : public TListenerThread
{
public:
    explicit TUdpListenerThread(std::shared_ptr<TListenerLink> Link);
    ~TUdpListenerThread() override;
    TUdpListenerThreadPool *GetPool() const { return FPoolAtStart; }
    TUdpServer *GetServer() const { return FServerAtStart; }

protected:
    void Execute() override;

private:
    void Deliver(const char *Data, int Length, const TNetAddr &From);
    std::shared_ptr<TListenerLink> FLink;
    TUdpListenerThreadPool *FPoolAtStart;
    TUdpServer *FServerAtStart;
};

class TUdpListenerThreadPool : public vcl::TObject
{
public:
    // Stops within this bound, or cuts the listeners that are left loose.
    static constexpr int StopPasses = 50;
    static constexpr int StopPassMs = 100;

    explicit TUdpListenerThreadPool(TUdpServer *Server);
    ~TUdpListenerThreadPool() override;

    TUdpServer *GetServer() const { return FServer; }
    // How long Stop waits for the listeners (StopPasses * StopPassMs).
    int GetStopBoundMs() const { return FStopBoundMs; }
    void SetStopBoundMs(int Value) { FStopBoundMs = Value < 0 ? 0 : Value; }
    int GetCount() const { return FCount; }
    void SetCount(int Value) { FCount = Value < 0 ? 0 : Value; }
    // Listener threads still running.
    int RunningCount();

    // Starts Count listeners on the server's handle.
    void Start();
    // Asks every listener to end, wakes them and waits for them (serving
    // synchronous calls of other threads on the main thread). True when all
    // of them ended; False when some had to be cut loose (they then own the
    // descriptor, see TListenerLink).
    bool Stop();
    // Waits until no cut-loose listener is inside the server's DoData.
    void WaitForCalls();

private:
    friend class TUdpListenerThread;
    void Added(TUdpListenerThread *Thread);
    void Removed(TUdpListenerThread *Thread);
    void Wake();

    TUdpServer *FServer;
    std::vector<TUdpListenerThread *> FThreads;
    int FCount = 0;
    int FStopBoundMs = StopPasses * StopPassMs;
    vcl::TCriticalSection FLock;
    std::mutex FEndLock;
    std::condition_variable FEnded;
    std::shared_ptr<TListenerLink> FLink;
    std::vector<std::shared_ptr<TListenerLink>> FCutLoose;
};

class TUdpServer : public TUdpSocket
{
public:
    using TDataEvent = std::function<void(vcl::TObject *Sender, const void *Buffer, int Length, const TNetAddr &From)>;

    TUdpServer();
    ~TUdpServer() override;

    void Open() override;
    void Close() override;
    // Slot 3: called by the listener threads for every datagram.
    virtual void DoData(const void *Buffer, int Length, const TNetAddr &From);
    // Slots 4 and 5.
    virtual void StartListeners();
    virtual void StopListeners();

    int GetPort() const { return FPort; }
    void SetPort(int Value);
    void SetListenerCount(int N);
    TUdpListenerThreadPool *GetListeners() { return FListeners.get(); }

    // Runs on listener threads: whatever it does must be thread-safe.
    TDataEvent OnData;

private:
    int FPort = 0;
    std::unique_ptr<TUdpListenerThreadPool> FListeners;
    bool FListenersCutLoose = false;
};

// Root of stream connections.
class TDtpConnection : public vcl::TObject
{
public:
    virtual void SendBuffer(const void *Buffer, int Length, int TimeoutSeconds) = 0;
    virtual void RecvBuffer(void *Buffer, int Length, int TimeoutSeconds) = 0;
    virtual int Send(const void *Buffer, int Length) = 0;
    virtual int Recv(void *Buffer, int Length) = 0;
    virtual void Close() = 0;
    virtual bool Connected() = 0;

    TNetAddr Peer;
};

class TTcpConnection : public TDtpConnection
{
public:
    TTcpConnection();
    ~TTcpConnection() override;

    void SendBuffer(const void *Buffer, int Length, int TimeoutSeconds) override;
    void RecvBuffer(void *Buffer, int Length, int TimeoutSeconds) override;
    int Send(const void *Buffer, int Length) override;
    int Recv(void *Buffer, int Length) override;
    void Close() override;
    bool Connected() override;

    // When broken, closes and counts as dead; else dead means not open.
    // Raises "Socket Error" when RaiseWhenDead and dead. True when alive.
    bool CheckConnection(bool RaiseWhenDead);

    TTcpSocket *GetSocket() { return FSocket.get(); }
    bool GetBroken() const { return FBroken; }
    // The connection's id: unique within the process and never reused, so
    // that an id that outlives its connection can never name another one.
    uint64_t GetConnectionId() const { return FConnectionId; }

protected:
    std::unique_ptr<TTcpSocket> FSocket;
    bool FBroken = false;

private:
    uint64_t FConnectionId;
    // The result of one send or recv (Result from the call).
    int HandleIoResult(int Result);
};

class TTcpClient : public TTcpConnection
{
public:
    // Starts connecting: True when connected at once, False when pending or
    // when the socket could not be opened. Raises the socket error when the
    // connect fails at once.
    bool Connect(const TNetAddr &Addr);
    // 1 pending, 2 connected, 3 failed.
    int TcpConnectPoll();
    // The WinSock code of the last failed TcpConnectPoll (WSAECONNREFUSED
    // when the peer refused), 0 when none failed.
    int GetConnectError() const { return FConnectError; }

private:
    int FConnectError = 0;
};

} // namespace zu
