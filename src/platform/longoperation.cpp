#include "platform/longoperation.h"

namespace kvr::platform {

namespace {
int Running = 0; // the GUI thread's only
} // namespace

bool LongOperationRunning() { return Running > 0; }

LongOperationScope::LongOperationScope() { ++Running; }

LongOperationScope::~LongOperationScope() { --Running; }

} // namespace kvr::platform
