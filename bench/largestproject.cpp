#include "largestproject.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/frameio/framecards.h"
#include "app/frameio/frameview.h"
#include "app/frameio/slotrecord.h"
#include "console/moduleplacement.h"
#include "console/moduletypes.h"
#include "fullproject.h"
#include "model/cardrecords.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/keyfunctions.h"
#include "model/logicaccess.h"
#include "model/logicrecords.h"
#include "model/project.h"
#include "platform/currentprompter.h"

namespace kvr::bench {

namespace {

using namespace kvr::app;

// What the repairs add on opening, kept free in every image.
constexpr std::size_t kRepairRoom = 3300;

constexpr int kItemDigitalIO = 1; // "730-111" in the card selector
constexpr int kItemGPIO = 5;      // "730-311 GPIO"

void Label(std::array<char, 16>& Field, const std::string& Text)
{
    Field.fill(' ');
    std::copy_n(Text.begin(), std::min<std::size_t>(Text.size(), Field.size()), Field.begin());
}

// Every channel and GPIO of every card gets a label as wide as the field.
void LabelCards(model::TDevice& Dev)
{
    for (int slot = 0; slot < 30; ++slot) {
        model::TCardRecord card;
        if (!model::DecodeCardRecord(Dev.GetSetupData(static_cast<std::uint8_t>(slot)), card))
            continue;
        int n = 0;
        for (model::TChannelEntry& channel : card.Channels)
            Label(channel.Label, "Studio Mic " + std::to_string(slot + 1) + "." + std::to_string(++n));
        for (auto& gpio : card.GPIOs) {
            std::array<char, 16> text{};
            Label(text, "Red Light " + std::to_string(slot + 1) + "." + std::to_string(++n));
            std::copy(text.begin(), text.end(), gpio.begin());
        }
        Dev.SetSetupData(static_cast<std::uint8_t>(slot), model::EncodeCardRecord(card));
    }
}

struct DeviceFigures {
    int Cards = 0;
    int Rows = 0; // channels and GPIOs
    int Modules = 0;
};

// The frame as the frame I/O page builds it: the 30-slot frame type, a DSP card with two MADI
// ports in each DSP slot, a digital I/O card in every I/O slot but the last of each rack, which
// holds a GPIO card.
void FillFrame(model::TProject& Project, int Device, DeviceFigures& Figures)
{
    const frameio::FrameCardContext context{Project, Device, 0, 0, platform::prompter()};
    frameio::FrameTypeChange(context, 1);
    int curSlot = frameio::kWholeFrame;
    for (int slot : {9, 19, 29})
        frameio::DSPTypeSelectorChange(context, slot, frameio::di422, curSlot);
    for (int slot = 0; slot < 30; ++slot)
        if (!frameio::IsDSPSlot(slot) && !frameio::IsControllerPosition(slot))
            frameio::SlotTypeSelectorChange(context, slot, slot % 10 == 7 ? kItemGPIO : kItemDigitalIO);
    model::TDevice& dev = *Project.Device(Device);
    LabelCards(dev);
    for (int slot = 0; slot < 30; ++slot) {
        model::TCardRecord card;
        if (model::DecodeCardRecord(dev.GetSetupData(static_cast<std::uint8_t>(slot)), card)) {
            ++Figures.Cards;
            Figures.Rows += static_cast<int>(card.Channels.size() + card.GPIOs.size());
        }
    }
}

// Six consoles with a module in every slot the placement rules allow: fader modules and key
// modules while their IDs last, blank modules after them.
void FillConsoles(model::TDevice& Dev, DeviceFigures& Figures)
{
    console::KeepOneConsole(Dev);
    while (console::AddConsole(Dev)) {
    }
    static const std::vector<int> lower{20, 21, 29, 10, 12, 1};
    static const std::vector<int> upper{13, 26, 25, 23, 28, 2};
    for (int c = 0; c < console::kMaxConsoles; ++c)
        for (int position = 0; position <= 18; ++position) {
            if (!console::IsSlotPosition(position))
                continue;
            for (int type : console::IsUpperRow(position) ? upper : lower)
                if (console::AddConsoleModule(Dev, c, position, type).Refusal.empty()) {
                    ++Figures.Modules;
                    break;
                }
        }
}

// Fader modules give way to blank modules, the last first, while the DSPs cannot process all
// faders beside the fixed processings and level detects.
void FitFaders(model::TDevice& Dev)
{
    for (int c = console::kMaxConsoles - 1; c >= 0; --c)
        for (int position = 8; position >= 0; --position) {
            model::RunDSPFitting(Dev, 0);
            if ((Dev.FLimitExceeded & model::kLimitDSP) == 0)
                return;
            if (!console::IsFaderFamilyType(model::ModuleType(console::ModuleEntryAt(Dev, c, position))))
                continue;
            console::AddConsoleModule(Dev, c, position, 1);
            if (console::IsFaderFamilyType(model::ModuleType(console::ModuleEntryAt(Dev, c, position + 10))))
                console::AddConsoleModule(Dev, c, position + 10, 2);
        }
}

} // namespace

bool BuildLargestProject(const std::string& File)
{
    model::TProject project;
    for (int d = 0; d < model::TProject::MaxDevices; ++d) {
        const int index = project.AddDevice();
        model::TDevice& dev = *project.Device(index);
        dev.SetName("Studio " + std::to_string(index + 1));
        DeviceFigures device;
        FillFrame(project, index, device);
        FillConsoles(dev, device);
        bench::FillRecordLists(dev, kRepairRoom);
        FitFaders(dev);
        model::RunDSPFitting(dev, 0);
        const int scriptCommands = model::CheckScriptSteps(dev);
        constexpr std::uint32_t counted = model::kLimitBuses | model::kLimitOutFkt | model::kLimitSOF;
        if (model::GetLimitExceeded(dev) != 0 || dev.FLimitExceeded != 0 || (dev.FLimitReached & counted) != counted ||
            scriptCommands != model::kMaxScriptCommandTotal) {
            std::fprintf(stderr,
                         "device %d is no valid full device: limits exceeded 0x%02X, reached 0x%02X, %d of %d script commands\n",
                         index + 1, dev.FLimitExceeded, dev.FLimitReached, scriptCommands, model::kMaxScriptCommandTotal);
            return false;
        }
        if (d == 0) {
            std::fprintf(stderr,
                         "every device: %d cards, %d channel and GPIO rows, %d console modules, image %zu of %zu bytes; "
                         "%d fader strips; buses %d/%d, output functions %d/%d, SOFs %d/%d, DSP cycles %d/%d, limits exceeded 0x%02X\n",
                         device.Cards, device.Rows, device.Modules, dev.GetAllData().size(), model::TDevice::ImageSize,
                         dev.Header()[model::dh::FaderCount],
                         dev.FBusCount, dev.FBusLimit, dev.FOutFktCount, dev.FOutFktLimit, dev.FSOFCount, dev.FSOFLimit,
                         dev.FDSPCyclesUsed, dev.FDSPCycles, dev.FLimitExceeded);
            std::fprintf(stderr, "script commands %d/%d\n", scriptCommands, model::kMaxScriptCommandTotal);
        }
    }
    if (project.SaveToDisk(File, false) != 1) {
        std::fprintf(stderr, "the project was not saved\n");
        return false;
    }
    return true;
}


} // namespace kvr::bench
