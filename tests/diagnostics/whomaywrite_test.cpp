// Who may write a place is what the system says: its owner, its mode and its access list (whose
// mask, not the owning group, stands in the mode's group bits), and a group counts as the user's
// own only when it is his private group: nobody else listed, no other account's primary group, a
// group without a line included, and never where the accounts cannot all be known. Each rule
// that judges a place (the program's own folders, a file's place, a program started) takes the
// same answer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "../support/accounts.h"
#include "../support/tempfolder.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/whomaywrite.h"

using namespace kvr::diag;
namespace fs = std::filesystem;
namespace ts = kvr::testsupport;

namespace {

using E = AccessListEntry;

std::vector<std::uint8_t> ListBytes(std::uint32_t Version, const std::vector<std::vector<std::uint32_t>>& Entries)
{
    std::vector<std::uint8_t> bytes;
    const auto put = [&bytes](std::uint32_t Value, int Width) {
        for (int i = 0; i < Width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(Value >> (8 * i)));
    };
    put(Version, 4);
    for (const auto& entry : Entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return bytes;
}

// A folder of the test's own whose group is the user's private group and may write it: by the
// mode alone it is his, so whatever refuses it is its access list.
class PlaceWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = ts::NewTempFolder("kvr-writers");
        ASSERT_FALSE(dir.empty());
        dir = fs::canonical(dir);
        ASSERT_EQ(::chown(dir.c_str(), -1, ::getegid()), 0);
        Write("probe", "#!/bin/sh\n");
        wayTaken = UntrustedProgramReason(P("probe")).empty(); // this machine's folders above the test's
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(P(name)) << text;
        ::chmod(P(name).c_str(), 0700);
    }
    // A folder open to its group, with a program in it open to its group too.
    std::string GroupFolder(const std::string& name) const
    {
        const std::string folder = P(name);
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0770);
        Write(name + "/rurez", "#!/bin/sh\n");
        return folder;
    }
    // What each rule says of Folder: its own, a file's place in it, a program in it (empty strings
    // where taken).
    std::vector<std::string> Verdicts(const std::string& Folder) const
    {
        std::vector<std::string> said{PrivateFolderRefusal(Folder), UnsafeFilePlaceReason(Folder + "/settings.ini")};
        if (wayTaken)
            said.push_back(UntrustedProgramReason(Folder + "/rurez"));
        return said;
    }

    fs::path dir;
    bool wayTaken = false;
    const long long self = static_cast<long long>(::geteuid());
    const long long gid = static_cast<long long>(::getegid());
    // His private group: nobody listed, nobody else's primary group.
    const AccountEntry bob{"bob", self + 1, gid + 1};
};

} // namespace

// The list as the system hands it out; anything else is no list at all.
TEST(AccessLists, AreReadInTheLayoutTheSystemKeeps)
{
    const std::vector<std::vector<std::uint32_t>> entries = {
        {E::Owner, 7, 0xFFFFFFFF}, {E::User, 7, 1002}, {E::OwningGroup, 5, 0xFFFFFFFF},
        {E::Group, 6, 50},         {E::Mask, 7, 0xFFFFFFFF}, {E::Others, 4, 0xFFFFFFFF}};
    const auto list = ParseAccessList(ListBytes(2, entries));
    ASSERT_TRUE(list);
    const AccessList expected = {{E::Owner, 7, -1}, {E::User, 7, 1002}, {E::OwningGroup, 5, -1},
                                 {E::Group, 6, 50}, {E::Mask, 7, -1},   {E::Others, 4, -1}};
    EXPECT_EQ(*list, expected);

    auto cut = ListBytes(2, entries);
    cut.pop_back();
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } broken[] = {
        {"nothing", {}},
        {"another version", ListBytes(1, entries)},
        {"an entry cut short", cut},
        {"a kind the system has none of", ListBytes(2, {{E::Owner, 7, 0xFFFFFFFF}, {0x40, 7, 0xFFFFFFFF}})},
        {"permissions beyond read, write and search", ListBytes(2, {{E::Others, 8, 0xFFFFFFFF}})},
        {"a named user without his number", ListBytes(2, {{E::User, 7, 0xFFFFFFFF}})},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParseAccessList(c.bytes));
    }
}

// Accounts kept on this machine can be walked whole; a directory's may be left out of the walk.
TEST(AccessLists, OnlyAccountsKeptOnThisMachineAreKnownWhole)
{
    const struct {
        const char* conf;
        bool whole;
    } cases[] = {
        {"passwd:         files systemd\ngroup:          files systemd\nhosts: files dns\n", true},
        {"passwd: compat\ngroup: compat\n", true},
        {"# no line for the accounts: the library's default, the files\nhosts: files\n", true},
        {"passwd: files [NOTFOUND=return] db\ngroup: files extrausers # local\n", true},
        {"passwd:         files sss\ngroup:          files sss\n", false},
        {"passwd: files\ngroup: files ldap\n", false},
        {"passwd: files winbind\n", false},
        {"passwd: compat\npasswd_compat: sss\n", false},
        {"netgroup: nis\nhosts: files ldap\n", true},
        {"  passwd\t:\tfiles\tmymachines\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conf);
        EXPECT_EQ(AccountSourcesKnownWhole(c.conf), c.whole);
    }
}

// An access list decides who may write, whatever the mode's group bits (its mask) show: a user
// or a group it names, other than the user and his private group, may write unless the mask
// keeps them from it; a list that cannot be read lets nobody tell.
TEST_F(PlaceWriters, WhatAnAccessListLetsOthersWriteIsTheirs)
{
    const long long other = self + 1000;
    const std::string lets = ": its access list lets ";
    const struct {
        const char* what;
        std::optional<AccessList> list;
        std::string how; // what follows "may be written by other users"; none when taken
        bool taken;
    } cases[] = {
        {"a user named", ts::ScopedAccessLists::With({E::User, 7, other}), lets + UserText(other) + " write", false},
        {"a user named, the mask closed to writing", ts::ScopedAccessLists::With({E::User, 7, other}, 5, 5), "", true},
        {"the user himself named", ts::ScopedAccessLists::With({E::User, 7, self}), "", true},
        {"a group named that another account has", ts::ScopedAccessLists::With({E::Group, 6, gid + 1}),
         lets + "the group " + GroupText(gid + 1) + " write", false},
        {"his private group named", ts::ScopedAccessLists::With({E::Group, 7, gid}), "", true},
        {"a list that cannot be read", std::nullopt, ": its access list cannot be read", false},
    };
    const ts::ScopedAccounts accounts({}, std::vector{ts::ScopedAccounts::Me(gid), bob});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = GroupFolder("a-" + std::to_string(&c - cases));
        const ts::ScopedAccessLists lists({{folder, c.list}});
        const std::string refusal = "\"" + folder + "\" may be written by other users" + c.how + "; its owner is ";
        for (const std::string& said : Verdicts(folder))
            EXPECT_EQ(said.rfind(refusal, 0), c.taken ? std::string::npos : 0u) << said;
    }
    // Its mask is not its group: a group that is not his may write nothing the mask shows open
    // when the list gives it no write, and may write a folder the list gives it write to.
    const ts::ScopedAccounts notHis({}, std::vector{ts::ScopedAccounts::Me(gid + 1), bob});
    const std::string closed = GroupFolder("mask-open");
    const std::string open = GroupFolder("group-writes");
    const ts::ScopedAccessLists lists({{closed, ts::ScopedAccessLists::With({E::User, 5, other}, 5, 7)},
                                       {open, ts::ScopedAccessLists::With({E::User, 5, other}, 7, 7)}});
    for (const std::string& said : Verdicts(closed))
        EXPECT_EQ(said, "");
    for (const std::string& said : Verdicts(open))
        EXPECT_EQ(said.rfind("\"" + open + "\" may be written by other users" + lets + "its group " + GroupText(gid) + " write", 0), 0u)
            << said;
}

// The same, with the list set by the system's own call and read as the system keeps it: a user
// named, a user named under a closed mask, a group named.
TEST_F(PlaceWriters, AnAccessListSetWithTheSystemsOwnCallIsRead)
{
    const long long other = self + 1000;
    const long long otherGroup = gid + 1000;
    const struct {
        const char* what;
        AccessList list;
        std::string who; // named as the one who may write; none when taken
    } cases[] = {
        {"a user named", ts::ScopedAccessLists::With({E::User, 7, other}), "lets " + UserText(other) + " write"},
        {"a user named, the mask closed to writing", ts::ScopedAccessLists::With({E::User, 7, other}, 5, 5), ""},
        {"a group named", ts::ScopedAccessLists::With({E::Group, 7, otherGroup}),
         "lets the group " + GroupText(otherGroup) + " write"},
    };
    const ts::ScopedAccounts accounts({}, std::vector{ts::ScopedAccounts::Me(gid), bob});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = GroupFolder("s-" + std::to_string(&c - cases));
        if (const int error = ts::SetAccessList(folder, c.list); error == EOPNOTSUPP)
            GTEST_SKIP() << "the file system of " << dir << " keeps no access lists";
        else
            ASSERT_EQ(error, 0) << std::strerror(error);
        for (const std::string& said : Verdicts(folder)) {
            if (c.who.empty())
                EXPECT_EQ(said, "");
            else
                EXPECT_EQ(said.rfind("\"" + folder + "\" may be written by other users: its access list " + c.who, 0), 0u) << said;
        }
    }
}

// A primary group without a line in the group database (as accounts of containers and
// directories have) is the user's private group when no other account has it; not so where the
// accounts cannot all be known. The group's line is looked for in this machine's database.
TEST_F(PlaceWriters, AGroupWithoutALineIsPrivateWhenNobodyElseHasIt)
{
    const long long lineless = ts::GroupWithoutALine();
    const struct {
        const char* what;
        std::optional<std::vector<AccountEntry>> accounts;
        bool taken;
    } cases[] = {
        {"his primary group, nobody else's", std::vector{ts::ScopedAccounts::Me(lineless), bob}, true},
        {"another account's primary group too", std::vector{ts::ScopedAccounts::Me(lineless), AccountEntry{"bob", bob.Uid, lineless}}, false},
        {"not his", std::vector{ts::ScopedAccounts::Me(gid), bob}, false},
        {"the accounts not all known", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = GroupFolder("n-" + std::to_string(&c - cases));
        ASSERT_EQ(::chown(folder.c_str(), -1, static_cast<gid_t>(lineless)), 0);
        ASSERT_EQ(::chown((folder + "/rurez").c_str(), -1, static_cast<gid_t>(lineless)), 0);
        // Only the accounts are the test's: the group's line is looked for as the system has it.
        const ts::ScopedAccounts accounts(c.accounts);
        const std::string refusal = "\"" + folder + "\" may be written by other users; its owner is ";
        for (const std::string& said : Verdicts(folder))
            EXPECT_EQ(said.rfind(refusal, 0), c.taken ? std::string::npos : 0u) << said;
    }
}

// Where the system's accounts come from a directory, as the name service configuration says,
// the walk over them is not taken for all of them: no group is private, however few the accounts
// it finds.
TEST_F(PlaceWriters, NoGroupIsPrivateWhereTheSystemsAccountsComeFromADirectory)
{
    const std::string conf = P("nsswitch.conf");
    std::ofstream(conf) << "passwd: files sss\ngroup: files sss\n";
    AccountsDatabase database;
    database.GroupMembers = [](long long) { return std::optional(std::vector<std::string>{}); };
    database.NameServiceConfiguration = conf;
    SetAccountsDatabase(database);
    const std::string folder = GroupFolder("directory");
    const std::string refusal = "\"" + folder + "\" may be written by other users; its owner is ";
    for (const std::string& said : Verdicts(folder))
        EXPECT_EQ(said.rfind(refusal, 0), 0u) << said;
    SetAccountsDatabase({});
}
