// A program of the tests' own that starts its communication clients as the configuration tool
// does: two of them, the main window's and the maintenance window's, one after the other, with the
// real server host. Two of these at once are two programs that start, install or replace the
// server at the same moment. Commands, one a line on standard input; each is answered with lines
// on standard output:
//   start   makes the two clients
//   call    lets both clients call the server until both have one again (bounded), as the
//           program's next commands after its server went
// Every box shown meanwhile is a line "box CODE TEXT" (the text's line breaks as "|"), then the
// answer "started S1 S2" or "called S1 S2" with the clients' status numbers.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "client/kvrcommunicationclient.h"
#include "diagnostics/kvrinfoformat.h"

namespace {

void Answer(const char* What, const std::unique_ptr<TKVRCommunicationClient> (&Clients)[2])
{
    std::printf("%s %d %d\n", What, Clients[0] ? static_cast<int>(Clients[0]->GetStatus()) : -1,
                Clients[1] ? static_cast<int>(Clients[1]->GetStatus()) : -1);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    InfoFormatter->SetMessagePresenter([](int, const std::string& Text, unsigned Code, const std::string&) {
        std::string Line = Text;
        for (char& C : Line)
            if (C == '\n')
                C = '|';
        std::printf("box %08X %s\n", Code, Line.c_str());
        std::fflush(stdout);
        return static_cast<int>(mrOk);
    });
    std::unique_ptr<TKVRCommunicationClient> Clients[2];
    std::string Command;
    while (std::getline(std::cin, Command)) {
        if (Command == "start") {
            for (auto& Client : Clients)
                Client = std::make_unique<TKVRCommunicationClient>(nullptr, kvr::client::SystemServices());
            Answer("started", Clients);
        } else if (Command == "call") {
            // A client that could have no server tries again after its pause; the bound leaves
            // room for two of those.
            QElapsedTimer Clock;
            Clock.start();
            bool Both = false;
            while (!Both && Clock.elapsed() < 20000) {
                Both = true;
                for (auto& Client : Clients)
                    Both = Client && Client->SetLogging(0) && Both;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                if (!Both)
                    QThread::msleep(20);
            }
            Answer("called", Clients);
        }
    }
    for (auto& Client : Clients)
        Client.reset();
    InfoFormatter->SetMessagePresenter(nullptr);
    return 0;
}
