#pragma once
// Whether a long operation runs that waits for a device while letting the event loop through (a
// transfer of a device's configuration), or any other wait of the program's busy state
// (diag::Busy). What the user starts meanwhile runs inside one of its
// waits: a box that waited for its OK there would hold the operation up until it is closed, so
// boxes that only tell something are shown without waiting while one runs.

namespace kvr::platform {

// What a command that may not run meanwhile says instead, in the main window and the service
// windows alike.
inline constexpr const char* NotPossibleWhileProcessing = "Not possible while processing!";

bool LongOperationRunning();

// Marks a long operation for the length of a scope; scopes may nest.
class LongOperationScope {
public:
    LongOperationScope();
    ~LongOperationScope();
    LongOperationScope(const LongOperationScope&) = delete;
    LongOperationScope& operator=(const LongOperationScope&) = delete;
};

} // namespace kvr::platform
