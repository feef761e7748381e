// Whose failure a service command tells: with the server gone and none to be had, the message
// names the server; with the server there and the device failing, the command's own text.

#include "service/framefixture.h"

#include <gmock/gmock.h>

#include "client/clientmessages.h"
#include "commserver/icommserver.h"
#include "service/factorytest/factorytestrun.h"
#include "service/firmware/firmwareupdate.h"
#include "service/maintenance/mtnmessages.h"
#include "service/moduleinfo/moduleinformation.h"
#include "service/nofetcher.h"

namespace {

using namespace kvr::service;
using namespace servicetest;
using kvr::commserver::RpcMethod;
using ::testing::Contains;
using ::testing::Not;

enum class FailingNode { Device, Module, Card };

constexpr std::int32_t NoLink = kvr::commserver::ResultNoConnection;

// How the device fails while the server answers; the server's loss is made to match: the frame
// that is not connected lost its connection with the server (the refresh found it gone), the
// others find it gone in the middle of the command.
enum class Fault {
    NotConnected, // the device refused the connection
    Silent,       // connected, but the device answers nothing
    Refused,      // the server refused the call for this device
};

class ServerFailure : public FrameTest {
protected:
    void Prepare(FailingNode Where, Fault How, RpcMethod Refused)
    {
        Store.writeString(kvr::platform::DefinitionKey, "Kolm", "KOLM");
        MakeFrame();
        Broadcast({Device(0x1234, {{0x0101, 2, 0}, {0x0202, 4, 0}})});
        TModuleNode* module = ModuleNode(0, 1);
        TModuleNode* card = AddCard(module, 8, 4);
        if (How == Fault::NotConnected)
            Server->scriptResults(RpcMethod::OpenConnection, std::vector<std::int32_t>(4, NoLink)); // also when the focus moves on
        Frame->SetFocus(Where == FailingNode::Device ? DeviceNode(0) : Where == FailingNode::Module ? module : card);
        ASSERT_EQ(Frame->Connected(), How != Fault::NotConnected);
        if (How == Fault::Refused)
            Server->scriptResults(Refused, {NoLink});
        DialogAddr.IP = 0x0A000009;
        DialogAddr.CK = Kvrdata_ns::dckFixedIP;
        DialogResult = mrOk;
    }
    // The server ends and no other can be started nor installed; the user has been told so once.
    void LoseServer(bool RefreshFirst)
    {
        Host->CreateResults.assign(64, kvr::client::HrServerExecFailure);
        Server->setResponding(false, kvr::commserver::HrServerUnavailable);
        if (RefreshFirst) {
            Frame->RefreshDeviceList();
            Frame->RefreshDeviceList();
            ASSERT_FALSE(Frame->Connected()) << "the connection went with the server";
            ASSERT_FALSE(Frame->KVRCC().HasServer());
        }
        Shown.clear();
    }
    void TearDown() override
    {
        Run.reset();
        FrameTest::TearDown();
    }

    NoFetcher Http;
    std::unique_ptr<FactoryTestRun> Run;
};

TEST_F(ServerFailure, TheServerIsNamedOnlyWhenItIsToBlame)
{
    struct Case {
        const char* name;
        FailingNode where;
        Fault fault;
        std::function<void()> run;
        std::uint32_t deviceText;
        RpcMethod refused = RpcMethod::AddKnownDevice;
        unsigned asked = 0; // a question the command asks first, answered OK
    };
    const std::vector<Case> cases = {
        {"reset", FailingNode::Module, Fault::NotConnected, [this] { Actions->ResetDevice(); }, mmResetFailed},
        {"reset module", FailingNode::Card, Fault::NotConnected, [this] { Actions->ResetModule(); }, mmResetFailed},
        {"testmode", FailingNode::Module, Fault::NotConnected, [this] { Actions->LampTest(true); }, mmLamptestFailed},
        {"clear parameters", FailingNode::Device, Fault::NotConnected, [this] { Actions->ClearParamMem(); }, mmClearParamFailed},
        {"hour meter", FailingNode::Module, Fault::NotConnected, [this] { Actions->ResetHourMeter(); }, mmResetHourMeterFailed},
        {"information", FailingNode::Module, Fault::NotConnected, [this] { ModuleInformation(*Frame).ModuleInfoAction(); }, mmModuleInfoFailed},
        {"information unanswered", FailingNode::Module, Fault::Silent, [this] { ModuleInformation(*Frame).ModuleInfoAction(); },
         mmModuleInfoNoAnswer},
        {"card information", FailingNode::Card, Fault::NotConnected, [this] { ModuleInformation(*Frame).ModuleInfoAction(); }, mmCardInfoFailed},
        {"card information unanswered", FailingNode::Card, Fault::Silent, [this] { ModuleInformation(*Frame).ModuleInfoAction(); },
         mmIncompleteData},
        {"serial numbers", FailingNode::Device, Fault::NotConnected, [this] { ModuleInformation(*Frame).SerialNumbersAction(); },
         mmSerialNumbersFailed},
        {"delete mixer setup names", FailingNode::Device, Fault::Refused, [this] { Actions->DeleteMixerSetupNames(); },
         mmDeleteMixerNamesFailed, RpcMethod::SendBlock, mmDeleteMixerNamesQuestion},
        {"add device", FailingNode::Device, Fault::Refused, [this] { Frame->AddDevice(); }, mmCouldNotConnect,
         RpcMethod::AddKnownDevice},
        {"close device", FailingNode::Device, Fault::Refused, [this] { Frame->CloseDevice(); }, mmCouldNotRemove,
         RpcMethod::RemoveKnownDevice},
        {"firmware update", FailingNode::Module, Fault::NotConnected,
         [this] {
             FirmwareUpdate up(*Frame);
             up.ChooseFile = [] { return std::optional<std::string>("/fw/new.upd"); };
             up.Execute();
         },
         mmUpdateNoConnection},
        {"factory test", FailingNode::Device, Fault::NotConnected,
         [this] {
             Run = std::make_unique<FactoryTestRun>(*Frame, *Frame->Devices().Entries().at(0), Http, "http://p.invalid/");
             Run->Run();
         },
         mmSerialNumbersFailed},
    };
    for (const Case& c : cases) {
        for (const bool serverGone : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (serverGone ? ", server gone" : ", device failing"));
            SetUp();
            Prepare(c.where, c.fault, c.refused);
            if (serverGone)
                LoseServer(c.fault == Fault::NotConnected);
            Shown.clear();
            Answers = {mrOk};
            c.run();
            std::vector<unsigned> asked;
            if (c.asked)
                asked.push_back(c.asked);
            if (serverGone) {
                // The loss found in the middle of a command is also said once in its own words:
                // the cause found when no other server could be had.
                EXPECT_EQ(Shown.empty() ? 0u : Shown.back(), kvr::client::msgInstallFailed);
                EXPECT_THAT(Shown, Not(Contains(c.deviceText)));
            } else {
                asked.push_back(c.deviceText);
                EXPECT_EQ(Shown, asked) << "the command's own text, unchanged";
            }
            TearDown();
        }
    }
}

// Refresh all devices connects to each device in turn: a device that does not answer keeps
// quiet, as at any focus change, and a server that cannot be had is said once, also when it
// leaves no device to refresh.
TEST_F(ServerFailure, RefreshAllDevicesSaysWhyWithoutAServer)
{
    enum class Way { DeviceFailing, ServerGone, NeverAServer };
    for (const Way How : {Way::DeviceFailing, Way::ServerGone, Way::NeverAServer}) {
        SCOPED_TRACE(static_cast<int>(How));
        SetUp();
        if (How == Way::NeverAServer) {
            Host->CreateResults.assign(64, kvr::client::HrServerExecFailure);
            MakeFrame();
        } else {
            Prepare(FailingNode::Device, Fault::NotConnected, RpcMethod::OpenConnection);
        }
        if (How == Way::ServerGone)
            LoseServer(true);
        Shown.clear();
        Frame->RefreshAllDevices();
        EXPECT_FALSE(Frame->Connected());
        EXPECT_EQ(Shown, How == Way::DeviceFailing ? std::vector<unsigned>{} : std::vector<unsigned>{kvr::client::msgInstallFailed});
        TearDown();
    }
}

// While no server can be had, every command of the window that needs one says why each time it
// is chosen, with the cause the program found, also after the retries the program makes meanwhile
// (each meeting the same cause, which is told once in its own box); none passes it off as the
// device's failure.
TEST_F(ServerFailure, EveryCommandSaysWhyEachTimeWhileNoServerCanBeHad)
{
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<unsigned> asked; // the questions it asks first, answered
        std::uint32_t deviceText = 0;
        int answer = mrOk;
    };
    const std::vector<Case> cases = {
        {"refresh all devices", [this] { Frame->RefreshAllDevices(); }, {}},
        {"add device", [this] { Frame->AddDevice(); }, {}, mmCouldNotConnect},
        {"delete mixer setup names", [this] { Actions->DeleteMixerSetupNames(); }, {mmDeleteMixerNamesQuestion},
         mmDeleteMixerNamesFailed},
        {"delete channel setup names", [this] { Actions->DeleteChannelSetupNames(); }, {mmDeleteChannelNamesQuestion},
         mmDeleteChannelNamesFailed},
        {"delete channel setups", [this] { Actions->DeleteChannelSetups(); }, {mmDeleteChannelSetupsQuestion},
         mmDeleteChannelSetupsFailed},
        {"dhcp", [this] { Actions->SetDHCP(); }, {mmDHCPQuestion}, 0, mrYes},
        {"device ip", [this] { Actions->SetDeviceIP("1234", "10.0.0.9", "255.0.0.0", false); }, {}},
        // No log written: the server that cannot be had is why.
        {"open in editor", [this] { Frame->ShowFile(); }, {}, mmNoServerLog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Host->CreateResults.assign(256, kvr::client::HrServerExecFailure);
        MakeFrame();
        ASSERT_EQ(Shown, std::vector<unsigned>{kvr::client::msgInstallFailed}) << "the program's one box";
        DialogAddr.IP = 0x0A000009;
        DialogAddr.CK = Kvrdata_ns::dckFixedIP;
        DialogResult = mrOk;
        const int created = Host->Creations;
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            Shown.clear();
            Answers.assign(c.asked.size(), c.answer);
            c.run();
            std::vector<unsigned> told = c.asked;
            told.push_back(kvr::client::msgInstallFailed);
            EXPECT_EQ(Shown, told);
            if (c.deviceText) {
                EXPECT_THAT(Shown, Not(Contains(c.deviceText)));
            }
            // The next retry cycle: made by the poll, or by the command itself.
            Clock.T += 3000;
            if (round % 2 == 0)
                Frame->KVRCC().OnTimer(nullptr);
        }
        EXPECT_GT(Host->Creations, created + 2) << "the program tried again meanwhile";
        TearDown();
    }
}

// With the server there and no device connected, a delete fails for want of the connection: it
// says so, as the window's other commands say it.
TEST_F(ServerFailure, ADeleteWithoutAConnectedDeviceSaysWhy)
{
    const struct {
        const char* name;
        void (ServiceActions::*run)();
        std::uint32_t failure;
        const char* text;
    } cases[] = {
        {"mixer setup names", &ServiceActions::DeleteMixerSetupNames, mmDeleteMixerNamesFailed,
         "Deleting Mixer Setup Names 1-6 failed! \nCould not establish connection to device."},
        {"channel setup names", &ServiceActions::DeleteChannelSetupNames, mmDeleteChannelNamesFailed,
         "Deleting Channel Setup Names 1-250 failed! \nCould not establish connection to device."},
        {"channel setups", &ServiceActions::DeleteChannelSetups, mmDeleteChannelSetupsFailed,
         "Delete Channel Setups 1-250 failed! \nCould not establish connection to device."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        MakeFrame();
        ASSERT_FALSE(Frame->Connected());
        std::vector<std::string> texts;
        InfoFormatter->SetMessagePresenter([&](int, const std::string& Text, unsigned Code, const std::string&) {
            Shown.push_back(Code);
            texts.push_back(Text);
            return static_cast<int>(mrOk);
        });
        ((*Actions).*c.run)();
        ASSERT_EQ(Shown.size(), 2u);
        EXPECT_EQ(Shown.back(), c.failure);
        EXPECT_EQ(texts.back(), c.text);
        TearDown();
    }
}

// The commands that only send (no answer is read back, so a failing device has no message of its
// own) say why when the server is gone in the middle of them, and stay quiet when the server
// took the block and the device did not.
TEST_F(ServerFailure, ACommandThatOnlySendsNamesTheServerItWentTo)
{
    struct Case {
        const char* name;
        FailingNode where;
        std::function<void()> run;
        RpcMethod refused;
        std::vector<int> answers; // the questions it asks first, answered
    };
    const std::vector<Case> cases = {
        {"reset", FailingNode::Device, [this] { Actions->ResetDevice(); }, RpcMethod::SendBlock, {}},
        {"testmode", FailingNode::Module, [this] { Actions->LampTest(true); }, RpcMethod::SendBlock, {}},
        {"clear parameters", FailingNode::Device, [this] { Actions->ClearParamMem(); }, RpcMethod::SendBlock, {mrYes}},
        {"hour meter", FailingNode::Module, [this] { Actions->ResetHourMeter(); }, RpcMethod::SendBlock, {}},
        {"module id", FailingNode::Module, [this] { Actions->SetModuleID(3); }, RpcMethod::SendBlock, {}},
        {"save setup 0", FailingNode::Device, [this] { Actions->SaveSetup0(); }, RpcMethod::SendBlock, {mrYes}},
        {"save setups 1-6", FailingNode::Device, [this] { Actions->SaveSetup1_6(); }, RpcMethod::SendBlock, {mrYes}},
        {"switch card", FailingNode::Card, [this] { Actions->SwitchMLCard(); }, RpcMethod::SendBlock, {}},
        {"contrast", FailingNode::Module, [this] { Actions->AdjustContrast(true); }, RpcMethod::SendBlock, {}},
        {"typed block", FailingNode::Module, [this] { Actions->SendControlBlock(Kvrdata_ns::KVRCANBlock{}); }, RpcMethod::SendBlock, {}},
        {"dhcp", FailingNode::Device, [this] { Actions->SetDHCP(); }, RpcMethod::SendUDPBlock, {mrYes}},
        {"device ip", FailingNode::Device, [this] { Actions->SetDeviceIP("1234", "10.0.0.9", "255.0.0.0", false); },
         RpcMethod::SendUDPBlock, {}},
    };
    for (const Case& c : cases) {
        for (const bool serverGone : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (serverGone ? ", server gone" : ", device failing"));
            SetUp();
            Prepare(c.where, Fault::Refused, c.refused);
            if (serverGone)
                LoseServer(false);
            Shown.clear();
            Answers.assign(c.answers.begin(), c.answers.end());
            c.run();
            const std::size_t asked = c.answers.size();
            if (serverGone) {
                ASSERT_EQ(Shown.size(), asked + 1) << "said once: " << ::testing::PrintToString(Shown);
                EXPECT_EQ(Shown.back(), kvr::client::msgInstallFailed);
            } else {
                EXPECT_EQ(Shown.size(), asked) << "a device that took nothing is not the server: " << ::testing::PrintToString(Shown);
            }
            TearDown();
        }
    }
}

} // namespace
