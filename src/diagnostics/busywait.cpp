#include "diagnostics/busywait.h"

#include <atomic>

namespace kvr::diag {
namespace {

int Nesting = 0; // GUI thread only, like the waits themselves
std::atomic<bool> Quitting{false};

} // namespace

TBusyWait::TBusyWait() { ++Nesting; }

TBusyWait::~TBusyWait() { --Nesting; }

bool Busy() { return Nesting > 0; }

void RequestQuit() { Quitting = true; }

bool QuitRequested() { return Quitting; }

void ClearQuitRequest() { Quitting = false; }

} // namespace kvr::diag
