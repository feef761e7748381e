/*
 * Backs the global logics page: one row per global logic with its name and the single device and
 * source that sends it, the assignments living in each device's own stored list. Show builds the
 * rows and, where several devices send one logic, keeps the first and clears the rest in the
 * project. The row actions work on the selected row, and AssignSender keeps the one-sender rule by
 * clearing the logic on every device before setting one. Decode dumps the whole table to the log.
 */
#include "app/projectpages/globallogics.h"

#include <cstdio>

#include "model/device.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/sourcenames.h"

namespace kvr::app {

namespace {
constexpr int Count = model::kGlobalLogicCount;
const std::string NoneText = "None";

std::string Printed(const char* Format, auto... Args)
{
    char text[256];
    std::snprintf(text, sizeof text, Format, Args...);
    return text;
}
} // namespace

// One row per device with an entry per global logic; 0 means no source, and unless All is set a
// fixed-model device's row stays all zeros.
std::vector<std::vector<std::uint16_t>> GlobalLogics::SenderTable(bool All) const
{
    std::vector<std::vector<std::uint16_t>> table;
    for (int d = 0; d < FProject.DeviceCount(); ++d) {
        model::TDevice& device = *FProject.Device(d);
        std::vector<std::uint16_t> sources(Count, 0);
        if (All || !device.IsDummy()) {
            // Read from the stored list itself: the maintenance table shows fixed-model devices too.
            const std::vector<std::uint8_t> list = device.GetData(model::stGLAssign);
            for (int i = 0; i < Count; ++i)
                sources[static_cast<std::size_t>(i)] = model::ReadGLSource(list, i);
        }
        table.push_back(std::move(sources));
    }
    return table;
}

void GlobalLogics::SetRowSender(GlobalLogicRow& Row, std::uint16_t Source, int Device) const
{
    // ImageIndex and StateIndex carry the source and device number that PickSender hands on;
    // device -1 shows "None" in both columns.
    Row.ImageIndex = Source;
    Row.StateIndex = Device;
    Row.Device = Device >= 0 ? FProject.Device(Device)->GetName() : NoneText;
    Row.Source = Device >= 0 ? model::GetLogicSourceName(FProject, Source, Device) : NoneText;
}

void GlobalLogics::Show()
{
    FPicker.RebuildWith(SourceFilterAllDevices);
    auto table = SenderTable(false);
    FRows.resize(Count);
    for (int i = 0; i < Count; ++i) {
        GlobalLogicRow& row = FRows[static_cast<std::size_t>(i)];
        row.Nr = std::to_string(i + 1);
        row.Name = model::GetGlobalLogicName(FProject, i);
        int sender = -1;
        std::uint16_t source = 0;
        // The first device with a nonzero source keeps the logic; later ones are cleared in the
        // table and in the device itself, so GL 5 set on devices 1 and 3 stays on 1 while 3 loses
        // it with a log line.
        for (int d = 0; d < static_cast<int>(table.size()); ++d) {
            std::uint16_t& entry = table[static_cast<std::size_t>(d)][static_cast<std::size_t>(i)];
            if (entry == 0)
                continue;
            if (sender < 0) {
                sender = d;
                source = entry;
                continue;
            }
            const std::uint16_t cleared = entry;
            entry = 0;
            model::SetGLSource(*FProject.Device(d), i, 0);
            if (FLog)
                FLog(Printed("GL %d sent by multiple devices, source (%s) cleared.", i + 1,
                             model::GetLogicSourceName(FProject, cleared, d).c_str()),
                     0);
        }
        SetRowSender(row, source, sender);
    }
    // A selection past the last row no longer points at a logic.
    if (FSelected >= Count)
        FSelected = -1;
}

void GlobalLogics::Select(int Row)
{
    // Any row outside the built rows clears the selection.
    FSelected = Row >= 0 && Row < static_cast<int>(FRows.size()) ? Row : -1;
}

void GlobalLogics::SetName(std::string_view Text)
{
    if (FSelected < 0)
        return;
    // Names longer than GlobalLogicNameMaxLength are cut before reaching the project and the row
    // alike.
    const std::string_view name = Text.substr(0, GlobalLogicNameMaxLength);
    model::SetGlobalLogicName(FProject, FSelected, name);
    FRows[static_cast<std::size_t>(FSelected)].Name = std::string(name);
}

void GlobalLogics::PickSender()
{
    if (FSelected < 0 || !FPicker.PickSender)
        return;
    const GlobalLogicRow& row = FRows[static_cast<std::size_t>(FSelected)];
    FPicker.PickSender(row.ImageIndex, row.StateIndex);
}

void GlobalLogics::DropOnSource()
{
    if (FSelected >= 0 && FPicker.AssignDropped)
        FPicker.AssignDropped();
}

void GlobalLogics::DropOnRow(int Row)
{
    // Dropping onto a row first makes it the selection, so the drop assigns to that row.
    Select(Row);
    DropOnSource();
}

void GlobalLogics::AssignSender(std::uint16_t Source, int Device, std::string_view NodeText)
{
    // A fixed-model device takes no sender: clearing the others first would lose the old one.
    if (FSelected < 0 || Device < 0 || Device >= FProject.DeviceCount() || FProject.Device(Device)->IsDummy())
        return;
    // The node's condition bits mean nothing to a sender.
    Source &= 0x3FFF;
    // Clearing every device first leaves the chosen device as the only sender; a node source such
    // as 0xC012 is stored as 0x0012.
    FProject.ForEachDevice([this](model::TDevice& device) { model::SetGLSource(device, FSelected, 0); });
    model::SetGLSource(*FProject.Device(Device), FSelected, Source);
    GlobalLogicRow& row = FRows[static_cast<std::size_t>(FSelected)];
    SetRowSender(row, Source, Device);
    // Only a name still starting with "GL " is replaced by the picked node's text, cut to the
    // maximum length; any other name stays.
    if (row.Name.starts_with("GL ")) {
        const std::string_view name = NodeText.substr(0, GlobalLogicNameMaxLength);
        model::SetGlobalLogicName(FProject, FSelected, name);
        row.Name = std::string(name);
    }
}

void GlobalLogics::RefreshSelected()
{
    if (FSelected < 0)
        return;
    GlobalLogicRow& row = FRows[static_cast<std::size_t>(FSelected)];
    row.Name = model::GetGlobalLogicName(FProject, FSelected);
    // Same rule as Show: the first device with a nonzero source is shown, else the row reads
    // "None".
    for (int d = 0; d < FProject.DeviceCount(); ++d) {
        const std::uint16_t source = model::GetGLSource(*FProject.Device(d), FSelected);
        if (source != 0) {
            SetRowSender(row, source, d);
            return;
        }
    }
    SetRowSender(row, 0, -1);
}

void GlobalLogics::Decode()
{
    FPicker.RebuildWith(SourceFilterAllDevices);
    if (!FLog)
        return;
    // With All set, fixed-model devices are listed too.
    const auto table = SenderTable(true);
    FLog("GL#   + Dev#1  Dev#2  Dev#3  Dev#4  Dev#5  Dev#6  Dev#7  Dev#8  Dev#9", 2);
    for (int i = 0; i < Count; ++i) {
        // Each line is "GLnnn - " followed by every device's source as four hex digits, e.g.
        // "GL001 - 0012 - 0000 - ".
        std::string line = Printed("GL%03d - ", i + 1);
        for (const auto& sources : table)
            line += Printed("%04X - ", sources[static_cast<std::size_t>(i)]);
        FLog(line, 2);
    }
}

} // namespace kvr::app
