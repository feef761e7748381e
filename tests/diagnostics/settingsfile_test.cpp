// The settings file's name and the paths of its values, which the program and its server share.
#include "diagnostics/settingsfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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
