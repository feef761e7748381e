#include "client/serverhost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/clientmessages.h"
#include "client/eventpump.h"
#include "commserver/commserverproxy.h"
#include "commserver/serverregistration.h"
#include "diagnostics/busywait.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/platform.h"
#include "kvr/version.h"

namespace kvr::client {

namespace {

using kvr::commserver::CommServerProxy;
using kvr::diag::PrivateFolder;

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

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// How long a server may take to open its socket, to end, or to register itself. The waits end
// as soon as what they wait for has happened; the server is ready within milliseconds.
constexpr int ServerDeadlineMs = 5000;
// The looks of a wait come more seldom the longer it lasts, up to this pause: a socket that
// answers without serving is not drawn into thousands of connections.
constexpr int LongestPollMs = 50;

// Looks whether Done until it is or the deadline has passed; a program that is to end waits no more.
bool WaitFor(const std::function<bool()>& Done, int DeadlineMs = ServerDeadlineMs)
{
    QElapsedTimer Clock;
    Clock.start();
    for (int Pause = 2; !Done(); Pause = std::min(Pause * 2, LongestPollMs)) {
        const qint64 Left = DeadlineMs - Clock.elapsed();
        if (Left <= 0 || diag::QuitRequested())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(Pause, Left)));
    }
    return true;
}

// The processes this program started (servers, registrations) are its children: each has a
// thread of its own that waits for its end and reaps it at once, so that a server killed while
// the program runs leaves no process behind, and its exit status is known. Kept for the program's
// whole life (the threads may outlive everything else).
struct TChildren {
    std::mutex Lock;
    std::map<pid_t, int> Ended;  // exit statuses of the children that ended
    std::set<pid_t> Running;
};
TChildren& Children()
{
    static auto* const Known = new TChildren;
    return *Known;
}

void WatchChild(pid_t Pid)
{
    std::thread([Pid] {
        int Status = 0;
        pid_t Reaped;
        do
            Reaped = ::waitpid(Pid, &Status, 0);
        while (Reaped < 0 && errno == EINTR);
        TChildren& C = Children();
        const std::lock_guard<std::mutex> Guard(C.Lock);
        C.Running.erase(Pid);
        C.Ended[Pid] = Reaped == Pid ? Status : 0;
    }).detach();
}

// Whether the process Pid has ended; the exit status of a child of ours goes to Status.
bool ProcessEnded(pid_t Pid, int* Status = nullptr)
{
    {
        TChildren& C = Children();
        const std::lock_guard<std::mutex> Guard(C.Lock);
        if (const auto It = C.Ended.find(Pid); It != C.Ended.end()) {
            if (Status)
                *Status = It->second;
            return true;
        }
        if (C.Running.count(Pid) != 0)
            return false;
    }
    return ::kill(Pid, 0) != 0 && errno == ESRCH;
}

// Whether Pid is a server this program started that still runs: its number is still its.
bool OurServer(pid_t Pid)
{
    TChildren& C = Children();
    const std::lock_guard<std::mutex> Guard(C.Lock);
    return Pid > 0 && C.Running.count(Pid) != 0;
}

// Starts Path with Arguments in a session of its own (a terminal's signals are not the server's),
// standard input from nowhere, standard output and standard error to Output (ours when -1), and
// no other descriptor of ours: not those the program inherited, nor any opened without
// close-on-exec. Only a program that nobody but this user or the administrator can change is
// started (diag::ProgramFile): anyone else who could would run his own program as this user. The
// file judged is the file started, opened once: a link on its way that changes meanwhile leads
// nowhere else. Its process number, or 0 with Error set (ECANCELED when the program is to end),
// and Refusal saying why when it was not tried, Cause why it could not be started otherwise.
pid_t StartProcess(const std::string& Path, const std::vector<std::string>& Arguments, int Output, int& Error,
                   std::string& Refusal, std::string& Cause)
{
    Refusal.clear();
    Cause.clear();
    // A program that is to end starts nothing more: its waits would give the process up at once.
    if (diag::QuitRequested()) {
        Error = ECANCELED;
        Cause = kvr::diag::FileErrorCause(Error);
        return 0;
    }
    const kvr::diag::ProgramFile Program(Path);
    Refusal = Program.Refusal();
    if (!Refusal.empty()) {
        Error = EPERM;
        return 0;
    }
    // Called by its name as given: the server finds its own file by the system's name of it.
    std::vector<std::string> Words{Path};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    pid_t Pid = 0;
    {
        // On the list before its waiter can find it ended.
        TChildren& C = Children();
        const std::lock_guard<std::mutex> Guard(C.Lock);
        Pid = Program.Start(Words, Output, Error);
        if (Pid != 0) {
            C.Running.insert(Pid);
            C.Ended.erase(Pid); // an ended child's number given again
        }
    }
    if (Pid != 0)
        WatchChild(Pid);
    else
        Cause = Program.StartFailure(Error);
    return Pid;
}

// Ends a started process that did not do what it was started for, and reaps it.
void EndProcess(pid_t Pid)
{
    ::kill(Pid, SIGKILL);
    WaitFor([Pid] { return ProcessEnded(Pid); }, 1000);
}

// How a process ended, for the sentence that tells it: " (exit status 1)", " (signal 9)".
std::string EndText(int Status)
{
    if (WIFEXITED(Status))
        return " (exit status " + std::to_string(WEXITSTATUS(Status)) + ")";
    if (WIFSIGNALED(Status))
        return " (signal " + std::to_string(WTERMSIG(Status)) + ")";
    return {};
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

// What a file written by a started program holds (its first 64 KiB).
QByteArray ReadBack(int Fd)
{
    QByteArray Text(64 * 1024, '\0');
    const ssize_t N = ::pread(Fd, Text.data(), static_cast<std::size_t>(Text.size()), 0);
    Text.resize(N > 0 ? static_cast<qsizetype>(N) : 0);
    return Text;
}

// The longest line of another's (a loader's, an interpreter's) that a cause quotes, in bytes.
constexpr qsizetype LongestQuotedLine = 300;

// Such a line as a cause quotes it: control characters as blanks, cut at a character's start
// when longer than LongestQuotedLine.
std::string Quotable(QByteArray Line)
{
    if (Line.size() > LongestQuotedLine) {
        qsizetype Cut = LongestQuotedLine;
        while (Cut > 0 && (static_cast<unsigned char>(Line[Cut]) & 0xC0) == 0x80)
            --Cut;
        Line = Line.left(Cut) + "...";
    }
    for (char& C : Line)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
            C = ' ';
    return Line.toStdString();
}

// What a server that could not start said of why, to follow the sentence that tells what became
// of it: its own lines ("rurez: ..."), and the last line it wrote whatever its start (the
// loader's that names a library it lacks, say) when that is none of its own lines (nor its
// "rurez failed ..."): ": rurez: ..." or ".".
std::string ItsOwnWords(const QByteArray& Output)
{
    std::string Words;
    const auto Add = [&Words](const std::string& Line) { Words += (Words.empty() ? ": " : " ") + Line; };
    QByteArray Last;
    for (const QByteArray& Written : Output.split('\n')) {
        const QByteArray Line = Written.trimmed();
        if (Line.startsWith("rurez: "))
            Add(Line.toStdString());
        if (!Line.isEmpty())
            Last = Line;
    }
    if (!Last.isEmpty() && !Last.startsWith("rurez: ") && !Last.startsWith("rurez failed "))
        Add(Quotable(Last));
    return Words.empty() ? std::string(".") : Words;
}

std::string FolderOf(const std::string& Path)
{
    const auto Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string(".") : Slash == 0 ? std::string("/") : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path)
{
    const auto Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Whether the file Fd holds what From holds: a copy that another program has just written is not
// written over (its server may be starting from it).
bool SameContents(kvr::diag::ReadOnlyFile& From, int Fd)
{
    struct stat Info {};
    if (Fd < 0 || ::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode) || Info.st_size != From.Size())
        return false;
    std::vector<std::uint8_t> Mine(256 * 1024);
    std::vector<std::uint8_t> Theirs(Mine.size());
    for (long long At = 0; At < From.Size();) {
        const ssize_t N = ::pread(From.Descriptor(), Mine.data(), Mine.size(), At);
        if (N <= 0 || ::pread(Fd, Theirs.data(), static_cast<std::size_t>(N), At) != N ||
            !std::equal(Mine.begin(), Mine.begin() + N, Theirs.begin()))
            return false;
        At += N;
    }
    return true;
}

// Whether the open files A and B are one file.
bool OneFile(int A, int B)
{
    struct stat First {};
    struct stat Second {};
    return A >= 0 && B >= 0 && ::fstat(A, &First) == 0 && ::fstat(B, &Second) == 0 && First.st_dev == Second.st_dev &&
           First.st_ino == Second.st_ino;
}

// Why no program can run from Folder, or from a folder made at its name (the nearest folder
// above it that is there tells): its file system does not let programs run. Empty when they can,
// and when that cannot be told.
std::string NoProgramsRunReason(const std::string& Folder)
{
    struct statvfs System {};
    for (std::string At = Folder; ::statvfs(At.c_str(), &System) != 0; At = FolderOf(At))
        if ((errno != ENOENT && errno != ENOTDIR) || At == "/" || At == ".")
            return {};
    if ((System.f_flag & ST_NOEXEC) == 0)
        return {};
    return Quoted(Folder) + " is on a file system that does not let programs run from it.";
}

// What the user can do when no folder can take the server program: the rule's advice, or, where
// the file systems of the folders tried run no programs, a folder on one that does.
std::string InstallAdvice(bool NoProgramsRun)
{
    if (!NoProgramsRun)
        return kvr::diag::PlaceAdvice("KVR_SERVER_INSTALL_DIR");
    return "To use it, set KVR_SERVER_INSTALL_DIR to a folder of your own on a file system that lets programs run.";
}

// Why the copy of the server program at Path, open at Installed, cannot be started as it lies,
// judged as every program the host starts: someone else could change it, or it is no program
// this user can run. Empty when it can; Installed must be the very file judged.
std::string CopyRefusal(const std::string& Path, int Installed)
{
    const kvr::diag::ProgramFile Program(Path);
    if (!Program.Refusal().empty())
        return Program.Refusal();
    struct stat Info {};
    if (!OneFile(Program.Descriptor(), Installed) || ::fstat(Installed, &Info) != 0)
        return Quoted(Path) + " changed while it was looked at.";
    if ((Info.st_mode & S_IXUSR) == 0)
        return Quoted(Path) + " is not executable.";
    return {};
}

// The server of Folder when one answers there and it is the program's own: it runs as this user
// and it holds the folder's lock, as every server does while it serves (a program of this user
// that put a socket there is no server). The proxy checks it again at every connect it makes
// later. Refusal gets why a socket that was there was not taken.
std::shared_ptr<CommServerProxy> NewProxy(kvr::commserver::ProxyEndpoint Endpoint)
{
    auto Proxy = std::make_shared<CommServerProxy>(std::move(Endpoint));
    // A call's wait for its answer lets the windows paint and take their Cancel.
    Proxy->setWaitPump([] { return GoOnAwaitingAnswer(); });
    return Proxy;
}

std::shared_ptr<CommServerProxy> Connect(const PrivateFolder& Folder, std::string& Refusal)
{
    kvr::commserver::ProxyEndpoint Endpoint;
    Endpoint.localSocket = kvr::commserver::serverSocketPath(Folder.Path());
    Endpoint.serverCheck = [Socket = Endpoint.localSocket, Lock = kvr::commserver::serverLockPath(Folder.Path())](
                               long long Pid, const PrivateFolder& Opened) {
        if (Pid > 0 && kvr::diag::LockHolder(Opened, kvr::commserver::ServerLockName) == Pid)
            return std::string();
        return Quoted(Socket) + " is served by a program that is not the communication server (it does not hold " +
               Quoted(Lock) + ").";
    };
    auto Proxy = NewProxy(std::move(Endpoint));
    if (Proxy->connectToServer())
        return Proxy;
    if (!Proxy->refusal().empty())
        Refusal = Proxy->refusal();
    return nullptr;
}

// Says Text on the terminal, once for the whole program.
void TellOnce(const std::string& Text)
{
    static std::mutex Lock;
    static std::set<std::string> Told;
    const std::lock_guard<std::mutex> Guard(Lock);
    if (!Text.empty() && Told.insert(Text).second)
        kvr::diag::WriteDebugOutput(Text);
}

} // namespace

HResult TLocalServerHost::CreateLocal(std::shared_ptr<ICommServer>& Server)
{
    FFailureCause.clear();
    FUdpPortInUse = 0;
    const kvr::diag::FolderChoice Choice = kvr::commserver::chooseServerFolder();
    if (!Choice.Found) {
        FFailureCause = "No folder for its socket can be used:\n" + CauseLines(Choice.Refused) + "\n" +
                        kvr::diag::PlaceAdvice("KVR_RUREZ_DIR");
        return HrAccessDenied;
    }
    // The user acts on this one: it goes to the terminal, once for all the program's clients.
    // The server the program starts is given its folder and does not say it again.
    TellOnce(kvr::commserver::serverFolderNotice());
    std::shared_ptr<CommServerProxy> Proxy;
    std::string Refused;
    HResult Hr = 0;
    RunAside([&] { Hr = ReachOrStart(Choice.Folder, Proxy, Refused); });
    if (Hr != 0) {
        FFailureCause = CauseLines({Refused, FFailureCause});
        return Hr;
    }
    // A socket passed over for the server the program reached instead.
    if (!Refused.empty())
        TellOnce(Refused + " The program uses its own communication server instead.");
    Server = Proxy;
    return 0;
}

HResult TLocalServerHost::ReachOrStart(const std::string& Folder, std::shared_ptr<CommServerProxy>& Proxy,
                                       std::string& Refused)
{
    const PrivateFolder Private(Folder);
    if (!Private.IsOpen()) {
        FFailureCause = Private.Refusal();
        return HrAccessDenied;
    }
    if ((Proxy = Connect(Private, Refused)))
        return 0;
    // A server that another program has just started holds its lock before it listens: that one
    // is waited for, not a second one started beside it.
    const auto OtherStarting = [&] { return kvr::diag::LockHolder(Private, kvr::commserver::ServerLockName) > 0; };
    if (OtherStarting() && WaitFor([&] { return (Proxy = Connect(Private, Refused)) != nullptr || !OtherStarting(); }) &&
        Proxy)
        return 0;
    // None answers: start the registered server and wait for its socket. One that is not there,
    // may not be started or cannot be gives way to the copy this host installed, registered or not
    // (the settings file may lie where the program's writes are refused).
    std::vector<std::string> Programs{RegisteredCommandLine()};
    if (const std::string Copy = InstalledCopy(); !Copy.empty() && Copy != Programs.front())
        Programs.push_back(Copy);
    // What it says (why it cannot start, on both its outputs) goes to a file of its own folder,
    // which the rule has taken, made there without a name that anything could be put in place of.
    const std::string OutputName = "rurez-start-" + std::to_string(::getpid()) + "-" + std::to_string(++FStarts) + ".txt";
    const int Output = Private.OpenFile(OutputName, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (Output >= 0)
        ::unlinkat(Private.Descriptor(), OutputName.c_str(), 0);
    pid_t Pid = 0;
    std::string Path;
    HResult NotStarted = HrClassNotRegistered;
    std::vector<std::string> Causes;
    for (const std::string& Program : Programs) {
        Path = Program;
        int Error = 0;
        std::string Untrusted;
        std::string Cause;
        if ((Pid = StartProcess(Path, {"--dir", Private.Path()}, Output, Error, Untrusted, Cause)) != 0)
            break;
        // A way refused to a file that is not there refuses nothing: it is missing, as on a first start.
        if (!Untrusted.empty() && kvr::diag::KindOf(Path) == kvr::diag::FileKind::None) {
            Untrusted.clear();
            Error = ENOENT;
            Cause = kvr::diag::FileErrorCause(Error, Path);
        }
        // What is not there is installed next; a box that says no server can run names it all the same.
        if (Error != ENOENT && Error != ENOTDIR)
            NotStarted = HrServerExecFailure;
        if (!Untrusted.empty()) {
            Causes.push_back(Quoted(Path) + " is not started: the communication server is started only from a file and "
                                            "folders that nobody but this user or the administrator may write, and " +
                             Untrusted);
            // The program installs its own copy in its place; what was passed over is the user's to know.
            TellOnce(Causes.back());
        } else {
            Causes.push_back(Quoted(Path) + " cannot be started. " + Cause);
        }
    }
    if (Pid == 0) {
        if (Output >= 0)
            ::close(Output);
        FFailureCause = CauseLines(Causes);
        return NotStarted;
    }
    StartedPid = Pid;
    // Ours ends at once when another program's server took the lock first; that one is waited for.
    bool Ended = false;
    int Status = 0;
    WaitFor([&] {
        if ((Proxy = Connect(Private, Refused)))
            return true;
        Ended = Ended || ProcessEnded(Pid, &Status);
        return Ended && !OtherStarting();
    });
    if (!Proxy) {
        if (!Ended)
            EndProcess(Pid); // not left behind: every later try would start one more
        // What it said is told here, once, not on the terminal at every try.
        const QByteArray Said = Output >= 0 ? ReadBack(Output) : QByteArray();
        FUdpPortInUse = UdpPortInUseOf(Said);
        if (Ended)
            FFailureCause = Quoted(Path) + " ended without serving" + EndText(Status) + ItsOwnWords(Said);
        else
            FFailureCause = Quoted(Path) + " did not open " + Quoted(kvr::commserver::serverSocketPath(Private.Path())) +
                            " within " + std::to_string(ServerDeadlineMs / 1000) + " seconds and was ended" +
                            ItsOwnWords(Said);
        StartedPid = 0;
        if (Output >= 0)
            ::close(Output);
        return HrServerExecFailure;
    }
    if (Output >= 0)
        ::close(Output);
    // The one reached may be another program's: ours is let end (it finds the lock taken) before
    // this returns, so that it cannot become a second server later, when that one goes.
    WaitFor([&] {
        return Ended || (Ended = ProcessEnded(Pid)) || kvr::diag::LockHolder(Private, kvr::commserver::ServerLockName) == Pid;
    });
    if (Ended)
        StartedPid = 0;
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
    auto Proxy = NewProxy(kvr::commserver::ProxyEndpoint{{}, Host, Port});
    // The machine's name is looked up and its server connected to aside too.
    bool Connected = false;
    RunAside([&] { Connected = Proxy->connectToServer(); });
    if (!Connected)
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
            Folder = QString::fromStdString(diag::PathIn(QDir::homePath().toStdString(), ".local/share"));
        Folder += "/kvr";
    }
    return WithSeparator(Folder);
}

std::string TLocalServerHost::TempFolder()
{
    // Not the shared temporary folder itself: anyone may put a file of that name there first.
    // Last the runtime folder, which is emptied when the user logs out but lets programs run where
    // the others may not.
    std::vector<std::string> Candidates = kvr::commserver::privateTempFolders();
    if (const std::string Runtime = EnvText("XDG_RUNTIME_DIR"); !Runtime.empty())
        Candidates.push_back(Runtime + "/kvr");
    FTempNoPrograms = false;
    FTempChoice = kvr::diag::FirstUsableFolder(Candidates, [this](const std::string& Folder) {
        std::string Refusal = NoProgramsRunReason(Folder);
        FTempNoPrograms = FTempNoPrograms || !Refusal.empty();
        return Refusal;
    });
    return WithSeparator(QString::fromStdString(FTempChoice.Folder));
}

std::string TLocalServerHost::InstalledCopy()
{
    if (!FInstalledPath.empty())
        return FInstalledPath;
    // One an earlier run installed: where this one would install it, judged as the install judges.
    for (const std::string& Folder : {InstallFolder(), TempFolder()})
        if (kvr::diag::PrivateFolderRefusal(Folder).empty() && NoProgramsRunReason(Folder).empty())
            return Folder + ServerFileName;
    return {};
}

std::string TLocalServerHost::CarriedServerPath()
{
    const std::string Given = EnvText("KVR_SERVER_IMAGE");
    return Given.empty() ? kvr::diag::ProgramFolder() + ServerFileName : Given;
}

bool TLocalServerHost::WriteServerImage(const std::string& Path)
{
    FFailureCause.clear();
    bool Written = false;
    RunAside([&] { Written = WriteServerImageHere(Path); });
    return Written;
}

bool TLocalServerHost::WriteServerImageHere(const std::string& Path)
{
    const std::string Folder = FolderOf(Path);
    const std::string Name = NameOf(Path);
    // What is copied is run as this user: it is taken only from where a program would be started,
    // and nothing is made for it otherwise.
    const std::string Carried = CarriedServerPath();
    kvr::diag::ReadOnlyFile Source(Carried);
    if (!Source.IsOpen() || Source.Size() == 0) {
        const std::string Cause = Source.IsOpen() ? "It is empty." : kvr::diag::CannotReadCause(Carried, Source.Kind(), Source.Error());
        FFailureCause = "The server program that this program carries, " + Quoted(Carried) + ", cannot be read. " +
                        (Cause.empty() ? kvr::diag::FileErrorCause(Source.Error(), Carried) : Cause);
        return false;
    }
    if (const kvr::diag::ProgramFile Judged(Carried); !Judged.Refusal().empty() || !OneFile(Judged.Descriptor(), Source.Descriptor())) {
        FFailureCause = "The server program that this program carries, " + Quoted(Carried) +
                        ", is not copied: it is copied only from a file and folders that nobody but this user or the "
                        "administrator may write, and " +
                        (Judged.Refusal().empty() ? Quoted(Carried) + " changed while it was read." : Judged.Refusal());
        return false;
    }
    // The last place tried: what the user can do follows the refusals.
    const auto Refused = [&](const std::string& Refusal) {
        const bool TempRefused = !FTempChoice.Found && !FTempChoice.Refused.empty() && Folder == FTempChoice.Folder;
        FFailureCause = TempRefused ? CauseLines(FTempChoice.Refused) + "\n" +
                                          InstallAdvice(FTempNoPrograms || !NoProgramsRunReason(InstallFolder()).empty())
                                    : Refusal;
        return false;
    };
    // A copy where it cannot run is of no use: another folder is tried.
    if (const std::string NoPrograms = NoProgramsRunReason(Folder); !NoPrograms.empty())
        return Refused(NoPrograms);
    const PrivateFolder Private(Folder);
    if (!Private.IsOpen())
        return Refused(Private.Refusal());
    // Another program installing at this moment writes first: what it wrote is then left as it
    // is, so that its registration and its server are not started from a file replaced under them.
    kvr::diag::FileLock Installing(Private, Name + ".install.lock");
    Installing.Take(std::chrono::milliseconds(2 * ServerDeadlineMs));
    const int Installed = Private.OpenFile(Name, O_RDONLY | O_NONBLOCK);
    // A copy that cannot be started as it lies (its mode or its access list lets someone else
    // change it, or it is not executable) is written afresh, whatever it holds: a new file of this
    // user's in its place.
    const bool Same = SameContents(Source, Installed) && CopyRefusal(Path, Installed).empty();
    if (Installed >= 0)
        ::close(Installed);
    if (!Same) {
        // Written under a name of its own and renamed into place: a running old copy is never
        // truncated under itself, and a writer without the lock still puts a whole file there.
        const int Error = Private.ReplaceFile(Name, {kvr::diag::FilePiece{{}, &Source, 0, Source.Size()}}, 0700);
        if (Error != 0) {
            FFailureCause = Quoted(Path) + " could not be written. " + kvr::diag::FileErrorCause(Error, Path);
            return false;
        }
    }
    FInstalledPath = Path;
    return true;
}

void TLocalServerHost::RunRegistration(const std::string& Path)
{
    RunAside([&] {
        // What the server records of itself (its file as the system names it, and the version
        // both carry) is written from here first: the server then finds it standing and writes
        // nothing, and this process, which knows the settings file as it wrote it, does not read
        // it again. A server that records something else still writes its own.
        if (char Resolved[PATH_MAX]; ::realpath(Path.c_str(), Resolved)) {
            // Where it cannot be written, the server's own try would fail the same way, and say so
            // at every install: said here once, with why.
            if (std::string Problem; !kvr::commserver::registerServer({Resolved, KVR_VERSION_TEXT}, &Problem)) {
                TellOnce("The communication server " + Quoted(Resolved) + " is not registered: " + Problem +
                         " The program starts it from where it installed it all the same.");
                return;
            }
        }
        int Error = 0;
        std::string Untrusted;
        std::string Cause;
        const pid_t Pid = StartProcess(Path, {"/regserver"}, -1, Error, Untrusted, Cause);
        if (Pid != 0 && !WaitFor([Pid] { return ProcessEnded(Pid); }))
            EndProcess(Pid);
    });
}

bool TLocalServerHost::ServerRunning()
{
    bool Running = false;
    RunAside([&] {
        // An older server is asked to end (it ends on SIGTERM as on its idle time); its lock names
        // it, and the lock lies in this user's own folder.
        const PrivateFolder Private(kvr::commserver::defaultServerFolder());
        qint64 Pid = kvr::diag::LockHolder(Private, kvr::commserver::ServerLockName);
        if (Pid <= 0 && OurServer(StartedPid))
            Pid = StartedPid;
        StartedPid = 0;
        if (Pid > 0)
            ::kill(static_cast<pid_t>(Pid), SIGTERM);
        // Its socket closes when it ends.
        std::string Refused;
        Running = !WaitFor([&] { return Connect(Private, Refused) == nullptr; });
    });
    return Running;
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
