/*
 * Tracks which devices of a project are heard on the network. Each online record for a device
 * restarts its countdown, sets its online and modified flags and rewrites its tree caption. The
 * periodic timeout check counts every device down and turns it offline when the count runs out.
 * UpdateOnlineState and CheckOnlineTimeouts return how many state changes they made.
 */
#include "kvrdata/byteorder.h"
#include "model/modelhost.h"
#include "model/modelutil.h"
#include "model/project.h"
#include "model/repairchain.h"
#include "model/superoutputs.h"

namespace kvr::model {

namespace {
constexpr std::uint32_t OnlineTicks = 5;
// A stamp with the top bit set carries no change time and is taken as matching the device.
constexpr std::uint32_t NoStamp = 0x80000000u;
} // namespace

int TProject::UpdateOnlineState(const TDeviceOnlineRecord& record)
{
    // Records for another project change nothing and count as zero changes.
    if (record.ProjectID != static_cast<std::uint32_t>(GetProjectID()))
        return 0;
    int changes = 0;
    for (const auto& device : FDevices) {
        if (device->IsDummy() || device->GetDeviceID() != record.DeviceID)
            continue;
        // Each record restarts the countdown at five timeout checks.
        device->FOnlineTicks = OnlineTicks;
        device->FOnlineSender = record.Sender;
        device->FOnlineSerial = record.Serial;
        if (device->FOnline == 0) {
            device->FOnline = 1;
            ++changes;
        }
        if ((record.Stamp & NoStamp) != 0 || record.Stamp == device->GetChangeTime()) {
            if (device->FOnlineModified != 0) {
                device->FOnlineModified = 0;
                ++changes;
            }
        } else {
            // A differing stamp adds a change on every record, even when the flag was already set.
            device->FOnlineModified = 1;
            ++changes;
        }
        ShowOnlineState(*device);
    }
    return changes;
}

void TProject::ShowOnlineState(const TDevice& device) const
{
    if (device.FTreeNode == nullptr)
        return;
    // The caption is the stored name plus the flags, e.g. "name, Online, Modified".
    std::string text = ReadFixedText(device.Header(), dh::Name, dh::NameWidth);
    if (device.FOnline != 0)
        text += ", Online";
    if (device.FOnlineModified != 0)
        text += ", Modified";
    Host().SetTreeNodeText(device.FTreeNode, text);
}

int TProject::CheckOnlineTimeouts(bool StatusRead)
{
    int offline = 0;
    for (const auto& device : FDevices)
        offline += device->CheckOnlineTimeout(StatusRead);
    return offline;
}

int TDevice::CheckOnlineTimeout(bool StatusRead)
{
    // The last tick is only taken on a check with StatusRead set. For example, from 5, four checks
    // without it leave 1, and 1 holds until a check with StatusRead brings it to 0 and takes the
    // device offline.
    if (FOnlineTicks == 0 || (FOnlineTicks == 1 && !StatusRead))
        return 0;
    --FOnlineTicks;
    if (FOnlineTicks == 0 && FOnline != 0) {
        FOnline = 0;
        return 1;
    }
    return 0;
}

void TDevice::PrepareLoadToDevice()
{
    FixFaderChannelSources(*this);
    CheckSize(0);
    FixGroupLogic(*this);
    // The image sent carries a fresh stamp, which the device's broadcasts then repeat.
    SetChanged(202);
}

} // namespace kvr::model
