// Update files and the update itself on the fake server.

#include "service/framefixture.h"

#include <fstream>
#include <iterator>

#include "platform/currentprompter.h"
#include "service/firmware/firmwareupdate.h"
#include "service/maintenance/mtnmessages.h"
#include "service/updatefile.h"

namespace {

using namespace kvr::service;
using namespace servicetest;

TEST(UpdateFile, KindsChecksumsAndVersions)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int kind; // -1: no update file
        std::uint32_t version;
    };
    // Dropping the last byte leaves an odd size, which parsing rejects.
    auto odd = UpdateFileBytes(3);
    odd.pop_back();
    // Kind 1 parses as a device file and kind 2 as a panel file. A wrong sum, 15 bytes or an odd
    // size give no file. With a trailer length of 4 the kind is still found, but the version reads
    // 0. A file holding only its trailer still parses.
    const std::vector<Case> cases = {
        {"device", UpdateFileBytes(3, 1), ukDevice, 0x0401000C},
        {"panel", UpdateFileBytes(3, 2), ukPanel, 0x0401000C},
        {"wrong sum", UpdateFileBytes(3, 1, 0x0401000C, 8, 1), -1, 0},
        {"short", std::vector<std::uint8_t>(15, 0), -1, 0},
        {"odd size", odd, -1, 0},
        {"trailer Len 4", UpdateFileBytes(3, 1, 0x0401000C, 4), ukDevice, 0},
        {"trailer only", UpdateFileBytes(0, 1), ukDevice, 0x0401000C},
    };
    for (const Case& c : cases) {
        const auto file = ParseUpdateFile(c.bytes);
        if (c.kind < 0) {
            EXPECT_FALSE(file) << c.name;
            continue;
        }
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->Kind, c.kind) << c.name;
        EXPECT_EQ(file->Version, c.version) << c.name;
    }
    // Two records parse into three blocks. The update tests below send three records as four IDs,
    // ending in 0x1960FFFF, so a file carries one block beyond its numbered records.
    const auto file = ParseUpdateFile(UpdateFileBytes(2));
    ASSERT_EQ(file->Blocks.size(), 3u);
    EXPECT_EQ(file->Blocks[1].ID, 0x19600001u);
    EXPECT_EQ(file->Blocks[1].Data[0], 208);

    // The sample file the README's walk-through loads is a device update of five records.
    std::ifstream in(KVR_TEST_DATA_DIR "/sample.upd", std::ios::binary);
    // The data file must match the generated bytes exactly, so any change to UpdateFileBytes shows
    // up here.
    const std::vector<std::uint8_t> sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(sample, UpdateFileBytes(5));
    const auto parsed = ParseUpdateFile(sample);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Kind, ukDevice);
}

TEST(UpdateFile, TextsAndDeviceKinds)
{
    // Each byte of the version prints as two decimal digits: 0x0401000C gives 04.01.00.12.
    // Versions that differ, all ones and zero each give fixed words instead.
    EXPECT_EQ(ModuleVersionText({0x0401000C, 0x0401000C}), "04.01.00.12");
    EXPECT_EQ(ModuleVersionText({0x0401000C, 0x0401000D}), "different versions");
    EXPECT_EQ(ModuleVersionText({0xFFFFFFFF}), "unknown");
    EXPECT_EQ(ModuleVersionText({0}), "unknown");
    // The mapping is not a simple range: types 0, 1 and 5 give 0, types 2 and 29 give 1, and types
    // 30 and 32 give 2.
    for (auto [type, kind] : {std::pair{0, 0}, {1, 0}, {5, 0}, {2, 1}, {29, 1}, {30, 2}, {32, 2}})
        EXPECT_EQ(DeviceKindOfModuleType(type), kind) << type;
    // A file version of 0 is shown as "could not be detected".
    EXPECT_EQ(UpdateInfoText(1, "04.01.00.12", 1, 0),
              "Current device type:\t KVR KX7300 device\nCurrent firmware version:\t 04.01.00.12\n\nUpdate file device type:\t KVR "
              "KX7300 device\nUpdate file firmware version:\t could not be detected\n\n");
}

class Update : public FrameTest {
protected:
    void Prepare(std::vector<Module> Modules = {{0x0101, 2, 0}, {0x0202, 4, 0}})
    {
        // The hooks replace the file dialog, the file read and the cancel button. ReadFile returns
        // File at the moment it is called, so a test can swap File between runs.
        MakeFrame();
        Broadcast({Device(0x1234, Modules)});
        Frame->SetFocus(ModuleNode(0, 0));
        Up = std::make_unique<FirmwareUpdate>(*Frame);
        Up->ChooseFile = [] { return std::optional<std::string>("/fw/new.upd"); };
        Up->ReadFile = [this](const std::string&, std::string&) { return std::optional<std::vector<std::uint8_t>>(File); };
        Up->Progress.CancelRequested = [this] { return Cancel; };
        Up->Progress.ClearCancel = [this] { Cancel = false; };
        // Every sent ID is logged. A 0x0600 request is answered with version bytes 4, 1, 0, 12,
        // which match the file's 0x0401000C. Each 0x1960 record is acknowledged with an empty
        // block unless its ID equals Unacknowledged. The burn block is answered with one 0x0F10
        // block per entry of Reports, whose low half names the module and whose two data bytes
        // carry the code, high byte first.
        Server->onSendBlock = [this](std::int32_t H, const kvr::commserver::Bytes& B) {
            const auto cb = clienttest::BlockOf(B);
            Sent.push_back(cb.ID);
            if (cb.ID >> 16 == 0x0600)
                Server->deliverBlock(H, clienttest::BlockBytes(cb.ID, 8, {2, 0, 0, 0, 4, 1, 0, 12}));
            else if ((cb.ID >> 16) == 0x1960 && cb.ID != Unacknowledged)
                Server->deliverBlock(H, clienttest::BlockBytes(cb.ID, 0));
            else if (cb.ID == kvr::wire::BurnID)
                for (const auto& [module, code] : Reports)
                    Server->deliverBlock(H, clienttest::BlockBytes(0x0F100000u | module, 8,
                                                                  {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)}));
        };
        Mark = Sent.size();
    }
    std::vector<std::uint32_t> RecordsSent() const
    {
        std::vector<std::uint32_t> out;
        for (auto id : Sent)
            if (id >> 16 == 0x1960)
                out.push_back(id);
        return out;
    }
    bool BurnSent() const { return std::find(Sent.begin(), Sent.end(), kvr::wire::BurnID) != Sent.end(); }
    void TearDown() override
    {
        Up.reset();
        FrameTest::TearDown();
    }

    std::unique_ptr<FirmwareUpdate> Up;
    std::vector<std::uint8_t> File = UpdateFileBytes(3);
    std::vector<std::uint32_t> Sent;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> Reports = {{0x0101, 0x0301}, {0x0202, 0x0301}};
    // No record ID is 0, so by default every record is acknowledged.
    std::uint32_t Unacknowledged = 0;
    bool Cancel = false;
    std::size_t Mark = 0;
};

TEST_F(Update, RecordsInOrderThenBurnAndRestart)
{
    Prepare();
    // The first Yes confirms the update and the second confirms the restart. The records go out in
    // order, then the burn, and the last block sent is 0x0103FFFF.
    Answers = {mrYes, mrYes};
    Up->Execute();
    EXPECT_EQ(RecordsSent(), (std::vector<std::uint32_t>{0x19600000, 0x19600001, 0x19600002, 0x1960FFFF}));
    EXPECT_TRUE(BurnSent());
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmText, mmRestartSystem}));
    EXPECT_EQ(Sent.back(), 0x0103FFFFu);
    EXPECT_FALSE(Frame->Connected());
    EXPECT_EQ(Frame->Focused(), DeviceNode(0)) << "the focus went up to the device";
}

// "Restart System" closes the connection: the status bar says so and forgets the last read's
// progress; a click on the device node, which keeps the focus, connects again, and the next
// update runs.
TEST_F(Update, AfterTheRestartAClickOnTheFocusedNodeConnectsAgain)
{
    Prepare();
    Frame->SetProgressText("collecting module information finished");
    Answers = {mrYes, mrYes};
    Up->Execute();
    ASSERT_EQ(Shown.back(), mmRestartSystem);
    EXPECT_FALSE(Frame->Connected());
    EXPECT_EQ(Frame->StatusPanels()[spConnection], "Not Connected");
    EXPECT_EQ(Frame->StatusPanels()[spProgress], "");
    EXPECT_EQ(Frame->KVRCC().GetStatus(), dcsNotConnected);
    const std::size_t opens = Opens();
    // The device node already holds the focus, so SetFocus succeeds without opening a connection;
    // only the click on the focused node opens one.
    EXPECT_TRUE(Frame->SetFocus(DeviceNode(0)));
    EXPECT_EQ(Opens(), opens) << "the node had the focus: no focus change";
    Frame->FocusedNodeClicked();
    EXPECT_TRUE(Frame->Connected());
    EXPECT_EQ(Opens(), opens + 1);
    EXPECT_EQ(Frame->StatusPanels()[spConnection], "Connected");
    Frame->FocusedNodeClicked();
    EXPECT_EQ(Opens(), opens + 1) << "connected: a click changes nothing";

    Shown.clear();
    Answers = {mrNo};
    Up->Execute();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmText})) << "the update asks again instead of refusing";
}

TEST_F(Update, UnacknowledgedRecordStopsAndDoublesTheInterval)
{
    Prepare();
    // With record 1 unacknowledged, the run stops before the burn and the interval doubles from 20
    // to 40.
    Unacknowledged = 0x19600001;
    Answers = {mrYes};
    Up->Execute();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmText, mmUpdateIncomplete}));
    EXPECT_FALSE(BurnSent());
    EXPECT_EQ(Up->SendInterval, 40u);
    Unacknowledged = 0;
    // Yes to the update and No to the restart: every record and the burn go out, and the doubled
    // interval stays.
    Answers = {mrYes, mrNo};
    Up->Execute();
    EXPECT_TRUE(BurnSent());
    EXPECT_EQ(Up->SendInterval, 40u) << "kept for the run";
}

TEST_F(Update, CancelAsksAndNoGoesOn)
{
    Prepare();
    Cancel = true;
    // With a cancel requested, the first No declines to cancel and ClearCancel resets the flag, so
    // all four records and the burn go out. The last No declines the restart.
    Answers = {mrYes, mrNo, mrNo};
    Up->Execute();
    EXPECT_FALSE(Cancel) << "No clears the request";
    EXPECT_TRUE(BurnSent());
    EXPECT_EQ(RecordsSent().size(), 4u);

    Sent.clear();
    Cancel = true;
    // Here the second Yes confirms the cancel after the first record, so no burn is sent.
    Answers = {mrYes, mrYes};
    Shown.clear();
    Up->Execute();
    EXPECT_EQ(RecordsSent().size(), 1u);
    EXPECT_FALSE(BurnSent());
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmText, mmCancelUpdate}));
}

TEST_F(Update, BurnOnlySendsNoRecord)
{
    Prepare();
    Up->BurnOnly = true;
    Answers = {mrYes, mrNo};
    Up->Execute();
    EXPECT_TRUE(RecordsSent().empty());
    EXPECT_TRUE(BurnSent());
}

TEST_F(Update, BurnReportsCountListedModulesOnceEach)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> reports;
        bool restartAsked;
    } const cases[] = {
        {"all succeed", {{0x0101, 0x0301}, {0x0202, 0x0301}}, true},
        {"first report decides", {{0x0101, 0x0301}, {0x0101, 0x0300}, {0x0202, 0x0301}}, true},
        {"one fails", {{0x0101, 0x0300}, {0x0202, 0x0301}}, false},
        {"a stranger does not stand in for a silent module", {{0x0101, 0x0301}, {0x0999, 0x0301}}, false},
        {"one silent", {{0x0101, 0x0301}}, false},
        {"other codes are ignored", {{0x0101, 0x0301}, {0x0202, 0x0302}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        Reports = c.reports;
        Answers = {mrYes, mrNo};
        Shown.clear();
        Up->Execute();
        EXPECT_EQ(Shown.back(), c.restartAsked ? mmRestartSystem : mmModuleUpdateFailed);
        Up.reset();
        Frame.reset();
        Store = {};
        Answers.clear();
    }
}

TEST_F(Update, RefusalsAndQuestions)
{
    // A type 31 module makes the device a panel, so the device file is refused as not compatible;
    // the question's buttons read "C", and Cancel ends the update.
    Prepare({{0x0101, 31, 0}});
    Answers = {mrCancel};
    Up->Execute();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmText})) << "a device file for a panel is not compatible";
    EXPECT_EQ(Buttons_.back(), "C");
    EXPECT_TRUE(RecordsSent().empty());

    Shown.clear();
    File = UpdateFileBytes(3, 1, 0, 8, 5);
    Up->Execute();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmCorruptFile}));

    Shown.clear();
    // The file is still corrupt, yet only the missing connection is reported, so the connection is
    // checked before the file. With no focus as well, only the missing device is reported.
    Frame->KVRCC().Tag = 0;
    Up->Execute();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmUpdateNoConnection}));

    Shown.clear();
    Frame->SetFocus(nullptr);
    Up->Execute();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmSelectDevice}));
}

TEST_F(Update, UnknownDeviceSkipsTheCheckOrStopsOnAbort)
{
    // Type 5 gives device kind 0, so the checksum is skipped with a notice, and Abort ends the
    // update.
    Prepare({{0x0101, 5, 0}});
    File = UpdateFileBytes(2, 1, 0, 8, 7); // a wrong sum is not looked at
    Answers = {mrAbort};
    Up->Execute();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmChecksumSkipped, mmUpdateCanceled}));
    Shown.clear();
    Reports = {{0x0101, 0x0301}};
    // Ok passes the notice, Yes confirms the update and No declines the restart. Two records and
    // the closing block go out, and the single module's success brings the restart question.
    Answers = {mrOk, mrYes, mrNo};
    Up->Execute();
    EXPECT_EQ(RecordsSent().size(), 3u);
    EXPECT_EQ(Shown.back(), mmRestartSystem);
}

// A file changed after it was checked and the user was asked about it: what goes out, and what
// the progress counts, is the file that was checked.
TEST_F(Update, TheFileCheckedIsTheFileSent)
{
    Prepare();
    int Reads = 0;
    // The first read gives three device records and later reads a seven-record panel file. The
    // records sent and the progress maximum of 4 both follow the first read.
    Up->ReadFile = [&](const std::string&, std::string&) {
        return std::optional<std::vector<std::uint8_t>>(++Reads == 1 ? UpdateFileBytes(3) : UpdateFileBytes(7, 2));
    };
    int Maximum = 0;
    Up->Progress.Show = [&](int M) { Maximum = M; };
    Answers = {mrYes, mrNo};
    Up->Execute();
    EXPECT_EQ(RecordsSent(), (std::vector<std::uint32_t>{0x19600000, 0x19600001, 0x19600002, 0x1960FFFF}));
    EXPECT_EQ(Maximum, 4);
}

// The update claims its device from the first version read to the restart: the main window's
// transfers to it refuse to start meanwhile, and may start again once the update is over.
TEST_F(Update, ClaimsItsDeviceToTheRestart)
{
    Prepare();
    TDeviceAddr device;
    device.CK = Kvrdata_ns::dckFixedIP;
    device.IP = 0x7F000002;
    // The fixture's hook is kept and wrapped, so each block sent while the device is unclaimed is
    // noted before the usual answer goes out.
    const auto answer = Server->onSendBlock;
    std::vector<std::uint32_t> unclaimed;
    Server->onSendBlock = [&](std::int32_t H, const kvr::commserver::Bytes& B) {
        if (!ClaimedByServiceWindow(device))
            unclaimed.push_back(clienttest::BlockOf(B).ID);
        answer(H, B);
    };
    Answers = {mrYes, mrYes};
    Up->Execute();
    EXPECT_TRUE(BurnSent());
    EXPECT_EQ(Sent.back(), 0x0103FFFFu);
    EXPECT_EQ(unclaimed, std::vector<std::uint32_t>{});
    EXPECT_FALSE(ClaimedByServiceWindow(device));
}

// An update is a device command that would run into a transfer of the main window to its device:
// refused before the file is chosen while one runs, and stopped, with no burn, when one begins
// while the records go out, before the burn or before the restart.
TEST_F(Update, KeepsOutOfATransferToItsDevice)
{
    // A scripted prompter records each prompt and is removed again at the end.
    kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
    auto& prompts = static_cast<kvr::platform::ScriptedPrompter&>(kvr::platform::prompter());
    TDeviceAddr device;
    device.IP = 0x7F000002;
    struct Case {
        const char* name;
        std::function<bool(std::uint32_t ID)> beginsAt; // the transfer begins once this block went
        std::deque<int> answers;
        std::size_t records;
        bool burn;
        std::vector<unsigned> shown;
    };
    // record(n) matches the record whose low half is n, so record(1) is the second record and
    // record(0xFFFF) is the closing one.
    const auto record = [](std::uint32_t n) { return [n](std::uint32_t ID) { return ID == (0x19600000u | n); }; };
    // Only "running" has a transfer under way before Execute, so no file is chosen and nothing is
    // sent or asked. In the other cases the transfer begins after the named block, and the update
    // stops without sending the restart block.
    const std::vector<Case> cases = {
        {"running", [](std::uint32_t) { return true; }, {}, 0, false, {}},
        {"after the second record", record(1), {mrYes}, 2, false, {mmText}},
        {"after the last record", record(0xFFFF), {mrYes}, 4, false, {mmText}},
        {"after the burn", [](std::uint32_t ID) { return ID == kvr::wire::BurnID; }, {mrYes, mrYes}, 4, true,
         {mmText, mmRestartSystem}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        const auto answer = Server->onSendBlock;
        bool chosen = false;
        Up->ChooseFile = [&chosen] {
            chosen = true;
            return std::optional<std::string>("/fw/new.upd");
        };
        Transferring.reset();
        // Only the "running" predicate accepts this probe ID, so only that case starts with a
        // transfer under way.
        if (c.beginsAt(0xFFFFFFFF))
            Transferring = device;
        Server->onSendBlock = [&](std::int32_t H, const kvr::commserver::Bytes& B) {
            answer(H, B);
            if (c.beginsAt(clienttest::BlockOf(B).ID))
                Transferring = device;
        };
        Answers = c.answers;
        const std::size_t told = prompts.records().size();
        Up->Execute();
        EXPECT_EQ(chosen, c.records > 0);
        EXPECT_EQ(RecordsSent().size(), c.records);
        EXPECT_EQ(BurnSent(), c.burn);
        EXPECT_EQ(std::count(Sent.begin(), Sent.end(), 0x0103FFFFu), 0) << "no restart";
        EXPECT_EQ(Shown, c.shown);
        // Every case shows the refusal exactly once through the prompter, whatever step it stopped
        // at.
        ASSERT_EQ(prompts.records().size(), told + 1);
        EXPECT_EQ(prompts.records().back().text, QString("Not possible while processing!"));
        EXPECT_TRUE(Answers.empty());
        // The hook captures this case's locals by reference, so it is cleared before they go out
        // of scope.
        Server->onSendBlock = nullptr;
        Up.reset();
        Frame.reset();
        Sent.clear();
        Shown.clear();
    }
    kvr::platform::setPrompter(nullptr);
}

} // namespace
