// Shared domain records: users, VIP state, chat fonts, products, room entry
// conditions and room rules, as more than one server family carries them.
// Plain values that list their wire fields, in order, in Fields(v); the
// protocol's field visitors (ZuPacketFields) make their readers, writers and
// least sizes from that one list. Fields whose meaning the servers keep to
// themselves are named by their position in the record (Value5 is the
// record's fifth field) and carried unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zu {

// The class library's date-time: days since 1899-12-30 as a double.
using TDateTime = double;

// Signed 32-bit integers; on the wire a count, then each as raw u32.
using TIntegerArray = std::vector<int32_t>;

// One user as every family shows it. 58 bytes of fixed fields on the wire
// plus the three strings.
struct TBaseUserInfo
{
    uint32_t UserId = 0;
    std::string UserName; // the account name
    std::string NickName;
    uint8_t Value4 = 0;
    uint32_t Value5 = 0;
    uint32_t Level = 0;
    std::string LevelTitle;
    uint32_t FaceId = 0; // index of the user's face picture
    uint32_t Value9 = 0;
    int64_t Experience = 0;
    uint32_t Value11 = 0;
    int64_t GameBeans = 0; // first balance, labelled by TCngUserInfoName::BeanName
    int64_t Coins = 0;     // second balance, labelled by TCngUserInfoName::CoinName
    int64_t Value14 = 0;
    uint8_t Value15 = 0;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(UserName);
        v(NickName);
        v(Value4);
        v(Value5);
        v(Level);
        v(LevelTitle);
        v(FaceId);
        v(Value9);
        v(Experience);
        v(Value11);
        v(GameBeans);
        v(Coins);
        v(Value14);
        v(Value15);
    }
    bool operator==(const TBaseUserInfo &) const = default;
};

// A user's VIP state.
struct TUserVIPInfo
{
    int32_t VIPLevel = 0; // below 1: an ordinary user or an expired VIP
    std::string Value2;
    uint32_t VIPIconIndex = 0;
    int64_t Value4 = 0;
    TDateTime Expiry = 0; // shown as "到期时间：yyyy-mm-dd"

    template <class V> void Fields(V &v)
    {
        v(VIPLevel);
        v(Value2);
        v(VIPIconIndex);
        v(Value4);
        v(Expiry);
    }
    bool operator==(const TUserVIPInfo &) const = default;
};

// The font of one chat line. The Card and Rush chats carry Name to Italic
// only; the Battle chat carries all seven.
struct TChatFontStyle
{
    std::string Name;
    uint32_t Color = 0; // the class library's colour value
    uint8_t Size = 0;   // points
    uint8_t Bold = 0;   // 1 = yes
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;

    // Name to Italic: the Card and Rush chats' form.
    template <class V> void ShortFields(V &v)
    {
        v(Name);
        v(Color);
        v(Size);
        v(Bold);
        v(Italic);
    }
    // All seven: the Battle chat's form.
    template <class V> void Fields(V &v)
    {
        ShortFields(v);
        v(Underline);
        v(StrikeOut);
    }
    bool operator==(const TChatFontStyle &) const = default;
};

// The four captions the Login server gives for the user's value fields.
struct TCngUserInfoName
{
    std::string CoinName;  // labels TBaseUserInfo::Coins
    std::string Name2;     // kept as it comes
    std::string BeanName;  // labels TBaseUserInfo::GameBeans
    std::string ScoreName; // labels the game score of card users

    template <class V> void Fields(V &v)
    {
        v(CoinName);
        v(Name2);
        v(BeanName);
        v(ScoreName);
    }
    bool operator==(const TCngUserInfoName &) const = default;
};

// One product (an entry item of a rush match).
struct TProductBaseInfo
{
    uint32_t ProductId = 0; // the key by which the areas find a product
    uint32_t Kind = 0;
    std::string Name;
    std::string Value4;
    uint32_t Value5 = 0;
    int64_t Value6 = 0;
    int64_t Value7 = 0;

    template <class V> void Fields(V &v)
    {
        v(ProductId);
        v(Kind);
        v(Name);
        v(Value4);
        v(Value5);
        v(Value6);
        v(Value7);
    }
    bool operator==(const TProductBaseInfo &) const = default;
};
using TProductBaseInfoAry = std::vector<TProductBaseInfo>;

// The condition attached to a room (what a user needs or pays to enter).
// Battle and card rooms share the wire form.
struct TEnterRoomCase
{
    uint32_t Level = 0;
    std::string Password;  // not empty: entering needs a password
    int64_t MinValue1 = 0; // for card rooms: the entry bean amount
    int64_t MaxValue1 = 0;
    int64_t MinValue2 = 0;
    int64_t MaxValue2 = 0;
    uint32_t OpenTime = 0;  // Unix seconds, 0 = none
    uint32_t CloseTime = 0; // Unix seconds, 0 = none
    uint8_t VIPLevel = 0;   // required VIP level

    template <class V> void Fields(V &v)
    {
        v(Level);
        v(Password);
        v(MinValue1);
        v(MaxValue1);
        v(MinValue2);
        v(MaxValue2);
        v(OpenTime);
        v(CloseTime);
        v(VIPLevel);
    }
    bool operator==(const TEnterRoomCase &) const = default;
};
struct TEnterBattleRoomCase : TEnterRoomCase
{
    bool operator==(const TEnterBattleRoomCase &) const = default;
};
struct TEnterCardRoomCase : TEnterRoomCase
{
    bool operator==(const TEnterCardRoomCase &) const = default;
};

// The rule set of a card room (carried by the Card room list and by every
// Rush level).
struct TCardRoomRule
{
    std::array<uint32_t, 10> Values{}; // Values[0]: the minimum number of games of a rush level
    std::array<uint8_t, 6> Flags{};    // Flags[4]: anonymous room (names and faces hidden)
    std::array<uint32_t, 3> Values2{};
    std::string Text;
    uint8_t Value5 = 0;
    uint32_t Value6 = 0;

    template <class V> void Fields(V &v)
    {
        v(Values);
        v(Flags);
        v(Values2);
        v(Text);
        v(Value5);
        v(Value6);
    }
    bool operator==(const TCardRoomRule &) const = default;
};
using TCardRoomRuleAry = std::vector<TCardRoomRule>;

// ---------------------------------------------------------------- records of one server family
// Each lists its wire fields, in order, in Fields(v) (see the protocol's
// ZuPacketFields); fields left out of Fields are not on the wire and are
// filled by the client itself.

// ---- GameList catalogues

struct TBattleGameInfo
{
    uint32_t GameId = 0;
    std::string GameName;
    std::string Text2;     // not on the wire
    std::string RunParams; // default run parameters
    std::string ExeNames;  // the game's program file names, comma-separated
    uint32_t ImageIndex = 0;
    uint8_t Value7 = 0;
    uint32_t Flag = 0; // 1: the list shows the online count
    std::string Text5; // not on the wire
    template <class V> void Fields(V &v)
    {
        v(GameId);
        v(GameName);
        v(RunParams);
        v(ExeNames);
        v(ImageIndex);
        v(Value7);
        v(Flag);
    }
    bool operator==(const TBattleGameInfo &) const = default;
};

struct TBattleAreaInfo
{
    uint32_t AreaId = 0;
    std::string AreaName;
    uint32_t GameId = 0;    // not on the wire: the game's id
    uint32_t Value4 = 0;    // not on the wire: the area record's extra value
    std::string ServerHost; // the Battle server
    uint16_t ServerPort = 0;
    uint32_t UserCount = 0;
    uint8_t UserCountMode = 0;
    std::string UserCountLabels;
    std::string Text3; // not on the wire
    template <class V> void Fields(V &v)
    {
        v(AreaId);
        v(AreaName);
        v(ServerHost);
        v(ServerPort);
        v(UserCount);
        v(UserCountMode);
        v(UserCountLabels);
    }
    bool operator==(const TBattleAreaInfo &) const = default;
};

struct TBtGameAreaRecord
{
    uint32_t Extra = 0;
    TBattleAreaInfo Area;
    template <class V> void Fields(V &v)
    {
        v(Extra);
        v(Area);
    }
    bool operator==(const TBtGameAreaRecord &) const = default;
};

struct TBattleGameLink
{
    uint32_t GameId = 0; // not on the wire: the game's id
    std::string Text;
    std::string Url;
    template <class V> void Fields(V &v)
    {
        v(Text);
        v(Url);
    }
    bool operator==(const TBattleGameLink &) const = default;
};

struct TBtGameRecord
{
    TBattleGameInfo Game;
    std::vector<TBtGameAreaRecord> Areas; // u16 count
    std::vector<TBattleGameLink> Links;   // u16 count

    template <class V> void Fields(V &v)
    {
        v(Game);
        v.Array16(Areas);
        v.Array16(Links);
        if constexpr (V::IsReader) {
            for (auto &A : Areas) {
                A.Area.GameId = Game.GameId;
                A.Area.Value4 = A.Extra;
            }
            for (auto &L : Links)
                L.GameId = Game.GameId;
        }
    }
    bool operator==(const TBtGameRecord &) const = default;
};
using TBtGameRecordAry = std::vector<TBtGameRecord>;

struct TCardCatalog
{
    uint32_t CatalogId = 0;
    std::string Name;
    uint32_t ImageIndex = 0;
    std::string Url;
    uint32_t Value5 = 0;
    template <class V> void Fields(V &v)
    {
        v(CatalogId);
        v(Name);
        v(ImageIndex);
        v(Url);
        v(Value5);
    }
    bool operator==(const TCardCatalog &) const = default;
};

struct TCardCatalogLink
{
    uint32_t CatalogId = 0; // not on the wire: the catalogue's id
    std::string Text;
    std::string Url;
    template <class V> void Fields(V &v)
    {
        v(Text);
        v(Url);
    }
    bool operator==(const TCardCatalogLink &) const = default;
};

struct TCdCatalogRecord
{
    TCardCatalog Catalog;
    std::vector<TCardCatalogLink> Links; // u16 count

    template <class V> void Fields(V &v)
    {
        v(Catalog);
        v.Array16(Links);
        if constexpr (V::IsReader)
            for (auto &L : Links)
                L.CatalogId = Catalog.CatalogId;
    }
    bool operator==(const TCdCatalogRecord &) const = default;
};
using TCdCatalogRecordAry = std::vector<TCdCatalogRecord>;

struct TCardGameInfo
{
    std::string Key; // the game plug-in's class id
    std::string Name;
    uint32_t ChairCount = 0; // chairs per table
    uint32_t ImageIndex = 0;
    std::string Url;
    std::string VersionListUrl;
    uint8_t Kind = 0; // 2: rush game; kinds 1 and 2 take the version check
    uint8_t Value8 = 0;
    std::array<uint32_t, 4> Values{};
    template <class V> void Fields(V &v)
    {
        v(Key);
        v(Name);
        v(ChairCount);
        v(ImageIndex);
        v(Url);
        v(VersionListUrl);
        v(Kind);
        v(Value8);
        v(Values);
    }
    bool operator==(const TCardGameInfo &) const = default;
};

struct TCardAreaInfo
{
    uint32_t AreaId = 0;
    std::string AreaName;
    std::string ImageKey;   // not on the wire: the game key
    std::string ServerHost; // the Card server
    uint16_t ServerPort = 0;
    uint32_t Value6 = 0;
    uint32_t UserCount = 0;
    uint8_t UserCountMode = 0;
    std::string UserCountLabels;
    uint8_t AreaType = 0; // card: 0 table room, 1 big room; rush: 0 rush, 2 quick rush, 3 web rush
    template <class V> void Fields(V &v)
    {
        v(AreaId);
        v(AreaName);
        v(ServerHost);
        v(ServerPort);
        v(Value6);
        v(UserCount);
        v(UserCountMode);
        v(UserCountLabels);
        v(AreaType);
    }
    bool operator==(const TCardAreaInfo &) const = default;
};

struct TCdAreaRecord
{
    uint32_t Extra = 0;
    TCardAreaInfo Area;
    template <class V> void Fields(V &v)
    {
        v(Extra);
        v(Area);
    }
    bool operator==(const TCdAreaRecord &) const = default;
};

struct TCardGameLink
{
    std::string GameKey; // not on the wire: the game's key
    std::string Text;
    std::string Url;
    template <class V> void Fields(V &v)
    {
        v(Text);
        v(Url);
    }
    bool operator==(const TCardGameLink &) const = default;
};

struct TCdGameRecord
{
    TCardGameInfo Game;
    std::vector<TCdAreaRecord> Areas; // u16 count
    std::vector<TCardGameLink> Links; // u16 count

    template <class V> void Fields(V &v)
    {
        v(Game);
        v.Array16(Areas);
        v.Array16(Links);
        if constexpr (V::IsReader) {
            for (auto &A : Areas)
                A.Area.ImageKey = Game.Key;
            for (auto &L : Links)
                L.GameKey = Game.Key;
        }
    }
    bool operator==(const TCdGameRecord &) const = default;
};
using TCdGameRecordAry = std::vector<TCdGameRecord>;

// Web games and services: name and picture index are what the trees show.
struct TWebGameCatalog
{
    uint32_t Id = 0;
    std::string Name;
    uint32_t ImageIndex = 0;
    std::string Url;
    uint32_t Expand = 0; // 1: expanded at start
    template <class V> void Fields(V &v)
    {
        v(Id);
        v(Name);
        v(ImageIndex);
        v(Url);
        v(Expand);
    }
    bool operator==(const TWebGameCatalog &) const = default;
};
using TServiceLinkCatalog = TWebGameCatalog;

struct TWebGameCatalogLink
{
    uint32_t Value1 = 0;
    std::string Name;
    std::string Url;
    uint32_t Value4 = 0;
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Name);
        v(Url);
        v(Value4);
    }
    bool operator==(const TWebGameCatalogLink &) const = default;
};

struct TWebGameType
{
    uint32_t TypeId = 0;
    uint32_t Value2 = 0;
    std::string Name;
    uint32_t ImageIndex = 0;
    std::string Url;
    uint32_t Value6 = 0;
    template <class V> void Fields(V &v)
    {
        v(TypeId);
        v(Value2);
        v(Name);
        v(ImageIndex);
        v(Url);
        v(Value6);
    }
    bool operator==(const TWebGameType &) const = default;
};

struct TWebGameBaseInfo
{
    uint32_t Id = 0;
    uint32_t Value2 = 0;
    uint32_t ImageIndex = 0;
    std::string Name;
    std::string Url;
    uint32_t Value6 = 0;
    template <class V> void Fields(V &v)
    {
        v(Id);
        v(Value2);
        v(ImageIndex);
        v(Name);
        v(Url);
        v(Value6);
    }
    bool operator==(const TWebGameBaseInfo &) const = default;
};
using TServiceLinkBaseInfo = TWebGameBaseInfo;

// Live user number of one area (8 bytes on the wire).
struct TAreaUserNumInfo
{
    uint32_t AreaId = 0;
    uint32_t UserNum = 0;
    template <class V> void Fields(V &v)
    {
        v(AreaId);
        v(UserNum);
    }
    bool operator==(const TAreaUserNumInfo &) const = default;
};
using TAreaUserNumInfoAry = std::vector<TAreaUserNumInfo>;

// ---- Video

// A player of a video session; the loaders fill it.
struct TVideoUserInfo
{
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    uint32_t Value3 = 0;
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Value3);
    }
    bool operator==(const TVideoUserInfo &) const = default;
};

// ---- Battle

// A user in a battle room. FightState 1: the user's game runs; AddrX and AddrY
// make the virtual address "10.1.X.Y".
struct TBattleUserInfo
{
    TBaseUserInfo BaseUserInfo;
    int64_t Value2 = 0;
    uint8_t FightState = 0;
    uint8_t AddrX = 0;
    uint8_t AddrY = 0;
    TUserVIPInfo VIPInfo;
    template <class V> void Fields(V &v)
    {
        v(BaseUserInfo);
        v(Value2);
        v(FightState);
        v(AddrX);
        v(AddrY);
        v(VIPInfo);
    }
    bool operator==(const TBattleUserInfo &) const = default;
};

// One room of the battle room list (fields beyond the entry case are not on
// the wire and are filled by the battle hall).
struct TBattleRoomServerInfo
{
    uint32_t RoomId = 0;
    std::string RoomName;
    std::string Text3;
    uint32_t Value4 = 0;
    uint32_t Value5 = 0;
    uint32_t UserCount = 0;
    uint32_t MaxUserCount = 0;
    std::array<uint8_t, 3> Flags{};
    uint32_t Value11 = 0;
    uint32_t Fee = 0;
    uint32_t Value13 = 0;
    std::string Text14;
    std::string GameServerHost;
    uint16_t GameServerPort = 0;
    uint8_t UserCountMode = 0;
    std::string UserCountLabels;
    TEnterBattleRoomCase EnterCase;
    template <class V> void Fields(V &v)
    {
        v(RoomId);
        v(RoomName);
        v(Text3);
        v(Value4);
        v(Value5);
        v(UserCount);
        v(MaxUserCount);
        v(Flags);
        v(Value11);
        v(Fee);
        v(Value13);
        v(Text14);
        v(GameServerHost);
        v(GameServerPort);
        v(UserCountMode);
        v(UserCountLabels);
        v(EnterCase);
    }
    bool operator==(const TBattleRoomServerInfo &) const = default;
};

// ---- Card

// A user in a card room. State: 0 standing, 1 seated, 2 ready, 3 playing;
// Table and Chair -1 for none. The last six fields are the table-rule part.
struct TCardUserInfo
{
    TBaseUserInfo BaseUserInfo;
    int64_t Score = 0;
    uint32_t Wins = 0;
    uint32_t Losses = 0;
    uint32_t Draws = 0;
    uint32_t Escapes = 0;
    uint32_t Drops = 0;
    uint8_t State = 0;
    int32_t Table = 0;
    int32_t Chair = 0;
    TUserVIPInfo VIPInfo;
    uint8_t HasRule = 0;
    uint8_t HasPassword = 0;
    uint32_t EntryMin = 0;
    uint32_t EntryMax = 0;
    uint32_t LeaveBelow = 0;
    uint32_t Rate = 0;
    template <class V> void Fields(V &v)
    {
        v(BaseUserInfo);
        v(Score);
        v(Wins);
        v(Losses);
        v(Draws);
        v(Escapes);
        v(Drops);
        v(State);
        v(Table);
        v(Chair);
        v(VIPInfo);
        v(HasRule);
        v(HasPassword);
        v(EntryMin);
        v(EntryMax);
        v(LeaveBelow);
        v(Rate);
    }
    bool operator==(const TCardUserInfo &) const = default;
};

// One room of the card room list (eleven u32 values after the name).
struct TCardRoomServerInfo
{
    uint32_t RoomId = 0;
    std::string RoomName;
    uint32_t TableBase = 0;
    uint32_t TableCount = 0;
    uint32_t UserCount = 0;
    uint32_t UserLimit = 0;
    std::array<uint32_t, 7> Values{};
    std::string WelcomeText;
    std::string PluginStartText;
    std::string Text3;
    std::string VideoServerHost;
    uint16_t VideoServerPort = 0;
    uint8_t UserCountMode = 0;
    std::string UserCountLabels;
    TEnterCardRoomCase EnterCase;
    template <class V> void Fields(V &v)
    {
        v(RoomId);
        v(RoomName);
        v(TableBase);
        v(TableCount);
        v(UserCount);
        v(UserLimit);
        v(Values);
        v(WelcomeText);
        v(PluginStartText);
        v(Text3);
        v(VideoServerHost);
        v(VideoServerPort);
        v(UserCountMode);
        v(UserCountLabels);
        v(EnterCase);
    }
    bool operator==(const TCardRoomServerInfo &) const = default;
};

// The rule with which the first user at a table sets it up.
struct TCardUserFirstEnterTableRule
{
    uint8_t HasRule = 0;
    std::string Password;
    uint32_t Rate = 0;
    uint32_t EntryMin = 0;
    uint32_t EntryMax = 0;
    uint32_t LeaveBelow = 0;
    std::string JoinPassword;
    template <class V> void Fields(V &v)
    {
        v(HasRule);
        v(Password);
        v(Rate);
        v(EntryMin);
        v(EntryMax);
        v(LeaveBelow);
        v(JoinPassword);
    }
    bool operator==(const TCardUserFirstEnterTableRule &) const = default;
};

// The state of one table.
struct TCardTabMstStateMini
{
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    uint8_t Value3 = 0;
    uint8_t Value4 = 0;
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Value3);
        v(Value4);
    }
    bool operator==(const TCardTabMstStateMini &) const = default;
};

// The authentication answer's list: a u8, then always four pairs of u32.
struct TCardAuthPairList
{
    uint8_t Value = 0;
    std::array<uint32_t, 8> Pairs{};
    template <class V> void Fields(V &v)
    {
        v(Value);
        v(Pairs);
    }
    bool operator==(const TCardAuthPairList &) const = default;
};

// ---- Rush (every count checked: outside 0..65535 an array reads empty)

// A rush match; MatchId -1 when none, GameKey the game plug-in's class id.
struct TRushMatch
{
    int32_t MatchId = 0;
    std::string Name;
    std::string GameKey;
    uint32_t Value4 = 0;
    uint32_t Value5 = 0;
    uint32_t PlayersPerTable = 0;
    TDateTime Date1 = 0;
    TDateTime Date2 = 0;
    TDateTime Date3 = 0;
    uint32_t Value10 = 0;
    template <class V> void Fields(V &v)
    {
        v(MatchId);
        v(Name);
        v(GameKey);
        v(Value4);
        v(Value5);
        v(PlayersPerTable);
        v(Date1);
        v(Date2);
        v(Date3);
        v(Value10);
    }
    bool operator==(const TRushMatch &) const = default;
};

// OpenHours: comma-enclosed hours 0..23 such as ",8,9,10,".
struct TRushLevelBaseInfo
{
    uint32_t LevelId = 0;
    uint32_t Kind = 0;
    std::string Name;
    uint32_t LevelNumber = 0;
    uint32_t Value5 = 0;
    TDateTime BeginDate = 0;
    TDateTime EndDate = 0;
    std::string OpenHours;
    uint32_t UserCount1 = 0;
    uint32_t UserCount2 = 0;
    template <class V> void Fields(V &v)
    {
        v(LevelId);
        v(Kind);
        v(Name);
        v(LevelNumber);
        v(Value5);
        v(BeginDate);
        v(EndDate);
        v(OpenHours);
        v(UserCount1);
        v(UserCount2);
    }
    bool operator==(const TRushLevelBaseInfo &) const = default;
};

// Kinds 1 and 2: the platform currencies; 3: a product of the match.
struct TRushLevelEnterCase
{
    uint32_t Kind = 0;
    uint32_t Id = 0;
    uint32_t Count = 0;
    template <class V> void Fields(V &v)
    {
        v(Kind);
        v(Id);
        v(Count);
    }
    bool operator==(const TRushLevelEnterCase &) const = default;
};

struct TRushLevelEnterCaseCatalog
{
    uint32_t CatalogId = 0;
    std::string Name;
    std::vector<TRushLevelEnterCase> Items;

    template <class V> void Fields(V &v)
    {
        v(CatalogId);
        v(Name);
        v.Array32(Items, true);
    }
    bool operator==(const TRushLevelEnterCaseCatalog &) const = default;
};

// A room server of a rush level; GameParam (its fifth text) goes to the game as "7@" + text.
struct TRmCardRoomServerInfo
{
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    std::string Text1;
    std::array<uint32_t, 7> Values{};
    std::string Text2;
    uint32_t Value11 = 0;
    std::string Text3;
    std::string Text4;
    std::string GameParam;
    uint8_t UserCountMode = 0;
    std::string UserCountLabels;
    TEnterCardRoomCase EnterCase;
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Text1);
        v(Values);
        v(Text2);
        v(Value11);
        v(Text3);
        v(Text4);
        v(GameParam);
        v(UserCountMode);
        v(UserCountLabels);
        v(EnterCase);
    }
    bool operator==(const TRmCardRoomServerInfo &) const = default;
};

struct TRushLevelPrize
{
    uint32_t Rank = 0;
    uint32_t Value2 = 0;
    uint32_t Kind = 0;
    uint32_t ItemId = 0;
    int64_t Amount = 0;
    uint32_t Value6 = 0;
    int64_t Value7 = 0;
    template <class V> void Fields(V &v)
    {
        v(Rank);
        v(Value2);
        v(Kind);
        v(ItemId);
        v(Amount);
        v(Value6);
        v(Value7);
    }
    bool operator==(const TRushLevelPrize &) const = default;
};

// One level of a match; Rule.Values[0] is its minimum number of games.
struct TRushLevel
{
    TRushLevelBaseInfo BaseInfo;
    std::vector<TRushLevelEnterCaseCatalog> Catalogs;
    TCardRoomRule Rule;
    std::vector<TRmCardRoomServerInfo> RoomServers;
    std::vector<TRushLevelPrize> Prizes;

    template <class V> void Fields(V &v)
    {
        v(BaseInfo);
        v.Array32(Catalogs, true);
        v(Rule);
        v.Array32(RoomServers, true);
        v.Array32(Prizes, true);
    }
    bool operator==(const TRushLevel &) const = default;
};

struct TUserProduct
{
    uint32_t ProductId = 0;
    int64_t Count = 0;
    template <class V> void Fields(V &v)
    {
        v(ProductId);
        v(Count);
    }
    bool operator==(const TUserProduct &) const = default;
};

struct TExpUserInfo
{
    TBaseUserInfo BaseUserInfo;
    std::vector<TUserProduct> Products;

    template <class V> void Fields(V &v)
    {
        v(BaseUserInfo);
        v.Array32(Products, true);
    }
    bool operator==(const TExpUserInfo &) const = default;
};

struct TRushSignUpUser
{
    std::array<std::string, 8> Texts{};
    int64_t Value9 = 0;
    template <class V> void Fields(V &v)
    {
        v(Texts);
        v(Value9);
    }
    bool operator==(const TRushSignUpUser &) const = default;
};

// One player of a match; TableValue and SeatValue go out as table and chair
// of the sit request.
struct TRushUserInfo
{
    TExpUserInfo ExpUserInfo;
    int64_t GameValue = 0;
    std::array<uint32_t, 5> GameCounters{};
    uint32_t RaceCount = 0;
    uint32_t PassedRaceCount = 0;
    TRushSignUpUser SignUpUser;
    uint8_t State = 0;
    uint32_t LevelIndex = 0;
    uint32_t Value3 = 0;
    uint32_t Value4 = 0;
    uint32_t TableValue = 0;
    uint32_t SeatValue = 0;
    uint8_t Passed = 0;
    uint32_t Rank = 0;
    std::array<uint32_t, 2> Values{};
    std::array<int64_t, 2> Values64{};
    std::array<uint32_t, 5> Values2{};
    template <class V> void Fields(V &v)
    {
        v(ExpUserInfo);
        v(GameValue);
        v(GameCounters);
        v(RaceCount);
        v(PassedRaceCount);
        v(SignUpUser);
        v(State);
        v(LevelIndex);
        v(Value3);
        v(Value4);
        v(TableValue);
        v(SeatValue);
        v(Passed);
        v(Rank);
        v(Values);
        v(Values64);
        v(Values2);
    }
    bool operator==(const TRushUserInfo &) const = default;
};

struct TRushLevelUserCount
{
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    uint32_t Value3 = 0;
    uint8_t Value4 = 0;
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Value3);
        v(Value4);
    }
    bool operator==(const TRushLevelUserCount &) const = default;
};

// ---- Exchange

// The exchange rate the exchange service answers with (Base, Exchange,
// SubMinRate and SubRate are the keys of its answer).
struct TBillExchangeRate
{
    int32_t Value1 = 1;
    std::string Text;
    int64_t Base = 1;       // the step
    int64_t Exchange = 100; // the unit
    int64_t SubMinRate = 0; // the minimum of a percentage exchange
    int32_t SubRate = 0;    // the percentage

    bool operator==(const TBillExchangeRate &) const = default;
};

} // namespace zu
