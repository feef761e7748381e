// The devices the server of a scripts/measure-idle run has heard from: connects to the server's
// local socket, reads the status broadcasts it keeps (a sender's record leaves it 1.5 s after its
// last broadcast) and prints "device ADDRESS PROJECT/DEVICE NAME" for each sender, then
// "N devices". Status 2 when the server did not answer. The script judges its idle figures only
// on runs whose server heard every emulated device.
//
//   idle_devices SOCKET

#include <cstdio>
#include <set>
#include <string>

#include "commserver/commserverproxy.h"
#include "kvrdata/kvrstruct.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: idle_devices SOCKET\n");
        return 2;
    }
    kvr::commserver::CommServerProxy server(kvr::commserver::ProxyEndpoint{argv[1], {}, 0});
    kvr::commserver::Bytes records;
    std::int32_t result = 0;
    if (server.ReadUDPBroadCasts(0, records, result) != kvr::commserver::HrOk || result != kvr::commserver::ResultOk) {
        std::fprintf(stderr, "idle_devices: the server at %s did not answer\n", argv[1]);
        return 2;
    }
    Kvrdata_ns::TUDPMsgVector messages;
    Kvrdata_ns::VariantToUDPMsgs(records, messages);
    std::set<std::uint32_t> senders;
    for (const Kvrdata_ns::TUDPMsg& message : messages) {
        Kvrdata_ns::TUDPDeviceStatus status;
        if (!Kvrdata_ns::DecodeDeviceStatus(message, status) || !senders.insert(message.Address).second)
            continue;
        std::printf("device %s %u/%u %s\n", Kvrdata_ns::FormatIP(message.Address), status.ProjectID, status.DeviceID,
                    status.Name.c_str());
    }
    std::printf("%zu devices\n", senders.size());
    return 0;
}
