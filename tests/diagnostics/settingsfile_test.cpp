// The settings file's name and the paths of its values, which the program and its server share.
#include "diagnostics/settingsfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "../support/tempfolder.h"

namespace {

// Sets or clears an environment variable for the scope, and puts back what was there.
class EnvScope {
public:
    EnvScope(const char* Name, const char* Value) : name_(Name)
    {
        if (const char* old = std::getenv(Name))
            old_ = old;
        Value ? ::setenv(Name, Value, 1) : ::unsetenv(Name);
    }
    ~EnvScope() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(SettingsFile, ValuePathsDropEmptyKeyPartsAndReadInLowerCase)
{
    struct Case {
        std::string key, name, path;
    } const cases[] = {
        {"Software\\KVR\\KX7300\\Server\\SerialPorts", "COM1", "software/kvr/kx7300/server/serialports/com1"},
        {"CLSID\\{C6B7D95B-7002}\\LocalServer32", "", "clsid/{c6b7d95b-7002}/localserver32/(default)"},
        {"\\Software\\\\KVR\\", "Name", "software/kvr/name"},
        {"Software/KVR\\Mixed", "x", "software/kvr/mixed/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvr::diag::SettingsValuePath(c.key, c.name), c.path) << c.key;
}

TEST(SettingsFile, NameFromTheConfigFolderOrTheUsersConfiguration)
{
    struct Case {
        const char *configDir, *xdg, *home;
        std::string file;
    } const cases[] = {
        {"/tmp/cfg", "/x", "/h", "/tmp/cfg/settings.ini"},
        {"/tmp/cfg/", nullptr, "/h", "/tmp/cfg/settings.ini"},
        {"", "/x/", "/h", "/x/kvrconfig/settings.ini"},
        {nullptr, nullptr, "/h/a/../b/", "/h/b/.config/kvrconfig/settings.ini"},
        {nullptr, "", nullptr, "//.config/kvrconfig/settings.ini"},
    };
    for (const Case& c : cases) {
        const EnvScope dir("KVR_CONFIG_DIR", c.configDir), xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(kvr::diag::SettingsFileName(), c.file) << c.file;
    }
}

// A write reads the file in pieces and copies the others' lines as ranges of it: wherever a piece
// ends (inside one of the program's lines here, and inside a line longer than a piece), the
// program's lines are found and replaced, and every other byte is kept, up to a last line without
// its line feed. A header whose section held only the program's values and blank lines goes with
// them; the others' text is never parsed.
TEST(SettingsFile, AWriteKeepsTheOthersByteForByteWhereverItsPiecesEnd)
{
    const auto dir = kvr::testsupport::NewTempFolder("kvr-settingsfile");
    ASSERT_FALSE(dir.empty());
    const std::string file = (dir / "settings.ini").string();
    constexpr std::size_t Piece = 1 << 20; // what the reader takes at a time
    std::string general = "[General]\n";
    while (general.size() < Piece - 100)
        general += "g" + std::to_string(general.size()) + "=; not a comment to QSettings\n";
    general += std::string(Piece - 14 - general.size() - 1, 'p') + "\n"; // "kvr\a=1" then stands across the end
    const std::string software = "[software]\n";
    const std::string longLine = "other\\long=" + std::string(3 * Piece, 'x') + "\n";
    const std::string others = general + software + longLine + "[Other]\nlast=1";
    const std::string text = general + software + "kvr\\a=1\n" + longLine + "kvr\\b=2\n[Empty]\n\n" + "[Other]\nlast=1";
    ASSERT_LT(general.size() + software.size(), Piece);
    ASSERT_GT(general.size() + software.size() + 8, Piece);
    std::ofstream(file, std::ios::binary) << text;

    const std::string own = "[General]\n[software]\nkvr\\a=1\nkvr\\b=2\n[Empty]\n[Other]\n";
    EXPECT_EQ(kvr::diag::OwnSettingsLines(file), own);
    std::string given;
    const auto written = kvr::diag::WriteOwnSettings(file, [&](const std::string& Own) {
        given = Own;
        return std::optional<std::string>("[software]\nkvr\\a=5\nkvr\\b=2\n");
    });
    ASSERT_EQ(written.Error, 0) << written.Problem;
    EXPECT_EQ(given, own);
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(after == others + "\n[software]\nkvr\\a=5\nkvr\\b=2\n") << "the others' lines as they were";
    EXPECT_EQ(kvr::diag::OwnSettingsLines(file), "[software]\nkvr\\a=5\nkvr\\b=2\n");
    std::filesystem::remove_all(dir);
}
