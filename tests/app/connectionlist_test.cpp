/*
 * Tests ConnectionList, the model behind the connection dialog, and the ConnectionDialog and
 * ConnectRemoteServer functions over a test client. The helpers build older status broadcasts,
 * which have little-endian fields in a 60-byte payload, and newer device datagrams, which have a
 * big-endian type word followed by a serialized device record. The list tests call Refresh,
 * Select, SetAddress, GetAddress and the edit and combo handlers directly. The dialog tests pass
 * broadcasts through the fake server and give a callback in place of the window; the callback sees
 * the list and returns the dialog's result.
 */
#include "app/connectionlist.h"

#include <gtest/gtest.h>

#include "../client/clientfixture.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/blockstream.h"
#include "kvrdata/stream.h"
#include "kvrdata/udpmsgv6.h"

using namespace kvr::app;
using Kvrdata_ns::TUDPMsg;

namespace {

// The expected rows show this PID as the text "ABCD".
constexpr unsigned PidABCD = 0x41424344;

// An older status broadcast as the server hands it over (numbers in host order).
TUDPMsg Status(unsigned IP, unsigned Serial, unsigned DID, unsigned PID, const char* Name, std::uint16_t Entries = 1)
{
    TUDPMsg M;
    M.Address = IP;
    kvr::writeLE32(M.Payload, 0, Kvrdata_ns::UDPMagicDeviceStatus);
    kvr::writeLE32(M.Payload, 4, Serial);
    kvr::writeLE32(M.Payload, 8, DID);
    kvr::writeLE32(M.Payload, 12, PID);
    // The copy stops at a NUL or after 10 bytes, so "STUDIO-ONE-X" is stored as "STUDIO-ONE" and
    // "SER\0IGNORED" as "SER".
    for (int i = 0; Name[i] && i < 10; ++i)
        M.Payload[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(Name[i]);
    // An entry count of 0 marks an empty status, and the list leaves that row out.
    kvr::writeLE16(M.Payload, 30, Entries);
    M.Length = 60;
    return M;
}

// Builds a newer device record, serializes it after a big-endian V6TypeDevice word, writes the
// result into a new element of Msgs and sets the sender's IP.
void AddV6Device(Kvrdata_ns::TUDPMsgsV6& Msgs, unsigned IP, unsigned MAC, std::uint8_t DID, unsigned PID,
                 const char* Hardware, const char* Name)
{
    Kvrdata_ns::TBCDevice Device;
    Device.DID = DID;
    Device.PID = PID;
    Device.MAC = MAC;
    Device.HardwareName = Hardware;
    Device.DeviceName = Name;
    std::vector<std::uint8_t> Datagram(4);
    kvr::writeBE32(Datagram, 0, Kvrdata_ns::V6TypeDevice);
    std::vector<std::uint8_t> Record;
    Device.ToVariant(Record);
    Datagram.insert(Datagram.end(), Record.begin(), Record.end());
    auto* M = static_cast<Kvrdata_ns::TUDPMsgV6*>(Msgs.CreateElement());
    Msgs.Insert(M);
    M->GetData()->GetStream()->Write(Datagram.data(), static_cast<int>(Datagram.size()));
    M->FromIP = IP;
}

// Turns string literals into a vector of std::string, so they can be compared with a row's Texts.
std::vector<std::string> T(std::initializer_list<const char*> Texts)
{
    return {Texts.begin(), Texts.end()};
}

} // namespace

// In a row, the DID is shown as 8 hex digits (0x1F gives "0000001F"), the IP as dotted text, and
// the serial's low 24 bits as hex (0xAB123456 gives "123456"), while the Key keeps the full
// serial. A status with IP 0 is a serial device: serial 3 gives "COM3" and an empty serial column.
TEST(ConnectionListTest, OlderRowsShowNetworkAndSerialDevicesAndSkipEmptyStatus)
{
    ConnectionList list(dgKX7300);
    list.Refresh({Status(0x0A000102, 0xAB123456, 0x1F, PidABCD, "STUDIO-ONE-X"),
                  Status(0, 3, 2, PidABCD, "SER\0IGNORED"), Status(0x0A000103, 0x999, 4, PidABCD, "EMPTY", 0)});
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[0].Texts, T({"ABCD", "0000001F", "STUDIO-ONE", "10.0.1.2", "123456"}));
    EXPECT_EQ(list.Rows()[1].Texts, T({"ABCD", "00000002", "SER", "COM3", ""}));
    EXPECT_EQ(list.Rows()[0].Key, 0xAB123456u);
    EXPECT_EQ(list.ColumnTitles().size(), 5u);
}

// A newer row shows the DID in decimal, the hardware name and the device name; its Key and last
// column come from the MAC's low 24 bits, so 0x05654321 gives 0x654321.
TEST(ConnectionListTest, NewerRowsComeFromDeviceRecords)
{
    Kvrdata_ns::TUDPMsgsV6 msgs;
    AddV6Device(msgs, 0x7F000002, 0x05654321, 7, PidABCD, "KX7500", "Mixer 1");
    auto* junk = static_cast<Kvrdata_ns::TUDPMsgV6*>(msgs.CreateElement());
    msgs.Insert(junk); // no device record: left out
    ConnectionList list(dgKX7500);
    list.Refresh(msgs);
    ASSERT_EQ(list.Rows().size(), 1u);
    EXPECT_EQ(list.Rows()[0].Texts, T({"ABCD", "7", "KX7500", "Mixer 1", "127.0.0.2", "654321"}));
    EXPECT_EQ(list.Rows()[0].Key, 0x654321u);

    list.Select(0);
    TDeviceAddr addr;
    ASSERT_TRUE(list.GetAddress(addr));
    EXPECT_EQ(addr.CK, Kvrdata_ns::dckBroadcast);
    EXPECT_EQ(addr.PID, PidABCD);
    EXPECT_EQ(addr.DID, 7u);
    EXPECT_EQ(addr.IP, 0x7F000002u);
}

// The selection follows the row's key: after the reorder B is at index 0, and once B disappears a
// later refresh does not select it again.
TEST(ConnectionListTest, SelectionFollowsTheDeviceAcrossRefreshes)
{
    ConnectionList list(dgKX7300);
    const TUDPMsg a = Status(0x0A000001, 0x1001, 1, PidABCD, "A");
    const TUDPMsg b = Status(0x0A000002, 0x1002, 2, PidABCD, "B");
    list.Refresh({a, b});
    list.Select(1);
    list.Refresh({b, a});
    EXPECT_EQ(list.Selected(), 0);
    list.Refresh({a});
    EXPECT_EQ(list.Selected(), -1);
    list.Refresh({a, b});
    EXPECT_EQ(list.Selected(), -1); // once lost, the selection stays lost
}

// The watch window's dialog has a row chosen from the start, and as soon as rows come, so that
// Return connects; a typed address or port is not overridden, nor the device a command brings.
TEST(ConnectionListTest, TheFirstRowStandsChosenWhereTheCommandAsksForIt)
{
    const TUDPMsg a = Status(0x0A000001, 0x1001, 1, PidABCD, "A");
    const TUDPMsg b = Status(0x0A000002, 0x1002, 2, PidABCD, "B");
    ConnectionList transfer(dgKX7300);
    transfer.Refresh({a, b});
    EXPECT_EQ(transfer.Selected(), -1);

    // With no rows yet nothing can be chosen; the first refresh that brings rows selects row 0.
    ConnectionList watch(dgKX7300);
    watch.ChooseFirstRowByDefault();
    EXPECT_EQ(watch.Selected(), -1);
    watch.Refresh({a, b});
    EXPECT_EQ(watch.Selected(), 0);
    TDeviceAddr chosen;
    ASSERT_TRUE(watch.GetAddress(chosen));
    EXPECT_EQ(chosen.IP, 0x0A000001u);
    watch.Select(1);
    watch.Refresh({b, a});
    EXPECT_EQ(watch.Selected(), 0); // still B
    // Typing an address means FormShow no longer picks a row, and the typed fixed IP is what
    // GetAddress returns.
    watch.IPEditChange("10.0.0.9");
    watch.Refresh({a, b});
    watch.FormShow();
    EXPECT_EQ(watch.Selected(), -1);
    ASSERT_TRUE(watch.GetAddress(chosen));
    EXPECT_EQ(chosen.CK, Kvrdata_ns::dckFixedIP);
}

// A broadcast address matches rows by PID and DID. A MAC of 0 takes the first match; otherwise
// only the MAC's low 24 bits are compared with the serial, so 0xFF001002 matches B's 0x1002, and
// 0x2000 matches nothing, which returns false and clears the selection.
TEST(ConnectionListTest, SetAddressByKind)
{
    ConnectionList older(dgKX7300);
    older.Refresh({Status(0x0A000001, 0x1001, 5, PidABCD, "A"), Status(0x0A000002, 0x1002, 5, PidABCD, "B")});

    TDeviceAddr addr;
    addr.CK = Kvrdata_ns::dckBroadcast;
    addr.PID = PidABCD;
    addr.DID = 5;
    addr.MAC = 0; // any serial number: the first row
    EXPECT_TRUE(older.SetAddress(addr));
    EXPECT_EQ(older.Selected(), 0);
    addr.MAC = 0xFF001002; // the low 24 bits count
    EXPECT_TRUE(older.SetAddress(addr));
    EXPECT_EQ(older.Selected(), 1);
    addr.MAC = 0x2000;
    EXPECT_FALSE(older.SetAddress(addr));
    EXPECT_EQ(older.Selected(), -1);

    addr.CK = Kvrdata_ns::dckFixedIP;
    addr.IP = 0xC0A80001;
    EXPECT_TRUE(older.SetAddress(addr));
    EXPECT_EQ(older.Choice, ConnectionChoice::FixedIP);
    EXPECT_EQ(older.IPText, "192.168.0.1");

    addr = TDeviceAddr();
    addr.CK = Kvrdata_ns::dckCOMPort;
    addr.SetCOMPort(3);
    // The combo index is the port number minus one, so port 3 is index 2.
    EXPECT_TRUE(older.SetAddress(addr));
    EXPECT_EQ(older.Choice, ConnectionChoice::COMPort);
    EXPECT_EQ(older.COMPortIndex, 2); // "COM3"

    // The newer generation rejects a COM-port address, and an address of kind dckNone is rejected
    // by either generation.
    ConnectionList newer(dgKX7500);
    EXPECT_FALSE(newer.SetAddress(addr));
    addr.CK = Kvrdata_ns::dckNone;
    EXPECT_FALSE(older.SetAddress(addr));
}

TEST(ConnectionListTest, GetAddressByChoice)
{
    ConnectionList list(dgKX7300);
    list.Refresh({Status(0x0A000001, 0x1001, 5, PidABCD, "DEV")});

    TDeviceAddr addr;
    addr.PID = 0x11;
    addr.DID = 0x22;
    addr.Name = "KEEP";
    // "Select:" without a row: no choice, the address stays as it was.
    EXPECT_FALSE(list.GetAddress(addr));
    // The default-constructed CK is dckNone, and it stays so because nothing is written.
    EXPECT_EQ(addr.CK, Kvrdata_ns::dckNone);

    list.IPEditChange("10.0.0.5");
    ASSERT_TRUE(list.GetAddress(addr));
    EXPECT_EQ(addr.CK, Kvrdata_ns::dckFixedIP);
    EXPECT_EQ(addr.IP, 0x0A000005u);
    EXPECT_EQ(addr.PID, 0x11u);
    EXPECT_EQ(std::string(addr.Name.c_str()), "KEEP");
    // Text that does not parse keeps the last valid IP, 10.0.0.5.
    list.IPEditChange("not an address");
    ASSERT_TRUE(list.GetAddress(addr));
    EXPECT_EQ(addr.IP, 0x0A000005u);

    // Without an explicit COMPorts list, index 1 gives port 2.
    list.COMPortComboClick(1);
    ASSERT_TRUE(list.GetAddress(addr));
    EXPECT_EQ(addr.CK, Kvrdata_ns::dckCOMPort);
    EXPECT_EQ(addr.GetCOMPort(), 2);

    list.Select(0);
    // A broadcast choice fills PID, DID, IP, the MAC (from the serial, 0x1001) and the name from
    // the row, and replaces the name set before.
    list.DeviceListClick();
    ASSERT_TRUE(list.GetAddress(addr));
    EXPECT_EQ(addr.CK, Kvrdata_ns::dckBroadcast);
    EXPECT_EQ(addr.PID, PidABCD);
    EXPECT_EQ(addr.DID, 5u);
    EXPECT_EQ(addr.IP, 0x0A000001u);
    EXPECT_EQ(addr.MAC, 0x1001u);
    EXPECT_EQ(std::string(addr.Name.c_str()), "DEV");

    // Typing an address drops the row selection.
    list.IPEditChange("1.2.3.4");
    EXPECT_EQ(list.Selected(), -1);
}

// CanConnect needs a selected row that still exists, a parsable nonzero IP, or a combo index that
// names a port.
TEST(ConnectionListTest, OkOnlyWhenTheChoiceNamesSomethingToConnectTo)
{
    ConnectionList list(dgKX7300);
    list.COMPorts = {1, 5}; // the ports this machine has
    list.Refresh({Status(0x0A000001, 0x1001, 5, PidABCD, "DEV")});
    EXPECT_FALSE(list.CanConnect()); // "Select:" without a row
    list.Select(0);
    EXPECT_TRUE(list.CanConnect());
    list.Refresh({Status(0x0A000002, 0x1002, 6, PidABCD, "OTHER")});
    EXPECT_FALSE(list.CanConnect()); // the chosen device is gone

    const struct {
        const char* text;
        bool ok;
    } ips[] = {{"10.0.0.5", true}, {"not an address", false}, {"", false}, {"0.0.0.0", false}};
    for (const auto& c : ips) {
        list.IPEditChange(c.text);
        EXPECT_EQ(list.CanConnect(), c.ok) << c.text;
    }

    // The combo lists the existing ports; an address on a port the machine lacks selects none.
    list.COMPortComboClick(1);
    TDeviceAddr addr;
    ASSERT_TRUE(list.GetAddress(addr));
    EXPECT_EQ(addr.GetCOMPort(), 5);
    addr.SetCOMPort(3);
    EXPECT_TRUE(list.SetAddress(addr));
    EXPECT_EQ(list.COMPortIndex, -1);
    EXPECT_FALSE(list.CanConnect());
    // With no ports, clicking index 0 still selects nothing that can be connected to.
    list.COMPorts.clear();
    list.COMPortComboClick(0);
    EXPECT_FALSE(list.CanConnect());
}

namespace {

class ConnectionDialogTest : public clienttest::ClientTest {
protected:
    // The fake server is given a four-byte head followed by each message in its byte form.
    void SetBroadcasts(const std::vector<TUDPMsg>& Msgs)
    {
        clienttest::Bytes collection{0, 177, 0, 0};
        for (const TUDPMsg& M : Msgs) {
            const auto bytes = Kvrdata_ns::UDPMsgToBytes(M);
            collection.insert(collection.end(), bytes.begin(), bytes.end());
        }
        Server->setBroadcasts(collection);
    }
};

} // namespace

// The callback returns OK but clears the row, so the dialog reports Cancel. No OpenConnection call
// is made, and neither the passed address nor LastDeviceAddr is changed.
TEST_F(ConnectionDialogTest, OkWithoutARowOpensNothing)
{
    auto& C = MakeClient();
    SetBroadcasts({Status(0x7F000002, 0x4321, 1, PidABCD, "EMU")});
    int shown = 0;
    const auto okAsIs = [&](ConnectionList& List) {
        ++shown;
        EXPECT_EQ(List.Rows().size(), 1u);
        List.Select(-1);
        return ConnectResultOK;
    };
    EXPECT_EQ(ConnectionDialog(C, true, okAsIs), ConnectResultCancel);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(CallCount(clienttest::RpcMethod::OpenConnection), 0u);
    EXPECT_EQ(C.GetStatus(), dcsNotConnected);

    TDeviceAddr addr;
    addr.CK = Kvrdata_ns::dckBroadcast;
    addr.PID = 0x99;
    EXPECT_EQ(ConnectionDialog(C, addr, false, okAsIs), ConnectResultCancel);
    EXPECT_EQ(addr.PID, 0x99u);
    EXPECT_EQ(C.LastDeviceAddr.CK, Kvrdata_ns::dckNone);
}

// The passed address (PID, DID 2) presets row 1. On OK, the row's IP is written back into addr and
// into the client's LastDeviceAddr.
TEST_F(ConnectionDialogTest, ChoiceIsRememberedAndPresetsTheNextDialog)
{
    auto& C = MakeClient();
    SetBroadcasts({Status(0x7F000002, 0x4321, 1, PidABCD, "EMU"), Status(0x7F000003, 0x4322, 2, PidABCD, "EMU2")});
    TDeviceAddr addr;
    addr.CK = Kvrdata_ns::dckBroadcast;
    addr.PID = PidABCD;
    addr.DID = 2;
    int preset = -2;
    EXPECT_EQ(ConnectionDialog(C, addr, false,
                               [&](ConnectionList& List) {
                                   preset = List.Selected();
                                   return ConnectResultOK;
                               }),
              ConnectResultOK);
    EXPECT_EQ(preset, 1);
    EXPECT_EQ(addr.IP, 0x7F000003u);
    EXPECT_EQ(C.LastDeviceAddr.DID, 2u);

    // An address the dialog cannot show falls back to the last one only with UseLast.
    TDeviceAddr none;
    // An empty address with UseLast presets the last address, row 1; without UseLast nothing is
    // selected, and a cancel leaves the address empty.
    EXPECT_EQ(ConnectionDialog(C, none, true,
                               [&](ConnectionList& List) {
                                   preset = List.Selected();
                                   return ConnectResultCancel;
                               }),
              ConnectResultCancel);
    EXPECT_EQ(preset, 1);
    EXPECT_EQ(ConnectionDialog(C, none, false,
                               [&](ConnectionList& List) {
                                   preset = List.Selected();
                                   return ConnectResultCancel;
                               }),
              ConnectResultCancel);
    EXPECT_EQ(preset, -1);
    EXPECT_EQ(none.CK, Kvrdata_ns::dckNone);
}

// Without a server the dialog could list and open nothing: it is not shown, and every command
// that asks for it (a transfer, the watch window, Add Device) says why, with the cause found at
// the start. Once the pause after that start is over, a server is tried again, and the dialog
// comes when one is had.
// The dialog's list is refreshed while it shows; on a late server a refresh comes while the
// poll's call waits and is not made. The rows and the user's choice stay as they were.
TEST_F(ConnectionDialogTest, ARefreshThatWaitsItsTurnKeepsTheRowsAndTheChoice)
{
    // The same sequence runs for both generations, with older status broadcasts and newer device
    // datagrams.
    for (const TKVRDeviceGeneration generation : {dgKX7300, dgKX7500}) {
        SCOPED_TRACE(generation == dgKX7300 ? "older" : "newer");
        auto& C = MakeClient();
        ConnectionList list(generation);
        if (generation == dgKX7300) {
            SetBroadcasts({Status(0x7F000002, 0x4321, 1, PidABCD, "EMU"), Status(0x7F000003, 0x4322, 2, PidABCD, "EMU2")});
        } else {
            Kvrdata_ns::TUDPMsgsV6 msgs;
            AddV6Device(msgs, 0x7F000002, 0x4321, 1, PidABCD, "HW", "EMU");
            AddV6Device(msgs, 0x7F000003, 0x4322, 2, PidABCD, "HW", "EMU2");
            std::vector<std::uint8_t> bytes;
            ASSERT_TRUE(msgs.ToVariant(bytes));
            Server->setBroadcastsV6(bytes);
        }
        list.RefreshFrom(C);
        ASSERT_EQ(list.Rows().size(), 2u);
        list.Select(1);
        // While the server's call waits, the refresh is not made, so both rows and the chosen row
        // 1 are kept.
        Server->Waiting = true;
        list.RefreshFrom(C);
        Server->Waiting = false;
        EXPECT_EQ(list.Rows().size(), 2u);
        EXPECT_EQ(list.Selected(), 1);
    }
}

TEST_F(ConnectionDialogTest, WithoutAServerNoDialogIsShownAndTheCommandSaysWhy)
{
    // Three failed creations leave the client in dcsServerInitFailed, with one install-failed
    // message shown at start.
    Host->CreateResults = {clienttest::HResult(0x80004005), clienttest::HResult(0x80004005),
                           clienttest::HResult(0x80004005)};
    auto& C = MakeClient();
    ASSERT_EQ(C.GetStatus(), dcsServerInitFailed);
    ASSERT_EQ(Shown, std::vector<unsigned>{kvr::client::msgInstallFailed});
    int shown = 0;
    TDeviceAddr addr;
    // Each dialog request fails without calling the callback and shows the install-failed message
    // once more, three in total.
    EXPECT_EQ(ConnectionDialog(C, addr, true, [&](ConnectionList&) { return ++shown, ConnectResultOK; }), ConnectResultFailed);
    EXPECT_EQ(ConnectionDialog(C, false, [&](ConnectionList&) { return ++shown, ConnectResultOK; }), ConnectResultFailed);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(Shown, std::vector<unsigned>(3, kvr::client::msgInstallFailed));

    // After 3000 on the test clock a server is tried again and this time the dialog is shown. The
    // status becomes not connected, and no further message appears.
    Clock.T += 3000;
    EXPECT_EQ(ConnectionDialog(C, addr, true, [&](ConnectionList&) { return ++shown, ConnectResultCancel; }), ConnectResultCancel);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(C.GetStatus(), dcsNotConnected);
    EXPECT_EQ(Shown.size(), 3u);
}

// An unreachable remote server returns false and leaves the server machine name empty, which means
// the local server; an empty name also returns false. Once the host succeeds, the name is kept.
TEST_F(ConnectionDialogTest, RemoteServerThatCannotBeReachedFallsBackToLocal)
{
    auto& C = MakeClient();
    C.SetOptions(OptionSet(dcoRemoteServerAllowed));
    Host->RemoteResult = clienttest::HResult(0x800706BA);
    EXPECT_FALSE(ConnectRemoteServer(C, "studio-pc"));
    EXPECT_EQ(C.GetServerMachine(), "");
    EXPECT_FALSE(ConnectRemoteServer(C, ""));
    Host->RemoteResult = 0;
    EXPECT_TRUE(ConnectRemoteServer(C, "studio-pc"));
    EXPECT_EQ(C.GetServerMachine(), "studio-pc");
}

TEST_F(ConnectionDialogTest, ParameterlessFormConnectsToTheChoice)
{
    auto& C = MakeClient();
    const auto fixedIP = [](ConnectionList& List) {
        List.IPEditChange("127.0.0.1");
        return ConnectResultOK;
    };
    EXPECT_EQ(ConnectionDialog(C, false, fixedIP), ConnectResultOK);
    EXPECT_EQ(CallCount(clienttest::RpcMethod::OpenConnection), 1u);
    EXPECT_EQ(C.GetStatus(), dcsConnected);
    EXPECT_EQ(C.LastDeviceAddr.CK, Kvrdata_ns::dckFixedIP);
    EXPECT_EQ(C.LastDeviceAddr.IP, 0x7F000001u);

    // A connection the server refuses gives 7.
    Server->scriptResults(clienttest::RpcMethod::OpenConnection, {1});
    EXPECT_EQ(ConnectionDialog(C, false, fixedIP), ConnectResultFailed);
    EXPECT_NE(C.GetStatus(), dcsConnected);
}
