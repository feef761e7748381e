/*
 * Keeps the open project as one 8000-byte block: a 100-byte header followed by type-tagged
 * entries, whose used length is the big-endian block size stored in the header. Alongside the
 * block it holds the devices the project owns and the deleted ones still followed by copies aside.
 * Header edits go through GetHeader and SetHeader, which keep the block size and device count and
 * stamp the time. Entries are read and replaced by type through GetProjData and SetProjData.
 * Deleting a device renumbers the index-based links, detaches the device from global resources and
 * clears pools and resource keys, reaching every device through ForEachDevice.
 */
#include "model/project.h"

#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/platform.h"
#include "kvrdata/byteorder.h"
#include "model/entrylist.h"
#include "model/globalresources.h"
#include "model/inserts.h"
#include "model/keyrecords.h"
#include "model/linkaccess.h"
#include "model/modelhost.h"
#include "model/modelutil.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <set>

namespace kvr::model {

TProject::TProject()
{
    try {
        // The block is allocated once at full capacity, so later entry edits move bytes inside it
        // and never reallocate.
        FBlock.assign(BlockCapacity, 0);
    } catch (const std::bad_alloc&) {
        // The program ends on this; the library only reports it.
        ShowError("TProject", "TProject", "Not enough memory!");
        throw;
    }
    InitProject();
}

TProject::~TProject() = default;

void TProject::InitProject()
{
    // The devices are not cleared here, so the device count byte below reflects whatever devices
    // the project still holds.
    std::fill(FBlock.begin(), FBlock.end(), 0);
    FFitOptions = 0;
    std::copy(ProjectMagic.begin(), ProjectMagic.end(), FBlock.begin());
    writeBE64(FBlock, ph::Version, ProgramVersion);
    const std::uint32_t now = Host().CurrentTime();
    writeBE32(FBlock, ph::Time, now);
    WriteFixedText(FBlock, ph::Name, ph::NameWidth, "Project 1", ph::NameMaxChars);
    FBlock[ph::UserName] = 0;
    // The ID is four random capital letters, seeded from the current time; GetProjectID reads them
    // back as one big-endian 32-bit number.
    std::minstd_rand random(now);
    for (std::size_t i = 0; i < 4; ++i)
        FBlock[ph::ProjectID + i] = static_cast<std::uint8_t>('A' + random() % 26);
    // A block size equal to the header size means the project has no entries.
    SetBlockSize(HeaderSize);
    SyncDeviceCount();
    FModified = false;
}

std::size_t TProject::BlockSize() const { return readBE16(FBlock, ph::BlockSize); }

void TProject::SetBlockSize(std::size_t size) { writeBE16(FBlock, ph::BlockSize, static_cast<std::uint16_t>(size)); }

void TProject::SyncDeviceCount() { FBlock[ph::DeviceCount] = static_cast<std::uint8_t>(FDevices.size()); }

void TProject::StampTime() { writeBE32(FBlock, ph::Time, Host().CurrentTime()); }

std::array<std::uint8_t, TProject::HeaderSize> TProject::GetHeader() const
{
    std::array<std::uint8_t, HeaderSize> header{};
    std::copy_n(FBlock.begin(), HeaderSize, header.begin());
    return header;
}

void TProject::SetHeader(std::span<const std::uint8_t, HeaderSize> header)
{
    // The device count and the block size describe what the project holds; a stale copy of the
    // header must not change them.
    const std::size_t blockSize = BlockSize();
    std::copy(header.begin(), header.end(), FBlock.begin());
    SetBlockSize(blockSize);
    SyncDeviceCount();
    FModified = true;
    // The stamp is written after the copy, so the time inside the given header never survives.
    StampTime();
}

bool TProject::GetProjData(std::uint8_t type, std::vector<std::uint8_t>& out) const
{
    out.clear();
    // Only the used part of the block is searched. The returned offset points at the entry head,
    // and the payload follows it.
    const auto entry = FindEntry(FBlock, HeaderSize, BlockSize(), BlockCapacity, type);
    if (!entry)
        return false;
    const auto begin = FBlock.begin() + static_cast<std::ptrdiff_t>(entry->offset + EntryHeadSize);
    out.assign(begin, begin + static_cast<std::ptrdiff_t>(entry->length));
    return true;
}

std::vector<std::uint8_t> TProject::GetProjData(std::uint8_t type) const
{
    std::vector<std::uint8_t> out;
    // A missing entry and an empty entry both give an empty vector here.
    GetProjData(type, out);
    return out;
}

bool TProject::SetProjData(std::uint8_t type, std::span<const std::uint8_t> payload)
{
    std::size_t freed = 0;
    {
        EntryWalker walker(FBlock, HeaderSize, BlockSize(), BlockCapacity);
        EntryRef entry;
        std::uint8_t key = 0;
        while (walker.Next(entry, key)) {
            if (key == type)
                freed += entry.length + EntryHeadSize;
        }
    }
    // For example, at block size 500, replacing an entry holding 20 bytes with 30 bytes needs 500
    // − 20 + 30 = 510 bytes. The check runs before any byte moves, so a refusal leaves the block
    // intact.
    if (BlockSize() - freed + payload.size() + EntryHeadSize > BlockCapacity) {
        ShowError("Project", "SetProjData", "Project data would exceed 8000 bytes! Unable to apply changes");
        return false;
    }

    std::size_t size = BlockSize();
    for (std::size_t pos = HeaderSize; pos + EntryHeadSize <= size;) {
        const std::size_t n = readBE16(FBlock, pos + 2) + EntryHeadSize;
        // The walk stops at an entry whose stated length runs past the used size, leaving the
        // remaining bytes as they are.
        if (n > size - pos)
            break;
        if (FBlock[pos] == type) {
            std::memmove(FBlock.data() + pos, FBlock.data() + pos + n, size - pos - n);
            // The vacated tail is zeroed, so bytes past the used size stay zero.
            std::fill_n(FBlock.begin() + static_cast<std::ptrdiff_t>(size - n), n, 0);
            size -= n;
        } else {
            // After a removal, pos stays put because the next entry has moved down to it.
            pos += n;
        }
    }

    const std::size_t n = payload.size() + EntryHeadSize;
    // Existing entries are moved up to make room, which puts the new entry first; the capacity
    // check keeps size + n within the block.
    std::memmove(FBlock.data() + HeaderSize + n, FBlock.data() + HeaderSize, size - HeaderSize);
    WriteEntry(FBlock, HeaderSize, type, payload);
    SetBlockSize(size + n);
    StampTime();
    return true;
}

std::string TProject::GetName() const { return ReadFixedText(FBlock, ph::Name, ph::NameWidth); }

void TProject::SetName(std::string_view name)
{
    // The name is changed through a header copy, so SetHeader keeps the size and count and stamps
    // the time.
    auto header = GetHeader();
    WriteFixedText(header, ph::Name, ph::NameWidth, name, ph::NameMaxChars);
    SetHeader(header);
    FModified = true;
}

std::string TProject::GetUserName() const { return ReadFixedText(FBlock, ph::UserName, ph::UserNameWidth); }

std::string TProject::GetFileDate() const
{
    return kvr::diag::CTimeText(kvr::diag::FromSeconds(readBE32(FBlock, ph::Time)));
}

std::int32_t TProject::GetProjectID() const { return static_cast<std::int32_t>(readBE32(FBlock, ph::ProjectID)); }

bool TProject::IsChanged()
{
    bool changed = FModified;
    for (const auto& device : FDevices)
        changed = device->IsChanged() || changed;
    return changed;
}

TDevice* TProject::Device(int index) const
{
    if (index < 0 || index >= DeviceCount())
        return nullptr;
    return FDevices[static_cast<std::size_t>(index)].get();
}

int TProject::AddDevice()
{
    TKVRFI trace("TProject::AddDevice");
    auto device = std::make_unique<TDevice>(DeviceCount());

    // New devices go before the dummy devices, which gather at the end.
    std::size_t place = 0;
    // The new device goes at the first dummy, or at the end when there is none. The limit of 20
    // applies to that position.
    while (place < FDevices.size() && !FDevices[place]->IsDummy())
        ++place;
    if (place >= static_cast<std::size_t>(MaxDevices)) {
        Host().ShowMessage("Maximum number of devices within a project exceeded!", "Error");
        // The device made above is dropped, and the list is unchanged.
        return -1;
    }
    TDevice* added = device.get();
    FDevices.insert(FDevices.begin() + static_cast<std::ptrdiff_t>(place), std::move(device));
    SyncDeviceCount();

    // Every field is written through a header copy and applied in one SetHeader call. The device
    // also gets the project's 4-byte ID.
    const unsigned id = GetFreeDeviceID(1);
    const std::string name = "Device " + std::to_string(id);
    auto header = added->GetHeader();
    writeBE32(header, dh::DeviceID, id);
    WriteFixedText(header, dh::Name, dh::NameWidth, name, dh::NameMaxChars);
    std::copy_n(FBlock.begin() + ph::ProjectID, 4, header.begin() + dh::ProjectID);
    added->SetHeader(header, true);
    added->SetName(name);
    added->SetChipCardID(name);

    added->FFitOptions = FFitOptions;
    FModified = true;
    return static_cast<int>(place);
}

std::shared_ptr<TProject> TProject::Outgoing()
{
    if (std::none_of(FDevices.begin(), FDevices.end(), [](const auto& d) { return d && d->Waits(); }))
        return std::shared_ptr<TProject>(std::shared_ptr<TProject>(), this);
    return Released();
}

std::unique_ptr<TProject> TProject::Released() const
{
    // The private copy constructor copies everything but the devices, because OwnDevices copies as
    // empty. Departed devices are therefore not carried over.
    std::unique_ptr<TProject> copy(new TProject(*this));
    for (const auto& device : FDevices) {
        // An empty device slot stays empty in the copy.
        copy->FDevices.push_back(device ? device->CopyReleased() : nullptr);
        // The tree shows the project's own devices, never a copy's; a copy stamps its edits (the
        // preparation of a save) as the device would.
        if (device) {
            copy->FDevices.back()->FTreeNode = nullptr;
            copy->FDevices.back()->FNoStamp = device->FNoStamp;
        }
    }
    return copy;
}

int TProject::CopyDevice(int index)
{
    TKVRFI trace("TProject::CopyDevice");
    // Hold the source itself: adding may move dummy devices up one place.
    TDevice* source = Device(index);
    if (source == nullptr)
        return -1;
    const int added = AddDevice();
    if (added < 0)
        return -1;

    std::vector<std::uint8_t> copy = source->GetAllData();
    // The source's stored name is wrapped, and WriteFixedText writes it back into the fixed name
    // field.
    const std::string name = "copy from \"" + ReadFixedText(copy, dh::Name, dh::NameWidth) + "\"";
    WriteFixedText(copy, dh::Name, dh::NameWidth, name, dh::NameMaxChars);
    writeBE32(copy, dh::DeviceID, GetFreeDeviceID(1));

    TDevice* device = Device(added);
    // SetAllData replaces everything AddDevice wrote, including its ID, with the source's data
    // under the new name and ID.
    device->SetAllData(copy);
    // The copy sends no global logics.
    device->SetData(stGLAssign, {});
    FModified = true;
    return added;
}

void TProject::DeleteDevice(unsigned index)
{
    TKVRFI trace("TProject::DeleteDevice");
    if (index >= FDevices.size())
        return;
    // The ID is read before the device leaves the list, because the resource, pool and key
    // cleanups below look for it.
    const std::uint32_t deleted = FDevices[index]->GetDeviceID();

    // Links name devices by index: those touching the device go, later indexes move down.
    for (int id = 0; id < kMaxDeviceLinks; ++id) {
        TDeviceLink link;
        if (GetDeviceLink(*this, id, link) == 0)
            continue;
        if (link.SDev == index || link.TDev == index) {
            DeleteDeviceLink(*this, id);
            continue;
        }
        if (link.SDev > index)
            --link.SDev;
        if (link.TDev > index)
            --link.TDev;
        // Every kept link has its option byte reset, whether or not it was renumbered.
        link.Opt = 0;
        SetDeviceLink(*this, id, link);
    }

    // Global resources: the device neither owns one nor subscribes to one any more.
    if (TDevice* first = Device(0)) {
        // The resource IDs come from device 0, read before the erase below. If index 0 is being
        // deleted, that is still the deleted device.
        for (const std::uint8_t id : GetGlobalResourceIDs(*first)) {
            TGlobalResource resource;
            if (GetGlobalResource(*this, id, resource) == 0)
                continue;
            if (resource.Master == deleted || resource.DefaultOwner == deleted) {
                if (resource.Master == deleted)
                    resource.Master = 0;
                if (resource.DefaultOwner == deleted)
                    resource.DefaultOwner = 0;
                SetGlobalResource(*this, resource);
            }
            for (int k = 0; k < resource.Count; ++k) {
                if (resource.Subscribers[static_cast<std::size_t>(k)].DeviceID == deleted) {
                    RemoveGlobalResourceSubscriber(*this, id, k);
                    // Only the first matching subscriber is removed. Removing one shifts the later
                    // entries, so the scan stops there.
                    break;
                }
            }
        }
    }

    if (HasFollowers(*FDevices[index]))
        FDeparted.push_back(std::move(FDevices[index]));
    FDevices.erase(FDevices.begin() + static_cast<std::ptrdiff_t>(index));
    SyncDeviceCount();

    // Global resource keys that sent to the deleted device send nowhere now, and global pools fed
    // by it are removed.
    int slotsDone = 0;
    Host().SetProgress(0);
    // This runs after the erase, so the deleted device is visited only when it was kept aside.
    // Pools are reset on dummy devices too, but resource keys and progress cover only real
    // devices.
    ForEachDevice([&](TDevice& device) {
        TGlobalPoolRecord pool;
        if (GetGlobalPoolLines(device, pool) != 0 && pool.SourceDevice == deleted) {
            pool.SourceDevice = 0;
            SetGlobalPoolLines(device, pool);
        }
        if (device.IsDummy())
            return;
        ClearResourceKeysOfDevice(device, deleted);
        slotsDone += kConsoleModuleSlotCount;
        Host().SetProgress(slotsDone);
    });
    FModified = true;
}

bool TProject::HasFollowers(const TDevice& device)
{
    return std::any_of(device.FBonds.Followers.begin(), device.FBonds.Followers.end(),
                       [](const std::weak_ptr<TDevice>& f) { return !f.expired(); });
}

void TProject::ForEachDevice(const std::function<void(TDevice&)>& visit)
{
    // Departed devices nobody follows any more are destroyed here, before the visit.
    std::erase_if(FDeparted, [](const std::unique_ptr<TDevice>& d) { return !HasFollowers(*d); });
    // Copies of the lists: a visit may delete or add nothing, but keeps the order it found.
    std::vector<TDevice*> devices;
    for (const auto& list : {&FDevices, &FDeparted})
        for (const auto& device : *list)
            devices.push_back(device.get());
    for (TDevice* device : devices)
        visit(*device);
}

int TProject::CountDevices() const
{
    return static_cast<int>(std::count_if(FDevices.begin(), FDevices.end(), [](const auto& d) { return !d->IsDummy(); }));
}

int TProject::IndexOfDevice(std::uint32_t deviceId) const
{
    // Dummy devices are searched as well, and the first match wins.
    for (std::size_t i = 0; i < FDevices.size(); ++i) {
        if (FDevices[i]->GetDeviceID() == deviceId)
            return static_cast<int>(i);
    }
    return -1;
}

unsigned TProject::GetFreeDeviceID(unsigned start) const
{
    std::set<std::uint64_t> used;
    for (const auto& device : FDevices) {
        if (!device->IsDummy())
            used.insert(device->GetDeviceID());
    }
    std::uint64_t r = start;
    // The candidate is the start value, or one past the highest used ID when that is not below
    // start. For example, start 1 with IDs {1, 2, 5} gives 6.
    if (!used.empty() && *used.rbegin() >= r)
        r = *used.rbegin() + 1;
    // Once the candidate is more than 63 past start, the search falls back to the lowest unused ID
    // from 1. For example, start 1 with IDs {1, 70} gives 2.
    if (r > static_cast<std::uint64_t>(start) + 63) {
        r = 1;
        while (used.count(r) != 0)
            ++r;
    }
    return static_cast<unsigned>(r);
}

void TProject::FixDuplicateDeviceIDs(int preferred)
{
    const int count = DeviceCount();
    for (int s = 0; s < count; ++s) {
        for (int t = s + 1; t < count; ++t) {
            TDevice& a = *FDevices[static_cast<std::size_t>(s)];
            TDevice& b = *FDevices[static_cast<std::size_t>(t)];
            // The IDs are read anew on each comparison, so a device renamed earlier is compared by
            // its new ID.
            if (a.IsDummy() || b.IsDummy() || a.GetDeviceID() != b.GetDeviceID())
                continue;
            // The preferred index is renamed when it is part of the pair; otherwise the earlier
            // device of the pair is.
            TDevice& renamed = (preferred == s || preferred == t) ? *FDevices[static_cast<std::size_t>(preferred)] : a;
            renamed.WriteDeviceID(GetFreeDeviceID(1));
        }
    }
}

void TProject::FixLargeDeviceIDs()
{
    for (const auto& device : FDevices) {
        if (!device->IsDummy() && device->GetDeviceID() > 0x10000)
            ChangeDeviceID(device->GetDeviceID(), GetFreeDeviceID(0));
    }
}

void TProject::SetFitOptions(int options)
{
    FFitOptions = options;
    // Departed devices get the options too, and AddDevice passes them on to new devices.
    ForEachDevice([options](TDevice& device) { device.FFitOptions = options; });
}

} // namespace kvr::model
