#pragma once
// Typed accessors of fader channels, faders and input pools (TDevice::AddFaderChannel and its
// family), the fader-channel display name, and the renumbering of fader modules.

#include "model/faderchannels.h"
#include "model/fadermoduletypes.h"
#include "model/fadernumbers.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::model {

class TDevice;

// The new number, or 255 when every number is used.
int AddFaderChannel(TDevice& device);
void InsertFaderChannel(TDevice& device, int position);
// 1 and the channel, or 0 with out.Number = 0.
int GetFaderChannel(TDevice& device, int number, TFaderChannel& out);
int GetFaderChannelByIndex(TDevice& device, int position, TFaderChannel& out);
void SetFaderChannel(TDevice& device, int number, const TFaderChannel& record);
// Removes the channel and clears or redirects everything that refers to it.
void DeleteFaderChannel(TDevice& device, int number);
void MoveFaderChannel(TDevice& device, int from, int to);
int GetFreeFaderChannelNumber(TDevice& device);

// 1 and the fader's assignment, or 0 with a zeroed record whose Fader is the fader.
int GetFader(TDevice& device, int fader, TFader& out);
void SetFader(TDevice& device, int fader, const TFader& record);
void MoveFaderFunction(TDevice& device, int fader, int from, int to);

// The faders of a device are walked in two ways, and only here: as an edit sees them, and as
// they stand on the consoles. Nothing else reads the fader count (header byte 67).
//
// Every fader an edit of the device reaches, in console order: the placed ones and the faders of
// a cut fader module waiting for its paste, where the module stood; in a copy aside, the held
// module's own. Edits, and what tells which channels or chains the faders hold, go through it (or
// EditFaders), so that a held module's faders count as placed ones do.
std::vector<int> EditedFaders(const TDevice& device);
bool IsEditedFader(const TDevice& device, int fader);
// The faders placed on the consoles, 0 .. count - 1: what lists the strips a user sees, and
// what the fitting places. A cut module's waiting faders are not among them.
int PlacedFaderCount(const TDevice& device);
std::vector<int> PlacedFaders(const TDevice& device);
// Gives edit the assignment of every fader EditedFaders names, in the device and in the copies
// aside that follow it, and writes back those it changed (edit returns true).
void EditFaders(TDevice& device, const std::function<bool(TFader&)>& edit);

void SetPoolName(TDevice& device, int pool, std::string_view name);
// The name cut to 7 characters.
int GetPoolName(TDevice& device, int pool, std::string& out);
// The 10 name bytes without trailing blanks and zero bytes.
int GetPoolNameStr(TDevice& device, int pool, std::string& out);

// Module types of fader modules (20, 21, 29) and of fader overbridges (23, 28).

void RemoveFaderModule(TDevice& device, int moduleSlot);
// Numbers the fader modules in console and slot order; what the faders held follows them. Returns
// where each fader number went. cut is the number of a fader module just cut from the consoles:
// what its faders held waits under the numbers of kMovingFaderModule (see HeldModule).
FaderRenumbering RenumberFaderModules(TDevice& device, std::optional<int> cut = std::nullopt);

// Display name: the long label when the channel has one, else its short name; at most 16
// characters without trailing blanks; empty when the channel does not exist.
std::string GetFaderChannelName(TDevice& device, int number);
// GetFaderChannelName of every number a channel record holds, by number (empty for the others),
// with the channel and label lists read once.
using FaderChannelNameTable = std::array<std::string, 256>;
FaderChannelNameTable FaderChannelNames(TDevice& device);
void SetFaderChannelName(TDevice& device, int number, std::string_view name);

} // namespace kvr::model
