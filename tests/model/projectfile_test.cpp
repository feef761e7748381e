/*
 * Exercises saving and loading of whole project files and single device files in a temporary
 * folder. projectFile assembles a file by hand from a FileSpec, so tests choose the version, the
 * size-field layout, the byte order of device lengths and deliberately wrong counts and sizes.
 * deviceImage and asLoaded supply device images and the form a device keeps after loading.
 * FileTest gives each test a fresh folder and a RecordingHost whose now stamps saves and whose
 * shown list collects messages. Refused loads and saves are checked to return 0, show one message
 * and leave the open project, device and files as they were.
 */
#include "imagebuilder.h"
#include "../support/tempfolder.h"
#include "model/keyaccess.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/recordhooks.h"
#include "recordinghost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

using namespace kvr;
using namespace kvr::model;
using namespace kvr::model::test;
namespace fs = std::filesystem;

namespace {

// Packs four 16-bit parts with major in the top 16 bits: version(5, 1, 9, 409) gives
// 0x0005000100090199, which projectFile writes big-endian at byte 4.
constexpr std::uint64_t version(unsigned major, unsigned minor, unsigned release, unsigned build = 0)
{
    return (std::uint64_t{major} << 48) | (std::uint64_t{minor} << 32) | (std::uint64_t{release} << 16) | build;
}

// Describes a project file to build; with the -1 defaults the size field and device count come
// from what was actually built.
struct FileSpec {
    std::uint64_t fileVersion = version(5, 1, 9, 409);
    // Entries are appended after the 100-byte header and so decide the block size, and images
    // follow the block, each behind its own two-byte length.
    std::vector<Entry> entries;
    std::vector<Bytes> images;
    bool oldLayout = false;      // block size in bytes 82-83, without the header
    bool littleEndian = false;   // device lengths
    int blockSizeField = -1;     // overrides what is written into the size field
    int deviceCountField = -1;   // overrides header byte 78
};

Bytes projectFile(const FileSpec& spec)
{
    // Lays out the 100-byte header: four signature bytes, the version at 4, the name at 12, a
    // marker at 88 and the device count at 78.
    Bytes block(100, 0);
    block[0] = 0x22, block[1] = 0x10, block[2] = 0x20, block[3] = 0x01;
    writeBE64(block, 4, spec.fileVersion);
    std::memcpy(block.data() + 12, "From File", 9);
    std::memcpy(block.data() + 88, "WXYZ", 4);
    block[78] = static_cast<std::uint8_t>(spec.deviceCountField >= 0 ? spec.deviceCountField : spec.images.size());
    for (const auto& e : spec.entries)
        appendEntry(block, e);
    // The size is measured after the entries, so one 288-byte entry gives 388. The new layout
    // stores all 388 at 80-81, while the old layout stores 288 at 82-83.
    const int size = spec.blockSizeField >= 0 ? spec.blockSizeField : static_cast<int>(block.size());
    if (spec.oldLayout)
        writeBE16(block, 82, static_cast<std::uint16_t>(size - 100));
    else
        writeBE16(block, 80, static_cast<std::uint16_t>(size));
    ByteWriter w(block);
    for (const auto& image : spec.images) {
        if (spec.littleEndian)
            w.le16(static_cast<std::uint16_t>(image.size()));
        else
            w.be16(static_cast<std::uint16_t>(image.size()));
        w.bytes(image);
    }
    return block;
}

// The image as a device holds it once loaded: the load repairs add what an older image lacks.
Bytes asLoaded(const Bytes& image)
{
    TDevice device;
    device.SetAllData(image);
    return device.GetAllData();
}

// Builds an image with one setup entry and one data record filled with the low byte of id, named
// "Dev <id>". A payload of 312 gives the 528-byte image used by the 0.0.1 layouts.
Bytes deviceImage(std::uint32_t id, std::size_t payload = 20)
{
    // With a chip card ID, loading takes the image as it is.
    Bytes image = makeImage({{9, {0x03, 0x50, 0, 0xFE, 0, 0, 0, 0}}}, {{3, Bytes(payload, static_cast<std::uint8_t>(id))}}, id,
                     "Dev " + std::to_string(id));
    std::memcpy(image.data() + 110, "CHIP", 4);
    image[61] = 16; // the summing-bus capacity of its DSP card, as the fitting keeps it
    return image;
}

// Each test gets its own temporary folder, removed afterwards, so file names can repeat across
// tests and cases.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = kvr::testsupport::NewTempFolder("kvr-model");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Writes the bytes in binary and returns the full path, so a case can hand the written file
    // straight to a load.
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    static Bytes read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Counts only the folder's direct entries and is used to see that a save left no temporary
    // file beside its target.
    std::size_t filesInDir() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

    // A project with something in it, to see that failed loads leave it alone.
    void fillProject(TProject& project)
    {
        project.SetName("Keep");
        project.AddDevice();
        project.Device(0)->SetData(3, Bytes{1, 2, 3});
        project.SetProjData(pstGlobalPots, Bytes(8, 'p'));
    }

    // Holds the clock tests set through now and the messages the code shows; tests clear shown
    // before each case so only that case's messages are compared.
    RecordingHost host;
    fs::path dir;
};

TEST_F(FileTest, ProjectRoundTripKeepsBlockAndImages)
{
    TProject project;
    fillProject(project);
    project.AddDevice();
    project.AddDevice();
    // Setup data on the third device makes its image differ from the other two.
    project.Device(2)->SetSetupData(120, Bytes(300, 9));
    project.SetProjData(pstDeviceLinks, Bytes(16, 1));
    // The save writes this time into the block at bytes 84-87, which is read back after loading.
    host.now = 1800000000;

    const std::string file = path("p.kvp");
    ASSERT_EQ(1, project.SaveToDisk(file, true));
    EXPECT_TRUE(host.shown.empty());
    EXPECT_FALSE(project.IsChanged());
    EXPECT_EQ("tester", project.GetUserName());
    EXPECT_EQ(1u, filesInDir()); // no temporary file left behind

    TProject loaded; // an open project with devices of its own is replaced whole
    fillProject(loaded);
    loaded.AddDevice();
    loaded.AddDevice();
    loaded.AddDevice();
    ASSERT_EQ(1, loaded.LoadFromDisk(file, false));
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(Bytes(project.Block().begin(), project.Block().end()), Bytes(loaded.Block().begin(), loaded.Block().end()));
    EXPECT_EQ(1800000000u, readBE32(loaded.Block(), 84));
    ASSERT_EQ(3, loaded.DeviceCount());
    for (int i = 0; i < 3; ++i) {
        // The expected image is the saved one as a load repairs it, and byte 76 is taken from the
        // loaded image because it records the unsaved changes the device had.
        Bytes saved = asLoaded(project.Device(i)->GetAllData());
        const Bytes taken = loaded.Device(i)->GetAllData();
        ASSERT_EQ(saved.size(), taken.size());
        EXPECT_EQ(1, taken[76]); // the device had unsaved changes when it was written
        saved[76] = taken[76];
        EXPECT_EQ(saved, taken) << i;
        // Each loaded device's header bytes 12-15 hold the project ID.
        EXPECT_EQ(project.GetProjectID(), static_cast<std::int32_t>(readBE32(loaded.Device(i)->Header(), 12)));
    }
    EXPECT_FALSE(loaded.IsModified());

    // The file is exactly the block and each device's length and image.
    std::size_t expected = project.BlockSize();
    // Each device adds its two-byte length and its image, and nothing else follows the block.
    for (int i = 0; i < 3; ++i)
        expected += 2 + project.Device(i)->GetAllData().size();
    EXPECT_EQ(expected, read(file).size());
}

// Fresh devices lack what the load repairs add (fader-channel labels, group logic, user groups,
// reserved keys). Reading the file must not stamp them: a device running the saved image would
// show "Modified" after every open.
TEST_F(FileTest, OpeningASavedProjectKeepsEveryDevicesStamp)
{
    TProject project;
    project.AddDevice();
    project.AddDevice();
    // Device 1 is edited at another time than device 0, so the two stamps differ and a mix-up
    // between devices would show.
    host.now = 1800000100;
    project.Device(1)->SetName("Edited");
    host.now = 1800000200;
    const std::string file = path("stamps.kvp");
    ASSERT_EQ(1, project.SaveToDisk(file, true));
    const std::uint32_t saved[2] = {project.Device(0)->GetChangeTime(), project.Device(1)->GetChangeTime()};

    // Loads at a later clock, checks that no device takes that time as its change stamp, and that
    // a device reporting the saved stamp counts as online and unmodified.
    const auto openAt = [&](std::uint32_t now, TProject& into) {
        host.now = now;
        ASSERT_EQ(1, into.LoadFromDisk(file, false));
        EXPECT_FALSE(into.IsChanged());
        for (int d = 0; d < 2; ++d) {
            EXPECT_EQ(saved[d], into.Device(d)->GetChangeTime()) << "device " << d << " opened at " << now;
            // A device running the saved image reports that stamp: online, not modified.
            TDeviceOnlineRecord r;
            r.ProjectID = static_cast<std::uint32_t>(into.GetProjectID());
            r.DeviceID = into.Device(d)->GetDeviceID();
            r.Stamp = saved[d];
            into.UpdateOnlineState(r);
            EXPECT_EQ(1u, into.Device(d)->FOnline);
            EXPECT_EQ(0u, into.Device(d)->FOnlineModified) << "device " << d;
        }
    };
    // Two opens at different times must give byte-equal devices.
    TProject first;
    openAt(1800000300, first);
    TProject second;
    openAt(1800000400, second);
    for (int d = 0; d < 2; ++d)
        EXPECT_EQ(first.Device(d)->GetAllData(), second.Device(d)->GetAllData());

    // Saved again unchanged and reopened: still the same stamps.
    host.now = 1800000500;
    ASSERT_EQ(1, second.SaveToDisk(file, true));
    TProject third;
    openAt(1800000600, third);
}

struct LayoutCase {
    const char* what;
    FileSpec spec;
    std::size_t blockSize;
    std::vector<std::string> messages;
};

TEST_F(FileTest, EveryVersionLayoutIsRead)
{
    const std::string older = "Warning! This file was created with an older version of Cordex4.\nPlease check entire configuration carefully.";
    // An entry carries four bytes besides its payload, so the block is 100 + 288 = 388 bytes.
    const Entry entry{pstGlobalLogics, Bytes(284, 'g')}; // 288 bytes of entries
    const Bytes image528 = deviceImage(3, 528 - 200 - 12 - 4);
    ASSERT_EQ(528u, image528.size());

    // Versions from 5.0.0 to 5.1.8 keep the size in 82-83. Those read as 0.0.1 also use
    // little-endian lengths and warn of an older file. 5.0.5 gets no entries and a 100-byte block,
    // and a newer version is named in its warning with three parts.
    const LayoutCase cases[] = {
        {"current", {version(5, 1, 9, 409), {entry}, {deviceImage(1)}}, 388, {}},
        {"own version, higher build", {version(5, 1, 9, 999), {entry}, {deviceImage(1)}}, 388, {}},
        {"5.1.8 keeps the size in 82-83", {version(5, 1, 8), {entry}, {deviceImage(1)}, true}, 388, {}},
        {"5.0.8", {version(5, 0, 8), {entry}, {deviceImage(1)}, true}, 388, {}},
        {"5.0.0", {version(5, 0, 0), {entry}, {deviceImage(1)}, true}, 388, {}},
        {"0.0.1 has little-endian lengths", {version(0, 0, 1), {entry}, {image528}, true, true}, 388, {older}},
        {"a part of 16 reads as 0.0.1", {version(16, 2, 3), {entry}, {image528}, true, true}, 388, {older}},
        {"4.99.1 reads as 0.0.1", {version(4, 99, 1), {entry}, {image528}, true, true}, 388, {older}},
        {"5.0.5 has no readable global data", {version(5, 0, 5), {}, {deviceImage(1)}}, 100,
         {"Unknown file version... cannot read global data!"}},
        {"newer", {version(6, 0, 1, 2), {entry}, {deviceImage(1)}}, 388,
         {"Warning! This file was created with a newer Cordex4, version 6.0.1"}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        host.shown.clear();
        TProject project;
        // Every case writes the same file name, replacing the previous case's file.
        ASSERT_EQ(1, project.LoadFromDisk(write("layout.kvp", projectFile(c.spec)), false));
        EXPECT_EQ(c.messages, host.Texts());
        EXPECT_EQ(c.blockSize, project.BlockSize());
        // Entries are compared only where the block holds them.
        if (c.blockSize > 100) {
            EXPECT_EQ(entry.payload, project.GetProjData(pstGlobalLogics));
        }
        ASSERT_EQ(1, project.DeviceCount());
        EXPECT_EQ(asLoaded(c.spec.images[0]), project.Device(0)->GetAllData());
        EXPECT_EQ("From File", project.GetName());
    }
}

TEST_F(FileTest, QuietLoadShowsNoVersionWarnings)
{
    TProject project;
    FileSpec spec{version(6, 0, 0), {}, {deviceImage(1)}};
    // Passing true shows nothing, though 6.0.0 is newer than the reader.
    EXPECT_EQ(1, project.LoadFromDisk(write("new.kvp", projectFile(spec)), true));
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(FileTest, InvalidProjectDataIsDroppedAndTheDevicesStillLoad)
{
    const std::string dropped = "Project data has invalid size. Global Logic Names and Device Links removed!";
    Bytes badEntries = projectFile({version(5, 1, 9), {{pstGlobalPots, Bytes(10, 'x')}}, {deviceImage(1)}});
    // Bytes 102-103 are the entry's length field, and 20 exceeds the 10 payload bytes that follow.
    writeBE16(badEntries, 102, 20); // the entry claims more than the block holds

    struct Case {
        const char* what;
        Bytes file;
    };
    // The old-layout case writes 8101 - 100 = 8001 into 82-83, just above 8000, and 50 is below
    // the 100-byte header.
    const Case cases[] = {
        {"size above 8000", projectFile({version(5, 1, 9), {}, {deviceImage(1)}, false, false, 9000})},
        {"size below the header", projectFile({version(5, 1, 9), {}, {deviceImage(1)}, false, false, 50})},
        {"old layout above 8000", projectFile({version(5, 1, 8), {}, {deviceImage(1)}, true, false, 8101})},
        {"entries that do not fill the block", badEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.shown.clear();
        TProject project;
        // These loads succeed: the project data is dropped with one message, the block shrinks to
        // the header and the device still loads.
        ASSERT_EQ(1, project.LoadFromDisk(write("bad.kvp", c.file), false));
        EXPECT_EQ((std::vector<std::string>{dropped}), host.Texts());
        EXPECT_EQ(100u, project.BlockSize());
        ASSERT_EQ(1, project.DeviceCount());
        EXPECT_EQ(asLoaded(deviceImage(1)), project.Device(0)->GetAllData());
    }
}

TEST_F(FileTest, RefusedProjectFilesLeaveTheOpenProjectUntouched)
{
    const std::string prefix = "Error: Project->LoadFromDisk: ";
    Bytes damaged = deviceImage(2);
    damaged[60] = 5; // more structures than the area holds
    // A damaged length field: what is wrong is said, not a disk error (enough bytes follow that
    // the image could be read).
    const auto withLength = [](std::uint16_t length, bool littleEndian) {
        Bytes file = projectFile({littleEndian ? version(0, 0, 1) : version(5, 1, 9), {}, {deviceImage(1)}, littleEndian,
                                  littleEndian});
        // Written big-endian even in the little-endian layout, so 0x7FFF there reads as 0xFF7F
        // (65407), above the 64000 limit.
        writeBE16(file, 100, length); // as a hex editor writes it, whatever the layout
        // Padding with 65535 bytes after the length means the length check is reached instead of
        // the end of the file.
        file.resize(100 + 2 + 65535, 0);
        return file;
    };
    const auto damagedLength = [&](std::uint16_t length) {
        return prefix + "Device 1 of the file is damaged: its length field says " + std::to_string(length) +
               " bytes, more than a device holds (64000). File corrupted?!";
    };

    struct Case {
        const char* what;
        Bytes file;
        std::string message;
        bool olderVersion = false; // warned of first
    };
    // "three bytes" stops inside the signature; "short header" has it but ends at byte 6; "short
    // block" has a 154-byte block cut to 120; "missing device length" announces 2 devices but
    // holds one image.
    const Case cases[] = {
        {"not a project file", Bytes{'M', 'P', 'J', '2', 0, 0}, prefix + "No valid project file!!"},
        {"three bytes", Bytes{0x22, 0x10, 0x20}, prefix + "No valid project file!!"},
        {"short header", Bytes{0x22, 0x10, 0x20, 0x01, 0, 5}, prefix + "The file ends inside the project header!"},
        {"short block", [] { Bytes f = projectFile({version(5, 1, 9), {{2, Bytes(50, 1)}}, {}}); f.resize(120); return f; }(),
         prefix + "The file ends inside the project data!"},
        {"missing device length", projectFile({version(5, 1, 9), {}, {deviceImage(1)}, false, false, -1, 2}),
         prefix + "The file ends before the project's 2 devices!"},
        {"short image", [] { Bytes f = projectFile({version(5, 1, 9), {}, {deviceImage(1)}}); f.pop_back(); return f; }(),
         prefix + "The file ends before the project's 1 device!"},
        {"length 64001", withLength(64001, false), damagedLength(64001)},
        {"length 0xFFFF", withLength(0xFFFF, false), damagedLength(0xFFFF)},
        {"length 0x7FFF in a little-endian layout", withLength(0x7FFF, true), damagedLength(0xFF7F), true},
        {"length 0x7FFF, the file ending before", [&] { Bytes f = withLength(0x7FFF, false); f.resize(1000); return f; }(),
         prefix + "The file ends before the project's 1 device!"},
        {"damaged image", projectFile({version(5, 1, 9), {}, {deviceImage(1), damaged}}),
         prefix + "Device 2 of the file is damaged: the structures do not fill their area!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProject project;
        fillProject(project);
        // The block and first image are copied before the load so the comparison after it sees any
        // change.
        const Bytes block(project.Block().begin(), project.Block().end());
        const Bytes image = project.Device(0)->GetAllData();
        host.shown.clear();

        EXPECT_EQ(0, project.LoadFromDisk(write("refused.kvp", c.file), false));
        // The little-endian case warns of an older file first, so the error is always the last
        // message.
        ASSERT_EQ(host.Texts().size(), c.olderVersion ? 2u : 1u);
        EXPECT_EQ(c.message, host.Texts().back());
        EXPECT_EQ(block, Bytes(project.Block().begin(), project.Block().end()));
        ASSERT_EQ(1, project.DeviceCount());
        EXPECT_EQ(image, project.Device(0)->GetAllData());
        EXPECT_TRUE(project.IsChanged());
    }
}

// The sample project cut short, lengthened and with its device count changed: a file loads only
// when its header, block and device lengths account for every byte of it; otherwise it is
// refused with one message, the open project stays and the file is left as it is.
TEST_F(FileTest, FilesWhoseContentsDoNotAccountForTheirLengthAreRefused)
{
    const Bytes sample = read(KVR_SAMPLE_PROJECT);
    // The sample holds two devices, and firstDeviceEnd is where the first image ends, after the
    // header and its two-byte length.
    ASSERT_EQ(sample[78], 2);
    const std::size_t firstDeviceEnd = 100 + 2 + readBE16(sample, 100);
    ASSERT_LT(firstDeviceEnd, sample.size());
    const std::string prefix = "Error: Project->LoadFromDisk: ";
    // Sets the device count and cuts or pads the sample with 0x5A bytes to the given size.
    const auto withCount = [&](std::uint8_t count, std::size_t size) {
        Bytes file = sample;
        file[78] = count;
        file.resize(size, 0x5A);
        return file;
    };
    // Not a disk error: the file was cut short.
    const auto endsBefore = [&](int devices) { return prefix + "The file ends before the project's " + std::to_string(devices) + " devices!"; };
    const auto follow = [&](std::size_t bytes, int devices) {
        return prefix + "Filesize does not match the project information: " + std::to_string(bytes) + " bytes follow the " +
               std::to_string(devices) + " devices the header announces. File corrupted?!";
    };

    struct Case {
        const char* what;
        Bytes file;
        int devices; // -1: refused with the message
        std::string message;
    };
    // Leftover bytes are counted in the message: with count 0 the whole sample after the header,
    // sample.size() - 100 bytes, is left over.
    const Case cases[] = {
        {"as saved", sample, 2, ""},
        {"no devices and nothing after the block", withCount(0, 100), 0, ""},
        {"no devices but both images after the block", withCount(0, sample.size()), -1, follow(sample.size() - 100, 0)},
        {"one device and the second after it", withCount(1, sample.size()), -1, follow(sample.size() - firstDeviceEnd, 1)},
        {"one byte more", withCount(2, sample.size() + 1), -1, follow(1, 2)},
        {"600 bytes more", withCount(2, sample.size() + 600), -1, follow(600, 2)},
        {"cut inside the last image", withCount(2, sample.size() - 1), -1, endsBefore(2)},
        {"cut inside the second length", withCount(2, firstDeviceEnd + 1), -1, endsBefore(2)},
        {"three devices announced", withCount(3, sample.size()), -1, endsBefore(3)},
        {"the header alone", withCount(2, 100), -1, endsBefore(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProject project;
        fillProject(project);
        host.shown.clear();
        const std::string file = write("sample.kvp", c.file);
        // A quiet load still shows refusals.
        const int result = project.LoadFromDisk(file, true);
        // No load, accepted or refused, writes to the file.
        EXPECT_EQ(read(file), c.file);
        if (c.devices >= 0) {
            EXPECT_EQ(1, result);
            EXPECT_TRUE(host.shown.empty());
            EXPECT_EQ(c.devices, project.DeviceCount());
            continue;
        }
        EXPECT_EQ(0, result);
        EXPECT_EQ((std::vector<std::string>{c.message}), host.Texts());
        EXPECT_EQ("Keep", project.GetName());
        ASSERT_EQ(1, project.DeviceCount());
        EXPECT_TRUE(project.IsChanged());
    }
}

// A file that is not there is said to be missing, not left for the user to check.
TEST_F(FileTest, MissingProjectFileNamesItsCause)
{
    TProject project;
    fillProject(project);
    const std::string file = path("missing.kvp");
    EXPECT_EQ(0, project.LoadFromDisk(file, false));
    EXPECT_EQ((std::vector<Shown>{{"message", "File \"" + file + "\" could not be opened.\n\"" + file + "\" does not exist.", ""}}),
              host.shown);
    EXPECT_EQ("Keep", project.GetName());
    EXPECT_EQ(1, project.DeviceCount());
}

TEST_F(FileTest, MoreThanTwentyDevicesLoad)
{
    FileSpec spec;
    // IDs 1 to 21 are distinct, so each is kept and device 20 holds 21.
    for (std::uint32_t id = 1; id <= 21; ++id)
        spec.images.push_back(deviceImage(id));
    TProject project;
    ASSERT_EQ(1, project.LoadFromDisk(write("many.kvp", projectFile(spec)), false));
    EXPECT_EQ(21, project.DeviceCount());
    EXPECT_EQ(21u, project.Device(20)->GetDeviceID());
}

TEST_F(FileTest, DuplicateAndLargeIdsAreFixedOnLoading)
{
    FileSpec spec;
    spec.images = {deviceImage(4), deviceImage(4), deviceImage(0x30000)};
    TProject project;
    ASSERT_EQ(1, project.LoadFromDisk(write("ids.kvp", projectFile(spec)), false));
    // Slot 0 is one of the pair; the free ID search wraps to the lowest unused ID past the large one.
    EXPECT_EQ(1u, project.Device(0)->GetDeviceID());
    EXPECT_EQ(4u, project.Device(1)->GetDeviceID());
    EXPECT_EQ(2u, project.Device(2)->GetDeviceID());
    // Fixing IDs while loading does not mark the project modified.
    EXPECT_FALSE(project.IsModified());
}

TEST_F(FileTest, FailedSavesKeepTheOldFileAndTheChangedState)
{
    TProject project;
    fillProject(project);
    const std::string missingDir = path("no/such/dir/p.kvp");
    EXPECT_EQ(0, project.SaveToDisk(missingDir, true));
    EXPECT_EQ((std::vector<std::string>{"Error: Project->SaveToDisk: Unable to create file. The folder does not exist! (" +
                                        missingDir + ")!"}),
              host.Texts());
    EXPECT_TRUE(project.IsModified());

    // A target that cannot be replaced: the temporary file goes, the target stays.
    fs::create_directory(path("taken.kvp"));
    host.shown.clear();
    EXPECT_EQ(0, project.SaveToDisk(path("taken.kvp"), false));
    EXPECT_EQ((std::vector<std::string>{"Error: Project->SaveToDisk: Unable to create file. A folder has this name! (" +
                                        path("taken.kvp") + ")!"}),
              host.Texts());
    EXPECT_TRUE(fs::is_directory(path("taken.kvp")));
    // The folder itself is the only entry, so the temporary file was removed.
    EXPECT_EQ(1u, filesInDir());
    EXPECT_TRUE(project.IsModified());
    EXPECT_TRUE(project.Device(0)->IsChanged());

    // Writing is not a change, and stamps work again afterwards.
    host.now = 5;
    ASSERT_EQ(1, project.SaveToDisk(path("p.kvp"), false));
    EXPECT_FALSE(project.IsChanged());
    EXPECT_NE(5u, project.Device(0)->GetChangeTime());
    project.Device(0)->SetData(3, Bytes{1});
    EXPECT_EQ(5u, project.Device(0)->GetChangeTime());

    // A save refused once the file is written (its place not writable) names that cause, not a
    // full disk, and the project keeps the date of the save that succeeded.
    const std::string date = project.GetFileDate();
    host.now = 500000;
    host.shown.clear();
    // The callable is given a path and returns an error number; EACCES makes the save fail after
    // the file is written.
    EXPECT_EQ(0, project.SaveToDisk(path("p.kvp"), false, [](const std::string&) { return EACCES; }));
    EXPECT_EQ((std::vector<std::string>{"Error: Project->SaveToDisk: Unable to write file! Please check write protection! (" +
                                        path("p.kvp") + ")!"}),
              host.Texts());
    EXPECT_EQ(project.GetFileDate(), date);
    EXPECT_TRUE(project.IsChanged());
    // Two entries remain: the taken.kvp folder and p.kvp.
    EXPECT_EQ(1u + 1u, filesInDir()) << "no temporary file is left";
}

TEST_F(FileTest, PreparedSavesStoreFaderModulesOfType21AsType20)
{
    TProject project;
    project.AddDevice();
    TDevice& device = *project.Device(0);
    Bytes module(6, 0);
    writeLE16(module, 0, 21);
    device.SetSetupData(102, module);

    // A plain save leaves type 21, and a prepared save rewrites it to 20 in the open device as
    // well as in the file.
    ASSERT_EQ(1, project.SaveToDisk(path("plain.kvp"), false));
    EXPECT_EQ(21, readLE16(device.GetSetupData(102), 0));
    ASSERT_EQ(1, project.SaveToDisk(path("prepared.kvp"), true));
    EXPECT_EQ(20, readLE16(device.GetSetupData(102), 0));

    TProject loaded;
    ASSERT_EQ(1, loaded.LoadFromDisk(path("prepared.kvp"), false));
    EXPECT_EQ(20, readLE16(loaded.Device(0)->GetSetupData(102), 0));
}

TEST_F(FileTest, PreparedSavesKeepReferencesToKeysWithoutFunction)
{
    TProject project;
    project.AddDevice();
    Bytes module(6, 0);
    writeLE16(module, 0, 10); // a key module without key records
    project.Device(0)->SetSetupData(100, module);
    int deletes = 0;
    // Counts AdaptLogics calls in delete mode during the save; the hook is cleared before the
    // checks so it does not outlive the local counter.
    Hooks().AdaptLogics = [&](TDevice&, int, int, int mode) { deletes += mode == amDelete; };
    const int saved = project.SaveToDisk(path("keys.kvp"), true);
    Hooks().AdaptLogics = nullptr;
    EXPECT_EQ(1, saved);
    EXPECT_EQ(0, deletes);
}

// A copy is the file a save would write; what a save prepares (device IDs, global logics, console
// modules, user and version) is prepared in the copy only, so the open project keeps every byte,
// its changed state and the file it belongs to.
TEST_F(FileTest, SaveCopyWritesWhatASaveWritesAndLeavesTheProjectAsItWas)
{
    TProject project;
    project.AddDevice();
    project.AddDevice();
    // Both devices get ID 7, a global logic source, a key module with five key functions and a
    // fader module of type 21, each of which a save prepares.
    for (int d = 0; d < 2; ++d) {
        TDevice& device = *project.Device(d);
        device.WriteDeviceID(7);
        SetGLSource(device, 5, static_cast<std::uint16_t>(100 + d));
        Bytes keys(6, 0);
        writeLE16(keys, 0, 10);
        device.SetSetupData(100, keys);
        for (int key = 0; key < 5; ++key) {
            TKeyRecord record{};
            record[0] = static_cast<std::uint8_t>(key);
            record[1] = 'K';
            SetKeyFunction(device, key, record, 1, 100);
        }
        Bytes fader(6, 0);
        writeLE16(fader, 0, 21);
        device.SetSetupData(101, fader);
    }
    // Device 1 is marked unchanged and device 0 changed after the save, so the captured state
    // holds both kinds of changed flag.
    project.Device(1)->SetChangedFlag(false);
    ASSERT_EQ(1, project.SaveToDisk(path("own.kvp"), false));
    project.Device(0)->SetData(3, Bytes{1});

    // Captures the block, each image and changed flag, the modified flag and the file CRC, so any
    // change the copy makes shows per part.
    const auto state = [&project] {
        std::vector<Bytes> bytes{Bytes(project.Block().begin(), project.Block().end())};
        for (int d = 0; d < project.DeviceCount(); ++d) {
            bytes.push_back(project.Device(d)->GetAllData());
            bytes.push_back(Bytes{project.Device(d)->IsChanged()});
        }
        bytes.push_back(Bytes{project.IsModified()});
        bytes.push_back(Bytes(4));
        writeBE32(bytes.back(), 0, project.FileCrc());
        return bytes;
    };
    const std::vector<Bytes> before = state();
    // The clock stays the same for the later save, so the copy and the saved file can match byte
    // for byte.
    host.now = 1800000000;
    ASSERT_EQ(1, project.SaveCopyToDisk(path("copy.kvp")));
    const std::vector<Bytes> after = state();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], after[i]) << "part " << i;

    ASSERT_EQ(1, project.SaveToDisk(path("saved.kvp"), true));
    EXPECT_EQ(read(path("copy.kvp")), read(path("saved.kvp")));
    // The save prepared the project: the copy had something to leave alone.
    EXPECT_NE(7u, project.Device(0)->GetDeviceID());
    EXPECT_EQ(0, GetGLSource(*project.Device(1), 5));
    EXPECT_EQ(20, readLE16(project.Device(0)->GetSetupData(101), 0));
}

TEST_F(FileTest, DeviceFileRoundTripKeepsTheDevicesIds)
{
    TDevice source;
    source.SetName("Source");
    source.WriteDeviceID(33);
    source.SetData(3, Bytes(100, 3));
    const std::string file = path("d.kvf");
    ASSERT_EQ(1, source.Save(file));
    EXPECT_EQ(source.GetAllData(), read(file));
    EXPECT_EQ(1u, filesInDir());

    TDevice target;
    target.WriteDeviceID(5);
    // Header bytes 12-15, which hold the project ID in a project, must survive the replace, as
    // must the target's own ID 5.
    const auto header = target.GetHeader();
    ASSERT_EQ(1, target.Replace(file));
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ("Source", target.GetName());
    EXPECT_EQ((Bytes(100, 3)), target.GetData(3));
    EXPECT_EQ(5u, target.GetDeviceID());
    EXPECT_TRUE(std::equal(header.begin() + 12, header.begin() + 16, target.Header().begin() + 12));

    // Older device files start with "KV".
    Bytes old = deviceImage(8);
    // Bytes 2-3 are changed too, so only the first two bytes carry the older signature.
    old[2] = 'x', old[3] = 'y';
    old[0] = 'K', old[1] = 'V';
    EXPECT_EQ(1, target.Replace(write("old.kvf", old)));
}

TEST_F(FileTest, RefusedDeviceFilesLeaveTheDeviceUntouched)
{
    // One extra byte makes the file larger than its header states, byte 53 set to 2 breaks the
    // setup entries, and a changed first byte breaks the signature.
    Bytes mismatch = deviceImage(1);
    mismatch.push_back(0);
    Bytes damaged = deviceImage(1);
    damaged[53] = 2;
    Bytes notKvf = deviceImage(1);
    notKvf[0] = 'X';

    struct Case {
        const char* what;
        Bytes file;
        std::string message;
    };
    const std::string prefix = "Error: Device->Replace: ";
    const Case cases[] = {
        {"too big", Bytes(64001, 0), prefix + "The file " + path("refused.kvf") + " is too big!!"},
        {"short header", Bytes(150, 'K'), prefix + "Error reading file header from " + path("refused.kvf") + "! File corrupted?!"},
        {"not a device file", notKvf, prefix + "No KVF file!!"},
        {"size differs from the header", mismatch, prefix + "Filesize does not match fileheader information! File corrupted?!"},
        {"damaged entries", damaged,
         prefix + "The file " + path("refused.kvf") + " is damaged: the setup entries do not fill their area!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDevice device;
        device.SetData(3, Bytes{7});
        const Bytes before = device.GetAllData();
        host.shown.clear();
        EXPECT_EQ(0, device.Replace(write("refused.kvf", c.file)));
        EXPECT_EQ((std::vector<std::string>{c.message}), host.Texts());
        EXPECT_EQ(before, device.GetAllData());
    }
}

TEST_F(FileTest, NewerDeviceFileWarnsAndLoads)
{
    Bytes image = deviceImage(1);
    // A device file keeps its version big-endian at byte 4, like a project file.
    writeBE64(image, 4, version(5, 2, 0));
    TDevice device;
    EXPECT_EQ(1, device.Replace(write("newer.kvf", image)));
    EXPECT_EQ((std::vector<Shown>{{"warning", "Warning! This file was created with a newer Cordex4, version 5.2.0", ""}}), host.shown);
}

TEST_F(FileTest, DeviceSaveReportsFilesItCannotCreate)
{
    TDevice device;
    const std::string file = path("none/d.kvf");
    EXPECT_EQ(0, device.Save(file));
    EXPECT_EQ((std::vector<std::string>{"Error: Device->Save: Unable to create file! The folder does not exist! (" + file + ")!"}),
              host.Texts());
}

// What a save may not replace stays as it is, with the message that names the cause; a link is
// followed to the file it names, and a name as long as the file system takes is written.
TEST_F(FileTest, SavesReplaceOnlyWhatTheyMayAndWriteThroughLinks)
{
    TProject project;
    fillProject(project);
    TDevice device;
    device.SetName("Extracted");
    const Bytes old{'o', 'l', 'd'};
    struct Case {
        const char* what;
        std::function<std::string(const std::string& ext)> prepare; // makes the target, returns its path
        std::string written;                                         // the file that gets the new content; "" refused
        const char* cause;                                           // the refusal's cause in the message
    };
    const std::vector<Case> cases = {
        {"read-only file", [&](const std::string& ext) {
             // Mode 0444 leaves the file readable only.
             const std::string file = write("locked" + ext, old);
             ::chmod(file.c_str(), 0444);
             return file;
         }, "", "Please check write protection!"},
        {"folder", [&](const std::string& ext) {
             fs::create_directory(path("folder" + ext));
             return path("folder" + ext);
         }, "", "A folder has this name!"},
        {"named pipe", [&](const std::string& ext) {
             ::mkfifo(path("pipe" + ext).c_str(), 0666);
             return path("pipe" + ext);
         }, "", "The name belongs to a named pipe, not a file!"},
        {"link to a file in another folder", [&](const std::string& ext) {
             fs::create_directories(path("shared"));
             write("shared/real" + ext, old);
             // The link target is relative, so it resolves inside the temporary folder.
             fs::create_symlink("shared/real" + ext, path("link" + ext));
             return path("link" + ext);
         }, "shared/real", ""},
        {"name of 255 characters", [&](const std::string& ext) { return path(std::string(251, 'n') + ext); },
         std::string(251, 'n'), ""},
    };
    for (const bool isProject : {true, false}) {
        const std::string ext = isProject ? ".kvp" : ".kvf";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(isProject ? "project: " : "device: ") + c.what);
            // The folder is emptied for each case so one case's targets never meet the next.
            fs::remove_all(dir);
            fs::create_directories(dir);
            host.shown.clear();
            const std::string target = c.prepare(ext);
            // Projects are saved prepared and devices with Save, and their messages differ in
            // prefix and punctuation.
            const int result = isProject ? project.SaveToDisk(target, true) : device.Save(target);
            if (c.written.empty()) {
                EXPECT_EQ(0, result);
                const std::string prefix = isProject ? "Error: Project->SaveToDisk: Unable to create file. "
                                                     : "Error: Device->Save: Unable to create file! ";
                EXPECT_EQ((std::vector<std::string>{prefix + c.cause + " (" + target + ")!"}), host.Texts());
                // A refused target is unchanged: still a folder, still a pipe, or still holding
                // the old bytes.
                EXPECT_TRUE(fs::is_directory(target) || fs::is_fifo(target) || read(target) == old);
            } else {
                EXPECT_EQ(1, result);
                EXPECT_TRUE(host.shown.empty());
                const Bytes written = read(path(c.written + ext));
                EXPECT_EQ(isProject ? Bytes({0x22, 0x10, 0x20, 0x01}) : Bytes({'M', 'P', 'J', '2'}),
                          Bytes(written.begin(), written.begin() + std::min<std::size_t>(4, written.size())));
                // The link stays a link, and the new content lands in the file it names.
                EXPECT_EQ(fs::is_symlink(target), target != path(c.written + ext)) << "a link stays a link";
            }
            // No temporary file is left beside the target.
            std::size_t names = 0;
            // The search is recursive so a temporary file left inside shared is found too.
            for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
                names += it->path().filename().string().find(".tmp") == std::string::npos ? 0 : 1;
            EXPECT_EQ(0u, names);
        }
    }
}

} // namespace
