#pragma once
// Client-side proxy of the communication server: each ICommServer call becomes one framed call
// over the per-user local socket, or over TCP to a server on a named machine. Calls block with
// bounded waits; a server that is gone, silent or garbled gives a negative HRESULT and the
// connection is dropped, to be made anew by the next call.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commserver/rpcclient.h"
#include "diagnostics/fileaccess.h"

class QSocketNotifier;

namespace kvr::commserver {

struct ProxyEndpoint {
    std::string localSocket; // path of the server's local socket; used when host is empty
    std::string host;        // named machine
    std::uint16_t port = 0;  // its TCP port
    // For a local socket, whether the process serving it (by its number) is the server, its
    // folder as the connect found it: empty when it is, else why not, as a sentence that names
    // the socket. Without it any process of this user is.
    std::function<std::string(long long ServerPid, const kvr::diag::PrivateFolder& Folder)> serverCheck = {};
    // The user a local socket and its folder must belong to before it is connected to: -1 for
    // this one (a test stands in for another user with another number).
    long long socketOwner = -1;
};

struct ProxyTimeouts {
    int connectMs = 2000;
    int callMs = 5000; // a call's own wait, on top of the time-out a waiting read asks for
    int longestWaitMs = RpcLongestWaitMs; // the most of that time-out worth waiting for
};

class CommServerProxy : public RpcClientBase, public std::enable_shared_from_this<CommServerProxy> {
public:
    explicit CommServerProxy(ProxyEndpoint endpoint, ProxyTimeouts timeouts = {});
    ~CommServerProxy() override;

    CommServerProxy(const CommServerProxy&) = delete;
    CommServerProxy& operator=(const CommServerProxy&) = delete;

    // Connects now (the calls connect on demand as well); true when the server accepted us. A
    // local socket is connected to only when it and its folder are this user's (the folder one
    // that nobody else may write), and used only when its server runs as this user (its peer's
    // credentials) and passes the endpoint's serverCheck, at every connect: another socket is
    // refused, and refusal() says why. While a call waits, the connection it waits on is left as
    // it is: true when there is one.
    bool connectToServer();
    // Why the last connect was refused, as a sentence that names the socket; empty when it was not.
    const std::string& refusal() const { return refusal_; }
    // The process serving the local socket as the last connect found it; 0 when it is not known.
    long long peerPid() const { return peerPid_; }
    // Whether the connection is there and the server has not closed its end (a look at the
    // socket; the calls themselves do not look first).
    bool isConnected() const;
    void disconnectFromServer();

    // The server's notices come between calls on the connection; the event loop of the thread
    // that watches hands them over (a server that closes its end is noticed the same way). A
    // server without notices refuses the watch: it is asked once. Asking is a call like any
    // other: while another call waits it is not made, and the answer is false.
    bool WatchQueues(std::function<void()> Wake) override;
    HResult LastCallEnd() const override { return lastEnd_; }
    bool CallWaiting() const override { return calling_; }
    int LastLatenessMs() const override { return lateness_; }

    // Called between looks at the socket while a call waits for its answer (so that the thread's
    // windows paint and take their Cancel meanwhile); a call made from it, a watch request too,
    // is not made and ends with HrCallRefused, which is no failure of the server: the connection
    // stays as it is. When the pump answers false the call is given up as timed out.
    void setWaitPump(std::function<bool()> pump) { waitPump_ = std::move(pump); }

protected:
    RpcReply transact(RpcMethod method, RpcValues inputs, std::int32_t waitHintMs) override;
    void transactBoth(RpcMethod first, RpcValues firstInputs, RpcMethod second, RpcValues secondInputs,
                      std::int32_t waitHintMs, RpcReply& firstReply, std::optional<RpcReply>& secondReply) override;
    std::vector<RpcReply> transactRepeated(RpcMethod method, const RpcValues& inputs, std::size_t count) override;

private:
    using Clock = std::chrono::steady_clock;
    class CallHold;
    RpcFrame makeCall(RpcMethod method, RpcValues inputs);
    // Writes the calls' frames in one write and returns their replies in order (fewer when the
    // exchange failed: the last one then carries the failure). A connection kept from earlier
    // calls that the server turns out to have closed before it read anything is made anew once.
    // exchangeOnce is the one that waits: while it does, no other exchange is made (HrCallRefused).
    std::vector<RpcReply> exchange(const std::vector<RpcFrame>& calls, const std::vector<std::int32_t>& waitHintsMs);
    std::vector<RpcReply> exchangeOnce(const std::vector<RpcFrame>& calls, const std::vector<std::int32_t>& waitHintsMs,
                                       bool& closedUnread);
    // The reply to call, read from the socket; notices that come before it are taken on the way.
    // Its deadline counts from start, which moves on by the time the wait pump took.
    RpcReply awaitReply(const RpcFrame& call, Clock::time_point& start, std::int32_t waitHintMs, bool& closedUnread);
    // Takes the notices that are whole in reader_; false when anything else is there.
    bool takeNotices();
    // The event loop saw the socket readable between calls: notices, or the server's close.
    void readBetweenCalls();
    void askToWatch();
    Clock::time_point replyDeadline(Clock::time_point start, std::int32_t waitHintMs) const;
    RpcReply failAndDrop(HResult hresult);
    void dropConnection();
    int connectSocket();
    // Whether the local socket Name of Folder may be connected to: Folder is one the folder rule
    // takes and Name a socket of the endpoint's owner. False with refusal_ set when it is there
    // and may not; false without when there is nothing to connect to.
    bool socketMayBeUsed(const kvr::diag::PrivateFolder& folder, const std::string& name);
    // Makes the socket's receive time-out no longer than ms (and not much shorter than its last).
    bool receiveTimeoutAtMost(int ms);

    ProxyEndpoint endpoint_;
    ProxyTimeouts timeouts_;
    // A plain blocking socket with bounded waits: a call costs one write and the reads of its
    // reply, with no event loop in between.
    int fd_ = -1;
    int receiveTimeoutMs_ = 0; // as set on fd_; 0 before the first receive
    std::uint32_t nextCall_ = 1;
    RpcFrameReader reader_; // what came on fd_ and is not taken yet
    std::function<void()> wake_;
    bool watchRefused_ = false;
    HResult lastEnd_ = HrOk;
    std::string refusal_;
    long long peerPid_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<bool()> waitPump_;
    bool calling_ = false; // an exchange waits for its answer (CallHold)
    int lateness_ = 0;     // of the last exchange answered
};

// The local socket of the server of the current user: <folder>/rurez.sock. The folder is
// KVR_RUREZ_DIR when it is set, as given; else the first that the folder rule takes
// (diag::PrivateFolderRefusal, and a socket name within its bound) of $XDG_RUNTIME_DIR/kvr (when
// that variable is set), $TMPDIR/kvr-<uid> (/tmp without TMPDIR) and $HOME/.cache/kvr-rurez: a
// name taken by a file, a link, another user's folder or one this user may not write moves the
// server and the program to the next. When none is taken, the folder is the first and Found false.
kvr::diag::FolderChoice chooseServerFolder();
std::string defaultServerFolder();
// Why the folder is not the first: a line for the user naming the folders passed over and why,
// empty when it is the first (or none can be used).
std::string serverFolderNotice();
// The folders of this user outside the runtime folder, in their order: $TMPDIR/kvr-<uid>, then
// $HOME/.cache/kvr-rurez. Where the server program goes when its data folder refuses it.
std::vector<std::string> privateTempFolders();
// The server's socket and lock in its folder.
inline constexpr const char* ServerSocketName = "rurez.sock";
inline constexpr const char* ServerLockName = "rurez.lock";
std::string serverSocketPath(const std::string& folder);
std::string serverLockPath(const std::string& folder);

} // namespace kvr::commserver
