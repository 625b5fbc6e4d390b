/*
 * Wraps Windows sockets for two uses: a UDP server whose listener threads hand datagrams to
 * OnData, and TCP connections that send and receive whole buffers within a time limit. The UDP
 * server, its pool and the listeners meet in a shared link object, through which Stop can detach a
 * listener that does not end in time. On the TCP side, send and receive results pass through
 * HandleIoResult, which closes a lost connection and raises. A client calls Connect and, while the
 * connect is still under way, asks TcpConnectPoll for the outcome.
 */
#include "ZnSocketObj.h"

#include <chrono>
#include <thread>

#include "ZuDebug.h"
#include "win/WinTime.h"

namespace zu {

// ---------------------------------------------------------------- TSocket

TSocket::TSocket() = default;

TSocket::TSocket(int SockType, int Protocol, bool Blocking)
    : FProtocol(Protocol), FSockType(SockType), FBlocking(Blocking)
{
}

TSocket::~TSocket()
{
    TSocket::Close();
}

void TSocket::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    if (Value)
        Open();
    else
        Close();
}

void TSocket::SetBlocking(bool Value)
{
    // The mode is kept even while the socket is closed, and Open applies it later. FIONBIO has the
    // opposite sense: 1 turns non-blocking mode on, so a Value of True passes 0.
    FBlocking = Value;
    if (!FActive)
        return;
    win::ULONG arg = Value ? 0 : 1;
    if (win::ioctlsocket(FHandle, win::WSA_FIONBIO, &arg) == win::SOCKET_ERROR)
        RaiseSocketError(win::WSAGetLastError());
}

void TSocket::Open()
{
    if (FActive)
        return;
    win::SOCKET h = win::socket(AF_INET, FSockType, FProtocol);
    if (h == win::INVALID_SOCKET)
        RaiseSocketError(win::WSAGetLastError());
    FHandle = h;
    // Set before SetBlocking, which would otherwise only store the mode and leave the new handle
    // unchanged.
    FActive = true;
    try {
        SetBlocking(FBlocking);
        AfterOpen();
    } catch (...) {
        win::closesocket(FHandle);
        FActive = false;
        FHandle = win::INVALID_SOCKET;
        throw;
    }
}

void TSocket::Close()
{
    if (!FActive)
        return;
    win::shutdown(FHandle, win::SD_BOTH);
    win::closesocket(FHandle);
    FHandle = win::INVALID_SOCKET;
    FActive = false;
}

void TSocket::ReleaseHandle()
{
    FHandle = win::INVALID_SOCKET;
    FActive = false;
}

void TSocket::Bind(int Port)
{
    if (!FActive)
        RaiseSocketError();
    // Stream sockets may take over a port still in TIME_WAIT; datagram
    // sockets must not, or another process could share the client's port.
    if (FSockType == SOCK_STREAM) {
        int one = 1;
        CheckSocketResult(win::setsockopt(FHandle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)), {});
    }
    TNetAddr a{0, static_cast<uint32_t>(Port)};
    sockaddr_in sa = ToSockAddr(a);
    CheckSocketResult(win::bind(FHandle, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa)), {});
}

// Returns False for success and True for an error listed in Allowed; any other error raises. With
// an empty list, as Bind passes, no error is let through.
bool TSocket::CheckSocketResult(int Result, std::initializer_list<int> Allowed)
{
    if (Result != win::SOCKET_ERROR)
        return false;
    int code = win::WSAGetLastError();
    for (int c : Allowed)
        if (c == code)
            return true;
    RaiseSocketError(code);
}

// ---------------------------------------------------------------- UDP

TUdpSocket::TUdpSocket() : TSocket(SOCK_DGRAM, IPPROTO_UDP, true) {}

// Asks Windows not to report an ICMP port-unreachable answer to an earlier send as an error of a
// later receive. The result is not examined, so a refusal does not keep the socket from opening.
void TUdpSocket::AfterOpen()
{
    win::BYTE off = 0;
    win::DWORD returned = 0;
    win::WSAIoctl(FHandle, win::SIO_UDP_CONNRESET, &off, 1, nullptr, 0, &returned);
}

int TUdpSocket::RecvFrom(void *Buffer, int Size, TNetAddr &From)
{
    sockaddr_in sa{};
    int len = sizeof(sa);
    int n = win::recvfrom(FHandle, Buffer, Size, 0, reinterpret_cast<sockaddr *>(&sa), &len);
    if (n == win::SOCKET_ERROR)
        return -1;
    From = FromSockAddr(sa);
    return n;
}

int TUdpSocket::SendTo(const void *Buffer, int Length, int Count, const TNetAddr &Dest)
{
    if (Count < 1)
        return 0;
    sockaddr_in sa = ToSockAddr(Dest);
    int result = 0;
    for (int i = 0; i < Count; ++i)
        result = win::sendto(FHandle, Buffer, Length, 0, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa));
    return result;
}

TUdpClient::TUdpClient()
{
    Open();
}

TTcpSocket::TTcpSocket() : TSocket(SOCK_STREAM, IPPROTO_TCP, false) {}

// ---------------------------------------------------------------- listeners

TListenerLink::~TListenerLink()
{
    // Runs when the last holder of the link lets go. OwnsHandle is set when Stop cuts listeners
    // loose; without it the server closes the handle itself.
    if (OwnsHandle && Handle != win::INVALID_SOCKET) {
        win::shutdown(Handle, win::SD_BOTH);
        win::closesocket(Handle);
    }
}

TUdpListenerThread::TUdpListenerThread(std::shared_ptr<TListenerLink> Link)
    : FLink(std::move(Link)), FPoolAtStart(FLink->Pool), FServerAtStart(FLink->Server)
{
}

// A listener leaves the pool when it is destroyed, which it always is (it
// frees itself), also when it was told to end before its body ever ran.
TUdpListenerThread::~TUdpListenerThread()
{
    // Pool is null once Stop has cut the listener loose, and holding the link's lock keeps the
    // pool from being detached during the call. Locks nest in the order link, FEndLock, FLock;
    // another order could deadlock.
    std::lock_guard<std::mutex> g(FLink->Lock);
    if (FLink->Pool)
        FLink->Pool->Removed(this);
}

void TUdpListenerThread::Deliver(const char *Data, int Length, const TNetAddr &From)
{
    TUdpServer *server;
    {
        // Server is read and the call counted under one lock. Stop therefore either clears Server
        // first, and the datagram is dropped, or finds the call already counted, and WaitForCalls
        // waits for it.
        std::lock_guard<std::mutex> g(FLink->Lock);
        server = FLink->Server;
        if (!server || Terminated())
            return;
        ++FLink->InCall;
    }
    // Takes the call off the count on every way out, also when the handler raises; otherwise
    // WaitForCalls would never return. DoData runs without the lock, so Stop can detach the link
    // meanwhile.
    struct TLeave
    {
        TListenerLink &L;
        ~TLeave()
        {
            {
                std::lock_guard<std::mutex> g(L.Lock);
                --L.InCall;
            }
            L.Idle.notify_all();
        }
    } leave{*FLink};
    server->DoData(Data, Length, From);
}

void TUdpListenerThread::Execute()
{
    // Nothing escapes: a datagram that cannot be read is lost, and the
    // listener goes on until it is told to end.
    try {
        // Bounds a datagram to 8192 bytes. On Windows recvfrom fails for a longer one, so n is not
        // positive and nothing is delivered.
        std::vector<char> buffer(8192);
        const win::SOCKET handle = FLink->Handle;
        while (!Terminated()) {
            try {
                win::fd_set set;
                FdZero(set);
                FdAdd(handle, set);
                // Stop wakes the select with an empty datagram; the time-out
                // only bounds a wake-up that went astray, so an idle
                // listener costs one wake-up a second.
                timeval tv{1, 0};
                int r = win::select(0, &set, nullptr, nullptr, &tv);
                if (r > 0 && FdIsSet(handle, set) && !Terminated()) {
                    sockaddr_in sa{};
                    int len = sizeof(sa);
                    int n = win::recvfrom(handle, buffer.data(), static_cast<int>(buffer.size()), 0,
                                          reinterpret_cast<sockaddr *>(&sa), &len);
                    if (n > 0)
                        Deliver(buffer.data(), n, FromSockAddr(sa));
                } else if (r == win::SOCKET_ERROR) {
                    // The handle is unusable; wait out the slice instead of
                    // spinning until the listener is told to end.
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            } catch (...) {
                Swallowed("TUdpListenerThread::Execute");
            }
        }
    } catch (...) {
        Swallowed("TUdpListenerThread::Execute");
    }
}

TUdpListenerThreadPool::TUdpListenerThreadPool(TUdpServer *Server) : FServer(Server) {}

TUdpListenerThreadPool::~TUdpListenerThreadPool()
{
    Stop();
    WaitForCalls();
}

void TUdpListenerThreadPool::WaitForCalls()
{
    const bool onMain = vcl::IsMainThread();
    for (auto &link : FCutLoose) {
        std::unique_lock<std::mutex> l(link->Lock);
        while (link->InCall > 0) {
            // The handler may itself be waiting for the main thread to run a synchronous call, so
            // such calls are served here. The lock is released meanwhile, because a handler that
            // finishes needs it to lower InCall.
            if (onMain) {
                l.unlock();
                vcl::CheckSynchronize();
                l.lock();
            }
            link->Idle.wait_for(l, std::chrono::milliseconds(10));
        }
    }
    FCutLoose.clear();
}

int TUdpListenerThreadPool::RunningCount()
{
    std::lock_guard<vcl::TCriticalSection> g(FLock);
    return static_cast<int>(FThreads.size());
}

void TUdpListenerThreadPool::Added(TUdpListenerThread *Thread)
{
    std::lock_guard<vcl::TCriticalSection> g(FLock);
    for (auto *t : FThreads)
        if (t == Thread)
            return;
    FThreads.push_back(Thread);
}

void TUdpListenerThreadPool::Removed(TUdpListenerThread *Thread)
{
    // Erased and announced under the end lock: once Stop has seen the list
    // empty and taken that lock, no listener touches the pool again.
    std::lock_guard<std::mutex> e(FEndLock);
    {
        std::lock_guard<vcl::TCriticalSection> g(FLock);
        for (auto it = FThreads.begin(); it != FThreads.end(); ++it)
            if (*it == Thread) {
                FThreads.erase(it);
                break;
            }
    }
    FEnded.notify_all();
}

void TUdpListenerThreadPool::Start()
{
    // Stop drops the link, so the next Start makes a new one with the handle of the socket open at
    // that time. The socket must therefore be open before this runs.
    if (!FLink) {
        FLink = std::make_shared<TListenerLink>();
        FLink->Server = FServer;
        FLink->Pool = this;
        FLink->Handle = FServer->GetHandle();
    }
    for (int i = 0; i < FCount; ++i) {
        auto *t = new TUdpListenerThread(FLink);
        t->SetPriority(vcl::tpTimeCritical);
        t->FreeOnTerminate = true;
        // Listed before it starts: a listener that ended at once would otherwise run Removed
        // before Added, and a pointer to a freed thread would stay in the list.
        Added(t);
        try {
            t->Start();
        } catch (...) {
            // It never ran, so it is still ours to free (and leaves the list).
            delete t;
            throw;
        }
    }
}

void TUdpListenerThreadPool::Wake()
{
    // An empty datagram to the server's own port ends every listener's
    // select at once; it is never delivered (only positive counts are).
    if (!FLink || FLink->Handle == win::INVALID_SOCKET)
        return;
    sockaddr_in self{};
    int len = sizeof(self);
    if (win::getsockname(FLink->Handle, reinterpret_cast<sockaddr *>(&self), &len) != 0)
        return;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    win::sendto(FLink->Handle, "", 0, 0, reinterpret_cast<const sockaddr *>(&self), sizeof(self));
}

bool TUdpListenerThreadPool::Stop()
{
    // Returns True while listeners remain. When the list is empty, taking the end lock waits out a
    // Removed that has erased its entry but is still notifying, so the pool may be freed
    // afterwards.
    auto askAll = [this] {
        bool any;
        {
            std::lock_guard<vcl::TCriticalSection> g(FLock);
            for (auto it = FThreads.rbegin(); it != FThreads.rend(); ++it)
                (*it)->Terminate();
            any = !FThreads.empty();
        }
        if (!any) {
            std::lock_guard<std::mutex> e(FEndLock); // the last listener has left Removed
        }
        return any;
    };
    if (!askAll()) {
        FLink.reset();
        return true;
    }
    Wake();
    const bool onMain = vcl::IsMainThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FStopBoundMs);
    // Each pass repeats the request to end and, on the main thread, serves synchronous calls that
    // a listener may be blocked in. The wait is cut short once the list is empty.
    while (std::chrono::steady_clock::now() < deadline) {
        if (!askAll()) {
            FLink.reset();
            return true;
        }
        if (onMain)
            vcl::CheckSynchronize();
        // Short waits on the main thread, so that a listener waiting for a
        // synchronous call is served promptly.
        std::unique_lock<std::mutex> l(FEndLock);
        FEnded.wait_for(l, std::chrono::milliseconds(onMain ? 10 : StopPassMs), [this] { return RunningCount() == 0; });
    }
    if (!askAll()) {
        FLink.reset();
        return true;
    }
    // Listeners left after the bound are cut loose: they keep the descriptor
    // and close it when they end; they never reach the server again.
    {
        std::lock_guard<std::mutex> g(FLink->Lock);
        FLink->Server = nullptr;
        FLink->Pool = nullptr;
        FLink->OwnsHandle = true;
    }
    // Kept so that WaitForCalls can find a handler that is still running. FThreads can be emptied
    // because these listeners now see a null Pool and no longer call Removed.
    FCutLoose.push_back(FLink);
    {
        std::lock_guard<vcl::TCriticalSection> g(FLock);
        FThreads.clear();
    }
    FLink.reset();
    return false;
}

// ---------------------------------------------------------------- TUdpServer

TUdpServer::TUdpServer() : FListeners(std::make_unique<TUdpListenerThreadPool>(this))
{
    FListeners->SetCount(1);
}

TUdpServer::~TUdpServer()
{
    TUdpServer::Close();
    // Closing is not enough when listeners were cut loose: one may still be inside DoData, which
    // uses this object, so destruction waits for it.
    FListeners->WaitForCalls();
}

void TUdpServer::Open()
{
    if (FActive)
        return;
    try {
        TSocket::Open();
        if (FActive) {
            Bind(FPort);
            StartListeners();
        }
    } catch (...) {
        Close();
        throw;
    }
}

void TUdpServer::Close()
{
    if (!FActive)
        return;
    // StopListeners sets this when the time bound runs out. The handle then belongs to the link
    // and is only forgotten here; closing it too would close it twice, and by then the number
    // could name another socket.
    FListenersCutLoose = false;
    StopListeners();
    if (FListenersCutLoose)
        ReleaseHandle();
    else
        TSocket::Close();
}

void TUdpServer::DoData(const void *Buffer, int Length, const TNetAddr &From)
{
    if (OnData)
        OnData(this, Buffer, Length, From);
}

void TUdpServer::StartListeners()
{
    FListeners->Start();
}

void TUdpServer::StopListeners()
{
    if (!FListeners->Stop())
        FListenersCutLoose = true;
}

void TUdpServer::SetPort(int Value)
{
    if (Value == FPort)
        return;
    if (FActive)
        Close();
    FPort = Value;
}

void TUdpServer::SetListenerCount(int N)
{
    FListeners->SetCount(N < 1 ? 1 : N);
}

// ---------------------------------------------------------------- TCP

namespace {
// The last id given out. fetch_add returns the old value, so the first connection gets 0 + 1 = 1
// and 0 stays free for "none". The id belongs to the object: Connect does not change it.
std::atomic<uint64_t> g_nextConnectionId{0};
}

TTcpConnection::TTcpConnection()
    : FSocket(std::make_unique<TTcpSocket>()), FConnectionId(g_nextConnectionId.fetch_add(1) + 1)
{
}

TTcpConnection::~TTcpConnection() = default;

// Returns True while the socket is open, and first closes one that FBroken marks as lost. It goes
// by local state alone and does not probe the peer.
bool TTcpConnection::CheckConnection(bool RaiseWhenDead)
{
    bool dead;
    if (FBroken) {
        Close();
        dead = true;
    } else {
        dead = !FSocket->GetActive();
    }
    if (RaiseWhenDead && dead)
        RaiseSocketError();
    return !dead;
}

// A positive count is passed on, and 0 is returned when the call would block. Other results mark
// the connection broken, and CheckConnection closes it and raises. Send and Recv turn away lengths
// below 1 beforehand, so a Result of 0 from a receive means the peer has closed, not that nothing
// was asked for.
int TTcpConnection::HandleIoResult(int Result)
{
    if (Result == win::SOCKET_ERROR) {
        if (win::WSAGetLastError() == win::WSAEWOULDBLOCK) {
            CheckConnection(true);
            return 0;
        }
        FBroken = true;
        CheckConnection(true);
    } else if (Result == 0) {
        FBroken = true;
        CheckConnection(true);
    }
    return Result;
}

int TTcpConnection::Send(const void *Buffer, int Length)
{
    CheckConnection(true);
    if (Length < 1)
        return 0;
    return HandleIoResult(win::send(FSocket->GetHandle(), Buffer, Length, 0));
}

int TTcpConnection::Recv(void *Buffer, int Length)
{
    CheckConnection(true);
    if (Length < 1)
        return 0;
    return HandleIoResult(win::recv(FSocket->GetHandle(), Buffer, Length, 0));
}

namespace {

// Waits up to 250 ms until the handle is ready for the direction. A failed
// wait (the handle is no longer usable) counts as ready, so that the
// following send or receive reports the failure.
bool WaitReady(win::SOCKET Handle, bool ForWrite)
{
    win::fd_set set;
    FdZero(set);
    FdAdd(Handle, set);
    timeval tv{0, 250000};
    int r = ForWrite ? win::select(0, nullptr, &set, nullptr, &tv) : win::select(0, &set, nullptr, nullptr, &tv);
    return r != 0;
}

// Whole seconds since Start, rounded to the nearest.
int SecondsSince(win::DWORD Start)
{
    // The unsigned subtraction stays right when the tick counter wraps, after about 49.7 days.
    // 1499 ms gives 1 and 1500 ms gives 2, so a limit of 2 seconds can strike from 1.5 seconds on.
    win::DWORD diff = win::GetTickCount() - Start;
    return static_cast<int>((static_cast<uint64_t>(diff) + 500) / 1000);
}

} // namespace

void TTcpConnection::SendBuffer(const void *Buffer, int Length, int TimeoutSeconds)
{
    if (Length < 1)
        return;
    if (!FSocket->GetActive())
        RaiseSocketError();
    const char *p = static_cast<const char *>(Buffer);
    const win::DWORD start = win::GetTickCount();
    int done = 0;
    // A connection almost always has room for the first bytes: try at once
    // and wait for writability only while the send buffer is full.
    bool wait = false;
    while (done < Length) {
        // With 10000 bytes of which the first send takes 6000, done becomes 6000 and wait True;
        // the next round waits for writability and offers the remaining 4000. A wait that runs out
        // sends nothing and goes on to the time check.
        if (!wait || WaitReady(FSocket->GetHandle(), true)) {
            int n = Send(p + done, Length - done);
            done += n;
            wait = n == 0 || done < Length;
        }
        // A TimeoutSeconds below 1 means no limit. The time-out does not close the connection, and
        // part of the data may already have been sent.
        if (done < Length && TimeoutSeconds >= 1 && SecondsSince(start) >= TimeoutSeconds)
            throw ESocketException("TCP send timeout");
    }
}

void TTcpConnection::RecvBuffer(void *Buffer, int Length, int TimeoutSeconds)
{
    if (Length < 1)
        return;
    if (!FSocket->GetActive())
        RaiseSocketError();
    char *p = static_cast<char *>(Buffer);
    const win::DWORD start = win::GetTickCount();
    int done = 0;
    while (done < Length) {
        // Recv returns 0 when there is nothing to read after all, and the loop goes on. A close by
        // the peer raises inside Recv, so the loop cannot spin on a dead connection.
        if (WaitReady(FSocket->GetHandle(), false))
            done += Recv(p + done, Length - done);
        if (done < Length && TimeoutSeconds >= 1 && SecondsSince(start) >= TimeoutSeconds)
            throw ESocketException("TCP send timeout");
    }
}

void TTcpConnection::Close()
{
    if (FSocket->GetActive()) {
        FSocket->Close();
        FBroken = true;
    }
}

bool TTcpConnection::Connected()
{
    CheckConnection(false);
    return FSocket->GetActive();
}

// True means connected at once. False normally means the connect is under way and TcpConnectPoll
// has to be asked; an immediate failure closes the socket and raises. The socket must be
// non-blocking, or the call could hold up the thread until the connect is decided.
bool TTcpClient::Connect(const TNetAddr &Addr)
{
    if (Connected())
        Close();
    if (FSocket->GetBlocking())
        RaiseSocketError();
    FSocket->Open();
    if (!FSocket->GetActive())
        return false;
    // Has to follow the Close above, which sets FBroken; left True, it would make the next
    // CheckConnection close the new socket.
    FBroken = false;
    sockaddr_in sa = ToSockAddr(Addr);
    if (win::connect(FSocket->GetHandle(), reinterpret_cast<const sockaddr *>(&sa), sizeof(sa)) == 0) {
        Peer = Addr;
        return true;
    }
    int code = win::WSAGetLastError();
    if (code != win::WSAEWOULDBLOCK) {
        FSocket->Close();
        RaiseSocketError(code);
    }
    Peer = Addr;
    return false;
}

// Returns at once, as the time-out is zero: 1 while select reports nothing, 2 when SO_ERROR reads
// 0 and the connection stands, 3 for a failure, with its code in FConnectError.
int TTcpClient::TcpConnectPoll()
{
    if (!FSocket->GetActive()) {
        FConnectError = win::WSAENOTCONN;
        return 3;
    }
    win::SOCKET h = FSocket->GetHandle();
    win::fd_set r, w;
    FdZero(r);
    FdZero(w);
    FdAdd(h, r);
    FdAdd(h, w);
    timeval tv{0, 0};
    int n = win::select(0, &r, &w, nullptr, &tv);
    if (n == 0)
        return 1;
    if (n == win::SOCKET_ERROR) {
        FConnectError = win::WSAGetLastError();
        return 3;
    }
    int err = -1;
    int len = sizeof(err);
    if (win::getsockopt(h, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = win::WSAGetLastError();
    if (err == 0)
        return 2;
    FConnectError = err;
    return 3;
}

} // namespace zu
