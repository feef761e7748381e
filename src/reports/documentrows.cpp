/*
 * Builds the rows of two report tables as TRow values. GlobalLogicRows walks every real device of
 * the project, keeps one sender per global logic and then writes one row per global logic with its
 * number, name, sending device and source name. OutputRoutingRows takes one device's output
 * channels and reads each one's option record to name its label and side, address, audio source
 * and mute logics.
 */
#include "reports/documentrows.h"

#include <algorithm>

#include "model/device.h"
#include "model/logicaccess.h"
#include "model/outputchannels.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/sourcenames.h"
#include "model/summingbuses.h"

namespace kvr::reports {

namespace {

// A channel label without its trailing blanks.
std::string ChannelLabel(std::string text)
{
    // When the text is empty or all blanks, find_last_not_of gives npos, npos + 1 wraps to 0 and
    // the whole text is erased; "PGM  " keeps "PGM".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace

std::vector<TRow> GlobalLogicRows(model::TProject& Project)
{
    struct Sender {
        std::uint16_t Source = 0;
        int Device = 0;
    };
    // Devices are scanned in index order, so when two devices send the same global logic the one
    // with the higher index overwrites the other and is the one reported.
    std::array<Sender, model::kGlobalLogicCount> senders{};
    for (int d = 0; d < model::TProject::MaxDevices; ++d) {
        model::TDevice* device = Project.Device(d);
        // Missing devices and devices whose header marks a dummy model are passed over and send
        // nothing.
        if (device == nullptr || device->Header()[model::dh::DummyDevModel] != 0)
            continue;
        for (int gl = 0; gl < model::kGlobalLogicCount; ++gl) {
            const std::uint16_t source = model::GetGLSource(*device, gl);
            if (source != 0)
                senders[static_cast<std::size_t>(gl)] = Sender{source, d};
        }
    }
    std::vector<TRow> rows;
    rows.reserve(senders.size());
    for (int gl = 0; gl < model::kGlobalLogicCount; ++gl) {
        const Sender& sender = senders[static_cast<std::size_t>(gl)];
        std::string deviceName;
        // The device is looked up only for a found sender, whose index came from a non-null
        // device; unsent global logics get an empty device name.
        if (sender.Source != 0)
            deviceName = Project.Device(sender.Device)->GetName();
        // Every global logic gets a row, numbered from 1, sent or not; an unsent one is named with
        // source 0 and device 0.
        rows.push_back(TRow{std::to_string(gl + 1), model::GetGlobalLogicName(Project, gl), deviceName,
                            model::GetLogicSourceName(Project, sender.Source, sender.Device)});
    }
    return rows;
}

std::vector<TRow> OutputRoutingRows(model::TProject& Project, int Device)
{
    std::vector<TRow> rows;
    model::TDevice* device = Project.Device(Device);
    // An index without a device gives an empty table.
    if (device == nullptr)
        return rows;
    const model::TMuteLogicNames muteNames = model::MuteLogicNames(*device);

    // The count of a record beyond its entries takes only the entries it holds.
    for (const model::TOutputChannel& output : model::OutputChannels(*device, false)) {
        // A mono output is named by its channel's side, a stereo one by its row's.
        const bool right = output.Stereo ? output.Right : (output.ID & 1) != 0;
        model::TChannelOption option;
        option.OutputID = output.ID;
        // The option record is filled by the output's ID; its source and mute logics name the last
        // two columns.
        model::GetChannelOption(*device, option);
        rows.push_back(TRow{ChannelLabel(output.Label) + (right ? " R" : " L"), model::OutputAddressText(output),
                            model::GetAudioSourceName(Project, option.Source, Device, false),
                            model::MuteLogicList(muteNames, option.MuteLogics)});
    }
    return rows;
}

} // namespace kvr::reports
