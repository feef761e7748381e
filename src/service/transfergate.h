#pragma once
// The main window's transfers as the service windows see them. A transfer's waits for its device
// let every window through, so a service command chosen meanwhile would reach the device in the
// middle of the transfer: a command that would change, reset, test or update a device asks this
// gate first and, while a transfer runs to that device, refuses as the main window's commands do.
// Commands that only read go. The other way round, a command that passed the gate, and a long
// read, claim their device for as long as they work on it: the main window's transfers to a
// claimed device refuse to start, as they refuse while another long operation runs.

#include <functional>
#include <memory>
#include <optional>

#include "kvrdata/deviceaddr.h"

namespace kvr::service {

using Kvrdata_ns::TDeviceAddr;

// The device a transfer of the main window runs to; none while none runs. The main window hands
// it down; empty: the program transfers nothing.
using TransferDeviceFn = std::function<std::optional<TDeviceAddr>()>;

// Whether two addresses may name one device: by their serial numbers where both tell one, by
// their serial ports where both are on one, else by their IP addresses. Addresses that give
// nothing to tell them apart count as one device: a refusal too many does no harm, a block into
// a transfer does.
bool MayBeSameDevice(const TDeviceAddr& A, const TDeviceAddr& B);

// Whether a transfer runs to Device; with no device, whether one runs at all (for a command that
// goes to every device).
bool TransferRunsTo(const TransferDeviceFn& Running, const TDeviceAddr* Device);

// The gate: while a transfer runs to Device (any device when null), says "Not possible while
// processing!" in a box that does not hold the transfer up and answers true.
bool RefusedWhileTransfer(const TransferDeviceFn& Running, const TDeviceAddr* Device);

// A service window's claim on a device for as long as it lives. The GUI thread's only.
class DeviceClaim {
public:
    enum class Scope { Nothing, OneDevice, EveryDevice };
    explicit DeviceClaim(Scope What, const TDeviceAddr& Device = {});
    ~DeviceClaim();
    DeviceClaim(const DeviceClaim&) = delete;
    DeviceClaim& operator=(const DeviceClaim&) = delete;

    bool Holds(const TDeviceAddr& Device) const;

private:
    Scope FScope;
    TDeviceAddr FDevice;
};

// Whether a service window's claim holds a device that may be Device: the main window's
// transfers to it refuse meanwhile.
bool ClaimedByServiceWindow(const TDeviceAddr& Device);

// The gate with the claim: null, with the refusal shown, while a transfer runs to Device (any
// device when null); otherwise the claim on Device (every device when null) for the command to
// keep while it works on it.
std::unique_ptr<DeviceClaim> ClaimUnlessTransfer(const TransferDeviceFn& Running, const TDeviceAddr* Device);

} // namespace kvr::service
