#include "client/serverhost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "commserver/commserverproxy.h"
#include "commserver/serverregistration.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/platform.h"

namespace kvr::client {

namespace {

std::string WithSeparator(QString Folder)
{
    if (!Folder.endsWith('/'))
        Folder += '/';
    return Folder.toStdString();
}

std::string EnvText(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value ? std::string(Value) : std::string();
}

std::shared_ptr<kvr::commserver::CommServerProxy> Connect(const std::string& Folder)
{
    auto Proxy = std::make_shared<kvr::commserver::CommServerProxy>(
        kvr::commserver::ProxyEndpoint{kvr::commserver::serverSocketPath(Folder), {}, 0});
    return Proxy->connectToServer() ? Proxy : nullptr;
}

// How long a server may take to open its socket, to end, or to register itself. The waits end
// as soon as what they wait for has happened; the server is ready within milliseconds.
constexpr int ServerDeadlineMs = 5000;
constexpr int PollMs = 2;

// Polls Done until it is true or the deadline has passed.
bool WaitFor(const std::function<bool()>& Done, int DeadlineMs = ServerDeadlineMs, int Poll = PollMs)
{
    QElapsedTimer Clock;
    Clock.start();
    while (!Done()) {
        if (Clock.elapsed() >= DeadlineMs)
            return false;
        QThread::msleep(Poll);
    }
    return true;
}

// A process of ours that has ended (a started server is no child of ours: nobody waits on it).
bool ProcessGone(qint64 Pid)
{
    return Pid > 0 && ::kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH;
}

// The UDP port of a "rurez failed udp=PORT in-use" line in what a server wrote; 0 without one.
int UdpPortInUseOf(const QByteArray& Output)
{
    for (const QByteArray& Line : Output.split('\n')) {
        const QList<QByteArray> Words = Line.trimmed().split(' ');
        if (Words.size() == 4 && Words[0] == "rurez" && Words[1] == "failed" && Words[2].startsWith("udp=") &&
            Words[3] == "in-use")
            return Words[2].mid(4).toInt();
    }
    return 0;
}

// Sentences one a line.
std::string Lines(const std::vector<std::string>& Sentences)
{
    std::string Text;
    for (const std::string& Sentence : Sentences)
        Text += (Text.empty() ? "" : "\n") + Sentence;
    return Text;
}

std::string FolderOf(const std::string& Path)
{
    const auto Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string(".") : Slash == 0 ? std::string("/") : Path.substr(0, Slash);
}

// Whether the file at Path holds what From holds: a copy that another program has just written
// is not written over (its server may be starting from it).
bool SameContents(kvr::diag::ReadOnlyFile& From, const std::string& Path)
{
    kvr::diag::ReadOnlyFile Other(Path);
    if (!Other.IsOpen() || Other.Size() != From.Size())
        return false;
    std::vector<std::uint8_t> Mine(256 * 1024);
    std::vector<std::uint8_t> Theirs(Mine.size());
    for (long long At = 0; At < From.Size();) {
        const ssize_t N = ::pread(From.Descriptor(), Mine.data(), Mine.size(), At);
        if (N <= 0 || Other.Read({Theirs.data(), static_cast<std::size_t>(N)}) != static_cast<std::size_t>(N) ||
            !std::equal(Mine.begin(), Mine.begin() + N, Theirs.begin()))
            return false;
        At += N;
    }
    return true;
}

} // namespace

HResult TLocalServerHost::CreateLocal(std::shared_ptr<ICommServer>& Server)
{
    FFailureCause.clear();
    const kvr::diag::FolderChoice Choice = kvr::commserver::chooseServerFolder();
    if (!Choice.Found) {
        FFailureCause = "No folder for its socket can be used:\n" + Lines(Choice.Refused);
        return HrAccessDenied;
    }
    const std::string& Folder = Choice.Folder;
    // The user acts on this one: it goes to the terminal, once for all the program's clients. A
    // server started from here says it there itself (its errors go to the same terminal).
    const auto TellFolderNotice = [](bool ServerSaysIt = false) {
        static std::string Told;
        if (const std::string Notice = kvr::commserver::serverFolderNotice(); !Notice.empty() && Notice != Told) {
            if (!ServerSaysIt)
                kvr::diag::WriteDebugOutput(Notice);
            Told = Notice;
        }
    };
    std::shared_ptr<kvr::commserver::CommServerProxy> Proxy;
    if ((Proxy = Connect(Folder))) {
        TellFolderNotice();
        Server = Proxy;
        return 0;
    }
    // A server that another program has just started holds its lock before it listens: that one
    // is waited for, not a second one started beside it.
    const std::string Lock = kvr::commserver::serverLockPath(Folder);
    const auto OtherStarting = [&] { return kvr::diag::LockHolder(Lock) > 0; };
    if (OtherStarting() && WaitFor([&] { return (Proxy = Connect(Folder)) != nullptr || !OtherStarting(); }) && Proxy) {
        TellFolderNotice();
        Server = Proxy;
        return 0;
    }
    // None answers: start the registered server and wait for its socket.
    const std::string Path = RegisteredCommandLine();
    // (Not told here: the server is installed and started next, and says it then.)
    if (Path.empty() || !QFileInfo(QString::fromStdString(Path)).isExecutable())
        return HrClassNotRegistered;
    FUdpPortInUse = 0;
    QProcess Start;
    Start.setProgram(QString::fromStdString(Path));
    Start.setStandardInputFile(QProcess::nullDevice());
    // What it says goes to a file in its own folder, which the rule has taken: not the shared
    // temporary folder, which may be closed to this user.
    kvr::diag::MakePrivateFolder(Folder);
    QTemporaryFile Output(QString::fromStdString(Folder) + "/rurez-start-XXXXXX.txt");
    if (Output.open())
        Start.setStandardOutputFile(Output.fileName());
    qint64 Pid = 0;
    if (!Start.startDetached(&Pid)) {
        TellFolderNotice();
        return HrServerExecFailure;
    }
    StartedPid = Pid;
    TellFolderNotice(true);
    // Ours ends at once when another program's server took the lock first; that one is waited for.
    if (!WaitFor([&] { return (Proxy = Connect(Folder)) != nullptr || (ProcessGone(Pid) && !OtherStarting()); }) || !Proxy) {
        if (Output.isOpen()) {
            Output.seek(0);
            FUdpPortInUse = UdpPortInUseOf(Output.readAll());
        }
        return HrServerExecFailure;
    }
    // The one reached may be another program's: ours is let end (it finds the lock taken) before
    // this returns, so that it cannot become a second server later, when that one goes. The lock
    // is looked at seldom: a look holds it for a moment, which ours has to wait out.
    WaitFor([&] { return ProcessGone(Pid) || kvr::diag::LockHolder(Lock) == Pid; }, ServerDeadlineMs, 20);
    Server = Proxy;
    return 0;
}

HResult TLocalServerHost::CreateRemote(const std::string& Machine, std::shared_ptr<ICommServer>& Server)
{
    std::string Host = Machine;
    std::uint16_t Port = RemoteServerPort;
    if (const auto Colon = Machine.rfind(':'); Colon != std::string::npos) {
        bool Ok = false;
        const int Value = QString::fromStdString(Machine.substr(Colon + 1)).toInt(&Ok);
        if (!Ok || Value <= 0 || Value > 65535)
            return kvr::commserver::HrInvalidArg;
        Host = Machine.substr(0, Colon);
        Port = static_cast<std::uint16_t>(Value);
    }
    auto Proxy = std::make_shared<kvr::commserver::CommServerProxy>(kvr::commserver::ProxyEndpoint{{}, Host, Port});
    if (!Proxy->connectToServer())
        return HrServerExecFailure;
    Server = Proxy;
    return 0;
}

std::string TLocalServerHost::RegisteredCommandLine()
{
    if (std::string Path = kvr::commserver::readServerRegistration().path; !Path.empty())
        return Path;
    // No registration to be read: the program knows where it puts the server it carries.
    return FInstalledPath.empty() ? InstallFolder() + ServerFileName : FInstalledPath;
}

std::string TLocalServerHost::InstallFolder()
{
    QString Folder = QString::fromStdString(EnvText("KVR_SERVER_INSTALL_DIR"));
    if (Folder.isEmpty()) {
        Folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (Folder.isEmpty())
            Folder = QDir::homePath() + "/.local/share";
        Folder += "/kvr";
    }
    return WithSeparator(Folder);
}

std::string TLocalServerHost::TempFolder()
{
    // Not the shared temporary folder itself: anyone may put a file of that name there first.
    FTempChoice = kvr::diag::FirstUsableFolder(kvr::commserver::privateTempFolders());
    return WithSeparator(QString::fromStdString(FTempChoice.Folder));
}

std::string TLocalServerHost::CarriedServerPath()
{
    const std::string Given = EnvText("KVR_SERVER_IMAGE");
    return Given.empty() ? kvr::diag::ProgramFolder() + ServerFileName : Given;
}

bool TLocalServerHost::WriteServerImage(const std::string& Path)
{
    FFailureCause.clear();
    const std::string Folder = FolderOf(Path);
    if (const std::string Refusal = kvr::diag::PrivateFolderRefusal(Folder); !Refusal.empty()) {
        const bool TempRefused = !FTempChoice.Found && !FTempChoice.Refused.empty() && Folder == FTempChoice.Folder;
        FFailureCause = TempRefused ? Lines(FTempChoice.Refused) : Refusal;
        return false;
    }
    if (const int Error = kvr::diag::MakePrivateFolder(Folder); Error != 0) {
        FFailureCause = "\"" + Folder + "\" cannot be made. " + kvr::diag::FileErrorCause(Error, Folder);
        return false;
    }
    const std::string Carried = CarriedServerPath();
    kvr::diag::ReadOnlyFile Source(Carried);
    if (!Source.IsOpen() || Source.Size() == 0) {
        const std::string Cause = Source.IsOpen() ? "It is empty." : kvr::diag::CannotReadCause(Carried, Source.Kind(), Source.Error());
        FFailureCause = "The server program that this program carries, \"" + Carried + "\", cannot be read. " +
                        (Cause.empty() ? kvr::diag::FileErrorCause(Source.Error(), Carried) : Cause);
        return false;
    }
    // Another program installing at this moment writes first: what it wrote is then left as it
    // is, so that its registration and its server are not started from a file replaced under them.
    kvr::diag::FileLock Installing(Path + ".install.lock");
    Installing.Take(std::chrono::milliseconds(2 * ServerDeadlineMs));
    if (!SameContents(Source, Path)) {
        // Written under a name of its own and renamed into place: a running old copy is never
        // truncated under itself, and a writer without the lock still puts a whole file there.
        const int Error = kvr::diag::ReplaceFile(Path, {kvr::diag::FilePiece{{}, &Source, 0, Source.Size()}}, 0700);
        if (Error != 0) {
            FFailureCause = "\"" + Path + "\" could not be written. " + kvr::diag::FileErrorCause(Error, Path);
            return false;
        }
    }
    FInstalledPath = Path;
    return true;
}

void TLocalServerHost::RunRegistration(const std::string& Path)
{
    QProcess Registration;
    Registration.setProgram(QString::fromStdString(Path));
    Registration.setArguments({QStringLiteral("/regserver")});
    Registration.setProcessChannelMode(QProcess::ForwardedChannels);
    Registration.start();
    if (Registration.waitForStarted(ServerDeadlineMs) && !Registration.waitForFinished(ServerDeadlineMs)) {
        Registration.kill();
        Registration.waitForFinished(1000);
    }
}

bool TLocalServerHost::ServerRunning()
{
    // An older server is asked to end (it ends on SIGTERM as on its idle time); its lock names
    // it, and the lock lies in this user's own folder.
    const std::string Folder = kvr::commserver::defaultServerFolder();
    qint64 Pid = kvr::diag::LockHolder(kvr::commserver::serverLockPath(Folder));
    if (Pid <= 0)
        Pid = StartedPid;
    StartedPid = 0;
    if (Pid > 0)
        ::kill(static_cast<pid_t>(Pid), SIGTERM);
    // Its socket closes when it ends.
    return !WaitFor([&] { return Connect(Folder) == nullptr; });
}

void TLocalServerHost::DebugOutput(const std::string& Line)
{
    // The client's steps with the server (a first start installs it after a failed connect) are
    // nothing a user acts on: they go to the log file, when one is kept.
    InfoFormatter->TraceText(tfProtocol, Line.c_str());
}

void TLocalServerHost::Terminate()
{
    if (auto* App = QCoreApplication::instance())
        QMetaObject::invokeMethod(App, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace kvr::client
