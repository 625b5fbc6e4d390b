// A player that speaks the Card wire itself over a loopback socket, beside
// the client's own stack: it logs in, enters a room, sits, sends what a test
// builds and reads what the server sends, every wait bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PlatformServer.h"
#include "ZuCardPacket.h"

namespace kit {

// Requests leave through Send, which numbers and frames each packet. Answers come back through
// Next, which takes the first queued message of the wanted class and calls Read only when none is
// queued. Read gathers raw bytes in FIn and cuts whole frames off into FFrames, so messages of
// other classes wait there in order of arrival. LogIn and Sit pair each request with the wait for
// its answer. Nothing here is locked, so a peer belongs to one thread.
class TCardPeer
{
public:
    TCardPeer(uint16_t Port, std::string Digest) : FDigest(std::move(Digest))
    {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(Port);
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // After a failed connect FFd is -1: Open answers false, Send writes nothing and Read fails
        // at once.
        if (::connect(FFd, reinterpret_cast<sockaddr *>(&A), sizeof A) != 0) {
            ::close(FFd);
            FFd = -1;
        }
    }
    ~TCardPeer() { Close(); }
    TCardPeer(const TCardPeer &) = delete;
    TCardPeer &operator=(const TCardPeer &) = delete;

    bool Open() const { return FFd >= 0; }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

    void Send(kit::TOutPacket Out)
    {
        const std::vector<uint8_t> F = kit::TPlatformServer::BuildFrame(Out, ++FSeq);
        size_t Done = 0;
        // send may take only part of a frame, so the loop goes on from Done. MSG_NOSIGNAL turns a
        // connection closed by the server into an error instead of a SIGPIPE that would end the
        // test process.
        while (FFd >= 0 && Done < F.size()) {
            const ssize_t N = ::send(FFd, F.data() + Done, F.size() - Done, MSG_NOSIGNAL);
            if (N <= 0)
                return;
            Done += size_t(N);
        }
    }
    template <class T, class Fill> void Send(Fill F) { Send(kit::MakeOut<T>(F)); }

    // The next message of class T (earlier others stay queued); bounded wait.
    template <class T> bool Next(T &P)
    {
        // A silent server costs 100 ms a round, so the wait ends after about 10 seconds. A round
        // that brought other messages counts too.
        for (int Round = 0; Round < 100; ++Round) {
            for (size_t I = 0; I < FFrames.size(); ++I) {
                if (GetLE32(FFrames[I].data()) != T::Command)
                    continue;
                const std::vector<uint8_t> F = std::move(FFrames[I]);
                // The frame leaves the queue before it is parsed, so a message that fails to
                // deserialize is used up as well.
                FFrames.erase(FFrames.begin() + long(I));
                return P.TryDeserialize(F.data(), int32_t(F.size()));
            }
            if (!Read())
                return false;
        }
        return false;
    }
    // How many queued messages have this command.
    size_t Queued(uint32_t Command) const
    {
        return size_t(std::count_if(FFrames.begin(), FFrames.end(),
                                    [&](const std::vector<uint8_t> &F) { return GetLE32(F.data()) == Command; }));
    }
    // Everything the server sent before now is queued once this returns.
    bool Sync()
    {
        // TCP keeps the order, so whatever was sent ahead of this answer is read first and stays
        // in FFrames.
        Send(kit::MakeOut<zu::TCardGetUserNumPacket>());
        zu::TCardUserNumNotifyPacket N;
        return Next(N);
    }

    bool LogIn(uint32_t Id, uint32_t Room, const std::string &Password = "")
    {
        Send<zu::TCardAuthPacket>([&](zu::TCardAuthPacket &P) {
            P.UserId = Id;
            P.PasswordDigest = FDigest;
        });
        zu::TCardAuthAckPacket Auth;
        if (!Next(Auth) || Auth.Result != 0)
            return false;
        Send<zu::TCardEnterRoomPacket>([&](zu::TCardEnterRoomPacket &P) {
            P.UserId = Id;
            P.RoomId = Room;
            P.Password = Password;
        });
        zu::TCardEnterRoomAckPacket Enter;
        return Next(Enter) && Enter.Result == 0;
    }

    struct TSitAnswer
    {
        // Stays -99 when no answer came, which tells a lost answer from a refusal by the server.
        int32_t Result = -99;
        std::string Message;
        int32_t Table = 0, Chair = 0;
    };
    TSitAnswer Sit(uint8_t Kind, int32_t Table, int32_t Chair, const zu::TCardUserFirstEnterTableRule &Rule = {})
    {
        Send<zu::TCardUserSitPacket>([&](zu::TCardUserSitPacket &P) {
            P.SitKind = Kind;
            P.Table = Table;
            P.Chair = Chair;
            P.Rule = Rule;
        });
        zu::TCardUserSitAckPacket A;
        if (!Next(A))
            return {};
        return {A.Result, A.Message, A.Table, A.Chair};
    }

private:
    // The top byte is widened first, because shifting an int by 24 could run into its sign bit.
    static uint32_t GetLE32(const uint8_t *B) { return B[0] | B[1] << 8 | B[2] << 16 | uint32_t(B[3]) << 24; }
    bool Read()
    {
        pollfd P{FFd, POLLIN, 0};
        if (FFd < 0 || ::poll(&P, 1, 100) < 0)
            return false;
        // A quiet 100 ms is no failure: Next goes on to its next round.
        if (!(P.revents & POLLIN))
            return true;
        uint8_t Buf[8192];
        const ssize_t N = ::recv(FFd, Buf, sizeof Buf, 0);
        if (N <= 0)
            return false;
        FIn.insert(FIn.end(), Buf, Buf + N);
        // One recv may bring several frames or part of one; an incomplete rest stays in FIn for
        // the next call.
        while (FIn.size() >= size_t(zu::TcpHeaderSize)) {
            // The length at offset 8 leaves out the header: a value of 20 makes a frame of
            // TcpHeaderSize + 20 bytes.
            const size_t Whole = size_t(zu::TcpHeaderSize) + GetLE32(FIn.data() + 8);
            if (FIn.size() < Whole)
                break;
            FFrames.emplace_back(FIn.begin(), FIn.begin() + long(Whole));
            FIn.erase(FIn.begin(), FIn.begin() + long(Whole));
        }
        return true;
    }

    std::string FDigest;
    int FFd = -1;
    uint32_t FSeq = 0;
    std::vector<uint8_t> FIn;
    std::vector<std::vector<uint8_t>> FFrames;
};

} // namespace kit
