#pragma once
// The user and group accounts and the access lists that the file rules ask about (who may write
// what), made by the test for its cases: a verdict never rests on this machine's databases.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "diagnostics/fileaccess.h"

namespace kvr::testsupport {

// While it lives, every group lists Members, and the accounts are Accounts (none: they cannot
// all be known, as with accounts of a directory). A group without a line lists nobody.
class ScopedAccounts {
public:
    ScopedAccounts(std::vector<std::string> Members, std::vector<diag::AccountEntry> Accounts)
        : ScopedAccounts(std::move(Members), std::optional(std::move(Accounts)))
    {
    }
    ScopedAccounts(std::vector<std::string> Members, std::optional<std::vector<diag::AccountEntry>> Accounts)
    {
        diag::SetAccountsDatabase({[Members = std::move(Members)](long long) { return std::optional(Members); },
                                   [Accounts = std::move(Accounts)] { return Accounts; },
                                   {}});
    }
    // The accounts alone: the groups are the system's (a group that has no line lists nobody).
    explicit ScopedAccounts(std::optional<std::vector<diag::AccountEntry>> Accounts)
    {
        diag::SetAccountsDatabase({{}, [Accounts = std::move(Accounts)] { return Accounts; }, {}});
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

// While it lives, the entries named in Lists have those access lists (none: it cannot be read);
// every other entry has none.
class ScopedAccessLists {
public:
    explicit ScopedAccessLists(std::map<std::string, std::optional<diag::AccessList>> Lists)
    {
        diag::SetAccessListSource([Lists = std::move(Lists)](const std::string& Path) -> std::optional<diag::AccessList> {
            const auto found = Lists.find(Path);
            return found == Lists.end() ? std::optional(diag::AccessList{}) : found->second;
        });
    }
    ~ScopedAccessLists() { diag::SetAccessListSource({}); }
    ScopedAccessLists(const ScopedAccessLists&) = delete;
    ScopedAccessLists& operator=(const ScopedAccessLists&) = delete;

    // The list a user's "setfacl -m" makes: the owner, Named (a user's or a group's entry), the
    // owning group with Group's permissions, the mask and the others.
    static diag::AccessList With(diag::AccessListEntry Named, unsigned Group = 5, unsigned Mask = 7, unsigned Others = 5)
    {
        using E = diag::AccessListEntry;
        return {{E::Owner, 7, -1}, Named, {E::OwningGroup, Group, -1}, {E::Mask, Mask, -1}, {E::Others, Others, -1}};
    }
};

// Gives Path the access list List with the system's own call, as "setfacl" does: 0, or the error
// number (EOPNOTSUPP where its file system keeps none).
inline int SetAccessList(const std::string& Path, diag::AccessList List)
{
    // The system takes the entries in the order of their kinds, and little-endian.
    std::stable_sort(List.begin(), List.end(), [](const auto& A, const auto& B) { return A.Kind < B.Kind; });
    std::vector<std::uint8_t> bytes;
    const auto put = [&bytes](std::uint32_t Value, int Width) {
        for (int i = 0; i < Width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(Value >> (8 * i)));
    };
    put(2, 4);
    for (const diag::AccessListEntry& entry : List) {
        put(entry.Kind, 2);
        put(entry.Permissions, 2);
        put(entry.Id < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.Id), 4);
    }
    return ::setxattr(Path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0 ? 0 : errno;
}

// A group number that has no line in this machine's group database.
inline long long GroupWithoutALine()
{
    long long gid = 3000000;
    while (::getgrgid(static_cast<gid_t>(gid)) != nullptr)
        ++gid;
    return gid;
}

} // namespace kvr::testsupport
