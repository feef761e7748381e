// Collecting a device's modules and cards on the fake server and fetching their protocols
// through a scripted fetcher.

#include "service/framefixture.h"

#include <map>
#include <set>

#include "kvrdata/byteorder.h"
#include "service/factorytest/factorytestrun.h"
#include "service/maintenance/mtnmessages.h"

namespace {

using namespace kvr::service;
using namespace servicetest;

// Answers each URL with a fixed state and body; a missing URL never answers.
class ScriptedFetcher : public HttpFetcher {
public:
    // Answers maps a full URL to its state and body. Urls, Waits and Aborts record the calls, so
    // tests can count fetches, waits and aborts.
    std::map<std::string, std::pair<int, std::string>> Answers;
    std::vector<std::string> Urls;
    std::vector<unsigned> Waits;
    int Aborts = 0;

    void Get(const std::string& Url) override
    {
        Urls.push_back(Url);
        const auto a = Answers.find(Url);
        // A URL with no answer gives state 0 and an empty body. The time-out case uses this as a
        // server that never answers.
        Current = a == Answers.end() ? std::pair<int, std::string>{0, ""} : a->second;
    }
    int State() const override { return Current.first; }
    std::string Body() const override { return Current.second; }
    void Wait(unsigned Ms) override { Waits.push_back(Ms); }
    void Abort() override { ++Aborts; }
    // Only state 2 carries a reason. With Why left empty, the run writes "unknown reason", as the
    // fetch test expects.
    std::string Failure() const override { return Current.first == 2 ? Why : std::string(); }
    std::string Why; // what a failed download says

private:
    std::pair<int, std::string> Current;
};

constexpr const char* Base = "http://protocols.invalid/";

class Run : public FrameTest {
protected:
    // Module 0x0101 a fader module, 0x0202 a carrier with cards.
    void Prepare(bool Connect = true)
    {
        // The device is 0x1234, with module 0x0101 of type 2 and module 0x0202 of type 4. Focusing
        // the first module opens the connection, and the not-connected test relies on clearing Tag
        // afterwards.
        MakeFrame();
        Broadcast({Device(0x1234, {{0x0101, 2, 0}, {0x0202, 4, 0}})});
        Frame->SetFocus(ModuleNode(0, 0)); // opens the connection
        if (!Connect)
            Frame->KVRCC().Tag = 0;
        Server->onSendBlock = [this](std::int32_t H, const kvr::commserver::Bytes& B) {
            const auto cb = clienttest::BlockOf(B);
            // The low half of a block ID names the module and the high half names the request. A
            // muted module gets no answer at all.
            const std::uint16_t module = cb.ID & 0xFFFF;
            if (Mute.count(module))
                return;
            if (cb.ID >> 16 == 0x0110) {
                // Data[0] / 16 is the slot index and Data[1] is the offset into a 128-byte page,
                // of which 8 bytes are sent back. For example, Data[0] 0x30 reads slot index 3,
                // which holds type 72 with serial 987. A slot index missing from Cards returns an
                // all-zero page, so its type code is 0.
                ++SlotReads[cb.Data[0] / 16];
                const auto card = Cards.find(cb.Data[0] / 16);
                std::vector<std::uint8_t> page(128, 0);
                if (card != Cards.end()) {
                    page[0] = card->second.first;
                    page[1] = 2;
                    kvr::writeBE32(page, 4, card->second.second);
                    page[23] = 0x9C;
                }
                Server->deliverBlock(H, clienttest::BlockBytes(cb.ID, 8, {page.begin() + cb.Data[1], page.begin() + cb.Data[1] + 8}));
            } else if (cb.ID >> 16 == 0x0600) {
                Order.push_back(module);
                const std::uint8_t type = module == 0x0101 ? 2 : 4;
                // The type byte depends on the module, and bytes 4 to 7 come back as the version;
                // the collect test reads the 20 back as Version[1].
                Server->deliverBlock(H, clienttest::BlockBytes(cb.ID, 8, {type, 0, 0, 0, 5, 20, 9, 0}));
            }
        };
        // The run is built on the frame's first device entry, with the scripted fetcher and Base
        // placed in front of every protocol path.
        T = std::make_unique<FactoryTestRun>(*Frame, *Frame->Devices().Entries().at(0), Http, Base);
    }
    void TearDown() override
    {
        // The run is released before the frame it was built on.
        T.reset();
        FrameTest::TearDown();
    }

    ScriptedFetcher Http;
    std::unique_ptr<FactoryTestRun> T;
    // slot index -> (type code, serial)
    std::map<int, std::pair<std::uint8_t, std::uint32_t>> Cards = {{0, {50, 12345}}, {2, {0xFF, 1}}, {3, {72, 987}}, {9, {0x33, 4242}}};
    std::set<std::uint16_t> Mute;
    std::vector<std::uint16_t> Order;
    std::map<int, int> SlotReads;
};

TEST_F(Run, CollectsModulesInBroadcastOrderAndTheCardsOfACarrier)
{
    Prepare();
    ASSERT_TRUE(T->CollectHardware());
    EXPECT_EQ(Order, (std::vector<std::uint16_t>{0x0101, 0x0202}));
    EXPECT_EQ(SlotReads.size(), 10u);
    // The modules come first, in broadcast order, followed by the cards at slot indices 0, 3 and
    // 9.
    ASSERT_EQ(T->Entries.size(), 5u) << "type 0 and 0xFF are no cards";
    EXPECT_FALSE(T->Entries[0].IsCard());
    EXPECT_EQ(T->Entries[0].Version[1], 20);
    EXPECT_EQ(T->Entries[2].Number, 12345);
    EXPECT_EQ(T->Entries[2].Slot, 0);
    EXPECT_EQ(T->Entries[2].Carrier, 0x0202);
    EXPECT_EQ(T->Entries[3].Slot, 3);
    EXPECT_EQ(T->Entries[4].Slot, 9);
    EXPECT_EQ(T->ProjectText(), "ABCD");
    EXPECT_EQ(T->DeviceName(), "EMU1");
}

TEST_F(Run, ASilentModuleIsReportedAndTheNextRead)
{
    Prepare();
    Mute.insert(0x0101);
    ASSERT_TRUE(T->CollectHardware());
    // The silent module produces one message and is skipped. Collecting still succeeds, with the
    // carrier as the first entry.
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmModuleNoAnswer}));
    ASSERT_FALSE(T->Entries.empty());
    EXPECT_EQ(T->Entries[0].Module, 0x0202);
}

TEST_F(Run, NotConnectedCollectsNothing)
{
    Prepare(false);
    EXPECT_FALSE(T->Run());
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmSerialNumbersFailed}));
    EXPECT_TRUE(T->Entries.empty());
    EXPECT_TRUE(Http.Urls.empty());
}

TEST_F(Run, FetchesEachCardAndAddsItsCorrectionValues)
{
    Prepare();
    // The first card's protocol ends its lines in CRLF and the second in LF, and both come out as
    // the same two lines. The third card's download fails with state 2.
    Http.Answers[std::string(Base) + "7300/12/log12345.txt"] = {1, "line 1\r\nline 2\r\n"};
    Http.Answers[std::string(Base) + "7300/00/log00987.txt"] = {1, "line 1\nline 2\n"};
    Http.Answers[std::string(Base) + "7300/04/log04242.txt"] = {2, ""};
    ASSERT_TRUE(T->Run());
    ASSERT_EQ(T->Entries.size(), 5u);
    // A module's summary has three lines; module 0x0101 shows as serial 257, its decimal value.
    EXPECT_EQ(T->Entries[0].Lines, (std::vector<std::string>{"Module:        Module KX730-020   #F1", "Serial No.:    257", "Factory test:  PASSED OK"}));
    const auto& first = T->Entries[2].Lines;
    // After the three summary lines come two empty lines, the "Detailed protocol: " heading, one
    // empty line and then the protocol. Correction values would follow the protocol, but type 50
    // at slot index 0 has none.
    ASSERT_EQ(first.size(), 9u) << "the card in slot index 0 has no correction values: its protocol ends with the text";
    EXPECT_EQ(first[1], "Serial No.:    12345");
    EXPECT_EQ(std::vector<std::string>(first.begin() + 3, first.begin() + 9),
              (std::vector<std::string>{"", "", "Detailed protocol: ", "", "line 1", "line 2"}));
    const auto& second = T->Entries[3].Lines;
    EXPECT_EQ(std::vector<std::string>(second.begin() + 7, second.begin() + 9), (std::vector<std::string>{"line 1", "line 2"}));
    EXPECT_NE(std::find(second.begin(), second.end(), "AD    15dB     18dB     21dB     24dB"), second.end());
    // A failed download keeps the summary and says that the protocol is missing, and why.
    EXPECT_EQ(T->Entries[4].Lines.size(), 4u);
    EXPECT_EQ(T->Entries[4].Lines.back(), "Detailed protocol could not be fetched: unknown reason");
    // Prepare builds a new frame and a new run, but Http keeps its answers, so only the reason
    // changes between the two runs.
    Prepare();
    Http.Why = "HTTP status 404";
    ASSERT_TRUE(T->Run());
    EXPECT_EQ(T->Entries[4].Lines, (std::vector<std::string>{T->Entries[4].Lines[0], T->Entries[4].Lines[1],
                                                              "Factory test:  PASSED OK",
                                                              "Detailed protocol could not be fetched: HTTP status 404"}));
    EXPECT_NE(std::find(T->Memo.begin(), T->Memo.end(), "Detailed protocol could not be fetched: HTTP status 404"),
              T->Memo.end());
    EXPECT_EQ(std::count(T->Memo.begin(), T->Memo.end(), std::string(54, '*')), 3);
    EXPECT_EQ(T->Progress, T->ProgressMax);
}

// The server says nothing of its code: UTF-8 (with or without its mark) and the code page give the
// same text, held as the program holds text.
TEST_F(Run, AProtocolIsReadInTheCodeItsBytesShow)
{
    // This is the expected line in the program's code page, and each of the three bodies must
    // yield it. Only the first card's download succeeds here.
    const std::string stored = "Pr\xFC" "fung \x80";
    for (const std::string& body : {std::string("Pr\xC3\xBC" "fung \xE2\x82\xAC\n"), std::string("\xEF\xBB\xBFPr\xC3\xBC" "fung \xE2\x82\xAC\n"),
                                   stored + "\n"}) {
        Prepare();
        Http.Answers[std::string(Base) + "7300/12/log12345.txt"] = {1, body};
        Http.Answers[std::string(Base) + "7300/00/log00987.txt"] = {2, ""};
        Http.Answers[std::string(Base) + "7300/04/log04242.txt"] = {2, ""};
        ASSERT_TRUE(T->Run());
        EXPECT_EQ(T->Entries[2].Lines.back(), stored) << body;
    }
}

TEST_F(Run, ATimeOutOrNoConnectionStopsTheWalk)
{
    struct Case {
        int State; // 0: never answers
        const char* Status;
    };
    const Case cases[] = {
        {0, "HTTP Time out http://protocols.invalid/7300/12/log12345.txt"},
        {4, "Could not connect to KVR factory test protocol server"},
    };
    // State 0 never answers: the run aborts the fetch and reports a time-out naming the URL. State
    // 4 reports no connection and does not abort. In both cases the run waits once for
    // HttpDeadlineMs and stops at the first card.
    for (const Case& c : cases) {
        Prepare();
        // Prepare does not rebuild Http, so its calls and answers are cleared here and its
        // counters are reset at the end of the case.
        Http.Urls.clear();
        Http.Answers.clear();
        if (c.State)
            Http.Answers[std::string(Base) + "7300/12/log12345.txt"] = {c.State, ""};
        EXPECT_FALSE(T->Run());
        EXPECT_EQ(T->Status, c.Status);
        EXPECT_EQ(Http.Urls.size(), 1u) << "the walk stops at the first card";
        EXPECT_EQ(T->Entries[0].Lines.size(), 3u) << "earlier entries are kept";
        EXPECT_EQ(T->Memo.back(), "");
        EXPECT_EQ(Http.Aborts, c.State == 0 ? 1 : 0);
        EXPECT_EQ(Http.Waits, std::vector<unsigned>{HttpDeadlineMs}) << "one wait for the whole time, no polling";
        Http.Aborts = 0;
        Http.Waits.clear();
        // The run goes first, then the frame, then Actions, so the next Prepare starts from
        // nothing.
        T.reset();
        Frame.reset();
        Actions.reset();
    }
}

} // namespace
