// Selector source lists: entries, their logic sources and the adaptation of references.

#include "editors/audio/sourcelists.h"

#include <algorithm>

#include "model/device.h"
#include "model/inserts.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/recordhooks.h"
#include "model/recordtext.h"
#include "model/sourceids.h"
#include "model/sourcenames.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {
// A bit set on an entry's Left or Right reference marks it as a global-pool entry, and Rows then
// names its sources on the pool device.
constexpr std::uint16_t kListPoolMark = 0x8000;
}

// Binds to the device at construction, so Device must name an existing device of Project.
SelectorSourceLists::SelectorSourceLists(TProject& Project, int Device)
    : FProject(Project), FDeviceIndex(Device), FDev(*Project.Device(Device))
{
}

// Count is capped at kListCapacity, so loops over Entries stay inside the array whatever count was
// stored.
TSourceList SelectorSourceLists::Read(int List)
{
    TSourceList list;
    GetSourceList(FDev, List, list);
    list.Count = static_cast<std::uint8_t>(std::min<int>(list.Count, kListCapacity));
    return list;
}

void SelectorSourceLists::Write(int List, const TSourceList& Record)
{
    SetSourceList(FDev, List, Record);
    // The entries are rotary-select logic sources too: their names and places change with it.
    FDev.FLogicSourcesChanged = true;
}

void SelectorSourceLists::Adapt(int A, int B, int Mode)
{
    // Entries past the category own no logic source: their IDs belong to the next category,
    // whose references must not move.
    const auto inCategory = [](int id) { return id == 0 || id == MovePlaceholderID || (id >= kFirstID && id <= kLastID); };
    if (inCategory(A) && inCategory(B))
        AdaptLogics(FDev, A, B, Mode);
}

std::vector<std::string> SelectorSourceLists::ListLabels()
{
    std::vector<std::string> labels;
    for (int list = 0; list < kLists; ++list)
        labels.push_back(Label(list));
    return labels;
}

std::string SelectorSourceLists::Label(int List)
{
    return LabelText(Read(List).Label);
}

// Entries are numbered across all lists in list order, so a list's first ID follows every entry
// before it. With counts 3, 2 and 4, Before(2) is 5 and list 2's first entry gets kFirstID + 5.
// List is capped at kLists, so Total is Before(kLists).
int SelectorSourceLists::Before(int List)
{
    int n = 0;
    for (int list = 0; list < std::min(List, kLists); ++list)
        n += Read(list).Count;
    return n;
}

int SelectorSourceLists::Total()
{
    return Before(kLists);
}

std::string SelectorSourceLists::AvailableText()
{
    return std::to_string(kMaxEntries - Total()) + " entries available";
}

// An entry may be added only within both limits: the total over all lists and the list's own
// capacity.
bool SelectorSourceLists::CanAdd(int List)
{
    return List >= 0 && List < kLists && Total() < kMaxEntries && Read(List).Count < kListCapacity;
}

// An ID past kLastID comes back as 0, which means the entry owns no logic source.
int SelectorSourceLists::EntryID(int List, int Pos)
{
    const int id = kFirstID + Before(List) + Pos;
    return id <= kLastID ? id : 0;
}

// The global pool record names its source device. A 0 there, or a device the project doesn't hold,
// falls back to this device. PoolSelectable is true only when the record resolves to another
// device.
int SelectorSourceLists::PoolDevice()
{
    TGlobalPoolRecord pool;
    GetGlobalPoolLines(FDev, pool);
    const int index = pool.SourceDevice != 0 ? FProject.IndexOfDevice(pool.SourceDevice) : -1;
    return index >= 0 ? index : FDeviceIndex;
}

bool SelectorSourceLists::PoolSelectable()
{
    TGlobalPoolRecord pool;
    GetGlobalPoolLines(FDev, pool);
    const int index = pool.SourceDevice != 0 ? FProject.IndexOfDevice(pool.SourceDevice) : -1;
    return index >= 0 && index != FDeviceIndex;
}

// Each row's device follows the pool mark on its Left reference. Info is set when either side
// carries the mark, with a warning when the list isn't on the global pool.
std::vector<SourceListRow> SelectorSourceLists::Rows(int List)
{
    std::vector<SourceListRow> rows;
    if (List < 0 || List >= kLists)
        return rows;
    const TSourceList list = Read(List);
    const int before = Before(List);
    const int poolDevice = PoolDevice();
    const bool onPool = IsSourceListOnGlobalPool(FDev, List) != 0;
    for (int p = 0; p < list.Count; ++p) {
        const TSourceListEntry& e = list.Entries[static_cast<std::size_t>(p)];
        SourceListRow row;
        row.Pos = std::to_string(p + 1);
        row.Device = (e.Left & kListPoolMark) != 0 ? poolDevice : FDeviceIndex;
        row.Left = GetAudioSourceName(FProject, e.Left, row.Device, false);
        row.Right = GetAudioSourceName(FProject, e.Right, row.Device, false);
        row.Text = LabelText(e.Text);
        row.LeftRef = e.Left;
        row.RightRef = e.Right;
        const int id = kFirstID + before + p;
        row.LogicID = id <= kLastID ? id : 0;
        if (((e.Left | e.Right) & kListPoolMark) != 0)
            row.Info = onPool ? "Global Pool" : "Global Pool (Selector without pool line!)";
        rows.push_back(std::move(row));
    }
    return rows;
}

// Appends a blank entry, stores the list, then adapts references with amInsert at the new entry's
// ID.
int SelectorSourceLists::Add(int List)
{
    if (!CanAdd(List))
        return -1;
    TSourceList list = Read(List);
    const int row = list.Count;
    list.Entries[static_cast<std::size_t>(row)] = {};
    ++list.Count;
    Write(List, list);
    Adapt(EntryID(List, row), 0, amInsert);
    return row;
}

// Row must be an existing row. CanAdd has left room, so shifting rows Row to Count-1 up by one
// stays inside the array, and Row is left blank.
bool SelectorSourceLists::Insert(int List, int Row)
{
    if (!CanAdd(List))
        return false;
    TSourceList list = Read(List);
    if (Row < 0 || Row >= list.Count)
        return false;
    auto at = list.Entries.begin() + Row;
    std::move_backward(at, list.Entries.begin() + list.Count, list.Entries.begin() + list.Count + 1);
    *at = {};
    ++list.Count;
    Write(List, list);
    Adapt(EntryID(List, Row), 0, amInsert);
    return true;
}

// The ID is taken before the shift, and the freed last slot is blanked so no stale entry stays
// past Count.
void SelectorSourceLists::Remove(int List, int Row)
{
    if (List < 0 || List >= kLists)
        return;
    TSourceList list = Read(List);
    if (Row < 0 || Row >= list.Count)
        return;
    const int id = EntryID(List, Row);
    std::move(list.Entries.begin() + Row + 1, list.Entries.begin() + list.Count, list.Entries.begin() + Row);
    --list.Count;
    list.Entries[list.Count] = {};
    Write(List, list);
    Adapt(id, 0, amDelete);
}

// Entries go one at a time from the front, each stored and adapted at the list's first ID. Each
// delete moves the later IDs up, so with IDs 10, 11 and 12, all three deletes run at 10.
void SelectorSourceLists::Clear(int List)
{
    if (List < 0 || List >= kLists)
        return;
    TSourceList stored;
    const bool exists = GetSourceList(FDev, List, stored) == 1;
    TSourceList list = Read(List);
    const int first = EntryID(List, 0);
    while (list.Count > 0) {
        std::move(list.Entries.begin() + 1, list.Entries.begin() + list.Count, list.Entries.begin());
        --list.Count;
        list.Entries[list.Count] = {};
        Write(List, list);
        Adapt(first, 0, amDelete);
    }
    // A list that was never stored stays unstored.
    if (exists) {
        list.Label = {};
        Write(List, list);
    }
}

void SelectorSourceLists::SetLabel(int List, std::string_view Text)
{
    if (List < 0 || List >= kLists)
        return;
    TSourceList list = Read(List);
    model::SetLabel(list.Label, Text);
    Write(List, list);
}

void SelectorSourceLists::SetText(int List, int Row, std::string_view Text)
{
    if (List < 0 || List >= kLists)
        return;
    TSourceList list = Read(List);
    if (Row < 0 || Row >= list.Count)
        return;
    model::SetLabel(list.Entries[static_cast<std::size_t>(Row)].Text, Text);
    Write(List, list);
}

// Both sides become the bare mark, or 0, so any sources chosen before are dropped.
void SelectorSourceLists::SetGlobalPool(int List, int Row, bool On)
{
    if (List < 0 || List >= kLists)
        return;
    TSourceList list = Read(List);
    if (Row < 0 || Row >= list.Count)
        return;
    TSourceListEntry& e = list.Entries[static_cast<std::size_t>(Row)];
    e.Left = e.Right = On ? kListPoolMark : 0;
    Write(List, list);
}

void SelectorSourceLists::Move(int List, int From, int To)
{
    if (List < 0 || List >= kLists)
        return;
    TSourceList list = Read(List);
    if (From < 0 || To < 0 || From >= list.Count || To >= list.Count || From == To)
        return;
    const int f = EntryID(List, From);
    const int t = EntryID(List, To);
    const TSourceListEntry moved = list.Entries[static_cast<std::size_t>(From)];
    // The entries between the two shift one place toward From, and the moved entry lands at To.
    // For example, From 1 and To 3 moves entries 2 and 3 to places 1 and 2.
    if (From < To)
        std::move(list.Entries.begin() + From + 1, list.Entries.begin() + To + 1, list.Entries.begin() + From);
    else
        std::move_backward(list.Entries.begin() + To, list.Entries.begin() + From, list.Entries.begin() + From + 1);
    list.Entries[static_cast<std::size_t>(To)] = moved;
    // With both IDs in range, f's references are swapped onto MovePlaceholderID, f's place is
    // closed, a place is opened at t, and the parked references are put there. The list is stored
    // only after the references have moved.
    if (f != 0 && t != 0) {
        Adapt(f, MovePlaceholderID, amSwap);
        Adapt(f, 0, amRemoveForMove);
        Adapt(t, 0, amInsert);
        Adapt(MovePlaceholderID, t, amInsert);
    } else if (f != 0) {
        // The entry leaves the category: its references go, the later entries move up.
        Adapt(f, 0, amDelete);
    } else if (t != 0) {
        // An entry from past the category takes the place of t; the later ones move down.
        Adapt(t, 0, amInsert);
    }
    Write(List, list);
}

// The copy is appended to ToList, which may be FromList. Its ID is computed before Count grows,
// and references are adapted only when that ID is within kLastID.
bool SelectorSourceLists::Copy(int FromList, int Row, int ToList)
{
    if (FromList < 0 || FromList >= kLists || !CanAdd(ToList))
        return false;
    const TSourceList from = Read(FromList);
    if (Row < 0 || Row >= from.Count)
        return false;
    TSourceList to = Read(ToList);
    const int id = kFirstID + Before(ToList) + to.Count;
    to.Entries[to.Count] = from.Entries[static_cast<std::size_t>(Row)];
    ++to.Count;
    Write(ToList, to);
    if (id <= kLastID)
        Adapt(id, 0, amInsert);
    return true;
}

} // namespace kvr::editors
