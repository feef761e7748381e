#pragma once
// A folder of the test's own in the system's temporary folder, named by the system: no name that
// another run, another user or another process on the machine left or uses can be taken, whatever
// process number the test runs under.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace kvr::testsupport {

// A new, empty folder whose name begins with Prefix; open to others as a folder the test made
// itself would be (mode 0755). Empty when none can be made.
inline std::filesystem::path NewTempFolder(const std::string& Prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    ::chmod(pattern.c_str(), 0755);
    return pattern;
}

} // namespace kvr::testsupport
