// Record copies, look-ups and the exchange rate arithmetic.
#include <gtest/gtest.h>

#include <climits>

#include "ZuPubUtils.h"

using namespace zu;

// The amount is divided by Exchange, rounded up to a whole number and then up to a multiple of
// Base. With 100 and 5, 450 gives 4.5, then 5, while 501 gives 5.01, then 6, then 10. Zero and
// negative amounts give 0.
TEST(ZuPubUtilsRecordCopies, ExchangeRoundUp)
{
    TBillExchangeRate R;
    R.Exchange = 100;
    R.Base = 5;
    struct Case
    {
        int64_t Amount, Expected;
    };
    const Case Cases[] = {
        {1, 5},
        {450, 5},
        {501, 10},
        {500, 5},
        {0, 0},
        {-100, 0},
        {3000000000LL, 30000000},         // above 2^31
        {INT64_MAX, 92233720368547760LL}, // near 2^63: 92233720368547758.07 -> ...59 -> ...60
    };
    for (const auto &C : Cases)
        EXPECT_EQ(ExchangeRoundUp(R, C.Amount), C.Expected) << C.Amount;
}

// The result is SubRate percent of the amount, but at least SubMinRate: 3 percent of 100 is 3 and
// is lifted to 10, while 3 percent of 1000 is 30 and stands. The large amounts need a product
// wider than 64 bits or an equivalent split, since INT64_MAX times 50 does not fit.
TEST(ZuPubUtilsRecordCopies, ExchangeByPercent)
{
    struct Case
    {
        int32_t SubRate;
        int64_t SubMinRate, Amount, Expected;
    };
    const Case Cases[] = {
        {3, 10, 100, 10},
        {3, 10, 1000, 30},
        {1, 0, 250, 2}, // 2.5: halves go to the even neighbour
        {1, 0, 350, 4}, // 3.5
        {1, 0, 351, 4},
        {1, 0, 349, 3},
        {1, 0, 0, 0},
        {1, 0, -5, 0},
        {3, 0, 5000000000LL, 150000000},       // the product passes 2^32
        {50, 0, INT64_MAX, INT64_MAX / 2 + 1}, // 4611686018427387903.5 -> even neighbour ...904
        {100, 7, INT64_MAX, INT64_MAX},
        {300, 0, INT64_MAX, INT64_MAX},       // beyond the range: held at the largest value
        {1, 3000000000LL, 100, 3000000000LL}, // a minimum above 2^31 is compared in full
    };
    for (const auto &C : Cases) {
        TBillExchangeRate R;
        R.SubRate = C.SubRate;
        R.SubMinRate = C.SubMinRate;
        EXPECT_EQ(ExchangeByPercent(R, C.Amount), C.Expected) << C.SubRate << " " << C.Amount;
    }
}

TEST(ZuPubUtilsRecordCopies, ExchangeRateValidity)
{
    TBillExchangeRate R;
    // Base starts at 7 so that the 1 expected below must come from InitBillExchangeRate.
    R.Base = 7;
    InitBillExchangeRate(R);
    EXPECT_EQ(R.Value1, 1);
    EXPECT_EQ(R.Base, 1);
    EXPECT_EQ(R.Exchange, 100);
    EXPECT_TRUE(IsBillExchangeRateValid(R));
    struct Case
    {
        int64_t Base, Exchange, SubMinRate;
        int32_t SubRate;
        bool Valid;
    };
    // Base and Exchange must not be 0, and neither SubMinRate nor SubRate may be -1. The last row
    // holds the smallest accepted values: 1, 1, 0 and 0.
    const Case Cases[] = {
        {0, 100, 0, 0, false}, {1, 0, 0, 0, false}, {1, 100, -1, 0, false}, {1, 100, 0, -1, false}, {1, 1, 0, 0, true},
    };
    for (const auto &C : Cases) {
        TBillExchangeRate X;
        X.Base = C.Base;
        X.Exchange = C.Exchange;
        X.SubMinRate = C.SubMinRate;
        X.SubRate = C.SubRate;
        EXPECT_EQ(IsBillExchangeRateValid(X), C.Valid);
        // Both conversions check the rate themselves and answer 0 for a rejected one, so an
        // Exchange of 0 is never left to a division.
        if (!C.Valid) {
            EXPECT_EQ(ExchangeRoundUp(X, 1000), 0);
            EXPECT_EQ(ExchangeByPercent(X, 1000), 0);
        }
    }
}

TEST(ZuPubUtilsRecordCopies, LookUps)
{
    // Id 9 occurs twice to fix the rule for duplicates: the lowest index wins, here 1 and not 2. A
    // missing id and an empty array both give -1.
    TProductBaseInfoAry Products(3);
    Products[0].ProductId = 4;
    Products[1].ProductId = 9;
    Products[2].ProductId = 9;
    EXPECT_EQ(IndexOfProductById(9, Products), 1);
    EXPECT_EQ(IndexOfProductById(5, Products), -1);
    EXPECT_EQ(IndexOfProductById(4, {}), -1);
    std::vector<TRushLevelEnterCaseCatalog> Catalogs(2);
    Catalogs[1].CatalogId = 12;
    EXPECT_EQ(IndexOfEnterCaseCatalog(12, Catalogs), 1);
    EXPECT_EQ(IndexOfEnterCaseCatalog(13, Catalogs), -1);
}

TEST(ZuPubUtilsRecordCopies, InitRushMatch)
{
    TRushMatch M;
    // Name and MatchId get other values first, so the checks prove that InitRushMatch overwrites a
    // used record and does not rely on a fresh one.
    M.Name = "x";
    M.MatchId = 5;
    InitRushMatch(M);
    EXPECT_EQ(M.MatchId, -1);
    EXPECT_TRUE(M.Name.empty());
    EXPECT_EQ(M.Value5, 0xFFFFFFFFu);
    EXPECT_EQ(M.Date1, RushBaseDate());
    EXPECT_EQ(M.Date3, RushBaseDate());
}

// A copy is independent of its source, nested arrays included.
TEST(ZuPubUtilsRecordCopies, DeepCopiesAreIndependent)
{
    TRushLevel L;
    L.Catalogs.resize(1);
    // The item sits three arrays deep, level to catalog to item, so a copy that shared storage at
    // any of these depths would show up below.
    L.Catalogs[0].Items = {{1, 2, 3}};
    L.RoomServers.resize(1);
    L.Prizes.resize(1);
    std::vector<TRushLevel> Source{L}, Copy;
    CopyRushLevelAry(Source, Copy);
    // Must stop the test on a mismatch, because the next lines index into Copy and would run past
    // the end of an empty array.
    ASSERT_EQ(Copy, Source);
    Copy[0].Catalogs[0].Items[0].Count = 99;
    Copy[0].RoomServers[0].GameParam = "changed";
    EXPECT_EQ(Source[0].Catalogs[0].Items[0].Count, 3u);
    EXPECT_TRUE(Source[0].RoomServers[0].GameParam.empty());

    TBtGameRecordAry Games(1), GameCopy;
    Games[0].Areas.resize(2);
    // Same check for an array within a game record: renaming the second area of the copy must
    // leave the source's name empty.
    CopyBtGameRecordAry(Games, GameCopy);
    GameCopy[0].Areas[1].Area.AreaName = "新";
    EXPECT_TRUE(Games[0].Areas[1].Area.AreaName.empty());

    TRushUserInfo U;
    U.ExpUserInfo.Products = {{1, 2}};
    TRushUserInfo UC;
    CopyRushUserInfo(U, UC);
    UC.ExpUserInfo.Products[0].Count = 5;
    EXPECT_EQ(U.ExpUserInfo.Products[0].Count, 2);
}

TEST(ZuPubUtilsRecordCopies, CheckedArrayCopies)
{
    // 65536 is one element over the limit. Copy starts with one element, so the check tells a
    // target that was emptied from one that was left untouched.
    TProductBaseInfoAry Big(65536), Copy{TProductBaseInfo{}};
    CopyProductBaseInfoAry(Big, Copy);
    EXPECT_TRUE(Copy.empty());
    // 65535 is the largest count that is copied, the same limit that CheckArrayCount applies.
    Big.resize(65535);
    CopyProductBaseInfoAry(Big, Copy);
    EXPECT_EQ(Copy.size(), 65535u);
}

TEST(ZuPubUtilsRecordCopies, RushUserToCardUser)
{
    TRushUserInfo R;
    R.ExpUserInfo.BaseUserInfo.UserId = 8;
    R.GameValue = -40;
    // Five different counters show which position goes where: the first becomes Wins and the fifth
    // becomes Drops.
    R.GameCounters = {1, 2, 3, 4, 5};
    R.TableValue = 6;
    R.SeatValue = 2;
    TCardUserInfo C;
    // The state is not taken from the source record; the caller passes it as the last argument.
    RushUserToCardUser(R, C, 2);
    EXPECT_EQ(C.BaseUserInfo.UserId, 8u);
    EXPECT_EQ(C.Score, -40);
    EXPECT_EQ(C.Wins, 1u);
    EXPECT_EQ(C.Drops, 5u);
    EXPECT_EQ(C.State, 2);
    EXPECT_EQ(C.Table, 6);
    EXPECT_EQ(C.Chair, 2);
}
