// Where a person's command meets the program's own background work: a command given while only a
// periodic read waits runs once that wait is over, the background reads give way to it meanwhile,
// and a command given during a wait of the person's own runs at once.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/commanddispatch.h"
#include "clientfixture.h"
#include "diagnostics/busywait.h"

namespace clienttest {
namespace {

using kvr::client::CommandsWaiting;
using kvr::client::DispatchCommand;
using kvr::client::TCommandSubject;
using kvr::client::TReadTurn;
using kvr::diag::TBackgroundWork;
using kvr::diag::TBusyWait;
using Kvrdata_ns::TUDPMsgVector;

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(CommandDispatch, ACommandInABackgroundWaitRunsOnceItIsOver)
{
    std::vector<std::string> ran;
    const int save = 0;
    const int load = 0;
    {
        const TBackgroundWork periodic;
        const TBusyWait read;
        DispatchCommand(&save, [&] { ran.push_back("save"); });
        DispatchCommand(&load, [&] { ran.push_back("load"); });
        // Given again while it waits its turn: taken once, in its first place.
        DispatchCommand(&save, [&] { ran.push_back("save again"); });
        EXPECT_TRUE(kvr::client::CommandsWaiting());
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran.empty()) << "ran inside the read's wait";
    }
    EXPECT_TRUE(ran.empty()) << "ran inside the read's stack";
    Settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"save", "load"}));
    EXPECT_FALSE(kvr::client::CommandsWaiting());
}

// Lets the events through until Done holds, for as long as a loaded machine may need.
bool SettleUntil(const std::function<bool()>& Done)
{
    for (int i = 0; i < 2000 && !Done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Done();
}

// A waiting command is bound to what it was given for: given again for another subject while it
// waits it is a command of its own, for the same one it is taken once; and when it comes to run
// after its subject went, the person is told so and it does nothing.
TEST(CommandDispatch, AWaitingCommandActsOnItsOwnSubjectOrSaysItIsGone)
{
    std::set<int> devices{1, 2};
    std::vector<std::string> ran;
    std::vector<std::string> told;
    const auto on = [&](int Device) {
        TCommandSubject subject;
        subject.Identity = static_cast<std::uint64_t>(Device);
        subject.Gone = [&devices, Device] {
            return devices.count(Device) != 0 ? std::string() : "device " + std::to_string(Device) + " is gone";
        };
        subject.Tell = [&told](const std::string& Words) { told.push_back(Words); };
        return subject;
    };
    const int remove = 0;
    const int load = 0;
    {
        const TBackgroundWork periodic;
        const TBusyWait read;
        DispatchCommand(&remove, [&] { ran.push_back("remove 2"); devices.erase(2); }, on(2));
        DispatchCommand(&remove, [&] { ran.push_back("remove 1"); devices.erase(1); }, on(1));
        DispatchCommand(&remove, [&] { ran.push_back("remove 2 again"); }, on(2));
        DispatchCommand(&load, [&] { ran.push_back("load 2"); }, on(2));
    }
    EXPECT_TRUE(SettleUntil([] { return !CommandsWaiting(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"remove 2", "remove 1"}));
    EXPECT_EQ(told, (std::vector<std::string>{"device 2 is gone"}));
}

// A waiting command runs from the loop it was given in, one at a time, in order: never inside a
// box that the command before it opened after a call of its own (whose end let the commands go
// on), nor inside a box that no command opened (a question of the window's close), but once the
// box is closed.
TEST(CommandDispatch, AWaitingCommandNeverRunsInsideABoxOpenedAfterIt)
{
    for (const bool boxOfTheFirstCommand : {true, false}) {
        std::vector<std::string> ran;
        // A modal box: a loop of its own that lets the events through until it is closed.
        const auto box = [&ran](const std::string& Name) {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&loop] {
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
                loop.quit();
            });
            loop.exec();
            ran.push_back(Name + " closed");
        };
        const int first = 0;
        const int second = 0;
        {
            const TBackgroundWork periodic;
            const TBusyWait read;
            if (boxOfTheFirstCommand)
                DispatchCommand(&first, [&] {
                    ran.push_back("first begins");
                    { const TBusyWait itsCall; }
                    box("first's box");
                });
            DispatchCommand(&second, [&] { ran.push_back("second"); });
        }
        if (!boxOfTheFirstCommand)
            box("the close's box");
        EXPECT_TRUE(SettleUntil([] { return !CommandsWaiting(); }));
        const std::vector<std::string> expected = boxOfTheFirstCommand
                                                      ? std::vector<std::string>{"first begins", "first's box closed", "second"}
                                                      : std::vector<std::string>{"the close's box closed", "second"};
        EXPECT_EQ(ran, expected) << (boxOfTheFirstCommand ? "the first command's box" : "a box of no command");
    }
}

// A request to end the program holds the waiting commands: when the program does not end after
// all (the person cancelled the close) they run, and only when it closes are they dropped.
TEST(CommandDispatch, AQuitRequestHoldsTheWaitingCommandsUntilTheProgramCloses)
{
    int saved = 0;
    const int save = 0;
    const auto giveInAWaitAndQuit = [&] {
        const TBackgroundWork periodic;
        const TBusyWait read;
        DispatchCommand(&save, [&] { ++saved; });
        kvr::diag::RequestQuit();
    };
    giveInAWaitAndQuit();
    Settle();
    EXPECT_EQ(saved, 0) << "ran while the program was to end";
    EXPECT_TRUE(CommandsWaiting()) << "dropped at the request";
    kvr::diag::ClearQuitRequest(); // the close was cancelled
    EXPECT_TRUE(SettleUntil([&] { return saved == 1; }));

    giveInAWaitAndQuit();
    kvr::diag::ClearQuitRequest();
    kvr::client::DropWaitingCommands(); // and the program closes
    Settle();
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(CommandsWaiting());
}

TEST(CommandDispatch, ACommandInAWaitOfThePersonsRunsAtOnce)
{
    int ran = 0;
    const int key = 0;
    {
        const TBusyWait transfer;
        DispatchCommand(&key, [&] { ++ran; });
        EXPECT_EQ(ran, 1) << "the window's own refusals decide, now";
        EXPECT_FALSE(kvr::client::CommandsWaiting());
    }
    DispatchCommand(&key, [&] { ++ran; });
    EXPECT_EQ(ran, 2) << "outside any wait a command runs at once";
}

TEST(CommandDispatch, ACommandWaitsForABackgroundWaitThatBeganBeforeItsTurn)
{
    int ran = 0;
    const int key = 0;
    {
        const TBackgroundWork periodic;
        const TBusyWait read;
        DispatchCommand(&key, [&] { ++ran; });
    }
    // The next read's wait comes before the event loop gets back: the command waits for it too.
    {
        const TBackgroundWork periodic;
        const TBusyWait read;
        QCoreApplication::processEvents();
        EXPECT_EQ(ran, 0);
    }
    Settle();
    EXPECT_EQ(ran, 1);
}

// Reaching the server is the program's own work, whichever step made the client (here the
// window's start): a command given during its wait runs once it is over, and is not refused there
// as if a long operation of the person's ran.
TEST_F(ClientTest, ACommandGivenWhileAClientReachesItsServerRunsOnceItHas)
{
    int ran = 0;
    int ranInTheWait = -1;
    const int key = 0;
    Host->WhileCreating = [&] {
        const TBusyWait serversAnswer;
        DispatchCommand(&key, [&] { ++ran; });
        ranInTheWait = ran;
    };
    MakeClient();
    EXPECT_EQ(ranInTheWait, 0) << "the command met the server's start as the person's wait";
    Settle();
    EXPECT_EQ(ran, 1);
    EXPECT_NE(Client->GetStatus(), dcsServerInitFailed);
}

// The client's gate: a call of the program's periodic work waits its turn while a command does;
// the command's own calls are made.
TEST_F(ClientTest, ThePeriodicReadsGiveWayToACommandThatWaitsItsTurn)
{
    auto& C = Connected();
    const std::size_t before = CallCount(RpcMethod::ReadUDPBroadCasts);
    TReadTurn periodicTurn = TReadTurn::Made;
    TReadTurn commandTurn = TReadTurn::Failed;
    const int key = 0;
    {
        const TBackgroundWork periodic;
        const TBusyWait read;
        DispatchCommand(&key, [&] {
            TUDPMsgVector Msgs;
            commandTurn = C.ReadStatusRecords(Msgs);
        });
        // The next read of the periodic work, while the command waits its turn.
        const TBackgroundWork timer;
        TUDPMsgVector Msgs;
        periodicTurn = C.ReadStatusRecords(Msgs);
    }
    EXPECT_EQ(periodicTurn, TReadTurn::Waited);
    EXPECT_EQ(CallCount(RpcMethod::ReadUDPBroadCasts), before) << "the periodic read was made";
    Settle();
    EXPECT_EQ(commandTurn, TReadTurn::Made);
    EXPECT_EQ(CallCount(RpcMethod::ReadUDPBroadCasts), before + 1);
    EXPECT_EQ(C.GetStatus(), dcsConnected);
}

// A periodic read of the program's own inside the wait of a person's command (a transfer of another
// window, say): with a server that answers late it waits its turn, as its call would keep the
// command's answer unread for as long again; with a server that answers at once it is made.
TEST_F(ClientTest, APeriodicReadInACommandsWaitGivesWayToALateServer)
{
    auto& C = Connected();
    for (const int Lateness : {0, 500}) {
        Server->Lateness = Lateness;
        TReadTurn inTheWait = TReadTurn::Failed;
        {
            const TBusyWait command;
            const TBackgroundWork periodic;
            TUDPMsgVector Msgs;
            inTheWait = C.ReadStatusRecords(Msgs);
        }
        EXPECT_EQ(inTheWait, Lateness > 0 ? TReadTurn::Waited : TReadTurn::Made) << Lateness;
        const TBackgroundWork periodic;
        TUDPMsgVector Msgs;
        EXPECT_EQ(C.ReadStatusRecords(Msgs), TReadTurn::Made) << "outside the command's wait, " << Lateness;
    }
}

} // namespace
} // namespace clienttest
