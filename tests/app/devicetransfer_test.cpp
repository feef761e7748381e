/*
 * Tests DeviceTransfer, which sends a device's image to hardware or reads it back, against a
 * FakeLink that logs each call and returns scripted results, and a ScriptedPrompter that records
 * every message. The logs show the order of a transfer: connection dialog, open, identity read, an
 * optional question about another device, write or read, then "ended", close and tree rebuild.
 * Early refusals (root, limit, processing, a service window's claim) stop before the link opens.
 * DuringWait lets a test act while the identity read waits. DCCProgressStep's show and hide
 * choices are tested on their own. CutModuleOutlets checks that every path by which a device
 * leaves the program sees a cut module as deleted.
 */
#include "app/devicetransfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "../model/recordinghost.h"
#include "../reports/printfixture.h"
#include "console/moduleclipboard.h"
#include "console/moduleplacement.h"
#include "kvrdata/byteorder.h"
#include "model/adaptation.h"
#include "model/adaptationhooks.h"
#include "model/entrylist.h"
#include "model/faderaccess.h"
#include "model/keyfunctions.h"
#include "model/logicaccess.h"
#include "model/logicrecords.h"
#include "model/modelhost.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/recordhooks.h"
#include "model/sourceids.h"
#include "platform/currentprompter.h"
#include "platform/recordingprinter.h"
#include "reports/documentrows.h"
#include "reports/frameiocsv.h"
#include "reports/pageframe.h"
#include "service/transfergate.h"

using namespace kvr::app;
using kvr::platform::Answer;

namespace {

// A TransferLink whose results come from public fields. Its calls append to Log in order.
class FakeLink : public TransferLink {
public:
    // Records the address the transfer preset. A nonzero ChosenIP replaces it with a fixed IP, as
    // if the user typed one.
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
    // Connected reports whatever the last open returned, until CloseConnection clears it.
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
    // The IDs are zeroed before anything else, so an unanswered read reports 0 for both.
    // DuringWait runs before the answer, which lets a test act in the middle of the wait.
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
    // Copies the image even when ReadOk is false, but then returns size 0. The failed-read test
    // shows the device is left unchanged all the same.
    int LoadFromTarget(unsigned char* Image) override
    {
        Log.push_back("read");
        std::copy(DeviceImage.begin(), DeviceImage.end(), Image);
        return ReadOk ? static_cast<int>(DeviceImage.size()) : 0;
    }
    // The stored image changes only when the write succeeds.
    bool LoadToTarget(const unsigned char* Image, int Size) override
    {
        Log.push_back("write");
        if (WriteOk)
            DeviceImage.assign(Image, Image + Size);
        return WriteOk;
    }

    // Also receives the fixture's host events ("checklist", "tree", "ended"), so a single log
    // shows their order among the link calls.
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
    // Installs a scripted prompter as the process-wide one and adds two devices. The link answers
    // with the project's ID and device 1's ID, so by default device 1 matches what answers. The
    // transfer publishes its state through running and device, which tests check are both cleared
    // afterwards.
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
    // Fails the test if a prompt went beyond the script, then clears the process-wide prompter
    // installed in SetUp.
    void TearDown() override
    {
        EXPECT_EQ(prompter->unexpected, 0);
        kvr::platform::setPrompter(nullptr);
    }

    // Message texts in the order they were shown.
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

    // Tests set its now to fix the time stamp that a transfer writes.
    kvr::model::test::RecordingHost host;
    kvr::model::TProject project;
    FakeLink link;
    kvr::platform::ScriptedPrompter* prompter = nullptr;
    std::unique_ptr<DeviceTransfer> transfer;
    bool processing = false;
    bool running = false;
    // Set while a transfer names its device, and expected empty again once a transfer returns.
    std::optional<TDeviceAddr> device;
};

using Log = std::vector<std::string>;

} // namespace

// A selection of -1 or a null project returns Nothing before any dialog or message.
TEST_F(DeviceTransferTest, RootSelectedDoesNothing)
{
    EXPECT_EQ(transfer->LoadToDevice(&project, -1), TransferOutcome::Nothing);
    EXPECT_EQ(transfer->LoadFromDevice(&project, -1), TransferOutcome::Nothing);
    EXPECT_EQ(transfer->LoadToDevice(nullptr, 0), TransferOutcome::Nothing);
    EXPECT_TRUE(link.Log.empty());
    EXPECT_TRUE(prompter->records().empty());
}

// A limit exceeded on device 0 blocks sending device 1, and only the check list is shown. A read
// from the device is still allowed.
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

// While processing, both directions return Busy with their own message, and the connection calls
// do nothing: no close is logged even though the link is open, and an open returns false.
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
    // Matches the chosen address only when the dialog's IP equals 0x7F000002.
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
        // The claim lives only for this case's iteration.
        const DeviceClaim claim(c.scope, worked);
        link.ChosenIP = c.chosen;
        for (const bool toDevice : {true, false}) {
            link.Log.clear();
            // Texts are counted from here, because the prompter keeps its records across cases.
            const std::size_t told = prompter->records().size();
            std::optional<TDeviceAddr> during;
            // Captures what device holds while the identity read waits. A refused transfer never
            // gets that far, so during stays empty.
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

// Cancelling the dialog ends the transfer there. The dialog was preset with the device's own
// broadcast address and DID. A failed open shows one message in each direction, but none when the
// link reports that the server failed.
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

// A matching device asks nothing. The change time is stamped into the project's device before the
// image is taken, so the sent image carries now at offset 62 and equals the device's data.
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

// A mismatch in either the project ID or the device ID asks the same Yes/No warning. No gives
// Declined and leaves the link open. The next transfer closes it after its dialog and before
// opening again.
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
        // XOR with 1 flips the low bit, which gives a different project ID.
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
        // An answering device always differs by one, so only the silence cases can skip the
        // another-device question.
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
    // The hook clears itself first, so the nested calls cannot trigger it again. Both nested
    // transfers are refused in the order they were made. The outer transfer finishes with its
    // normal log.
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
    // Deletes the selected device while the identity read waits, leaving one device. The read must
    // then fail and not write into a different device.
    link.DuringWait = [&] { project.DeleteDevice(1); };
    prompter->answer(Answer::Ok);
    EXPECT_EQ(transfer->LoadFromDevice(&project, 1), TransferOutcome::Failed);
    EXPECT_EQ(Texts(), std::vector<QString>({"Transfer not successful! Please try again!"}));
    EXPECT_EQ(project.DeviceCount(), 1);
}

// A failed write still logs "ended", close and tree rebuild, and shows an error-icon message.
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

// After Yes, the read image takes this project's ID at offset 12 and the reported DID 42 at offset
// 78. The device is stamped with now and marked changed.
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

// With no identity read, the image's DID (own + 5) is not taken, and the device keeps its own
// nonzero ID. It does not take the 0 that the failed read reported either.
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

// An identity that could not be read because the server did not answer is not the device's
// silence: the server's words are said (by the link), nothing is asked about the device and
// nothing moves.
TEST_F(DeviceTransferTest, AnIdentityTheServerDidNotBringNamesTheServer)
{
    link.InfosOk = false;
    link.ServerFailed = true;
    for (const bool toDevice : {true, false}) {
        link.Log.clear();
        const TransferOutcome o = toDevice ? transfer->LoadToDevice(&project, 1) : transfer->LoadFromDevice(&project, 1);
        EXPECT_EQ(o, TransferOutcome::NoConnection);
        // The streamed text runs only when the check fails, so front() is reached only when a text
        // exists.
        EXPECT_TRUE(Texts().empty()) << Texts().front().toStdString();
        EXPECT_EQ(link.Log, Log({"dialog", "open", "close"}));
    }
}

// A failed read logs no tree rebuild, unlike a failed send, and leaves the device's data as it
// was.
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
    // 300 bytes of 0xEE are read successfully but are not a valid image, so the device is again
    // unchanged.
    link.DeviceImage.assign(300, 0xEE);
    EXPECT_EQ(transfer->LoadFromDevice(&project, 1), TransferOutcome::Failed);
    EXPECT_EQ(project.Device(1)->GetAllData(), before);
}

// A read from a device reports its 200-byte header to its end, then the rest of the image: the
// window of a transfer command stays between the two, where a late device leaves it for seconds.
TEST(DCCProgressTest, ShowsWithTheFirstReportAndHidesWithTheLast)
{
    struct Case {
        int Bytes, Total;
        bool Visible, TransferRuns, Show, Hide;
    };
    for (const Case c : {Case{8, 800, false, true, true, false}, Case{400, 800, true, true, false, false},
                         Case{800, 800, true, false, false, true}, Case{0, 0, false, false, false, true},
                         Case{200, 200, true, true, false, false}, Case{208, 1400, true, true, false, false},
                         Case{8, 800, false, false, true, false}}) {
        const ProgressStep s = DCCProgressStep(c.Bytes, c.Total, c.Visible, c.TransferRuns);
        EXPECT_EQ(s.Show, c.Show) << c.Bytes << "/" << c.Total;
        EXPECT_EQ(s.Hide, c.Hide) << c.Bytes << "/" << c.Total;
        EXPECT_EQ(s.Maximum, c.Total);
        EXPECT_EQ(s.Position, c.Bytes);
    }
}

namespace {

// One device with two fader modules (faders 1-8), the second under a fader overbridge, a Main
// Module and a blank module: a logic function and fader channel 1 name fader 5 and keys of the
// Main Module (one with a record, one without), and the device sends global logic 3 from a key
// without a record. Three level detects and the faders' chains take the DSPs.
class CutModuleOutlets : public DeviceTransferTest {
protected:
    // Saves the global record hooks and adaptation, then installs this fixture's host and the
    // adaptation. The destructor restores both and clears the host, so later tests see the
    // originals.
    CutModuleOutlets() : savedHooks(kvr::model::Hooks()), savedAdaptation(kvr::model::Adaptation())
    {
        kvr::model::SetModelHost(&host);
        kvr::model::InstallAdaptation();
    }
    ~CutModuleOutlets() override
    {
        kvr::model::Hooks() = savedHooks;
        kvr::model::Adaptation() = savedAdaptation;
        kvr::model::SetModelHost(nullptr);
    }

    // Module positions on console 0. The fader overbridge sits at kFaders + 10.
    static constexpr int kFaders = 1;
    static constexpr int kMain = 2;
    static constexpr int kBlank = 3;

    static void Build(kvr::model::TProject& p)
    {
        using namespace kvr::model;
        // The new device is the project's first, so the outlets read it as device 0.
        TDevice& d = *p.Device(p.AddDevice());
        auto header = d.GetHeader();
        header[dh::ConsoleCount] = 1;
        d.SetHeader(header, false);
        for (const auto& [position, type] :
             {std::pair{0, 20}, std::pair{kFaders, 20}, std::pair{kFaders + 10, 23}, std::pair{kMain, 10}, std::pair{kBlank, 1}})
            ASSERT_EQ("", kvr::console::AddConsoleModule(d, 0, position, type).Refusal);
        for (int i = 0; i < 3; ++i)
            AddLevelDetect(d);
        // All eight faders get a chain and no fader channel.
        for (int fader = 0; fader < 8; ++fader) {
            TFader record;
            record.FaderChannel = kNoFaderChannelNumber;
            record.Count = 1;
            record.Chain[0] = 10;
            SetFader(d, fader, record);
        }
        // Element 4 of the Main Module's entry is the ID that KeyLogicID combines with key
        // numbers.
        const int id = kvr::console::ModuleEntryAt(d, 0, kMain)[4];
        auto main = kvr::console::ModuleEntryAt(d, 0, kMain);
        TKeyRecord key{};
        key[0] = 4;
        key[1] = 'K';
        key[33] = 0x40;
        // Appends one key record to the Main Module's entry and raises byte 5 with it, then stores
        // the entry in the module's slot.
        main.insert(main.end(), key.begin(), key.end());
        ++main[5];
        d.SetSetupData(static_cast<std::uint8_t>(kvr::console::ModuleSlotID(0, kMain)), main);
        // Fader 5 is index 4 from the start of the fader range.
        const auto fader5 = static_cast<std::uint16_t>(LogicSourceRanges[lsFaderStartFader] + 4);
        TLogicFunction f{};
        f.Source[0] = fader5;
        f.Source[1] = static_cast<std::uint16_t>(KeyLogicID(id, 4));
        f.Source[2] = static_cast<std::uint16_t>(KeyLogicID(id, 7));
        f.Head = 3;
        SetLogicFunction(d, AddLogicFunction(d), &f);
        AddFaderChannel(d);
        TFaderChannel channel;
        GetFaderChannel(d, 1, channel);
        channel.LampSource = static_cast<std::uint16_t>(KeyLogicID(id, 7));
        channel.ReadySignal = fader5;
        SetFaderChannel(d, 1, channel);
        // Global logic 3 is index 2. Key 9 has no record.
        SetGLSource(d, 2, static_cast<std::uint16_t>(KeyLogicID(id, 9)));
    }

    // A device image's header and entries by their keys, whatever order they stand in, as the
    // image holds them (loading it would repair it).
    static std::string Entries(std::span<const std::uint8_t> image)
    {
        using namespace kvr::model;
        // Returns "damaged" for an image that CheckDeviceImage rejects, so two damaged images
        // compare equal without their bytes.
        if (!CheckDeviceImage(image).empty())
            return "damaged";
        std::map<std::string, std::vector<std::uint8_t>> entries;
        entries["header"].assign(image.begin(), image.begin() + TDevice::HeaderSize);
        // The setup entries run from the header's end for SetupSize bytes, and the structure
        // entries follow for StructSize bytes. Both sizes are big-endian 16-bit header fields.
        const std::size_t setupEnd = TDevice::HeaderSize + kvr::readBE16(image, dh::SetupSize);
        const std::size_t structEnd = setupEnd + kvr::readBE16(image, dh::StructSize);
        const auto walk = [&](const char* what, std::size_t start, std::size_t end, std::size_t count) {
            EntryRef entry;
            std::uint8_t key = 0;
            for (EntryWalker walker(image, start, end, count); walker.Next(entry, key);) {
                const auto payload = image.subspan(entry.offset + EntryHeadSize, entry.length);
                // try_emplace keeps the first payload for a repeated key. The map sorts by key, so
                // entry order in the image does not change the text.
                entries.try_emplace(what + std::to_string(key), payload.begin(), payload.end());
            }
        };
        walk("entry", TDevice::HeaderSize, setupEnd, image[dh::SetupCount]);
        walk("structure", setupEnd, structEnd, image[dh::StructCount]);
        std::string out;
        for (const auto& [key, bytes] : entries) {
            out += key + ":";
            for (const std::uint8_t b : bytes)
                out += std::to_string(b) + ",";
            out += "\n";
        }
        return out;
    }
    static std::string FileEntries(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file is removed after it is read, so runs do not share it.
        std::remove(file.c_str());
        return Entries(bytes);
    }

    kvr::model::RecordHooks savedHooks;
    kvr::model::AdaptationHooks savedAdaptation;
    // Holds the cut module. It is reset before each cut.
    kvr::console::ModuleClipboard clipboard;
};

} // namespace

// While a module is cut, everything that leaves the program or is judged reads the device as
// Delete Module leaves it; the editors alone see what waits for the cut module.
TEST_F(CutModuleOutlets, EveryOutletReadsTheDeviceAsDeleteModuleLeavesIt)
{
    using kvr::model::TProject;
    struct Outlet {
        const char* Name;
        std::function<std::string(TProject&)> Read;
    };
    // Joins a table's first four columns with ";" and one line per row.
    const auto rows = [](const std::vector<kvr::reports::TRow>& table) {
        std::string out;
        for (const auto& row : table)
            out += row[0] + ";" + row[1] + ";" + row[2] + ";" + row[3] + "\n";
        return out;
    };
    const Outlet outlets[] = {
        {"frame I/O CSV export",
         [](TProject& p) {
             std::string out;
             for (const std::string& line : kvr::reports::FrameIOCSVLines(p, 0))
                 out += line + "\n";
             return out;
         }},
        {"printed global logic table and output routing",
         [&rows](TProject& p) {
             kvr::reports::test::FakeHost printHost(&p);
             kvr::platform::RecordingPrinter printer;
             const kvr::reports::PageFrame frame(printHost, printer);
             return rows(kvr::reports::GlobalLogicRows(*frame.Project())) +
                    rows(kvr::reports::OutputRoutingRows(*frame.Project(), 0));
         }},
        {"image and its size", [](TProject& p) { return Entries(p.Device(0)->GetAllData()); }},
        {"project save",
         [](TProject& p) {
             const std::string file = ::testing::TempDir() + "cutoutlets.kvp";
             EXPECT_NE(0, p.SaveToDisk(file, false));
             TProject loaded;
             EXPECT_NE(0, loaded.LoadFromDisk(file, true));
             std::remove(file.c_str());
             // A round trip through a temporary file. "none" marks a load that gave no device.
             return loaded.DeviceCount() > 0 ? Entries(loaded.Device(0)->GetAllData()) : "none";
         }},
        {"device file",
         [](TProject& p) {
             const std::string file = ::testing::TempDir() + "cutoutlets.dev";
             EXPECT_NE(0, p.Device(0)->Save(file));
             return FileEntries(file);
         }},
        {"send",
         [this](TProject& p) {
             link.DevicePID = static_cast<unsigned>(p.GetProjectID());
             link.DeviceDID = p.Device(0)->GetDeviceID();
             // The IDs are set to match, so no question is asked. The image is cleared, so a
             // failed write shows as an empty image.
             link.DeviceImage.clear();
             EXPECT_EQ(TransferOutcome::Done, transfer->LoadToDevice(&p, 0));
             return Entries(link.DeviceImage);
         }},
        {"copy of the device",
         [](TProject& p) {
             // CopyDevice gives a negative index when no copy was made.
             const int copy = p.CopyDevice(0);
             return copy < 0 ? "none" : Entries(p.Device(copy)->GetAllData());
         }},
    };
    // What the user does while the module waits, made before Delete Module in the reference: a
    // fader module dropped over the blank module adds faders the fitting must place; fader
    // channel 1 deleted reads the keys of every placed module.
    struct Meanwhile {
        const char* Name;
        std::function<void(kvr::model::TDevice&)> Edit;
    };
    const Meanwhile edits[] = {
        {"nothing", [](kvr::model::TDevice&) {}},
        {"a fader module dropped over another module",
         [](kvr::model::TDevice& d) { EXPECT_EQ("", kvr::console::AddConsoleModule(d, 0, kBlank, 20).Refusal); }},
        {"a fader channel deleted", [](kvr::model::TDevice& d) { kvr::model::DeleteFaderChannel(d, 1); }},
    };
    // Every combination of cut position, edit and outlet is compared.
    for (const int position : {kFaders, kMain}) {
        for (const Meanwhile& meanwhile : edits) {
            for (const Outlet& outlet : outlets) {
                SCOPED_TRACE(std::string(position == kFaders ? "fader module cut, " : "Main Module cut, ") + meanwhile.Name +
                             ", " + outlet.Name);
                // The reference applies the edit and then Delete Module. The cut project cuts
                // first and edits after, while the module waits on the clipboard.
                TProject deleted;
                Build(deleted);
                meanwhile.Edit(*deleted.Device(0));
                kvr::console::RemoveConsoleModule(*deleted.Device(0), 0, position);
                TProject cut;
                Build(cut);
                clipboard = kvr::console::ModuleClipboard{};
                // A result with no value means the cut went through. The callback returns true for
                // every text it is given.
                ASSERT_FALSE(clipboard.Cut(*cut.Device(0), 0, position, [](const std::string&) { return true; }).has_value());
                meanwhile.Edit(*cut.Device(0));
                const std::string expected = outlet.Read(deleted);
                EXPECT_EQ(expected, outlet.Read(cut));
            }
        }
    }
}
