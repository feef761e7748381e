// Who saved a project: the stamp names the account even when the program was started without a
// login environment (a desktop launcher, a service).
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/qtmodelhost.h"
#include "../support/tempfolder.h"
#include "model/modelhost.h"
#include "model/project.h"

using namespace kvr::app;

TEST(SaveStamp, WithoutLoginVariablesTheAccountNameIsWritten)
{
    // The name the system's user database gives the account; one started under a bare number
    // without an entry there (as containers may be) has none to write.
    const passwd* account = ::getpwuid(::geteuid());
    const std::string expected = account && account->pw_name ? account->pw_name : "";
    std::vector<std::pair<const char*, std::optional<std::string>>> kept;
    for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
        const char* value = std::getenv(variable);
        kept.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(variable);
    }
    QtModelHost host;
    kvr::model::SetModelHost(&host);
    const std::filesystem::path folder = kvr::testsupport::NewTempFolder("kvr_stamp");
    const std::filesystem::path file = folder / "stamp.kvp";
    kvr::model::TProject project;
    const int saved = project.SaveToDisk(file.string(), true);
    kvr::model::SetModelHost(nullptr);
    for (const auto& [variable, value] : kept)
        if (value)
            ::setenv(variable, value->c_str(), 1);
    std::filesystem::remove_all(folder);

    ASSERT_EQ(saved, 1);
    EXPECT_EQ(project.GetUserName(), expected);
}
