/*
 * Model rules for a device's fixed processings, each a labelled mono or stereo chain of DSP
 * functions fed from an audio source. FixedProcessingPage is bound to one project and device and
 * caches nothing between calls. Each editing method reads one processing by index with
 * GetFixedProcessing, changes that copy and writes it back with SetFixedProcessing. The offered
 * functions come from GetDSPFunctionInfo, and AddFunction inserts one into a chain only after its
 * limit checks pass.
 */
#include "editors/audio/fixedprocessing.h"

#include <algorithm>
#include <cstring>

#include "model/dspfunctioncatalogue.h"
#include "model/outputfunctions.h"
#include "model/project.h"
#include "model/sourcenames.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {

// Bits of the device's FLimitExceeded; while either is set, CanAddFunction refuses new functions.
constexpr std::uint32_t kLimitsRefusingFixedFunctions = 0x04 | 0x10;
// Type codes offered in the standard and enhanced lists, in display order; Offers drops any the
// catalogue does not report.
constexpr int kStandardTypes[] = {12, 30, 14, 16, 10, 31, 19, 11, 17, 18, 39, 21, 13};
constexpr int kEnhancedTypes[] = {32, 34, 35, 36, 37, 40};

std::string Text(const char* chars, std::size_t size)
{
    // strnlen stops at the array's end, so a name that fills the whole array with no terminating
    // zero still gives a string of exactly size characters.
    return std::string(chars, strnlen(chars, size));
}

ProcessingFunction DescribeFixed(int type)
{
    TDSPFunctionInfo info;
    GetDSPFunctionInfo(type, info);
    return {type, Text(info.Name.data(), info.Name.size()), info.Cycles, info.Icon, info.MaxInChain};
}

// Keeps the order of types and skips every type for which GetDSPFunctionInfo does not return 1.
std::vector<ProcessingFunction> Offers(const int* types, std::size_t count)
{
    std::vector<ProcessingFunction> out;
    TDSPFunctionInfo info;
    for (std::size_t i = 0; i < count; ++i)
        if (GetDSPFunctionInfo(types[i], info) == 1)
            out.push_back(DescribeFixed(types[i]));
    return out;
}

} // namespace

// FDev is a reference to the device, so Device must name an existing device;
// TFixedProcessingPage::Rules checks that before constructing.
FixedProcessingPage::FixedProcessingPage(TProject& Project, int Device)
    : FProject(Project), FDeviceIndex(Device), FDev(*Project.Device(Device))
{
}

std::vector<std::string> FixedProcessingPage::Labels()
{
    std::vector<std::string> labels;
    TFixedProcessing proc;
    // Counts up from index 0 until GetFixedProcessing fails, so the label count is also the number
    // of processings.
    for (int i = 0; GetFixedProcessing(FDev, i, proc) == 1; ++i)
        labels.push_back(Text(proc.Label.data(), proc.Label.size()));
    return labels;
}

std::vector<ProcessingFunction> FixedProcessingPage::StandardFunctions()
{
    return Offers(kStandardTypes, std::size(kStandardTypes));
}

std::vector<ProcessingFunction> FixedProcessingPage::EnhancedFunctions()
{
    return Offers(kEnhancedTypes, std::size(kEnhancedTypes));
}

bool FixedProcessingPage::CanAddProcessing()
{
    return static_cast<int>(Labels().size()) < kMaxFixedProcessings;
}

int FixedProcessingPage::AddProcessing()
{
    if (!CanAddProcessing())
        return -1;
    // With 3 processings and AddFixedProcessing returning 4, the new processing's index is 3; a
    // count that did not grow gives -1.
    const int before = static_cast<int>(Labels().size());
    const int count = AddFixedProcessing(FDev);
    return count > before ? count - 1 : -1;
}

void FixedProcessingPage::RemoveProcessing(int Index)
{
    // Index is passed on unchecked; the model function decides what an out-of-range index does.
    DeleteFixedProcessing(FDev, Index);
}

bool FixedProcessingPage::View(int Index, ProcessingView& Out)
{
    TFixedProcessing proc;
    if (GetFixedProcessing(FDev, Index, proc) != 1)
        return false;
    // Reset first because Functions is appended to below, and a reused Out would otherwise keep
    // the previous chain.
    Out = {};
    Out.Label = Text(proc.Label.data(), proc.Label.size());
    Out.Source = proc.Source;
    Out.Stereo = proc.IsStereo();
    Out.SourceText = GetAudioSourceName(FProject, proc.Source, FDeviceIndex, false);
    // A stereo processing uses two adjacent sources, for example Source 4 is shown as the names of
    // 4 and 5 joined by " + ".
    if (Out.Stereo)
        Out.SourceText += " + " + GetAudioSourceName(FProject, proc.Source + 1, FDeviceIndex, false);
    for (const TDSPFunctionEntry& entry : proc.Functions)
        Out.Functions.push_back(DescribeFixed(entry.Code));
    return true;
}

void FixedProcessingPage::SetLabel(int Index, const std::string& Text)
{
    TFixedProcessing proc;
    if (GetFixedProcessing(FDev, Index, proc) != 1)
        return;
    // Zero-fills before copying so a shorter label leaves no old characters behind; a longer one
    // is cut at the array size.
    proc.Label.fill(0);
    std::copy_n(Text.begin(), std::min(Text.size(), proc.Label.size()), proc.Label.begin());
    SetFixedProcessing(FDev, Index, proc);
}

void FixedProcessingPage::SetStereo(int Index, bool Stereo)
{
    TFixedProcessing proc;
    if (GetFixedProcessing(FDev, Index, proc) != 1)
        return;
    if (Stereo) {
        proc.Flags |= 0x80;
        // Stereo needs an even first source, because View pairs Source with Source + 1; for
        // example, Source 5 becomes 4.
        proc.Source = static_cast<std::uint16_t>(proc.Source & ~1u);
    } else {
        // Clears only bit 0x80, the bit that turning stereo on sets, and leaves Source as it is.
        proc.Flags &= 0x7F;
    }
    SetFixedProcessing(FDev, Index, proc);
}

bool FixedProcessingPage::CanAddFunction()
{
    return (FDev.FLimitExceeded & kLimitsRefusingFixedFunctions) == 0;
}

std::string FixedProcessingPage::AddFunction(int Index, const ProcessingFunction& Offer, int Row)
{
    TFixedProcessing proc;
    if (!CanAddFunction() || GetFixedProcessing(FDev, Index, proc) != 1)
        return {};
    const auto used = std::count_if(proc.Functions.begin(), proc.Functions.end(),
                                    [&](const TDSPFunctionEntry& e) { return e.Code == Offer.Type; });
    // The per-type limit is checked before the chain length, so with Maximum 2 and two of that
    // type already present the per-type message wins.
    if (used >= Offer.Maximum)
        return "Max. " + std::to_string(Offer.Maximum) + " functions of this type allowed!";
    if (proc.Functions.size() >= static_cast<std::size_t>(kMaxProcessingFunctions))
        return "Max. " + std::to_string(kMaxProcessingFunctions) + " functions allowed!";
    TDSPFunctionInfo info;
    GetDSPFunctionInfo(Offer.Type, info);
    TDSPFunctionEntry entry;
    entry.Code = static_cast<std::uint8_t>(Offer.Type);
    // A negative ParamCount copies no defaults, and a larger one copies at most
    // kMaxFunctionParams.
    const int count = std::clamp(info.ParamCount, 0, kMaxFunctionParams);
    entry.ParamCount = static_cast<std::uint8_t>(count);
    std::copy_n(info.DefaultParams.begin(), count, entry.Params.begin());
    const auto size = static_cast<int>(proc.Functions.size());
    // An out-of-range Row, including -1, appends; otherwise the function goes in before that row.
    const int at = Row >= 0 && Row < size ? Row : size;
    proc.Functions.insert(proc.Functions.begin() + at, entry);
    SetFixedProcessing(FDev, Index, proc);
    // An empty result also comes from the early return when adding is refused or the processing is
    // missing, so it does not prove that a function was added.
    return {};
}

void FixedProcessingPage::RemoveFunction(int Index, int Row)
{
    TFixedProcessing proc;
    if (GetFixedProcessing(FDev, Index, proc) != 1 || Row < 0 || Row >= static_cast<int>(proc.Functions.size()))
        return;
    proc.Functions.erase(proc.Functions.begin() + Row);
    SetFixedProcessing(FDev, Index, proc);
}

void FixedProcessingPage::MoveFunction(int Index, int From, int To)
{
    // From and To are passed on unchecked, unlike in RemoveFunction and EditFunction.
    MoveFixedProcessingFunction(FDev, Index, From, To);
}

bool FixedProcessingPage::EditFunction(int Index, int Row, DspParamEditor& Editor)
{
    TFixedProcessing proc;
    if (GetFixedProcessing(FDev, Index, proc) != 1 || Row < 0 || Row >= static_cast<int>(proc.Functions.size()))
        return false;
    TDSPFunctionEntry& entry = proc.Functions[static_cast<std::size_t>(Row)];
    // Zero-filled so any words beyond the entry's parameters start at zero; the entry is written
    // back only when the editor confirms.
    DspWords words{};
    std::copy(entry.Params.begin(), entry.Params.end(), words.begin());
    if (!Editor.Edit(entry.Code, words))
        return false;
    std::copy(words.begin(), words.end(), entry.Params.begin());
    SetFixedProcessing(FDev, Index, proc);
    return true;
}

} // namespace kvr::editors
