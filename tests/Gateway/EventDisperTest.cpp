// Event dispatchers: registration, firing order, handlers that free
// dispatchers while an event is being fired.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZnNetBusiness.h"

using namespace zu;

namespace {

// Slots 10, 14 and 28 lie between named slots yet give an empty name, so the numbering has gaps
// that a later change must not close up.
TEST(EventDisper, SlotTableHoldsEveryEventInOrder)
{
    struct TCase
    {
        int Slot;
        const char *Name;
    };
    const TCase Cases[] = {{0, "OnLoginAuth"},
                           {6, "OnBulletinBroadNotify"},
                           {9, "OnGetBtGameList"},
                           {10, ""},
                           {11, "OnGetCdCatalog"},
                           {14, ""},
                           {15, "OnGetFilterDB"},
                           {28, ""},
                           {29, "OnCardBroadcast"},
                           {52, "OnGameListUserNumNotify"},
                           {56, "OnRushDisconnect"},
                           {61, "OnRushIsDropRet"},
                           {71, "OnRushLeaveMatchNotify"},
                           {81, "OnVideoDisconnect"},
                           {85, "OnVideoUserVideoNotify"}};
    for (const auto &C : Cases)
        EXPECT_STREQ(THvNetEventDisper::SlotName(C.Slot), C.Name) << C.Slot;
    // A number past the table's end or below zero gives an empty string, never a null pointer,
    // which EXPECT_STREQ would tell apart from "".
    EXPECT_STREQ(THvNetEventDisper::SlotName(86), "");
    EXPECT_STREQ(THvNetEventDisper::SlotName(-1), "");
}

// The constructor lists each dispatcher, so the list holds A, B, C and firing walks it backwards.
// B handles another event and is passed over, which leaves C7 and then A7.
TEST(EventDisper, LaterRegisteredIsCalledFirstAndEmptySlotsAreSkipped)
{
    THvNetEventDisperList List;
    std::vector<std::string> Calls;
    THvNetEventDisper A(&List), B(&List), C(&List);
    A.OnLoginUserNumNotify = [&](uint32_t N) { Calls.push_back("A" + std::to_string(N)); };
    C.OnLoginUserNumNotify = [&](uint32_t N) { Calls.push_back("C" + std::to_string(N)); };
    B.OnRushGetMatchInfo = [&](int32_t, TStr, const TRushMatch &, const TProductBaseInfoAry &) {
        Calls.push_back("B");
    };
    EXPECT_TRUE(A.SlotAssigned(2));
    EXPECT_FALSE(B.SlotAssigned(2));
    List.FireLoginUserNumNotify(7);
    EXPECT_EQ(Calls, (std::vector<std::string>{"C7", "A7"}));
}

// Both parameters have the same type, so swapped arguments would still compile. The unequal values
// 2 and 1 make a swap show.
TEST(EventDisper, ArgumentsArriveInTheSlotsOrder)
{
    THvNetEventDisperList List;
    THvNetEventDisper D(&List);
    uint32_t Got[2] = {};
    D.OnRushLeaveMatchNotify = [&](uint32_t First, uint32_t Second) {
        Got[0] = First;
        Got[1] = Second;
    };
    std::string Text;
    int32_t Result = 0;
    D.OnCardBroadcast = [&](int32_t R, TStr M, uint32_t, uint32_t, TStr Q3) {
        Result = R;
        Text = M + "|" + Q3;
    };
    List.FireRushLeaveMatchNotify(2, 1);
    EXPECT_EQ(Got[0], 2u);
    EXPECT_EQ(Got[1], 1u);
    List.FireCardBroadcast(-1, "m", 1, 2, "q");
    EXPECT_EQ(Result, -1);
    EXPECT_EQ(Text, "m|q");
}

TEST(EventDisper, NoDispatcherMeansNothingHappens)
{
    THvNetEventDisperList List;
    List.FireBattleDisconnect();
    List.FireGetBtGameList(0, TBtGameRecordAry{});
    EXPECT_EQ(List.Count(), 0);
}

// The constructor has already listed A, so AddDisper has to notice the duplicate. With two
// entries, one could stay behind and point at a freed dispatcher.
TEST(EventDisper, DestructionUnlistsAndIsNeverListedTwice)
{
    THvNetEventDisperList List;
    auto A = std::make_unique<THvNetEventDisper>(&List);
    List.AddDisper(A.get());
    EXPECT_EQ(List.Count(), 1);
    EXPECT_EQ(List.GetItem(0), A.get());
    A.reset();
    EXPECT_EQ(List.Count(), 0);
}

TEST(EventDisper, DefaultConstructorJoinsTheCurrentList)
{
    THvNetEventDisperList List;
    SetNetEventList(&List);
    {
        THvNetEventDisper D;
        EXPECT_EQ(D.List(), &List);
        EXPECT_EQ(List.Count(), 1);
    }
    EXPECT_EQ(List.Count(), 0);
    // The current list is shared by the whole process and List is a local, so it has to be taken
    // back before the test ends. A dispatcher made with no current list simply belongs to none.
    SetNetEventList(nullptr);
    THvNetEventDisper Loose;
    EXPECT_EQ(Loose.List(), nullptr);
}

TEST(EventDisper, ListGoingFirstLetsItsDispatchersGoWithoutFreeingThem)
{
    auto List = std::make_unique<THvNetEventDisperList>();
    auto D = std::make_unique<THvNetEventDisper>(List.get());
    // The list does not own its dispatchers. On its way out it clears their back pointer, so that
    // D's destructor does not reach for a list that is gone.
    List.reset();
    EXPECT_EQ(D->List(), nullptr);
    D.reset(); // freed once, by its owner (ASan would report a second free)
}

TEST(EventDisper, HandlerFreeingItsOwnDispatcherLetsTheEarlierOnesRun)
{
    THvNetEventDisperList List;
    std::vector<std::string> Calls;
    THvNetEventDisper A(&List);
    auto B = std::make_unique<THvNetEventDisper>(&List);
    THvNetEventDisper C(&List);
    A.OnCardDisconnect = [&] { Calls.push_back("A"); };
    std::string Captured = "B"; // the handler uses its captures after the free
    // The reset destroys the dispatcher holding this very handler, and the next statement still
    // reads Captured out of the closure. The firing code must therefore keep the closure alive
    // until the call returns.
    B->OnCardDisconnect = [&, Captured] {
        B.reset();
        Calls.push_back(Captured);
    };
    C.OnCardDisconnect = [&] { Calls.push_back("C"); };
    List.FireCardDisconnect();
    EXPECT_EQ(Calls, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(List.Count(), 2);
}

// The list starts as A, B, C, D, and D at index 3 runs first. Its two resets shrink the list to C,
// D and move C from index 2 to index 0, so a walk that just went on to index 2 would read past the
// end.
TEST(EventDisper, HandlerFreeingEarlierDispatchersNeverCallsThemNorRunsPastTheEnd)
{
    THvNetEventDisperList List;
    std::vector<std::string> Calls;
    auto A = std::make_unique<THvNetEventDisper>(&List);
    auto B = std::make_unique<THvNetEventDisper>(&List);
    THvNetEventDisper C(&List);
    THvNetEventDisper D(&List);
    A->OnVideoDisconnect = [&] { Calls.push_back("A"); };
    B->OnVideoDisconnect = [&] { Calls.push_back("B"); };
    C.OnVideoDisconnect = [&] { Calls.push_back("C"); };
    D.OnVideoDisconnect = [&] {
        Calls.push_back("D");
        A.reset();
        B.reset();
    };
    List.FireVideoDisconnect();
    EXPECT_EQ(Calls, (std::vector<std::string>{"D", "C"}));
}

TEST(EventDisper, DispatcherAddedDuringAnEventWaitsForTheNext)
{
    THvNetEventDisperList List;
    int NewCalls = 0;
    std::unique_ptr<THvNetEventDisper> Added;
    THvNetEventDisper A(&List);
    A.OnRushDisconnect = [&] {
        // On the second firing Added already exists. Without this return the handler would replace
        // it and lose the dispatcher whose call is being counted.
        if (Added)
            return;
        Added = std::make_unique<THvNetEventDisper>(&List);
        Added->OnRushDisconnect = [&] { ++NewCalls; };
    };
    List.FireRushDisconnect();
    EXPECT_EQ(NewCalls, 0);
    List.FireRushDisconnect();
    EXPECT_EQ(NewCalls, 1);
}

// A is listed before B, so B's handler runs first and swaps A while A's turn is still to come. The
// old and the new handler both raise Calls, so zero proves that neither ran. Comparing addresses
// alone could not tell the two dispatchers apart.
TEST(EventDisper, FreedAndReplacedAtTheSameAddressIsNotCalled)
{
    // A handler frees an earlier dispatcher and creates a new one, which
    // may take the freed one's memory: the walk must not call it.
    THvNetEventDisperList List;
    int Calls = 0;
    auto A = std::make_unique<THvNetEventDisper>(&List);
    A->OnLoginUserNumNotify = [&](uint32_t) { ++Calls; };
    THvNetEventDisper B(&List);
    B.OnLoginUserNumNotify = [&](uint32_t) {
        A.reset();
        A = std::make_unique<THvNetEventDisper>(&List);
        A->OnLoginUserNumNotify = [&](uint32_t) { ++Calls; };
    };
    List.FireLoginUserNumNotify(1);
    EXPECT_EQ(Calls, 0);
}

} // namespace
