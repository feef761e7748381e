#pragma once
// The user and group accounts that the file rules ask about (whose group may write what), made by
// the test for its cases: a verdict never rests on this machine's databases.

#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "diagnostics/fileaccess.h"

namespace kvr::testsupport {

// While it lives, every group lists Members, and the accounts are Accounts.
class ScopedAccounts {
public:
    ScopedAccounts(std::vector<std::string> Members, std::vector<diag::AccountEntry> Accounts)
    {
        diag::SetAccountsDatabase({[Members = std::move(Members)](long long) { return std::optional(Members); },
                                   [Accounts = std::move(Accounts)] { return Accounts; }});
    }
    ~ScopedAccounts() { diag::SetAccountsDatabase({}); }
    ScopedAccounts(const ScopedAccounts&) = delete;
    ScopedAccounts& operator=(const ScopedAccounts&) = delete;

    // The test's user "me", whose primary group is Gid.
    static diag::AccountEntry Me(long long Gid = static_cast<long long>(::getegid()))
    {
        return {"me", static_cast<long long>(::geteuid()), Gid};
    }
    // Every group has another member listed: what a group may write, others may.
    static std::vector<std::string> SharedGroups() { return {"me", "bob"}; }
};

} // namespace kvr::testsupport
