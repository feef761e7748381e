// Program entry: the application object, the numbered-message dialog and the diagnostic
// switches, then the windows in their fixed order and the message loop.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "app/appforms.h"
#include "app/mainform.h"
#include "app/programservices.h"
#include "app/startup.h"
#include "client/kvrcommunicationclient.h"
#include "diagnostics/kvrinfoformat.h"
#include "platform/application.h"
#include "platform/text1252.h"

namespace {

// Hooks for program-level tests, which run without anyone at the screen (KVR_MESSAGE_LOG, the
// file that takes the messages in place of their dialogs, is the program's services' own):
//   KVR_EXIT_AFTER_START   ends the program as soon as its main window has started;
//   KVR_START_REPORT   the start is measured: the program prints "kvrconfig opened after N ms"
//                     once the main window has opened the project its command line names,
//                     "kvrconfig shown after N ms" once the window is on screen and "kvrconfig
//                     server connected after N ms" once its client has the server (N counted
//                     from the time, in nanoseconds since 1970, that the variable holds), then ends.

constexpr const char* HelpText = R"(usage: kvrconfig [PROJECT.kvp | vux] [-debug:N] [-file:NAME] [-csdepth:N] [-debughelp]

The configuration tool of the console systems. Given a project file (a name ending in .kvp) it
opens that project at start; the word vux shows the commands of the service level. It starts its
communication server (rurez, carried beside it) by itself when it first needs one.

  -debug:N        what the diagnostic output records: a mask of flags and a message level
                  (0: nothing; -debughelp lists them)
  -file:NAME      the diagnostic output goes to the file NAME-DATE-NUMBER-PROCESS.log (without
                  it to no file), in the program's folder, or in $XDG_STATE_HOME/kvrconfig/log
                  (~/.local/state without that variable) when that folder may not be written;
                  NAME is 1 to 200 characters
  -csdepth:N      the depth of call stack the diagnostic output traces, 0-255 (50)
  -debughelp      shows the help of the diagnostic output, then ends
  --help          this text

Numbers are decimal, or hexadecimal after $, x or 0x (a mask also a negative decimal number:
-1 sets every bit); one that is not, or one out of its range, is refused with why and exit code
64, as is a NAME of -file: that is empty or too long.

Environment:
  KVR_CONFIG_DIR          the folder of settings.ini ($XDG_CONFIG_HOME/kvrconfig, ~/.config/kvrconfig
                          without that variable)
  KVR_RUREZ_DIR           the folder where the program meets its server, else the first of
                          $XDG_RUNTIME_DIR/kvr, $TMPDIR/kvr-<uid> and ~/.cache/kvr-rurez that can
                          be used (rurez --help)
  KVR_SERVER_INSTALL_DIR  the folder the program installs its server into when none can be
                          started or it is older ($XDG_DATA_HOME/kvr, ~/.local/share/kvr without
                          that variable); where that folder cannot be used or its file system
                          runs no programs, the first of $TMPDIR/kvr-<uid>, ~/.cache/kvr-rurez
                          and $XDG_RUNTIME_DIR/kvr that can; a copy there that someone else could
                          change or that is not executable is written afresh
  KVR_SERVER_IMAGE        the server program the program carries and installs (rurez in the
                          program's folder); copied only from a file and folders that nobody but
                          the user or the administrator may write
  TMPDIR                  the folder of temporary files named above (/tmp without it)
  USER, LOGNAME, USERNAME the name saved with a project as "Last edit by": the first of them that
                          is set and not empty, in this order, else the account's own name

For tests that run without anyone at the screen:
  KVR_MESSAGE_LOG         a file that takes the numbered messages and the message boxes in place
                          of their dialogs, one a line ("-": standard error); each is answered
                          with its default or first button, and choices of files, folders and
                          texts are cancelled
  KVR_EXIT_AFTER_START    not empty: the program ends as soon as its main window has started,
                          without a communication server
  KVR_START_REPORT        a time in nanoseconds since 1970: the program prints "kvrconfig opened
                          after N ms" once the main window has opened the project of its command
                          line, "kvrconfig shown after N ms" once the window is on screen and
                          "kvrconfig server connected after N ms" (or "failed") once its client
                          has tried the server, N counted from that time, then ends

The Qt library's own options (-platform NAME, ...) are taken as well. A word that is none of
these is not taken: the program names it on its terminal, with why, and starts all the same.
)";

double MsSince(long long StartNs)
{
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return static_cast<double>(now - StartNs) / 1e6;
}

// Runs Then once the window is on screen.
void WhenShown(QWidget& Window, std::function<void()> Then)
{
    auto* poll = new QTimer(&Window);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, &Window, [&Window, poll, Then = std::move(Then)] {
        if (!Window.windowHandle() || !Window.windowHandle()->isExposed())
            return;
        poll->stop();
        poll->deleteLater();
        Then();
    });
    poll->start();
}

} // namespace

int main(int argc, char** argv)
{
    // The words as given: the application object takes its own options out of argv.
    const std::vector<std::string> words(argv, argv + argc);
    if (words.size() > 1 && words[1] == "--help") {
        std::fputs(HelpText, stdout);
        return 0;
    }
    if (const std::string why = TKVRInfoFormatter::SwitchRefusal(argc, argv); !why.empty()) {
        std::fprintf(stderr, "kvrconfig: %s\nkvrconfig --help tells the command line.\n", why.c_str());
        return 64;
    }

    kvr::platform::TKVRApplication app(argc, argv);
    // The application object has taken its own options out; what is left is the program's.
    const std::vector<std::string> programWords(argv + std::min(argc, 1), argv + argc);
    if (const auto notTaken = kvr::app::WordsNotTaken(programWords); !notTaken.empty()) {
        for (const std::string& line : notTaken)
            std::fprintf(stderr, "kvrconfig: %s\n", line.c_str());
        std::fputs("kvrconfig --help tells the command line.\n", stderr);
    }
    kvr::app::ProgramServices services(words);

    int result = 0;
    try {
        kvr::app::TCX4AppForm* main = kvr::app::CreateApplicationForms();
        main->SetStartWords(programWords);
        const char* exitAfterStart = std::getenv("KVR_EXIT_AFTER_START");
        const char* report = std::getenv("KVR_START_REPORT");
        const long long startNs = report && *report ? std::strtoll(report, nullptr, 10) : 0;
        main->show();
        // The window opens the project of its command line as it is shown.
        if (startNs != 0)
            std::printf("kvrconfig opened after %.1f ms\n", MsSince(startNs));
        // The window comes first; the client, which may install and start the server, right
        // after it is on screen. A start that ends at once talks to no device: no server then.
        if (exitAfterStart && *exitAfterStart) {
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        } else {
            WhenShown(*main, [main, startNs] {
                if (startNs != 0)
                    std::printf("kvrconfig shown after %.1f ms\n", MsSince(startNs));
                main->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, kvr::client::SystemServices()));
                if (startNs != 0) {
                    std::printf("kvrconfig server %s after %.1f ms\n",
                                main->DCC()->GetStatus() == dcsServerInitFailed ? "failed" : "connected", MsSince(startNs));
                    std::fflush(stdout);
                    QCoreApplication::quit();
                }
                kvr::app::StartMaintenanceWindow();
            });
        }
        result = app.exec();
    } catch (const std::exception& e) {
        kvr::platform::TKVRApplication::ShowException(kvr::platform::fromOutside(e.what()));
    } catch (...) {
        kvr::platform::TKVRApplication::ShowException(QString());
    }
    kvr::app::DestroyApplicationForms();
    // The services end with this scope, while the application still runs: the settings write
    // what a held lock kept back.
    return result;
}
