// Newer-generation broadcasts: address lookups in the collection and the poll's events.

#include "clientfixture.h"
#include "kvrdata/blockstream.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"
#include "kvrdata/stream.h"

namespace clienttest {
namespace {

using namespace Kvrdata_ns;

// Appends the parts in the order given, so a datagram is built as its type word followed by its
// body; an empty list gives an empty vector.
Bytes Join(std::initializer_list<Bytes> Parts)
{
    Bytes All;
    for (const Bytes& P : Parts)
        All.insert(All.end(), P.begin(), P.end());
    return All;
}

Bytes BE32(std::uint32_t V)
{
    // Four bytes holding V with its most significant byte first.
    Bytes B(4);
    kvr::writeBE32(B, 0, V);
    return B;
}

// A newer-generation device datagram: the V6TypeDevice type word, then the record as TBCDevice
// serialises it. The hardware name gets an "H-" prefix so a test can tell which of the record's
// two names a lookup returned.
Bytes DeviceDatagram(unsigned MAC, std::uint8_t DID, unsigned PID, const char* Name)
{
    TBCDevice Device;
    Device.MAC = MAC;
    Device.DID = DID;
    Device.PID = PID;
    Device.HardwareName = "H-" + std::string(Name);
    Device.DeviceName = Name;
    Device.FirmwareVersion = 0x06000000;
    Bytes Record;
    Device.ToVariant(Record);
    return Join({BE32(V6TypeDevice), Record});
}

Bytes RoutingDatagram(unsigned PID, std::uint8_t DID)
{
    // The routing type word, the PID, then the DID and a zero byte, so a routing message can carry
    // the same PID and DID as a device record.
    return Join({BE32(V6TypeRoutingFirst), BE32(PID), {DID, 0}});
}

Bytes ErrorDatagram()
{
    // An error report: its type word, then eight bytes of body.
    return Join({BE32(kvr::wire::ErrorReportType), {0x0F, 0x10, 0, 1, 0, 0, 0, 5}});
}

void SetData(TUDPMsgV6& Msg, const Bytes& Data)
{
    // Cleared first, so the message holds Data alone and nothing written before it.
    TMemoryStream& S = *Msg.GetData()->GetStream();
    S.Clear();
    S.Write(Data.data(), static_cast<int>(Data.size()));
}

Bytes Message(unsigned FromIP, const Bytes& Datagram)
{
    // One message serialised alone, in the form the fake server's newer-generation queue hands to
    // the poll.
    TUDPMsgV6 Msg;
    Msg.FromIP = FromIP;
    SetData(Msg, Datagram);
    Bytes B;
    Msg.ToVariant(B);
    return B;
}

Bytes CollectionV6(std::initializer_list<std::pair<unsigned, Bytes>> Messages)
{
    TUDPMsgsV6 Msgs;
    for (const auto& [IP, Datagram] : Messages) {
        // The element is inserted into the collection before its fields are set.
        auto* M = static_cast<TUDPMsgV6*>(Msgs.CreateElement());
        Msgs.Insert(M);
        M->FromIP = IP;
        SetData(*M, Datagram);
    }
    Bytes B;
    Msgs.ToVariant(B);
    return B;
}

TEST_F(ClientTest, GetDAV6PassesOverRoutingMessages)
{
    auto& C = MakeClient();
    // The routing message has PID 0x41424344 and DID 5, the same as "Studio 1", so finding
    // 0x0A000003 below shows that routing messages are skipped.
    Server->setBroadcastsV6(CollectionV6({{0x0A000001, RoutingDatagram(0x41424344, 5)},
                                        {0x0A000002, DeviceDatagram(0x12000105, 4, 0x41424344, "Other")},
                                        {0x0A000003, DeviceDatagram(0x12000107, 5, 0x41424344, "Studio 1")}}));
    TDeviceAddr DA;
    ASSERT_TRUE(C.GetDAV6(0x41424344, 5, DA).Value());
    EXPECT_EQ(DA.IP, 0x0A000003u);
    // The record's MAC 0x12000107 reads back as 0x000107: only its low 24 bits come through.
    EXPECT_EQ(DA.MAC, 0x000107u);
    EXPECT_EQ(DA.DID, 5u);
    EXPECT_EQ(DA.CK, dckBroadcast);
    EXPECT_EQ(DA.FirmwareVersion, 0x06000000u);
    EXPECT_EQ(std::string(DA.Name.c_str()), "Studio 1");
    // No device record has DID 6.
    EXPECT_FALSE(C.GetDAV6(0x41424344, 6, DA).Value());

    // By MAC: the older collection is empty, the newer one has it.
    TDeviceAddr ByMAC;
    // Asked for 0x000105, the lookup finds the record whose MAC is 0x12000105.
    ASSERT_TRUE(C.GetDAbyMAC(0x000105, ByMAC).Value());
    EXPECT_EQ(ByMAC.IP, 0x0A000002u);
    EXPECT_EQ(ByMAC.DID, 4u);

    // Names for error messages come from the device records' hardware names.
    EXPECT_EQ(C.GetNameFromIP(0x0A000003), "H-Studio 1");
}

TEST_F(ClientTest, PollRaisesNewerGenerationEvents)
{
    auto& C = Connected();
    C.DeviceGeneration = dgKX7500;
    std::vector<unsigned> Received;
    std::vector<std::pair<TConnectionType, unsigned>> Errors;
    C.OnUDPV6Received = [&](TKVRCommunicationClient*, TUDPMsgV6& Msg) { Received.push_back(Msg.FromIP); };
    C.OnErrorMsgReceivedV6 = [&](TKVRCommunicationClient*, KVRCANBlock CB, TMessageSource MS, unsigned IP) {
        EXPECT_EQ(CB.ID, kvr::wire::ErrorReportType);
        Errors.push_back({MS.ConnectionType, IP});
    };
    bool OlderRead = false;
    C.OnBroadcastReceived = [&](TKVRCommunicationClient*, TUDPMsg) { OlderRead = true; };
    // A message in the older-generation queue, which a client of this generation must leave
    // unread.
    Server->queueUDP(H(), Bytes(177, 0));
    Server->queueUDPV6(H(), Message(0x0A000002, DeviceDatagram(0x105, 4, 0x41424344, "A")));
    Server->queueUDPV6(H(), Message(0x7F000001, ErrorDatagram())); // the connected device: skipped
    Server->queueUDPV6(H(), Message(0x0A000009, ErrorDatagram()));
    C.OnTimer(nullptr);
    EXPECT_EQ(Received, std::vector<unsigned>{0x0A000002});
    // Only the error from 0x0A000009 reaches the error event; the device datagram goes to
    // OnUDPV6Received alone.
    EXPECT_EQ(Errors, (std::vector<std::pair<TConnectionType, unsigned>>{{dctUDP, 0x0A000009}}));
    EXPECT_FALSE(OlderRead) << "the older queue belongs to the other generation";
}

TEST_F(ClientTest, DestructionClosesTheConnection)
{
    Connected();
    const auto Handle = H();
    // Destroying the client closes its connection on the server, using the handle it held.
    Client.reset();
    EXPECT_EQ(Server->calls().back().method, RpcMethod::CloseConnection);
    EXPECT_EQ(Server->calls().back().handle, Handle);
}

TEST_F(ClientTest, TimerIntervalReadsBackUnclamped)
{
    auto& C = MakeClient();
    C.SetTimerInterval(50);
    EXPECT_EQ(C.GetTimerInterval(), 50u);
    EXPECT_EQ(C.GetTimer().GetInterval(), 50u);
    // An interval of 0 reads back as 0 from the client, while the timer itself runs at
    // THighResTimer::MinInterval.
    C.SetTimerInterval(0);
    EXPECT_EQ(C.GetTimerInterval(), 0u);
    EXPECT_EQ(C.GetTimer().GetInterval(), THighResTimer::MinInterval);
}

} // namespace
} // namespace clienttest
