#pragma once
// The program runs under the user's locale (Qt takes it from LANG at start), so the C library
// writes and reads numbers as that locale does unless the program says otherwise. Tests of text
// that files, fields and protocols share run their checks under C and under locales that write a
// decimal comma. A locale the machine has not generated is taken from those the build made
// (tests/CMakeLists.txt), so the checks run on every machine alike; so does the time zone, where a
// check reads a local time.

#include <clocale>
#include <ctime>
#include <cstdlib>
#include <optional>
#include <string>

namespace kvr::testsupport {

// Sets the C library's locale for the life of the object and puts the previous one back.
class UserLocale {
public:
    explicit UserLocale(const char* Name) : FPrevious(std::setlocale(LC_ALL, nullptr))
    {
        FActive = std::setlocale(LC_ALL, Name) != nullptr;
#ifdef KVR_TEST_LOCALES
        if (!FActive) {
            if (const char* path = std::getenv("LOCPATH"))
                FLocPath = path;
            ::setenv("LOCPATH", KVR_TEST_LOCALES, 1);
            FActive = std::setlocale(LC_ALL, Name) != nullptr;
            FLocPathSet = true;
        }
#endif
    }
    ~UserLocale()
    {
        std::setlocale(LC_ALL, FPrevious.c_str());
        if (FLocPathSet) {
            if (FLocPath)
                ::setenv("LOCPATH", FLocPath->c_str(), 1);
            else
                ::unsetenv("LOCPATH");
        }
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    bool Active() const { return FActive; }

private:
    std::string FPrevious;
    bool FActive = false;
    bool FLocPathSet = false;
    std::optional<std::string> FLocPath;
};

// Sets the local time zone (TZ) for the life of the object and puts the previous one back, so that
// a time written as local time reads the same on every machine.
class LocalZone {
public:
    explicit LocalZone(const char* Zone)
    {
        if (const char* zone = std::getenv("TZ"))
            FPrevious = zone;
        ::setenv("TZ", Zone, 1);
        ::tzset();
    }
    ~LocalZone()
    {
        if (FPrevious)
            ::setenv("TZ", FPrevious->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<std::string> FPrevious;
};

// Runs Body(name) under C and under each comma locale. False when one of them could be neither
// found nor made (the build makes them from the package "locales", which scripts/install-deps
// installs), so that the test can say it ran without it.
template <typename F>
bool UnderEachLocale(F Body)
{
    bool all = true;
    for (const char* name : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        const UserLocale locale(name);
        if (!locale.Active()) {
            all = false;
            continue;
        }
        Body(name);
    }
    return all;
}

} // namespace kvr::testsupport
