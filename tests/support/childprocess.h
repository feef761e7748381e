#pragma once
// A live process of the test's own, for conditions that need one: a process that holds a lock, or
// one whose number stands in a record without it holding anything. Its number is whatever the
// system gives it, so no test depends on which numbers a machine happens to have alive.

#include <csignal>
#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvr::testsupport {

class ChildProcess {
public:
    // What Body returns to keep the child alive (and holding what it took) until it is killed;
    // any other value ends it with that status.
    static constexpr int HoldUntilKilled() { return -1; }

    // Runs Body in a new process; the constructor returns once Body has returned.
    explicit ChildProcess(const std::function<int()>& Body = HoldUntilKilled)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            const int result = Body();
            if (result != HoldUntilKilled())
                ::_exit(result);
            [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        FStarted = FPid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True once Body returned HoldUntilKilled(): the child lives and holds what it took.
    bool Started() const { return FStarted; }
    pid_t Pid() const { return FPid; }
    // Ends the child and waits for it: what it held is free when this returns.
    void Kill()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
        FStarted = false;
    }

private:
    pid_t FPid = -1;
    bool FStarted = false;
};

} // namespace kvr::testsupport
