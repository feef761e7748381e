#include "app/devicetransfer.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "../model/recordinghost.h"
#include "kvrdata/byteorder.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "service/transfergate.h"

using namespace kvr::app;
using kvr::platform::Answer;

namespace {

class FakeLink : public TransferLink {
public:
    bool ConnectionDialog(TDeviceAddr& Addr) override
    {
        Log.push_back("dialog");
        DialogAddr = Addr;
        if (ChosenIP != 0) {
            Addr.CK = Kvrdata_ns::dckFixedIP;
            Addr.IP = ChosenIP;
        }
        return DialogOk;
    }
    bool Connected() override { return IsOpen; }
    bool OpenConnection(TDeviceAddr&) override
    {
        Log.push_back("open");
        IsOpen = OpenOk;
        return OpenOk;
    }
    bool TellServerFailure() override { return ServerFailed; }
    void CloseConnection() override
    {
        Log.push_back("close");
        IsOpen = false;
    }
    bool GetDeviceInfos(unsigned& PID, unsigned& DID) override
    {
        PID = 0;
        DID = 0;
        if (DuringWait)
            DuringWait();
        if (!InfosOk)
            return false;
        PID = DevicePID;
        DID = DeviceDID;
        return true;
    }
    int LoadFromTarget(unsigned char* Image) override
    {
        Log.push_back("read");
        std::copy(DeviceImage.begin(), DeviceImage.end(), Image);
        return ReadOk ? static_cast<int>(DeviceImage.size()) : 0;
    }
    bool LoadToTarget(const unsigned char* Image, int Size) override
    {
        Log.push_back("write");
        if (WriteOk)
            DeviceImage.assign(Image, Image + Size);
        return WriteOk;
    }

    std::vector<std::string> Log;
    TDeviceAddr DialogAddr;
    bool DialogOk = true;
    unsigned ChosenIP = 0; // the address the user types into the dialog; 0 keeps the preset
    bool OpenOk = true;
    bool ServerFailed = false; // the open failed for want of the server, which said so
    bool IsOpen = false;
    bool InfosOk = true;
    bool ReadOk = true;
    bool WriteOk = true;
    unsigned DevicePID = 0;
    unsigned DeviceDID = 0;
    std::vector<std::uint8_t> DeviceImage;
    // What the user does while the identity read waits (the wait lets the menus through).
    std::function<void()> DuringWait;
};

class DeviceTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompter = p.get();
        kvr::platform::setPrompter(std::move(p));
        project.AddDevice();
        project.AddDevice();
        link.DevicePID = static_cast<unsigned>(project.GetProjectID());
        link.DeviceDID = project.Device(1)->GetDeviceID();
        TransferHost h;
        h.Processing = [this] { return processing; };
        h.Terminating = [] { return false; };
        h.ShowCheckList = [this] { link.Log.push_back("checklist"); };
        h.RebuildTree = [this] { link.Log.push_back("tree"); };
        h.TransferEnded = [this] { link.Log.push_back("ended"); };
        h.Running = &running;
        h.Device = &device;
        h.DeviceClaimed = kvr::service::ClaimedByServiceWindow;
        transfer = std::make_unique<DeviceTransfer>(link, h);
    }
    void TearDown() override
    {
        EXPECT_EQ(prompter->unexpected, 0);
        kvr::platform::setPrompter(nullptr);
    }

    std::vector<QString> Texts() const
    {
        std::vector<QString> t;
        for (const auto& r : prompter->records())
            t.push_back(r.text);
        return t;
    }

    // The image of a device of another project, with its own device ID.
    std::vector<std::uint8_t> ForeignImage(std::uint32_t DID)
    {
        kvr::model::TProject other;
        other.AddDevice();
        auto header = other.Device(0)->GetHeader();
        kvr::writeBE32(header, 78, DID);
        kvr::writeBE32(header, 12, 0x58595A41);
        other.Device(0)->SetHeader(header, false);
        return other.Device(0)->GetAllData();
    }

    kvr::model::test::RecordingHost host;
    kvr::model::TProject project;
    FakeLink link;
    kvr::platform::ScriptedPrompter* prompter = nullptr;
    std::unique_ptr<DeviceTransfer> transfer;
    bool processing = false;
    bool running = false;
    std::optional<TDeviceAddr> device;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(DeviceTransferTest, RootSelectedDoesNothing)
{
    EXPECT_EQ(transfer->LoadToDevice(&project, -1), TransferOutcome::Nothing);
    EXPECT_EQ(transfer->LoadFromDevice(&project, -1), TransferOutcome::Nothing);
    EXPECT_EQ(transfer->LoadToDevice(nullptr, 0), TransferOutcome::Nothing);
    EXPECT_TRUE(link.Log.empty());
    EXPECT_TRUE(prompter->records().empty());
}

TEST_F(DeviceTransferTest, OverLimitShowsTheCheckListOnlyWhenSending)
{
    project.Device(0)->FLimitExceeded = 1;
    EXPECT_EQ(transfer->LoadToDevice(&project, 1), TransferOutcome::OverLimit);
    EXPECT_EQ(link.Log, Log({"checklist"}));
    link.Log.clear();
    link.DeviceImage = project.Device(1)->GetAllData();
    EXPECT_EQ(transfer->LoadFromDevice(&project, 1), TransferOutcome::Done);
    EXPECT_EQ(link.Log, Log({"dialog", "open", "read", "ended", "close", "tree"}));
}

TEST_F(DeviceTransferTest, RefusedWhileProcessing)
{
    processing = true;
    EXPECT_EQ(transfer->LoadToDevice(&project, 0), TransferOutcome::Busy);
    EXPECT_EQ(transfer->LoadFromDevice(&project, 0), TransferOutcome::Busy);
    EXPECT_EQ(Texts(), std::vector<QString>({"Cannot load configuration to device while processing!",
                                             "Cannot load configuration from device while processing!"}));
    EXPECT_TRUE(link.Log.empty());
    // The connection is left alone meanwhile.
    link.IsOpen = true;
    transfer->CloseTransferConnection();
    TDeviceAddr addr;
    EXPECT_FALSE(transfer->OpenTransferConnection(addr));
    EXPECT_TRUE(link.Log.empty());
}

// A service window's command that works on the chosen device (a firmware update, a run of
// deletes, a long read) keeps both transfers out of it as another long operation does: the
// connection is not opened and the device is not named the transfer's. Another device goes.
TEST_F(DeviceTransferTest, RefusedWhileAServiceWindowWorksOnTheDevice)
{
    using kvr::service::DeviceClaim;
    TDeviceAddr worked; // the device as the maintenance window's list names it
    worked.CK = Kvrdata_ns::dckBroadcast;
    worked.IP = 0x7F000002;
    worked.MAC = 0x1234;
    struct Case {
        const char* name;
        DeviceClaim::Scope scope;
        unsigned chosen; // the address the user chooses in the dialog
        bool refused;
    };
    const Case cases[] = {
        {"the device worked on", DeviceClaim::Scope::OneDevice, 0x7F000002, true},
        {"another device", DeviceClaim::Scope::OneDevice, 0x7F000003, false},
        {"a command to every device", DeviceClaim::Scope::EveryDevice, 0x7F000003, true},
        {"a claim of nothing", DeviceClaim::Scope::Nothing, 0x7F000002, false},
    };
    link.DeviceImage = project.Device(1)->GetAllData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceClaim claim(c.scope, worked);
        link.ChosenIP = c.chosen;
        for (const bool toDevice : {true, false}) {
            link.Log.clear();
            const std::size_t told = prompter->records().size();
            std::optional<TDeviceAddr> during;
            link.DuringWait = [&] { during = device; };
            const TransferOutcome outcome = toDevice ? transfer->LoadToDevice(&project, 1) : transfer->LoadFromDevice(&project, 1);
            if (c.refused) {
                EXPECT_EQ(outcome, TransferOutcome::Busy);
                EXPECT_EQ(link.Log, Log({"dialog"}));
                ASSERT_EQ(prompter->records().size(), told + 1);
                EXPECT_EQ(prompter->records().back().text, toDevice ? "Cannot load configuration to device while processing!"
                                                                    : "Cannot load configuration from device while processing!");
                EXPECT_FALSE(during);
            } else {
                EXPECT_EQ(outcome, TransferOutcome::Done);
                ASSERT_TRUE(during);
                EXPECT_EQ(during->IP, c.chosen);
            }
            EXPECT_FALSE(running);
            EXPECT_FALSE(device);
        }
    }
}

TEST_F(DeviceTransferTest, CancelAndNoConnection)
{
    link.DialogOk = false;
    EXPECT_EQ(transfer->LoadToDevice(&project, 1), TransferOutcome::Cancelled);
    EXPECT_EQ(link.Log, Log({"dialog"}));
    EXPECT_EQ(link.DialogAddr.CK, Kvrdata_ns::dckBroadcast); // preset from the device's own address
    EXPECT_EQ(link.DialogAddr.DID, project.Device(1)->GetDeviceID());

    link.DialogOk = true;
    link.OpenOk = false;
    EXPECT_EQ(transfer->LoadToDevice(&project, 1), TransferOutcome::NoConnection);
    EXPECT_EQ(transfer->LoadFromDevice(&project, 1), TransferOutcome::NoConnection);
    // Both directions say so: a silent end of Load from Device looks as if nothing was asked.
    EXPECT_EQ(Texts(), std::vector<QString>({"Could not connect to device!", "Could not connect to device!"}));

    // Without a server the device is not blamed: the client has named the server.
    link.ServerFailed = true;
    EXPECT_EQ(transfer->LoadToDevice(&project, 1), TransferOutcome::NoConnection);
    EXPECT_EQ(Texts().size(), 2u);
}

TEST_F(DeviceTransferTest, SendingToTheSameDeviceAsksNothingAndStampsTheImage)
{
    host.now = 0x5A000000;
    EXPECT_EQ(transfer->LoadToDevice(&project, 1), TransferOutcome::Done);
    EXPECT_EQ(link.Log, Log({"dialog", "open", "write", "ended", "close", "tree"}));
    EXPECT_TRUE(prompter->records().empty());
    EXPECT_EQ(link.DeviceImage, project.Device(1)->GetAllData());
    EXPECT_EQ(kvr::readBE32(link.DeviceImage, 62), 0x5A000000u);
    EXPECT_EQ(project.Device(1)->GetChangeTime(), 0x5A000000u);
}

TEST_F(DeviceTransferTest, AnotherDeviceAsksFirst)
{
    struct Case {
        bool SameProject;
        bool SameDevice;
        Answer Reply;
        TransferOutcome Outcome;
    };
    for (const Case c : {Case{true, false, Answer::No, TransferOutcome::Declined},
                         Case{false, true, Answer::No, TransferOutcome::Declined},
                         Case{false, false, Answer::Yes, TransferOutcome::Done}}) {
        link.Log.clear();
        link.DevicePID = static_cast<unsigned>(project.GetProjectID()) ^ (c.SameProject ? 0 : 1);
        link.DeviceDID = project.Device(1)->GetDeviceID() + (c.SameDevice ? 0 : 1);
        prompter->answer(c.Reply);
        const bool wasOpen = link.IsOpen;
        EXPECT_EQ(transfer->LoadToDevice(&project, 1), c.Outcome);
        const auto& rec = prompter->records().back();
        EXPECT_EQ(rec.text, "You are trying to send data of another device. Continue transfer?");
        EXPECT_EQ(rec.caption, "Warning");
        EXPECT_EQ(rec.buttons, kvr::platform::Buttons::YesNo);
        EXPECT_EQ(rec.icon, kvr::platform::Icon::Exclamation);
        // A connection left open by a refusal is closed before the next one opens.
        Log expected = wasOpen ? Log({"dialog", "close", "open"}) : Log({"dialog", "open"});
        if (c.Outcome == TransferOutcome::Done)
            expected.insert(expected.end(), {"write", "ended", "close", "tree"});
        EXPECT_EQ(link.Log, expected);
        EXPECT_EQ(link.IsOpen, c.Outcome == TransferOutcome::Declined);
    }
}

// A device that answered with another identity is another device; one that did not answer in
// time is only said to be silent, in both directions, also when the selected device's IDs are 0.
TEST_F(DeviceTransferTest, SilentDeviceIsNotCalledAnother)
{
    struct Case {
        bool ToDevice;
        bool Answered;
        bool ZeroIds;
        const char* Question;
    };
    const char* const silent = "The device did not report its identity in time. Continue transfer?";
    // The case with zero IDs comes last: it changes the project.
    for (const Case c : {Case{true, false, false, silent}, Case{false, false, false, silent},
                         Case{true, true, false, "You are trying to send data of another device. Continue transfer?"},
                         Case{false, true, false, "You are trying to download data of another device. Continue transfer?"},
                         Case{true, false, true, silent}}) {
        if (c.ZeroIds) {
            auto header = project.Device(1)->GetHeader();
            kvr::writeBE32(header, 78, 0);
            project.Device(1)->SetHeader(header, false);
            auto ph = project.GetHeader();
            kvr::writeBE32(ph, 88, 0);
            project.SetHeader(ph);
            ASSERT_EQ(project.Device(1)->GetDeviceID(), 0u);
            ASSERT_EQ(project.GetProjectID(), 0);
        }
        link.InfosOk = c.Answered;
        link.DeviceDID = project.Device(1)->GetDeviceID() + 1; // what answers is another device
        const std::size_t asked = prompter->records().size();
        prompter->answer(Answer::No);
        const TransferOutcome o = c.ToDevice ? transfer->LoadToDevice(&project, 1) : transfer->LoadFromDevice(&project, 1);
        EXPECT_EQ(o, TransferOutcome::Declined) << c.Question;
        ASSERT_EQ(prompter->records().size(), asked + 1) << c.Question;
        EXPECT_EQ(prompter->records().back().text, c.Question);
        EXPECT_EQ(prompter->records().back().caption, "Warning");
        EXPECT_FALSE(running) << "the command has ended";
    }
}

// The identity read lets the menus through before any progress shows: a second transfer chosen
// then refuses in either direction and touches nothing.
TEST_F(DeviceTransferTest, SecondTransferDuringTheWaitRefuses)
{
    std::vector<TransferOutcome> nested;
    link.DuringWait = [&] {
        link.DuringWait = nullptr;
        nested.push_back(transfer->LoadFromDevice(&project, 0));
        nested.push_back(transfer->LoadToDevice(&project, 0));
    };
    EXPECT_EQ(transfer->LoadToDevice(&project, 1), TransferOutcome::Done);
    EXPECT_EQ(nested, std::vector<TransferOutcome>({TransferOutcome::Busy, TransferOutcome::Busy}));
    EXPECT_EQ(Texts(), std::vector<QString>({"Cannot load configuration from device while processing!",
                                             "Cannot load configuration to device while processing!"}));
    EXPECT_EQ(link.Log, Log({"dialog", "open", "write", "ended", "close", "tree"}));
    EXPECT_FALSE(running);
}

// A device removed while the read waited takes nothing and says so.
TEST_F(DeviceTransferTest, DeviceRemovedDuringTheWaitTakesNothing)
{
    link.DeviceImage = project.Device(1)->GetAllData();
    link.DuringWait = [&] { project.DeleteDevice(1); };
    prompter->answer(Answer::Ok);
    EXPECT_EQ(transfer->LoadFromDevice(&project, 1), TransferOutcome::Failed);
    EXPECT_EQ(Texts(), std::vector<QString>({"Transfer not successful! Please try again!"}));
    EXPECT_EQ(project.DeviceCount(), 1);
}

TEST_F(DeviceTransferTest, FailedSendReportsAndCloses)
{
    link.WriteOk = false;
    prompter->answer(Answer::Ok);
    EXPECT_EQ(transfer->LoadToDevice(&project, 1), TransferOutcome::Failed);
    EXPECT_EQ(link.Log, Log({"dialog", "open", "write", "ended", "close", "tree"}));
    ASSERT_EQ(prompter->records().size(), 1u);
    EXPECT_EQ(prompter->records()[0].text, "Transfer not successful! Please try again!");
    EXPECT_EQ(prompter->records()[0].icon, kvr::platform::Icon::Error);
}

TEST_F(DeviceTransferTest, LoadFromAnotherProjectsDeviceTakesTheProjectAndReportedIds)
{
    link.DeviceImage = ForeignImage(42);
    link.DevicePID = 0x58595A41;
    link.DeviceDID = 42;
    prompter->answer(Answer::Yes);
    host.now = 0x5B000000;
    EXPECT_EQ(transfer->LoadFromDevice(&project, 0), TransferOutcome::Done);
    EXPECT_EQ(prompter->records().at(0).text, "You are trying to download data of another device. Continue transfer?");
    const auto header = project.Device(0)->GetHeader();
    EXPECT_EQ(kvr::readBE32(header, 12), static_cast<std::uint32_t>(project.GetProjectID()));
    EXPECT_EQ(kvr::readBE32(header, 78), 42u);
    EXPECT_EQ(project.Device(0)->GetChangeTime(), 0x5B000000u);
    EXPECT_TRUE(project.Device(0)->IsChanged());
}

TEST_F(DeviceTransferTest, UnreadableIdentityKeepsTheDevicesOwnId)
{
    const std::uint32_t own = project.Device(1)->GetDeviceID();
    link.DeviceImage = ForeignImage(own + 5);
    link.InfosOk = false;
    prompter->answer(Answer::Yes);
    EXPECT_EQ(transfer->LoadFromDevice(&project, 1), TransferOutcome::Done);
    EXPECT_EQ(Texts(), std::vector<QString>({"The device did not report its identity in time. Continue transfer?"}));
    EXPECT_EQ(project.Device(1)->GetDeviceID(), own);
    EXPECT_NE(project.Device(1)->GetDeviceID(), 0u);
}

TEST_F(DeviceTransferTest, FailedReadLeavesTheDeviceAsItWas)
{
    const auto before = project.Device(1)->GetAllData();
    link.DeviceImage = ForeignImage(9);
    link.ReadOk = false;
    prompter->answer(Answer::Ok);
    EXPECT_EQ(transfer->LoadFromDevice(&project, 1), TransferOutcome::Failed);
    EXPECT_EQ(project.Device(1)->GetAllData(), before);
    EXPECT_EQ(link.Log, Log({"dialog", "open", "read", "ended", "close"}));
    EXPECT_EQ(Texts(), std::vector<QString>({"Transfer not successful! Please try again!"}));

    // A damaged image is refused by the data model and changes nothing either.
    link.ReadOk = true;
    link.DeviceImage.assign(300, 0xEE);
    EXPECT_EQ(transfer->LoadFromDevice(&project, 1), TransferOutcome::Failed);
    EXPECT_EQ(project.Device(1)->GetAllData(), before);
}

TEST(DCCProgressTest, ShowsWithTheFirstReportAndHidesWithTheLast)
{
    struct Case {
        int Bytes, Total;
        bool Visible, Show, Hide;
    };
    for (const Case c : {Case{8, 800, false, true, false}, Case{400, 800, true, false, false},
                         Case{800, 800, true, false, true}, Case{0, 0, false, false, true}}) {
        const ProgressStep s = DCCProgressStep(c.Bytes, c.Total, c.Visible);
        EXPECT_EQ(s.Show, c.Show);
        EXPECT_EQ(s.Hide, c.Hide);
        EXPECT_EQ(s.Maximum, c.Total);
        EXPECT_EQ(s.Position, c.Bytes);
    }
}
