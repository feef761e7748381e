#pragma once
// A brief run, as the test suite makes one of every benchmark (KVR_BENCH_BRIEF set): the
// benchmarks with counts of their own take the fewest that still run every step once.

#include <cstdlib>

namespace kvr::bench {

inline bool BriefRun()
{
    const char* brief = std::getenv("KVR_BENCH_BRIEF");
    return brief != nullptr && *brief != '\0';
}

} // namespace kvr::bench
