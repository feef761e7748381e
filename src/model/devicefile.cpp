/*
 * Writes a device's image to a file and loads a file back into the device. Save stamps the program
 * version into the image header, takes the whole image and hands it to an atomic writer, which
 * replaces the target only on Commit. Replace reads the header first and checks the signature, the
 * version and the declared total size against the file length. It then reads the rest and
 * validates the image before SetAllData takes it. The project ID bytes and the device ID the
 * device held before are then restored.
 */
#include "diagnostics/codepage.h"
#include "diagnostics/kvrinfoformat.h"
#include "kvrdata/byteorder.h"
#include "model/atomicfile.h"
#include "model/device.h"
#include "model/fileio.h"
#include "model/fileversion.h"
#include "model/modelhost.h"
#include "model/repairchain.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kvr::model {

int TDevice::Save(const std::string& fileName)
{
    TKVRFI trace("TDevice::Save");
    if (IsDummy())
        return 0;
    // Fader channel sources are fixed before the version stamp and the image copy, so the saved
    // bytes carry the corrected sources.
    FixFaderChannelSources(*this);
    writeBE64(FImage, dh::Version, ProgramVersion);
    const std::vector<std::uint8_t> image = GetAllData();

    AtomicFileWriter file(fileName);
    if (!file.Open()) {
        ShowError("Device", "Save", "Unable to create file! " + file.Cause() + " (" + kvr::diag::PathText(fileName) + ")");
        return 0;
    }
    // Commit runs only if Write succeeded. Either failure reports the writer's cause and returns
    // 0.
    if (!file.Write(image) || !file.Commit()) {
        ShowError("Device", "Save", "Unable to write file! " + file.Cause() + " (" + kvr::diag::PathText(fileName) + ")");
        return 0;
    }
    return 1;
}

int TDevice::Replace(const std::string& fileName)
{
    TKVRFI trace("TDevice::Replace");
    if (IsDummy())
        return 0;
    const auto error = [](const std::string& message) {
        ShowError("Device", "Replace", message);
        return 0;
    };

    InputFile file(fileName);
    if (!file.IsOpen()) {
        ShowCannotOpen(file, fileName);
        return 0;
    }
    const long long fileSize = file.Size();
    // A file larger than the image can hold is refused before anything is read.
    if (fileSize > static_cast<long long>(ImageSize))
        return error("The file " + kvr::diag::PathText(fileName) + " is too big!");

    // The buffer is image-sized and zero-filled, and only the first fileSize bytes come from the
    // file.
    std::vector<std::uint8_t> image(ImageSize, 0);
    // fileSize is compared with HeaderSize first, so a file shorter than a header fails here
    // rather than on a short read.
    if (fileSize < static_cast<long long>(HeaderSize) || file.Read({image.data(), HeaderSize}) < HeaderSize)
        return error("Error reading file header from " + kvr::diag::PathText(fileName) + "! File corrupted?");
    if (std::memcmp(image.data(), "MPJ2", 4) != 0 && std::memcmp(image.data(), "KV", 2) != 0)
        return error("No KVF file!");

    const TFileVersion version = TFileVersion::FromPacked(readBE64(image, dh::Version)).Valid();
    // A newer file only warns, and loading goes on.
    if (version.Compare(TFileVersion::FromPacked(ProgramVersion)) > 0)
        Host().ShowWarning("Warning! This file was created with a newer Cordex4, version " + version.Text());

    const std::size_t length = static_cast<std::size_t>(fileSize);
    // The header's 16-bit total size must equal the file length exactly. For example, a header
    // saying 4000 for a 4096-byte file stops here.
    if (readBE16(image, dh::TotalSize) != length)
        return error("Filesize does not match fileheader information! File corrupted?");
    // Only the part after the header is read here, since the header bytes are already in place.
    if (file.Read({image.data() + HeaderSize, length - HeaderSize}) < length - HeaderSize)
        return error("Error while reading from file " + kvr::diag::PathText(fileName) + "! File corrupted?");

    const std::span<const std::uint8_t> bytes(image.data(), length);
    if (const std::string reason = CheckDeviceImage(bytes); !reason.empty())
        return error("The file " + kvr::diag::PathText(fileName) + " is damaged: " + reason);

    // The device keeps its place in the project whatever the file says.
    std::array<std::uint8_t, 4> projectId{};
    // The project ID bytes and the device ID are taken from the current image before SetAllData
    // overwrites it. They are written back afterwards.
    std::copy_n(FImage.begin() + dh::ProjectID, 4, projectId.begin());
    const std::uint32_t deviceId = GetDeviceID();
    // If SetAllData refuses the image, this returns 0 without a further message.
    if (!SetAllData(bytes))
        return 0;
    std::copy(projectId.begin(), projectId.end(), FImage.begin() + dh::ProjectID);
    WriteDeviceID(deviceId);
    return 1;
}

} // namespace kvr::model
