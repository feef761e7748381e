#pragma once
// A console module held aside from its device, as the module clipboard holds it: its entry with
// its key records, the fader overbridge above a fader module, and what the module's faders hold
// (their channels with their chains, their fixed inserts). All of it names things of the device by
// number, so it is kept in a copy of the device that follows it (TDevice::Follow): every pass that
// moves or clears references in the device moves or clears them alike.
//
// A cut takes the module out of the consoles and leaves what named it where it stands, in the
// rows that named it (HeldReferences): what names the faders of a cut fader module, with its
// faders' own records, under the numbers of kMovingFaderModule, which no placed module has
// meanwhile; what names the keys of a cut key module, and its pot names, under its module ID,
// which no other module takes meanwhile. So every edit of the device, whichever command makes it,
// carries them along with their rows as it carries any reference: a row removed takes its
// reference with it, a row moved or inserted moves it, and nothing comes back into a row the user
// made. A paste into the same device ends the move: the fader module takes the waiting numbers
// along to its new ones, the key module its ID. A cut that ends otherwise (thrown away, pasted
// into another device) lets them go as Delete Module does. What leaves the program (a save, a
// send, a copy of the device) never holds them: it is the device as Delete Module would leave it.

#include "model/fadernumbers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kvr::model {

class TDevice;

// A cut fader module's faders wait under the numbers of the last module a console can hold, which
// no placed module has while it is out: the logic sources of every fader kind reach that far. A
// new fader module is refused that last place meanwhile; should a placed module take those numbers
// all the same, what named the cut faders goes as the cut would have let it go.
inline constexpr int kMovingFaderModule = kMaxFaderModules - 1;

// What Delete Module clears in a device for a key module that leaves it (the entry as it stands,
// its ID in byte 4): what names its keys, and its pot names.
using KeyModuleRelease = std::function<void(TDevice&, const std::vector<std::uint8_t>& entry)>;

// What a cut left waiting in its device; the device holds it (TDevice::Held) until the move ends.
struct HeldReferences {
    // The faders of kMovingFaderModule are the cut fader module's.
    bool Faders = false;
    // The slot the module was cut from: its waiting faders stand in console order where it stood.
    std::uint8_t Slot = 0;
    // A cut key module's entry as it was cut: its type, module ID and keys. Empty: none.
    std::vector<std::uint8_t> KeyModule;
    KeyModuleRelease Release;
    // The device that holds them; null once the move ended there.
    TDevice* Device = nullptr;

    bool Any() const { return Faders || !KeyModule.empty(); }
    bool HoldsFader(int fader) const;
    // Lets them go in device as Delete Module lets the module go, and fits the device again.
    void LetGoIn(TDevice& device) const;
};

class HeldModule {
public:
    // The keys of a device's setup entries and structures, in the order they stand.
    struct EntryOrder {
        std::vector<std::uint8_t> Setup;
        std::vector<std::uint8_t> Structures;
        bool operator==(const EntryOrder&) const = default;
    };

    HeldModule() = default;
    HeldModule(HeldModule&& other) noexcept = default;
    // Either lets go what a cut held waiting, as Delete Module would.
    HeldModule& operator=(HeldModule&& other) noexcept;
    ~HeldModule();

    // Takes the entry of slot and, when above is given, the entry there (the fader overbridge
    // over a fader module). A cut removes both from the consoles and leaves what named the module
    // waiting in the device; release is how a key module is let go should the cut end elsewhere.
    // Either way the fader modules are numbered anew.
    static HeldModule Take(TDevice& device, std::uint8_t slot, std::optional<std::uint8_t> above, bool cut,
                           const KeyModuleRelease& release = {});

    bool Holds() const { return FOwn != nullptr; }
    // The held entries as they stand now.
    std::vector<std::uint8_t> Entry() const;
    std::optional<std::vector<std::uint8_t>> Overbridge() const;
    // Byte 4 of the held entry: the module ID of a key module.
    void SetModuleID(std::uint8_t id);

    // The device it was taken from, with the configuration it had then.
    bool IsFrom(const TDevice& device) const;
    // A cut not pasted yet whose references wait in device (a key module's ID kept for it there).
    bool WaitsIn(const TDevice& device) const;

    // Writes the entry into the empty slot, and the overbridge into the slot above when asked,
    // and numbers the fader modules anew. Into the device it was taken from, a cut brings back
    // what named it; a copy of a fader module brings what its faders held. A cut pasted anywhere
    // is held as a copy of the one placed from then on.
    void Place(TDevice& device, std::uint8_t slot, bool withOverbridge);

private:
    // Ends a pending cut elsewhere than its device: what waited for it there goes as Delete Module
    // takes it, and the module's own keys no longer name its faders there.
    void LetGoOfMove();

    std::shared_ptr<TDevice> FOwn; // the entries, and the faders' records under kParkedFaderModule
    std::shared_ptr<HeldReferences> FMove; // a pending cut
    EntryOrder FOrder; // of the device a cut was taken from
    std::uint8_t FSlot = 0;
    std::optional<std::uint8_t> FAbove;
    std::uint64_t FConfiguration = 0;
};

} // namespace kvr::model
