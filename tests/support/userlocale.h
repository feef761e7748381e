#pragma once
// The program runs under the user's locale (Qt takes it from LANG at start), so the C library
// writes and reads numbers as that locale does unless the program says otherwise. Tests of text
// that files, fields and protocols share run their checks under C and under locales that write a
// decimal comma.

#include <clocale>
#include <string>

namespace kvr::testsupport {

// Sets the C library's locale for the life of the object and puts the previous one back.
class UserLocale {
public:
    explicit UserLocale(const char* Name) : FPrevious(std::setlocale(LC_ALL, nullptr))
    {
        FActive = std::setlocale(LC_ALL, Name) != nullptr;
    }
    ~UserLocale() { std::setlocale(LC_ALL, FPrevious.c_str()); }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    bool Active() const { return FActive; }

private:
    std::string FPrevious;
    bool FActive = false;
};

// Runs Body(name) under C and under each comma locale that is installed. False when one of them
// is not installed (scripts/install-deps generates them), so that the test can say it was skipped.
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
