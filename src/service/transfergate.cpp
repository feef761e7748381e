/*
 * Decides whether two device addresses may name the same device, and uses that answer to keep
 * service windows and transfers apart. A running transfer is found through a callback that returns
 * its device. Each DeviceClaim adds itself to a process-wide list when it is built and removes
 * itself when it is destroyed, and ClaimedByServiceWindow asks that list. ClaimUnlessTransfer
 * refuses with a prompt while a transfer may touch the device; otherwise it returns a claim that
 * lasts as long as the caller keeps it.
 */
#include "service/transfergate.h"

#include <QString>

#include <algorithm>
#include <vector>

#include "platform/currentprompter.h"
#include "platform/longoperation.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::service {

namespace {

constexpr unsigned SerialMask = 0xFFFFFF;
// Serial numbers up to this one are the numbers of serial ports.
constexpr unsigned LastCOMPort = 254;

unsigned SerialOf(const TDeviceAddr& A)
{
    return A.MAC & SerialMask;
}

bool HasSerial(const TDeviceAddr& A)
{
    return SerialOf(A) > LastCOMPort;
}

bool OnCOMPort(const TDeviceAddr& A)
{
    // A device counts as being on a port either through its connection kind or through a serial
    // number from 1 to 254.
    return A.CK == Kvrdata_ns::dckCOMPort || (SerialOf(A) >= 1 && SerialOf(A) <= LastCOMPort);
}

std::vector<const DeviceClaim*>& Claims()
{
    static std::vector<const DeviceClaim*> claims;
    return claims;
}

} // namespace

// The rules are tried in order: two real serials are compared; then two ports; then two network
// addresses with nonzero IPs by IP. Any other pair, such as one port and one network address, or
// an IP of 0, may be the same device.
bool MayBeSameDevice(const TDeviceAddr& A, const TDeviceAddr& B)
{
    if (HasSerial(A) && HasSerial(B))
        return SerialOf(A) == SerialOf(B);
    if (OnCOMPort(A) && OnCOMPort(B))
        return SerialOf(A) == SerialOf(B);
    if (!OnCOMPort(A) && !OnCOMPort(B) && A.IP != 0 && B.IP != 0)
        return A.IP == B.IP;
    return true;
}

bool TransferRunsTo(const TransferDeviceFn& Running, const TDeviceAddr* Device)
{
    // With no callback, or no transfer running, the answer is false. A null Device stands for any
    // device.
    const std::optional<TDeviceAddr> transfer = Running ? Running() : std::nullopt;
    return transfer && (Device == nullptr || MayBeSameDevice(*transfer, *Device));
}

bool RefusedWhileTransfer(const TransferDeviceFn& Running, const TDeviceAddr* Device)
{
    if (!TransferRunsTo(Running, Device))
        return false;
    platform::prompter().refuse(platform::fromCp1252(platform::NotPossibleWhileProcessing));
    return true;
}

DeviceClaim::DeviceClaim(Scope What, const TDeviceAddr& Device)
    : FScope(What)
    , FDevice(Device)
{
    Claims().push_back(this);
}

DeviceClaim::~DeviceClaim()
{
    auto& claims = Claims();
    // Removes only this claim's entry; any other claims stay in the list.
    claims.erase(std::remove(claims.begin(), claims.end(), this), claims.end());
}

bool DeviceClaim::Holds(const TDeviceAddr& Device) const
{
    switch (FScope) {
    case Scope::Nothing: return false;
    case Scope::OneDevice: return MayBeSameDevice(FDevice, Device);
    case Scope::EveryDevice: return true;
    }
    // Reached only for a Scope value outside the three cases, and such a claim holds every device.
    return true;
}

bool ClaimedByServiceWindow(const TDeviceAddr& Device)
{
    const auto& claims = Claims();
    return std::any_of(claims.begin(), claims.end(), [&Device](const DeviceClaim* c) { return c->Holds(Device); });
}

std::unique_ptr<DeviceClaim> ClaimUnlessTransfer(const TransferDeviceFn& Running, const TDeviceAddr* Device)
{
    if (RefusedWhileTransfer(Running, Device))
        return nullptr;
    // A null Device claims every device, matching the check above, in which a running transfer
    // refuses any device.
    return Device ? std::make_unique<DeviceClaim>(DeviceClaim::Scope::OneDevice, *Device)
                  : std::make_unique<DeviceClaim>(DeviceClaim::Scope::EveryDevice);
}

} // namespace kvr::service
