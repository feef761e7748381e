/*
 * Translates between a DSP function's packed 32-bit parameter words and the per-field values the
 * dialog edits. Open picks the first rule set whose type list holds the function type and keeps
 * the fields meant for that type. It then loads each field's value out of its bits and stores
 * every value back, so the words come out normalized. Set clamps a new value, updates the state
 * kept beside the words (sine table and index, selected band), writes the bits and returns the
 * words. Per-band fields use the word of the selected band, all other fields word 0.
 */
#include "editors/dsp/dspparamcodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "diagnostics/platform.h"

namespace kvr::editors {

// Must stay in ascending order, because FirstNotBelow searches it with lower_bound; the values of
// FreqIndex and SineFreq fields are indices into this table.
const std::array<int, kFrequencyCount> FrequencyTable{
    22,   25,   28,   32,   36,   40,   45,   50,   56,   63,   71,   80,    90,    100,   112,   125,
    140,  160,  180,  200,  224,  250,  280,  315,  355,  400,  450,  500,   560,   630,   710,   800,
    900,  1000, 1120, 1250, 1400, 1600, 1800, 2000, 2240, 2350, 2500, 2800,  3150,  3550,  4000,  4500,
    5000, 5600, 6300, 7100, 8000, 9000, 10000, 11200, 12500, 14000, 16000, 18000, 20000};

// TextAt labels the first four entries as rows and the last four as columns.
const std::array<int, kDtmfCount> DTMFTable{697, 770, 852, 941, 1209, 1336, 1477, 1633};

namespace {

// A type's title is chosen by its position in Types, clamped to the last title: for Types {14, 16}
// and Titles {"Compressor", "Expander"}, type 16 gets "Expander", and a rule with a single title
// uses it for every type.
struct TypeRules {
    std::vector<int> Types;
    const char* Panel;
    std::vector<const char*> Titles; // one per type, or one for all
    std::vector<DspField> Fields;
};

// min and max bound the shown value, not the raw bits; the field's Store kind converts between the
// two, so a value can differ from the stored number.
DspField Knob(const char* control, const char* caption, int shift, int bits, bool isSigned, int min, int max,
              DspText text = DspText::None, const char* suffix = "", double scale = 1.0, int decimals = 0) {
    DspField f;
    f.Control = control;
    f.Caption = caption;
    f.Kind = DspControl::Knob;
    f.Shift = shift;
    f.Bits = bits;
    f.Signed = isSigned;
    f.Min = min;
    f.Max = max;
    f.Text = text;
    f.Suffix = suffix;
    f.Scale = scale;
    f.Decimals = decimals;
    return f;
}

// The knob's value is an index into FrequencyTable while the word holds the frequency itself,
// starting at bit 0; on loading, only the low compareBits bits are compared against the table.
DspField FreqKnob(const char* control, const char* caption, int bits, int compareBits, int min, int max) {
    DspField f = Knob(control, caption, 0, bits, false, min, max, DspText::TableHz, " Hz");
    f.Store = DspStore::FreqIndex;
    f.CompareBits = compareBits;
    return f;
}

// By default a check box owns the single bit 28, and its value is 0 or 1.
DspField Check(const char* control, const char* caption, int shift = 28, int bits = 1) {
    DspField f;
    f.Control = control;
    f.Caption = caption;
    f.Kind = DspControl::Check;
    f.Shift = shift;
    f.Bits = bits;
    f.Max = 1;
    return f;
}

// Max is the last item index; an empty list gives -1, which Max() replaces for the band tabs.
DspField Choice(DspControl kind, const char* control, const char* caption, int shift, int bits,
                std::vector<const char*> items) {
    DspField f;
    f.Control = control;
    f.Caption = caption;
    f.Kind = kind;
    f.Shift = shift;
    f.Bits = bits;
    f.Max = static_cast<int>(items.size()) - 1;
    f.Items = std::move(items);
    return f;
}

// An onlyType of 0 keeps the field for every type of its rule; any other number keeps it only for
// that type.
DspField With(DspField f, DspStore store, int onlyType = 0) {
    f.Store = store;
    f.OnlyType = onlyType;
    return f;
}

DspField Band(DspField f) {
    f.PerBand = true;
    return f;
}

const std::vector<const char*> kSpeeds{"fast", "mid1", "mid2", "mid3", "mid4", "mid5", "mid6", "slow"};

// In the order the dialog looks the types up.
const std::vector<TypeRules>& Rules() {
    // Fields sharing a control name, such as the two ratio knobs, carry different OnlyType values,
    // so Open keeps only one of them. Bit fields may overlap: the Widening knob and its ON box
    // both use bits 0 to 7.
    static const std::vector<TypeRules> rules{
        {{32},
         "StEnhPanel",
         {"Stereo Enhancer"},
         {Knob("Widening", "&Widening", 0, 8, false, 0, 100, DspText::Int, " %"),
          With(Check("CheckBox1", "&ON", 0, 8), DspStore::Widening),
          Knob("Mix", "3D &Mix", 8, 8, false, 0, 100, DspText::Int, " %"),
          Knob("Effect", "3D &Effect", 16, 8, false, 0, 100, DspText::Int, " %"),
          Knob("Rel", "Rel", 24, 7, false, 0, 100)}},
        {{31},
         "SinePanel",
         {"Sine Generator"},
         {With(Knob("SineGainPoti", "&Level", 16, 13, true, -80, 15, DspText::Int, " dB int"), DspStore::Tenths),
          With(Choice(DspControl::Radio, "FTableSelect", "Frequency table", 0, 0, {"Third (Terz)", "DTMF"}),
               DspStore::SineTable),
          With(Knob("SineFreqPoti", "&Frequency", 0, 16, false, 0, kFrequencyCount - 1, DspText::SineHz),
               DspStore::SineFreq)}},
        {{12, 30},
         "TLimPanel",
         {"Limiter", "Transient Limiter"},
         {Knob("TLimLevelPoti", "&Threshold", 0, 8, true, -20, 20, DspText::Int, "dB int"),
          Knob("TLimReleasePoti", "&Release Time", 8, 8, false, 3, 20, DspText::Int, "dB/s"),
          With(Choice(DspControl::Radio, "TLimPre", "", 16, 2, {"Off", "50 \xC2\xB5s", "75 \xC2\xB5s"}),
               DspStore::Plain, 30),
          Check("TLimOn", "&ON")}},
        {{10},
         "EQPanel",
         {"Equalizer"},
         {FreqKnob("EQFreqPoti", "&Frequency", 15, 15, 0, 59),
          Knob("EQQPoti", "&Quality", 15, 5, false, 1, 30, DspText::Fixed, " Oct", 0.1, 1),
          Knob("EQGainPoti", "&Gain", 20, 8, true, -60, 60, DspText::Fixed, " dB", 0.25, 2),
          Check("EQOnBox", "&ON"),
          Choice(DspControl::Combo, "EQTypeBox", "Type", 29, 2, {"Bell", "Notch", "Shelving High", "Shelving Low"})}},
        {{14, 16},
         "KompressorPanel",
         {"Compressor", "Expander"},
         {Knob("KompRotPointPoti", "&Threshold", 0, 8, true, -50, 10, DspText::Int, " dB"),
          With(Knob("KompRatioPoti", "&Ratio", 8, 8, true, 10, 50, DspText::Ratio, ":1", 0.1, 1), DspStore::Plain,
               14),
          With(Knob("KompRatioPoti", "&Ratio", 8, 8, true, 10, 50, DspText::InvRatio, "", 0.1, 1),
               DspStore::Negated, 16),
          Choice(DspControl::Combo, "ReleaseBox", "Release", 16, 3, kSpeeds),
          Choice(DspControl::Combo, "AttackBox", "Attack", 19, 3, kSpeeds),
          Knob("KompGainPoti", "&Gain", 22, 5, false, 0, 30, DspText::Int, " dB"),
          Check("KompOnBox", "&ON")}},
        {{19},
         "AGCPanel",
         {"AGC"},
         {Knob("AGCThresholdPot", "Freeze", 0, 8, true, -40, -20, DspText::Int, " dB"),
          Knob("AGCLevelPot", "Level", 8, 8, true, -20, 20, DspText::Int, " dB"),
          Knob("AGCGainPot", "Gain", 16, 6, false, 5, 30, DspText::Int, " dB"),
          Knob("AGCVeloPot", "Velocity", 22, 6, false, 3, 15, DspText::Fixed, " dB/s", 0.1, 1),
          Check("AGCOnBox", "ON")}},
        {{11},
         "SubSonicPanel",
         {"SubSonic"},
         {FreqKnob("SubFreqPot", "Frequency", 16, 16, 3, 19), Check("SubSonicOn", "ON")}},
        {{17},
         "DeesPanel",
         {"Deesser"},
         {With(Knob("DeesRatioPot", "Ratio", 0, 8, false, 10, 40, DspText::Fixed, ":1", 0.1, 1), DspStore::Plus10),
          Knob("DeesThrPot", "Threshold", 8, 8, false, 10, 18, DspText::Fixed, "", 0.1, 1),
          Knob("DeesBWPot", "Bandwith", 16, 8, false, 2, 5, DspText::Fixed, "", 0.1, 1),
          Check("DeesOnBox", "ON")}},
        {{18},
         "SimpleDeesPanel",
         {"Deesser 2"},
         {FreqKnob("SimpleDeesFreqPot", "Frequency", 16, 16, 33, 60),
          Knob("SimpleDeesThrPot", "Threshold", 16, 8, true, -40, 10, DspText::Int, " dB"),
          Check("SimpleDeesOnOff", "On")}},
        {{21},
         "VarFilterPanel",
         {"Variable High/Low pass"},
         {FreqKnob("VarFilterFreqPot", "Frequency", 15, 15, 0, 59),
          Knob("VarFilterOrdPot", "Filter order", 16, 4, false, 1, 10, DspText::Int),
          Choice(DspControl::Combo, "VarFilterTypeBox", "Type", 20, 1, {"Low Pass", "High Pass"}),
          Check("VarFilterOnOff", "ON")}},
        {{13},
         "NoiseGatePanel",
         {"Noise Gate"},
         {Knob("NoiseGateThrPot", "Threshold", 0, 8, true, -50, -10, DspText::Int, " dB"),
          Knob("NoiseGateRelPot", "Release", 16, 3, false, 0, 7),
          Knob("NoiseGateAttackPot", "Attack", 19, 3, false, 0, 7),
          Knob("NoiseGateAttenPot", "Attenuation", 22, 5, false, 0, 30, DspText::Int, " dB"),
          Check("NoiseGateOnOff", "On")}},
        {{23},
         "RaViPanel",
         {"RaVi"},
         // The fields hold -8..7 and 0..31: the knobs stop there so that every position survives.
         {Knob("RaViDirPoti", "Direction", 0, 4, true, -8, 7, DspText::RaViDir),
          Knob("RaViWidthPoti", "Width", 8, 5, false, 0, 31, DspText::Fixed, " ", 0.05, 6),
          Check("RaViSwapLR", "Swap L/R", 16), Check("RaViMS", "M/S", 20)}},
        {{34, 35},
         "SteelUnitPanel",
         {"Veziv Adev"},
         {With(Choice(DspControl::Tabs, "SUBand", "", 0, 0, {}), DspStore::Band),
          Band(Knob("SUCompPot", "Compression", 20, 4, false, 0, 15, DspText::Int, " dB")),
          Band(Knob("SUGainPot", "Gain", 0, 8, false, 0, 100, DspText::Fixed, " dB", 0.2, 1)),
          Band(Knob("SUMixPot", "Mix", 8, 8, true, -100, 0, DspText::Fixed, " dB", 0.2, 1)),
          Band(Knob("SURelPot", "Release", 16, 3, false, 0, 7)), With(Check("SUOnOff", "ON"), DspStore::AllBands)}},
        {{37},
         "EmphasisPanel",
         {"Adaptive Deemphasis"},
         {Choice(DspControl::Radio, "Emph", "", 0, 8, {"50\xC2\xB5s", "75\xC2\xB5s"}),
          Check("DeemphasisBox", "Deemphasis", 8, 8), Check("EmphasisEnabled", "Enabled")}},
        {{36},
         "ClipperPanel",
         {"Soft Clipper"},
         {Knob("ClipLevel", "Max. Output level", 0, 8, true, -20, 20, DspText::Int, " dB"),
          Check("ClipperOn", "ON")}},
    };
    return rules;
}

std::uint32_t Mask(const DspField& f) {
    // Example: Shift 8 and Bits 8 give 0xFF00. Bits 0 gives an empty mask, so such a field reads
    // as 0 and writes nothing.
    return f.Bits >= 32 ? 0xFFFFFFFFu : ((1u << f.Bits) - 1u) << f.Shift;
}

int ReadField(std::uint32_t word, const DspField& f) {
    const std::uint32_t raw = (word & Mask(f)) >> f.Shift;
    // Sign extension: for Bits 4 and raw 0b1000 (8), the result is 8 - 16 = -8.
    if (f.Signed && f.Bits < 32 && (raw & (1u << (f.Bits - 1))) != 0)
        return static_cast<int>(raw) - (1 << f.Bits);
    return static_cast<int>(raw);
}

void WriteField(std::uint32_t& word, const DspField& f, int value) {
    // The value is cut to the field's width, so a negative one is stored in two's complement: -3
    // in 8 bits at shift 0 becomes 0xFD. Bits outside the field are kept.
    word = (word & ~Mask(f)) | ((static_cast<std::uint32_t>(value) << f.Shift) & Mask(f));
}

// Index of the first table entry not below the frequency; the table's size when none.
int FirstNotBelow(int freq) {
    // Example: 1000 gives the index of 1000 itself, and 1050 gives the index of 1120.
    const auto it = std::lower_bound(FrequencyTable.begin(), FrequencyTable.end(), freq);
    return static_cast<int>(it - FrequencyTable.begin());
}

std::string Fixed(double value, int decimals) {
    // Rounds to the given number of decimals, as printf does.
    return diag::Format("%.*f", decimals, value);
}

} // namespace

// Resets everything except the sine state (FSineFound, FSineTable, FSineIndex). A type found in no
// rule keeps "NoOptPanel" and no fields.
void DspParamCodec::Open(int type, const DspWords& words) {
    FType = type;
    FWords = words;
    FFields.clear();
    FValues.clear();
    FPanel = "NoOptPanel";
    FTitle = "";
    FBand = 0;
    FBands = 0;
    for (const TypeRules& rules : Rules()) {
        const auto at = std::find(rules.Types.begin(), rules.Types.end(), type);
        if (at == rules.Types.end())
            continue;
        const std::size_t which = static_cast<std::size_t>(at - rules.Types.begin());
        FPanel = rules.Panel;
        FTitle = rules.Titles[std::min(which, rules.Titles.size() - 1)];
        for (const DspField& f : rules.Fields)
            if (f.OnlyType == 0 || f.OnlyType == type)
                FFields.push_back(f);
        break;
    }
    // Only these two types have bands; for every other type FBands stays 0, and the band tabs and
    // AllBands logic are not used.
    if (type == 34)
        FBands = 3;
    if (type == 35)
        FBands = 4;
    // The SineFreq value is skipped here because loading the SineTable field, which comes before
    // it in its rule, already sets it to the looked-up index.
    FValues.assign(FFields.size(), 0);
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i].Store != DspStore::SineFreq) // looked up with the table selector
            Load(static_cast<int>(i));
    // Writing every value back normalizes the words: a clamped value, a level rounded to whole dB,
    // or a frequency moved to a table entry replaces the raw bits even when the user changes
    // nothing.
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        const DspField& f = FFields[i];
        // Radio buttons and the all-bands box are written only when clicked.
        if (f.Kind == DspControl::Radio || f.Store == DspStore::AllBands || f.Store == DspStore::Band)
            continue;
        // A sine frequency found in neither table keeps its raw bits instead of being overwritten
        // by an index that matches no table.
        if (f.Store == DspStore::SineFreq && !FSineFound)
            continue;
        Store(static_cast<int>(i));
    }
}

int DspParamCodec::Find(const char* control) const {
    // Linear search by control name; returns -1 when no kept field has that name.
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (std::strcmp(FFields[i].Control, control) == 0)
            return static_cast<int>(i);
    return -1;
}

int DspParamCodec::Min(int field) const {
    const DspField& f = FFields.at(static_cast<std::size_t>(field));
    // Radio fields report -1 as their minimum.
    return f.Kind == DspControl::Radio ? -1 : f.Min;
}

int DspParamCodec::Max(int field) const {
    const DspField& f = FFields.at(static_cast<std::size_t>(field));
    // Example: with the DTMF table selected, the frequency knob stops at kDtmfCount - 1; with the
    // third-octave table, it stops at kFrequencyCount - 1. The band tabs range up to FBands - 1.
    if (f.Store == DspStore::SineFreq)
        return FSineTable == 1 ? kDtmfCount - 1 : kFrequencyCount - 1;
    if (f.Store == DspStore::Band)
        return FBands - 1;
    return f.Max;
}

std::vector<std::string> DspParamCodec::Items(int field) const {
    const DspField& f = FFields.at(static_cast<std::size_t>(field));
    // Both band layouts name two of their four bands "Mid".
    if (f.Store == DspStore::Band) {
        if (FBands == 3)
            return {"Low", "Mid", "High"};
        return {"Low", "Mid", "Mid", "High"};
    }
    return {f.Items.begin(), f.Items.end()};
}

std::uint32_t& DspParamCodec::Word(const DspField& f) {
    // Per-band fields need one word for each band, indexed by FBand; all other fields use word 0.
    return FWords[f.PerBand ? static_cast<std::size_t>(FBand) : 0u];
}

void DspParamCodec::Load(int field) {
    const DspField& f = FFields[static_cast<std::size_t>(field)];
    int& value = FValues[static_cast<std::size_t>(field)];
    const int stored = ReadField(Word(f), f);
    switch (f.Store) {
    case DspStore::Plain:
        value = stored;
        break;
    case DspStore::FreqIndex: {
        // FreqKnob fields start at bit 0, so these low bits are the stored frequency: 1100 loads
        // as the index of 1120, and storing it back writes 1120.
        const int low = static_cast<int>(Word(f) & ((1u << f.CompareBits) - 1u));
        value = FirstNotBelow(low);
        break;
    }
    case DspStore::Negated:
        // Negated stores the ratio as its negative, and Store negates it again when writing.
        value = -stored;
        break;
    case DspStore::Plus10:
        // Stored 5 shows as 15, which the Fixed text with scale 0.1 turns into "1.5:1"; Store
        // subtracts the 10 again.
        value = stored + 10;
        break;
    case DspStore::Tenths:
        // Example: stored -125 loads as -12, and the Store that follows in Open writes -120.
        value = stored / 10; // toward zero
        break;
    case DspStore::SineTable: {
        // The frequency sits in the low 16 bits of word 0. DTMF is checked first, and when neither
        // table matches, the table and index keep their earlier values.
        const int freq = static_cast<int>(FWords[0] & 0xFFFFu);
        const auto dtmf = std::find(DTMFTable.begin(), DTMFTable.end(), freq);
        const auto third = std::find(FrequencyTable.begin(), FrequencyTable.end(), freq);
        FSineFound = true;
        if (dtmf != DTMFTable.end()) {
            FSineTable = 1;
            FSineIndex = static_cast<int>(dtmf - DTMFTable.begin());
        } else if (third != FrequencyTable.end()) {
            FSineTable = 0;
            FSineIndex = static_cast<int>(third - FrequencyTable.begin());
        } else {
            FSineFound = false;
        }
        value = FSineTable;
        const int freqField = Find("SineFreqPoti");
        if (freqField >= 0)
            FValues[static_cast<std::size_t>(freqField)] = std::min(FSineIndex, Max(freqField));
        return;
    }
    case DspStore::SineFreq:
        value = FSineIndex;
        break;
    case DspStore::Band:
        value = FBand;
        return;
    case DspStore::AllBands:
        // The all-bands box is read from word 0 only; Store writes the same bits into every band's
        // word.
        value = ReadField(FWords[0], f);
        return;
    case DspStore::Widening:
        // On when the shared widening byte is non-zero; this returns before the clamp below.
        value = stored != 0 ? 1 : 0;
        return;
    }
    // Check values become 0 or 1; other non-radio values are clamped to the field's range. Radio
    // values are kept raw, so a 2-bit field can hold 3 even with only three buttons.
    if (f.Kind == DspControl::Check)
        value = value != 0 ? 1 : 0;
    else if (f.Kind != DspControl::Radio)
        value = std::clamp(value, Min(field), Max(field));
}

void DspParamCodec::Store(int field) {
    const DspField& f = FFields[static_cast<std::size_t>(field)];
    const int value = FValues[static_cast<std::size_t>(field)];
    switch (f.Store) {
    case DspStore::Plain:
        // An out-of-range radio value, such as one kept raw by Load, is left unwritten, so the
        // word keeps its bits.
        if (f.Kind == DspControl::Radio && (value < 0 || value > f.Max))
            return;
        WriteField(Word(f), f, value);
        return;
    case DspStore::FreqIndex:
        // value must be a valid index; Load and Set clamp it to the knob's maximum before this
        // runs.
        WriteField(Word(f), f, FrequencyTable[static_cast<std::size_t>(value)]);
        return;
    case DspStore::Negated:
        WriteField(Word(f), f, -value);
        return;
    case DspStore::Plus10:
        WriteField(Word(f), f, value - 10);
        return;
    case DspStore::Tenths:
        WriteField(Word(f), f, value * 10);
        return;
    case DspStore::SineFreq: {
        const int freq = FSineTable == 1 ? DTMFTable[static_cast<std::size_t>(value)]
                                         : FrequencyTable[static_cast<std::size_t>(value)];
        WriteField(Word(f), f, freq);
        return;
    }
    case DspStore::SineTable:
    // The table selector and the band tabs are dialog state and write no bits of their own.
    case DspStore::Band:
        return;
    case DspStore::AllBands:
        // Writes the same bits into every band's word; with no bands, max(FBands, 1) still writes
        // word 0.
        for (int band = 0; band < std::max(FBands, 1); ++band)
            WriteField(FWords[static_cast<std::size_t>(band)], f, value);
        return;
    case DspStore::Widening: {
        const int knob = Find("Widening");
        // On writes the Widening knob's value into the shared byte, off writes 0; the knob keeps
        // its value so that switching on again restores it.
        WriteField(Word(f), f, value != 0 ? FValues[static_cast<std::size_t>(knob)] : 0);
        return;
    }
    }
}

// After a band switch, each per-band field is read from the newly selected word and written
// straight back, which normalizes that band's word as Open does for the first.
void DspParamCodec::LoadBand() {
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i].PerBand) {
            Load(static_cast<int>(i));
            Store(static_cast<int>(i));
        }
}

// Returns the words after the change; an out-of-range radio value is ignored and leaves them as
// they were.
const DspWords& DspParamCodec::Set(int field, int value) {
    const DspField& f = FFields.at(static_cast<std::size_t>(field));
    const int min = f.Kind == DspControl::Check ? 0 : Min(field);
    const int max = Max(field);
    if (f.Kind == DspControl::Radio && (value < 0 || value > max))
        return FWords;
    // Example: a knob limited to -20..20 that is asked for 25 is stored as 20, and a check box
    // given 7 is stored as 1.
    value = f.Kind == DspControl::Check ? (value != 0 ? 1 : 0) : std::clamp(value, min, max);
    FValues[static_cast<std::size_t>(field)] = value;
    switch (f.Store) {
    case DspStore::SineTable: {
        // Switching tables clamps the frequency index to the new table, so index 40 becomes 7 on
        // DTMF, and the matching frequency is written at once.
        FSineTable = value;
        const int freqField = Find("SineFreqPoti");
        int& index = FValues[static_cast<std::size_t>(freqField)];
        index = std::min(index, Max(freqField));
        FSineIndex = index;
        FSineFound = true;
        Store(freqField);
        return FWords;
    }
    case DspStore::SineFreq:
        FSineIndex = value;
        FSineFound = true;
        break;
    case DspStore::Band:
        // Only the selected band changes here; LoadBand then moves every per-band field onto that
        // band's word.
        FBand = value;
        LoadBand();
        return FWords;
    default:
        break;
    }
    Store(field);
    return FWords;
}

bool DspParamCodec::Visible(int field) const {
    const DspField& f = FFields.at(static_cast<std::size_t>(field));
    // Only the EQ type hides fields: Gain is hidden for Notch (type 1), and Quality is shown only
    // for Bell (0) and Notch (1).
    if (FType == 10) {
        const int eqType = Value(Find("EQTypeBox"));
        if (std::strcmp(f.Control, "EQGainPoti") == 0)
            return eqType != 1;
        if (std::strcmp(f.Control, "EQQPoti") == 0)
            return eqType == 0 || eqType == 1;
    }
    return true;
}

std::string DspParamCodec::Text(int field) const {
    const DspField& f = FFields.at(static_cast<std::size_t>(field));
    // An unmatched sine frequency is shown as its raw low 16 bits of word 0, since no index
    // matches it.
    if (f.Text == DspText::SineHz && !FSineFound)
        return std::to_string(FWords[0] & 0xFFFFu) + " Hz";
    return TextAt(f, Value(field), FSineTable);
}

// Lists every text the field can show, from Min to Max, for both tables in the sine case, so that
// the dialog can size its label for the widest.
std::vector<std::string> DspParamCodec::Texts(int field) const {
    const DspField& f = FFields.at(static_cast<std::size_t>(field));
    std::vector<std::string> texts;
    for (int table = 0; table < (f.Text == DspText::SineHz ? 2 : 1); ++table) {
        const int max = f.Text == DspText::SineHz ? (table == 1 ? kDtmfCount : kFrequencyCount) - 1 : f.Max;
        for (int value = f.Min; value <= max; ++value)
            texts.push_back(TextAt(f, value, table));
    }
    return texts;
}

std::string DspParamCodec::TextAt(const DspField& f, int value, int sineTable) const {
    switch (f.Text) {
    case DspText::None:
        return {};
    case DspText::Int:
        return std::to_string(value) + f.Suffix;
    case DspText::Fixed:
        // Example: EQ gain 6 with scale 0.25 and 2 decimals gives "1.50 dB".
        return Fixed(value * f.Scale, f.Decimals) + f.Suffix;
    case DspText::TableHz:
        return std::to_string(FrequencyTable[static_cast<std::size_t>(value)]) + " Hz";
    case DspText::RaViDir:
        // Examples: -3 gives "L3" and 5 gives "R5".
        if (value == 0)
            return "0";
        {
            // Built in place: "L" + a string makes GCC see an overlapping copy that is not there.
            std::string text(1, value < 0 ? 'L' : 'R');
            text += std::to_string(value < 0 ? -value : value);
            return text;
        }
    case DspText::Ratio:
        return Fixed(value * f.Scale, f.Decimals) + ":1";
    case DspText::InvRatio:
        return "1:" + Fixed(value * f.Scale, f.Decimals);
    case DspText::SineHz:
        // Example: DTMF index 5 gives "1336 Hz (Column 2)" and index 2 gives "852 Hz (Row 3)".
        if (sineTable == 1)
            return std::to_string(DTMFTable[static_cast<std::size_t>(value)]) + " Hz (" +
                   (value < 4 ? "Row " : "Column ") + std::to_string(value % 4 + 1) + ")";
        return std::to_string(FrequencyTable[static_cast<std::size_t>(value)]) + " Hz";
    }
    return {};
}

} // namespace kvr::editors
