// The component: construction, status and its popup, connection type, options, server machine,
// connections and the device identity.

#include <array>

#include "clientfixture.h"
#include "kvrdata/byteorder.h"

namespace clienttest {
namespace {

using namespace Kvrdata_ns;

TEST_F(ClientTest, ConstructedClientIsNotConnectedWithPollRunning)
{
    // MakeClient keeps the client in the fixture's Client member, so the reference stays valid for
    // the whole test and TearDown destroys the client.
    auto& C = MakeClient();
    EXPECT_EQ(C.GetStatus(), dcsNotConnected);
    EXPECT_EQ(C.GetStatusText(), "Not connected");
    EXPECT_TRUE(C.HasServer());
    EXPECT_TRUE(C.GetTimer().GetEnabled());
    // The poll runs from construction, with the timer's interval at 20.
    EXPECT_EQ(C.GetTimer().GetInterval(), 20u);
    EXPECT_GE(C.GetClientHandle(), 1);
    EXPECT_EQ(C.GetHostname(), "127.0.0.1");
    // The default hostname text does not fill the numeric host IP, which stays 0 until SetHostIP
    // or SetHostname gives one.
    EXPECT_EQ(C.GetHostIP(), 0u);
    EXPECT_EQ(C.Tag, 0);
    EXPECT_TRUE(Shown.empty());
}

TEST_F(ClientTest, DesignModeCreatesNoServer)
{
    // The client is built directly with Designing set, so the host's creation count can be
    // checked: no server object is ever asked for.
    Client = std::make_unique<TKVRCommunicationClient>(nullptr, Services(true));
    EXPECT_FALSE(Client->HasServer());
    EXPECT_FALSE(Client->GetTimer().GetEnabled());
    EXPECT_EQ(Host->Creations, 0);
}

TEST_F(ClientTest, MessageTableIsRegisteredWithItsTexts)
{
    MakeClient();
    // The texts are looked up through the fixture's InfoFormatter after a client was made; the
    // second message puts its argument "/x/" into the text.
    EXPECT_EQ(InfoFormatter->GetMessageText(kvr::client::msgNoRemoteServer),
              "Couldn't connect to remote KVR Communication Server.");
    EXPECT_EQ(InfoFormatter->GetMessageText(kvr::client::msgNoWriteAccess, "/x/"),
              "KVR Communication Server could not be installed.\nPossible cause: no write access to server directory "
              "/x/.\nConnections to audio devices are not possible.\n");
    EXPECT_EQ(InfoFormatter->GetMessageText(kvr::client::msgDeviceNoResponse),
              "Device doesn't respond. \n\nCheck the connection and device status, then try again.");
}

TEST_F(ClientTest, StatusTextsAndStatusChangedOnlyOnChange)
{
    auto& C = MakeClient();
    int Changes = 0;
    // Counts each change notification and checks that the client passes itself as the sender.
    C.OnStatusChanged = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &C);
        ++Changes;
    };
    const std::pair<TKVRClientStatus, const char*> Texts[] = {
        {dcsServerInitFailed, "KVR Communication Server init failed"},
        {dcsConnected, "Connected"},
        {dcsTryingReconnect, "Trying Reconnect"},
        {dcsServerNotResponding, "KVR Communication Server not responding. Restart the software."},
        {dcsNotConnected, "Not connected"},
    };
    // Each of the five statuses differs from the one before it, so each SetStatus fires one
    // notification and Changes reaches 5.
    for (const auto& [Status, Text] : Texts) {
        C.SetStatus(Status);
        EXPECT_EQ(C.GetStatusText(), Text);
    }
    EXPECT_EQ(Changes, 5);
    C.SetStatus(dcsNotConnected);
    EXPECT_EQ(Changes, 5);
    // SetTransferActive notifies too, but only on a change: two calls with true add one, so 5
    // becomes 6.
    C.SetTransferActive(true);
    C.SetTransferActive(true);
    EXPECT_EQ(Changes, 6);
}

TEST_F(ClientTest, NotRespondingPopupIsThrottled)
{
    auto& C = MakeClient();
    // Entering the status only changes it; the popup comes when the status is set again while it
    // already holds.
    C.SetStatus(dcsServerNotResponding);
    EXPECT_TRUE(Shown.empty()) << "the first change shows nothing";
    Clock.T = 200'000;
    C.SetStatus(dcsServerNotResponding);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], kvr::client::msgServerNotResponding);
    Clock.T += 10'000;
    C.SetStatus(dcsServerNotResponding);
    EXPECT_EQ(Shown.size(), 1u) << "10 s later: not again";
    // Worked numbers: the last popup was at 200,000. At 210,000 it is inside the minute; at
    // 260,001 it is 60,001 later, just past it.
    Clock.T += 50'001;
    C.SetStatus(dcsServerNotResponding);
    EXPECT_EQ(Shown.size(), 2u) << "more than 60 s after the last popup";

    // Shared by all instances: a second client within the minute shows nothing.
    TKVRCommunicationClient Other(nullptr, Services());
    // Other uses the same clock, and the throttle lives in module state that SetUp resets, so its
    // repeat at 261,001 is still inside the minute of the second popup.
    Other.SetStatus(dcsServerNotResponding);
    Clock.T += 1000;
    Other.SetStatus(dcsServerNotResponding);
    EXPECT_EQ(Shown.size(), 2u);
}

TEST_F(ClientTest, NoPopupWhenSwitchedOff)
{
    auto& C = MakeClient();
    // A TicksPopupMessage of 0 turns the popup off, even with 100,000 ticks between repeats.
    C.TicksPopupMessage = 0;
    C.SetStatus(dcsServerNotResponding);
    Clock.T = 500'000;
    C.SetStatus(dcsServerNotResponding);
    Clock.T += 100'000;
    C.SetStatus(dcsServerNotResponding);
    EXPECT_TRUE(Shown.empty());
}

TEST_F(ClientTest, ConnectionTypeFollowsKindAndSerial)
{
    auto& C = MakeClient();
    struct Case {
        TKVRConnectionKind Kind;
        int COMPort;
        TConnectionType Expected;
    };
    // A broadcast address with a serial number up to 255 names a COM port.
    const Case Cases[] = {
        {dckBroadcast, 0, dctCOM}, {dckBroadcast, 255, dctCOM}, {dckBroadcast, 256, dctTCP},
        {dckFixedIP, 3, dctTCP},   {dckCOMPort, 3, dctCOM},     {dckUSB, 3, dctUnknown},
        {dckNone, 3, dctUnknown},
    };
    // The cases' order matters: SerialNr keeps the value of the last successful serial open, and a
    // COMPort of 0 skips the open, since a zero port is refused.
    for (const auto& Case : Cases) {
        C.COMPort = Case.COMPort;
        // Queues result 0 for the next OpenSerialConnection call, so the open succeeds and sets
        // SerialNr.
        Server->scriptResults(RpcMethod::OpenSerialConnection, {0});
        ASSERT_TRUE(C.COMPort == 0 || C.OpenSerialConnection()); // sets SerialNr = COMPort
        C.ConnectionKind = Case.Kind;
        EXPECT_EQ(C.GetConnectionType(), Case.Expected) << int(Case.Kind) << " " << Case.COMPort;
    }
}

TEST_F(ClientTest, OpenConnectionTakesOverTheAddress)
{
    auto& C = MakeClient();
    // OpenConnection writes the first three characters of ShortClient into DA.Client; DA is passed
    // by reference and comes back changed.
    C.ShortClient = "TDVX";
    TDeviceAddr DA;
    DA.IP = 0xC0A80105;
    DA.MAC = 0x12001234;
    DA.CK = dckBroadcast;
    DA.COMPort = 3;
    ASSERT_TRUE(C.OpenConnection(DA));
    EXPECT_EQ(C.GetStatus(), dcsConnected);
    EXPECT_EQ(C.GetHostIP(), 0xC0A80105u);
    EXPECT_EQ(C.GetHostname(), "192.168.1.5");
    EXPECT_EQ(C.GetSerialNr(), 0x1234u);
    EXPECT_EQ(C.COMPort, 3);
    EXPECT_EQ(C.ConnectionKind, dckBroadcast);
    EXPECT_EQ(std::string(DA.Client.c_str()), "TDV");

    // What the server got is the address in the block format.
    TDeviceAddr Sent;
    // The last logged call holds the address as bytes; FromVariant parses them back, showing the
    // block carried the cut name "TDV".
    Bytes B = Server->calls().back().bytes;
    ASSERT_TRUE(Sent.FromVariant(B));
    EXPECT_EQ(Sent.IP, 0xC0A80105u);
    EXPECT_EQ(std::string(Sent.Client.c_str()), "TDV");

    // A nonzero result (5) fails the open and resets the status, but the poll keeps running.
    Server->scriptResults(RpcMethod::OpenConnection, {5});
    EXPECT_FALSE(C.OpenConnection(DA));
    EXPECT_EQ(C.GetStatus(), dcsNotConnected);
    EXPECT_TRUE(C.GetTimer().GetEnabled());

    // Unlike a refused open, a server that does not answer at all also disables the timer.
    Server->setResponding(false);
    EXPECT_FALSE(C.OpenConnection(DA));
    EXPECT_FALSE(C.GetTimer().GetEnabled()) << "a server that did not answer stops the poll";
}

TEST_F(ClientTest, OpenTCPAndSerialRefuseMissingSettings)
{
    auto& C = MakeClient();
    // An empty hostname, a zero TCP port and a zero COM port are each refused before any server
    // call is made.
    C.SetHostname("");
    EXPECT_FALSE(C.OpenTCPConnection());
    C.SetHostname("10.0.0.7");
    EXPECT_EQ(C.GetHostIP(), 0x0A000007u);
    C.TCPPort = 0;
    EXPECT_FALSE(C.OpenTCPConnection());
    C.COMPort = 0;
    EXPECT_FALSE(C.OpenSerialConnection());
    EXPECT_EQ(CallCount(RpcMethod::OpenTCPConnection) + CallCount(RpcMethod::OpenSerialConnection), 0u);

    C.TCPPort = 2008;
    // The TCP open sends the hostname as text and the port as the first number; a TCP connection
    // leaves SerialNr at 0.
    ASSERT_TRUE(C.OpenTCPConnection());
    EXPECT_EQ(Server->calls().back().text, "10.0.0.7");
    EXPECT_EQ(Server->calls().back().numbers.at(0), 2008);
    EXPECT_EQ(C.GetSerialNr(), 0u);

    // CloseConnection does not check the status, so every close reaches the server.
    EXPECT_TRUE(C.CloseConnection());
    EXPECT_EQ(C.GetStatus(), dcsNotConnected);
    EXPECT_TRUE(C.CloseConnection()) << "a second close still asks the server";
    EXPECT_EQ(CallCount(RpcMethod::CloseConnection), 2u);
}

TEST_F(ClientTest, SetHostIPWritesDottedText)
{
    auto& C = MakeClient();
    C.SetHostIP(0);
    EXPECT_EQ(C.GetHostname(), "0.0.0.0");
    C.SetHostIP(2130706433);
    EXPECT_EQ(C.GetHostname(), "127.0.0.1");
}

TEST_F(ClientTest, InitFailedClientCallsNothing)
{
    // Two failing results are queued for the host's creations, so the client ends up with
    // dcsServerInitFailed.
    Host->CreateResults = {kvr::client::HrClassNotRegistered, kvr::client::HrClassNotRegistered};
    auto& C = MakeClient();
    ASSERT_EQ(C.GetStatus(), dcsServerInitFailed);
    TDeviceAddr DA;
    KVRCANBlock CB;
    EXPECT_FALSE(C.OpenConnection(DA));
    EXPECT_FALSE(C.OpenTCPConnection());
    EXPECT_FALSE(C.SendBlock(CB));
    EXPECT_FALSE(C.ReadBlock(CB));
    EXPECT_EQ(C.Ping("x", 100), -1);
    EXPECT_EQ(C.GetDA(1, 2, 1, DA).Turn(), kvr::client::TReadTurn::Failed);
    // With no server the filter is still kept locally, and OnTimer runs without a server.
    C.SetFilter(0x11000000);
    EXPECT_EQ(C.GetFilter(), 0x11000000u);
    C.OnTimer(nullptr);
}

TEST_F(ClientTest, FilterGoesToTheServer)
{
    auto& C = MakeClient();
    // Filter and mask travel together in one SetFilter call; the mask is cast because 0xFF000000
    // exceeds the int32 range.
    C.SetFilter(0x11000000);
    C.SetFilterMask(0xFF000000);
    const auto& Last = Server->calls().back();
    EXPECT_EQ(Last.method, RpcMethod::SetFilter);
    EXPECT_EQ(Last.numbers, (std::vector<std::int32_t>{0x11000000, static_cast<std::int32_t>(0xFF000000)}));
}

// What the server must hold, set while a call of the client waits for its answer (a late server),
// is owed: no call is made meanwhile, and once a call can be made it goes, once, with the last
// value set, before the call that found the server free or at the poll's next tick. The internal
// control-bus monitor sets its filter and mask on each key so.
TEST_F(ClientTest, SettingsMadeWhileACallWaitsReachTheServerOnceItCan)
{
    // The two ways the client finds the server free again: a poll tick, or a following SendBlock.
    const std::vector<std::pair<const char*, std::function<void(TKVRCommunicationClient&)>>> Ways = {
        {"the poll", [](TKVRCommunicationClient& C) { C.OnTimer(nullptr); }},
        {"the next call", [](TKVRCommunicationClient& C) {
             KVRCANBlock CB = Block(0x11000000, 0);
             C.SendBlock(CB);
         }},
    };
    for (const auto& [Way, Free] : Ways) {
        SCOPED_TRACE(Way);
        // TearDown and SetUp run again, so each way starts with a fresh fake server, clock and
        // client.
        TearDown();
        SetUp();
        auto& C = Connected();
        TDeviceAddr Known;
        Known.IP = 0x0A000009;
        Known.CK = Kvrdata_ns::dckFixedIP;
        // Before marks the call log, so only the calls made after the waiting phase are checked.
        const std::size_t Before = Server->calls().size();
        // Waiting makes CallWaiting() true, so the client holds each call back.
        Server->Waiting = true;
        C.SetFilter(0x11000000);
        C.SetFilterMask(0xFF000000);
        C.SetFilter(0x11500000);
        // Add, remove and add of the same address leave only the net result owed: one
        // AddKnownDevice and no RemoveKnownDevice.
        EXPECT_TRUE(C.SetLogging(1)) << "taken, to be sent";
        EXPECT_TRUE(C.AddKnownDevice(Known));
        EXPECT_TRUE(C.RemoveKnownDevice(Known));
        EXPECT_TRUE(C.AddKnownDevice(Known));
        C.OnTimer(nullptr);
        EXPECT_EQ(Server->calls().size(), Before) << "nothing while the call waits";
        EXPECT_EQ(C.GetFilter(), 0x11500000u);

        Server->Waiting = false;
        Free(C);
        std::vector<RpcMethod> Calls;
        for (std::size_t i = Before; i < Server->calls().size(); ++i)
            Calls.push_back(Server->calls()[i].method);
        // The owed calls come first, before anything the freeing call or tick sends itself.
        ASSERT_GE(Calls.size(), 3u);
        EXPECT_EQ(std::vector<RpcMethod>(Calls.begin(), Calls.begin() + 3),
                  (std::vector<RpcMethod>{RpcMethod::SetFilter, RpcMethod::SetLogging, RpcMethod::AddKnownDevice}));
        // The single owed SetFilter carries the last filter, 0x11500000, with the mask set between
        // the two filters.
        EXPECT_EQ(Server->calls()[Before].numbers,
                  (std::vector<std::int32_t>{0x11500000, static_cast<std::int32_t>(0xFF000000)}));
        EXPECT_EQ(CallCount(RpcMethod::RemoveKnownDevice), 0u) << "the last change of the address wins";
        // A further tick sends nothing more: each owed call stays at a count of one.
        C.OnTimer(nullptr);
        EXPECT_EQ(CallCount(RpcMethod::SetFilter), 1u) << "sent once";
        EXPECT_EQ(CallCount(RpcMethod::SetLogging), 1u);
        EXPECT_EQ(CallCount(RpcMethod::AddKnownDevice), 1u);
    }
}

// A key typed while the filter's own call waits for its answer (the wait lets it through) sets
// the filter again: it goes after that call, not lost with it.
TEST_F(ClientTest, AFilterSetWhileItsOwnCallWaitsFollowsIt)
{
    // The fake server runs the During callback inside its SetFilter with Waiting set, as if keys
    // arrived while the call was pending.
    class KeysDuringTheCall : public TimedFakeServer {
    public:
        using TimedFakeServer::TimedFakeServer;
        HResult SetFilter(std::int32_t H, std::int32_t Filter, std::int32_t FilterMask, std::int32_t& Result) override
        {
            // During is moved into Keys before it runs, and Waiting is set only around it, so the
            // client sees a pending call exactly while the keys arrive.
            if (const std::function<void()> Keys = std::move(During)) {
                Waiting = true;
                Keys();
                Waiting = false;
            }
            return TimedFakeServer::SetFilter(H, Filter, FilterMask, Result);
        }
        std::function<void()> During;
    };
    auto Keys = std::make_shared<KeysDuringTheCall>(Clock);
    // The fixture's Server and the host's Server both point at the subclass, so Connected() uses
    // it and the call log is read from it.
    Server = Host->Server = Keys;
    auto& C = Connected();
    Keys->During = [&C] {
        C.SetFilter(0x11000000);
        C.SetFilter(0x11500000);
    };
    C.SetFilterMask(0xFF000000);
    std::vector<std::vector<std::int32_t>> Sent;
    for (const auto& Call : Server->calls())
        if (Call.method == RpcMethod::SetFilter)
            Sent.push_back(Call.numbers);
    // First comes the mask's own call, with the filter still 0; then the owed call with the last
    // key's filter 0x11500000.
    EXPECT_EQ(Sent, (std::vector<std::vector<std::int32_t>>{{0, static_cast<std::int32_t>(0xFF000000)},
                                                            {0x11500000, static_cast<std::int32_t>(0xFF000000)}}));
}

TEST_F(ClientTest, ServerMachineNeedsTheRemoteOption)
{
    auto& C = MakeClient();
    const int Before = Host->Creations;
    // An empty name equals the current value, so nothing is recreated.
    C.SetServerMachine("");
    EXPECT_EQ(Host->Creations, Before) << "the current value does nothing";
    // Without dcoRemoteServerAllowed a new name still recreates a local object, while the name is
    // kept.
    C.SetServerMachine("studio-pc");
    EXPECT_EQ(Host->Creations, Before + 1) << "without the option the object is local";
    EXPECT_TRUE(Host->RemoteMachines.empty());
    EXPECT_EQ(C.GetServerMachine(), "studio-pc");

    C.SetOptions(OptionSet(dcoRemoteServerAllowed));
    // A failing remote creation sets dcsServerInitFailed, clears the name and leaves a local
    // server in place.
    Host->RemoteResult = kvr::client::HrServerExecFailure;
    C.SetServerMachine("other-pc");
    EXPECT_EQ(Host->RemoteMachines, std::vector<std::string>{"other-pc"});
    EXPECT_EQ(C.GetStatus(), dcsServerInitFailed);
    EXPECT_EQ(C.GetServerMachine(), "") << "falls back to a local object";
    EXPECT_TRUE(C.HasServer());
}

// The device behind the fake server: a serial/version answer and the identity data.
class IdentityTest : public ClientTest {
protected:
    void Answer(std::uint32_t Version)
    {
        // Records every request ID and answers the known ones with an 8-byte block built from
        // Version, Image or Pages.
        Server->onSendBlock = [this, Version](std::int32_t Handle, const Bytes& B) {
            const KVRCANBlock CB = BlockOf(B);
            Requests.push_back(CB.ID);
            std::vector<std::uint8_t> Data(8);
            if (CB.ID == 0x112E0000) {
                // The serial/version answer carries 0x00A1B2C3 in bytes 0–3 and the version,
                // big-endian, in bytes 4–7.
                kvr::writeBE32(Data, 0, 0x00A1B2C3);
                kvr::writeBE32(Data, 4, Version);
            } else if ((CB.ID & 0xFFFFFF00) == 0x1A000000) {
                // n is a 1-based index of 8-byte slices: 0x1A000002 answers Image bytes 8–15, and
                // 0x1A00000A answers bytes 72–79.
                const unsigned n = CB.ID & 0xFF;
                std::copy_n(Image.begin() + (n - 1) * 8, 8, Data.begin());
            } else if ((CB.ID & 0xFFFFFF00) == 0x1E210000) {
                const unsigned p = CB.ID & 0xFF;
                std::copy_n(Pages.begin() + (p - 1) * 8, 8, Data.begin());
            } else {
                // Other IDs go unanswered, so the client's read gets nothing.
                return;
            }
            Server->deliverBlock(Handle, BlockBytes(CB.ID, 8, Data));
        };
    }

    // 96 bytes give 12 image slices; 32 bytes give 4 information pages.
    std::array<std::uint8_t, 96> Image{};
    std::array<std::uint8_t, 32> Pages{};
    std::vector<std::uint32_t> Requests;
};

TEST_F(IdentityTest, FirmwareVersionChoosesTheIdentityRequests)
{
    // Image: PID at 12-15, name at 16-25, DID at 78-81.
    kvr::writeBE32(Image, 12, 0x41424344);
    const char Name[] = "FRAME-ONE!";
    // Exactly the ten name characters are copied, with no terminating zero.
    std::copy_n(Name, 10, Image.begin() + 16);
    kvr::writeBE32(Image, 78, 7);
    // Information pages: DID byte 4, name 12-27, PID 28-31.
    Pages[4] = 9;
    const char PageName[] = "Studio 4 Frame";
    // sizeof counts the terminating zero, so 15 bytes fill bytes 12–26.
    std::copy_n(PageName, sizeof PageName, Pages.begin() + 12);
    kvr::writeBE32(Pages, 28, 0x20585920); // " XY "

    // Slices 2–4 cover the PID and name (bytes 8–31), and slices 10–11 cover the DID (bytes
    // 72–87).
    const std::vector<std::uint32_t> FromImage = {0x112E0000, 0x1A000002, 0x1A000003, 0x1A000004, 0x1A00000A, 0x1A00000B};
    const std::vector<std::uint32_t> FromPages = {0x112E0000, 0x1E210001, 0x1E210002, 0x1E210003, 0x1E210004};
    struct Case {
        std::uint32_t Version;
        bool Image;
    };
    // Boundary cases: versions 0x05000000 to 0x0513FFFF read the image; 0x05140000 and 4.x
    // versions read the pages.
    const Case Cases[] = {{0x05000000, true}, {0x05130000, true}, {0x0513FFFF, true},
                          {0x05140000, false}, {0x04000000, false}, {0x04FFFFFF, false}};
    auto& C = Connected();
    for (const auto& Case : Cases) {
        Requests.clear();
        Answer(Case.Version);
        std::string PIDText, DevName;
        // Nonzero starting values show that the outputs are overwritten.
        unsigned PID = 1, DID = 1;
        ASSERT_TRUE(C.GetDeviceInfos(PIDText, DevName, PID, DID)) << std::hex << Case.Version;
        if (Case.Image) {
            EXPECT_EQ(Requests, FromImage);
            EXPECT_EQ(PID, 0x41424344u);
            EXPECT_EQ(PIDText, "ABCD");
            EXPECT_EQ(DevName, "FRAME-ONE!");
            EXPECT_EQ(DID, 7u);
        } else {
            EXPECT_EQ(Requests, FromPages);
            EXPECT_EQ(PID, 0x20585920u);
            // The PID bytes " XY " come back as text without the spaces.
            EXPECT_EQ(PIDText, "XY");
            EXPECT_EQ(DevName, "Studio 4 Frame");
            EXPECT_EQ(DID, 9u);
        }
    }
    Answer(0x05130000);
    // With true the PID text and the name are joined by " - ".
    EXPECT_EQ(C.GetDeviceName(true), "ABCD - FRAME-ONE!");
    EXPECT_EQ(C.GetDeviceName(false), "FRAME-ONE!");
}

TEST_F(IdentityTest, DeviceIDIsSignExtended)
{
    // Byte 0x80 comes back as 0xFFFFFF80, treated as a signed byte; version 0x06000000 takes the
    // pages path.
    Pages[4] = 0x80;
    Answer(0x06000000);
    auto& C = Connected();
    std::string PIDText, Name;
    unsigned PID = 0, DID = 0;
    ASSERT_TRUE(C.GetDeviceInfos(PIDText, Name, PID, DID));
    EXPECT_EQ(DID, 0xFFFFFF80u);
}

TEST_F(IdentityTest, MissingAnswerFailsAndKeepsWhatWasRead)
{
    kvr::writeBE32(Image, 12, 0x41424344);
    // Version 0x05100000 takes the image path; the wrapper below swallows the request for slice 3,
    // which holds the name.
    Answer(0x05100000);
    auto Inner = Server->onSendBlock;
    Server->onSendBlock = [&](std::int32_t Handle, const Bytes& B) {
        if (BlockOf(B).ID != 0x1A000003)
            Inner(Handle, B);
        else
            Requests.push_back(0x1A000003);
    };
    auto& C = Connected();
    // Retries limits how often the unanswered request is sent.
    C.Retries = 2;
    std::string PIDText = "x", Name = "y";
    unsigned PID = 0, DID = 5;
    EXPECT_FALSE(C.GetDeviceInfos(PIDText, Name, PID, DID));
    // The PID from slice 2 stays, while the DID is reset to 0 and the PID text is cleared.
    EXPECT_EQ(PID, 0x41424344u);
    EXPECT_EQ(DID, 0u);
    EXPECT_EQ(PIDText, "");
}

TEST_F(IdentityTest, OlderFirmwareAnswersTheModuleBlock)
{
    // Only the 0x06000000 request is answered, with block 0x06000012; the serial/version request
    // goes unanswered.
    Server->onSendBlock = [this](std::int32_t Handle, const Bytes& B) {
        const KVRCANBlock CB = BlockOf(B);
        if (CB.ID == 0x06000000)
            Server->deliverBlock(Handle, BlockBytes(0x06000012, 8, {0, 0, 0, 0, 0x03, 0x01, 0, 0}));
    };
    auto& C = Connected();
    C.Retries = 1;
    unsigned Serial = 9, Version = 0;
    ASSERT_TRUE(C.GetSerialVersion(Serial, Version));
    EXPECT_EQ(Serial, 0u);
    // Bytes 4 and 5 of the module block (0x03, 0x01) give version 0x03010000, and the serial
    // number becomes 0.
    EXPECT_EQ(Version, 0x03010000u);
}

} // namespace
} // namespace clienttest
