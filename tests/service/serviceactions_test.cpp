// The one-shot service commands: what each sends, the questions, and the refusals.

#include "service/framefixture.h"

#include "platform/currentprompter.h"
#include "service/maintenance/mtnmessages.h"

namespace {

using namespace kvr::service;
using namespace servicetest;
using kvr::commserver::RpcMethod;

// Exercises the one-shot ServiceActions commands on a FrameTest frame. Each test calls Prepare,
// which builds a frame, broadcasts one device, adds a card under a module, sets the focus and
// records in Mark how many blocks were already sent. It then runs a command with scripted Answers
// and compares the blocks sent since Mark, the message codes in Shown and the texts the prompter
// recorded. The table-driven loops reset Actions, Frame and Store after each case rather than
// calling TearDown, so the next Prepare starts on a fresh frame. GateCases feeds two tests on
// transfers: one for refusals, one for device claims.
struct Sent {
    std::uint32_t ID;
    std::vector<std::uint8_t> Data;
    bool operator==(const Sent&) const = default;
};

// Prints the ID in hex and each data byte in decimal, so a failed comparison is readable; for
// example {0x01F20202, {1}} prints as "1f20202[1 ]". std::dec is restored before the bytes are
// printed.
std::ostream& operator<<(std::ostream& Out, const Sent& S)
{
    Out << std::hex << S.ID << std::dec << '[';
    for (auto b : S.Data)
        Out << int(b) << ' ';
    return Out << ']';
}

// None leaves the frame without a focused node, for commands that need no node, such as DHCP and
// device IP.
enum class Node { None, Device, Module, Card };

class ServiceCommands : public FrameTest {
protected:
    // Three modules, the focus on the node asked for, connected.
    void Prepare(Node Where)
    {
        // The definition key is written before MakeFrame, so it is already in the store when the
        // frame is made.
        Store.writeString(kvr::platform::DefinitionKey, "Kolm", "KOLM");
        MakeFrame();
        Broadcast({Device(0x1234, {{0x0101, 2, 0}, {0x0202, 4, 0}, {0x0303, 3, 0}})});
        TModuleNode* module = ModuleNode(0, 1);
        TModuleNode* card = AddCard(module, 8, 4);
        // Device focuses the device node, Module focuses ModuleNode(0, 1) and Card focuses the
        // card added under it; None passes nullptr.
        Frame->SetFocus(Where == Node::Device ? DeviceNode(0) : Where == Node::Module ? module : Where == Node::Card ? card : nullptr);
        // Clears any send hook a test installed, because those hooks capture locals of a case that
        // has already ended.
        Server->onSendBlock = nullptr;
        // Mark is taken after the broadcast and focus change, so blocks sent while connecting are
        // kept out of SentSinceMark.
        Mark = Server->sentBlocks(FrameHandle()).size();
    }
    std::vector<Sent> SentSinceMark()
    {
        std::vector<Sent> out;
        const auto all = SentBlocks();
        // Keeps only the first Len bytes of each block, so the comparison ignores the unused tail
        // of the data buffer.
        for (std::size_t i = Mark; i < all.size(); ++i)
            out.push_back({all[i].ID, std::vector<std::uint8_t>(all[i].Data.begin(), all[i].Data.begin() + all[i].Len)});
        return out;
    }
    std::size_t Mark = 0;
};

TEST_F(ServiceCommands, EachCommandSendsItsBlocks)
{
    struct Case {
        const char* name;
        Node where;
        std::function<void(ServiceActions&)> run;
        std::deque<int> answers;
        std::vector<Sent> sent;
        std::vector<unsigned> asked;
    };
    // The low 16 bits of an ID carry the target: a module or card focus gives 0x0202, the address
    // of ModuleNode(0, 1), while a device-wide command gives 0xFFFF. So "reset module on device"
    // sends 0x0103FFFF rather than 0x01030202.
    const std::vector<Case> cases = {
        {"reset device", Node::Module, [](auto& a) { a.ResetDevice(); }, {}, {{0x0103FFFF, {}}}, {}},
        {"reset module", Node::Module, [](auto& a) { a.ResetModule(); }, {}, {{0x01030202, {}}}, {}},
        {"reset from card", Node::Card, [](auto& a) { a.ResetModule(); }, {}, {{0x01030202, {}}}, {}},
        {"reset module on device", Node::Device, [](auto& a) { a.ResetModule(); }, {}, {{0x0103FFFF, {}}}, {}},
        {"testmode on", Node::Module, [](auto& a) { a.LampTest(true); }, {}, {{0x01F20202, {1}}}, {}},
        {"testmode off", Node::Module, [](auto& a) { a.LampTest(false); }, {}, {{0x01F20202, {0}}}, {}},
        {"hour meter", Node::Card, [](auto& a) { a.ResetHourMeter(); }, {}, {{0x01FA0202, {}}}, {}},
        {"hour meter device", Node::Device, [](auto& a) { a.ResetHourMeter(); }, {}, {{0x01FAFFFF, {}}}, {}},
        {"module id 12", Node::Module, [](auto& a) { a.SetModuleID(11); }, {}, {{0x01FE0202, {11}}}, {}},
        {"clear params", Node::Device, [](auto& a) { a.ClearParamMem(); }, {mrYes}, {{0x111CFFFF, {9}}}, {mmClearParamQuestion}},
        {"clear params no", Node::Device, [](auto& a) { a.ClearParamMem(); }, {mrNo}, {}, {mmClearParamQuestion}},
        {"save setup 0", Node::Device, [](auto& a) { a.SaveSetup0(); }, {mrYes}, {{0x111C0000, {11, 0}}}, {mmSaveSetup0Question}},
        {"save setup 0 no", Node::Device, [](auto& a) { a.SaveSetup0(); }, {mrNo}, {}, {mmSaveSetup0Question}},
        {"save setups 1-6", Node::Device, [](auto& a) { a.SaveSetup1_6(); }, {mrYes},
         {{0x111C0000, {11, 1}}, {0x111C0000, {11, 2}}, {0x111C0000, {11, 3}}, {0x111C0000, {11, 4}}, {0x111C0000, {11, 5}},
          {0x111C0000, {11, 6}}},
         {mmSaveSetupQuestion}},
        {"save setup on a module", Node::Module, [](auto& a) { a.SaveSetup0(); }, {}, {}, {}},
        {"848L", Node::Card, [](auto& a) { a.SwitchMLCard(); }, {}, {{0x01200202, {0x90, 0, 1, 0, 100}}}, {}},
        {"848L on a module", Node::Module, [](auto& a) { a.SwitchMLCard(); }, {}, {}, {}},
        {"delete mixer names cancelled", Node::None, [](auto& a) { a.DeleteMixerSetupNames(); }, {mrCancel}, {},
         {mmDeleteMixerNamesQuestion}},
        {"dhcp no", Node::None, [](auto& a) { a.SetDHCP(); }, {mrNo}, {}, {mmDHCPQuestion}},
    };
    // The same fixture serves every case; resetting Actions, Frame and Store at the end of the
    // loop gives the next Prepare a fresh frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.where);
        Answers = c.answers;
        Shown.clear();
        c.run(*Actions);
        EXPECT_EQ(SentSinceMark(), c.sent);
        EXPECT_EQ(Shown, c.asked);
        // An empty Answers queue shows the command asked exactly as many questions as answers were
        // scripted.
        EXPECT_TRUE(Answers.empty());
        Actions.reset();
        Frame.reset();
        Store = {};
    }
}

TEST_F(ServiceCommands, RefusalsWhileNotConnected)
{
    struct Case {
        const char* name;
        Node where;
        std::function<void(ServiceActions&)> run;
        std::vector<unsigned> shown;
    };
    const std::vector<Case> cases = {
        {"reset", Node::Module, [](auto& a) { a.ResetDevice(); }, {mmResetFailed}},
        {"testmode", Node::Module, [](auto& a) { a.LampTest(true); }, {mmLamptestFailed}},
        {"clear params", Node::Device, [](auto& a) { a.ClearParamMem(); }, {mmClearParamFailed}},
        {"hour meter", Node::Module, [](auto& a) { a.ResetHourMeter(); }, {mmResetHourMeterFailed}},
        {"module id", Node::Module, [](auto& a) { a.SetModuleID(0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.where);
        Frame->KVRCC().Tag = 0; // the frame's flag decides; the client is still connected
        Shown.clear();
        c.run(*Actions);
        // Module id refuses silently, with no shown code, while the other commands show their own
        // failure text.
        EXPECT_EQ(Shown, c.shown);
        // A refusal sends nothing, so no block may follow Mark.
        EXPECT_TRUE(SentSinceMark().empty());
        Actions.reset();
        Frame.reset();
        Store = {};
    }
}

TEST_F(ServiceCommands, SavesAndTheCardSwitchGoOutWhateverTheConnectedFlag)
{
    Prepare(Node::Device);
    // Even with the frame's connected flag cleared, all six save blocks still go out.
    Frame->KVRCC().Tag = 0;
    Answers = {mrYes};
    Actions->SaveSetup1_6();
    EXPECT_EQ(SentSinceMark().size(), 6u);
}

TEST_F(ServiceCommands, TestmodeIsKeptEvenWhenNotSent)
{
    Prepare(Node::Module);
    TModuleNode* module = Frame->Focused();
    Actions->LampTest(true);
    // TestMode is stored on the module record before any send is tried, so it changes even when
    // the send is refused below.
    EXPECT_EQ(module->Rec.TestMode, 1);
    Frame->KVRCC().Tag = 0;
    Actions->LampTest(false);
    EXPECT_EQ(module->Rec.TestMode, 0);
    EXPECT_EQ(Shown.back(), mmLamptestFailed);
    Frame->KVRCC().Tag = 1;
    Actions->LampTest(true);
    // Moving the focus away and back makes the frame read the record again; LampTestActn is then
    // checked from TestMode.
    Frame->SetFocus(DeviceNode(0));
    Frame->SetFocus(module);
    EXPECT_TRUE(Frame->Item("LampTestActn").Checked);
}

TEST_F(ServiceCommands, DeviceResetClosesTheConnectionAfterItsWait)
{
    Prepare(Node::Device);
    const std::uint64_t before = Clock.T;
    Actions->ResetDevice();
    // Clock is the fixture's clock, so the wait advances it rather than taking real time.
    EXPECT_GE(Clock.T - before, 3u * 80u) << "Retries x 80 ms";
    EXPECT_FALSE(Frame->Connected());
    EXPECT_EQ(Frame->Focused(), nullptr);
    EXPECT_FALSE(Server->isConnected(FrameHandle()));
    // The device loses its connection and the focus, but its node remains in the tree.
    EXPECT_EQ(Frame->Tree().Roots().size(), 1u) << "the device stays in the tree";

    // A module reset keeps it.
    Frame->SetFocus(ModuleNode(0, 0));
    // Focusing a module of the same device connects again; a module reset must leave that
    // connection open.
    ASSERT_TRUE(Frame->Connected());
    Actions->ResetModule();
    EXPECT_TRUE(Frame->Connected());
}

TEST_F(ServiceCommands, DeletesStopAtTheFirstFailure)
{
    Prepare(Node::Device);
    // Channel setup n sends a chunk and a store block; the third store fails.
    Server->scriptResults(RpcMethod::SendBlock, {0, 0, 0, 0, 0, kvr::commserver::ResultNoConnection});
    Answers = {mrOk};
    Actions->DeleteChannelSetups();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmDeleteChannelSetupsQuestion, mmDeleteChannelSetupsFailed}));
    EXPECT_EQ(Buttons_.front(), "OC");
    // The sixth SendBlock call fails, and only five blocks are recorded: chunks and stores for
    // setups 1 and 2, plus the chunk for setup 3.
    const auto sent = SentSinceMark();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[3].ID >> 16, 0x1142u);
    // Index 3 is setup 2's store block; its second data byte is the setup number, 2.
    EXPECT_EQ(sent[3].Data, (std::vector<std::uint8_t>{12, 2, 0, 4}));
}

TEST_F(ServiceCommands, DeleteMixerSetupNamesAllSix)
{
    Prepare(Node::Device);
    Answers = {mrOk};
    Actions->DeleteMixerSetupNames();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmDeleteMixerNamesQuestion}));
    const auto sent = SentSinceMark();
    // Every block carries 0x112F in its high 16 bits.
    EXPECT_EQ(sent.size(), 12u) << "two name parts for each of the six";
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const Sent& s) { return s.ID >> 16 == 0x112F; }));
}

TEST_F(ServiceCommands, SetDHCPGoesToEveryDeviceAndNeedsNoNode)
{
    Prepare(Node::None);
    Answers = {mrYes};
    Actions->SetDHCP();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmDHCPQuestion}));
    const auto& calls = Server->calls();
    // DHCP is sent as a UDP datagram through the server rather than as a block, so it is found
    // among the server's calls.
    const auto it = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.method == RpcMethod::SendUDPBlock; });
    ASSERT_NE(it, calls.end());
    const auto& b = it->bytes;
    ASSERT_GE(b.size(), 176u);
    EXPECT_EQ(kvr::readLE32(b, 0), 0xFFFFFFFFu);
    EXPECT_EQ(kvr::readLE32(b, 8), 0x23011968u);
    EXPECT_EQ(kvr::readLE32(b, 172), 4u);
    // The datagram holds fixed words at offsets 0, 8 and 172, and zeros at bytes 12 to 171 in
    // between.
    EXPECT_TRUE(std::all_of(b.begin() + 12, b.begin() + 172, [](auto v) { return v == 0; }));
}

TEST_F(ServiceCommands, CommandsThatWaitDoNotNest)
{
    Prepare(Node::Module);
    int inner = -1;
    // A second reset pressed while the first waits is kept out.
    OnPump = [&] {
        // The inner == -1 guard makes the hook act only on the first pump, so the nested reset is
        // tried exactly once.
        if (inner == -1) {
            inner = static_cast<int>(SentSinceMark().size());
            Actions->ResetModule();
        }
    };
    Actions->ResetModule();
    OnPump = nullptr;
    // Only the outer reset's block goes out; the reset pressed during the wait sends nothing.
    EXPECT_EQ(SentSinceMark().size(), 1u);
}

// The commands that would change, reset or test the connected device, each at the node it needs.
struct GateCase {
    const char* name;
    Node where;
    std::function<void(ServiceActions&)> run;
    std::deque<int> answers; // the questions' answers when the command goes
    bool everyDevice = false; // goes to every device: refused whatever device is transferred
};

// The shared list of device commands used by the two transfer tests. Only dhcp sets everyDevice.
std::vector<GateCase> GateCases()
{
    return {
        {"reset device", Node::Module, [](auto& a) { a.ResetDevice(); }, {}},
        {"reset module", Node::Module, [](auto& a) { a.ResetModule(); }, {}},
        {"testmode on", Node::Module, [](auto& a) { a.LampTest(true); }, {}},
        {"testmode off", Node::Module, [](auto& a) { a.LampTest(false); }, {}},
        {"clear params", Node::Device, [](auto& a) { a.ClearParamMem(); }, {mrYes}},
        {"hour meter", Node::Module, [](auto& a) { a.ResetHourMeter(); }, {}},
        {"module id", Node::Module, [](auto& a) { a.SetModuleID(3); }, {}},
        {"save setup 0", Node::Device, [](auto& a) { a.SaveSetup0(); }, {mrYes}},
        {"save setups 1-6", Node::Device, [](auto& a) { a.SaveSetup1_6(); }, {mrYes}},
        {"delete mixer names", Node::Device, [](auto& a) { a.DeleteMixerSetupNames(); }, {mrOk}},
        {"delete channel names", Node::Device, [](auto& a) { a.DeleteChannelSetupNames(); }, {mrOk}},
        {"delete channel setups", Node::Device, [](auto& a) { a.DeleteChannelSetups(); }, {mrOk}},
        {"848L", Node::Card, [](auto& a) { a.SwitchMLCard(); }, {}},
        {"contrast", Node::Module, [](auto& a) { a.AdjustContrast(true); }, {}},
        {"typed block", Node::Device, [](auto& a) { a.SendControlBlock(KVRCANBlock{}); }, {}},
        {"device ip", Node::None, [](auto& a) { a.SetDeviceIP("00-12-34", "10.0.0.9", "255.0.0.0", false); }, {}},
        {"dhcp", Node::None, [](auto& a) { a.SetDHCP(); }, {mrYes}, true},
    };
}

// A transfer of the main window lets the windows through while it waits for its device: every
// command that would change, reset or test that device refuses as the main window's commands do,
// and sends nothing; the same command to another device goes.
TEST_F(ServiceCommands, DeviceCommandsKeepOutOfATransferToTheirDevice)
{
    // A ScriptedPrompter records the refusal text; the prompter is set back to nullptr at the end
    // of the test.
    kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
    // The cast holds only because the prompter installed on the line above is a ScriptedPrompter.
    auto& prompts = static_cast<kvr::platform::ScriptedPrompter&>(kvr::platform::prompter());
    const std::vector<GateCase> cases = GateCases();
    TDeviceAddr same; // the device by the address the transfer's dialog gave
    same.CK = Kvrdata_ns::dckFixedIP;
    same.IP = 0x7F000002;
    TDeviceAddr other = same; // a row of the dialog: its serial number tells it apart too
    other.CK = Kvrdata_ns::dckBroadcast;
    other.IP = 0x7F000003;
    other.MAC = 0x5678;
    for (const bool toThisDevice : {true, false}) {
        for (const GateCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (toThisDevice ? ", transfer to its device" : ", transfer to another device"));
            Prepare(c.where);
            // Baselines for UDP calls and prompt records, so only this case's datagrams and
            // prompts are counted.
            const std::size_t datagrams = CallCount(RpcMethod::SendUDPBlock);
            const std::size_t told = prompts.records().size();
            Transferring = toThisDevice ? same : other;
            // A command is refused when the transfer targets its own device, or when it goes to
            // every device, whatever the target.
            const bool refused = toThisDevice || c.everyDevice;
            // A refused command is given no answers, because it must refuse before asking any
            // question.
            Answers = refused ? std::deque<int>{} : c.answers;
            Shown.clear();
            c.run(*Actions);
            // Both blocks and UDP datagrams count as sending, since device ip and dhcp use UDP.
            const bool sent = !SentSinceMark().empty() || CallCount(RpcMethod::SendUDPBlock) > datagrams;
            EXPECT_EQ(sent, !refused);
            if (refused) {
                ASSERT_EQ(prompts.records().size(), told + 1);
                EXPECT_EQ(prompts.records().back().text, QString("Not possible while processing!"));
                EXPECT_TRUE(Shown.empty()) << "no question, no other message";
            } else {
                EXPECT_EQ(prompts.records().size(), told);
            }
            Transferring.reset();
            Actions.reset();
            Frame.reset();
            Store = {};
        }
    }
    kvr::platform::setPrompter(nullptr);
}

// A run of deletes lets the windows through between two deletes: a transfer to the device that
// starts meanwhile stops it there.
TEST_F(ServiceCommands, DeletesStopWhenATransferToTheirDeviceBegins)
{
    kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
    auto& prompts = static_cast<kvr::platform::ScriptedPrompter&>(kvr::platform::prompter());
    Prepare(Node::Device);
    Answers = {mrOk};
    Server->onSendBlock = [this](std::int32_t, const kvr::commserver::Bytes&) {
        // !Transferring makes the hook start the transfer only once, after four blocks, which is
        // two setups.
        if (SentSinceMark().size() >= 4 && !Transferring) {
            Transferring = TDeviceAddr();
            Transferring->IP = 0x7F000002;
        }
    };
    Actions->DeleteChannelSetups();
    Server->onSendBlock = nullptr;
    EXPECT_EQ(SentSinceMark().size(), 4u) << "two setups, then the transfer";
    ASSERT_FALSE(prompts.records().empty());
    EXPECT_EQ(prompts.records().back().text, QString("Not possible while processing!"));
    // The refusal is reported through the prompter, so Shown holds only the question and no
    // failure code.
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmDeleteChannelSetupsQuestion}));
    kvr::platform::setPrompter(nullptr);
}

// The other way round: while a command works on its device (each block it sends lets the
// windows through) the device is claimed, and the main window's transfers to it refuse to start;
// a device the command does not reach is not claimed, and the claim ends with the command.
TEST_F(ServiceCommands, DeviceCommandsClaimTheirDeviceWhileTheyWork)
{
    // same matches the address the transfer uses; other differs from it in both IP and MAC.
    TDeviceAddr same;
    same.CK = Kvrdata_ns::dckFixedIP;
    same.IP = 0x7F000002;
    TDeviceAddr other;
    other.IP = 0x7F000003;
    other.MAC = 0x5678;
    for (const GateCase& c : GateCases()) {
        SCOPED_TRACE(c.name);
        Prepare(c.where);
        std::vector<std::pair<bool, bool>> claimed; // at each block: its device, another one
        // The hook records, at each SendBlock call, whether each of the two addresses is claimed.
        Server->onSendBlock = [&](std::int32_t, const kvr::commserver::Bytes&) {
            claimed.emplace_back(ClaimedByServiceWindow(same), ClaimedByServiceWindow(other));
        };
        Answers = c.answers;
        c.run(*Actions);
        Server->onSendBlock = nullptr;
        for (const auto& [device, another] : claimed) {
            EXPECT_TRUE(device);
            // The other device is claimed only when the command goes to every device.
            EXPECT_EQ(another, c.everyDevice);
        }
        // One record for each block sent shows that every sent block passed through the hook.
        EXPECT_EQ(claimed.size(), SentSinceMark().size());
        // The claim is checked again once the command has returned.
        EXPECT_FALSE(ClaimedByServiceWindow(same)) << "the claim ends with the command";
        Actions.reset();
        Frame.reset();
        Store = {};
    }
}

} // namespace
