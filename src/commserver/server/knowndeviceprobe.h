#pragma once
// Reaches a device registered by address (a COM port or a fixed IP) that does not announce
// itself: asks it for its serial number, firmware, identity pages and module list, the way the
// tool reads them, and gives back the status datagram such a device would broadcast. A device
// that does not answer within the probe's time gives nothing.

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commserver/devicestatus.h"
#include "commserver/server/devicelink.h"

class QTimer;

namespace kvr::commserver {

struct KnownDeviceIdentity {
    std::uint32_t serial = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t projectId = 0;
    std::string name;
    using Module = DeviceStatusModule;
    std::vector<Module> modules;
};

// The status datagram (type 0x06061999, wire order) of a device with this serial field; without
// an identity, the record of a device that did not answer: no modules, named "no answer".
Bytes knownDeviceStatusDatagram(std::uint32_t serialField, const KnownDeviceIdentity* identity);

class KnownDeviceProbe : public QObject {
public:
    KnownDeviceProbe(std::unique_ptr<DeviceLink> link, int timeoutMs);
    ~KnownDeviceProbe() override;

    void start();
    // Called once, from the event loop; the probe may be deleted in it.
    std::function<void(std::optional<KnownDeviceIdentity>)> onDone;

private:
    void frame(const DeviceFrame& frame);
    void request(std::uint32_t id);
    void identityComplete();
    void finish(bool ok);

    std::unique_ptr<DeviceLink> link_;
    QTimer* deadline_ = nullptr;
    QTimer* quiet_ = nullptr; // the module list is complete once the device has been quiet a while
    int timeoutMs_;
    std::uint32_t firmware_ = 0;
    std::map<std::uint32_t, Bytes> pages_; // identity pages asked for and answered
    bool listing_ = false;
    bool done_ = false;
    KnownDeviceIdentity identity_;
};

} // namespace kvr::commserver
