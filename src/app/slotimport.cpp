/*
 * Reads a device image file into memory and picks slot setup records out of it. Load must succeed
 * before the other calls find anything. FindSlotEntry walks the records after the fixed header;
 * each has a slot byte at offset 0, a big-endian length at offset 2 and the payload from offset 4.
 * SlotRows describes every slot for a list. ImportSlots copies the chosen slots' payloads into a
 * device of the open project.
 */
#include "app/slotimport.h"

#include "app/projectaccess.h"
#include "diagnostics/codepage.h"
#include "diagnostics/fileaccess.h"
#include "kvrdata/byteorder.h"
#include "model/cardrecords.h"
#include "model/device.h"

namespace kvr::app {

namespace {

constexpr std::size_t HeaderSize = model::TDevice::HeaderSize;

} // namespace

std::string SlotImport::Load(const std::string& FileName)
{
    // Cleared first, so a failed load leaves no data from an earlier file.
    FData.clear();
    diag::ReadOnlyFile file(FileName);
    if (!file.IsOpen()) {
        const std::string cause = diag::CannotReadCause(diag::PathText(FileName), file.Kind(), file.Error(), FileName);
        // Falls back to a generic text when no cause can be named.
        return cause.empty() ? std::string("Unable to open file!") : cause;
    }
    const long long length = file.Size();
    if (length <= 0)
        return "Selected file has zero-size!";
    // A file larger than a whole device image is refused before any memory is allocated.
    if (length > static_cast<long long>(model::TDevice::ImageSize))
        return "Selected file is too big for a device file (" + std::to_string(length) + " bytes)!";
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    // A short read counts as failure, and FData stays empty.
    if (file.Read(data) < data.size())
        return "Unable to read from file";
    FData = std::move(data);
    return {};
}

std::optional<std::vector<std::uint8_t>> SlotImport::FindSlotEntry(int Slot) const
{
    if (FData.size() < HeaderSize)
        return std::nullopt;
    const unsigned entries = FData[model::dh::SetupCount];
    std::size_t pos = HeaderSize;
    // The walk stops at the count in the header, when a 4-byte record head no longer fits, or when
    // a length runs past the end. For example, a record at offset H with length 10 has its payload
    // at H+4..H+13, and the next record starts at H+14.
    for (unsigned i = 0; i < entries && pos + 4 <= FData.size(); ++i) {
        const std::size_t length = readBE16(FData, pos + 2);
        if (pos + 4 + length > FData.size())
            break;
        // The first record with this slot number wins.
        if (FData[pos] == Slot)
            return std::vector<std::uint8_t>(FData.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                             FData.begin() + static_cast<std::ptrdiff_t>(pos + 4 + length));
        pos += 4 + length;
    }
    return std::nullopt;
}

std::string SlotRowText(int Slot, const std::optional<std::vector<std::uint8_t>>& Payload)
{
    // For example, slot 3 with a 40-byte payload of type 122 gives "Slot 3 40Bytes, Type 122,
    // Analog I/O". Unknown types show only the size.
    std::string row = "Slot " + std::to_string(Slot);
    if (!Payload)
        return row + " empty";
    row += ' ';
    row += std::to_string(Payload->size());
    row += "Bytes";
    const model::CardRecordView card(*Payload);
    const int type = card.CardType();
    switch (type) {
    case 111: return row + ", Type 111, Digital I/O";
    case 122: return row + ", Type 122, Analog I/O";
    case 123: return row + ", Type 123, Analog In";
    case 222: return row + ", Type 222, Analog I/O";
    case 223: return row + ", Type 223, Analog I/O";
    case 848: return row + ", Type 848-" + std::to_string(card.PortFlags(1)) + ", DSP";
    default: return row;
    }
}

std::vector<std::string> SlotImport::SlotRows() const
{
    std::vector<std::string> rows;
    for (int slot = 0; slot < SlotCount; ++slot)
        rows.push_back(SlotRowText(slot, FindSlotEntry(slot)));
    return rows;
}

// Returns false when there is no project or the device is out of range. A slot the file has no
// record for gets an empty payload, so importing it clears that slot's setup on the device.
bool ImportSlots(ProjectAccess* Project, int Device, const SlotImport& Source, const std::vector<int>& Slots)
{
    if (!Project || Device < 0 || Device >= Project->DeviceCount())
        return false;
    for (int slot : Slots) {
        const std::vector<std::uint8_t> payload = Source.FindSlotEntry(slot).value_or(std::vector<std::uint8_t>{});
        Project->SetSetupData(Device, static_cast<std::uint8_t>(slot), payload);
    }
    return true;
}

} // namespace kvr::app
