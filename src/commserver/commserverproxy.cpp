#include "commserver/commserverproxy.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "diagnostics/fileaccess.h"

namespace kvr::commserver {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX));
}

// Waits until fd is ready for events or the deadline passes; false on time-out or error.
bool waitReady(int fd, short events, Clock::time_point deadline)
{
    pollfd p{fd, events, 0};
    while (true) {
        const int n = ::poll(&p, 1, msLeft(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Connects a non-blocking socket within the deadline.
bool connectWithin(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline)
{
    // A local socket answers EAGAIN when the server's queue of connections to accept is full:
    // nothing is under way, so the connect is tried again, a little later each time.
    int pauseMs = 1;
    int result = ::connect(fd, address, length);
    while (result != 0 && address->sa_family == AF_UNIX && errno == EAGAIN && msLeft(deadline) > 0) {
        ::usleep(static_cast<useconds_t>(std::min(pauseMs, msLeft(deadline))) * 1000);
        pauseMs = std::min(pauseMs * 2, 50);
        result = ::connect(fd, address, length);
    }
    if (result == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    if (!waitReady(fd, POLLOUT, deadline))
        return false;
    int error = 0;
    socklen_t size = sizeof(error);
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Writes all of data within the deadline; a closed peer is an error, never a signal. The socket
// blocks, each send for at most its send time-out.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && msLeft(deadline) > 0)
            continue;
        return false;
    }
    return true;
}

bool setTimeout(int fd, int option, int ms)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv)) == 0;
}

// A connected socket becomes a blocking one with bounded waits: a call is then one write and a
// read that sleeps until the reply comes, with nothing asked of the kernel in between.
bool makeBlocking(int fd, int sendTimeoutMs)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && setTimeout(fd, SO_SNDTIMEO, std::max(sendTimeoutMs, 1));
}

} // namespace

// One exchange's wait, from its write to its last reply. It lets the thread's events through
// (the wait pump), and what runs there may call the proxy again or drop its last owner (a client
// that lets its server go). While it stands it is the one call on the connection: it reads what
// comes meanwhile itself (the notices too, so the notifier is held off), and another exchange is
// refused (exchangeOnce). The proxy is held from its start, and one that is its own last owner at
// the end goes only once control is back in the event loop of its thread, where no code of the
// proxy runs (the exchange's callers up to the typed method still run after it).
class CommServerProxy::CallHold {
public:
    explicit CallHold(CommServerProxy& proxy) : proxy_(proxy), keep_(proxy.weak_from_this().lock())
    {
        proxy_.calling_ = true;
        if (proxy_.notifier_)
            proxy_.notifier_->setEnabled(false);
    }
    ~CallHold()
    {
        proxy_.calling_ = false;
        if (proxy_.notifier_)
            proxy_.notifier_->setEnabled(true);
        if (keep_ && keep_.use_count() == 1)
            letGoLater(std::move(keep_));
    }
    CallHold(const CallHold&) = delete;
    CallHold& operator=(const CallHold&) = delete;

private:
    static void letGoLater(std::shared_ptr<CommServerProxy> last)
    {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr && QThread::currentThread() == app->thread()) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [last = std::move(last)] {}, Qt::QueuedConnection);
            return;
        }
        // No event loop of the application here: the next proxy let go so takes its place, once
        // every call of this one has returned (nothing between them runs a wait of this one).
        thread_local std::shared_ptr<CommServerProxy> lastLetGo;
        lastLetGo = std::move(last);
    }

    CommServerProxy& proxy_;
    std::shared_ptr<CommServerProxy> keep_;
};

namespace {

std::string sharedTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/kvr-" + std::to_string(::getuid());
}

std::string privateFolder() { return kvr::diag::PathIn(kvr::diag::HomeFolder(), ".cache/kvr-rurez"); }

std::vector<std::string> serverFolderCandidates()
{
    if (const char* dir = std::getenv("KVR_RUREZ_DIR"); dir && *dir)
        return {dir};
    std::vector<std::string> candidates;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        candidates.push_back(std::string(runtime) + "/kvr");
    for (const std::string& folder : privateTempFolders())
        candidates.push_back(folder);
    return candidates;
}

// A socket's name has a bound of its own.
std::string socketPathRefusal(const std::string& folder)
{
    if (serverSocketPath(folder).size() < sizeof(sockaddr_un{}.sun_path))
        return {};
    return "\"" + folder + "\" is too long a name for the folder of the server's socket.";
}

// A folder whose lock cannot be taken is as unusable as one that cannot be written: its server
// could never start. Only a regular file (or none yet) this user may read is a lock.
std::string lockRefusal(const std::string& folder)
{
    const std::string lock = serverLockPath(folder);
    struct stat entry {};
    if (::lstat(lock.c_str(), &entry) != 0)
        return {};
    if (S_ISREG(entry.st_mode) && ::faccessat(AT_FDCWD, lock.c_str(), R_OK, AT_EACCESS) == 0)
        return {};
    const char* what = "no file";
    if (S_ISLNK(entry.st_mode))
        what = "a symbolic link";
    else if (S_ISDIR(entry.st_mode))
        what = "a folder";
    else if (S_ISFIFO(entry.st_mode))
        what = "a named pipe";
    else if (S_ISSOCK(entry.st_mode))
        what = "a socket";
    else if (S_ISREG(entry.st_mode))
        what = "a file this user may not read";
    return "\"" + lock + "\" is " + what + ": the server's lock cannot be taken there.";
}

// Every refusal of a folder beyond the folder rule's own.
std::string serverFolderRefusal(const std::string& folder)
{
    std::string refusal = socketPathRefusal(folder);
    return refusal.empty() ? lockRefusal(folder) : refusal;
}

} // namespace

std::vector<std::string> privateTempFolders() { return {sharedTempFolder(), privateFolder()}; }

kvr::diag::FolderChoice chooseServerFolder() { return kvr::diag::FirstUsableFolder(serverFolderCandidates(), serverFolderRefusal); }

std::string defaultServerFolder() { return chooseServerFolder().Folder; }

std::string serverFolderNotice()
{
    const kvr::diag::FolderChoice choice = chooseServerFolder();
    if (!choice.Found || choice.Refused.empty())
        return {};
    std::string notice;
    for (const std::string& refused : choice.Refused)
        notice += refused + " ";
    return notice + "The communication server uses \"" + choice.Folder + "\" instead.";
}

std::string serverSocketPath(const std::string& folder) { return folder + "/" + ServerSocketName; }
std::string serverLockPath(const std::string& folder) { return folder + "/" + ServerLockName; }

CommServerProxy::CommServerProxy(ProxyEndpoint endpoint, ProxyTimeouts timeouts)
    : endpoint_(std::move(endpoint)), timeouts_(timeouts)
{
}

CommServerProxy::~CommServerProxy() { dropConnection(); }

bool CommServerProxy::isConnected() const
{
    if (fd_ < 0)
        return false;
    // Between calls only notices are due from the server, and the event loop takes those; a
    // connection nobody watches has nothing to read but its end (a TCP peer's close shows only
    // as readable) or garbage, so connect anew.
    if (notifier_)
        return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

void CommServerProxy::disconnectFromServer() { dropConnection(); }

void CommServerProxy::dropConnection()
{
    if (notifier_) {
        // It may be inside its own signal.
        notifier_->setEnabled(false);
        QObject::disconnect(notifier_.get(), nullptr, nullptr, nullptr);
        notifier_.release()->deleteLater();
    }
    closeFd(fd_);
    reader_ = RpcFrameReader();
    receiveTimeoutMs_ = 0;
    trustNotices(false);
}

int CommServerProxy::connectSocket()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeouts_.connectMs);
    refusal_.clear();
    peerPid_ = 0;
    if (endpoint_.host.empty()) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (endpoint_.localSocket.empty() || endpoint_.localSocket.size() >= sizeof(address.sun_path))
            return -1;
        // Who owns the socket and its folder is looked at before anything is sent, and the
        // connect goes through the folder looked at: a socket of another user is never connected
        // to, and a folder swapped for another after the look is not reached.
        const auto slash = endpoint_.localSocket.rfind('/');
        const std::string name = slash == std::string::npos ? endpoint_.localSocket : endpoint_.localSocket.substr(slash + 1);
        const kvr::diag::PrivateFolder folder(slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                               : endpoint_.localSocket.substr(0, slash),
                                              kvr::diag::PrivateFolder::Opening::Existing);
        if (!socketMayBeUsed(folder, name))
            return -1;
        const std::string through = folder.EntryPath(name);
        const std::string& target = through.size() < sizeof(address.sun_path) ? through : endpoint_.localSocket;
        std::memcpy(address.sun_path, target.data(), target.size());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0 && !connectWithin(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address), deadline))
            closeFd(fd);
        // The server checks who its clients are; the client checks who its server is. Another
        // user's program would see every device command and answer in the server's name.
        ucred peer{};
        socklen_t size = sizeof(peer);
        if (fd >= 0 && (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer))) {
            refusal_ = "\"" + endpoint_.localSocket + "\" does not tell who serves it.";
            closeFd(fd);
        } else if (fd >= 0 && peer.uid != ::geteuid()) {
            refusal_ = "\"" + endpoint_.localSocket + "\" is served by a program of another user (user number " +
                       std::to_string(peer.uid) + ").";
            closeFd(fd);
        } else if (fd >= 0) {
            peerPid_ = peer.pid;
            if (endpoint_.serverCheck)
                refusal_ = endpoint_.serverCheck(peerPid_, folder);
            if (!refusal_.empty())
                closeFd(fd);
        }
        return fd;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(endpoint_.host.c_str(), std::to_string(endpoint_.port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (const addrinfo* a = found; a && fd < 0 && msLeft(deadline) > 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd >= 0 && !connectWithin(fd, a->ai_addr, a->ai_addrlen, deadline))
            closeFd(fd);
    }
    ::freeaddrinfo(found);
    if (fd >= 0) {
        // Every call is a small frame waiting for its reply: no coalescing delay.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    return fd;
}

bool CommServerProxy::socketMayBeUsed(const kvr::diag::PrivateFolder& folder, const std::string& name)
{
    const auto owner = static_cast<uid_t>(endpoint_.socketOwner >= 0 ? endpoint_.socketOwner : ::geteuid());
    const std::string quoted = "\"" + endpoint_.localSocket + "\"";
    if (!folder.IsOpen()) {
        // No folder yet is no server yet; one that is there and refused is said.
        struct stat entry {};
        if (::lstat(folder.Path().c_str(), &entry) == 0)
            refusal_ = quoted + " is not used: " + folder.Refusal();
        return false;
    }
    struct stat entry {};
    if (::fstatat(folder.Descriptor(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISSOCK(entry.st_mode))
        refusal_ = quoted + " is not a socket.";
    else if (entry.st_uid != owner)
        refusal_ = quoted + " belongs to another user (user number " + std::to_string(entry.st_uid) + ").";
    return refusal_.empty();
}

bool CommServerProxy::receiveTimeoutAtMost(int ms)
{
    // A receive time-out up to a little longer than the time left is kept, so steady calls set
    // it once: one much longer is brought down; a shorter one ends the receive early, after
    // which it is set anew from the deadline.
    constexpr int SlackMs = 10;
    if (receiveTimeoutMs_ > 0 && receiveTimeoutMs_ <= ms + SlackMs)
        return true;
    if (!setTimeout(fd_, SO_RCVTIMEO, ms))
        return false;
    receiveTimeoutMs_ = ms;
    return true;
}

bool CommServerProxy::connectToServer()
{
    // The connection a call waits on stays its own until the call is over: a connect asked from
    // the events its wait lets through would take it away from under the call.
    if (calling_)
        return fd_ >= 0;
    if (isConnected())
        return true;
    dropConnection();
    fd_ = connectSocket();
    if (fd_ >= 0 && !makeBlocking(fd_, timeouts_.callMs))
        closeFd(fd_);
    if (fd_ >= 0 && wake_ && !watchRefused_)
        askToWatch();
    return fd_ >= 0;
}

bool CommServerProxy::WatchQueues(std::function<void()> Wake)
{
    wake_ = std::move(Wake);
    // Notices are taken by the event loop of this thread; without one nobody would.
    if (!wake_ || watchRefused_ || QAbstractEventDispatcher::instance() == nullptr) {
        wake_ = nullptr;
        if (notifier_) {
            notifier_->setEnabled(false);
            QObject::disconnect(notifier_.get(), nullptr, nullptr, nullptr);
            notifier_.release()->deleteLater();
        }
        trustNotices(false);
        return false;
    }
    if (fd_ < 0)
        connectToServer();
    else if (!notifier_)
        askToWatch();
    // Watching, or to be asked at the next connect; not when the server refused, nor when the
    // request was refused because another call waits on the connection.
    return !watchRefused_ && (fd_ < 0 || notifier_ != nullptr);
}

void CommServerProxy::askToWatch()
{
    bool closedUnread = false;
    const std::vector<RpcReply> replies = exchangeOnce({makeCall(RpcMethod::WatchQueues, {std::int32_t{1}})}, {0}, closedUnread);
    // Not made: another call waits on the connection. That says nothing of the server.
    if (calling_)
        return;
    const RpcReply& reply = replies.back();
    if (fd_ >= 0 && reply.hresult == HrOk && rpcInt(reply.outputs, 0) == ResultOk) {
        trustNotices(true);
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readBetweenCalls(); });
        return;
    }
    // A server without notices closes a connection that calls what it does not know: when a new
    // connection is taken, the calls go on over it unwatched. One that takes none is gone.
    if (fd_ < 0) {
        fd_ = connectSocket();
        if (fd_ >= 0 && !makeBlocking(fd_, timeouts_.callMs))
            closeFd(fd_);
    }
    watchRefused_ = reply.hresult >= 0 || fd_ >= 0;
}

void CommServerProxy::readBetweenCalls()
{
    if (fd_ < 0 || calling_)
        return;
    // One read per event: notices are a few bytes each, and what stays raises the next event.
    std::array<std::uint8_t, 4096> chunk;
    const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n > 0) {
        reader_.append({chunk.data(), static_cast<std::size_t>(n)});
        if (takeNotices())
            return;
    }
    // The server closed its end, or sent what no notice is: it is gone (a watching connection is
    // never closed for idling), the next call connects anew, and the watcher looks.
    dropConnection();
    lastEnd_ = HrServerUnavailable;
    if (wake_)
        wake_();
}

bool CommServerProxy::takeNotices()
{
    bool worthReading = false;
    bool ok = true;
    while (ok) {
        RpcFrame frame;
        const auto status = reader_.next(frame);
        if (status == RpcFrameReader::Status::NeedMore)
            break;
        ok = status == RpcFrameReader::Status::Frame && frame.kind == RpcKind::Notice;
        if (ok) {
            const auto kinds = static_cast<std::uint32_t>(rpcInt(frame.values, 1));
            queueNotice(rpcInt(frame.values, 0), kinds);
            worthReading = worthReading || kinds != 0;
        }
    }
    if (worthReading && wake_)
        wake_();
    return ok;
}

RpcReply CommServerProxy::failAndDrop(HResult hresult)
{
    dropConnection();
    lastEnd_ = hresult;
    return RpcReply{hresult, {}};
}

RpcFrame CommServerProxy::makeCall(RpcMethod method, RpcValues inputs)
{
    RpcFrame call;
    call.kind = RpcKind::Call;
    call.method = method;
    call.callNumber = nextCall_++;
    call.values = std::move(inputs);
    return call;
}

RpcReply CommServerProxy::awaitReply(const RpcFrame& call, Clock::time_point& start, std::int32_t waitHintMs, bool& closedUnread)
{
    std::array<std::uint8_t, 16384> chunk;
    while (true) {
        const Clock::time_point deadline = replyDeadline(start, waitHintMs);
        RpcFrame reply;
        const auto status = reader_.next(reply);
        if (status == RpcFrameReader::Status::Failed)
            return failAndDrop(HrServerUnavailable);
        if (status == RpcFrameReader::Status::Frame && reply.kind == RpcKind::Notice) {
            queueNotice(rpcInt(reply.values, 0), static_cast<std::uint32_t>(rpcInt(reply.values, 1)));
            if (rpcInt(reply.values, 1) != 0 && wake_)
                wake_();
            continue;
        }
        if (status == RpcFrameReader::Status::Frame) {
            // Calls are answered in order, so anything but the reply to this call is garbage.
            if (reply.kind != RpcKind::Reply || reply.method != call.method || reply.callNumber != call.callNumber)
                return failAndDrop(HrServerUnavailable);
            lastEnd_ = HrOk;
            RpcReply result;
            result.hresult = rpcInt(reply.values, 0);
            result.outputs.assign(std::make_move_iterator(reply.values.begin() + 1), std::make_move_iterator(reply.values.end()));
            return result;
        }
        int left = msLeft(deadline);
        if (left == 0)
            return failAndDrop(HrServerTimeout);
        if (waitPump_) {
            // Short looks, letting events through between them, until the answer is there.
            constexpr int lookMs = 10;
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, std::min(left, lookMs));
            if (ready < 0 && errno != EINTR)
                return failAndDrop(HrServerUnavailable);
            if (ready <= 0) {
                // What the events do meanwhile is the program's time, not the server's: another
                // window's call waited in there, say, while this answer came. The call's time-out
                // counts only the time it looks for its answer.
                const Clock::time_point pumped = Clock::now();
                if (!waitPump_())
                    return failAndDrop(HrServerTimeout);
                start += Clock::now() - pumped;
                continue;
            }
            left = std::max(msLeft(deadline), 1);
        }
        if (!receiveTimeoutAtMost(left))
            return failAndDrop(HrServerUnavailable);
        const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            closedUnread = closedUnread && reader_.buffered() == 0;
            return failAndDrop(HrServerUnavailable);
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                receiveTimeoutMs_ = 0; // ended by its time-out: set anew from the deadline
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return failAndDrop(HrServerUnavailable);
        }
        closedUnread = false;
        reader_.append({chunk.data(), static_cast<std::size_t>(n)});
    }
}

CommServerProxy::Clock::time_point CommServerProxy::replyDeadline(Clock::time_point start, std::int32_t waitHintMs) const
{
    // The server answers a waiting call within its longest wait, so a longer time-out asked for
    // adds nothing; unbounded, it would also wait for ever on a silent server.
    return start + std::chrono::milliseconds(timeouts_.callMs) +
           std::chrono::milliseconds(std::clamp(waitHintMs, 0, timeouts_.longestWaitMs));
}

std::vector<RpcReply> CommServerProxy::exchangeOnce(const std::vector<RpcFrame>& calls, const std::vector<std::int32_t>& waitHintsMs,
                                                    bool& closedUnread)
{
    // Every wait is in here, so this is where a call made from the events a wait lets through
    // (a typed call, a watch request, whatever waits) is refused: it would take the waiting
    // call's answer, and its own would pass for garbage after it. It is not made, the connection
    // is left as it is, and the waiting call keeps its answer and the notices that come with it.
    if (calling_)
        return {RpcReply{HrCallRefused, {}}};
    const CallHold hold(*this);
    Bytes frames;
    for (const RpcFrame& call : calls) {
        const Bytes frame = encodeRpcFrame(call);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    std::vector<RpcReply> replies;
    if (!writeAll(fd_, frames.data(), frames.size(), Clock::now() + std::chrono::milliseconds(timeouts_.callMs))) {
        closedUnread = errno == EPIPE || errno == ECONNRESET;
        replies.push_back(failAndDrop(HrServerUnavailable));
        return replies;
    }
    // The calls' time-outs count from the moment they are sent.
    auto start = Clock::now();
    // Nothing of this exchange has come yet: a close now means the server read none of it.
    closedUnread = reader_.buffered() == 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        replies.push_back(awaitReply(calls[i], start, waitHintsMs[i], closedUnread));
        if (replies.back().hresult < 0)
            return replies;
        closedUnread = false;
    }
    // What came behind the last reply can only be notices (or the start of one).
    if (!takeNotices())
        replies.back() = failAndDrop(HrServerUnavailable);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const int asked = *std::max_element(waitHintsMs.begin(), waitHintsMs.end());
    lateness_ = static_cast<int>(std::clamp<long long>(took - std::max(asked, 0), 0, INT32_MAX));
    return replies;
}

std::vector<RpcReply> CommServerProxy::exchange(const std::vector<RpcFrame>& calls, const std::vector<std::int32_t>& waitHintsMs)
{
    const bool kept = fd_ >= 0;
    if (!kept && !connectToServer())
        return {failAndDrop(HrServerUnavailable)};
    bool closedUnread = false;
    std::vector<RpcReply> replies = exchangeOnce(calls, waitHintsMs, closedUnread);
    // A kept connection the server had closed (it closes connections idle for long) before it
    // read this exchange: once more on a new one.
    if (kept && closedUnread) {
        if (!connectToServer())
            return {failAndDrop(HrServerUnavailable)};
        replies = exchangeOnce(calls, waitHintsMs, closedUnread);
    }
    return replies;
}

RpcReply CommServerProxy::transact(RpcMethod method, RpcValues inputs, std::int32_t waitHintMs)
{
    std::vector<RpcReply> replies = exchange({makeCall(method, std::move(inputs))}, {waitHintMs});
    return std::move(replies.back());
}

std::vector<RpcReply> CommServerProxy::transactRepeated(RpcMethod method, const RpcValues& inputs, std::size_t count)
{
    // All leave in one write, and the server answers them in one.
    std::vector<RpcFrame> calls;
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i)
        calls.push_back(makeCall(method, inputs));
    return exchange(calls, std::vector<std::int32_t>(calls.size(), 0));
}

void CommServerProxy::transactBoth(RpcMethod first, RpcValues firstInputs, RpcMethod second, RpcValues secondInputs,
                                   std::int32_t waitHintMs, RpcReply& firstReply, std::optional<RpcReply>& secondReply)
{
    // Both calls leave in one write and the server answers them together, once the second is
    // answered: one trip through the server instead of two, and so both wait as long as the
    // second may. The second call is made whatever the first answers.
    secondReply.reset();
    std::vector<RpcReply> replies = exchange({makeCall(first, std::move(firstInputs)), makeCall(second, std::move(secondInputs))},
                                             {waitHintMs, waitHintMs});
    firstReply = std::move(replies[0]);
    if (replies.size() > 1)
        secondReply = std::move(replies[1]);
}

} // namespace kvr::commserver
