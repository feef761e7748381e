#pragma once
// Fader numbers follow the consoles: four per fader module, counted in slot order. What the image
// keeps under a fader number (the fader's assignment with its channel and processing chain, its
// fixed insert point) and what names a fader by its number (its fader start, PFL and fader
// function logic sources, its pre-fader points, keys that load a channel setup to it) belong to
// the fader module, so they follow it whenever the modules are numbered anew.

#include "model/inserts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kvr::model {

class TDevice;

inline constexpr int kFaderStripsPerModule = 4;
inline constexpr int kMaxFaderModules = 10;
// Fader numbers are bytes: the module numbers they can name.
inline constexpr int kFaderModuleSpace = 256 / kFaderStripsPerModule;
// Byte 4 of a fader module just placed (a new or a pasted one): it held no faders before.
inline constexpr std::uint8_t kUnnumberedFaderModule = 0xFF;

// Where each fader number goes: a new number, kGone, or itself.
class FaderRenumbering {
public:
    static constexpr int kGone = -1;

    // Every number stays.
    FaderRenumbering();
    // The modules numbered below oldModules before, of which carried lists each one that is still
    // placed with its old and new number; newModules are placed now. The faders of a module that
    // went are gone, and so are faders of no module before that a module takes now.
    static FaderRenumbering OfModules(int oldModules, int newModules, const std::vector<std::pair<int, int>>& carried);

    // The same, except that the faders of module from go to those of module to (none: kGone).
    FaderRenumbering With(int from, int to) const;

    int To(int fader) const;
    bool Identity() const;

private:
    std::array<int, 256> to_;
};

// Moves every record and reference keyed by a fader number to the fader's new number. Those of a
// fader that is gone go as deleting it does: its records are removed, references to it cleared
// (a logic function drops it from its sources), a key that loads a channel setup to it loads to
// fader 0, none. Writes nothing when no number changes.
void RenumberFaderRecords(TDevice& device, const FaderRenumbering& renumbering);

// What one fader module holds under its fader numbers, carried by the module clipboard.
struct FaderModuleRecords {
    int Module = -1; // the module number they were held under
    std::array<std::vector<std::uint8_t>, kFaderStripsPerModule> Assignments; // stored records; empty: none
    std::array<std::optional<TFixedInsert>, kFaderStripsPerModule> Inserts;
};
FaderModuleRecords TakeFaderModuleRecords(TDevice& device, int module);
// Gives the faders of the module the records. A pre-fader source of the module's own faders
// follows them; an assignment whose channel no longer exists is left as deleting the channel
// leaves it.
void PutFaderModuleRecords(TDevice& device, int module, const FaderModuleRecords& records);

} // namespace kvr::model
