// The project summary: rows, serial-number edits, module order and the summary text as pure
// rules, and "Generate!" on the fake server with a real project.

#include <gtest/gtest.h>

#include "client/clientfixture.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/project.h"
#include "platform/prompter.h"
#include "service/statusmsg.h"
#include "service/summary/projectsummary.h"

namespace {

using namespace kvr::service;

TDeviceDesc Desc(const std::string& Name, int Dummy, bool Online = true)
{
    TDeviceDesc d;
    for (std::size_t i = 0; i < Name.size(); ++i)
        d.Header[16 + i] = static_cast<std::uint8_t>(Name[i]);
    d.Header[106] = static_cast<std::uint8_t>(Dummy);
    d.Online = Online ? 1 : 0;
    d.Addr.IP = 0x7F000002;
    d.Addr.MAC = 0x00ABC1;
    return d;
}

TScannedModule Mod(int Kind, int Position, int Address, std::array<std::int32_t, 4> Version = {1, 2, 3, 4})
{
    // The brace order follows TScannedModule's fields, Address, Position, Version and Kind, not
    // the argument order of Mod.
    return {Address, Position, Version, Kind};
}

TEST(SummaryRows, TypesSerialColumnsAndAddress)
{
    struct Case {
        int Dummy;
        const char* Type;
        const char* Sn;
    };
    // Dummy 0 is a frame and shows the serial numbers. Dummies 27, 78 and 79 show as "KX730-0NN"
    // with "-" for both serials, and the unlisted 5 shows as "unknown".
    for (const Case& c : {Case{0, "KX7300", "17"}, Case{27, "KX730-027", "-"}, Case{78, "KX730-078", "-"},
                          Case{79, "KX730-079", "-"}, Case{5, "unknown", "-"}}) {
        // Only dummy 79 is made offline, so its row alone says "no".
        TDeviceDesc d = Desc("Studio 1", c.Dummy, c.Dummy != 79);
        d.FrameSN = "17";
        d.PowerSN = "17";
        const TSummaryRow r = SummaryRow(d);
        EXPECT_EQ(r, (TSummaryRow{"Studio 1", c.Type, c.Sn, c.Sn, c.Dummy != 79 ? "yes" : "no", "127.0.0.2", "00ABC1"})) << c.Dummy;
    }
}

TEST(SummaryText, ModuleOrderPutsUnlistedKindsLastByCode)
{
    TDeviceDesc d;
    const std::vector<TScannedModule> in{Mod(99, 0, 1), Mod(4, 1, 2), Mod(30, 0, 3), Mod(3, 1, 4), Mod(11, 0, 5),
                                         Mod(4, 0, 6),  Mod(1, 0, 7), Mod(31, 0, 8), Mod(3, 0, 9), Mod(2, 0, 10)};
    // Modules is a fixed array, so the scanned entries are copied in and ModuleCount marks how
    // many are valid.
    std::copy(in.begin(), in.end(), d.Modules.begin());
    d.ModuleCount = static_cast<std::int32_t>(in.size());
    SortModules(d);
    std::vector<int> order;
    for (int i = 0; i < d.ModuleCount; ++i)
        order.push_back(d.Modules[static_cast<std::size_t>(i)].Address);
    // 11, 3 (by position), 2, 4 (by position), 1, then 30, 31, 99 by code.
    EXPECT_EQ(order, (std::vector<int>{5, 9, 4, 10, 6, 2, 7, 3, 8, 1}));
    EXPECT_EQ(d.Modules[10].Address, 0) << "entries behind the count stay";
}

TEST(SummaryText, GoldenForAFrameAPanelAndTheOthers)
{
    TDeviceDesc frame = Desc("Studio 1", 0);
    // With byte 52 set, the frame type reads KX730-063; Studio 2 leaves it zero and reads
    // KX730-061.
    frame.Header[52] = 1;
    // Byte 96 = 0x21 gives one 24V supply (low nibble) and two 5V supplies (high nibble).
    frame.Header[96] = 0x21;
    frame.FrameSN = "F-100";
    frame.Modules[0] = Mod(3, 0, 840);
    frame.Modules[1] = Mod(4, 0, 1003, {5, 20, 9, 0});
    frame.Modules[2] = Mod(4, 3, 1004);
    frame.Modules[3] = Mod(77, 1, 12);
    frame.ModuleCount = 4;
    // CardPages index 2 prints as "Slot 03". The fields are serial, revision, FA and card type,
    // and type 100 prints as KX730-848L. These cards are listed under the kind-4 module at
    // position 0.
    frame.CardPages[0][2] = {1234, 2, 5, 100};
    frame.CardPages[0][9] = {99999, 1, 0, 150};
    frame.CardPages[0][4] = {0, 1, 0, 50}; // no serial number: no line
    frame.CardPages[0][5] = {77, 0, 0, 42};

    TDeviceDesc power = Desc("Studio 2", 0);
    // Byte 97 = 0x13 makes the power supply frame appear, with its low nibble 3 as the 24V count.
    power.Header[97] = 0x13;
    power.PowerSN = "P-7";

    TDeviceDesc panel = Desc("Desk", 78);
    // A panel's serial number is its MAC in hex without the six-digit padding used for devices.
    panel.Addr.MAC = 0x1234567;
    panel.Modules[0] = Mod(32, 0, 77, {2, 0, 1, 0});

    const auto text = SummaryText({"Show (ABCD)", "4711", "Radio"},
                                  {frame, power, panel, Desc("Gone", 0, false), Desc("Odd", 5)});
    const std::string stars(53, '*');
    const std::vector<std::string> expected{
        stars,
        "Project          : Show (ABCD)",
        "Order Number     : 4711",
        "Customer         : Radio",
        "Number of Devices: 5",
        stars,
        "Device Studio 1",
        "  Device type           : KX7300",
        "  Device Serial Number  : 00ABC1",
        "  DSP Frame type        : KX730-063",
        "  DSP Frame SN          : F-100",
        "    KX730-084 (24V)       : 1",
        "    KX730-083 ( 5V)       : 2",
        "  No extra power supply",
        "",
        "  KX730-010  #C1 ,     PN 00840, Ver 1.2.3.4",
        "  KX730-851  #B1 ,     PN 01003, Ver 5.20.9.0",
        "    Slot 03 KX730-848L SN 01234, Rev 2, FA 5",
        "    Slot 06 unknown    SN 00077, Rev 0, FA 0",
        "    Slot 10 KX730-851  SN 99999, Rev 1, FA 0",
        "  KX730-851  #B4 ,     PN 01004, Ver 1.2.3.4",
        "  unknown#?2 ,     PN 00012, Ver 1.2.3.4",
        "",
        "Device Studio 2",
        "  Device type           : KX7300",
        "  Device Serial Number  : 00ABC1",
        "  DSP Frame type        : KX730-061",
        "  DSP Frame SN          : 0",
        "    KX730-084 (24V)       : 0",
        "    KX730-083 ( 5V)       : 0",
        "  Power supply frame SN : P-7",
        "    KX730-084 (24V)       : 3",
        "",
        "",
        "Panel Desk",
        "  Panel type           : KX730-078",
        "  Serial Number        : 1234567",
        "  KX730-078              PN 00077, Ver 2.0.1.0",
        "",
        "Gone not available",
        "",
        "Odd to do or unknown..",
        ""};
    EXPECT_EQ(text, expected);
    // Slashes and colons both become underscores, and " SN.txt" is appended.
    EXPECT_EQ(SummaryFileName("A/B: C"), "A_B_ C SN.txt");
}

TEST(SummaryText, TableTexts)
{
    EXPECT_EQ(SummaryModuleText(14), "KX730-014");
    // Code 31 shares its text with dummy model 27 in the rows.
    EXPECT_EQ(SummaryModuleText(31), "KX730-027");
    EXPECT_EQ(SummaryModuleText(0), "None");
    EXPECT_EQ(SummaryModuleShortText(11), " #L");
    EXPECT_EQ(SummaryModuleShortText(12), "#?");
    // Card type 0 keeps a trailing space for column alignment, while 0xFF does not.
    EXPECT_EQ(SummaryCardText(0), "unknown ");
    EXPECT_EQ(SummaryCardText(102), "KX730-421S");
    EXPECT_EQ(SummaryCardText(0xFF), "unknown");
}

// "Generate!" on the fake server: a project of a frame, a panel and a device that does not
// broadcast.
class Summary : public clienttest::ClientTest {
protected:
    void SetUp() override
    {
        clienttest::ClientTest::SetUp();
        auto header = Project.GetHeader();
        // The project's PID sits big-endian at header offset 88.
        kvr::writeBE32(header, 88, 0x41424344); // "ABCD"
        Project.SetHeader(header);
        Project.SetName("Show");
        // Panels (dummy devices) gather at the end of a project.
        AddDevice("Studio 1", 1, 0, 0x13);
        // Although added second, Desk ends up at index 2 and Gone at index 1 because panels move
        // to the end.
        AddDevice("Desk", 2, 78, 0);
        AddDevice("Gone", 3, 0, 0);
        EXPECT_EQ(Project.Device(2)->GetDummyDevModel(), 78);
        // Only Studio 1 and Desk broadcast; Gone is never seen on the network.
        Server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg({0x0A0B0C, "Studio 1", "ABCD", 1, 0x7F000002, {}}),
                                                        servicetest::StatusMsg({0x000777, "Desk", "ABCD", 2, 0x7F000003, {}})}));
        // Every sent block ID is recorded. A module scan (0x0600FFFF) is answered with one block
        // per entry of Answers, addressed 0x06000000 | address, carrying kind, position and
        // version 5.20.9.0.
        Server->onSendBlock = [this](std::int32_t H, const kvr::commserver::Bytes& B) {
            const auto cb = clienttest::BlockOf(B);
            Sent.push_back(cb.ID);
            if (cb.ID == 0x0600FFFF) {
                for (const auto& m : Answers)
                    Server->deliverBlock(H, clienttest::BlockBytes(0x06000000u | m.Address, 8,
                                                                   {static_cast<std::uint8_t>(m.Kind), static_cast<std::uint8_t>(m.Position),
                                                                    0, 0, 5, 20, 9, 0}));
            } else if (cb.ID >> 16 == 0x0110 && cb.Data[0] == 0x20) {
                // For a card read with first byte 0x20, the reply gives type 100, revision 2, FA 5
                // and serial 0x04D2 = 1234; it prints as slot 03.
                Server->deliverBlock(H, clienttest::BlockBytes(cb.ID, 8, {100, 2, 0, 5, 0, 0, 0x04, 0xD2}));
            } else if (cb.ID >> 16 == 0x0110 && cb.Data[0] == 0x30) {
                // The same reply with card type 0xFF is left out of the summary, so slot 04 never
                // appears.
                Server->deliverBlock(H, clienttest::BlockBytes(cb.ID, 8, {0xFF, 2, 0, 5, 0, 0, 0x04, 0xD2}));
            } else if (cb.ID >> 16 == 0x0110) {
                // Any other card read gets zeros, and a zero serial prints no line.
                Server->deliverBlock(H, clienttest::BlockBytes(cb.ID, 8, {0, 0, 0, 0, 0, 0, 0, 0}));
            }
        };
        // Waits pass on the fake clock.
        T = std::make_unique<ProjectSummary>(std::make_unique<TKVRCommunicationClient>(nullptr, Services()), Project,
                                             TSummaryServices{[this] { return Clock.T; }, [this] { Clock.T += 1; }, &Ask,
                                                              [this](const std::function<bool()>& Done, unsigned Ms) {
                                                                  if (!Done())
                                                                      Clock.T += Ms;
                                                              }});
        T->Show();
    }
    void TearDown() override
    {
        T.reset();
        clienttest::ClientTest::TearDown();
    }

    void AddDevice(const std::string& Name, std::uint32_t Did, int Dummy, std::uint8_t Power)
    {
        const int i = Project.AddDevice();
        auto* d = Project.Device(i);
        auto h = d->GetHeader();
        // The name field is cleared from offset 16 up to 52 before the new name is copied, so no
        // bytes of an older name remain.
        std::fill(h.begin() + 16, h.begin() + 52, 0);
        std::copy(Name.begin(), Name.end(), h.begin() + 16);
        // The DID is written big-endian at 78, beside the power byte at 97 and the dummy model at
        // 106.
        kvr::writeBE32(h, 78, Did);
        h[97] = Power;
        h[106] = static_cast<std::uint8_t>(Dummy);
        d->SetHeader(h, false);
    }

    // The last run lists the two devices that are there and names the one that is not.
    void ExpectTheFramesThereListed() const
    {
        const auto& out = T->LastRun;
        const auto has = [&out](const std::string& line) { return std::find(out.begin(), out.end(), line) != out.end(); };
        EXPECT_TRUE(has("Device Studio 1"));
        EXPECT_TRUE(has("Panel Desk"));
        EXPECT_FALSE(has("Studio 1 not available"));
        EXPECT_FALSE(has("Desk not available"));
        EXPECT_TRUE(has("Gone not available"));
    }

    std::size_t CardReads() const
    {
        // Card reads are the sent IDs whose upper 16 bits are 0x0110.
        return static_cast<std::size_t>(std::count_if(Sent.begin(), Sent.end(), [](std::uint32_t id) { return id >> 16 == 0x0110; }));
    }

    kvr::model::TProject Project;
    kvr::platform::ScriptedPrompter Ask;
    // Each device that answers the scan reports these three modules: two kind-4 carriers
    // (positions 0 and 3) and one kind-3 module with address 1002.
    std::vector<TScannedModule> Answers{Mod(4, 0, 1003), Mod(3, 0, 1002), Mod(4, 3, 1005)};
    std::vector<std::uint32_t> Sent;
    std::unique_ptr<ProjectSummary> T;
};

TEST_F(Summary, RowsAndSerialNumberEdits)
{
    EXPECT_EQ(T->ProjectText(), "Show (ABCD)");
    const auto rows = T->ShowList();
    ASSERT_EQ(rows.size(), 3u);
    // Serial numbers start as "0", and the address comes from Studio 1's broadcast.
    EXPECT_EQ(rows[0], (TSummaryRow{"Studio 1", "KX7300", "0", "0", "yes", "127.0.0.2", "0A0B0C"}));
    EXPECT_EQ(rows[2].Online, "yes");
    EXPECT_EQ(rows[2].FrameSN, "-");
    EXPECT_EQ(rows[2].Address, "127.0.0.3");
    EXPECT_EQ(rows[1].Online, "no");
    // Gone never broadcast, so it is offline with a zero address.
    EXPECT_EQ(rows[1].Address, "0.0.0.0");

    EXPECT_EQ(T->Select(0), (TSerialEdits{true, true, "0", "0"}));
    EXPECT_EQ(T->Select(2), (TSerialEdits{})) << "a panel: both disabled and empty";
    // Gone has power byte 0, so its power-supply edit is disabled and shows "not used".
    EXPECT_EQ(T->Select(1), (TSerialEdits{true, false, "0", "not used"}));
    EXPECT_EQ(T->Select(-1), (TSerialEdits{}));
    EXPECT_EQ(T->Select(3), (TSerialEdits{}));
    T->FrameSNChanged(0, "F-1");
    T->PowerSNChanged(0, "P-1");
    // Edits sent to a disabled field are ignored, as the entries below show.
    T->PowerSNChanged(1, "ignored");
    T->FrameSNChanged(2, "ignored");
    EXPECT_EQ(T->ShowList()[0].FrameSN, "F-1");
    EXPECT_EQ(T->Entries()[0].PowerSN, "P-1");
    EXPECT_EQ(T->Entries()[1].PowerSN, "0");
    EXPECT_EQ(T->Entries()[2].FrameSN, "0");
}

TEST_F(Summary, CancelAtTheQuestionDoesNothing)
{
    T->ShowList();
    Ask.answer(kvr::platform::Answer::Cancel);
    // Cancel at the single Yes/Cancel question makes Generate return false before any block is
    // sent.
    EXPECT_FALSE(T->Generate("O", "C"));
    ASSERT_EQ(Ask.records().size(), 1u);
    EXPECT_EQ(Ask.records()[0].buttons, kvr::platform::Buttons::YesCancel);
    EXPECT_TRUE(T->Output.empty());
    EXPECT_TRUE(Sent.empty());
}

// Without a server no device can be seen: Generate names the server, with the cause found when
// none could be had, instead of asking about the devices, and scans nothing.
TEST_F(Summary, WithoutAServerGenerateNamesTheServerAndAsksNothing)
{
    // Every attempt to create the server fails, and the fake server does not respond.
    Host->CreateResults.assign(64, kvr::client::HrServerExecFailure);
    Server->setResponding(false, kvr::commserver::HrServerUnavailable);
    T->ShowList();
    // Clearing Shown first means only Generate's own message is checked.
    Shown.clear();
    EXPECT_FALSE(T->Generate("O", "C"));
    EXPECT_EQ(Shown, std::vector<unsigned>{kvr::client::msgInstallFailed});
    EXPECT_TRUE(Ask.records().empty());
    EXPECT_TRUE(T->Output.empty());
}

TEST_F(Summary, YesScansEveryDeviceAndEachRunAppends)
{
    T->ShowList();
    Ask.answer(kvr::platform::Answer::Yes);
    Ask.answer(kvr::platform::Answer::Ok);
    ASSERT_TRUE(T->Generate("4711", "Radio"));
    ASSERT_EQ(Ask.records().size(), 2u) << "the question once, then Done.";
    EXPECT_EQ(Ask.records()[1].text, "Done.");
    EXPECT_EQ(T->Progress, T->ProgressMax);
    // The progress runs 32 steps for each of the three project devices.
    EXPECT_EQ(T->ProgressMax, 3 * 32);
    EXPECT_EQ(CardReads(), 3u * 10u) << "the carrier at position 3 is not read; every device answers the scan here";
    const auto& out = T->Output;
    const auto has = [&out](const std::string& line) { return std::find(out.begin(), out.end(), line) != out.end(); };
    EXPECT_TRUE(has("  KX730-010  #C1 ,     PN 01002, Ver 5.20.9.0"));
    EXPECT_TRUE(has("    Slot 03 KX730-848L SN 01234, Rev 2, FA 5"));
    EXPECT_FALSE(has("    Slot 04 KX730-848L SN 01234, Rev 2, FA 5")) << "card type 0xFF";
    EXPECT_TRUE(has("Gone not available"));
    // Studio 1's serial number is its broadcast MAC 0x0A0B0C, padded to six hex digits.
    EXPECT_TRUE(has("  Device Serial Number  : 0A0B0C"));
    const auto firstSize = out.size();

    Ask.answer(kvr::platform::Answer::Yes);
    Ask.answer(kvr::platform::Answer::Ok);
    ASSERT_TRUE(T->Generate("4711", "Radio"));
    // A second run appends its text to Output, which doubles. The first half equals LastRun, so
    // the second run produced the same summary.
    EXPECT_EQ(out.size(), 2 * firstSize);
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(firstSize)), T->LastRun);
}

// The list is refreshed every second, also while "Generate!" waits for a device's answers; its
// read then waits its turn behind the scan's call, which tells nothing of the devices: every
// frame scanned is in the summary, not "not available".
TEST_F(Summary, AListRefreshDuringTheScanLeavesEveryScannedFrameListed)
{
    T->ShowList();
    // The fixture's answering handler is kept so the refresh can wrap it.
    const auto answer = Server->onSendBlock;
    int refreshes = 0;
    Server->onSendBlock = [&](std::int32_t H, const kvr::commserver::Bytes& B) {
        answer(H, B);
        // With the server held, the refresh's read is queued behind the scan's call instead of
        // being answered.
        Server->Waiting = true;
        T->ShowList();
        Server->Waiting = false;
        ++refreshes;
    };
    Ask.answer(kvr::platform::Answer::Yes);
    Ask.answer(kvr::platform::Answer::Ok);
    ASSERT_TRUE(T->Generate("4711", "Radio"));
    ASSERT_GT(refreshes, 0);
    ExpectTheFramesThereListed();
}

// The list's reads may all have waited their turn (its client's call waited, or they gave way to
// the person's command): a frame never read is no absent device. Generate reads who is there
// itself and lists every frame it scanned.
TEST_F(Summary, AFrameTheListCouldNotReadYetIsNoAbsentDevice)
{
    // The list's read is made while the server holds calls, so it never learns which devices are
    // present.
    Server->Waiting = true;
    T->ShowList();
    Server->Waiting = false;
    // Only Yes is scripted for the question; the Ok answers the final "Done.".
    Ask.answer(kvr::platform::Answer::Yes); // "Gone" is not there
    Ask.answer(kvr::platform::Answer::Ok);
    ASSERT_TRUE(T->Generate("4711", "Radio"));
    ExpectTheFramesThereListed();
}

TEST_F(Summary, AStoppedRunSaysSoAndNamesTheDevicesItDidNotScan)
{
    // Stop as the second device's scan goes out: the first is done, the second half-way, the
    // third never reached.
    auto answer = Server->onSendBlock;
    int scans = 0;
    Server->onSendBlock = [&](std::int32_t H, const kvr::commserver::Bytes& B) {
        answer(H, B);
        // The stop is requested on the second device's scan only, after its answers have been
        // delivered.
        if (clienttest::BlockOf(B).ID == 0x0600FFFF && ++scans == 2)
            T->Stop();
    };
    T->ShowList();
    Ask.answer(kvr::platform::Answer::Yes);
    // A stopped run still returns true and writes a summary of what was scanned.
    ASSERT_TRUE(T->Generate("4711", "Radio"));
    EXPECT_EQ(Ask.records().size(), 1u) << "no \"Done.\" after a stop";
    const auto& last = T->LastRun;
    const auto has = [&last](const std::string& line) { return std::find(last.begin(), last.end(), line) != last.end(); };
    EXPECT_TRUE(has("Scan stopped! Not scanned: Gone, Desk"));
    EXPECT_TRUE(has("Desk not scanned (scan stopped)"));
    EXPECT_TRUE(has("Gone not scanned (scan stopped)"));
    EXPECT_FALSE(has("Gone not available"));
    EXPECT_FALSE(has("Panel Desk"));
    EXPECT_TRUE(has("  KX730-010  #C1 ,     PN 01002, Ver 5.20.9.0")) << "the device scanned before the stop";
    EXPECT_EQ(T->Entries()[1].ModuleCount, 0) << "half a scan is not kept";
}

// Behind a late server the scan's reads of a frame may not be made at all: that is no frame
// without modules. The entry keeps what the last run found, and a second "Generate!" writes
// the same summary as the first, not the frame's section emptied of its modules.
TEST_F(Summary, AScanWhoseReadsWereNotMadeKeepsWhatTheLastRunFound)
{
    T->ShowList();
    Ask.answer(kvr::platform::Answer::Yes);
    Ask.answer(kvr::platform::Answer::Ok);
    ASSERT_TRUE(T->Generate("4711", "Radio"));
    const std::vector<std::string> first = T->LastRun;

    // The server holds its answers back: every call of the scan's wait finds another waiting,
    // until the wait for the modules is over.
    const auto answer = Server->onSendBlock;
    std::uint64_t holdUntil = 0;
    Server->onSendBlock = [&](std::int32_t H, const kvr::commserver::Bytes& B) {
        // Blocks other than the scan pass through, as does every scan after the first hold.
        if (clienttest::BlockOf(B).ID != 0x0600FFFF || holdUntil != 0)
            return answer(H, B);
        // The first scan is held for 1000 fake-clock milliseconds.
        holdUntil = Clock.T + 1000;
        Server->Waiting = true;
    };
    // OnPump runs as the fake clock moves and lets the server answer again once the hold is over.
    OnPump = [&] {
        if (holdUntil != 0 && Clock.T > holdUntil)
            Server->Waiting = false;
    };
    Ask.answer(kvr::platform::Answer::Yes);
    Ask.answer(kvr::platform::Answer::Ok);
    ASSERT_TRUE(T->Generate("4711", "Radio"));
    ASSERT_NE(holdUntil, 0u);
    // The run during which the scan's reads were held writes exactly the previous summary.
    EXPECT_EQ(T->LastRun, first);
}

TEST_F(Summary, AtMost32ModulesAreKept)
{
    Answers.clear();
    // This sets up 33 answering modules, at positions 0 to 32 with addresses 100 to 132.
    for (int i = 0; i < 33; ++i)
        Answers.push_back(Mod(2, i, 100 + i));
    T->ShowList();
    Ask.answer(kvr::platform::Answer::Yes);
    Ask.answer(kvr::platform::Answer::Ok);
    ASSERT_TRUE(T->Generate("", ""));
    EXPECT_EQ(T->Entries()[0].ModuleCount, 32);
    // Only 32 modules are kept, so the last kept has address 131 and the 33rd (132) is dropped.
    EXPECT_EQ(T->Entries()[0].Modules[31].Address, 131);
}

} // namespace

namespace {

TEST_F(Summary, ADeviceThatCannotBeReachedKeepsWhatTheLastRunFound)
{
    T->ShowList();
    for (int run = 0; run < 2; ++run) {
        Ask.answer(kvr::platform::Answer::Yes);
        Ask.answer(kvr::platform::Answer::Ok);
        if (run == 1)
            Server->scriptResults(kvr::commserver::RpcMethod::OpenConnection, {1, 1, 1});
        const auto before = Clock.T;
        ASSERT_TRUE(T->Generate("", ""));
        if (run == 1) {
            // Each of the three devices waits at least SummaryWaitMs on the fake clock before
            // being given up.
            EXPECT_GE(Clock.T - before, 3 * SummaryWaitMs) << "each device is given 5 s to connect";
        }
    }
    const auto& last = T->LastRun;
    EXPECT_NE(std::find(last.begin(), last.end(), "  KX730-010  #C1 ,     PN 01002, Ver 5.20.9.0"), last.end());
    // Studio 1 keeps the three modules found by the first run.
    EXPECT_EQ(T->Entries()[0].ModuleCount, 3);
}

} // namespace
