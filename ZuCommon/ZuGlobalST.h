// Shared domain records: users, VIP state, chat fonts, products, room entry
// conditions and room rules, as more than one server family carries them.
// Plain values; their wire codecs live with the packet framing
// (ZuBaseBizPacket). Fields whose meaning the servers keep to themselves are
// named by their position in the record (Value5 is the record's fifth field)
// and carried unchanged.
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

    bool operator==(const TChatFontStyle &) const = default;
};

// The four captions the Login server gives for the user's value fields.
struct TCngUserInfoName
{
    std::string CoinName;  // labels TBaseUserInfo::Coins
    std::string Name2;     // kept as it comes
    std::string BeanName;  // labels TBaseUserInfo::GameBeans
    std::string ScoreName; // labels the game score of card users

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

    bool operator==(const TCardRoomRule &) const = default;
};
using TCardRoomRuleAry = std::vector<TCardRoomRule>;

} // namespace zu
