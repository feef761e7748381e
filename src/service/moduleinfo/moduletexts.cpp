/*
 * Turns the raw bytes a device returns into the display lines of the maintenance window. It covers
 * a module's status page, with fixed header fields and a task table, and a card's 128-byte
 * information page, with correction tables that depend on the card type. It also builds one-line
 * summaries of modules and card slots. Module kinds are looked up by exact 32-bit value and card
 * types by their code byte; unknown values fall back to a fixed text or to nothing. Multi-byte
 * fields are read big-endian at fixed offsets, and each function that takes a span checks its
 * length before reading them.
 */
#include "service/moduleinfo/moduletexts.h"

#include <cstdio>

#include "diagnostics/platform.h"
#include "kvrdata/byteorder.h"
#include "service/maintenance/mtntypes.h"

namespace kvr::service {

namespace {

using diag::Format;

// Pads with blanks up to the next multiple of ten characters, so the text that follows starts on a
// column boundary: a length of 27 becomes 30, 30 stays 30, and an empty string stays empty.
std::string PadTo10(std::string Text)
{
    Text.resize((Text.size() + 9) / 10 * 10, ' ');
    return Text;
}

// Strips one trailing line feed, the one TimeText appends, so a date can continue a line.
std::string WithoutLineFeed(std::string Text)
{
    if (!Text.empty() && Text.back() == '\n')
        Text.pop_back();
    return Text;
}

// One module kind, keyed by the 32-bit value at status-page offset 6, with its padded display
// text.
struct TKindRow {
    std::uint32_t Kind;
    const char* Line;
};
const TKindRow KindTable[] = {
    {0, "Module : none      "},       {2, "Module : KX730-020 "},         {4, "Module : KX730-010 "},
    {8, "Module : KX730-851 "},       {16, "Module : Monitor   "},        {32, "Module : KX730-012 "},
    {64, "Module : KX730-013 "},      {128, "Module : KX730-026 "},       {256, "Module : KX730-025 "},
    {512, "Module : KX730-011 "},     {1024, "Module : KX730-850 "},      {2048, "Module : Router    "},
    {4096, "Module : KX730-029 "},    {8192, "Module : KX730-014 "},      {0x20000000, "Module : KX730-079 "},
    {0x40000000, "Module : KX730-027 "}, {0x80000000, "Module : KX730-078 "},
};

// Indexed by a task's state byte; any state from 10 up falls outside the table.
const char* const TaskStates[] = {"Running   ", "Ready     ", "Delaying  ", "MailBox   ", "Semaphore ",
                                  "Queue     ", "Fifo      ", "Critical  ", "MailBoxHo ", "Illegal   "};

// Task records start at byte 114 of the status page, 27 bytes each, with at most 64 of them; 114
// is also the least page length StatusPageText accepts.
constexpr std::size_t TaskRecords = 114;
constexpr std::size_t TaskRecordSize = 27;
constexpr std::size_t TasksMax = 64;

// A big-endian 16-bit field read as signed, so a temperature field of 0xFF38 gives -200, shown as
// -2.00.
std::int16_t S16(std::span<const std::uint8_t> P, std::size_t At)
{
    return static_cast<std::int16_t>(kvr::readBE16(P, At));
}

// A correction byte read as signed hundredths of a dB: 0xF6 is -10, shown as -0.10, and 0x19 is
// 25, shown as 0.25.
double CorrAt(std::span<const std::uint8_t> P, std::size_t At)
{
    return static_cast<std::int8_t>(P[At]) / 100.0;
}

} // namespace

// Index 0 is the unknown row with code 0x00; indices 1 to 12 equal their array positions, which
// FindCardIndex relies on.
const std::array<TCardTypeRow, 13> CardTypeTable{{
    {0, 0x00, "unknown    "},
    {1, 0x01, "KX730-111  "},
    {2, 0x32, "KX730-122  "},
    {3, 0x33, "KX730-123  "},
    {4, 0x46, "KX730-222  "},
    {5, 0x66, "KX730-421S "},
    {6, 0x67, "KX730-422S "},
    {7, 0x68, "KX730-424  "},
    {8, 0x64, "KX730-848L "},
    {9, 0x65, "KX730-848M "},
    {10, 0x96, "KX730-851  "},
    {11, 0x0B, "KX730-311  "},
    {12, 0x48, "KX730-223  "},
}};

// The row with index 0 is found like any other but yields null, so code 0x00 counts as no card,
// just like a code absent from the table.
const TCardTypeRow* FindCardCode(std::uint8_t Code)
{
    for (const TCardTypeRow& row : CardTypeTable)
        if (row.Code == Code)
            return row.Index >= 1 ? &row : nullptr;
    return nullptr;
}

const TCardTypeRow* FindCardIndex(int Index)
{
    // Indexes the array directly, which works because each row's Index equals its position.
    return Index >= 1 && Index <= 12 ? &CardTypeTable[static_cast<std::size_t>(Index)] : nullptr;
}

std::string TimeText(std::int64_t Seconds)
{
    // English day and month names in every locale: the user's would come out in another code.
    return diag::CTimeText(diag::FromSeconds(Seconds, true)) + "\n";
}

// Builds the page from the top down: kind and module number, versions and dates, the measurements
// that depend on the kind, overrun counters, the last reset, then the task table. A page shorter
// than 114 bytes, or one with kind 0, yields just the one error line.
std::vector<std::string> StatusPageText(std::span<const std::uint8_t> P, std::uint16_t ModuleNumber)
{
    std::vector<std::string> lines;
    if (P.size() < TaskRecords)
        return {"Module information was not read correctly!"};
    const std::uint32_t kind = kvr::readBE32(P, 6);
    if (kind == 0)
        return {"Module information was not read correctly!"};
    const char* kindLine = "Module : unknown   ";
    // Matches the whole 32-bit value exactly; a kind with several bits set, or one absent from the
    // table, keeps "unknown".
    for (const TKindRow& row : KindTable)
        if (row.Kind == kind)
            kindLine = row.Line;
    lines.push_back(std::string(kindLine) + "     PN: " + std::to_string(ModuleNumber));
    lines.push_back(" ");

    std::string fw = PadTo10(Format("Firmware Version: %2i.%02i.%02i.%02i", P[2], P[3], P[4], P[5]));
    // A date of 0 is left out rather than printed as 1970.
    if (const std::uint32_t date = kvr::readBE32(P, 10))
        fw += "       Date: " + WithoutLineFeed(TimeText(date));
    lines.push_back(fw);
    std::string cfg = PadTo10(Format("Config Version:   %2i.%02i", P[36], P[37]));
    if (const std::uint32_t date = kvr::readBE32(P, 14))
        cfg += "Config Date: " + WithoutLineFeed(TimeText(date));
    lines.push_back(cfg);
    lines.push_back(Format("Hour Meter: %8i", kvr::readBE16(P, 28)));

    // Kinds 0x400, 0x40000000 and 0x80000000 report two RAM voltages in place of the 24 V reading,
    // and kind 8 shows neither.
    const bool ramKinds = kind == 0x400 || kind == 0x40000000 || kind == 0x80000000;
    if (kind != 8 && !ramKinds)
        lines.push_back(Format("V24:        %11.2fV", kvr::readBE16(P, 30) / 1000.0));
    std::string temp = Format("Temp:       %11.2f\xB0"
                              "C",
                              S16(P, 20) / 100.0);
    if (ramKinds)
        temp += Format("     VRamPON:  %5.2fV   VRam:  %5.2fV", kvr::readBE16(P, 80) / 1000.0, kvr::readBE16(P, 82) / 1000.0);
    lines.push_back(temp);

    if (kind == 0x40000000 || kind == 0x80000000) {
        lines.push_back(Format("SerTxOvr: %3X SerRxOvr: %3X", P[32], P[33]));
    } else {
        const std::uint32_t version = kvr::readBE32(P, 2);
        // Bytes 2 to 5 are the firmware version printed above, so reading them as one 32-bit value
        // orders versions. Below 0x05030200 there is no Ethernet counter and 0xFF is shown; below
        // 0x05140900 the counter sits at byte 41; later versions put it at byte 38.
        const unsigned eth = version < 0x05030200 ? 0xFF : version < 0x05140900 ? P[41] : P[38];
        lines.push_back(Format("SerTxOvr: %3X SerRxOvr: %3X CANRxOvr: %3X CANTxOvr: %3X EthRxOvr: %3x", P[32], P[33], P[34],
                               P[35], eth));
    }

    // Byte 22 is the reset cause, used as an index into these texts; 3 and above print as
    // undefined.
    static const char* const Causes[] = {"Reset: External Reset ", "Reset: Watchdog Reset ", "Reset: System Reset   "};
    // Seconds since the last reset are split into days, hours, minutes and seconds: 90061 gives 1
    // day 01 hours 01 minutes 01 seconds.
    const std::uint32_t s = kvr::readBE32(P, 24);
    lines.push_back(std::string(P[22] < 3 ? Causes[P[22]] : "Reset: undefined      ") +
                    Format("%3i days %02i hours %02i minutes %02i seconds ago", static_cast<int>(s / 86400),
                           static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)));
    if (kind == 8)
        lines.push_back(Format("SysFreq: %6dHz Sync1: %6dHz Sync2: %6dHz AudioLink: %3d DSPOK: %3x",
                               static_cast<int>(kvr::readBE32(P, 64)), static_cast<int>(kvr::readBE32(P, 68)),
                               static_cast<int>(kvr::readBE32(P, 72)), P[76], P[77]));
    if (kind == 0x400)
        lines.push_back(Format("MAC address: %02X%02X%02X", P[88], P[89], P[90]));

    lines.push_back(" ");
    lines.push_back("Taskname        Prio State         R.Del  FStack  MStack  Scheds   Ct%");
    // Record t starts at 114 + 27·t, so the third (t = 2) starts at byte 168. The table ends after
    // the 64th record, at a record whose first byte is 0xFF, or where a whole record no longer
    // fits in the page.
    for (std::size_t t = 0; t < TasksMax; ++t) {
        const std::size_t at = TaskRecords + t * TaskRecordSize;
        if (at + TaskRecordSize > P.size() || P[at] == 0xFF)
            break;
        // The name takes up to 15 bytes and stops at a NUL. Byte 15 is the priority and byte 16
        // the state, followed by five big-endian 16-bit fields, the last one in tenths of a
        // percent.
        std::string name;
        for (std::size_t i = 0; i < 15 && P[at + i] != 0; ++i)
            name += static_cast<char>(P[at + i]);
        const std::uint8_t state = P[at + 16];
        // States the table does not name print their number.
        const std::string stateText = state < std::size(TaskStates) ? TaskStates[state] : Format("State %-4u", state);
        lines.push_back(Format("%15s %4d %-12s %6d %7d %7d %7d %5.1f", name.c_str(), P[at + 15], stateText.c_str(),
                               kvr::readBE16(P, at + 17), kvr::readBE16(P, at + 19), kvr::readBE16(P, at + 21),
                               kvr::readBE16(P, at + 23), kvr::readBE16(P, at + 25) / 10.0));
    }
    return lines;
}

// A page shorter than 128 bytes gives no lines at all. The type, serial and revision lines appear
// only for a code FindCardCode accepts; the rest of the general part is always printed.
std::vector<std::string> CardPageText(std::span<const std::uint8_t> P, int Slot, std::int64_t Now)
{
    std::vector<std::string> lines;
    if (P.size() < CardPageSize)
        return lines;
    const std::uint8_t code = P[0];
    if (const TCardTypeRow* row = FindCardCode(code)) {
        lines.push_back("Slot " + std::to_string(Slot));
        lines.push_back(std::string("Cardtype:      ") + row->Name);
        lines.push_back("SN:            " + std::to_string(kvr::readBE32(P, 4)));
        lines.push_back("Hardware rev.: " + std::to_string(P[1]));
    }
    lines.push_back(Format("FA-Number:     %d", kvr::readBE16(P, 2)));
    const std::uint32_t date = kvr::readBE32(P, 8);
    // A date of 0xFFFFFFFF shows the current time from Now instead.
    std::string when = TimeText(date == 0xFFFFFFFFu ? Now : date);
    // TimeText always ends in a line feed, so the last character exists; it becomes a blank here.
    when.back() = ' ';
    lines.push_back("Date:          " + when);
    lines.push_back(Format("Hour Meter:    %d", kvr::readBE16(P, 20)));
    // The free text: from its offset (128 at most) to the page end or a NUL; only lines ended by a
    // line feed are shown.
    std::string text;
    for (std::size_t i = std::min<std::size_t>(P[22], CardPageSize); i < CardPageSize && P[i] != 0; ++i) {
        if (P[i] == '\n') {
            lines.push_back(text);
            text.clear();
        } else {
            text += static_cast<char>(P[i]);
        }
    }
    lines.push_back(" ");
    // Only slots 1 to 8 go on to the correction tables; any other slot ends after the general
    // part.
    if (Slot < 1 || Slot > 8)
        return lines;

    // Prints a heading and then the corrections of channels 0 to 3 from four consecutive bytes
    // starting at From: AD reads bytes 23 to 26, DA bytes 27 to 30.
    auto block = [&](const char* Head, std::size_t From) {
        lines.push_back(Head);
        for (int k = 0; k < 4; ++k)
            lines.push_back(Format("%2i   %5.2f", k, CorrAt(P, From + static_cast<std::size_t>(k))));
    };
    switch (code) {
    case 0x32:
        block("AD  pos.corr (dB)", 23);
        lines.push_back(" ");
        block("DA  neg.corr (dB)", 27);
        lines.push_back(" ");
        lines.push_back("MIC     5     10     15     20     25     30     35     40     45     50");
        // The microphone table has four rows of ten values, with row k at bytes 31 + 10k, so its
        // last value is byte 70.
        for (int k = 0; k < 4; ++k) {
            std::string row = Format("%2i ", k);
            for (int c = 0; c < 10; ++c)
                row += Format("%7.2f", CorrAt(P, 31 + 10 * static_cast<std::size_t>(k) + static_cast<std::size_t>(c)));
            lines.push_back(row);
        }
        break;
    case 0x46:
        block("AD  pos.corr (dB)", 23);
        lines.push_back(" ");
        block("DA  neg.corr (dB)", 27);
        lines.push_back(" ");
        break;
    // Code 0x47 has no row in CardTypeTable, so such a page gets no type line but still gets its
    // AD block.
    case 0x47:
        block("AD  pos.corr (dB)", 23);
        break;
    case 0x48:
        // Each of the two tables interleaves four levels eight bytes apart: AD channel 0 reads
        // bytes 23, 31, 39 and 47, and DA channel 0 reads bytes 27, 35, 43 and 51.
        for (const auto& [head, base] : {std::pair{"AD    15dB     18dB     21dB     24dB", 23}, std::pair{"DA    15dB     18dB     21dB     24dB", 27}}) {
            lines.push_back(head);
            for (int k = 0; k < 4; ++k) {
                const auto at = static_cast<std::size_t>(base + k);
                lines.push_back(Format("%2i   %5.2f    %5.2f    %5.2f    %5.2f", k, CorrAt(P, at), CorrAt(P, at + 8), CorrAt(P, at + 16),
                                       CorrAt(P, at + 24)));
            }
            lines.push_back(" ");
        }
        break;
    default:
        lines.push_back("No additional information available");
        break;
    }
    return lines;
}

// Fewer than 8 bytes give an all-zero header, which FindCardCode treats as no card.
TCardHeader DecodeCardHeader(std::span<const std::uint8_t> D)
{
    TCardHeader h;
    if (D.size() < 8)
        return h;
    h.TypeCode = D[0];
    h.Revision = D[1];
    h.FA = kvr::readBE16(D, 2);
    h.Serial = kvr::readBE32(D, 4);
    return h;
}

std::string ModuleSerialLine(std::span<const std::uint8_t> A, std::uint16_t ModuleNumber)
{
    // Needs at least 8 bytes, since bytes 4 to 7 hold the firmware version, and a type
    // FindModuleType knows; otherwise the line says unknown module.
    const TModuleTypeRow* row = A.size() >= 8 ? FindModuleType(A[0]) : nullptr;
    if (!row)
        return "unknown module";
    // Type 31 shows only its name and number. Every other type also shows byte 1 plus one as its
    // index, so a 0 prints as 1.
    if (A[0] == 31)
        return Format("%s %s    PN: %5i", row->Name, row->Suffix, ModuleNumber);
    return Format("%s %s%-2i   PN: %5i    Firmware version: %i.%i.%i.%i", row->Name, row->Suffix, A[1] + 1, ModuleNumber, A[4],
                  A[5], A[6], A[7]);
}

std::string CarrierSlotLine(std::uint16_t ModuleNumber, std::uint8_t Revision)
{
    // The carrier always appears as slot 9, with the fixed type name and its own module number.
    return Format("\t\tSlot %2i   Type %s   PN %5i    Rev %d", 9, "KX730-851  ", ModuleNumber, Revision);
}

// Slot indices count from 0 and print from 1; a type code FindCardCode rejects gives an empty
// string.
std::string CardSlotLine(int SlotIndex, const TCardHeader& Card)
{
    const TCardTypeRow* row = FindCardCode(Card.TypeCode);
    return row ? Format("\t\tSlot %2i   Type %s   SN %5i    Rev %d", SlotIndex + 1, row->Name, static_cast<int>(Card.Serial),
                        Card.Revision)
               : std::string();
}

} // namespace kvr::service
