#pragma once
// The main window's transfers as the service windows see them. A transfer's waits for its device
// let every window through, so a service command chosen meanwhile would reach the device in the
// middle of the transfer: a command that would change, reset, test or update a device asks this
// gate first and, while a transfer runs to that device, refuses as the main window's commands do.
// Commands that only read go.

#include <functional>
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

} // namespace kvr::service
