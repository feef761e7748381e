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
#include <csignal>
#include <functional>
#include <cstdlib>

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

// The socket folder exists but belongs to someone else or is closed to us.
bool FolderRefused(const std::string& Folder)
{
    struct stat St {};
    if (::stat(Folder.c_str(), &St) != 0)
        return false;
    return St.st_uid != ::getuid() || ::access(Folder.c_str(), R_OK | W_OK | X_OK) != 0;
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
bool WaitFor(const std::function<bool()>& Done, int DeadlineMs = ServerDeadlineMs)
{
    QElapsedTimer Clock;
    Clock.start();
    while (!Done()) {
        if (Clock.elapsed() >= DeadlineMs)
            return false;
        QThread::msleep(PollMs);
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

} // namespace

HResult TLocalServerHost::CreateLocal(std::shared_ptr<ICommServer>& Server)
{
    const std::string Folder = kvr::commserver::defaultServerFolder();
    // The user acts on this one: it goes to the terminal.
    if (const std::string Notice = kvr::commserver::serverFolderNotice(); !Notice.empty())
        kvr::diag::WriteDebugOutput(Notice);
    if (FolderRefused(Folder))
        return HrAccessDenied;
    if (auto Proxy = Connect(Folder)) {
        Server = Proxy;
        return 0;
    }
    // None answers: start the registered server and wait for its socket.
    const std::string Path = RegisteredCommandLine();
    if (Path.empty() || !QFileInfo(QString::fromStdString(Path)).isExecutable())
        return HrClassNotRegistered;
    FUdpPortInUse = 0;
    QProcess Start;
    Start.setProgram(QString::fromStdString(Path));
    Start.setStandardInputFile(QProcess::nullDevice());
    QTemporaryFile Output(QDir::tempPath() + "/rurez-start-XXXXXX.txt");
    if (Output.open())
        Start.setStandardOutputFile(Output.fileName());
    qint64 Pid = 0;
    if (!Start.startDetached(&Pid))
        return HrServerExecFailure;
    StartedPid = Pid;
    std::shared_ptr<kvr::commserver::CommServerProxy> Proxy;
    if (!WaitFor([&] { return (Proxy = Connect(Folder)) != nullptr || ProcessGone(Pid); }) || !Proxy) {
        if (Output.isOpen()) {
            Output.seek(0);
            FUdpPortInUse = UdpPortInUseOf(Output.readAll());
        }
        return HrServerExecFailure;
    }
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
    return kvr::commserver::readServerRegistration().path;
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
    QDir().mkpath(Folder);
    return WithSeparator(Folder);
}

std::string TLocalServerHost::TempFolder()
{
    return WithSeparator(QDir::tempPath());
}

std::string TLocalServerHost::CarriedServerPath()
{
    const std::string Given = EnvText("KVR_SERVER_IMAGE");
    return Given.empty() ? kvr::diag::ProgramFolder() + ServerFileName : Given;
}

bool TLocalServerHost::WriteServerImage(const std::string& Path)
{
    kvr::diag::ReadOnlyFile Source(CarriedServerPath());
    if (!Source.IsOpen() || Source.Size() == 0)
        return false;
    // Written beside and renamed over, so a running old copy is never truncated under itself;
    // copied in pieces, not read into memory whole.
    const std::string Temporary = Path + ".new";
    std::FILE* Out = kvr::diag::OpenFile(Temporary, "wb");
    if (Out == nullptr)
        return false;
    std::vector<std::uint8_t> Piece(256 * 1024);
    long long Copied = 0;
    bool Written = true;
    while (Written) {
        const std::size_t N = Source.Read(Piece);
        if (N == 0)
            break;
        Written = std::fwrite(Piece.data(), 1, N, Out) == N;
        Copied += static_cast<long long>(N);
    }
    Written = Written && !Source.Failed() && Copied == Source.Size() && std::fflush(Out) == 0 &&
              ::fchmod(::fileno(Out), S_IRUSR | S_IWUSR | S_IXUSR) == 0;
    Written = std::fclose(Out) == 0 && Written;
    if (!Written || std::rename(Temporary.c_str(), Path.c_str()) != 0) {
        std::remove(Temporary.c_str());
        return false;
    }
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
