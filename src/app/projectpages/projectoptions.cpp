/*
 * Reads and writes the project-wide options of one project: its name, its four-byte project ID and
 * the names of the global potentiometers. Fill returns the current fields and raises FFilling, so
 * the name and ID setters ignore the echoes while the view loads them; EndFill, called by the
 * view, clears it. A new ID is written into the project header and into every device header.
 */
#include "app/projectpages/projectoptions.h"

#include <algorithm>

#include "model/device.h"
#include "model/potaccess.h"
#include "model/project.h"

namespace kvr::app {

ProjectOptionFields ProjectOptions::Fill()
{
    FFilling = true;
    const auto header = FProject.GetHeader();
    const auto* id = header.data() + model::ph::ProjectID;
    // The ID is the header's four bytes up to the first zero: "AB" followed by two zeros gives
    // "AB", while four nonzero bytes give all four.
    return ProjectOptionFields{FProject.GetName(), FProject.GetUserName(), FProject.GetFileDate(),
                               std::string(id, std::find(id, id + 4, std::uint8_t{0}))};
}

void ProjectOptions::SetName(std::string_view Text)
{
    if (FFilling)
        return;
    FProject.SetName(Text);
}

void ProjectOptions::SetProjectID(std::string_view Text)
{
    if (FFilling)
        return;
    // Shorter text is zero-padded and longer text cut to four bytes, so "PR" becomes P, R, 0, 0.
    std::array<std::uint8_t, 4> id{};
    for (std::size_t i = 0; i < id.size() && i < Text.size(); ++i)
        id[i] = static_cast<std::uint8_t>(Text[i]);
    auto header = FProject.GetHeader();
    std::copy(id.begin(), id.end(), header.begin() + model::ph::ProjectID);
    FProject.SetHeader(header);
    FProject.ForEachDevice([&id](model::TDevice& device) {
        auto deviceHeader = device.GetHeader();
        std::copy(id.begin(), id.end(), deviceHeader.begin() + model::dh::ProjectID);
        device.SetHeader(deviceHeader, true);
    });
}

std::vector<std::string> ProjectOptions::PotNames()
{
    std::vector<std::string> names;
    for (int pot = 1; pot <= model::kGlobalPotCount; ++pot) {
        std::string name;
        model::GetGlobalPotName(FProject, pot, name);
        names.push_back(name);
    }
    return names;
}

void ProjectOptions::SetPotName(int Index, std::string_view Text)
{
    if (Index < 0 || Index >= model::kGlobalPotCount)
        return;
    // Rows count from 0 and the model's pots from 1; names are cut to GlobalPotNameMaxLength.
    model::SetGlobalPotName(FProject, Index + 1, Text.substr(0, GlobalPotNameMaxLength));
}

} // namespace kvr::app
