#pragma once
// Where each end of a path through the server runs, given three cores or more (taskset): the
// client on the first, the server or relay on the second, the device or echo on the third, as on
// machines of their own, the floor's ends as ours. Where they share cores, the scheduler's
// placement of each wake-up weighs more on a process that waits in an event loop than on one
// that waits in its read. KVR_BENCH_SHARED_CORES set keeps them all on the whole set.

#include <QtGlobal>

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kvr::bench {

enum class End { Client, Server, Device };

class EndCores {
public:
    // From the cores this process may use; made once, before the benchmark pins itself.
    EndCores()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || std::getenv("KVR_BENCH_SHARED_CORES") != nullptr)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE && cores_.size() < 3; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                cores_.push_back(cpu);
        if (cores_.size() < 3)
            cores_.clear();
    }
    bool each() const { return !cores_.empty(); }

    // Puts the calling thread on the end's core.
    void pinCaller(End end) const { pinTask(0, end); }
    // Puts every thread of process pid on the end's core.
    void pinProcess(qint64 pid, End end) const
    {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
            pinTask(static_cast<pid_t>(std::stol(task.path().filename().string())), end);
    }

private:
    void pinTask(pid_t task, End end) const
    {
        if (cores_.empty())
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cores_[static_cast<std::size_t>(end)], &one);
        ::sched_setaffinity(task, sizeof(one), &one);
    }

    std::vector<int> cores_;
};

} // namespace kvr::bench
