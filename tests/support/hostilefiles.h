#pragma once
// What hostile paths look like to a program: a named pipe, a huge sparse file, a folder or a
// device under a file's name; and a shared folder (sticky bit) where someone else's files lie.
// The permission cases need a second user: run as an administrator, the test becomes the
// unprivileged user "nobody" for a scope (the files it makes before stay the administrator's);
// run as a user, no file of someone else can be made, and those tests skip with that reason.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tempfolder.h"

namespace kvr::testsupport {

inline constexpr uid_t OtherUid = 65534; // nobody
inline constexpr gid_t OtherGid = 65534;

// Why permission cases cannot run here; empty when they can.
inline std::string NoOtherUserReason()
{
    return ::geteuid() == 0 ? std::string()
                            : std::string("running as a user: a file of another user needs an administrator to make it");
}

// The effective user and group are "nobody" while this lives.
class AsOtherUser {
public:
    AsOtherUser()
    {
        Active = ::geteuid() == 0 && ::setegid(OtherGid) == 0 && ::seteuid(OtherUid) == 0;
    }
    ~AsOtherUser()
    {
        if (Active) {
            [[maybe_unused]] const int user = ::seteuid(0);
            [[maybe_unused]] const int group = ::setegid(0);
        }
    }
    AsOtherUser(const AsOtherUser&) = delete;
    AsOtherUser& operator=(const AsOtherUser&) = delete;
    bool Active = false;
};

// Without an administrator's power to read and write past permissions while this lives: an
// administrator becomes "nobody" (as AsOtherUser), a user stays as he is. Files made before keep
// their owners, so a file of mode 000 cannot be read within.
class WithoutPrivilege {
public:
    bool Active() const { return ::geteuid() != 0; }

private:
    AsOtherUser Other;
};

inline bool MakePipe(const std::string& Path) { return ::mkfifo(Path.c_str(), 0666) == 0; }

// Root and everything under it handed to another owner (an administrator's only): the folders a
// test made become "nobody"'s own for the time it acts as "nobody", and its own again after.
inline void HandOverTree(const std::string& Root, uid_t Uid, gid_t Gid)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root, ignored))
        [[maybe_unused]] const int done = ::lchown(entry.path().c_str(), Uid, Gid);
    [[maybe_unused]] const int done = ::lchown(Root.c_str(), Uid, Gid);
}

// A file of Size bytes that takes no room on disk. HugeFileSize is more than any reader could
// read within AtOnce.
inline constexpr long long HugeFileSize = 1LL << 40;
inline bool MakeSparse(const std::string& Path, long long Size)
{
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool made = fd >= 0 && ::ftruncate(fd, Size) == 0;
    if (fd >= 0)
        ::close(fd);
    return made;
}

// A listening local socket bound to Path; its descriptor (close it at the end), -1 on failure.
inline int MakeSocket(const std::string& Path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || Path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, Path.c_str(), Path.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// How long "at once" may take: far below PipeRescueTime, far above what a look at a file's entry
// takes on the busiest machine.
inline constexpr std::chrono::milliseconds AtOnce{10000};
inline constexpr std::chrono::milliseconds PipeRescueTime{20000};

// Runs Action and returns how long it took. A pipe that Action opened and waits on for good is
// opened from the other end after Limit, so that a hang becomes an answer slower than AtOnce (and
// a failed test) instead of a test that never ends.
inline std::chrono::milliseconds TimedAgainstPipe(const std::string& Pipe, const std::function<void()>& Action,
                                                  std::chrono::milliseconds Limit = PipeRescueTime)
{
    std::atomic<bool> done = false;
    std::thread rescue([&] {
        const auto until = std::chrono::steady_clock::now() + Limit;
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A reader that waits is freed by a writer, a writer by a reader; both give up at once
        // when nobody waits on the other end.
        while (!done) {
            for (const int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
                const int fd = ::open(Pipe.c_str(), flags);
                if (fd >= 0)
                    ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        Action();
    } catch (...) {
        done = true;
        rescue.join();
        throw;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    done = true;
    rescue.join();
    return took;
}

// A shared folder as /tmp is one: everyone may write, only owners may remove. Made by the
// administrator, so that the folder is nobody's own.
inline std::filesystem::path MakeSharedFolder(const std::string& Name)
{
    const std::filesystem::path folder = NewTempFolder(Name);
    ::chmod(folder.c_str(), 01777);
    return folder;
}

} // namespace kvr::testsupport
