// Whose waits stand: the program's own periodic work marks itself, a wait begun in it is a
// background wait, a brief step of the person's marks itself too, and what any wait lets through
// is nobody's until it marks itself.

#include <gtest/gtest.h>

#include "diagnostics/busywait.h"

namespace {

using namespace kvr::diag;

struct WaitsOverCount {
    int Count = 0;
    WaitsOverCount()
    {
        SetWaitsOverHook([this] { ++Count; });
    }
    ~WaitsOverCount() { SetWaitsOverHook(nullptr); }
};

TEST(BusyWait, AWaitOfTheProgramsOwnWorkIsABackgroundWait)
{
    WaitsOverCount over;
    EXPECT_FALSE(Busy());
    {
        const TBackgroundWork periodic;
        const TBusyWait wait;
        EXPECT_TRUE(Busy());
        EXPECT_TRUE(OnlyBackgroundWaits());
        EXPECT_FALSE(PersonsWaitStands());
        // What the wait lets through is nobody's: a click there is the person's.
        EXPECT_FALSE(InBackgroundWork());
        {
            const TBusyWait clicked;
            EXPECT_TRUE(PersonsWaitStands());
            EXPECT_FALSE(OnlyBackgroundWaits());
        }
        EXPECT_TRUE(OnlyBackgroundWaits());
        // A timer of the program's own inside the wait marks itself again.
        {
            const TBackgroundWork timer;
            EXPECT_TRUE(InBackgroundWork());
        }
        EXPECT_FALSE(InBackgroundWork());
        EXPECT_EQ(over.Count, 0);
    }
    // Back in the periodic work after its wait, and once the last wait is over the hook is told.
    EXPECT_FALSE(Busy());
    EXPECT_EQ(over.Count, 1);
}

TEST(BusyWait, AWaitOutsideThePeriodicWorkIsThePersons)
{
    WaitsOverCount over;
    {
        const TBusyWait command;
        EXPECT_TRUE(PersonsWaitStands());
        EXPECT_FALSE(OnlyBackgroundWaits());
        {
            const TBackgroundWork periodic;
            const TBusyWait read;
            EXPECT_TRUE(PersonsWaitStands());
        }
        EXPECT_EQ(over.Count, 0) << "a wait stands on";
    }
    EXPECT_FALSE(PersonsWaitStands());
    EXPECT_EQ(over.Count, 1);
}

TEST(BusyWait, AModalBoxOfThePeriodicWorkLetsThePersonsEventsThrough)
{
    const TBackgroundWork periodic;
    {
        const TEventsOfTheirOwn box;
        EXPECT_FALSE(InBackgroundWork());
        const TBusyWait commandInTheBox;
        EXPECT_TRUE(PersonsWaitStands());
    }
    EXPECT_TRUE(InBackgroundWork());
}

} // namespace

// A command waits for the waits of the program's own and of the person's brief steps; a wait of
// the person's long operation, also one begun from what a brief step's wait lets through, it meets.
TEST(BusyWait, ACommandWaitsForTheWaitsOfABriefStep)
{
    EXPECT_FALSE(CommandsWaitForTheWaits()) << "no wait stands";
    {
        const TBriefStep connecting;
        const TBusyWait answer;
        EXPECT_TRUE(PersonsWaitStands()) << "the program's own reads give way to it";
        EXPECT_FALSE(OnlyBackgroundWaits());
        EXPECT_TRUE(CommandsWaitForTheWaits());
        {
            const TBackgroundWork periodic;
            const TBusyWait read;
            EXPECT_TRUE(CommandsWaitForTheWaits());
        }
        {
            const TBusyWait transfer;
            EXPECT_FALSE(CommandsWaitForTheWaits());
        }
        {
            const TEventsOfTheirOwn box;
            const TBusyWait commandInTheBox;
            EXPECT_FALSE(CommandsWaitForTheWaits());
        }
        EXPECT_TRUE(CommandsWaitForTheWaits());
    }
    {
        const TBackgroundWork periodic;
        const TBusyWait read;
        EXPECT_TRUE(CommandsWaitForTheWaits());
    }
    EXPECT_FALSE(CommandsWaitForTheWaits());
}
