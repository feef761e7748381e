#pragma once
// Who may write a file or a folder, as the system says it: the owner, the mode bits, and the
// access list where the entry has one (whose mask, not the owning group, stands in the mode's
// group bits then). What a group may write counts as the user's own only when the group is his
// private group. The places the program writes the user's files into are judged by these answers
// (fileaccess.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace kvr::diag {

// One entry of an access list, as the system keeps it.
struct AccessListEntry {
    enum Tag : unsigned { Owner = 0x01, User = 0x02, OwningGroup = 0x04, Group = 0x08, Mask = 0x10, Others = 0x20 };
    static constexpr unsigned Write = 2; // of the permissions: 4 read, 2 write, 1 search or execute

    unsigned Kind = 0;
    unsigned Permissions = 0;
    long long Id = -1; // the user of a User entry, the group of a Group entry

    bool operator==(const AccessListEntry&) const = default;
};
using AccessList = std::vector<AccessListEntry>;

// The access list in the layout the system hands out as the extended attribute
// "system.posix_acl_access": a 32-bit version (2), then one 8-byte entry after another (16-bit
// tag, 16-bit permissions, 32-bit id), all little-endian. Nothing when the bytes are no such list.
std::optional<AccessList> ParseAccessList(std::span<const std::uint8_t> Bytes);

// Whether the user and group databases named by a name service configuration (the text of
// /etc/nsswitch.conf) can be read whole: only sources on this machine are listed for them. A
// directory service (sss, ldap, winbind, ...) may hand out its accounts one by one but leave them
// out of a walk over all of them.
bool AccountSourcesKnownWhole(std::string_view NsswitchConf);

// The accounts the private-group rule asks about. The system's unless set (for tests): a group's
// listed members (none for a group without a line in the group database; nothing when the
// database cannot be read), and every account (nothing when they cannot all be known, as with
// accounts that come from a directory).
struct AccountEntry {
    std::string Name;
    long long Uid = -1;
    long long Gid = -1; // the primary group
};
struct AccountsDatabase {
    std::function<std::optional<std::vector<std::string>>(long long Gid)> GroupMembers;
    std::function<std::optional<std::vector<AccountEntry>>()> Accounts;
    // Where the system's accounts say where they come from (AccountSourcesKnownWhole); empty:
    // /etc/nsswitch.conf.
    std::string NameServiceConfiguration;
};
// Empty functions stand for the system's databases.
void SetAccountsDatabase(AccountsDatabase Database);

// The access list of the entry at Path, as the system's is read (for tests): empty for an entry
// without one, nothing when it cannot be read. An empty function stands for the system's.
using AccessListSource = std::function<std::optional<AccessList>(const std::string& Path)>;
void SetAccessListSource(AccessListSource Source);

// Whether Gid is User's private group: he belongs to it (as his primary group, or listed), nobody
// else is listed in it, and no other account has it as primary group, as systems that give every
// user a group of his own set it up. A group without a line in the group database is private when
// it is his primary group and nobody else's; a user without a line in the account database, when
// he is the user this process runs as, belongs to the group it runs as. Accounts that cannot all
// be known make no group private.
bool PrivateGroupOf(gid_t Gid, uid_t User);

// Who besides User and the administrator may write the entry Info, named Path, opened at Fd
// (also with O_PATH; -1 for none: its access list is then read by Path): nothing when nobody may.
// Else the words that follow "may be written by other users" in a sentence about it: empty when
// its mode says so (others may, or a group that is not his private group), ": its access list
// lets bob (user number 1002) write" when its access list does, ": its access list cannot be
// read" when that cannot be told. A symbolic link is never written: nobody writes it.
std::optional<std::string> OtherWriters(const struct stat& Info, int Fd, const std::string& Path, uid_t User);

// The permission bits of the entry Info (opened at Fd, -1 for none; named Path) as its mode would
// show them without its access list: the owning group's own entry in the group bits, not the
// list's mask. Where the list cannot be read the group gets none.
mode_t PermissionsWithoutAccessList(const struct stat& Info, int Fd, const std::string& Path);

// A user as a sentence names him: "alice (user number 1001)", or "user number 1001" for a
// number without an account.
std::string UserText(long long Uid);
// A group likewise: "staff (group number 50)", or "group number 50".
std::string GroupText(long long Gid);

} // namespace kvr::diag
