// Reading module and card information through the frame on the fake server.

#include "service/framefixture.h"

#include <map>

#include "kvrdata/byteorder.h"
#include "service/maintenance/mtnmessages.h"
#include "service/moduleinfo/moduleinformation.h"
#include "service/moduleinfo/smallxml.h"

namespace {

using namespace kvr::service;
using namespace servicetest;

// Fixture for ModuleInformation on the fake server; Prepare sets up the frame and the fake's
// answers, and the fields below steer those answers while a test runs.
class Information : public FrameTest {
protected:
    // A device with a carrier (type 4) and a fader module; the fake answers as the device would.
    void Prepare()
    {
        MakeFrame();
        // One device with serial 0x1234 and two modules: address 0x0101 of type 2 and address
        // 0x0202 of type 4, which is the carrier whose card slots the tests read.
        Broadcast({Device(0x1234, {{0x0101, 2, 0}, {0x0202, 4, 0}})});
        Info = std::make_unique<ModuleInformation>(*Frame);
        // Now is pinned to 0, so any text that ModuleInformation derives from the time is the same
        // on every run.
        Info->Now = [] { return std::int64_t{0}; };
        // Every block the frame sends comes here; the high 16 bits of the ID select a card page
        // read (0x0110) or a module status request (0x0600), and the low 16 bits hold the module
        // address.
        Server->onSendBlock = [this](std::int32_t H, const kvr::commserver::Bytes& B) {
            const auto cb = clienttest::BlockOf(B);
            const std::uint16_t module = cb.ID & 0xFFFF;
            if (cb.ID >> 16 == 0x0110) {
                // Each card read request counts, including those left unanswered, so the tests can
                // tell how far a read got.
                ++CardReads;
                // Data[0] carries the slot times 16; for example 48 gives slot 3.
                const int slot = cb.Data[0] / 16;
                const auto card = Cards.find(slot);
                // An empty slot or a muted module gets no answer at all, so the frame's read waits
                // instead of getting an error.
                if (card == Cards.end() || Mute.count(module))
                    return;
                // A 128-byte page: byte 0 holds the card code, byte 1 the revision 2, and bytes 4
                // to 7 a big-endian serial of 500 plus the slot, so slot 3 gives SN 503.
                std::vector<std::uint8_t> page(128, 0);
                page[0] = card->second;
                page[1] = 2;
                kvr::writeBE32(page, 4, static_cast<std::uint32_t>(500 + slot));
                // Data[1] is the page offset; offsets at or above MissingFrom stay unanswered, and
                // the default of 256 lets every offset of the 128-byte page through.
                if (cb.Data[1] >= MissingFrom)
                    return;
                // Each answer holds 8 bytes of the page from the asked offset, so a whole page
                // takes 16 answers.
                Server->deliverBlock(H, clienttest::BlockBytes(cb.ID, 8, {page.begin() + cb.Data[1], page.begin() + cb.Data[1] + 8}));
            } else if (cb.ID >> 16 == 0x0600 && !Mute.count(module)) {
                const std::uint8_t type = module == 0x0101 ? 2 : 4;
                Server->deliverBlock(H, clienttest::BlockBytes(cb.ID, 8, {type, 0, 0, 0, 5, 20, 9, 0}));
            }
        };
    }
    // Info was built on *Frame, so it is dropped before the base fixture tears the frame down.
    void TearDown() override
    {
        Info.reset();
        FrameTest::TearDown();
    }

    std::unique_ptr<ModuleInformation> Info;
    // Slot to card code; with slot 2 empty and 0x47 outside the card table, only slots 0, 1 and 3
    // become card nodes.
    std::map<int, std::uint8_t> Cards = {{0, 0x32}, {1, 0x01}, {3, 0x64}, {9, 0x47}};
    // Modules whose requests of either kind go unanswered.
    std::set<std::uint16_t> Mute;
    // The first page offset left unanswered; see the check in the send handler.
    int MissingFrom = 256;
    // The number of card read requests sent since Prepare.
    int CardReads = 0;
};

// The device falls silent once its cards are being read, and the refresh timer ticks while each
// read waits: the tree stays as it is under the reads, and the device goes after them.
TEST_F(Information, DeviceFallingSilentWhileItsCardsAreRead)
{
    Prepare();
    Frame->OnCardModuleFocused = [this](TModuleNode& M) { Info->ReadCardSlots(M); };
    int ticks = 0;
    // OnPump runs while the frame waits for an answer; once card reads have begun, each pump drops
    // the device from the broadcasts, moves the clock on by one second and runs the refresh timer.
    OnPump = [&] {
        if (CardReads == 0)
            return;
        Server->setBroadcasts(Collection({}));
        Clock.T += 1000;
        ++ticks;
        Frame->ModulRefreshTimerTimer();
    };
    TModuleNode* carrier = ModuleNode(0, 1);
    ASSERT_TRUE(Frame->SetFocus(carrier));
    // More than five one-second ticks take the device past 5000 ms without an answer while the
    // reads are still running.
    ASSERT_GT(ticks, 5) << "the device is past its 5000 ms while the cards are read";
    EXPECT_EQ(Frame->Focused(), carrier);
    EXPECT_EQ(carrier->Children.size(), 3u);

    OnPump = nullptr;
    // With no read waiting any more, a single refresh tick removes the silent device, its focus
    // and the module information action.
    Frame->ModulRefreshTimerTimer();
    EXPECT_TRUE(Frame->Tree().Roots().empty());
    EXPECT_EQ(Frame->Focused(), nullptr);
    EXPECT_FALSE(Frame->Item("ModuleInfoActn").Enabled);
}

// Close Device, reached by its shortcut while a read waits, takes the carrier away: the read
// ends without touching it.
TEST_F(Information, CarrierClosedWhileItsCardsAreRead)
{
    Prepare();
    Frame->SetFocus(ModuleNode(0, 0));
    TModuleNode* carrier = ModuleNode(0, 1);
    OnPump = [&] {
        // The device is closed while the second card read waits for its answer.
        if (CardReads == 2)
            Frame->CloseDevice();
    };
    Info->ReadCardSlots(*carrier);
    // No third request follows, so the read stopped once the carrier was gone.
    EXPECT_EQ(CardReads, 2);
    EXPECT_TRUE(Frame->Tree().Roots().empty());
}

TEST_F(Information, CardsBecomeNodesAndAnEmptySlotNone)
{
    Prepare();
    Frame->SetFocus(ModuleNode(0, 0));
    TModuleNode* carrier = ModuleNode(0, 1);
    Info->ReadCardSlots(*carrier);
    // Slots 0, 1 and 3 give the three children; a slot shows one-based in the text and in
    // Rec.Index, so slot 1 has Index 2 and slot 3 has Index 4.
    ASSERT_EQ(carrier->Children.size(), 3u) << "slot 3 is empty, 0x47 is no card of the table";
    EXPECT_EQ(carrier->Children[0]->Rec.Text, "Slot  1 - KX730-122   SN 500");
    EXPECT_EQ(carrier->Children[1]->Rec.Index, 2);
    EXPECT_EQ(carrier->Children[2]->Rec.Index, 4);
    EXPECT_EQ(carrier->Children[2]->Rec.Type, 8);
    EXPECT_EQ(carrier->Children[2]->Rec.Address, 0x0202);
    EXPECT_TRUE(carrier->Expanded);

    // Focusing a carrier reads its cards by itself.
    Cards.erase(0);
    Frame->OnCardModuleFocused = [this](TModuleNode& M) { Info->ReadCardSlots(M); };
    Frame->SetFocus(carrier);
    EXPECT_EQ(carrier->Children.size(), 2u);
}

TEST_F(Information, SerialNumbersWithTheCarrierInSlot9)
{
    Prepare();
    Frame->SetFocus(ModuleNode(0, 0));
    Info->ListSerialNumbers();
    EXPECT_EQ(Frame->Focused(), DeviceNode(0)) << "the focus moves up to the device";
    const std::vector<std::string> expected = {
        "Serial numbers",
        " ",
        "MAC address of device: 001234",
        " ",
        "KX730-020   #F1    PN:   257    Firmware version: 5.20.9.0",
        "KX730-851   #B1    PN:   514    Firmware version: 5.20.9.0",
        "\t\tSlot  1   Type KX730-122     SN   500    Rev 2",
        "\t\tSlot  2   Type KX730-111     SN   501    Rev 2",
        "\t\tSlot  4   Type KX730-848L    SN   503    Rev 2",
        "\t\tSlot  9   Type KX730-851     PN   514    Rev 0",
        " ",
        " ",
    };
    // Card lines use one-based slots, and the carrier's own line appears as slot 9 from its PN and
    // the revision byte of its status answer.
    EXPECT_EQ(Info->Lines, expected) << "slot 9 is named even without a card there";

    Info->Lines.clear();
    // With module 0x0101 silent, only its line is missing; one no-answer message is shown and the
    // carrier's line moves up to index 4.
    Mute = {0x0101};
    Info->ListSerialNumbers();
    EXPECT_EQ(std::count(Shown.begin(), Shown.end(), mmModuleNoAnswer), 1);
    EXPECT_EQ(Info->Lines[4], "KX730-851   #B1    PN:   514    Firmware version: 5.20.9.0");

    // Setting the client's Tag to 0 makes the listing report mmSerialNumbersFailed and nothing
    // else.
    Frame->KVRCC().Tag = 0;
    Shown.clear();
    Info->Lines.clear();
    Info->ListSerialNumbers();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmSerialNumbersFailed}));
    EXPECT_EQ(Info->Lines.size(), 6u);
}

TEST_F(Information, CardPageNeedsEverySixteenthOfIt)
{
    Prepare();
    Frame->SetFocus(ModuleNode(0, 1));
    std::vector<std::pair<int, int>> progress;
    Frame->OnProgress = [&](int Position, int Maximum) { progress.emplace_back(Position, Maximum); };
    // Slot argument 1 reads slot index 0, card 0x32, which is named KX730-122.
    Info->ShowCardInfo(0x0202, 1);
    ASSERT_GE(Info->Lines.size(), 4u);
    EXPECT_EQ(Info->Lines[1], "Cardtype:      KX730-122  ");
    // That is 16 entries, one for each 8-byte piece, followed by a (0, 0) entry that resets the
    // bar.
    ASSERT_EQ(progress.size(), 17u);
    EXPECT_EQ(progress[15], (std::pair{120, 128})) << "the bar spans the 128 bytes";
    EXPECT_EQ(progress[16], (std::pair{0, 0}));

    Info->Lines.clear();
    // Pieces from offset 64 on never come, so the page is incomplete and no lines are written.
    MissingFrom = 64;
    Info->ShowCardInfo(0x0202, 1);
    EXPECT_TRUE(Info->Lines.empty());
    EXPECT_EQ(Shown.back(), mmIncompleteData);

    Frame->KVRCC().Tag = 0;
    Info->ShowCardInfo(0x0202, 1);
    EXPECT_EQ(Shown.back(), mmCardInfoFailed);
}

TEST_F(Information, ModuleStatusFailures)
{
    Prepare();
    Frame->SetFocus(ModuleNode(0, 0));
    // Setting Tag to 0 fails the status read; the heading and three blank lines are still written.
    Frame->KVRCC().Tag = 0;
    Info->ShowModuleInfo();
    EXPECT_EQ(Shown.back(), mmModuleInfoFailed);
    EXPECT_EQ(Info->Lines, (std::vector<std::string>{"Module Information:", " ", " ", " "}));
}

// A long read claims the connected device while it runs (the main window's transfers to it
// refuse meanwhile), a device it does not read is not claimed, and the claim ends with the read.
TEST_F(Information, ReadsClaimTheirDeviceWhileTheyRun)
{
    // Each case runs one kind of read and checks the claim on the device at the moment every block
    // is sent.
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"module information", [this] { Info->ModuleInfoAction(); }},
        {"card information", [this] {
             Frame->SetFocus(AddCard(ModuleNode(0, 1), 8, 4));
             Info->ModuleInfoAction();
         }},
        {"all modules", [this] { Info->AllModuleInfoAction(); }},
        {"serial numbers", [this] { Info->SerialNumbersAction(); }},
        {"cards", [this] { Info->ReadCardSlots(*ModuleNode(0, 1)); }},
    };
    TDeviceAddr device; // as the transfer's dialog names it
    device.CK = Kvrdata_ns::dckFixedIP;
    device.IP = 0x7F000002;
    TDeviceAddr other;
    other.IP = 0x7F000003;
    other.MAC = 0x5678;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        Frame->SetFocus(ModuleNode(0, 0));
        // Prepare's handler is kept so that the wrapper can count and check each block and still
        // let the fake answer it.
        const auto answer = Server->onSendBlock;
        int blocks = 0, claimed = 0, another = 0;
        Server->onSendBlock = [&](std::int32_t H, const kvr::commserver::Bytes& B) {
            ++blocks;
            claimed += ClaimedByServiceWindow(device) ? 1 : 0;
            another += ClaimedByServiceWindow(other) ? 1 : 0;
            answer(H, B);
        };
        c.run();
        EXPECT_GT(blocks, 0);
        // Every block was sent while the device was claimed.
        EXPECT_EQ(claimed, blocks);
        EXPECT_EQ(another, 0);
        // After the read has returned, the claim has ended.
        EXPECT_FALSE(ClaimedByServiceWindow(device));
        // Info goes before Frame, as in TearDown, so that the next Prepare starts from a fresh
        // frame.
        Info.reset();
        Frame.reset();
    }
}

TEST(ModuleListXML, ThreeModulesAndNoConnection)
{
    DeviceList list;
    // Three modules of types 2, 31 and 99; type 99 is not in the module table.
    list.Take({StatusMsg(Device(0x1234, {{1001, 2, 0}, {1002, 31, 1}, {1003, 99, 2}}))}, 1);
    std::vector<std::string> lines;
    // With true the modules are written; the message callback must never be called.
    WriteModuleListXML(lines, list.Entries()[0].get(), true, [](const std::string&) { ADD_FAILURE(); });
    // Seven framing lines plus fourteen for each module.
    ASSERT_EQ(lines.size(), 7u + 3 * 14);
    EXPECT_EQ(lines[0], "<?xml-stylesheet type=\"text/xsl\" href=\"mod.xslt\"?>");
    EXPECT_EQ(lines[1], "<body>");
    EXPECT_EQ(lines[3], "\t\t<mods>");
    const std::vector<std::string> first = {"\t\t\t<mod>",     "\t\t\t\t<type>",  "\t\t\t\t\tKX730-020", "\t\t\t\t</type>",
                                            "\t\t\t\t<serno>", "\t\t\t\t\t1001",  "\t\t\t\t</serno>",    "\t\t\t\t<num>",
                                            "\t\t\t\t\t0",     "\t\t\t\t</num>",  "\t\t\t\t<stype>",     "\t\t\t\t\t#F",
                                            "\t\t\t\t</stype>", "\t\t\t</mod>"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 18), first);
    EXPECT_EQ(lines[18 + 11], "\t\t\t\t\t") << "type 31 has an empty stype";
    EXPECT_EQ(lines[32 + 2], "\t\t\t\t\t") << "an unknown type has no name";
    EXPECT_EQ(lines.back(), "</body>");

    lines.clear();
    // With false only the seven framing lines are written, with no mod entries.
    WriteModuleListXML(lines, list.Entries()[0].get(), false);
    EXPECT_EQ(lines, (std::vector<std::string>{"<?xml-stylesheet type=\"text/xsl\" href=\"mod.xslt\"?>", "<body>", "\t<modlist>",
                                               "\t\t<mods>", "\t\t</mods>", "\t</modlist>", "</body>"}));
}

TEST(ModuleListXML, ClosingAtTopLevelSaysSoAndWritesNothing)
{
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    TKVRXML xml(&lines, "a.xslt");
    xml.Message = [&](const std::string& M) { messages.push_back(M); };
    xml.BeginDocument();
    xml.AddNode("Type", "x");
    xml.EndDocument();
    const auto written = lines.size();
    // Closing after EndDocument returns 0, writes no line and reports through Message.
    EXPECT_EQ(xml.CloseNode(), 0);
    EXPECT_EQ(lines.size(), written);
    EXPECT_EQ(messages, (std::vector<std::string>{"Can't close node: already at top-level!"}));
    // The value of a node added inside the document is written on its own line, two tabs deep.
    EXPECT_EQ(lines[3], "\t\tx");
    // A null line vector is refused at construction with std::invalid_argument.
    EXPECT_THROW(TKVRXML(nullptr, "a"), std::invalid_argument);
}

} // namespace
