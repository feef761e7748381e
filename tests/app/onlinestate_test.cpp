/*
 * Tests the device online state. A device-status UDP broadcast is parsed into a record and matched
 * by device ID against the project's devices, which marks them online and compares change stamps
 * for the tree label. OnlineTick counts each online device down, takes it offline and drives the
 * autosave counter. The fixture holds a two-device project whose tree nodes are two ints, and a
 * RecordingHost that records every node text, so labels can be read back. The fixture member
 * seconds is the autosave counter; OnlineTick updates it in place across calls.
 */
#include "app/onlinestate.h"

#include <gtest/gtest.h>

#include "../model/recordinghost.h"
#include "kvrdata/byteorder.h"

using namespace kvr::app;
using Kvrdata_ns::TUDPMsg;

namespace {

class OnlineStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two devices, so each test can check that a broadcast for one leaves the other alone.
        project.AddDevice();
        project.AddDevice();
        // The ints only give each device a distinct node address; LastText finds a device's label
        // by that pointer.
        project.Device(0)->FTreeNode = &node0;
        project.Device(1)->FTreeNode = &node1;
    }

    // Payload fields are little-endian: magic at 0, serial 0x4321 at 4, device ID at 8, project ID
    // at 12 and change stamp at 16. Passing another Magic builds a broadcast the handler must
    // refuse.
    TUDPMsg Status(std::uint32_t DID, std::uint32_t Stamp, std::uint32_t Magic = Kvrdata_ns::UDPMagicDeviceStatus) const
    {
        TUDPMsg M;
        M.Address = 0x7F000002;
        kvr::writeLE32(M.Payload, 0, Magic);
        kvr::writeLE32(M.Payload, 4, 0x4321);
        kvr::writeLE32(M.Payload, 8, DID);
        kvr::writeLE32(M.Payload, 12, static_cast<std::uint32_t>(project.GetProjectID()));
        kvr::writeLE32(M.Payload, 16, Stamp);
        M.Length = 60;
        return M;
    }

    std::uint32_t Id(int Device) const { return project.Device(Device)->GetDeviceID(); }
    std::uint32_t Stamp(int Device) const { return project.Device(Device)->GetChangeTime(); }
    // Walks the recorded texts from newest to oldest, so the label written last for Node wins; it
    // gives an empty string if the node was never labelled.
    std::string LastText(void* Node) const
    {
        for (auto it = host.nodeTexts.rbegin(); it != host.nodeTexts.rend(); ++it)
            if (it->first == Node)
                return it->second;
        return {};
    }

    kvr::model::test::RecordingHost host;
    kvr::model::TProject project;
    int node0 = 0;
    int node1 = 0;
    int seconds = 0;
};

} // namespace

TEST_F(OnlineStateTest, StatusRecordTakesItsFieldsFromTheBroadcast)
{
    kvr::model::TDeviceOnlineRecord r;
    // Each record field is read back from the offset Status wrote it to, and Sender comes from the
    // message address. A payload with a different magic makes the call return false.
    ASSERT_TRUE(DeviceStatusRecord(Status(7, 0x12345678), r));
    EXPECT_EQ(r.Serial, 0x4321u);
    EXPECT_EQ(r.DeviceID, 7u);
    EXPECT_EQ(r.ProjectID, static_cast<std::uint32_t>(project.GetProjectID()));
    EXPECT_EQ(r.Sender, 0x7F000002u);
    EXPECT_EQ(r.Stamp, 0x12345678u);
    EXPECT_FALSE(DeviceStatusRecord(Status(7, 0, Kvrdata_ns::UDPMagicGlobalLogic), r));
}

TEST_F(OnlineStateTest, BroadcastsMarkDevicesOnlineAndModified)
{
    EXPECT_EQ(HandleDeviceStatusBroadcast(&project, false, Status(Id(1), Stamp(1), Kvrdata_ns::UDPMagicGlobalLogic)), 0);
    EXPECT_EQ(HandleDeviceStatusBroadcast(&project, false, Status(0x7777, Stamp(1))), 0); // unknown device
    EXPECT_EQ(HandleDeviceStatusBroadcast(&project, true, Status(Id(1), Stamp(1))), 0);   // terminating
    EXPECT_EQ(HandleDeviceStatusBroadcast(nullptr, false, Status(Id(1), Stamp(1))), 0);
    EXPECT_EQ(project.Device(1)->FOnline, 0u);

    const std::string name = project.Device(1)->GetName();
    // A stamp equal to the device's change time gives only ", Online"; one greater, as in Stamp(1)
    // + 1, adds ", Modified".
    HandleDeviceStatusBroadcast(&project, false, Status(Id(1), Stamp(1)));
    EXPECT_EQ(LastText(&node1), name + ", Online");
    HandleDeviceStatusBroadcast(&project, false, Status(Id(1), Stamp(1) + 1));
    EXPECT_EQ(LastText(&node1), name + ", Online, Modified");
    HandleDeviceStatusBroadcast(&project, false, Status(Id(1), 0x80000000u)); // no stamp: never modified
    EXPECT_EQ(LastText(&node1), name + ", Online");
    // Device 0 was never named in any broadcast, so it stays offline throughout.
    EXPECT_EQ(project.Device(0)->FOnline, 0u);
}

TEST_F(OnlineStateTest, TwoDevicesWithOneIdGoOnlineTogether)
{
    // Device 1's ID is written big-endian at offset 78 of device 0's header, so both devices carry
    // one ID. One broadcast then marks both of them online.
    auto header = project.Device(0)->GetHeader();
    kvr::writeBE32(header, 78, Id(1));
    project.Device(0)->SetHeader(header, false);
    HandleDeviceStatusBroadcast(&project, false, Status(Id(1), Stamp(1)));
    EXPECT_EQ(project.Device(0)->FOnline, 1u);
    EXPECT_EQ(project.Device(1)->FOnline, 1u);
}

TEST_F(OnlineStateTest, DeviceGoesOfflineOnTheFifthTickAndStandsStillWhileProcessing)
{
    HandleDeviceStatusBroadcast(&project, false, Status(Id(0), Stamp(0)));
    const AutoSaveSettings off;
    for (int tick = 1; tick <= 4; ++tick) {
        const OnlineTickResult r = OnlineTick(&project, false, true, "", off, seconds);
        EXPECT_TRUE(r.Ran);
        EXPECT_FALSE(r.RebuildTree) << tick;
        // A long operation holds every countdown.
        EXPECT_FALSE(OnlineTick(&project, true, true, "", off, seconds).Ran);
    }
    EXPECT_EQ(project.Device(0)->FOnline, 1u);
    // The fifth counted tick takes the device offline and asks for a tree rebuild. The next tick
    // has nothing new to announce, so it asks for no rebuild.
    EXPECT_TRUE(OnlineTick(&project, false, true, "", off, seconds).RebuildTree);
    EXPECT_EQ(project.Device(0)->FOnline, 0u);
    EXPECT_FALSE(OnlineTick(&project, false, true, "", off, seconds).RebuildTree);
    EXPECT_FALSE(OnlineTick(nullptr, false, true, "", off, seconds).Ran);
}

// A late server: the window's status reads wait their turn behind the poll's, so several ticks
// pass with no read. A device falls to its last tick and waits there for a read; only a read
// that did not find it takes it offline.
TEST_F(OnlineStateTest, TicksWithoutAStatusReadLeaveTheDeviceOnline)
{
    const AutoSaveSettings off;
    HandleDeviceStatusBroadcast(&project, false, Status(Id(0), Stamp(0)));
    // The third argument false means no status read was made. Twelve such ticks, well past five,
    // still leave the device online.
    for (int tick = 1; tick <= 12; ++tick)
        EXPECT_FALSE(OnlineTick(&project, false, false, "", off, seconds).RebuildTree) << tick;
    EXPECT_EQ(project.Device(0)->FOnline, 1u);
    // A read made and answered with the device: five ticks again, read or not.
    HandleDeviceStatusBroadcast(&project, false, Status(Id(0), Stamp(0)));
    for (int tick = 1; tick <= 4; ++tick)
        EXPECT_FALSE(OnlineTick(&project, false, tick == 1, "", off, seconds).RebuildTree) << tick;
    EXPECT_FALSE(OnlineTick(&project, false, false, "", off, seconds).RebuildTree);
    EXPECT_EQ(project.Device(0)->FOnline, 1u);
    // A read made without it.
    EXPECT_TRUE(OnlineTick(&project, false, true, "", off, seconds).RebuildTree);
    EXPECT_EQ(project.Device(0)->FOnline, 0u);
}

TEST_F(OnlineStateTest, AutosaveRunsOnTheTickAfterTheInterval)
{
    struct Case {
        const char* File;
        AutoSaveSettings Settings;
        int Start;
        int SaveTick; // 0: none within 200 ticks
        int CounterAfter200;
    };
    // Worked case: interval 1 gives 60 seconds, and the counter rises by one per tick. The save
    // fires on tick 61 and resets the counter, so saves fall on ticks 61, 122 and 183, leaving 200
    // - 183 = 17. With start 500 and interval 2, the count is already past 120, so the save fires
    // on tick 1. Saves then fall on ticks 1 and 122, leaving 78.
    const Case cases[] = {
        {"/p/x.kvp", {true, 1}, 0, 61, 17},
        {"/p/x.KVP", {true, 1}, 0, 0, 17}, // counts, never writes
        {"/p/x.kv1", {true, 1}, 0, 0, 17},
        {"", {true, 1}, 0, 0, 0},                      // never saved: the counter stands
        {"/p/x.kvp", {false, 1}, 0, 0, 0},
        {"/p/x.kvp", {true, 0}, 5, 1, 0}, // interval 0: a left-over count saves once
        {"/p/x.kvp", {true, 2}, 500, 1, 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " interval " + std::to_string(c.Settings.IntervalMinutes));
        // The fixture, and so seconds, is shared by all cases, so each case sets its own starting
        // count.
        seconds = c.Start;
        int firstSave = 0;
        for (int tick = 1; tick <= 200; ++tick)
            if (OnlineTick(&project, false, true, c.File, c.Settings, seconds).Save && firstSave == 0)
                firstSave = tick;
        EXPECT_EQ(firstSave, c.SaveTick);
        EXPECT_EQ(seconds, c.CounterAfter200);
    }
}
