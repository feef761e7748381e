/*
 * Drives one DeviceLink through a fixed exchange: once the link opens it asks for serial and
 * firmware, the firmware picks which identity pages to ask for, and the pages are cut into
 * identity fields once every one has answered. It then asks for the module list and gathers module
 * frames until the device stays quiet. The deadline timer bounds the whole exchange. finish runs
 * once, from whichever path ends it, and hands back the identity or nothing.
 */
#include "commserver/server/knowndeviceprobe.h"

#include <QTimer>

#include <algorithm>
#include <utility>

#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"

namespace kvr::commserver {

namespace {

// Quiet time after each module frame; the first wait, before any module has answered, is three
// times this.
constexpr int ModuleListQuietMs = 300;

// The blocks that hold a device's identity: image blocks 2-4 and 10-11 (bytes 8-31 and 72-87), or
// the information pages 1-4 of the first configuration stream.
std::vector<std::uint32_t> identityPages(std::uint32_t firmware)
{
    // The firmware decides whether identity lives in image blocks or in stream information pages;
    // each answer keeps 8 bytes per page.
    if (wire::IdentityInImage(firmware))
        return {wire::ImageReadClass | 2, wire::ImageReadClass | 3, wire::ImageReadClass | 4,
                wire::ImageReadClass | 0x0A, wire::ImageReadClass | 0x0B};
    return {wire::StreamReadClass | 1, wire::StreamReadClass | 2, wire::StreamReadClass | 3, wire::StreamReadClass | 4};
}

std::string textUpToZero(std::span<const std::uint8_t> bytes)
{
    std::string text(bytes.begin(), bytes.end());
    // With no zero byte, find gives npos and the whole span is kept.
    return text.substr(0, text.find('\0'));
}

} // namespace

Bytes knownDeviceStatusDatagram(std::uint32_t serialField, const KnownDeviceIdentity* identity)
{
    DeviceStatusRecord record;
    record.serial = serialField;
    record.name = "no answer";
    if (identity) {
        record.deviceId = identity->deviceId;
        record.projectId = identity->projectId;
        record.name = identity->name;
        record.modules = identity->modules;
    }
    return deviceStatusDatagram(record);
}

KnownDeviceProbe::KnownDeviceProbe(std::unique_ptr<DeviceLink> link, int timeoutMs)
    : link_(std::move(link)), deadline_(new QTimer(this)), quiet_(new QTimer(this)), timeoutMs_(timeoutMs)
{
    deadline_->setSingleShot(true);
    quiet_->setSingleShot(true);
    // A deadline during the module list still counts as success, with the modules gathered so far;
    // before that it is failure.
    connect(deadline_, &QTimer::timeout, this, [this] { finish(listing_); });
    connect(quiet_, &QTimer::timeout, this, [this] { finish(true); });
}

KnownDeviceProbe::~KnownDeviceProbe()
{
    // link_ is already null once finish has handed it off.
    if (link_) {
        link_->onFrame = nullptr;
        link_->onOpened = nullptr;
    }
}

void KnownDeviceProbe::start()
{
    deadline_->start(timeoutMs_);
    link_->onFrame = [this](const DeviceFrame& f) { frame(f); };
    link_->onOpened = [this](bool ok) {
        if (!ok) {
            // Answered from the event loop, so that whoever started the probe has returned.
            QTimer::singleShot(0, this, [this] { finish(false); });
            return;
        }
        request(wire::SerialVersionID);
    };
    link_->open();
}

void KnownDeviceProbe::request(std::uint32_t id)
{
    // Before the module list a refused send ends the probe as failed; during it, as success.
    if (link_->send(makeDeviceFrame(id, {})) != DeviceLink::SendOutcome::Sent)
        QTimer::singleShot(0, this, [this] { finish(listing_); });
}

void KnownDeviceProbe::frame(const DeviceFrame& f)
{
    if (done_)
        return;
    const auto data = f.payload();
    // Only the first serial answer counts, so a repeated one cannot restart the page requests.
    if (f.id == wire::SerialVersionID && data.size() >= 8 && pages_.empty() && !listing_) {
        // Only the low 24 bits are kept as the serial.
        identity_.serial = readBE32(data, 0) & 0xFFFFFF;
        firmware_ = readBE32(data, 4);
        for (const std::uint32_t page : identityPages(firmware_)) {
            pages_.emplace(page, Bytes{});
            request(page);
        }
        return;
    }
    // Duplicate or late page answers are ignored, since a filled page is no longer empty.
    if (const auto it = pages_.find(f.id); it != pages_.end() && it->second.empty() && data.size() >= 8 && !listing_) {
        it->second.assign(data.begin(), data.begin() + 8);
        if (std::all_of(pages_.begin(), pages_.end(), [](const auto& p) { return !p.second.empty(); }))
            identityComplete();
        return;
    }
    // A frame whose id names all modules is skipped. A frame with a zero first byte adds no module
    // but still restarts the quiet wait.
    if (listing_ && (f.id & wire::ClassMask) == wire::ModuleInfoClass && (f.id & wire::AllModules) != wire::AllModules && data.size() >= 2) {
        if (data[0] != 0 && identity_.modules.size() < DeviceStatusModulesMax)
            identity_.modules.push_back({static_cast<std::uint16_t>(f.id & 0xFFFF), data[0], data[1]});
        quiet_->start(ModuleListQuietMs);
    }
}

void KnownDeviceProbe::identityComplete()
{
    Bytes bytes;
    // std::map orders by id, so pages join in page order; for image firmware the 40 bytes start at
    // image byte 8, and offset 30 is image byte 78.
    for (const auto& [id, page] : pages_)
        bytes.insert(bytes.end(), page.begin(), page.end());
    if (wire::IdentityInImage(firmware_)) {
        // Image bytes 8-31 then 72-87.
        identity_.projectId = readBE32(bytes, 4);
        identity_.name = textUpToZero(std::span(bytes).subspan(8, 10));
        identity_.deviceId = readBE32(bytes, 24 + 6);
    } else {
        // Stream bytes 8-39.
        identity_.deviceId = bytes[4];
        identity_.name = textUpToZero(std::span(bytes).subspan(12, 16));
        identity_.projectId = readBE32(bytes, 28);
    }
    listing_ = true;
    request(wire::ModuleListID);
    quiet_->start(ModuleListQuietMs * 3);
}

void KnownDeviceProbe::finish(bool ok)
{
    // Every path ends here, and std::exchange lets only the first one act.
    if (std::exchange(done_, true))
        return;
    deadline_->stop();
    quiet_->stop();
    link_->onFrame = nullptr;
    link_->onOpened = nullptr;
    // The link goes later: this may run inside one of its own callbacks.
    link_.release()->deleteLater();
    if (onDone)
        onDone(ok ? std::optional(identity_) : std::nullopt);
}

} // namespace kvr::commserver
