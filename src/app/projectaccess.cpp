/*
 * Gives each project an identity, finds a device by its identity, counts non-dummy devices, and
 * reads the project name, the check-list rows and a chosen device's fitting counters through the
 * virtual interface.
 */
#include "app/projectaccess.h"

#include <algorithm>

namespace kvr::app {

std::uint64_t ProjectAccess::NewIdentity()
{
    // Counts up from 0, so the first identity is 1, and 0, which DeviceIndex treats as none, is
    // never handed out.
    static std::uint64_t last = 0;
    return ++last;
}

int ProjectAccess::DeviceIndex(std::uint64_t Identity) const
{
    if (Identity == 0)
        return -1;
    for (int i = 0; i < DeviceCount(); ++i)
        if (DeviceIdentity(i) == Identity)
            return i;
    return -1;
}

int ProjectAccess::CountDevices() const
{
    int count = 0;
    for (int device = 0; device < DeviceCount(); ++device)
        count += IsDummy(device) ? 0 : 1;
    return count;
}

std::string ProjectName(const ProjectAccess& Project)
{
    const auto header = Project.GetHeader();
    // The name starts at header byte 12 and ends at the first zero byte, or after 36 bytes when
    // there is none.
    const auto* begin = header.data() + 12;
    return std::string(begin, std::find(begin, begin + 36, std::uint8_t{0}));
}

std::vector<CheckListRow> CollectCheckListRows(const ProjectAccess& Project)
{
    std::vector<CheckListRow> rows;
    for (int device = 0; device < Project.DeviceCount(); ++device) {
        const std::string name = Project.DeviceName(device);
        for (const ConfigViolation& v : Project.Violations(device, MaxViolationsPerDevice))
            rows.push_back(CheckListRowFor(name, v, [&](int index) { return Project.FixedProcessingLabel(device, index); }));
    }
    return rows;
}

std::optional<DeviceResources> SelectedDeviceResources(ProjectAccess& Project, int CurDevice)
{
    // A negative or too large index, or a dummy device, gives no counters.
    if (CurDevice < 0 || CurDevice >= Project.DeviceCount() || Project.IsDummy(CurDevice))
        return std::nullopt;
    return Project.FitDevice(CurDevice);
}

} // namespace kvr::app
