/*
 * Keeps the list and the edit state of one device's fader channels, with no widgets of its own.
 * The constructor reads the named input pools and the global pool line once, registers with the
 * host's audio and logic source pickers, and builds the row texts. Each setter reads the selected
 * channel's record from the device, changes a field and writes it back. Picker results come back
 * through Take. Changes that affect the display call OnScheduleRefresh, and the owner answers by
 * calling Tick, which builds a FaderChannelView of the selected channel for its Fill callback.
 */
#include "editors/audio/faderchanneleditor.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "editors/common/editorhost.h"
#include "editors/common/sourceassign.h"
#include "editors/common/sourcenode.h"
#include "model/device.h"
#include "model/faderaccess.h"
#include "model/globalresources.h"
#include "model/logicaccess.h"
#include "model/project.h"
#include "model/recordtext.h"
#include "model/sourcenames.h"
#include "model/summingbuses.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {

// Bits of byte 18 beside the pool and the clean feed.
constexpr std::uint8_t kStereo = 0x20;
constexpr std::uint8_t kOnStart = 0x40;
constexpr std::uint8_t kAutoOff = 0x80;

// A source reference with this bit names a stereo pair. SourceText shows the even reference (bit 0
// cleared) and the odd one (bit 0 set), joined with " + ".
constexpr std::uint16_t kStereoRef = 0x2000;
// MIDI sources, then program and AUX bus masters and VCA faders.
constexpr int kFirstMIDISource = 0x4600;
constexpr int kFirstMasterSource = 0x4700;
constexpr int kFirstVCASource = 0x4780;
// The ranges are half-open: MIDI sources run up to kFirstMasterSource, masters up to
// kFirstVCASource, and VCA faders up to kEndOfMasterSources.
constexpr int kEndOfMasterSources = 0x4800;
// The channel's own fader-function-2 logic.
constexpr int kFaderFunction2ChannelBase = 1986;

// RegisterTargets sets and clears the targets of all these kinds together, so the destructor's
// clear reaches every kind the constructor set.
constexpr int kAudioKinds[] = {atFaderSource, atMonitorL, atMonitorR, atPoolFaderSource};
constexpr int kLogicKinds[] = {ltFaderLamp, ltFaderMute, ltFaderReady, ltFaderFF2Select, ltFaderTimer};

// The cast is needed because | and ~ promote to int. For example, byte 0x25 with bit 0x20 turned
// off gives 0x05.
void SetBit(std::uint8_t& byte, std::uint8_t bit, bool on)
{
    byte = static_cast<std::uint8_t>(on ? byte | bit : byte & ~bit);
}

// Maps a logic field to the logic picker's target kind. A value outside the five enumerators gives
// ltNone.
int LogicKind(FaderLogic Logic)
{
    switch (Logic) {
    case FaderLogic::Lamp2: return ltFaderFF2Select;
    case FaderLogic::Lamp: return ltFaderLamp;
    case FaderLogic::MuteCondition: return ltFaderMute;
    case FaderLogic::Ready: return ltFaderReady;
    case FaderLogic::ChannelTimer: return ltFaderTimer;
    }
    return ltNone;
}

// Reads the source reference stored for a logic field, using the same cases as LogicKind. Any
// other value reads as 0.
std::uint16_t LogicField(const TFaderChannel& c, FaderLogic Logic)
{
    switch (Logic) {
    case FaderLogic::Lamp2: return c.LampSource2;
    case FaderLogic::Lamp: return c.LampSource;
    case FaderLogic::MuteCondition: return c.MuteCondition;
    case FaderLogic::Ready: return c.ReadySignal;
    case FaderLogic::ChannelTimer: return c.ChannelTimer;
    }
    return 0;
}

// For example, Caption(3, "Piano") gives "CH3 Piano".
std::string Caption(int Number, const std::string& Name)
{
    return "CH" + std::to_string(Number) + " " + Name;
}

// Only trailing spaces are removed, so leading spaces stay. An all-space label becomes empty.
std::string Trimmed(std::string Text)
{
    while (!Text.empty() && Text.back() == ' ')
        Text.pop_back();
    return Text;
}

} // namespace

// Position 0 is shown as minus infinity, and every other step is 10 dB. For example, 1 gives "-60
// dB" and 6 gives "-10 dB". The 16-byte buffer holds any int with " dB" after it.
std::string FaderStartText(int Position)
{
    if (Position == 0)
        return "-oo dB";
    char text[16];
    std::snprintf(text, sizeof text, "%d dB", 10 * Position - 70);
    return text;
}

// Combo item 0 is "None" with pool number 0. The device's pools 0 to 14 become numbers 1 to 15,
// but only those whose name can be read are added, so a combo index and a pool number can differ.
// FPoolNumbers maps each item back to its number.
FaderChannelEditor::FaderChannelEditor(EditorHost& Host, TProject& Project, int DeviceIndex)
    : FHost(Host), FProject(Project), FDeviceIndex(DeviceIndex)
{
    FPoolNames.push_back("None");
    FPoolNumbers.push_back(0);
    // FGlobalPool gets its initial contents even when there is no device to read it from.
    InitGlobalPoolLine(FGlobalPool);
    if (TDevice* dev = Dev()) {
        for (int pool = 0; pool < 15; ++pool) {
            std::string name;
            if (GetPoolNameStr(*dev, pool, name) == 1) {
                FPoolNames.push_back(name);
                FPoolNumbers.push_back(pool + 1);
            }
        }
        GetGlobalPoolLines(*dev, FGlobalPool);
        // A source device of 0 leaves FPoolDeviceIndex unset. ShowChannel then offers "Global
        // Pool" only when this index is not negative.
        if (FGlobalPool.SourceDevice != 0)
            FPoolDeviceIndex = FProject.IndexOfDevice(FGlobalPool.SourceDevice);
    }
    RegisterTargets(true);
    RefreshFaderChannelList();
}

// The pickers hold pointers to this object's target members, so they must be cleared before those
// members go.
FaderChannelEditor::~FaderChannelEditor()
{
    RegisterTargets(false);
}

// A picker the host does not provide is skipped. Passing nullptr detaches this editor from every
// listed kind.
void FaderChannelEditor::RegisterTargets(bool On)
{
    if (AudioSourcePicker* audio = FHost.AudioSources())
        for (int kind : kAudioKinds)
            audio->SetTarget(kind, On ? &FAudioTarget : nullptr);
    if (LogicSourcePicker* logic = FHost.LogicSources())
        for (int kind : kLogicKinds)
            logic->SetTarget(kind, On ? &FLogicTarget : nullptr);
}

TDevice* FaderChannelEditor::Dev() const
{
    return FProject.Device(FDeviceIndex);
}

// A pool-fed channel stores the marker plus its own number in Source, and keeps its real source in
// PoolSource. For example, channel 5 is pool-fed when Source equals the marker plus 5.
bool FaderChannelEditor::FedFromPool(const TFaderChannel& Channel) const
{
    return Channel.Source == kGlobalPoolSourceMarker + Channel.Number;
}

// When no callback is set, which is the case while the constructor runs, a request does nothing.
void FaderChannelEditor::ScheduleRefresh()
{
    if (OnScheduleRefresh)
        OnScheduleRefresh();
}

void FaderChannelEditor::RebuildLogicSources()
{
    if (LogicSourcePicker* logic = FHost.LogicSources())
        logic->BuildSourceTree();
}

// Rows follow the stored order of the records, and each row keeps the channel number read from its
// record. A missing or dummy device gives an empty list. The Pool column stays blank for pool 0
// and for a pool number that has no readable name.
void FaderChannelEditor::RefreshFaderChannelList()
{
    FRows.clear();
    if (TDevice* dev = Dev(); dev && !dev->IsDummy()) {
        // The channels and their names read in one walk each, not one per row.
        const std::vector<std::uint8_t> channels = dev->GetData(stFCH);
        const FaderChannelNameTable names = FaderChannelNames(*dev);
        // The count is the number of records the data holds, capped at the highest channel number.
        const std::size_t count = std::min<std::size_t>(kFaderChannelList.count(channels.size()), kMaxFaderChannelNumber);
        for (std::size_t position = 0; position < count; ++position) {
            const TFaderChannel channel =
                DecodeFaderChannel(std::span(channels).subspan(kFaderChannelList.offset(position), kFaderChannelSize));
            FaderChannelRow row;
            row.Number = channel.Number;
            // The name table is indexed by channel number, not by list position.
            row.Caption = Caption(channel.Number, names[channel.Number]);
            row.Source = SourceText(channel);
            const int pool = channel.PoolFlags & kFCHPoolMask;
            const auto entry = std::find(FPoolNumbers.begin(), FPoolNumbers.end(), pool);
            if (pool != 0 && entry != FPoolNumbers.end())
                row.Pool = FPoolNames[static_cast<std::size_t>(entry - FPoolNumbers.begin())];
            FRows.push_back(std::move(row));
        }
    }
    // The selection is kept against the new row count, so a shorter list cannot leave it past the
    // end.
    FSelected = KeepIndex(FSelected, static_cast<int>(FRows.size()), -1);
    ScheduleRefresh();
}

void FaderChannelEditor::Select(int Row)
{
    FSelected = KeepIndex(Row, static_cast<int>(FRows.size()), -1);
    ScheduleRefresh();
}

// Returns the channel number of the selected row, not the row index, and -1 when no row is
// selected.
int FaderChannelEditor::SelectedChannel() const
{
    return FSelected >= 0 ? FRows[static_cast<std::size_t>(FSelected)].Number : -1;
}

// Returns the first row holding the number, or -1 if none does.
int FaderChannelEditor::RowOfChannel(int Number) const
{
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Number == Number)
            return static_cast<int>(i);
    return -1;
}

// FUpdating stays true while Fill writes the controls. Add checks it and returns early, so a
// control reacting to being filled cannot add a channel.
void FaderChannelEditor::Tick(const std::function<void(const FaderChannelView*)>& Fill)
{
    FUpdating = true;
    if (FSelected >= 0) {
        const FaderChannelView view = ShowChannel(SelectedChannel());
        Fill(&view);
    } else {
        Fill(nullptr);
    }
    FUpdating = false;
}

// A pool-fed channel shows its PoolSource, named on the pool's source device. For a stereo
// reference such as 0x2005, the names of 0x2004 and 0x2005 are joined.
std::string FaderChannelEditor::SourceText(const TFaderChannel& Channel)
{
    int source = Channel.Source;
    int device = FDeviceIndex;
    if (FedFromPool(Channel)) {
        source = Channel.PoolSource;
        device = FPoolDeviceIndex;
    }
    if (source & kStereoRef)
        return GetAudioSourceName(FProject, source & ~1, device, false) + " + " +
               GetAudioSourceName(FProject, source | 1, device, false);
    return GetAudioSourceName(FProject, source, device, false);
}

// ShowChannel and SetGlobalResource both use this list: combo item i (i > 0) is ids[i - 1]. Both
// must therefore see the same filtered order.
std::vector<std::uint8_t> FaderChannelEditor::ResourceIDs()
{
    TDevice* dev = Dev();
    if (!dev)
        return {};
    std::vector<std::uint8_t> ids = GetGlobalResourceIDs(FProject);
    FilterGlobalResources(FProject, ids, dev->GetDeviceID());
    return ids;
}

// Gives false when the channel cannot be read, and true for any source outside the MIDI range.
bool FaderChannelEditor::LogicFunctionsVisible(int Number)
{
    TFaderChannel channel;
    TDevice* dev = Dev();
    if (!dev || GetFaderChannel(*dev, Number, channel) != 1)
        return false;
    return channel.Source < kFirstMIDISource || channel.Source >= kFirstMasterSource;
}

// A missing device or a number below 1 gives a default view. As a side effect, the row caption is
// refreshed from the stored name.
FaderChannelView FaderChannelEditor::ShowChannel(int Number)
{
    FaderChannelView v;
    TDevice* dev = Dev();
    if (!dev || Number < 1)
        return v;
    v.Number = Number;
    for (int i = 0; i < 5; ++i)
        v.MuteLogicCaptions[static_cast<std::size_t>(i)] = GetMuteLogicName(*dev, i);
    TFaderChannel c;
    // The read result is not checked here. The view shows whatever c holds afterwards.
    GetFaderChannel(*dev, Number, c);
    v.Label = GetFaderChannelName(*dev, Number);
    v.RowCaption = Caption(Number, v.Label);
    if (const int row = RowOfChannel(Number); row >= 0)
        FRows[static_cast<std::size_t>(row)].Caption = v.RowCaption;
    v.GlobalPoolEnabled = FPoolDeviceIndex >= 0;
    v.GlobalPool = FedFromPool(c);

    AudioSourcePicker* audio = FHost.AudioSources();
    // A MIDI, master or VCA source hides Faderstart and Output Mute, turns off stereo, clean feed
    // and monitor selection, and shows the logic functions only from kFirstMasterSource on. The
    // monitor texts keep their defaults.
    if (c.Source >= kFirstMIDISource && c.Source < kEndOfMasterSources) {
        v.FaderstartVisible = v.OutputMuteVisible = false;
        v.LogicFunctionsVisible = c.Source >= kFirstMasterSource;
        v.StereoEnabled = v.CleanFeedEnabled = v.MonitorSelectEnabled = false;
        if (audio)
            audio->SetDeviceIndex(FDeviceIndex);
    } else {
        v.MonitorL = GetAudioSourceName(FProject, c.MonitorL, FDeviceIndex, false);
        v.MonitorR = GetAudioSourceName(FProject, c.MonitorR, FDeviceIndex, false);
        v.MonitorLTag = c.MonitorL;
        v.MonitorRTag = c.MonitorR;
        if (audio)
            audio->SetDeviceIndex(v.GlobalPool ? FPoolDeviceIndex : FDeviceIndex);
    }
    v.Source = SourceText(c);
    v.Stereo = (c.PoolFlags & kStereo) != 0;
    v.OnStart = (c.PoolFlags & kOnStart) != 0;
    v.AutoOff = (c.PoolFlags & kAutoOff) != 0;
    v.CleanFeed = (c.PoolFlags & kFCHCleanFeed) != 0;
    const auto pool = std::find(FPoolNumbers.begin(), FPoolNumbers.end(), c.PoolFlags & kFCHPoolMask);
    // This is the combo index of the channel's pool number. It falls back to 0 ("None") when that
    // number is not among the named pools.
    v.PoolItem = pool != FPoolNumbers.end() ? static_cast<int>(pool - FPoolNumbers.begin()) : 0;

    // Item 0 is "None". ResourceItem is set only when a listed id matches the channel's resource.
    v.Resources.push_back("None");
    for (std::uint8_t id : ResourceIDs()) {
        TGlobalResource resource;
        GetGlobalResource(FProject, id, resource);
        v.Resources.push_back(Trimmed(LabelText(resource.Label)));
        if (id == c.GlobalResource)
            v.ResourceItem = static_cast<int>(v.Resources.size()) - 1;
    }
    v.FaderStart = c.FaderStartLevel;
    v.FaderStartText = FaderStartText(c.FaderStartLevel);
    for (int i = 0; i < 5; ++i)
        v.MuteLogic[static_cast<std::size_t>(i)] = (c.OutputMute >> i) & 1;
    v.TimerReset = c.Options & foTimerReset;
    v.Voice = c.Options & foVoice;
    v.PGM1Logic = c.Options & foPGM1Logic;
    v.SoloEffectReturn = c.Options & foSoloEffectReturn;
    // LogicTags and LogicTexts are filled in this order. The frame writes entry i to
    // LogicPanels[i], which it indexes by FaderLogic value.
    const FaderLogic logics[] = {FaderLogic::Lamp2, FaderLogic::Lamp, FaderLogic::MuteCondition, FaderLogic::Ready,
                                 FaderLogic::ChannelTimer};
    for (std::size_t i = 0; i < 5; ++i) {
        v.LogicTags[i] = LogicField(c, logics[i]);
        v.LogicTexts[i] = GetLogicSourceName(FProject, v.LogicTags[i], FDeviceIndex);
    }
    // A pool-fed channel reports the bare marker, without its channel number added.
    v.SourceTag = v.GlobalPool ? kGlobalPoolSourceMarker : c.Source;
    v.PoolSourceTag = c.PoolSource;
    return v;
}

// The picked reference goes to PoolSource for a pool-fed channel and to Source otherwise. The
// monitors follow it. For example, Ref 0x2006 gives MonitorL 0x0006 and MonitorR 0x2007. A mono
// Ref 0x0006 gives 0x0007 if the stereo flag was already on, and 0x0006 if it was off.
void FaderChannelEditor::SetSource(std::uint16_t Ref)
{
    TDevice* dev = Dev();
    const int number = SelectedChannel();
    TFaderChannel c;
    if (!dev || number < 0 || GetFaderChannel(*dev, number, c) != 1)
        return;
    std::string name = GetFaderChannelName(*dev, number);
    int device = FDeviceIndex;
    if (FedFromPool(c)) {
        c.PoolSource = Ref;
        device = FPoolDeviceIndex;
    } else {
        c.Source = Ref;
    }
    const bool stereoRef = (Ref & kStereoRef) != 0;
    c.MonitorL = static_cast<std::uint16_t>(Ref & 0xDFFE);
    // MonitorR tests the stereo flag before the next line rewrites it to match the reference.
    c.MonitorR = static_cast<std::uint16_t>(((c.PoolFlags & kStereo) != 0 || stereoRef) ? Ref | 1 : Ref & 0xDFFF);
    SetBit(c.PoolFlags, kStereo, stereoRef);
    // Only a name still starting with "New" is replaced. A MIDI reference gives "MID" with a
    // 1-based index, so 0x4602 gives "MID3". Any other reference takes the source's name, minus
    // its last character for a stereo pair.
    if (name.compare(0, 3, "New") == 0) {
        if (Ref >= kFirstMIDISource && Ref < kFirstMasterSource) {
            name = "MID" + std::to_string(Ref - kFirstMIDISource + 1);
        } else {
            name = GetAudioSourceName(FProject, Ref, device, false);
            if (stereoRef && !name.empty())
                name.pop_back();
        }
        // A new channel's lamps point at its own fader-function logics: each base plus the channel
        // number. For example, channel 4 gets 1990 for lamp 2.
        c.LampSource = static_cast<std::uint16_t>(kFaderFunctionChannelBase + number);
        c.LampSource2 = static_cast<std::uint16_t>(kFaderFunction2ChannelBase + number);
    }
    SetFaderChannel(*dev, number, c);
    SetFaderChannelName(*dev, number, name);
    ScheduleRefresh();
    // The record is read back after the write, so the row shows what the device stored.
    GetFaderChannel(*dev, number, c);
    FaderChannelRow& row = FRows[static_cast<std::size_t>(FSelected)];
    row.Caption = Caption(number, GetFaderChannelName(*dev, number));
    row.Source = SourceText(c);
}

// Shared read-modify-write. Nothing is written when editing is not possible or the channel cannot
// be read, which is why the setters without an Editable check of their own are still guarded.
void FaderChannelEditor::Change(const std::function<void(TFaderChannel&)>& Edit)
{
    if (!Editable())
        return;
    TDevice& dev = *Dev();
    const int number = SelectedChannel();
    TFaderChannel c;
    if (GetFaderChannel(dev, number, c) != 1)
        return;
    Edit(c);
    SetFaderChannel(dev, number, c);
}

void FaderChannelEditor::SetStereo(bool Checked)
{
    if (!Editable())
        return;
    Change([&](TFaderChannel& c) { SetBit(c.PoolFlags, kStereo, Checked); });
    // The channel is read again after the write, so the row's source text reflects the stored
    // record.
    TFaderChannel c;
    GetFaderChannel(*Dev(), SelectedChannel(), c);
    FRows[static_cast<std::size_t>(FSelected)].Source = SourceText(c);
    ScheduleRefresh();
}

void FaderChannelEditor::SetOnStart(bool Checked)
{
    Change([&](TFaderChannel& c) { SetBit(c.PoolFlags, kOnStart, Checked); });
}

void FaderChannelEditor::SetAutoOff(bool Checked)
{
    Change([&](TFaderChannel& c) { SetBit(c.PoolFlags, kAutoOff, Checked); });
}

// Only indices 0 to 4 are accepted, one for each Output Mute box. Each maps to bit 1 << Index.
void FaderChannelEditor::SetMuteLogic(int Index, bool Checked)
{
    if (Index < 0 || Index >= 5)
        return;
    Change([&](TFaderChannel& c) { SetBit(c.OutputMute, static_cast<std::uint8_t>(1u << Index), Checked); });
}

void FaderChannelEditor::SetLogicOption(FaderLogicOption Option, bool Checked)
{
    Change([&](TFaderChannel& c) { SetBit(c.Options, Option, Checked); });
}

// The text is returned even when Change writes nothing, so the label follows the knob in every
// case.
std::string FaderChannelEditor::SetFaderStart(int Position)
{
    Change([&](TFaderChannel& c) { c.FaderStartLevel = static_cast<std::uint8_t>(Position); });
    return FaderStartText(Position);
}

void FaderChannelEditor::SetGlobalResource(int Item)
{
    if (!Editable())
        return;
    const std::vector<std::uint8_t> ids = ResourceIDs();
    // Item 0 ("None"), or any item outside the list, stores id 0.
    const std::uint8_t id = Item > 0 && Item <= static_cast<int>(ids.size()) ? ids[static_cast<std::size_t>(Item - 1)] : 0;
    Change([&](TFaderChannel& c) { c.GlobalResource = id; });
}

// Switching the pool on stores the marker plus the channel number. Switching it off stores 0.
// PoolSource is cleared both ways, so after a toggle the channel has no source until one is
// picked.
void FaderChannelEditor::SetGlobalPool(bool Checked)
{
    if (!Editable())
        return;
    Change([&](TFaderChannel& c) {
        c.Source = Checked ? static_cast<std::uint16_t>(kGlobalPoolSourceMarker + c.Number) : 0;
        c.PoolSource = 0;
    });
    TFaderChannel c;
    GetFaderChannel(*Dev(), SelectedChannel(), c);
    FRows[static_cast<std::size_t>(FSelected)].Source = SourceText(c);
    ScheduleRefresh();
}

// When the box is checked, the flag is set only in the local copy: if AddCleanFeed refuses, the
// method returns before anything is written. When the box is cleared, the delete runs first and
// the record is read again afterwards. The picker trees and resource gauges are rebuilt only after
// the write and FixCleanFeed.
void FaderChannelEditor::SetCleanFeed(bool Checked)
{
    if (!Editable())
        return;
    TDevice& dev = *Dev();
    const int number = SelectedChannel();
    TFaderChannel c;
    if (GetFaderChannel(dev, number, c) != 1)
        return;
    if (Checked) {
        c.PoolFlags |= kFCHCleanFeed;
        if (AddCleanFeed(dev, number) == 0) {
            // Refused: the refresh shows the box unchecked again.
            ScheduleRefresh();
            return;
        }
    } else {
        DeleteCleanFeedOfChannel(dev, number);
        // The delete adapted the references to later clean feeds, in this channel too.
        GetFaderChannel(dev, number, c);
        c.PoolFlags = static_cast<std::uint8_t>(c.PoolFlags & ~kFCHCleanFeed);
    }
    SetFaderChannel(dev, number, c);
    FixCleanFeed(dev);
    RebuildLogicSources();
    if (AudioSourcePicker* audio = FHost.AudioSources())
        audio->BuildSourceTree();
    FHost.UpdateResourceGauges();
}

// The label is cut to 16 characters, the same limit as the label field. The row caption changes at
// once, without a refresh.
void FaderChannelEditor::SetLabel(const std::string& Text)
{
    if (!Editable())
        return;
    const std::string label = Text.substr(0, 16);
    const int number = SelectedChannel();
    FRows[static_cast<std::size_t>(FSelected)].Caption = Caption(number, label);
    SetFaderChannelName(*Dev(), number, label);
    RebuildLogicSources();
}

// Item is a pool combo index and is mapped to a pool number. For a nonzero pool, the first edited
// fader whose channel is in that pool gives its Count and Chain to every fader of this channel.
// Pool 0 sets Count to 0. A pool with no member fader leaves the faders unchanged.
void FaderChannelEditor::SetPool(int Item)
{
    if (!Editable() || Item < 0 || Item >= static_cast<int>(FPoolNumbers.size()))
        return;
    TDevice& dev = *Dev();
    const int number = SelectedChannel();
    const int pool = FPoolNumbers[static_cast<std::size_t>(Item)];
    // The faders of one pool share one chain; the search sees the memberships before the change,
    // and a held module's faders take it as placed ones do.
    std::optional<TFader> first;
    if (pool != 0)
        for (const int g : EditedFaders(dev)) {
            TFader other;
            TFaderChannel channel;
            GetFader(dev, g, other);
            if (other.FaderChannel != 0 && GetFaderChannel(dev, other.FaderChannel, channel) == 1 &&
                (channel.PoolFlags & kFCHPoolMask) == pool) {
                first = other;
                break;
            }
        }
    EditFaders(dev, [&](TFader& fader) {
        if (fader.FaderChannel != number)
            return false;
        if (pool == 0) {
            fader.Count = 0;
        } else if (first) {
            fader.Count = first->Count;
            fader.Chain = first->Chain;
        }
        return true;
    });
    Change([&](TFaderChannel& c) {
        c.PoolFlags = static_cast<std::uint8_t>((c.PoolFlags & ~kFCHPoolMask) | pool);
    });
    // Item 0 ("None") leaves the Pool column blank.
    FRows[static_cast<std::size_t>(FSelected)].Pool = pool != 0 ? FPoolNames[static_cast<std::size_t>(Item)] : "";
}

// The new channel is found by its number after the refresh. The picker then opens for the fader
// source, so the first pick comes back through Take to SetSource, which replaces the name starting
// with "New".
void FaderChannelEditor::Add()
{
    TDevice* dev = Dev();
    if (FUpdating || !dev)
        return;
    const int number = AddFaderChannel(*dev);
    RebuildLogicSources();
    RefreshFaderChannelList();
    Select(RowOfChannel(number));
    if (FSelected < 0)
        return;
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetDeviceIndex(FDeviceIndex);
        audio->SetTargetKind(atFaderSource);
        audio->ShowPicker();
    }
}

void FaderChannelEditor::Insert()
{
    if (!Editable())
        return;
    // The position passed is the selected row index, not a channel number.
    InsertFaderChannel(*Dev(), FSelected);
    RefreshFaderChannelList();
}

void FaderChannelEditor::Remove()
{
    if (!Editable())
        return;
    DeleteFaderChannel(*Dev(), SelectedChannel());
    // The row now at the removed position stays selected.
    RefreshFaderChannelList();
}

// From and To are list positions. A negative position, which stands for "no row", does nothing.
void FaderChannelEditor::Move(int From, int To)
{
    TDevice* dev = Dev();
    if (!dev || From < 0 || To < 0)
        return;
    MoveFaderChannel(*dev, From, To);
    RefreshFaderChannelList();
}

void FaderChannelEditor::SelectSource()
{
    TDevice* dev = Dev();
    AudioSourcePicker* audio = FHost.AudioSources();
    TFaderChannel c;
    if (!dev || !audio || SelectedChannel() < 0 || GetFaderChannel(*dev, SelectedChannel(), c) != 1)
        return;
    // A pool-fed channel picks its PoolSource. Otherwise the picker is first pointed at this
    // device.
    if (FedFromPool(c)) {
        // The window already shows the pool's source device.
        audio->SetTargetKind(atPoolFaderSource);
        audio->SelectAudioSource(c.PoolSource);
    } else {
        audio->SetDeviceIndex(FDeviceIndex);
        audio->SelectAudioSource(c.Source);
        audio->SetTargetKind(atFaderSource);
    }
    audio->ShowPicker();
}

void FaderChannelEditor::SelectMonitor(bool Right)
{
    TDevice* dev = Dev();
    AudioSourcePicker* audio = FHost.AudioSources();
    TFaderChannel c;
    if (!dev || !audio || SelectedChannel() < 0 || GetFaderChannel(*dev, SelectedChannel(), c) != 1)
        return;
    audio->SetDeviceIndex(FDeviceIndex);
    // The current monitor reference is preselected in the picker before its target kind is set.
    audio->SelectAudioSource(Right ? c.MonitorR : c.MonitorL);
    audio->SetTargetKind(Right ? atMonitorR : atMonitorL);
    audio->ShowPicker();
}

void FaderChannelEditor::SelectLogic(FaderLogic Logic)
{
    TDevice* dev = Dev();
    LogicSourcePicker* logic = FHost.LogicSources();
    TFaderChannel c;
    if (!dev || !logic || SelectedChannel() < 0 || GetFaderChannel(*dev, SelectedChannel(), c) != 1)
        return;
    // The field's current source is preselected, and the tree is built after the target kind is
    // set.
    logic->SelectLogicSource(LogicField(c, Logic));
    logic->SetTargetKind(LogicKind(Logic));
    logic->BuildSourceTree();
    logic->ShowPicker();
}

void FaderChannelEditor::DropSource()
{
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        // The kind is set before Assign, so the assignment is made for the fader source kind.
        audio->SetTargetKind(atFaderSource);
        audio->Assign();
    }
}

// The mask clears bits 0x8000 and 0x2000, so a stereo reference is judged by its base id. MIDI and
// master ids are refused, while VCA and higher ids are accepted. For example, 0x6701 masks to
// 0x4701 and is refused.
bool FaderChannelEditor::MonitorAccepts(int SelectedRef)
{
    const int id = SelectedRef & 0x5FFF;
    return id < kFirstMIDISource || id >= kFirstVCASource;
}

void FaderChannelEditor::DropMonitor(bool Right)
{
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetTargetKind(Right ? atMonitorR : atMonitorL);
        audio->Assign();
    }
}

void FaderChannelEditor::DropLogic(FaderLogic Logic)
{
    if (LogicSourcePicker* logic = FHost.LogicSources()) {
        // The kind is set before Assign, so the logic assignment goes to the field it was dropped
        // on.
        logic->SetTargetKind(LogicKind(Logic));
        logic->Assign(AssignSender::Page);
        logic->ShowPicker();
    }
}

TargetSelection FaderChannelEditor::Selection(bool Logic, int)
{
    TargetSelection sel;
    const int number = SelectedChannel();
    // A logic field takes a source only while "Logic Functions" shows.
    if (number >= 0 && (!Logic || LogicFunctionsVisible(number)))
        sel.Element = number;
    return sel;
}

void FaderChannelEditor::Take(int Kind, const PickedSource& Source)
{
    // Both fader kinds go to SetSource, which writes Source or PoolSource depending on whether the
    // channel is pool-fed. Other kinds change nothing here.
    if (Kind == atFaderSource || Kind == atPoolFaderSource)
        SetSource(Source.Ref);
}

} // namespace kvr::editors
