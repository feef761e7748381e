// Where a person's command meets the program's own background work: a command given while only a
// periodic read waits runs once that wait is over, the background reads give way to it meanwhile,
// and a command given during a wait of the person's own runs at once.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/commanddispatch.h"
#include "clientfixture.h"
#include "diagnostics/busywait.h"

namespace clienttest {
namespace {

using kvr::client::DispatchCommand;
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
