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
//
// A command is bound when it is given: what it acts on (its subject: the project, the device, the
// row selected then) is taken then and carried with it, and when it runs and that subject is gone
// or replaced, the person is told so and nothing is done. A waiting command runs from the loop it
// was given in, never inside a box or loop opened since, nor inside a command begun since, one at a
// time, in order; a request to end the program holds the waiting commands, and drops them only
// when the program really closes (DropWaitingCommands).

#include <cstdint>
#include <functional>
#include <string>

namespace kvr::client {

// What a command acts on, taken when it is given.
struct TCommandSubject {
    // Tells subjects apart: a command given again for the same subject while it waits is taken
    // once, given for another it waits as a command of its own. 0: no subject.
    std::uint64_t Identity = 0;
    // At the run: the words that tell why the command is not carried out (its subject is gone or
    // replaced), empty while the subject is there. Empty: always there.
    std::function<std::string()> Gone;
    // How the window tells the person those words (its message box).
    std::function<void(const std::string& Words)> Tell;
};

// Runs Command now, or after the background waits that stand. Key names the command: one given
// again for the same subject while it waits its turn is taken once. GUI thread only.
void DispatchCommand(const void* Key, std::function<void()> Command, TCommandSubject Subject = {});
// Whether commands wait for the background waits to end: the program's own periodic work makes
// no call of a client meanwhile.
bool CommandsWaiting();
// The program closes: the commands still waiting are not run.
void DropWaitingCommands();

// A command of the person's that runs outside the dispatch (one that runs beside the waits, the
// close of the window): the waiting commands keep out of it and its boxes, as out of one run by
// the dispatch, for the length of the scope.
class TCommandScope {
public:
    TCommandScope();
    ~TCommandScope();
    TCommandScope(const TCommandScope&) = delete;
    TCommandScope& operator=(const TCommandScope&) = delete;
};

} // namespace kvr::client
