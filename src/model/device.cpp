/*
 * Keeps a device as one image of ImageSize bytes: a header, then area A of setup entries found by
 * ID, then area B of structures found by type. SetSetupData and SetData remove the old entry,
 * insert the new one at the start of its area, and keep the header's counts, sizes and total in
 * step through SetAreaA and SetAreaB. GetData caches where the last structure it found lies, and
 * every edit clears that cache first. References that a cut left waiting are held in FBonds:
 * CopyReleased and GetAllData let them go only in a copy, and RunReferencePass carries a pass on
 * to every live follower copy. SetChanged stamps the change time unless a NoStampScope stands.
 */
#include "model/device.h"
#include "model/repairchain.h"

#include "diagnostics/kvrinfoformat.h"
#include "kvrdata/byteorder.h"
#include "model/cardrecords.h"
#include "model/dspfitdevice.h"
#include "model/entrylist.h"
#include "model/heldmodule.h"
#include "model/modelhost.h"
#include "model/modelutil.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace kvr::model {

// Indexed by the header's frame-type byte; the number is the slot count GetSlotCount returns.
const std::array<TFrameTypeInfo, 2> FrameTypeTable = {{{"KX730-061", 10}, {"KX730-063", 30}}};

namespace {

constexpr std::size_t MaxEntriesPerArea = 255; // the counts are single header bytes

// While one stands, the device's changes are not stamped.
struct NoStampScope {
    // A count rather than a flag, so scopes nest; SetChanged stamps only while FNoStamp is 0.
    int& count;
    explicit NoStampScope(int& c) : count(c) { ++count; }
    ~NoStampScope() { --count; }
    NoStampScope(const NoStampScope&) = delete;
    NoStampScope& operator=(const NoStampScope&) = delete;
};

// Each record is 32 bytes, so a count of 2 gives 64 bytes, named "Program Bus 1" and "Program Bus
// 2".
std::vector<std::uint8_t> defaultBusRecords(int count)
{
    std::vector<std::uint8_t> records(static_cast<std::size_t>(count) * 32, 0);
    for (int b = 0; b < count; ++b) {
        const std::span<std::uint8_t> record(records.data() + b * 32, 32);
        WriteFixedText(record, 0, 16, "Program Bus " + std::to_string(b + 1), 16);
        record[16] = 0x80; // stereo
        record[17] = 39;   // limiter threshold
        record[18] = 6;    // limiter release
    }
    return records;
}

} // namespace

// A card record is 4 head bytes, 24 per channel (byte 2) and 16 per GPIO (byte 3), a missing byte
// counting as 0: 8 channels and 2 GPIOs give 4 + 192 + 32 = 228.
int CalcCardRecordSize(std::span<const std::uint8_t> record)
{
    const int channels = record.size() > 2 ? record[2] : 0;
    const int gpios = record.size() > 3 ? record[3] : 0;
    return 4 + 24 * channels + 16 * gpios;
}

// Empty when the image can be loaded, else the first reason found. The checks run in order, so
// later ones may rely on the size and frame type being in range.
std::string CheckDeviceImage(std::span<const std::uint8_t> image)
{
    if (image.size() < TDevice::HeaderSize)
        return "the image is shorter than its header";
    if (image.size() > TDevice::ImageSize)
        return "the image is larger than 64000 bytes";
    if (image[dh::FrameType] >= FrameTypeTable.size())
        return "unknown frame type " + std::to_string(image[dh::FrameType]);
    const std::size_t setupSize = readBE16(image, dh::SetupSize);
    const std::size_t structSize = readBE16(image, dh::StructSize);
    const std::size_t total = TDevice::HeaderSize + setupSize + structSize;
    if (total > image.size())
        return "its header announces more bytes than it holds";
    // Strict, as in SetSetupData and SetData: an image using exactly ImageSize bytes is refused as
    // well.
    if (total >= TDevice::ImageSize)
        return "it reaches the size limit of 64000 bytes";
    if (!EntriesFill(image, TDevice::HeaderSize, TDevice::HeaderSize + setupSize, image[dh::SetupCount]))
        return "the setup entries do not fill their area";
    if (!EntriesFill(image, TDevice::HeaderSize + setupSize, total, image[dh::StructCount]))
        return "the structures do not fill their area";
    return {};
}

// Each device gets a new identity from a counter shared by all devices. The image is allocated
// once at full size; edits only move bytes inside it.
TDevice::TDevice(int)
{
    static std::uint64_t last = 0;
    FIdentity = ++last;
    try {
        FImage.assign(ImageSize, 0);
    } catch (const std::bad_alloc&) {
        // The program ends on this; the library only reports it.
        ShowError("TDevice", "TDevice", "Not enough memory!");
        throw;
    }
    InitDevice();
}

// The held set points back at its device; clearing it keeps the set from reaching a destroyed
// device.
TDevice::~TDevice()
{
    if (FBonds.Held)
        FBonds.Held->Device = nullptr;
}

// A new configuration ID; followers and held references belong to the old configuration and are
// dropped.
void TDevice::NewConfiguration()
{
    static std::uint64_t last = 0;
    FConfigurationID = ++last;
    FBonds.Followers.clear();
    // What a cut left waiting went with the old configuration.
    if (FBonds.Held)
        FBonds.Held->Device = nullptr;
    FBonds.Held.reset();
}

// An earlier held set is let go first; a null or empty set is not kept at all.
void TDevice::Hold(std::shared_ptr<HeldReferences> held)
{
    EndHeld(true);
    if (!held || !held->Any())
        return;
    held->Device = this;
    FBonds.Held = std::move(held);
}

// With letGo false the held set is only dropped. With true it is let go in this device without
// stamping, so letting go is no user edit.
void TDevice::EndHeld(bool letGo)
{
    if (!FBonds.Held)
        return;
    // Ended first: the passes that let it go see nothing waiting any more.
    const auto held = std::move(FBonds.Held);
    held->Device = nullptr;
    if (!letGo)
        return;
    const NoStampScope noStamp(FNoStamp);
    held->LetGoIn(*this);
}

// Ends only the faders part; when nothing else waits, the set is dropped without being let go.
void TDevice::EndHeldFaders()
{
    if (!FBonds.Held)
        return;
    FBonds.Held->Faders = false;
    if (!FBonds.Held->Any())
        EndHeld(false);
}

// The copy is marked aside, so ShowTooLarge stays silent for it, and it never stamps. Its cache is
// cleared so no lookup uses an offset found in its earlier image.
void TDevice::CopyImageAside(TDevice& copy) const
{
    copy.FImage = FImage;
    // A copy only holds records; those of a dummy device are held as any other's.
    copy.FImage[dh::DummyDevModel] = 0;
    copy.FFitOptions = FFitOptions;
    copy.FAside = true;
    copy.FNoStamp = 1;
    copy.ClearCache();
}

// Made shared so it can be passed to Follow, which keeps only a weak reference.
std::shared_ptr<TDevice> TDevice::CopyAside() const
{
    auto copy = std::make_shared<TDevice>();
    CopyImageAside(*copy);
    return copy;
}

bool TDevice::Waits() const { return FBonds.Held && FBonds.Held->Any(); }

// The held references are let go in the copy only; this device keeps them waiting. FNoStamp = 1
// keeps the copy's change time as it was.
std::unique_ptr<TDevice> TDevice::CopyReleased() const
{
    std::unique_ptr<TDevice> copy(new TDevice(*this));
    copy->FNoStamp = 1;
    if (Waits()) {
        // What leaves the program writes no fitting report of its own.
        copy->FFitOptions &= ~kFitWriteReport;
        FBonds.Held->LetGoIn(*copy);
    }
    return copy;
}

// Followers are weak references, so a destroyed copy just expires; a device never follows itself.
void TDevice::Follow(const std::shared_ptr<TDevice>& copy)
{
    if (copy && copy.get() != this)
        FBonds.Followers.push_back(copy);
}

// Also drops any follower that has expired.
void TDevice::Unfollow(const TDevice* copy)
{
    std::erase_if(FBonds.Followers, [copy](const std::weak_ptr<TDevice>& f) { return f.expired() || f.lock().get() == copy; });
}

// Only the outermost call, depth 1, goes on to the followers, so a pass that calls
// RunReferencePass on this device again does not run them twice. Each follower's own call carries
// the pass on to its followers.
void TDevice::RunReferencePass(const std::function<void(TDevice&)>& pass)
{
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(FBonds.PassDepth);
    pass(*this);
    if (FBonds.PassDepth > 1)
        return;
    std::erase_if(FBonds.Followers, [](const std::weak_ptr<TDevice>& f) { return f.expired(); });
    // A copy of the list: a pass never adds followers, but it may let one go.
    const auto followers = FBonds.Followers;
    for (const auto& f : followers)
        if (const auto copy = f.lock())
            copy->RunReferencePass(pass);
}

// Counts are single header bytes, sizes big-endian 16-bit header words.
std::size_t TDevice::SetupCount() const { return FImage[dh::SetupCount]; }
std::size_t TDevice::SetupSize() const { return readBE16(FImage, dh::SetupSize); }
std::size_t TDevice::StructCount() const { return FImage[dh::StructCount]; }
std::size_t TDevice::StructSize() const { return readBE16(FImage, dh::StructSize); }

// Count is cut to a byte and size to 16 bits; callers check MaxEntriesPerArea and ImageSize before
// calling.
void TDevice::SetAreaA(std::size_t count, std::size_t size)
{
    FImage[dh::SetupCount] = static_cast<std::uint8_t>(count);
    writeBE16(FImage, dh::SetupSize, static_cast<std::uint16_t>(size));
    writeBE16(FImage, dh::TotalSize, static_cast<std::uint16_t>(UsedSize()));
}

void TDevice::SetAreaB(std::size_t count, std::size_t size)
{
    FImage[dh::StructCount] = static_cast<std::uint8_t>(count);
    writeBE16(FImage, dh::StructSize, static_cast<std::uint16_t>(size));
    writeBE16(FImage, dh::TotalSize, static_cast<std::uint16_t>(UsedSize()));
}

// Shifts the used bytes behind pos + n down and zeroes the freed tail, so bytes past the used part
// stay 0. It reads UsedSize, so it must run before SetAreaA or SetAreaB shrink the sizes; pos + n
// must not pass the used bytes.
void TDevice::RemoveBytes(std::size_t pos, std::size_t n)
{
    const std::size_t used = UsedSize();
    std::memmove(FImage.data() + pos, FImage.data() + pos + n, used - pos - n);
    std::fill(FImage.begin() + static_cast<std::ptrdiff_t>(used - n), FImage.begin() + static_cast<std::ptrdiff_t>(used), 0);
}

// Opens n bytes at pos; the gap keeps stale bytes until WriteEntry fills it. Callers check first
// that the image can hold n more bytes, and call it before the sizes grow, since it reads
// UsedSize.
void TDevice::InsertBytes(std::size_t pos, std::size_t n)
{
    const std::size_t used = UsedSize();
    std::memmove(FImage.data() + pos + n, FImage.data() + pos, used - pos);
}

// FCacheType -1 means nothing is cached.
void TDevice::ClearCache() const
{
    FCacheType = -1;
    FCacheOffset = 0;
    FCacheSize = 0;
}

// Copies aside fail silently; only the device itself shows the message.
void TDevice::ShowTooLarge() const
{
    if (FAside)
        return;
    ShowError("Device", "CheckSize", "Configuration is too large! Unable to apply changes!");
}

// NewConfiguration runs first, so no held set or follower survives the reset.
void TDevice::InitDevice()
{
    NewConfiguration();
    FFitOptions = 0;
    FNoStamp = 0;
    std::fill(FImage.begin(), FImage.end(), 0);
    ClearCache();

    std::memcpy(FImage.data() + dh::Magic, "MPJ2", 4);
    writeBE64(FImage, dh::Version, ProgramVersion);
    SetName("New Device");
    SetChipCardID("New Device");
    FImage[dh::FrameType] = 1;
    // Cleared here after the name edits stamp it, and again at the end after the entry writes
    // below set it.
    FChanged = false;

    // The DSP card of the first group of ten slots.
    const std::uint8_t dspCard[8] = {0x03, 0x50, 0, 0xFE, 0, 0, 0, 0};
    // ID 9 ends in 9 within its ten, so SetSetupData stores these 8 bytes as given, without
    // card-record sizing.
    SetSetupData(9, dspCard);

    // Two program buses.
    FImage[dh::ProgramBusCount] = 2;
    SetData(stBus, defaultBusRecords(2));
    FAudioSourcesChanged = true;

    // Monitor buses 1-6 default to the same left and right sources.
    std::vector<std::uint8_t> monitor(24);
    // Twelve words, two per bus, alternating one source for the left channel and one for the
    // right.
    for (std::size_t i = 0; i < 12; ++i)
        writeBE16(monitor, 2 * i, (i % 2 == 0) ? 0x6002 : 0x6003);
    SetData(stMonitorBus, monitor);

    FImage[dh::AnalogDefaultLevel] = 18;
    FImage[dh::DigitalDefaultLevel] = 21;
    FImage[dh::PowerSupplies] = 0x10;

    FOnline = FOnlineTicks = FOnlineSender = FOnlineSerial = FOnlineModified = 0;
    FLimitExceeded = FLimitReached = 0;

    // Pool 0 named "Pool 1".
    SetData(stOldPoolNames, {});
    std::vector<std::uint8_t> pool(11, 0);
    WriteFixedText(pool, 1, 10, "Pool 1", 10);
    SetData(stPoolNames, pool);

    FChanged = false;
}

std::array<std::uint8_t, TDevice::HeaderSize> TDevice::GetHeader() const
{
    std::array<std::uint8_t, HeaderSize> header{};
    std::copy_n(FImage.begin(), HeaderSize, header.begin());
    return header;
}

std::span<const std::uint8_t, TDevice::HeaderSize> TDevice::Header() const
{
    return std::span<const std::uint8_t, HeaderSize>(FImage.data(), HeaderSize);
}

// FChanged is set whether or not markChanged asks for a stamp; 201 is the header's change code.
void TDevice::SetHeader(std::span<const std::uint8_t, HeaderSize> header, bool markChanged)
{
    // The area counts and sizes describe the entries behind the header; a stale copy of the
    // header must not overwrite them, nor make the frame type unknown.
    std::array<std::uint8_t, 8> areas{};
    std::copy_n(FImage.begin() + dh::SetupCount, areas.size(), areas.begin());
    const std::uint8_t frameType = FImage[dh::FrameType];
    std::copy(header.begin(), header.end(), FImage.begin());
    std::copy(areas.begin(), areas.end(), FImage.begin() + dh::SetupCount);
    if (FImage[dh::FrameType] >= FrameTypeTable.size())
        FImage[dh::FrameType] = frameType;

    CheckDSPResources(FFitOptions);
    FChanged = true;
    if (markChanged)
        SetChanged(201);
}

// The first entry of id counts; false with out empty when there is none.
bool TDevice::GetSetupData(std::uint8_t id, std::vector<std::uint8_t>& out) const
{
    out.clear();
    const auto entry = FindEntry(FImage, HeaderSize, AreaBStart(), SetupCount(), id);
    if (!entry)
        return false;
    const auto begin = FImage.begin() + static_cast<std::ptrdiff_t>(entry->offset + EntryHeadSize);
    out.assign(begin, begin + static_cast<std::ptrdiff_t>(entry->length));
    return true;
}

// The spans point into FImage and stay valid only until the next edit moves its bytes.
std::array<std::span<const std::uint8_t>, 256> TDevice::SetupEntries() const
{
    std::array<std::span<const std::uint8_t>, 256> entries{};
    std::array<bool, 256> seen{};
    EntryWalker walker(FImage, HeaderSize, AreaBStart(), SetupCount());
    EntryRef entry;
    std::uint8_t key = 0;
    while (walker.Next(entry, key)) {
        // The first entry of a key counts, as for GetSetupData.
        if (!std::exchange(seen[key], true))
            entries[key] = std::span<const std::uint8_t>(FImage).subspan(entry.offset + EntryHeadSize, entry.length);
    }
    return entries;
}

std::vector<std::uint8_t> TDevice::GetSetupData(std::uint8_t id) const
{
    std::vector<std::uint8_t> out;
    GetSetupData(id, out);
    return out;
}

// A repeated lookup of the same type reuses the cached offset and length; every edit clears the
// cache, so those stay valid. A miss leaves the cache as it was.
bool TDevice::GetData(std::uint8_t type, std::vector<std::uint8_t>& out) const
{
    out.clear();
    if (FCacheType != type) {
        const auto entry = FindEntry(FImage, AreaBStart(), UsedSize(), StructCount(), type);
        if (!entry)
            return false;
        FCacheType = type;
        FCacheOffset = entry->offset + EntryHeadSize;
        FCacheSize = entry->length;
    }
    const auto begin = FImage.begin() + static_cast<std::ptrdiff_t>(FCacheOffset);
    out.assign(begin, begin + static_cast<std::ptrdiff_t>(FCacheSize));
    return true;
}

std::vector<std::uint8_t> TDevice::GetData(std::uint8_t type) const
{
    std::vector<std::uint8_t> out;
    GetData(type, out);
    return out;
}

// Returns -1 when refused, 0 when the entry was only removed (empty payload), else the stored
// size. For a card record the payload is cut or zero-padded to the size its counts give: 2
// channels and 1 GPIO give 68 bytes, a GPIO card with byte 3 = 2 gives 36.
int TDevice::SetSetupData(std::uint8_t id, std::span<const std::uint8_t> payload)
{
    if (IsDummy())
        return -1;
    ClearCache();

    std::vector<std::uint8_t> cardRecord;
    if (id < 30) {
        FLogicSourcesChanged = true;
        FAudioSourcesChanged = true;
        // I/O card records are always stored with the length their counts give. A GPIO card's
        // byte 2 holds its GPI pull-ups, not a channel count: its length comes from byte 3 alone.
        if (id % 10 < 8 && !payload.empty()) {
            const bool gpio = CardTypeOf(payload) == kCardGPIO;
            const std::size_t gpios = payload.size() > 3 ? payload[3] : 0;
            cardRecord.assign(gpio ? 4 + 16 * gpios : static_cast<std::size_t>(CalcCardRecordSize(payload)), 0);
            std::copy_n(payload.begin(), std::min(payload.size(), cardRecord.size()), cardRecord.begin());
            payload = cardRecord;
        }
    }

    const auto old = FindEntry(FImage, HeaderSize, AreaBStart(), SetupCount(), id);
    const std::size_t freed = old ? old->length + EntryHeadSize : 0;
    if (!payload.empty()) {
        // The check allows at most 254 other entries, so the area holds at most 255 after the
        // insert.
        const std::size_t countAfterRemoval = SetupCount() - (old ? 1 : 0);
        // Both limits are checked before anything changes, so a refused edit keeps the old entry.
        if (UsedSize() - freed + payload.size() + EntryHeadSize >= ImageSize || countAfterRemoval >= MaxEntriesPerArea) {
            ShowTooLarge();
            return -1;
        }
    }

    if (old) {
        RemoveBytes(old->offset, freed);
        SetAreaA(SetupCount() - 1, SetupSize() - freed);
        SetChanged(-static_cast<int>(id));
    }
    if (payload.empty())
        return 0;

    // The new entry goes at the start of area A, so entry order in the area changes with each
    // write.
    const std::size_t n = payload.size() + EntryHeadSize;
    InsertBytes(HeaderSize, n);
    WriteEntry(FImage, HeaderSize, id, payload);
    SetAreaA(SetupCount() + 1, SetupSize() + n);
    FChanged = true;
    SetChanged(-static_cast<int>(id));
    return static_cast<int>(payload.size());
}

// Removes every entry of the type, duplicates included, then inserts one entry at the start of
// area B; false for a dummy device or when it would not fit.
bool TDevice::SetData(std::uint8_t type, std::span<const std::uint8_t> payload)
{
    if (IsDummy())
        return false;
    TKVRFI trace("TDevice::SetData");
    InfoFormatter->Trace(0x2000, "%s : Type = %d, Size = %d", "TDevice::SetData", type, static_cast<int>(payload.size()));
    ClearCache();

    // What removing every entry of the type frees.
    std::size_t freed = 0;
    std::size_t removed = 0;
    {
        EntryWalker walker(FImage, AreaBStart(), UsedSize(), StructCount());
        EntryRef entry;
        std::uint8_t key = 0;
        while (walker.Next(entry, key)) {
            if (key == type) {
                freed += entry.length + EntryHeadSize;
                ++removed;
            }
        }
    }
    if (!payload.empty() &&
        (UsedSize() - freed + payload.size() + EntryHeadSize >= ImageSize || StructCount() - removed >= MaxEntriesPerArea)) {
        ShowTooLarge();
        return false;
    }

    if (removed > 0) {
        std::size_t pos = AreaBStart();
        std::size_t count = StructCount();
        // Walks at most StructCount entries and stops at a length that would run past the used
        // bytes. After a removal pos stays put, because the next entry has moved there.
        for (std::size_t i = StructCount(); i > 0 && pos + EntryHeadSize <= UsedSize(); --i) {
            const std::size_t n = readBE16(FImage, pos + 2) + EntryHeadSize;
            if (n > UsedSize() - pos)
                break;
            if (FImage[pos] == type) {
                RemoveBytes(pos, n);
                SetAreaB(--count, StructSize() - n);
            } else {
                pos += n;
            }
        }
    }

    SetChanged(type);
    if (payload.empty())
        return true;

    const std::size_t n = payload.size() + EntryHeadSize;
    const std::size_t at = AreaBStart();
    InsertBytes(at, n);
    WriteEntry(FImage, at, type, payload);
    SetAreaB(StructCount() + 1, StructSize() + n);
    return true;
}

// Returns 1 and rewrites the total when the used size plus extra stays below ImageSize, else shows
// the message and returns 0; extra may be negative.
int TDevice::CheckSize(int extra)
{
    const long long total = static_cast<long long>(UsedSize());
    if (total + extra < static_cast<long long>(ImageSize)) {
        writeBE16(FImage, dh::TotalSize, static_cast<std::uint16_t>(total));
        return 1;
    }
    ShowTooLarge();
    return 0;
}

// The codes seen here are a structure type, the negated setup ID, 201 for the header and 0 for the
// name.
void TDevice::SetChanged(int code)
{
    // The DSP assignment is rewritten by every fitting run and the old pool names are emptied on
    // every load: neither is a change of the user's.
    if (code == stDSPAssign || code == stOldPoolNames || FNoStamp != 0)
        return;
    FChanged = true;
    writeBE32(FImage, dh::ChangeTime, Host().CurrentTime());
}

// Mirrors the flag into the header's ChangedCopy byte, so the image carries it.
bool TDevice::IsChanged()
{
    FImage[dh::ChangedCopy] = FChanged ? 1 : 0;
    return FChanged;
}

std::vector<std::uint8_t> TDevice::GetAllData()
{
    // What a pending cut left waiting never leaves the program, nor counts in the size checked.
    if (Waits())
        return CopyReleased()->GetAllData();
    // CheckSize rewrites TotalSize first, so the copy below has the current length.
    CheckSize(0);
    const std::size_t total = readBE16(FImage, dh::TotalSize);
    return std::vector<std::uint8_t>(FImage.begin(), FImage.begin() + static_cast<std::ptrdiff_t>(total));
}

bool TDevice::SetAllData(std::span<const std::uint8_t> image)
{
    if (IsDummy())
        return false;
    TKVRFI trace("TDevice::SetAllData");
    if (const std::string reason = CheckDeviceImage(image); !reason.empty()) {
        ShowError("Device", "SetAllData", "The device image is damaged: " + reason);
        return false;
    }
    const std::size_t total = HeaderSize + readBE16(image, dh::SetupSize) + readBE16(image, dh::StructSize);
    // Repairs of an image being read are no edit: the image keeps the change time it was saved or
    // sent with, so a device running it is not shown modified after every open.
    const NoStampScope noStamp(FNoStamp);
    std::copy_n(image.begin(), total, FImage.begin());
    std::fill(FImage.begin() + static_cast<std::ptrdiff_t>(total), FImage.end(), 0);
    ClearCache();
    NewConfiguration();
    FLogicSourcesChanged = true;
    FAudioSourcesChanged = true;

    // One fitting at the end, without the DSP assignment, also for the header write below.
    DeferredFitting deferred(*this);
    RunRepairPasses(*this);
    // A chip card ID left empty takes the name.
    if (GetChipCardID().empty())
        SetChipCardID(ReadFixedText(FImage, dh::Name, dh::NameWidth));
    CheckLoadedImage(*this);
    CheckDSPResources(2);
    CheckSize(0);
    return true;
}

// A dummy device shows its model padded to three digits, model 61 giving "(KX730-061)".
std::string TDevice::GetName() const
{
    std::string name = ReadFixedText(FImage, dh::Name, dh::NameWidth);
    if (IsDummy())
        name += " (KX730-" + ZeroPad(GetDummyDevModel(), 3) + ")";
    return name;
}

void TDevice::SetName(std::string_view name)
{
    if (IsDummy())
        return;
    const std::string oldName = ReadFixedText(FImage, dh::Name, dh::NameWidth);
    const std::string oldChipCard = GetChipCardID();
    WriteFixedText(FImage, dh::Name, dh::NameWidth, name, dh::NameMaxChars);
    SetChanged(0);
    // A chip card ID that followed the name keeps following it.
    const std::size_t n = std::min({oldName.size(), oldChipCard.size(), dh::ChipCardIDWidth});
    if (oldName.compare(0, n, oldChipCard, 0, n) == 0)
        SetChipCardID(ReadFixedText(FImage, dh::Name, dh::NameWidth));
}

std::uint32_t TDevice::GetDeviceID() const { return readBE32(FImage, dh::DeviceID); }

void TDevice::WriteDeviceID(std::uint32_t id) { writeBE32(FImage, dh::DeviceID, id); }

void TDevice::SetRepairMarks(std::uint8_t bits) { FImage[dh::RepairMarks] |= bits; }

// Refused for a dummy device, past the header, or on the area count and size bytes from SetupCount
// to StructCount; an unchanged value leaves the change time alone.
void TDevice::WriteHeaderCount(std::size_t offset, std::uint8_t value)
{
    if (IsDummy() || offset >= HeaderSize || (offset >= dh::SetupCount && offset <= dh::StructCount) ||
        FImage[offset] == value)
        return;
    FImage[offset] = value;
    FChanged = true;
    SetChanged(201);
}

int TDevice::GetDummyDevModel() const { return FImage[dh::DummyDevModel]; }

int TDevice::GetFrameType() const { return FImage[dh::FrameType]; }

// An unknown frame type falls back to the first table entry's slot count.
int TDevice::GetSlotCount() const
{
    const std::size_t frameType = FImage[dh::FrameType];
    return frameType < FrameTypeTable.size() ? FrameTypeTable[frameType].SlotCount : FrameTypeTable[0].SlotCount;
}

std::uint32_t TDevice::GetChangeTime() const { return readBE32(FImage, dh::ChangeTime); }

std::string TDevice::GetChipCardID() const { return ReadFixedText(FImage, dh::ChipCardID, dh::ChipCardIDWidth); }

// Goes through a header copy and SetHeader, so the area bytes stay protected and the change is
// stamped.
void TDevice::SetChipCardID(std::string_view text)
{
    if (IsDummy())
        return;
    auto header = GetHeader();
    WriteFixedText(header, dh::ChipCardID, dh::ChipCardIDWidth, text, dh::ChipCardIDWidth);
    SetHeader(header, true);
}

} // namespace kvr::model
