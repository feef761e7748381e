#pragma once
// The one rule where a person's command meets the program's own background work.
//
// The windows' periodic reads, the clients' receive polls and the lists' refreshes wait for the
// server's answers while letting the windows' events through, so a command the person gives may
// come while one of them waits. Run there it would wait behind that read (a call of the same
// client is not made while another waits), and each of its own waits would hold that read up in
// turn. So a command given while only such background waits stand is carried out as soon as they
// are over, in the order the commands were given, and the background work gives way to it until
// it has run (CommandsWaiting: the clients make none of its calls meanwhile). So it is too behind
// the waits of the person's brief steps (diag::TBriefStep: a client reaching its server). A
// command given while a wait of the person's long operation stands (a transfer, another command)
// runs at once, and the window's own refusals decide: only the person's own long operation
// refuses a command.

#include <functional>

namespace kvr::client {

// Runs Command now, or after the background waits that stand. Key names the command: one given
// again while it waits its turn is taken once. GUI thread only.
void DispatchCommand(const void* Key, std::function<void()> Command);
// Whether commands wait for the background waits to end: the program's own periodic work makes
// no call of a client meanwhile.
bool CommandsWaiting();

} // namespace kvr::client
