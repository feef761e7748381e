#include "service/transfergate.h"

#include <QString>

#include "platform/currentprompter.h"
#include "platform/longoperation.h"
#include "platform/prompter.h"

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
    return A.CK == Kvrdata_ns::dckCOMPort || (SerialOf(A) >= 1 && SerialOf(A) <= LastCOMPort);
}

} // namespace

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
    const std::optional<TDeviceAddr> transfer = Running ? Running() : std::nullopt;
    return transfer && (Device == nullptr || MayBeSameDevice(*transfer, *Device));
}

bool RefusedWhileTransfer(const TransferDeviceFn& Running, const TDeviceAddr* Device)
{
    if (!TransferRunsTo(Running, Device))
        return false;
    platform::prompter().showMessage(QString::fromLatin1(platform::NotPossibleWhileProcessing));
    return true;
}

} // namespace kvr::service
