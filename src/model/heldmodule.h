#pragma once
// A console module held aside from its device, as the module clipboard holds it: its entry with
// its key records, the fader overbridge above a fader module, what the module's faders hold (their
// channels with their chains, their fixed inserts) and, for a fader module cut out, what named its
// faders elsewhere in the device. All of it names things of the device by number, so it is kept in
// copies of the device that follow it (TDevice::Follow): every pass that moves or clears
// references in the device moves or clears them alike, and what is held names at a paste what it
// named when it was taken, or nothing.
//
// A cut leaves the device as Delete Module leaves it: no reference to a fader that no longer
// exists stays behind, and nothing names the keys or the pots of a key module that went. What the
// cut took is where a copy of the device as it stood, which follows the device, differs from that
// copy with the module let go as the cut let it go; the passes that delete or move records run on
// the copy too, so each of its records stands where the device's does. A paste into the same device ends the move: each reference the cut took comes
// back at the module's new numbers (its new ID, should another module have taken its own, with
// its pot names and what named its keys without records), wherever that field or list entry
// still holds what the cut left there, whatever else changed in its record; what the user wrote
// there meanwhile stays, and a record deleted meanwhile takes nothing back. The module's records
// and the device's entries stand where they stood. A paste into another device, or into the
// device after its configuration was replaced, brings the entries alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kvr::model {

class TDevice;
class FaderRenumbering;

class HeldModule {
public:
    // The keys of a device's setup entries and structures, in the order they stand.
    struct EntryOrder {
        std::vector<std::uint8_t> Setup;
        std::vector<std::uint8_t> Structures;
        bool operator==(const EntryOrder&) const = default;
    };

    // What Delete Module clears in a device for a key module that leaves it (the entry as it
    // stands, its ID in byte 4): what names its keys, and its pot names.
    using KeyModuleRelease = std::function<void(TDevice&, const std::vector<std::uint8_t>& entry)>;

    // Takes the entry of slot and, when above is given, the entry there (the fader overbridge
    // over a fader module). A cut removes both from the device, and a key module cut leaves it
    // through release; moduleIDs is how many module IDs, of 32 keys each, a key module takes.
    // Either way the fader modules are numbered anew.
    static HeldModule Take(TDevice& device, std::uint8_t slot, std::optional<std::uint8_t> above, bool cut,
                           const KeyModuleRelease& release = {}, int moduleIDs = 1);

    bool Holds() const { return FOwn != nullptr; }
    // The held entries as they stand now.
    std::vector<std::uint8_t> Entry() const;
    std::optional<std::vector<std::uint8_t>> Overbridge() const;
    // Byte 4 of the held entry: the module ID of a key module.
    void SetModuleID(std::uint8_t id);

    // The device it was taken from, with the configuration it had then.
    bool IsFrom(const TDevice& device) const;
    // A cut module not pasted yet: what named its faders, or its keys and pots, waits for it.
    bool Moving() const { return FNamed != nullptr; }

    // Writes the entry into the empty slot, and the overbridge into the slot above when asked,
    // and numbers the fader modules anew. Into the device it was taken from, a fader module
    // brings what its faders held and, after a cut, what named them. The first paste ends a move:
    // the module is held as a copy of the one placed.
    void Place(TDevice& device, std::uint8_t slot, bool withOverbridge);

private:
    // Names its faders again where the device stands as the cut left it; without is the
    // renumbering that lets them go, with the one that gives them their new numbers.
    void BringBackFaderNames(TDevice& device, const FaderRenumbering& without, const FaderRenumbering& with);
    // Names the keys and pots of a key module again, now placed with the module ID in entry.
    void BringBackKeyNames(TDevice& device, const std::vector<std::uint8_t>& entry);

    std::shared_ptr<TDevice> FOwn;   // the entries, and the faders' records under kParkedFaderModule
    // A pending move: the device with the cut faders under kMovingFaderModule, or with what named
    // the cut key module's keys and pots.
    std::shared_ptr<TDevice> FNamed;
    KeyModuleRelease FRelease;
    std::uint8_t FCutModuleID = 0; // a cut key module's ID when it was taken
    int FModuleIDs = 1;            // and how many IDs it takes
    // Where a cut fader module's faders had their records (structures 6 and 35): fader of the
    // module, place among the records.
    std::array<std::vector<std::pair<int, std::size_t>>, 2> FRecordPlaces;
    EntryOrder FOrder; // of the device a cut was taken from
    std::uint8_t FSlot = 0;
    std::optional<std::uint8_t> FAbove;
    std::uint64_t FConfiguration = 0;
};

} // namespace kvr::model
