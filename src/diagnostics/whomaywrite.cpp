/*
 * Judges who besides a given user may write a file system entry. OtherWriters reads the entry's
 * access list through AccessListOf, either from a source set for tests or from the system
 * attribute decoded by ParseAccessList, and weighs each writing entry against the list's mask. A
 * group's write counts only when PrivateGroupOf finds it is not the user's private group. That
 * answer needs the group's members and every account, taken from a set AccountsDatabase or from
 * the system, and refused when nsswitch.conf names a source off this machine. Each test hook lives
 * in a function-local static behind its own mutex.
 */
#include "diagnostics/whomaywrite.h"

#include "diagnostics/fileaccess.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kvr::diag {

namespace {

// Guards the set AccountsDatabase. PrivateGroupOf holds it for its whole query, so a database set
// meanwhile cannot replace the functions it is calling.
std::mutex AccountsLock;

AccountsDatabase& SetAccounts()
{
    static AccountsDatabase database;
    return database;
}

std::mutex AccessListLock;

AccessListSource& SetAccessLists()
{
    static AccessListSource source;
    return source;
}

// The database entries of a group or an account are read into room of this size, grown for one
// that takes more, up to the largest.
constexpr std::size_t FirstRoom = 16384;
// The rooms tried are 16384, 65536, 262144, 1048576 and 4194304 bytes: five tries, since the size
// grows fourfold and 4 << 20 is the last one.
constexpr std::size_t LargestRoom = 4 << 20;

// The members listed in the group's line; none when it has no line.
std::optional<std::vector<std::string>> SystemGroupMembers(long long Gid)
{
    // A negative number cannot be a gid_t, so it has no line to read.
    if (Gid < 0)
        return std::nullopt;
    for (std::size_t size = FirstRoom; size <= LargestRoom; size *= 4) {
        group entry {};
        group* found = nullptr;
        std::vector<char> room(size);
        const int error = ::getgrgid_r(static_cast<gid_t>(Gid), &entry, room.data(), room.size(), &found);
        // ERANGE means the room was too small for the entry, so the next try has four times as
        // much. Past the largest room the answer is nothing.
        if (error == ERANGE)
            continue;
        if (error != 0)
            return std::nullopt;
        std::vector<std::string> members;
        // A null result means the group has no line. That yields an empty list rather than
        // nothing, so a group missing from the database can still be found private.
        for (char** member = found ? found->gr_mem : nullptr; member && *member; ++member)
            members.emplace_back(*member);
        return members;
    }
    return std::nullopt;
}

// Any failure to read a configuration file that does exist counts as not knowing the accounts
// whole.
bool SystemAccountSourcesKnownWhole(std::string Configuration)
{
    if (Configuration.empty())
        Configuration = "/etc/nsswitch.conf";
    std::string problem;
    const auto text = ReadWholeFile(Configuration, 1 << 20, &problem);
    if (!text)
        return KindOf(Configuration) == FileKind::None; // the library's own default: the files
    return AccountSourcesKnownWhole(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

// Every account; nothing when they cannot all be known (one left out could share the group).
std::optional<std::vector<AccountEntry>> SystemAccounts(const std::string& Configuration)
{
    // Without this check, a walk over the accounts could silently miss directory accounts that
    // share the group.
    if (!SystemAccountSourcesKnownWhole(Configuration))
        return std::nullopt;
    std::vector<AccountEntry> accounts;
    passwd entry {};
    passwd* found = nullptr;
    // This room never grows. An entry too large for it makes getpwent_r fail with ERANGE, and then
    // the whole answer is nothing.
    std::vector<char> room(FirstRoom);
    int error = 0;
    ::setpwent();
    // The walk ends on an error or a null entry; ENOENT only marks the end of the database.
    while ((error = ::getpwent_r(&entry, room.data(), room.size(), &found)) == 0 && found)
        accounts.push_back({found->pw_name ? found->pw_name : "", found->pw_uid, found->pw_gid});
    ::endpwent();
    if (error != 0 && error != ENOENT)
        return std::nullopt;
    return accounts;
}

constexpr const char* AccessListAttribute = "system.posix_acl_access";
// Far more than any file system keeps for one entry's list.
constexpr ssize_t LargestAccessList = 65536;

// The entry's access list as the system reads it: through the descriptor's own name where the
// system has one, so that what is read is the entry judged whatever its name leads to by now.
std::optional<AccessList> SystemAccessList(int Fd, const std::string& Path)
{
    // With Fd of -1, or when /proc/self/fd/N no longer names the same device and inode as the
    // descriptor, the path is read instead.
    std::string name = Path;
    if (Fd >= 0) {
        const std::string own = "/proc/self/fd/" + std::to_string(Fd);
        struct stat named {};
        struct stat open {};
        if (::stat(own.c_str(), &named) == 0 && ::fstat(Fd, &open) == 0 && named.st_dev == open.st_dev &&
            named.st_ino == open.st_ino)
            name = own;
    }
    // No list kept, or none the file system can keep: the mode says it all.
    const auto none = [](int Error) { return Error == ENODATA || Error == EOPNOTSUPP; };
    // The first getxattr call, given no buffer, only asks for the size. Up to four rounds are
    // tried in case the list keeps growing between the two calls; after that the answer is
    // nothing.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(name.c_str(), AccessListAttribute, nullptr, 0);
        if (size < 0)
            return none(errno) ? std::optional(AccessList{}) : std::nullopt;
        // A size above 64 KiB is refused rather than allocated.
        if (size > LargestAccessList)
            return std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(name.c_str(), AccessListAttribute, bytes.data(), bytes.size());
        if (got < 0 && errno == ERANGE)
            continue; // it grew between the two looks
        if (got < 0)
            return none(errno) ? std::optional(AccessList{}) : std::nullopt;
        bytes.resize(static_cast<std::size_t>(got));
        return ParseAccessList(bytes);
    }
    return std::nullopt;
}

// The source is copied under the lock and called outside it. A slow source then holds nobody up,
// and the copy stays alive even if SetAccessListSource replaces the source during the call.
std::optional<AccessList> AccessListOf(int Fd, const std::string& Path)
{
    AccessListSource source;
    {
        const std::lock_guard<std::mutex> hold(AccessListLock);
        source = SetAccessLists();
    }
    return source ? source(Path) : SystemAccessList(Fd, Path);
}

// Reads Width bytes starting at At, taking the highest-addressed byte first. For example, the
// bytes 02 00 00 00 give 2.
std::uint32_t LittleEndian(std::span<const std::uint8_t> Bytes, std::size_t At, std::size_t Width)
{
    std::uint32_t value = 0;
    for (std::size_t i = Width; i-- > 0;)
        value = value << 8 | Bytes[At + i];
    return value;
}

} // namespace

// The size must be the header plus whole entries: 28 bytes (4 + 3 × 8) is accepted, 30 is refused.
std::optional<AccessList> ParseAccessList(std::span<const std::uint8_t> Bytes)
{
    constexpr std::size_t HeaderSize = 4;
    constexpr std::size_t EntrySize = 8;
    constexpr std::uint32_t Version = 2;
    constexpr std::uint32_t NoId = 0xFFFFFFFF;
    if (Bytes.size() < HeaderSize || (Bytes.size() - HeaderSize) % EntrySize != 0 ||
        LittleEndian(Bytes, 0, 4) != Version)
        return std::nullopt;
    AccessList list;
    for (std::size_t at = HeaderSize; at < Bytes.size(); at += EntrySize) {
        AccessListEntry entry;
        entry.Kind = LittleEndian(Bytes, at, 2);
        entry.Permissions = LittleEndian(Bytes, at + 2, 2);
        const std::uint32_t id = LittleEndian(Bytes, at + 4, 4);
        switch (entry.Kind) {
        case AccessListEntry::User:
        case AccessListEntry::Group:
            // Only named user and group entries carry an id, and an all-ones id there means none,
            // so such an entry is refused.
            if (id == NoId)
                return std::nullopt;
            entry.Id = id;
            break;
        case AccessListEntry::Owner:
        case AccessListEntry::OwningGroup:
        case AccessListEntry::Mask:
        case AccessListEntry::Others:
            break;
        default:
            return std::nullopt;
        }
        // Only the three bits read, write and execute may be set, so a value of 8 or more makes
        // the bytes no list.
        if (entry.Permissions > 7)
            return std::nullopt;
        list.push_back(entry);
    }
    return list;
}

// Example: "passwd: files sss" gives false, while "group: files [NOTFOUND=return] db" gives true.
// Lines for other databases (such as "hosts: dns") are skipped, and empty text gives true.
bool AccountSourcesKnownWhole(std::string_view NsswitchConf)
{
    // Sources that keep their accounts on this machine, where a walk over all of them finds each.
    static constexpr std::string_view Local[] = {"files", "compat", "db", "systemd", "extrausers"};
    static constexpr std::string_view Databases[] = {"passwd", "group", "passwd_compat", "group_compat"};
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t from = 0;
    while (from < NsswitchConf.size()) {
        std::size_t end = NsswitchConf.find('\n', from);
        if (end == std::string_view::npos)
            end = NsswitchConf.size();
        std::string_view line = NsswitchConf.substr(from, end - from);
        from = end + 1;
        // Anything after '#' is a comment, even in the middle of a line.
        line = line.substr(0, line.find('#'));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view database = line.substr(0, colon);
        while (!database.empty() && blank(database.front()))
            database.remove_prefix(1);
        while (!database.empty() && blank(database.back()))
            database.remove_suffix(1);
        if (std::find(std::begin(Databases), std::end(Databases), database) == std::end(Databases))
            continue;
        // The sources, one a word; what to do on an answer ("[NOTFOUND=return]") is no source.
        std::string_view rest = line.substr(colon + 1);
        while (!rest.empty()) {
            if (blank(rest.front())) {
                rest.remove_prefix(1);
                continue;
            }
            if (rest.front() == '[') {
                const std::size_t close = rest.find(']');
                // A '[' with no closing ']' drops the rest of the line.
                rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
                continue;
            }
            std::size_t length = 0;
            // A word ends at a blank or at '[', so "files[NOTFOUND=return]" yields the source
            // "files".
            while (length < rest.size() && !blank(rest[length]) && rest[length] != '[')
                ++length;
            if (std::find(std::begin(Local), std::end(Local), rest.substr(0, length)) == std::end(Local))
                return false;
            rest.remove_prefix(length);
        }
    }
    return true;
}

void SetAccountsDatabase(AccountsDatabase Database)
{
    const std::lock_guard<std::mutex> hold(AccountsLock);
    SetAccounts() = std::move(Database);
}

void SetAccessListSource(AccessListSource Source)
{
    const std::lock_guard<std::mutex> hold(AccessListLock);
    SetAccessLists() = std::move(Source);
}

bool PrivateGroupOf(gid_t Gid, uid_t User)
{
    const std::lock_guard<std::mutex> hold(AccountsLock);
    const AccountsDatabase& set = SetAccounts();
    const auto members = set.GroupMembers ? set.GroupMembers(Gid) : SystemGroupMembers(Gid);
    if (!members)
        return false;
    const auto accounts = set.Accounts ? set.Accounts() : SystemAccounts(set.NameServiceConfiguration);
    if (!accounts)
        return false;
    const AccountEntry* self = nullptr;
    // The first account with User's uid stands for him. Later accounts with the same uid are
    // neither him nor others, but any other account whose primary group is Gid makes the group
    // shared.
    for (const AccountEntry& account : *accounts) {
        if (account.Uid == static_cast<long long>(User))
            self = self ? self : &account;
        else if (account.Gid == static_cast<long long>(Gid))
            return false;
    }
    bool listed = false;
    // Any listed member other than his own name makes the group not private; with no account found
    // for him, any member at all does.
    for (const std::string& member : *members) {
        if (!self || member != self->Name)
            return false;
        listed = true;
    }
    // Example: group 1001 with no members and alice (uid 1001, gid 1001) gives true; members
    // "alice" and "bob" would have given false above.
    if (self)
        return listed || self->Gid == static_cast<long long>(Gid);
    // No line for him (a directory account while its directory cannot be reached): the process
    // runs as his user and group all the same, and that he is in the group it runs as needs no line.
    return (User == ::getuid() || User == ::geteuid()) && (Gid == ::getgid() || Gid == ::getegid());
}

std::optional<std::string> OtherWriters(const struct stat& Info, int Fd, const std::string& Path, uid_t User)
{
    // A symbolic link's own mode is never used for writing, so nobody is reported.
    if (S_ISLNK(Info.st_mode))
        return std::nullopt;
    const std::optional<AccessList> list = AccessListOf(Fd, Path);
    if (!list)
        return std::string(": its access list cannot be read");
    const auto othersIn = [User](long long Gid) { return !PrivateGroupOf(static_cast<gid_t>(Gid), User); };
    // With no list, the mode alone decides: the others' write bit counts always, and the group's
    // write bit only when the group is not his private one.
    if (list->empty()) {
        if ((Info.st_mode & S_IWOTH) != 0 || ((Info.st_mode & S_IWGRP) != 0 && othersIn(Info.st_gid)))
            return std::string();
        return std::nullopt;
    }
    // With a list, the mode's group bits are its mask: what bounds the named users and the groups.
    unsigned mask = 07;
    for (const AccessListEntry& entry : *list)
        if (entry.Kind == AccessListEntry::Mask)
            mask = entry.Permissions;
    for (const AccessListEntry& entry : *list) {
        const bool writes = (entry.Permissions & AccessListEntry::Write) != 0;
        // Example: a Group entry of rw- (6) under a mask of r-- (4) has writes true but masked
        // false, so it is not reported. The Others entry is not bounded by the mask.
        const bool masked = writes && (mask & AccessListEntry::Write) != 0;
        switch (entry.Kind) {
        case AccessListEntry::Others:
            if (writes)
                return std::string();
            break;
        case AccessListEntry::User:
            // A named entry for User himself or for root (id 0) is not another writer.
            if (masked && entry.Id != static_cast<long long>(User) && entry.Id != 0)
                return ": its access list lets " + UserText(entry.Id) + " write";
            break;
        case AccessListEntry::OwningGroup:
            if (masked && othersIn(Info.st_gid))
                return ": its access list lets its group " + GroupText(Info.st_gid) + " write";
            break;
        case AccessListEntry::Group:
            if (masked && othersIn(entry.Id))
                return ": its access list lets the group " + GroupText(entry.Id) + " write";
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

// Example: mode 0775 with the owning group's entry r-x (5) gives 0755, whatever the mask says.
mode_t PermissionsWithoutAccessList(const struct stat& Info, int Fd, const std::string& Path)
{
    const mode_t mode = Info.st_mode & 07777;
    const std::optional<AccessList> list = AccessListOf(Fd, Path);
    // An empty list leaves the mode as it stands; an unreadable list leaves the group with no
    // bits.
    if (list && list->empty())
        return mode;
    mode_t group = 0;
    for (const AccessListEntry& entry : list.value_or(AccessList{}))
        if (entry.Kind == AccessListEntry::OwningGroup)
            group = static_cast<mode_t>(entry.Permissions) << 3;
    return (mode & ~static_cast<mode_t>(S_IRWXG)) | group;
}

// The name is looked up in a single room of FirstRoom bytes. A failed lookup or an empty name
// leaves only the number; for example, -1 gives "user number -1".
std::string UserText(long long Uid)
{
    passwd account {};
    passwd* found = nullptr;
    std::vector<char> room(FirstRoom);
    const std::string number = "user number " + std::to_string(Uid);
    if (Uid >= 0 && ::getpwuid_r(static_cast<uid_t>(Uid), &account, room.data(), room.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return std::string(found->pw_name) + " (" + number + ")";
    return number;
}

// Likewise for a group: a failed lookup, an empty name or a negative number gives only "group
// number N".
std::string GroupText(long long Gid)
{
    group entry {};
    group* found = nullptr;
    std::vector<char> room(FirstRoom);
    const std::string number = "group number " + std::to_string(Gid);
    if (Gid >= 0 && ::getgrgid_r(static_cast<gid_t>(Gid), &entry, room.data(), room.size(), &found) == 0 && found &&
        found->gr_name && *found->gr_name)
        return std::string(found->gr_name) + " (" + number + ")";
    return number;
}

} // namespace kvr::diag
