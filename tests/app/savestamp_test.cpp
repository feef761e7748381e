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
#include "model/modelhost.h"
#include "model/project.h"

using namespace kvr::app;

TEST(SaveStamp, WithoutLoginVariablesTheAccountNameIsWritten)
{
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const std::string expected = account->pw_name;
    std::vector<std::pair<const char*, std::optional<std::string>>> kept;
    for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
        const char* value = std::getenv(variable);
        kept.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(variable);
    }
    QtModelHost host;
    kvr::model::SetModelHost(&host);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kvr_stamp_" + std::to_string(::getpid()) + ".kvp");
    kvr::model::TProject project;
    const int saved = project.SaveToDisk(file.string(), true);
    kvr::model::SetModelHost(nullptr);
    for (const auto& [variable, value] : kept)
        if (value)
            ::setenv(variable, value->c_str(), 1);
    std::filesystem::remove(file);

    ASSERT_EQ(saved, 1);
    EXPECT_EQ(project.GetUserName(), expected);
}
