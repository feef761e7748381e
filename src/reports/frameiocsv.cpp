/*
 * Writes one device as semicolon-separated lines for a spreadsheet. Export walks the device in a
 * fixed order: name and fader count, the card slot table with its channel and GPIO rows, buses and
 * clean feeds, internal audio sources, physical inputs and outputs, and finally the fader
 * channels. The order matters: SlotRows records each slot's card type in CardTypes, and
 * FaderChannels later reads it to name source addresses, while MuteNames is filled at the start
 * for the fader rows' mute lists. Every line goes through CSVLine, which trims it and pads it to
 * at least 11 separators. WriteFrameIOCSV joins the lines, converts the text for readers and
 * writes the whole file in one call.
 */
#include "reports/frameiocsv.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics/codepage.h"
#include "kvrdata/byteorder.h"
#include "model/atomicfile.h"
#include "model/cardrecords.h"
#include "model/cardtypetable.h"
#include "model/channelname.h"
#include "model/device.h"
#include "model/faderaccess.h"
#include "model/faderchannels.h"
#include "model/logicaccess.h"
#include "model/outputfunctions.h"
#include "model/project.h"
#include "model/slottablecolumns.h"
#include "model/sourcenames.h"
#include "model/summingbuses.h"
#include "reports/channeltexts.h"
#include "reports/srcchoices.h"

namespace kvr::reports {

namespace {

// 'Text', built in place: "'" + a string makes GCC see an overlapping copy that is not there.
std::string Quoted(const std::string& Text)
{
    std::string quoted(1, '\'');
    quoted += Text;
    quoted += '\'';
    return quoted;
}

// A name between apostrophes, as one field.
std::string QuotedField(const std::string& Text) { return CSVField(Quoted(Text)); }

// Each line is padded to 11 separators, so every row has at least 12 fields.
constexpr int kMinSemicolons = 11;
// Fader channels 1 to 149 inclusive are queried; those the device does not hold are skipped.
constexpr int kFirstFaderChannel = 1;
constexpr int kLastFaderChannel = 149;

// Only the low 16 bits are printed, so at most four hex digits fit the buffer; 24576 gives "6000",
// or "6000" in either case.
std::string Hex4(int Id, bool Upper)
{
    char text[8];
    std::snprintf(text, sizeof text, Upper ? "%04X" : "%04x", Id & 0xFFFF);
    return text;
}

// The model number of a DSP card's sub-type; empty for sub-types without one.
std::string DSPModel(int SubType)
{
    // Sub-types 0 to 4 map through this table to a card type key whose column 3 text is the model
    // number; sub-type 1, for example, looks up key 10, and any other sub-type gives an empty
    // text.
    static constexpr int keys[] = {2, 10, 6, 9, 12};
    return SubType >= 0 && SubType < 5 ? model::GetCardTypeText(keys[SubType], 3) : std::string();
}

template <std::size_t N>
std::string Text(const std::array<char, N>& Label)
{
    // The label ends at its first NUL; a label that fills all N characters without one is taken
    // whole.
    return std::string(Label.begin(), std::find(Label.begin(), Label.end(), '\0'));
}

class Export {
public:
    // Index keeps the device number for the source-name lookups, which take the project and the
    // device together.
    Export(model::TProject& Project, int Device) : P(Project), D(*Project.Device(Device)), Index(Device) {}

    std::vector<std::string> Lines()
    {
        const auto header = D.GetHeader();
        // The five mute logic names are read once here, before FaderChannels joins them into each
        // row's mute list.
        for (int i = 0; i < 5; ++i)
            MuteNames[static_cast<std::size_t>(i)] = model::GetMuteLogicName(D, i);
        Add("Device:;" + CSVField(" " + D.GetName()));
        Add("FaderCount :;" + std::to_string(model::PlacedFaderCount(D)));
        Add("");
        Add("DSP frame configuration");
        std::string titles;
        // The first 12 slot table captions head the slot rows, followed by an empty field and the
        // route information column.
        for (std::size_t c = 0; c < 12; ++c)
            titles += std::string(model::SlotTableColumns[c].Caption) + ";";
        Add(titles + ";Route Info");
        // The slot rows must come before FaderChannels, because they fill CardTypes.
        for (int s = 0; s < D.GetSlotCount(); ++s)
            SlotRows(s);
        Add(";");
        Add("Bus;Talk Condition 1; Talk Condition 2;Source");
        BusRows(header);
        Add("");
        Add("Internal audio sources");
        Add("");
        Add("Name; ID (hex); ID (dec);");
        Add("PFL L;0x6000; 24576");
        Add("PFL R;0x6001; 24577");
        InternalSources(header);
        Add("End of list");
        Add("");
        Physical("Physical inputs", false);
        Physical("Physical outputs", true);
        Add("Ch-Nr.;Name;Source;Source-Addr;M/S;CF;Monitor L;Monitor R;Pool;Faderstart Level;"
            "On Start;Auto Off;ReadySig;Mute Condition;Fader function;Timer reset;Voice;PGM1 Logic;"
            "Mute functions");
        FaderChannels();
        // Out is moved out, so one Export serves one call of Lines.
        return std::move(Out);
    }

private:
    // Every line is trimmed and padded by the line rule before it is kept.
    void Add(std::string_view Line) { Out.push_back(CSVLine(Line)); }
    // Source names as fields (the names hold labels).
    std::string AudioName(int Id) { return model::GetAudioSourceName(P, Id, Index, false); }
    std::string Audio(int Id) { return CSVField(AudioName(Id)); }
    std::string Logic(int Id) { return CSVField(model::GetLogicSourceName(P, Id, Index)); }

    // The start of channel row i of a slot: number and group, model number, then nothing.
    std::string RowStart(int Slot, int Row, int Type, const std::string& Model)
    {
        // Each channel row starts with two fields: the first row of slot 3 gives "4;<card type
        // text>;", the second ";<model number>;", and the rest ";;".
        if (Row == 0)
            return std::to_string(Slot + 1) + ";" + model::GetCardTypeText(Type, 0) + ";";
        if (Row == 1)
            return ";" + Model + ";";
        return ";;";
    }

    void SlotRows(int Slot)
    {
        // An empty setup record means the slot holds no card.
        const std::vector<std::uint8_t> record = D.GetSetupData(static_cast<std::uint8_t>(Slot));
        model::TCardRecord card;
        model::DecodeCardRecord(record, card);
        const int type = card.CardType;
        // Slot card types by slot number, for the fader channels' source addresses.
        CardTypes[static_cast<std::size_t>(Slot + 1)] = record.empty() ? 0 : type;
        const std::string number = std::to_string(Slot + 1) + ";";
        // Slots 8, 18, 28 and so on, every index ending in 8, are written as Controller whatever
        // their record holds.
        if (Slot % 10 == 8) {
            Add(number + "Controller");
            return;
        }
        if (record.empty()) {
            Add(number + "None;");
            return;
        }
        if (IsAudioCard(type)) {
            const std::string modelText = model::GetCardTypeText(type, 3);
            for (std::size_t i = 0; i < card.Channels.size(); ++i)
                Add(RowStart(Slot, static_cast<int>(i), type, modelText) + ChannelFields(card.Channels[i], type));
            // The GPIOs the record holds after its channels.
            if (static_cast<int>(card.Channels.size()) == model::CardRecordView(record).ChannelCountByte()) {
                for (std::size_t k = 0; k < card.GPIOs.size(); ++k) {
                    // Even GPIOs are inputs and odd ones outputs; an input puts its address in the
                    // third field and an output in the fourth, and both put the label in the
                    // sixth.
                    const bool output = k % 2 == 1;
                    const std::string address =
                        model::GetChannelName(model::MakeChannelID(Slot, static_cast<int>(k), output ? 192 : 64), type, false);
                    const std::string label = CSVField(GPIOLabel(card.GPIOs[k]));
                    Add(output ? ";;;" + address + ";;" + label : ";;" + address + ";;;" + label);
                }
            }
        } else if (type == model::kCardGPIO) {
            const std::string modelText = model::GetCardTypeText(type, 3);
            const model::CardRecordView view(record);
            for (int k = 0; k < view.StoredGPIOs(); ++k) {
                // On the GPIO card only every fourth GPIO (0, 4, 8, ...) is an input; inputs take
                // the third field, outputs the fourth, and the label falls in the sixth for both.
                const bool input = k % 4 == 0;
                const std::string address = model::GetChannelName(model::MakeChannelID(Slot, k, input ? 64 : 192), type, false);
                Add(RowStart(Slot, k, type, modelText) + (input ? address + ";;;" : ";" + address + ";;") +
                    CSVField(view.GPIOLabel(k)));
            }
        } else if (type == model::kCardDSP) {
            const int sub = card.DSPVariant();
            const std::string modelText = DSPModel(sub);
            // Sub-types 0 and 1 write no channel rows, only the two closing DSP rows.
            if (sub != 0 && sub != 1) {
                for (std::size_t i = 0; i < card.Channels.size(); ++i) {
                    const model::TChannelEntry& ch = card.Channels[i];
                    const std::string a = Quoted(model::GetChannelName(ch.ID, type, false));
                    const std::string v = std::to_string(ChannelLevel(ch));
                    const std::string rest = std::string(MonoStereoText(ch.ID)) + ";" + CSVField(ChannelLabelText(ch)) + ";";
                    Add(RowStart(Slot, static_cast<int>(i), type, modelText) +
                        (IsOutput(ch.ID) ? ";" + a + ";" + rest + v + " dBFS = 0dBint;"
                                         : a + ";;" + rest + "0dBint = " + v + "dBFS;"));
                }
            }
            Add(std::to_string(Slot + 1) + ";DSP");
            // Without a model number this is an empty line, which the line rule turns into 11 bare
            // separators.
            Add(modelText.empty() ? std::string() : ";" + modelText + ";");
        }
    }

    static std::string GPIOLabel(const std::array<std::uint8_t, 16>& Entry)
    {
        // A GPIO label is at most 16 bytes and ends at its first zero byte.
        return std::string(Entry.begin(), std::find(Entry.begin(), Entry.end(), std::uint8_t{0}));
    }

    std::string ChannelFields(const model::TChannelEntry& Ch, int Type)
    {
        const bool output = IsOutput(Ch.ID);
        const int v = ChannelLevel(Ch);
        const std::string V = std::to_string(v);
        const int flags = Ch.Option;
        std::string level;
        std::string digital = ";";
        // Card type 111 describes its digital format in the flag byte; every other audio card is
        // given analog levels in dBu.
        if (Type == 111) {
            level = output ? V + " dBFS = 0dBint" : "0dBint = " + V + "dBFS";
            if (output) {
                // For outputs, bit 0x80 selects SP/DIF over AES/EBU, bit 0x10 Consumer over Pro,
                // and a nonzero low two bits add the word length field.
                digital = (flags & 0x80) ? "SP/DIF;" : "AES/EBU;";
                digital += (flags & 0x10) ? "Consumer;" : "Pro;";
                if ((flags & 3) != 0)
                    digital += std::string(WordLengthText(flags)) + ";";
            } else {
                // For inputs, bit 0x20 picks the second SRC choice, bit 0x04 SP/DIF, two fields
                // stay empty, and bit 0x08 gives Yes.
                digital = std::string(SRCChoices[(flags & 0x20) ? 1 : 0]) + ";";
                digital += (flags & 0x04) ? "SP/DIF;" : "AES/EBU;";
                digital += ";;";
                digital += (flags & 0x08) ? "Yes;" : "No;";
            }
        } else {
            // Analog cards: +24 dBu on the 223, +18 on the others.
            const std::string dBu = std::to_string(v + (Type == 223 ? 24 : 18));
            level = output ? "0dBint = " + V + "dBFS =" + dBu + "dBu" : dBu + "dBu = " + V + "dBFS = 0dBint";
        }
        const std::string a = Quoted(model::GetChannelName(Ch.ID, Type, false));
        const std::string rest =
            std::string(MonoStereoText(Ch.ID)) + ";" + CSVField(ChannelLabelText(Ch)) + ";" + level + ";" + digital;
        // The quoted address goes in the fourth field for an output and in the third for an input,
        // matching the column titles.
        return output ? ";" + a + ";" + rest : a + ";;" + rest;
    }

    void BusRows(const std::array<std::uint8_t, model::TDevice::HeaderSize>& Header)
    {
        const int programs = Header[model::dh::ProgramBusCount];
        const std::vector<std::uint8_t> buses = D.GetData(model::stBus);
        // Only whole records are read; a buffer of two and a half records gives two rows.
        for (std::size_t i = 0; (i + 1) * model::kBusRecordSize <= buses.size(); ++i) {
            const auto record = std::span(buses).subspan(i * model::kBusRecordSize, model::kBusRecordSize);
            const model::TBusRecord bus = model::DecodeBusRecord(record);
            const int n = static_cast<int>(i);
            // The two talk condition sources are read big-endian at bytes 24 and 26; the first
            // ProgramBusCount records are Program 1, 2, ..., the rest Aux 1, 2, ....
            Add(CSVField(Text(bus.Label)) + ";" + Logic(readBE16(record, 24)) + ";" + Logic(readBE16(record, 26)) + ";" +
                (n < programs ? "Program " + std::to_string(n + 1) : "Aux " + std::to_string(n - programs + 1)));
        }
        for (int c = 0; c < Header[model::dh::CleanFeedCount]; ++c) {
            model::TBusRecord feed;
            // Clean feeds that cannot be read are left out of the table.
            if (model::GetCleanFeed(D, c, feed) == 0)
                continue;
            model::TFaderChannel channel;
            const std::string source =
                model::GetFaderChannel(D, feed.FaderChannel, channel) != 0 ? Audio(channel.Source) : Audio(0);
            Add(CSVField(Text(feed.Label)) + ";" + Logic(feed.Logic1) + ";" + Logic(feed.Logic2) + ";" + source + ";");
        }
    }

    // A source row; a name of "None" is left out unless the row is always written.
    void SourceRow(int Id, bool Always = false)
    {
        const std::string name = AudioName(Id);
        // Unnamed sources would fill the list with "None", so they are dropped except for rows
        // that must always appear.
        if (name == "None" && !Always)
            return;
        Add(CSVField(name) + ";0x" + Hex4(Id, true) + ";" + std::to_string(Id));
    }
    // A pair's rows: the ID (with the stereo bit when stereo) and, when stereo, the right one.
    void PairRows(int Id, bool Stereo)
    {
        // With 2 program buses, aux 0 is 0x4080; stereo adds 0x2000, giving rows 0x6080 and
        // 0x6081.
        const int id = Id + (Stereo ? 0x2000 : 0);
        SourceRow(id);
        if (Stereo)
            SourceRow(id + 1);
    }

    void InternalSources(const std::array<std::uint8_t, model::TDevice::HeaderSize>& Header)
    {
        const int programs = Header[model::dh::ProgramBusCount];
        const int auxes = Header[model::dh::AuxBusCount];
        for (int n = 0; n < programs + auxes; ++n) {
            model::TBusRecord bus;
            const bool stereo = model::GetBus(D, n, bus) != 0 && bus.IsStereo();
            // Program bus n uses 0x4002 + 2n and aux bus m uses 0x4080 + 2m.
            PairRows(n < programs ? 0x4002 + 2 * n : 0x4080 + 2 * (n - programs), stereo);
        }
        for (int id = 0x6200; id <= 0x620B; ++id)
            SourceRow(id);
        for (int id = 0x6280; id <= 0x628B; ++id)
            SourceRow(id);
        // These two IDs are written even when they are named None.
        SourceRow(0x62C0, true);
        SourceRow(0x62C1, true);
        // Each ID from 0x4300 to 0x43FE is tried on its own, and only named ones are kept.
        for (int id = 0x4300; id <= 0x43FE; ++id)
            SourceRow(id);
        for (int c = 0; c < Header[model::dh::CleanFeedCount]; ++c) {
            model::TBusRecord feed;
            const bool stereo = model::GetCleanFeed(D, c, feed) != 0 && feed.IsStereo();
            // Clean feed c uses 0x4400 + 2c, and fixed processing p below uses 0x4800 + 2p, both
            // with the same stereo rule.
            PairRows(0x4400 + 2 * c, stereo);
        }
        for (int p = 0; p < Header[model::dh::FixedProcCount]; ++p) {
            model::TFixedProcessing processing;
            const bool stereo = model::GetFixedProcessing(D, p, processing) != 0 && processing.IsStereo();
            PairRows(0x4800 + 2 * p, stereo);
        }
        for (const int f : model::PlacedFaders(D)) {
            for (const int j : {2 * f, 2 * f + 1}) {
                // Fader 3 gives 0x6A06 "PreFader4 L" and 0x6A07 "PreFader4 R"; these rows bypass
                // SourceRow, so they are never dropped as None.
                const int id = 0x6A00 + j;
                Add("PreFader" + std::to_string(j / 2 + 1) + (j % 2 == 0 ? " L;" : " R;") + "0x" + Hex4(id, true) + ";" +
                    std::to_string(id));
            }
        }
    }

    void Physical(const char* Title, bool Outputs)
    {
        Add(Title);
        Add("");
        Add("Name; ID (hex); ID (dec);");
        for (int s = 0; s < D.GetSlotCount(); ++s) {
            // Controller slots, undecodable records and cards that are neither audio nor DSP add
            // no rows.
            if (s % 10 == 8)
                continue;
            model::TCardRecord card;
            if (!model::DecodeCardRecord(D.GetSetupData(static_cast<std::uint8_t>(s)), card) ||
                !(IsAudioCard(card.CardType) || card.IsDSP()))
                continue;
            for (const model::TChannelEntry& ch : card.Channels) {
                if (IsOutput(ch.ID) != Outputs)
                    continue;
                char label[32];
                // The label is padded to 16 columns; the buffer cuts anything longer than 31
                // characters.
                std::snprintf(label, sizeof label, "%-16s", ChannelLabelText(ch).c_str());
                char ids[32];
                // The ID is written twice, in four lower-case hex digits and in decimal.
                std::snprintf(ids, sizeof ids, ";0x%04x;%d", ch.ID, ch.ID);
                Add(CSVField(label) + ids);
            }
        }
        Add("End of list");
        Add("");
    }

    void FaderChannels()
    {
        for (int n = kFirstFaderChannel; n <= kLastFaderChannel; ++n) {
            model::TFaderChannel ch;
            if (model::GetFaderChannel(D, n, ch) == 0)
                continue;
            // Bit 0x20 of the pool flags marks a stereo channel, whose source names both IDs
            // joined by " + ".
            const bool stereo = (ch.PoolFlags & 0x20) != 0;
            std::string source = AudioName(ch.Source);
            if (stereo)
                source += " + " + AudioName(ch.Source + 1);
            std::string address = "'None'";
            // A source with bit 0x4000 is written as its hex number; another nonzero source is
            // named with the card type recorded for its slot, taken from bits 8 to 12; source 0
            // stays 'None'.
            if (ch.Source & 0x4000) {
                char text[16];
                std::snprintf(text, sizeof text, "0x%4X", ch.Source);
                address = Quoted(std::string(text));
            } else if (ch.Source != 0) {
                const int slotNumber = (ch.Source >> 8) & 0x1F;
                address = Quoted(model::GetChannelName(ch.Source, CardTypes[static_cast<std::size_t>(slotNumber)], false));
            }
            std::string pool;
            // The low four bits hold the pool number from 1, and 0 means no pool.
            if ((ch.PoolFlags & 0x0F) != 0)
                model::GetPoolName(D, (ch.PoolFlags & 0x0F) - 1, pool);
            std::string level(1, '\'');
            // A start level of 5 gives '-20 dB (5 * 10 - 70) and 0 gives '-oo dB; the apostrophe
            // stops the text being read as a number.
            level += ch.FaderStartLevel != 0 ? std::to_string(ch.FaderStartLevel * 10 - 70) + " dB" : "-oo dB";
            std::string mutes;
            // Bits 0 to 4 of the output mute select the mute names read at the start, joined by ",
            // ".
            for (int i = 0; i < 5; ++i) {
                if ((ch.OutputMute & (1u << i)) == 0)
                    continue;
                if (!mutes.empty())
                    mutes += ", ";
                mutes += MuteNames[static_cast<std::size_t>(i)];
            }
            const std::vector<std::string> fields{
                std::to_string(ch.Number),
                QuotedField(model::GetFaderChannelName(D, n)),
                QuotedField(source),
                address,
                stereo ? "Stereo" : "Mono",
                (ch.PoolFlags & 0x10) ? "Clean Feed" : "",
                QuotedField(AudioName(ch.MonitorL)),
                QuotedField(AudioName(ch.MonitorR)),
                CSVField(pool),
                level,
                (ch.PoolFlags & 0x40) ? "On Start" : "",
                (ch.PoolFlags & 0x80) ? "Auto Off" : "",
                QuotedField(model::GetLogicSourceName(P, ch.ReadySignal, Index)),
                QuotedField(model::GetLogicSourceName(P, ch.MuteCondition, Index)),
                QuotedField(model::GetLogicSourceName(P, ch.LampSource, Index)),
                (ch.Options & 0x01) ? "Timer Reset" : "",
                (ch.Options & 0x02) ? "Voice" : "",
                (ch.Options & 0x04) ? "PGM1 Logic" : "",
                CSVField(mutes),
            };
            // The 19 fields are joined without a trailing separator, which already gives more than
            // the minimum of 11.
            std::string line;
            for (std::size_t f = 0; f < fields.size(); ++f)
                line += fields[f] + (f + 1 < fields.size() ? ";" : "");
            Add(line);
        }
    }

    model::TProject& P;
    model::TDevice& D;
    int Index;
    std::array<std::string, 5> MuteNames;
    // Zero-initialised, so a slot number without a recorded card is named with type 0.
    std::array<int, 32> CardTypes{};
    std::vector<std::string> Out;
};

// Any byte up to the space, control characters included, counts as blank; the unsigned cast keeps
// bytes from 0x80 up non-blank.
bool Blank(char C) { return static_cast<unsigned char>(C) <= ' '; }

} // namespace

int CountSemicolons(std::string_view Text)
{
    int count = 0;
    bool quoted = false;
    // For "x;y";z the count is 1, since the first separator lies inside quotes.
    for (const char c : Text) {
        if (c == '"')
            quoted = !quoted; // a doubled quote inside a field toggles twice
        else if (c == ';' && !quoted)
            ++count;
    }
    return count;
}

std::string CSVField(std::string_view Text)
{
    // Text without a separator, quote or line break is returned unchanged.
    if (Text.find_first_of(";\"\r\n") == std::string_view::npos)
        return std::string(Text);
    std::string field = "\"";
    for (const char c : Text) {
        // For a"b; the field becomes "a""b;".
        if (c == '"')
            field += '"';
        field += c;
    }
    field += '"';
    return field;
}

std::string CSVLine(std::string_view Text)
{
    while (!Text.empty() && Blank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && Blank(Text.back()))
        Text.remove_suffix(1);
    std::string line(Text);
    // For "Bus;A", which holds one separator, ten more are appended.
    for (int n = CountSemicolons(line); n < kMinSemicolons; ++n)
        line += ';';
    return line;
}

std::vector<std::string> FrameIOCSVLines(model::TProject& Project, int Device)
{
    // A missing device gives no lines; the export itself is built from the project that Outgoing
    // returns.
    if (Project.Device(Device) == nullptr)
        return {};
    const auto outgoing = Project.Outgoing();
    return Export(*outgoing, Device).Lines();
}

bool WriteFrameIOCSV(model::TProject& Project, int Device, const std::string& FileName, std::string* Cause)
{
    std::string lines;
    for (const std::string& line : FrameIOCSVLines(Project, Device))
        lines += line + "\n";
    // Labels as people and spreadsheets read them; project and device files keep their code page.
    const std::string cause = model::WriteWholeFile(FileName, diag::TextForPeople(lines));
    if (Cause)
        *Cause = cause;
    return cause.empty();
}

} // namespace kvr::reports
