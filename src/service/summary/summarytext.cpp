/*
 * Turns the scan results of a project's devices into the rows of the device list and the lines of
 * a summary text. SummaryRow builds one row from a device's header bytes and address. SortModules
 * orders a device's scanned modules through SortMods and KindRank before they are written.
 * SummaryText writes a starred head, a stop note when a run was cut short, and then a section or
 * one status line per device. The module and card lookups fall back to "unknown" (or "#?") for
 * codes missing from their tables, and SummaryFileName proposes a name for saving.
 */
#include "service/summary/summarytext.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace kvr::service {

namespace {

// The text goes through a 256-byte buffer, and snprintf always ends it with a zero, so any longer
// result is cut to 255 characters.
std::string Format(const char* Pattern, auto... Args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, Pattern, Args...);
    return buffer;
}

// Each module kind maps to a long name and to the short text printed just before the position. The
// table is a function-local static, so it is built once, on first use.
const std::map<int, std::pair<const char*, const char*>>& ModuleTable()
{
    static const std::map<int, std::pair<const char*, const char*>> T = {
        {0, {"None", ""}},          {1, {"unknown ", ""}},      {2, {"KX730-020 ", " #F"}}, {3, {"KX730-010 ", " #C"}},
        {4, {"KX730-851 ", " #B"}}, {5, {"Monitor ", ""}},      {6, {"KX730-012 ", " #C"}}, {7, {"KX730-013 ", " #C"}},
        {8, {"KX730-026 ", " #C"}}, {9, {"KX730-025 ", " #C"}}, {10, {"KX730-011 ", " #C"}}, {11, {"KX730-850 ", " #L"}},
        {13, {"KX730-029 ", " #F"}}, {14, {"KX730-014", " #C"}}, {30, {"KX730-079 ", ""}},  {32, {"KX730-078 ", ""}},
        {31, {"KX730-027", ""}}};
    return T;
}

// The order in which module kinds are listed in a device section: a kind's index here is its sort
// rank.
constexpr int KindOrder[] = {11, 3, 10, 6, 14, 7, 9, 8, 2, 13, 4, 5, 0, 1};

// The place of a kind in the order list; kinds not in it follow, by code.
std::int64_t KindRank(int Kind)
{
    const auto it = std::find(std::begin(KindOrder), std::end(KindOrder), Kind);
    if (it != std::end(KindOrder))
        return it - std::begin(KindOrder);
    // Kinds not in the list rank after all listed ones. Subtracting INT32_MIN in 64 bits maps
    // every int to a non-negative offset and keeps their order. For example, kind -1 gives 14 +
    // 2147483647 and kind 12 gives 14 + 2147483660, so both follow kind 1 (rank 13), and -1 comes
    // before 12.
    return static_cast<std::int64_t>(std::size(KindOrder)) + (static_cast<std::int64_t>(Kind) - INT32_MIN);
}

// Prints at least six uppercase hex digits, padded with zeros, e.g. 0x1A2B gives 001A2B.
std::string MacText(unsigned MAC) { return Format("%06X", MAC); }

} // namespace

std::string TDeviceDesc::Name() const
{
    // Copies the fixed-width name field and cuts it at the first zero byte. A name that fills the
    // whole field keeps its full width.
    std::string name(Header.begin() + model::dh::Name, Header.begin() + model::dh::Name + model::dh::NameWidth);
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    return name;
}

void TDeviceDesc::ClearScan()
{
    // The count is reset along with both arrays, so the output loops, which are bounded by
    // ModuleCount and skip cards with serial 0, show nothing of the earlier scan.
    ModuleCount = 0;
    Modules = {};
    CardPages = {};
}

TSummaryRow SummaryRow(const TDeviceDesc& D)
{
    TSummaryRow r;
    r.Device = D.Name();
    // Only model byte 0 and the three panel models get a type name; any other value shows
    // "unknown".
    switch (D.DummyModel()) {
    case 0: r.Type = "KX7300"; break;
    case 27: r.Type = "KX730-027"; break;
    case 78: r.Type = "KX730-078"; break;
    case 79: r.Type = "KX730-079"; break;
    default: r.Type = "unknown"; break;
    }
    // Serial numbers are typed only for frames; every other device shows a dash.
    r.FrameSN = D.IsFrame() ? D.FrameSN : "-";
    r.PowerSN = D.IsFrame() ? D.PowerSN : "-";
    r.Online = D.Online ? "yes" : "no";
    Kvrdata_ns::IPToStr(D.Addr.IP, r.Address);
    // Only the low 24 bits are shown, as three hex bytes, e.g. 0x12A0FF gives 12A0FF.
    r.MacSN = Format("%02X%02X%02X", (D.Addr.MAC >> 16) & 0xFF, (D.Addr.MAC >> 8) & 0xFF, D.Addr.MAC & 0xFF);
    return r;
}

std::string SummaryModuleText(int Kind)
{
    const auto it = ModuleTable().find(Kind);
    // A code missing from the table gives "unknown", without the trailing space that some table
    // names carry.
    return it == ModuleTable().end() ? "unknown" : it->second.first;
}

std::string SummaryModuleShortText(int Kind)
{
    const auto it = ModuleTable().find(Kind);
    return it == ModuleTable().end() ? "#?" : it->second.second;
}

std::string SummaryCardText(int CardType)
{
    static const std::map<int, const char*> T = {{0, "unknown "},     {1, "KX730-111"},    {50, "KX730-122"},
                                                 {51, "KX730-123"},   {70, "KX730-222"},   {72, "KX730-223"},
                                                 {11, "KX730-311"},   {102, "KX730-421S"}, {103, "KX730-422S"},
                                                 {104, "KX730-424"},  {100, "KX730-848L"}, {101, "KX730-848M"},
                                                 {150, "KX730-851"}};
    const auto it = T.find(CardType);
    return it == T.end() ? "unknown" : it->second;
}

bool SortMods(const TScannedModule& A, const TScannedModule& B)
{
    const auto a = KindRank(A.Kind);
    const auto b = KindRank(B.Kind);
    // Modules of equal rank are ordered by position, so two carriers are listed as 1 before 2.
    if (a != b)
        return a < b;
    return A.Position < B.Position;
}

void SortModules(TDeviceDesc& D)
{
    // The clamp keeps a negative or oversized ModuleCount from sorting outside the array.
    const auto n = static_cast<std::ptrdiff_t>(std::clamp<std::int32_t>(D.ModuleCount, 0, SummaryModulesMax));
    std::sort(D.Modules.begin(), D.Modules.begin() + n, SortMods);
}

std::vector<std::string> KX7300ToText(const TDeviceDesc& D)
{
    const auto& h = D.Header;
    std::vector<std::string> l;
    l.push_back("Device " + D.Name());
    l.push_back("  Device type           : KX7300");
    l.push_back("  Device Serial Number  : " + MacText(D.Addr.MAC));
    l.push_back(h[model::dh::FrameType] == 0 ? "  DSP Frame type        : KX730-061" : "  DSP Frame type        : KX730-063");
    l.push_back("  DSP Frame SN          : " + D.FrameSN);
    // The byte holds two counts: the low nibble for the 24V supplies and the high nibble for the
    // 5V ones, e.g. 0x21 gives 1 and 2.
    l.push_back("    KX730-084 (24V)       : " + std::to_string(h[model::dh::PowerSupplies] & 0x0F));
    l.push_back("    KX730-083 ( 5V)       : " + std::to_string(h[model::dh::PowerSupplies] >> 4));
    // The same test as HasPowerFrame decides whether the power frame lines are written.
    if (h[model::dh::Units081] != 0) {
        l.push_back("  Power supply frame SN : " + D.PowerSN);
        l.push_back("    KX730-084 (24V)       : " + std::to_string(h[model::dh::Units081] & 0x0F));
    } else {
        l.push_back("  No extra power supply");
    }
    l.push_back("");
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(D.ModuleCount, 0, SummaryModulesMax));
    for (std::size_t i = 0; i < n; ++i) {
        const TScannedModule& m = D.Modules[i];
        // The position is printed one-based and the address as five zero-padded digits; for kind
        // 4, position 0 and address 42 this gives " #B1 ,     PN 00042".
        l.push_back("  " + SummaryModuleText(m.Kind) +
                    Format("%s%-2d,     PN %05d, Ver %d.%d.%d.%d", SummaryModuleShortText(m.Kind).c_str(), m.Position + 1,
                           m.Address, m.Version[0], m.Version[1], m.Version[2], m.Version[3]));
        // Only carriers at positions 0-2 have their cards read.
        if (m.Kind != 4 || m.Position < 0 || m.Position >= static_cast<std::int32_t>(SummaryCarriersMax))
            continue;
        for (std::size_t slot = 0; slot < SummarySlots; ++slot) {
            const TScannedCard& c = D.CardPages[static_cast<std::size_t>(m.Position)][slot];
            // Serial 0 marks an empty slot. ReadCards also leaves serial 0 for a card of type
            // 0xFF, so such a card is not printed either.
            if (c.SerialNumber == 0)
                continue;
            std::string line = Format("    Slot %02d ", static_cast<int>(slot + 1)) + SummaryCardText(c.CardType);
            // Pads the slot label and card name to 23 characters so that the SN column lines up; a
            // longer name pushes that column to the right.
            if (line.size() < 23)
                line.resize(23, ' ');
            l.push_back(line + Format("SN %05d, Rev %d, FA %d", c.SerialNumber, c.Revision, c.FA));
        }
    }
    return l;
}

std::vector<std::string> PanelToText(const TDeviceDesc& D)
{
    // Only the first module is written. If the scan found none, the default entry prints as kind 0
    // with address 0.
    const TScannedModule& m = D.Modules[0];
    // The model byte is printed as three digits, e.g. 27 gives KX730-027.
    return {"Panel " + D.Name(), Format("  Panel type           : KX730-%03d", D.DummyModel()),
            "  Serial Number        : " + MacText(D.Addr.MAC),
            "  " + SummaryModuleText(m.Kind) +
                Format("             PN %05d, Ver %d.%d.%d.%d", m.Address, m.Version[0], m.Version[1], m.Version[2], m.Version[3])};
}

std::vector<std::string> SummaryText(const TSummaryHead& Head, const std::vector<TDeviceDesc>& Devices,
                                     const std::vector<bool>& NotScanned)
{
    const std::string stars(53, '*');
    std::vector<std::string> l{stars,
                               "Project          : " + Head.Project,
                               "Order Number     : " + Head.Order,
                               "Customer         : " + Head.Customer,
                               "Number of Devices: " + std::to_string(Devices.size())};
    // An index past the end of NotScanned counts as scanned, so an empty vector marks no device.
    const auto skipped = [&](std::size_t k) { return k < NotScanned.size() && NotScanned[k]; };
    if (!NotScanned.empty()) {
        std::string names;
        for (std::size_t k = 0; k < Devices.size(); ++k)
            if (skipped(k))
                names += (names.empty() ? "" : ", ") + Devices[k].Name();
        // The names are joined with commas; if a stop came after every device was scanned, the
        // list reads "none".
        l.push_back("Scan stopped! Not scanned: " + (names.empty() ? std::string("none") : names));
    }
    l.push_back(stars);
    for (std::size_t k = 0; k < Devices.size(); ++k) {
        const TDeviceDesc& d = Devices[k];
        // The not-scanned case is checked first, so a device the stop left out is named as such
        // even if it is offline. Every case ends with a blank line.
        if (skipped(k)) {
            l.push_back(d.Name() + " not scanned (scan stopped)");
        } else if (!d.Online) {
            l.push_back(d.Name() + " not available");
        } else if (d.IsFrame()) {
            const auto s = KX7300ToText(d);
            l.insert(l.end(), s.begin(), s.end());
        } else if (d.IsPanel()) {
            const auto s = PanelToText(d);
            l.insert(l.end(), s.begin(), s.end());
        } else {
            l.push_back(d.Name() + " to do or unknown..");
        }
        l.push_back("");
    }
    return l;
}

std::string SummaryFileName(const std::string& ProjectName)
{
    // Replaces the characters Windows forbids in file names, and control bytes, with an
    // underscore, e.g. "A/B: x" gives "A_B_ x SN.txt".
    std::string name = ProjectName + " SN.txt";
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
            static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return name;
}

} // namespace kvr::service
