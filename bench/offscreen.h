#pragma once
// The benchmarks that show windows draw them offscreen unless QT_QPA_PLATFORM names a platform.

#include <QtGlobal>

namespace kvr::bench {

inline void OffscreenUnlessGiven()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace kvr::bench
