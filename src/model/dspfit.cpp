/*
 * Decides whether a device's DSP processing fits on its DSP cards and where each piece goes, and
 * renders the outcome as a text report. RunFitting first compares bus, output function and SOF
 * counts with limits summed from the card variants. It stops if any chain names a function the
 * catalogue does not know. It then builds budgets for two DSPs per card and places level detects,
 * fixed processings and fader chains in that order, first-fit from a forward-moving DSP index.
 * Each DSP tracks which base codes it has loaded, so shared code costs PM48 once. Placed slot
 * bytes are packed into DSPAssign.
 */
#include "model/dspfit.h"

#include <algorithm>

#include "diagnostics/codepage.h"
#include "model/dspfunctioncatalogue.h"

namespace kvr::model {

const TFitCatalogue& FitCatalogue()
{
    // Built once, on first use, from GetDSPFunctionInfo for all 256 codes, so any uint8_t code
    // indexes it safely. Codes the lookup rejects keep Known false.
    static const TFitCatalogue catalogue = [] {
        TFitCatalogue c;
        for (int code = 0; code < 256; ++code) {
            TDSPFunctionInfo info;
            TFitFunction& f = c[static_cast<std::size_t>(code)];
            f.Known = GetDSPFunctionInfo(code, info) != 0;
            f.Base = info.BaseCode;
            // Channels stays 0 in each function's need, because the one channel a processing takes
            // comes from its start need.
            f.Need = DSPNeed{info.PM32, info.DM32, info.PM48, info.Cycles, info.Functions, 0};
            f.Name = std::string(info.Name.data());
        }
        return c;
    }();
    return catalogue;
}


bool DSPFitNeed(const DSPNeed& need, const DSPNeed& remaining)
{
    // Cycles must stay strictly below: a DSP is never filled to its last cycle.
    return need.PM32 <= remaining.PM32 && need.DM32 <= remaining.DM32 && need.PM48 <= remaining.PM48 &&
           need.Functions <= remaining.Functions && need.Channels <= remaining.Channels &&
           need.Cycles < remaining.Cycles;
}

void DSPSubtractNeed(DSPNeed& remaining, const DSPNeed& need)
{
    // Channels is not subtracted here, because Place takes the one channel itself.
    remaining.PM32 -= need.PM32;
    remaining.DM32 -= need.DM32;
    remaining.PM48 -= need.PM48;
    remaining.Cycles -= need.Cycles;
    remaining.Functions -= need.Functions;
}

void DSPAddNeed(DSPNeed& need, const DSPNeed& add)
{
    // Channels is not added, so a chain's summed need keeps the single channel its start need set.
    need.PM32 += add.PM32;
    need.DM32 += add.DM32;
    need.PM48 += add.PM48;
    need.Cycles += add.Cycles;
    need.Functions += add.Functions;
}

void DSPClearNeed(DSPNeed& need) { need = DSPNeed{}; }

void DSPSaveLoadedCode(DSPResources& dsp) { dsp.Saved = dsp.Loaded; }
void DSPRestoreLoadedCode(DSPResources& dsp) { dsp.Loaded = dsp.Saved; }

// Variants 0, 1, 2 and 4 count as large, and every other value, 3 included, counts as small.
bool IsLargeDSPVariant(int variant) { return variant == 0 || variant == 1 || variant == 2 || variant == 4; }

int BusCapacityOf(std::span<const std::uint8_t> dspVariants)
{
    // Each large card adds 16 buses and each small one 10, so variants {0, 3} give 26.
    int sum = 0;
    for (const std::uint8_t v : dspVariants)
        sum += IsLargeDSPVariant(v) ? 16 : 10;
    return sum;
}

int SOFLimitOf(std::span<const std::uint8_t> dspVariants)
{
    int sum = 0;
    // Large cards add 6 SOFs and every other card adds 4.
    for (const std::uint8_t v : dspVariants)
        sum += IsLargeDSPVariant(v) ? 6 : 4;
    return sum;
}

int OutFktLimitOf(std::span<const std::uint8_t> dspVariants)
{
    int sum = 0;
    // Large cards add 40, variant 3 adds 16, and any other small variant adds nothing. For
    // example, variants {1, 3, 5} give 56.
    for (const std::uint8_t v : dspVariants)
        sum += IsLargeDSPVariant(v) ? 40 : (v == 3 ? 16 : 0);
    return sum;
}

int CountUnknownFunctions(const FittingInput& in, const TFitCatalogue& catalogue)
{
    // Every occurrence counts, so an unknown code appearing twice counts twice.
    int count = 0;
    for (const auto& chain : in.FaderChains)
        for (const std::uint8_t code : chain)
            count += catalogue[code].Known ? 0 : 1;
    for (const auto& proc : in.FixedProcs)
        for (const std::uint8_t code : proc)
            count += catalogue[code].Known ? 0 : 1;
    return count;
}

namespace {

void Place(DSPResources& dsp, const DSPNeed& need, std::uint8_t slotByte, DSPSlotKind kind, int index)
{
    // The budget loses the summed need plus one channel. The slot byte is recorded with its kind
    // and index for the assignment table and the report.
    DSPSubtractNeed(dsp.Remaining, need);
    dsp.Remaining.Channels -= 1;
    // A fit needs a free channel, and no DSP has more than 12, so the slot list never overflows.
    if (dsp.SlotCount < kDSPChannelSlots) {
        dsp.Slots[static_cast<std::size_t>(dsp.SlotCount)] = slotByte;
        dsp.SlotKind[static_cast<std::size_t>(dsp.SlotCount)] = kind;
        dsp.SlotIndex[static_cast<std::size_t>(dsp.SlotCount)] = index;
        ++dsp.SlotCount;
    }
}

// Adds a chain's functions to the need, loading their code on the DSP as it goes.
void AddChain(DSPNeed& need, DSPResources& dsp, std::span<const std::uint8_t> chain, const TFitCatalogue& catalogue)
{
    for (const std::uint8_t code : chain) {
        const TFitFunction& f = catalogue[code];
        if (!f.Known)
            continue;
        DSPNeed add = f.Need;
        // Only the low 7 bits of the base code index the loaded table. A function whose code is
        // already on this DSP adds no PM48, so two functions with the same base cost code memory
        // once.
        if (dsp.Loaded[f.Base & 0x7F])
            add.PM48 = 0;
        else
            dsp.Loaded[f.Base & 0x7F] = true;
        DSPAddNeed(need, add);
    }
}

// Tries DSPs p, p + 1, ... for one processing; p ends at the DSP that took it.
template <typename StartNeed>
bool PlaceProcessing(std::vector<DSPResources>& dsps, int& p, std::span<const std::uint8_t> chain,
                     const TFitCatalogue& catalogue, StartNeed startNeed, std::uint8_t slotByte, DSPSlotKind kind,
                     int index)
{
    const int n = static_cast<int>(dsps.size());
    // p is never reset, so a later processing is never tried on a DSP before the one that took the
    // previous one.
    for (; p < n; ++p) {
        DSPResources& dsp = dsps[static_cast<std::size_t>(p)];
        // AddChain and the start need mark codes as loaded, so the table is saved first. It is
        // restored on a miss, so a failed try leaves no loaded codes behind.
        DSPSaveLoadedCode(dsp);
        DSPNeed need = startNeed(dsp);
        AddChain(need, dsp, chain, catalogue);
        if (DSPFitNeed(need, dsp.Remaining)) {
            Place(dsp, need, slotByte, kind, index);
            return true;
        }
        DSPRestoreLoadedCode(dsp);
    }
    return false;
}

} // namespace

FittingResult RunFitting(const FittingInput& in, const TFitCatalogue& catalogue)
{
    FittingResult r;
    const std::span<const std::uint8_t> variants(in.DSPCardVariants);

    // Steps 1-5: counters against the card capacities.
    r.BusCapacity = std::min(BusCapacityOf(variants), 255);
    // The usable limit is one below the capacity, and the capacity is capped at 255. For example,
    // capacity 26 gives limit 25: 25 buses reach it and 26 exceed it.
    r.BusLimit = r.BusCapacity != 0 ? r.BusCapacity - 1 : 0;
    r.BusCount = in.BusCount;
    if (r.BusCount >= r.BusLimit)
        r.Reached |= kLimitBuses;
    if (r.BusCount > r.BusLimit)
        r.Exceeded |= kLimitBuses;
    r.OutFktLimit = OutFktLimitOf(variants);
    r.OutFktCount = in.OutFktCount;
    if (r.OutFktCount >= r.OutFktLimit)
        r.Reached |= kLimitOutFkt;
    if (r.OutFktCount > r.OutFktLimit)
        r.Exceeded |= kLimitOutFkt;
    r.SOFLimit = SOFLimitOf(variants);
    r.SOFCount = in.SOFCount;
    if (r.SOFCount >= r.SOFLimit)
        r.Reached |= kLimitSOF;
    if (r.SOFCount > r.SOFLimit)
        r.Exceeded |= kLimitSOF;

    // Step 6: an unknown function stops the run before any placement.
    r.UnknownCount = CountUnknownFunctions(in, catalogue);
    if (r.UnknownCount > 0) {
        r.Exceeded |= kLimitUnknownFunction;
        r.Stopped = true;
        return r;
    }

    // Step 7: two DSPs per card, at most 20; a frame with more cards cannot be processed.
    const bool tooManyDSPs = in.DSPCardVariants.size() * 2 > static_cast<std::size_t>(kMaxDSPs);
    for (const std::uint8_t variant : in.DSPCardVariants) {
        for (int k = 0; k < 2 && r.DSPs.size() < static_cast<std::size_t>(kMaxDSPs); ++k) {
            DSPResources dsp;
            // Every DSP starts from the same fixed budgets, except that variant 3 cards give 6
            // channels per DSP and all others 12.
            dsp.Remaining = DSPNeed{5000, 10000, 2700, kDSPCyclesPerDSP, 125, variant == 3 ? 6 : 12};
            r.DSPs.push_back(dsp);
        }
    }
    const int n = static_cast<int>(r.DSPs.size());
    r.DSPCycles = kDSPCyclesPerDSP * n;
    r.DSPCyclesUsed = 0;
    // n/2 counts the cards actually built, so with more cards than the cap it stays at kMaxDSPs /
    // 2.
    r.DSPCardCount = n / 2;
    r.DSPCardCountSet = true;

    // Step 8: level detects, five per DSP card before moving on to the next card.
    {
        const TFitFunction& ld = catalogue[kLevelDetectCode];
        int p = 0;
        int g = 0;
        for (int i = 0; i < in.LevelDetectCount; ++i) {
            bool placed = false;
            for (int d = p; d < n; ++d) {
                DSPResources& dsp = r.DSPs[static_cast<std::size_t>(d)];
                DSPNeed need = ld.Need;
                // A level detect costs its catalogue need plus 6 cycles, with exactly 2 functions
                // and one channel.
                need.Cycles += 6;
                need.Functions = 2;
                need.Channels = 1;
                // Unlike AddChain, the code is marked loaded only after the fit succeeds, so no
                // save and restore is needed.
                if (dsp.Loaded[ld.Base & 0x7F])
                    need.PM48 = 0;
                if (DSPFitNeed(need, dsp.Remaining)) {
                    // The slot byte is 0x10 with the index's low four bits, so level detect 17
                    // writes 0x11.
                    Place(dsp, need, static_cast<std::uint8_t>(0x10 | (i & 0x0F)), DSPSlotKind::LevelDetect, i);
                    dsp.Loaded[ld.Base & 0x7F] = true;
                    p = d;
                    placed = true;
                    break;
                }
            }
            if (!placed) {
                // A level detect with no room marks cycles used as one over the total and ends
                // level detect placement. Fixed and fader placement still runs, from DSP 0, with
                // its own p.
                r.DSPCyclesUsed = r.DSPCycles + 1;
                r.Exceeded |= kLimitLevelDetect;
                break;
            }
            // After five level detects, p jumps to the first DSP of the next card. A p of 0 or 1
            // goes to 2, and a p of 2 or 3 goes to 4.
            if (++g == 5) {
                p = p + 2 - (p % 2);
                g = 0;
            }
        }
    }

    // Steps 9 and 10: fixed processings, then the faders from where they ended.
    bool allPlaced = true;
    int p = 0;
    for (std::size_t l = 0; l < in.FixedProcs.size() && allPlaced; ++l) {
        // A fixed processing starts at 9 cycles, 2 functions and one channel before its chain is
        // added.
        const auto start = [](DSPResources&) { return DSPNeed{0, 0, 0, 9, 2, 1}; };
        // The slot byte is 0x40 with the index's low six bits. The loop ends at the first
        // processing that fits nowhere, and fader chains are then not tried.
        allPlaced = PlaceProcessing(r.DSPs, p, in.FixedProcs[l], catalogue, start,
                                    static_cast<std::uint8_t>(0x40 | (l & 0x3F)), DSPSlotKind::FixedProc,
                                    static_cast<int>(l));
    }
    for (std::size_t m = 0; m < in.FaderChains.size() && allPlaced; ++m) {
        const TFitFunction& ruvi = catalogue[kRuviCode];
        // A fader starts from the kRuviCode entry plus 3 cycles and one function. PM48 is free if
        // that code is loaded, and the lambda marks it loaded inside PlaceProcessing's save and
        // restore.
        const auto start = [&ruvi](DSPResources& dsp) {
            DSPNeed need = ruvi.Need;
            if (dsp.Loaded[ruvi.Base & 0x7F])
                need.PM48 = 0;
            else
                dsp.Loaded[ruvi.Base & 0x7F] = true;
            need.Cycles += 3;
            need.Functions += 1;
            need.Channels = 1;
            return need;
        };
        // The slot byte is 0x80 with the fader index's low six bits, so fader 65 writes 0x81.
        allPlaced = PlaceProcessing(r.DSPs, p, in.FaderChains[m], catalogue, start,
                                    static_cast<std::uint8_t>(0x80 | (m & 0x3F)), DSPSlotKind::Fader,
                                    static_cast<int>(m));
    }

    if (!allPlaced) {
        r.Exceeded |= kLimitDSP;
        r.DSPCyclesUsed = r.DSPCycles + 1;
    } else {
        // Step 11: every DSP before p counts as full.
        const int remaining = p < n ? r.DSPs[static_cast<std::size_t>(p)].Remaining.Cycles : 0;
        r.DSPCyclesUsed = kDSPCyclesPerDSP * p + (kDSPCyclesPerDSP - remaining);
        if (r.DSPCyclesUsed >= r.DSPCycles)
            r.Reached |= kLimitDSP;
        if (r.DSPCyclesUsed > r.DSPCycles)
            r.Exceeded |= kLimitDSP;
        r.AllPlaced = true;
        // Structure 18 holds 128 bytes: DSPs 0-9 and the first eight slots of DSP 10.
        for (int d = 0; d < n; ++d) {
            const DSPResources& dsp = r.DSPs[static_cast<std::size_t>(d)];
            for (int s = 0; s < dsp.SlotCount; ++s) {
                // Each DSP owns the positions from d * kDSPChannelSlots. Positions at or past
                // kDSPAssignSize are dropped, and positions of unused slots are not written.
                const std::size_t at = static_cast<std::size_t>(d * kDSPChannelSlots + s);
                if (at < kDSPAssignSize)
                    r.DSPAssign[at] = dsp.Slots[static_cast<std::size_t>(s)];
            }
        }
    }
    // This is set after the placement, so too many cards is flagged even when everything fitted.
    if (tooManyDSPs)
        r.Exceeded |= kLimitDSP;
    return r;
}

std::string FittingReportText(const FittingInput& in, const FittingResult& result, const TFitCatalogue& catalogue,
                              const std::string& deviceName, const std::string& created)
{
    // The report writes one block per DSP with its remaining budgets and a row for each of the
    // kDSPChannelSlots channels; rows past SlotCount print as free. Chain names come from the
    // catalogue, each followed by a comma and a space.
    std::string out;
    out += "Device:  " + deviceName + "\n";
    out += "Created on " + created + "\n";
    const auto line = [&out](const char* label, int value) {
        out += label;
        out += std::to_string(value);
        out += '\n';
    };
    const auto names = [&catalogue](std::span<const std::uint8_t> chain) {
        std::string text;
        for (const std::uint8_t code : chain)
            text += catalogue[code].Name + ", ";
        return text;
    };
    for (std::size_t d = 0; d < result.DSPs.size(); ++d) {
        const DSPResources& dsp = result.DSPs[d];
        out += std::string(46, '-') + "\n";
        out += "DSP " + std::to_string(d) + " :";
        line("Free DSP cycles....... : ", dsp.Remaining.Cycles);
        line("Free DM32 Data Memory. : ", dsp.Remaining.DM32);
        line("Free PM32 Code Memory. : ", dsp.Remaining.PM32);
        line("Free PM48 Code Memory. : ", dsp.Remaining.PM48);
        line("Free DSP Channels .... : ", dsp.Remaining.Channels);
        line("Free DSP Functions.... : ", dsp.Remaining.Functions);
        out += "Channel Usage:\n";
        for (int c = 0; c < kDSPChannelSlots; ++c) {
            std::string text = std::to_string(c) + " ";
            const DSPSlotKind kind = c < dsp.SlotCount ? dsp.SlotKind[static_cast<std::size_t>(c)] : DSPSlotKind::Free;
            const int index = dsp.SlotIndex[static_cast<std::size_t>(c)];
            switch (kind) {
            case DSPSlotKind::Free:
                text += "free";
                break;
            case DSPSlotKind::LevelDetect:
                text += "Level Detect ";
                break;
            case DSPSlotKind::FixedProc:
                text += "Fixed Processing : Proc #" + std::to_string(index) + " ";
                if (static_cast<std::size_t>(index) < in.FixedProcs.size())
                    text += names(in.FixedProcs[static_cast<std::size_t>(index)]);
                break;
            case DSPSlotKind::Fader: {
                text += "Fader Processing : Fader #" + std::to_string(index) + " ";
                // A fader index outside the input, or one with an empty chain, prints none.
                const bool has = static_cast<std::size_t>(index) < in.FaderChains.size();
                if (!has || in.FaderChains[static_cast<std::size_t>(index)].empty())
                    text += " none";
                else
                    text += names(in.FaderChains[static_cast<std::size_t>(index)]);
                break;
            }
            }
            out += text + "\n";
        }
    }
    return out;
}

std::string FittingReportFileName(const std::string& deviceName)
{
    std::string name = deviceName;
    // Each character the switch lists becomes an underscore before FileNamePart converts the name,
    // so A/B:1 becomes A_B_1.
    for (char& c : name) {
        switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
    // The stored name is Windows-1252; the file system names files in UTF-8.
    return "fitting_" + kvr::diag::FileNamePart(name) + ".txt";
}

} // namespace kvr::model
