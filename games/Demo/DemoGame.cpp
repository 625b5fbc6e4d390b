// The demo card game: "high card" for two to four players. Each of five
// rounds every player draws one card; the highest card takes the round
// (the lower chair on a tie), and whoever took the most rounds wins. A
// player's card comes from the table's key, the player's id and the round,
// so every seat computes the same hand; moves travel through the host to
// the card server and back as game data.
//
// The game reaches the host only through the plug-in contract: commands
// arrive in SendData, and the game answers through the host interface
// (data, ready, word filter, program folder, face pictures, close) and
// draws its window through IHallPlatform.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "DemoGame.h"

using namespace com;

// The version data the host reads from the file before loading it.
__attribute__((section(GH_COM_VERSION_SECTION), used)) static const char GVersion[] =
    "Comments=" DEMO_GAME_CLSID_TEXT "\0FileVersion=1.0.0.1\0ProductName=Demo card game";

namespace {

// The same id as DEMO_GAME_CLSID_TEXT in the version data above; change both together, since
// DllCreateInstance refuses every other class id.
const GUID ClassId = {0x6A3F1C2Eu, 0x5B7Du, 0x4E91u, {0xA0, 0xC4, 0x2D, 0x8E, 0x9F, 0x1B, 0x3A, 0x57}};
const IID IidUnknown = GH_IID_IUNKNOWN_INIT;
const IID IidPlugin = IID_IUCOpenInterface_INIT;
const IID IidPlatform = IID_IHallPlatform_INIT;
const IID IidInspect = IID_IDemoGameInspect_INIT;

constexpr int Rounds = 5;
constexpr int MaxPlayers = 4;
constexpr int WindowWidth = 480;
constexpr int WindowHeight = 320;
// The window's own controls: the close box (top right, leaves the table as
// closing the window does), the Draw button, and once a game is over the
// Again button beside it (away from Draw, so that a click too many on Draw
// never starts another game).
constexpr int CloseLeft = 440, CloseTop = 14, CloseRight = 464, CloseBottom = 36;
constexpr int ButtonLeft = 360, ButtonTop = 262, ButtonRight = 460, ButtonBottom = 298;
constexpr int AgainLeft = 250, AgainRight = 350;

bool Same(const GUID &A, const GUID &B)
{
    return std::memcmp(&A, &B, sizeof A) == 0;
}

uint32_t GetU32(const uint8_t *P)
{
    // Lowest byte first: 2A 01 00 00 gives 298. The casts come before the shifts so that a high
    // top byte is not shifted into the sign of an int.
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

int64_t GetI64(const uint8_t *P)
{
    // Starts at the highest byte, P[7], and shifts it up as the lower ones follow, so the number
    // is read lowest byte first whatever the machine's own order.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | P[i];
    return int64_t(v);
}

void PutU32(std::vector<uint8_t> &B, uint32_t V)
{
    // Lowest byte first, the order GetU32 reads back.
    for (int i = 0; i < 4; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}

struct TPlayer
{
    int64_t Id = 0;
    int Chair = 0;
    std::string Name;
    uint32_t Face = 0;
    int Card = 0;   // this round's card, 0 before drawing
    int Last = 0;   // the card of the last decided round, shown until the next draw
    int Won = 0;    // rounds taken
};

struct TDemoGame;
// Each interface of the game is a small structure pointing back at it.
struct TPluginObj
{
    // Must stay the first member: FromPlugin casts the interface pointer straight to this
    // structure to reach Game. The same holds for Iface in TInspectObj.
    IUCOpenInterface Iface;
    TDemoGame *Game;
};
struct TInspectObj
{
    IDemoGameInspect Iface;
    TDemoGame *Game;
};

struct TDemoGame
{
    TPluginObj Plugin;
    TInspectObj Inspect;
    // Starts at one for the creator, DllCreateInstance, which gives its reference back once Query
    // has taken the caller's. Both interfaces share this count.
    uint32_t Refs = 1;

    IUCOpenInterfaceReq *Host = nullptr;
    IHallPlatform *Platform = nullptr;
    // Filled in by CreateWindow and set back to 0 on HALL_WM_DESTROY, so the destructor does not
    // destroy a window that is already gone.
    uintptr_t Wnd = 0;
    int64_t Key = 0;
    int64_t OwnId = 0;
    std::string Caption;
    std::vector<TPlayer> Players;
    int Round = 1;
    std::string Winner;
    bool Waiting = false; // ready for the next game, which has not begun
    std::string Line; // last game text shown
    // A copy of each command in order of arrival, read back through IGetReceived.
    std::vector<std::vector<uint8_t>> Received;
    std::map<std::string, std::string> Values;
    // Each call appends a decimal digit, 1, 2 or 3, so the expected order reads 123.
    int Calls = 0; // GetInfo, SetHost, Initialize in order: "GSI"

    ~TDemoGame()
    {
        // The window goes first, while the platform is still held and the game still exists,
        // because WndProc receives this object as its User pointer.
        if (Platform && Wnd)
            Platform->lpVtbl->DestroyWindow(Platform, Wnd);
        if (Platform)
            Platform->lpVtbl->Release(Platform);
        if (Host)
            Host->lpVtbl->Release(Host);
    }

    TPlayer *Find(int64_t Id)
    {
        // The pointer leads into the Players vector, so it must not be kept across a user list or
        // a removal, which may move the elements.
        for (TPlayer &p : Players)
            if (p.Id == Id)
                return &p;
        return nullptr;
    }

    int CardOf(int64_t Id, int R) const
    {
        // Unsigned arithmetic, so overflow simply wraps and every seat gets the same number. The
        // remainder 0 to 12 becomes card 1 to 13, which leaves 0 free to mean "not drawn".
        uint64_t x = uint64_t(Key) * 6364136223846793005ull + uint64_t(Id) * 1442695040888963407ull + uint64_t(R);
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 32;
        return int(x % 13) + 1;
    }

    void Repaint()
    {
        if (Platform && Wnd)
            Platform->lpVtbl->InvalidateWindow(Platform, Wnd);
    }

    // A player drew: when every player has, the round is decided.
    void Drew(int64_t Id, int R, int Card)
    {
        TPlayer *p = Find(Id);
        // Drops unknown players, moves for another round and second draws. Act records the
        // player's own draw at once, so a relayed copy of it ends here: either the card is already
        // set or the round has moved on.
        if (!p || R != Round || p->Card != 0)
            return;
        p->Card = Card;
        p->Last = 0;
        // A player alone at the table keeps the drawn card, but no round is decided until there
        // are two.
        if (Players.size() < 2)
            return;
        for (const TPlayer &q : Players)
            if (q.Card == 0)
                return;
        const TPlayer *best = nullptr;
        // With cards 9, 11 and 11 on chairs 0, 1 and 2, chair 1 takes the round: a higher card
        // replaces the best, an equal one only from a lower chair.
        for (const TPlayer &q : Players)
            if (!best || q.Card > best->Card || (q.Card == best->Card && q.Chair < best->Chair))
                best = &q;
        Find(best->Id)->Won++;
        Line = best->Name + " takes round " + std::to_string(Round);
        // The round's cards stay face up until each player draws again.
        for (TPlayer &q : Players) {
            // Card returns to 0 because the check above takes 0 as "has not drawn"; Last keeps the
            // value for Paint and the "Cards" value.
            q.Last = q.Card;
            q.Card = 0;
        }
        // After the fifth round Round becomes 6 and the game ends. Only a strictly larger count
        // replaces top, so with 2, 2 and 1 rounds won the first of the tied players in the list
        // wins, which is the lower chair once the user list has been sorted.
        if (++Round > Rounds) {
            const TPlayer *top = &Players[0];
            for (const TPlayer &q : Players)
                if (q.Won > top->Won)
                    top = &q;
            // Winner doubles as the game-over mark: Act, OnGameData and Paint test whether it is
            // empty.
            Winner = top->Name;
            Line = Winner + " wins the game";
        }
        Repaint();
    }

    // A new game at the same table: every player's rounds and cards start over.
    void Restart()
    {
        // Ids, chairs, names and faces stay, since the same players remain seated. Waiting and
        // Line are left to the callers, which set them differently for Again and for the server's
        // start.
        Round = 1;
        Winner.clear();
        for (TPlayer &p : Players)
            p.Card = p.Last = p.Won = 0;
    }

    HRESULT SendToHost(int64_t Id, const std::vector<uint8_t> &Data)
    {
        // Before SetHost there is nobody to send to. The vector stays owned by the caller and is
        // only lent for the call.
        if (!Host)
            return GH_E_UNEXPECTED;
        return Host->lpVtbl->SendData(Host, Key, Id, int32_t(Data.size()), Data.data());
    }

    // Game data for the server: [3][u32 A][u32 B][kind][payload].
    HRESULT SendGame(uint32_t A, uint32_t B, uint8_t Kind, const std::string &Payload)
    {
        // Player 7 drawing card 12 in round 2 sends 3, then 7 0 0 0, then 2 0 0 0, then 'P', 'D'
        // and 12: twelve bytes, with the kind at offset 9.
        std::vector<uint8_t> d{UC_DATA_GAME};
        PutU32(d, A);
        PutU32(d, B);
        d.push_back(Kind);
        d.insert(d.end(), Payload.begin(), Payload.end());
        return SendToHost(OwnId, d);
    }

    HRESULT Act(int32_t Action, const char *Text, int32_t Arg)
    {
        // Window clicks and the inspection interface both come through here, so the rules on when
        // an action is allowed belong in this switch. A null Text counts as empty, and an action
        // that does not apply now answers GH_S_FALSE.
        const std::string text = Text ? Text : "";
        switch (Action) {
        case DEMO_ACT_READY:
            return SendToHost(OwnId, {UC_DATA_READY});
        case DEMO_ACT_DRAW: {
            if (Winner.size() || Waiting || !Find(OwnId))
                return GH_S_FALSE;
            const int card = CardOf(OwnId, Round);
            // Round is copied because Drew may decide the round and advance it. The draw is
            // recorded here whatever the host answers, and that answer is returned. Drawing twice
            // in one round sends the same card again, and Drew ignores the repeat.
            const int round = Round;
            HRESULT r = SendGame(uint32_t(OwnId), uint32_t(round), 'P', std::string("D") + char(card));
            Drew(OwnId, round, card);
            return r;
        }
        case DEMO_ACT_BROADCAST:
            return SendGame(uint32_t(OwnId), 0, 'B', text);
        case DEMO_ACT_PASSWORD: {
            // [3][A][B][5] then 28 bytes of table settings, then the
            // password as a short string of 33 bytes at offset 38.
            std::string payload(28, '\0');
            std::string pw(33, '\0');
            // The first byte is the length, held to 32 so that it and the text fit in 33 bytes.
            // "abc" puts 3 at offset 38 and the letters at 39 to 41; a text of 40 characters keeps
            // its first 32. The message is 71 bytes long whatever the text.
            pw[0] = char(std::min<size_t>(text.size(), 32));
            std::memcpy(&pw[1], text.data(), size_t(uint8_t(pw[0])));
            return SendGame(uint32_t(OwnId), 0, 5, payload + pw);
        }
        case DEMO_ACT_KICK:
        case DEMO_ACT_BROWSE: {
            std::vector<uint8_t> id;
            PutU32(id, uint32_t(Arg));
            return SendGame(uint32_t(OwnId), 0, Action == DEMO_ACT_KICK ? 6 : 8, std::string(id.begin(), id.end()));
        }
        case DEMO_ACT_VIP:
            return SendGame(uint32_t(OwnId), 0, 7, "");
        case DEMO_ACT_VIDEO: {
            // [4][sub 2][i64 id][u32 chair][i32 L][L bytes]
            const TPlayer *self = Find(OwnId);
            std::vector<uint8_t> d{UC_DATA_VIDEO, 2};
            for (int i = 0; i < 8; ++i)
                d.push_back(uint8_t(uint64_t(OwnId) >> (8 * i)));
            PutU32(d, uint32_t(self ? self->Chair : 0));
            PutU32(d, uint32_t(Arg));
            // The filler counts up and wraps after 255, except at the two fixed positions: bytes
            // 4, 5 and 6 are 4, 1 and 6.
            for (int i = 0; i < Arg; ++i)
                d.push_back(uint8_t(i == 5 || i == 12 ? 1 : i));
            return SendToHost(OwnId, d);
        }
        case DEMO_ACT_FILTER: {
            std::vector<char> out(text.size() + 1, '\0');
            char *buf = out.data();
            // Starts at -1 so that FilteredLen shows when the host set no length. The text kept
            // below is held between 0 and the input's size: for five characters, a length of 9
            // keeps five and -1 keeps none.
            int32_t len = -1;
            HRESULT r = Host->lpVtbl->FilterText(Host, Key, text.data(), int32_t(text.size()), &buf, &len);
            Values["Filtered"] = std::string(out.data(), size_t(std::max(0, std::min<int32_t>(len, int32_t(text.size())))));
            Values["FilteredLen"] = std::to_string(len);
            return r;
        }
        case DEMO_ACT_HALL_PATH: {
            char path[UC_MAX_PATH] = {};
            char *buf = path;
            HRESULT r = Host->lpVtbl->GetHallPath(Host, Key, &buf);
            // strnlen stops at the end of the buffer even if the path fills it without a
            // terminator.
            Values["HallPath"] = std::string(path, strnlen(path, sizeof path));
            return r;
        }
        case DEMO_ACT_FACE_LIST: {
            uint32_t list = 0;
            HRESULT r = Host->lpVtbl->GetFaceImageList(Host, Key, &list);
            Values["FaceList"] = std::to_string(list);
            return r;
        }
        case DEMO_ACT_CLOSE:
            return Host ? Host->lpVtbl->RequestClose(Host, Key) : GH_E_UNEXPECTED;
        case DEMO_ACT_PAINT:
            Repaint();
            return GH_S_OK;
        case DEMO_ACT_AGAIN:
            // Only a finished game is played again; the table's server
            // starts the next one once every player is ready ('S').
            if (Winner.empty() || !Find(OwnId))
                return GH_S_FALSE;
            // Clearing Winner makes a second Again answer GH_S_FALSE, and Waiting then holds back
            // Draw until 'S' arrives.
            Restart();
            Waiting = true;
            Line = "waiting for the other players";
            Repaint();
            return SendGame(uint32_t(OwnId), 0, 'R', "");
        default:
            return GH_E_INVALIDARG;
        }
    }

    void OnGameData(const uint8_t *D, int32_t Len)
    {
        // [u32 A][u32 B][kind][payload]; a relayed move and the server's
        // start of the next game keep their own leading 3.
        if (Len >= 1 && D[0] == UC_DATA_GAME && Len >= 10 && (D[9] == 'P' || D[9] == 'S'))
            ++D, --Len;
        if (Len < 9)
            return;
        const uint32_t a = GetU32(D), b = GetU32(D + 4);
        const char kind = char(D[8]);
        const std::string payload(reinterpret_cast<const char *>(D + 9), size_t(Len - 9));
        // The id travels as 32 bits and is widened with its sign: -5 is sent as FFFFFFFB and comes
        // back as -5, so Find matches it against the 64-bit id.
        if (kind == 'P' && payload.size() >= 2 && payload[0] == 'D')
            Drew(int64_t(int32_t(a)), int(b), uint8_t(payload[1]));
        else if (kind == 'B')
            Line = "[broadcast] " + payload;
        else if (kind == 'I')
            Line = payload;
        else if (kind == 'S' && (Waiting || !Winner.empty())) {
            Restart();
            Waiting = false;
            Line = "a new game begins";
        }
        // Kept for every message long enough to have a kind, including those that changed nothing,
        // so the inspection interface can show what arrived.
        Values["LastGameKind"] = std::string(1, kind);
        Values["LastGameText"] = payload;
        Repaint();
    }

    HRESULT OnCommand(int32_t Len, const uint8_t *D)
    {
        if (Len < 1 || !D)
            return GH_E_INVALIDARG;
        // Recorded before any length check, so short and unknown commands are kept too.
        Received.emplace_back(D, D + Len);
        switch (D[0]) {
        case UC_CMD_GAME_DATA:
            OnGameData(D + 1, Len - 1);
            break;
        case UC_CMD_VIDEO:
            // Only the exact size is read, which covers the fixed offsets below. The length is two
            // bytes, lowest first.
            if (Len == UC_VIDEO_COMMAND_SIZE) {
                Values["VideoSub"] = std::to_string(D[1]);
                Values["VideoUser"] = std::to_string(GetI64(D + 2));
                Values["VideoLen"] = std::to_string(D[14] | D[15] << 8);
            }
            break;
        case UC_CMD_USER_LIST: {
            if (Len < 5)
                break;
            uint32_t n = GetU32(D + 1);
            // Four players need 5 + 4 * 198 = 797 bytes. The sum is done in 64 bits so that a
            // large count cannot wrap past the check, and a list that does not fit is dropped
            // whole, before any player changes.
            if (n > UC_MAX_USER_LIST || int64_t(5) + int64_t(n) * 198 > Len)
                break;
            for (uint32_t i = 0; i < n; ++i) {
                TPluginUserInfo u;
                // Copied out because records at offset 5 + i * 198 need not be aligned for the
                // structure.
                std::memcpy(&u, D + 5 + i * 198, sizeof u);
                TPlayer *p = Find(u.UserId);
                // A known player is updated in place and keeps the cards and rounds won, so a
                // repeated list does not disturb a game. When the table is full a new player is
                // skipped, but the loop goes on, as later records may update players already
                // seated.
                if (!p) {
                    if (Players.size() >= MaxPlayers)
                        continue;
                    Players.emplace_back();
                    p = &Players.back();
                }
                p->Id = u.UserId;
                p->Chair = u.Chair;
                p->Name.assign(u.NickName, strnlen(u.NickName, sizeof u.NickName));
                p->Face = u.FaceId;
            }
            // Paint lays out the panels in this order, and the tie for the whole game falls to the
            // first in it. It runs after the loop because sorting moves the elements that p points
            // to.
            std::sort(Players.begin(), Players.end(), [](const TPlayer &A, const TPlayer &B) { return A.Chair < B.Chair; });
            break;
        }
        case UC_CMD_USER_REMOVED:
            if (Len >= 9) {
                const int64_t id = GetI64(D + 1);
                Players.erase(std::remove_if(Players.begin(), Players.end(), [id](const TPlayer &P) { return P.Id == id; }),
                              Players.end());
            }
            break;
        case UC_CMD_SCORE_REPORT:
            // Layout: command, flag byte, 32-bit count, then records of 40 bytes. The first score
            // is read at offset 16 of the first record, bytes 22 to 29 of the command, and only if
            // that whole record arrived.
            if (Len >= 6) {
                const uint32_t n = GetU32(D + 2);
                Values["ScoreFlag"] = std::to_string(D[1]);
                Values["ScoreCount"] = std::to_string(n);
                if (n >= 1 && Len >= 6 + 40)
                    Values["FirstScore"] = std::to_string(GetI64(D + 6 + 16));
            }
            break;
        case UC_CMD_RUSH_LEVEL:
            if (Len >= 9)
                Values["RushLevel"] = std::to_string(GetU32(D + 1)) + ":" + std::to_string(GetU32(D + 5));
            break;
        case UC_CMD_SYSTEM_NOTICE:
            if (Len >= 3) {
                // The stated length is cut to what arrived: 300 stated in a command of 10 bytes
                // keeps the 7 after the header.
                const int n = std::min<int>(D[1] | D[2] << 8, Len - 3);
                Values["Notice"].assign(reinterpret_cast<const char *>(D + 3), size_t(n));
                Line = Values["Notice"];
            }
            break;
        case UC_CMD_HALL_VISIBLE:
            if (Len >= 2)
                Values["HallVisible"] = std::to_string(D[1]);
            break;
        default:
            break;
        }
        // Ignored and malformed commands also reach this point and answer GH_S_OK; only an empty
        // or null command is an error.
        Repaint();
        return GH_S_OK;
    }

    void Paint()
    {
        uintptr_t dc = 0;
        IHallPlatform *p = Platform;
        // When BeginPaint fails there is no drawing surface and EndPaint is not called; after a
        // success nothing may return before the EndPaint at the end.
        if (GH_FAILED(p->lpVtbl->BeginPaint(p, Wnd, &dc)))
            return;
        const auto &v = *p->lpVtbl;
        v.FillRect(p, dc, 0, 0, WindowWidth, WindowHeight, 0x3C7A2E); // felt
        v.FrameRect(p, dc, 8, 8, WindowWidth - 8, WindowHeight - 8, 0x1E4A18);
        v.TextOut(p, dc, 16, 14, Caption.data(), int32_t(Caption.size()), 0xFFFFFF);
        uint32_t faces = 0;
        Host->lpVtbl->GetFaceImageList(Host, Key, &faces);
        int32_t faceCount = 0;
        v.GetImageCount(p, faces, &faceCount);
        for (size_t i = 0; i < Players.size(); ++i) {
            const TPlayer &pl = Players[i];
            // Panels are 104 wide with gaps of 10, starting at 20, 134, 248 and 362. The fourth
            // ends at 466, inside the frame at 472, so raising MaxPlayers needs a new layout.
            const int x = 20 + int(i) * 114, y = 60;
            v.FillRect(p, dc, x, y, x + 104, y + 150, pl.Id == OwnId ? 0x2F5F24 : 0x275220);
            v.FrameRect(p, dc, x, y, x + 104, y + 150, 0xE0E0E0);
            // The face number wraps around the list: face 12 of 10 pictures shows picture 2. The
            // count is tested first because the remainder needs a divisor above zero.
            if (faceCount > 0)
                v.DrawImage(p, dc, faces, int32_t(pl.Face % uint32_t(faceCount)), x + 36, y + 6);
            v.TextOut(p, dc, x + 6, y + 44, pl.Name.data(), int32_t(pl.Name.size()), 0xFFFFFF);
            const std::string won = "won " + std::to_string(pl.Won);
            v.TextOut(p, dc, x + 6, y + 60, won.data(), int32_t(won.size()), 0xC0FFC0);
            // The card: a white face with its rank, or its back before drawing.
            if (const int card = pl.Card ? pl.Card : pl.Last) {
                v.FillRect(p, dc, x + 30, y + 80, x + 74, y + 140, 0xFFFFFF);
                v.FrameRect(p, dc, x + 30, y + 80, x + 74, y + 140, 0x000000);
                // Indexed by card value, 1 to 13. The ace is 1 and so the lowest card, the king
                // the highest; entry 0 only keeps the indexes aligned, as 0 takes the card-back
                // branch.
                static const char *const ranks[] = {"", "A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
                v.TextOut(p, dc, x + 36, y + 86, ranks[card], int32_t(std::strlen(ranks[card])), 0x0000C0);
            } else {
                v.FillRect(p, dc, x + 30, y + 80, x + 74, y + 140, 0x8B3A1C);
                v.Ellipse(p, dc, x + 38, y + 96, x + 66, y + 124, 0xF0D0A0, 0xB05A30);
            }
        }
        // Round stands at 6 once the game is over, so the number is shown only while there is no
        // winner.
        const std::string round = Winner.empty() ? "round " + std::to_string(Round) + " of 5" : "game over";
        v.TextOut(p, dc, 16, 230, round.data(), int32_t(round.size()), 0xFFFFFF);
        v.TextOut(p, dc, 16, 250, Line.data(), int32_t(Line.size()), 0xFFFF80);
        // Draw, grey once the game is over or while the next one has not
        // begun; Again beside it once the game is over.
        const bool over = !Winner.empty();
        v.FillRect(p, dc, ButtonLeft, ButtonTop, ButtonRight, ButtonBottom, over || Waiting ? 0x808080 : 0x2080E0);
        v.Line(p, dc, ButtonLeft, ButtonBottom, ButtonRight, ButtonBottom, 0x000000);
        v.TextOut(p, dc, 390, 272, "Draw", 4, 0xFFFFFF);
        if (over) {
            v.FillRect(p, dc, AgainLeft, ButtonTop, AgainRight, ButtonBottom, 0x2080E0);
            v.Line(p, dc, AgainLeft, ButtonBottom, AgainRight, ButtonBottom, 0x000000);
            v.TextOut(p, dc, AgainLeft + 28, 272, "Again", 5, 0xFFFFFF);
        }
        // The close box.
        v.FillRect(p, dc, CloseLeft, CloseTop, CloseRight, CloseBottom, 0xB03020);
        v.FrameRect(p, dc, CloseLeft, CloseTop, CloseRight, CloseBottom, 0xFFFFFF);
        v.TextOut(p, dc, CloseLeft + 8, CloseTop + 4, "X", 1, 0xFFFFFF);
        p->lpVtbl->EndPaint(p, Wnd, dc);
    }

    static intptr_t WndProc(void *User, uintptr_t Wnd, uint32_t Msg, uintptr_t W, intptr_t L)
    {
        (void)W;
        // User is the game pointer that Initialize gave to CreateWindow, since a static function
        // has no object of its own.
        auto *g = static_cast<TDemoGame *>(User);
        switch (Msg) {
        case HALL_WM_PAINT:
            g->Paint();
            return 1;
        case HALL_WM_LBUTTONDOWN: {
            // The low half of L is x and the next 16 bits are y, both signed: 0x01100190 is x 400,
            // y 272, a click on Draw. Right and bottom edges lie outside the buttons. Again is
            // tested even when it is not drawn, because Act refuses it without a winner.
            const int x = int16_t(L & 0xFFFF), y = int16_t((L >> 16) & 0xFFFF);
            if (x >= CloseLeft && x < CloseRight && y >= CloseTop && y < CloseBottom)
                g->Act(DEMO_ACT_CLOSE, nullptr, 0);
            else if (x >= ButtonLeft && x < ButtonRight && y >= ButtonTop && y < ButtonBottom)
                g->Act(DEMO_ACT_DRAW, nullptr, 0);
            else if (x >= AgainLeft && x < AgainRight && y >= ButtonTop && y < ButtonBottom)
                g->Act(DEMO_ACT_AGAIN, nullptr, 0);
            return 1;
        }
        case HALL_WM_CLOSE:
            // The host ends the game; the window goes with the plug-in.
            g->Act(DEMO_ACT_CLOSE, nullptr, 0);
            return 1;
        case HALL_WM_DESTROY:
            if (g->Wnd == Wnd)
                g->Wnd = 0;
            return 0;
        default:
            return 0;
        }
    }

    std::string Value(const std::string &Name)
    {
        // Live fields are answered first, so an entry of the same name in Values would be hidden.
        // An unknown name gives an empty string, the same as a value that is empty.
        if (Name == "Key")
            return std::to_string(Key);
        if (Name == "OwnId")
            return std::to_string(OwnId);
        if (Name == "Caption")
            return Caption;
        if (Name == "Players") {
            std::string s;
            for (const TPlayer &p : Players)
                s += (s.empty() ? "" : ",") + std::to_string(p.Id) + "@" + std::to_string(p.Chair);
            return s;
        }
        if (Name == "Cards") {
            std::string s;
            for (const TPlayer &p : Players)
                s += (s.empty() ? "" : ",") + std::to_string(p.Card ? p.Card : p.Last);
            return s;
        }
        if (Name == "Calls")
            return std::to_string(Calls);
        if (Name == "Round")
            return std::to_string(Round);
        if (Name == "Winner")
            return Winner;
        if (Name == "Waiting")
            return Waiting ? "1" : "0";
        if (Name == "Line")
            return Line;
        auto found = Values.find(Name);
        return found == Values.end() ? std::string() : found->second;
    }
};

TDemoGame *FromPlugin(IUCOpenInterface *This)
{
    return reinterpret_cast<TPluginObj *>(This)->Game;
}
TDemoGame *FromInspect(IDemoGameInspect *This)
{
    return reinterpret_cast<TInspectObj *>(This)->Game;
}

HRESULT Query(TDemoGame *G, const IID *Iid, void **Object)
{
    if (!Object)
        return GH_E_POINTER;
    *Object = nullptr;
    // Asked for IUnknown through either interface, the game answers with the same pointer, as COM
    // requires for comparing objects. Each success adds a reference that the caller must release.
    if (Same(*Iid, IidUnknown) || Same(*Iid, IidPlugin))
        *Object = &G->Plugin.Iface;
    else if (Same(*Iid, IidInspect))
        *Object = &G->Inspect.Iface;
    else
        return GH_E_NOINTERFACE;
    ++G->Refs;
    return GH_S_OK;
}
uint32_t Release(TDemoGame *G)
{
    // The count is copied first because G no longer exists after the delete.
    const uint32_t left = --G->Refs;
    if (left == 0)
        delete G;
    return left;
}

// IUCOpenInterface
HRESULT PQuery(IUCOpenInterface *This, const IID *Iid, void **Object)
{
    return Query(FromPlugin(This), Iid, Object);
}
uint32_t PAddRef(IUCOpenInterface *This)
{
    return ++FromPlugin(This)->Refs;
}
uint32_t PRelease(IUCOpenInterface *This)
{
    return Release(FromPlugin(This));
}
HRESULT GetInfo(IUCOpenInterface *This, int32_t *Info)
{
    FromPlugin(This)->Calls = FromPlugin(This)->Calls * 10 + 1;
    if (Info)
        *Info = 1;
    return GH_S_OK;
}
HRESULT SetHost(IUCOpenInterface *This, IUCOpenInterfaceReq *Host)
{
    TDemoGame *g = FromPlugin(This);
    g->Calls = g->Calls * 10 + 2;
    if (!Host)
        return GH_E_POINTER;
    // The pointer is stored, so the game takes its own reference, which the destructor gives back.
    Host->lpVtbl->AddRef(Host);
    g->Host = Host;
    void *platform = nullptr;
    // The platform is optional: without it Platform stays null, Initialize creates no window and
    // Repaint does nothing.
    if (GH_SUCCEEDED(Host->lpVtbl->QueryInterface(Host, &IidPlatform, &platform)))
        g->Platform = static_cast<IHallPlatform *>(platform);
    return GH_S_OK;
}
HRESULT Initialize(IUCOpenInterface *This, int64_t Key, const char *Caption, TPluginUserBrief Brief, int32_t Version)
{
    TDemoGame *g = FromPlugin(This);
    g->Calls = g->Calls * 10 + 3;
    if (Version != UC_CONTRACT_VERSION || !Brief.UserId || !Brief.NickName)
        return GH_E_INVALIDARG;
    const void *idAt = UC_BRIEF_POINTER(Brief.UserId);
    const char *nick = static_cast<const char *>(UC_BRIEF_POINTER(Brief.NickName));
    g->Key = Key;
    // Copied as bytes, so the address needs no particular alignment. OwnId must be set before the
    // ready message below, which is sent under it.
    std::memcpy(&g->OwnId, idAt, sizeof g->OwnId);
    g->Caption = Caption ? Caption : "";
    g->Values["Version"] = std::to_string(Version);
    g->Values["BriefNick"] = std::string(nick, strnlen(nick, 20));
    g->Values["BriefValue9"] = std::to_string(Brief.Value9);
    char at[32];
    std::snprintf(at, sizeof at, "%p", idAt);
    g->Values["BriefUserIdAt"] = at;
    if (g->Platform) {
        // The platform writes the handle straight into Wnd. If creation fails, the error is
        // returned before the game reports itself ready.
        HRESULT r = g->Platform->lpVtbl->CreateWindow(g->Platform, g->Caption.c_str(), WindowWidth, WindowHeight,
                                                      &TDemoGame::WndProc, g, &g->Wnd);
        if (GH_FAILED(r))
            return r;
        g->Platform->lpVtbl->ShowWindow(g->Platform, g->Wnd, 1);
    }
    // Set up: the game is ready for the table's players, whom the host
    // sends in answer.
    g->SendToHost(g->OwnId, {UC_DATA_READY});
    return GH_S_OK;
}
// Fills the contract's slots that this game does not implement, so the table holds no null entries
// there.
HRESULT Unused(IUCOpenInterface *)
{
    return GH_E_NOTIMPL;
}
HRESULT SendData(IUCOpenInterface *This, int32_t Len, const void *Data)
{
    return FromPlugin(This)->OnCommand(Len, static_cast<const uint8_t *>(Data));
}

// IDemoGameInspect
HRESULT IQuery(IDemoGameInspect *This, const IID *Iid, void **Object)
{
    return Query(FromInspect(This), Iid, Object);
}
uint32_t IAddRef(IDemoGameInspect *This)
{
    return ++FromInspect(This)->Refs;
}
uint32_t IRelease(IDemoGameInspect *This)
{
    return Release(FromInspect(This));
}
HRESULT IAct(IDemoGameInspect *This, int32_t Action, const char *Text, int32_t Arg)
{
    return FromInspect(This)->Act(Action, Text, Arg);
}
HRESULT IGetReceived(IDemoGameInspect *This, int32_t Index, uint8_t *Buf, int32_t Size, int32_t *Len)
{
    TDemoGame *g = FromInspect(This);
    if (Index < 0 || size_t(Index) >= g->Received.size() || !Len || Size < 0 || (Size > 0 && !Buf))
        return GH_E_INVALIDARG;
    // Len receives the full size even when fewer bytes are copied: a command of 12 bytes read with
    // Size 4 copies 4 and reports 12. A null Buf with Size 0 asks for the length alone.
    const auto &r = g->Received[size_t(Index)];
    *Len = int32_t(r.size());
    if (Buf)
        std::memcpy(Buf, r.data(), std::min(r.size(), size_t(Size)));
    return GH_S_OK;
}
HRESULT IGetReceivedCount(IDemoGameInspect *This, int32_t *Count)
{
    *Count = int32_t(FromInspect(This)->Received.size());
    return GH_S_OK;
}
HRESULT IGetValue(IDemoGameInspect *This, const char *Name, char *Buf, int32_t Size)
{
    if (!Name || !Buf || Size < 1)
        return GH_E_INVALIDARG;
    const std::string v = FromInspect(This)->Value(Name);
    // One byte is kept for the terminator. With Size 4, "123" fits and answers GH_S_OK, while
    // "12345" is cut to "123" and answers GH_S_FALSE.
    const size_t n = std::min(v.size(), size_t(Size - 1));
    std::memcpy(Buf, v.data(), n);
    Buf[n] = '\0';
    return v.size() < size_t(Size) ? GH_S_OK : GH_S_FALSE;
}
HRESULT IGetWindow(IDemoGameInspect *This, uintptr_t *Wnd)
{
    *Wnd = FromInspect(This)->Wnd;
    return GH_S_OK;
}

// Filled by position, so the order must match the slots declared in the contract; SendData is the
// sixteenth.
const IUCOpenInterfaceVtbl PluginVtbl = {PQuery, PAddRef, PRelease, GetInfo, SetHost, Initialize, Unused, Unused,
                                         Unused, Unused,  Unused,   Unused,  Unused,  Unused,     Unused, SendData};
const IDemoGameInspectVtbl InspectVtbl = {IQuery, IAddRef, IRelease, IAct, IGetReceived, IGetReceivedCount,
                                          IGetValue, IGetWindow};

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCreateInstance(const CLSID *Clsid, const IID *Iid,
                                                                            void **Object)
{
    if (!Object)
        return GH_E_POINTER;
    *Object = nullptr;
    if (!Clsid || !Iid)
        return GH_E_INVALIDARG;
    if (!Same(*Clsid, ClassId))
        return GH_CLASS_E_CLASSNOTAVAILABLE;
    // The nothrow form turns lack of memory into an error code, so no exception crosses the C
    // interface.
    auto *g = new (std::nothrow) TDemoGame;
    if (!g)
        return GH_E_FAIL;
    g->Plugin = {{&PluginVtbl}, g};
    g->Inspect = {{&InspectVtbl}, g};
    // On success Query raises the count to 2 and Release brings it to 1, the caller's. If the
    // interface is unknown the count falls from 1 to 0, which deletes the game, and Object stays
    // null.
    const HRESULT r = Query(g, Iid, Object);
    Release(g);
    return r;
}
