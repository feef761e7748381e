#include "platform/longoperation.h"

#include "diagnostics/busywait.h"

namespace kvr::platform {

namespace {
int Running = 0; // the GUI thread's only
} // namespace

// Every wait that lets events through is one: what runs in it must not hold it up.
bool LongOperationRunning() { return Running > 0 || diag::Busy(); }

LongOperationScope::LongOperationScope() { ++Running; }

LongOperationScope::~LongOperationScope() { --Running; }

} // namespace kvr::platform
