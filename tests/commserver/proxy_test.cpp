// The proxy against servers that misbehave: it answers with a negative code, in bounded time.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/accounts.h"
#include "support/hostilefiles.h"
#include "support/scopedenv.h"
#include "commserver/commserverproxy.h"
#include "commserver/rpcframe.h"
#include "kvrdata/byteorder.h"

namespace {

using namespace kvr::commserver;

// A server on a Unix socket, in its own thread, that serves its first connection with serve,
// then holds it open until the end of the test.
class ThreadServer {
public:
    ThreadServer(const std::string& path, std::function<void(int client, const std::atomic<bool>& stop)> serve)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(fd_, 4) == 0;
        thread_ = std::thread([this, serve = std::move(serve)] {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0)
                return;
            serve(client, stop_);
            while (!stop_)
                ::usleep(10000);
            ::close(client);
        });
    }

    ~ThreadServer()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Answers with fixed bytes after the first call arrives (or stays silent when they are empty).
class BadServer : public ThreadServer {
public:
    BadServer(const std::string& path, Bytes answer)
        : ThreadServer(path, [answer = std::move(answer)](int client, const std::atomic<bool>&) {
              std::uint8_t buffer[256];
              if (::read(client, buffer, sizeof(buffer)) > 0 && !answer.empty())
                  [[maybe_unused]] auto n = ::write(client, answer.data(), answer.size());
          })
    {
    }
};

Bytes replyFrame(RpcMethod method, std::uint32_t call, RpcValues values)
{
    RpcFrame f;
    f.kind = RpcKind::Reply;
    f.method = method;
    f.callNumber = call;
    f.values = std::move(values);
    return encodeRpcFrame(f);
}

TEST(CommServerProxy, MisbehavingServersGiveNegativeCodesInBoundedTime)
{
    const Bytes good = replyFrame(RpcMethod::GetVersion, 1, {std::int32_t{0}, std::int32_t{kvr::wire::ServerVersion}});
    Bytes twoReplies = good;
    twoReplies.insert(twoReplies.end(), good.begin(), good.end());
    struct Case {
        const char* name;
        Bytes answer;
        HResult expected;
    };
    const std::vector<Case> cases{
        {"garbage", Bytes{'H', 'T', 'T', 'P'}, HrServerUnavailable},
        {"silent", Bytes{}, HrServerTimeout},
        {"reply to another call", replyFrame(RpcMethod::GetVersion, 7, {std::int32_t{0}, std::int32_t{1}}), HrServerUnavailable},
        {"reply of another method", replyFrame(RpcMethod::Ping, 1, {std::int32_t{0}, std::int32_t{1}}), HrServerUnavailable},
        {"more than one reply", twoReplies, HrServerUnavailable},
        {"a well-formed reply", good, HrOk},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/s.sock").toStdString();
        BadServer server(path, c.answer);
        ASSERT_TRUE(server.ok());
        CommServerProxy proxy(ProxyEndpoint{path, {}, 0}, ProxyTimeouts{500, 300});
        QElapsedTimer clock;
        clock.start();
        std::int32_t version = 0;
        EXPECT_EQ(proxy.GetVersion(version), c.expected) << c.name;
        EXPECT_LT(clock.elapsed(), 2000) << c.name;
        if (c.expected != HrOk) {
            EXPECT_FALSE(proxy.isConnected()) << c.name << ": the connection is dropped";
        }
    }
}

// A waiting read may ask for any time-out; against a server that never answers, the wait still
// ends after the longest the server would hold the call.
TEST(CommServerProxy, HugeWaitingReadAgainstASilentServerEnds)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/s.sock").toStdString();
    BadServer server(path, {});
    ASSERT_TRUE(server.ok());
    CommServerProxy proxy(ProxyEndpoint{path, {}, 0}, ProxyTimeouts{500, 300, 200});
    QElapsedTimer clock;
    clock.start();
    Bytes b;
    std::int32_t result = 0;
    EXPECT_EQ(proxy.ReadBlockEx2(1, INT32_MAX, b, result), HrServerTimeout);
    EXPECT_LT(clock.elapsed(), 10000) << "ended after 0.5 s, not after the time asked for";
}

// Answers each call after the delay its turn is given (never when negative).
class SlowServer : public ThreadServer {
public:
    SlowServer(const std::string& path, std::vector<int> delaysMs)
        : ThreadServer(path, [delays = std::move(delaysMs)](int client, const std::atomic<bool>& stop) {
              RpcFrameReader reader;
              std::size_t turn = 0;
              std::uint8_t buffer[256];
              ssize_t n;
              while (!stop && turn < delays.size() && (n = ::read(client, buffer, sizeof(buffer))) > 0) {
                  reader.append({buffer, static_cast<std::size_t>(n)});
                  RpcFrame call;
                  while (turn < delays.size() && reader.next(call) == RpcFrameReader::Status::Frame) {
                      const int delay = delays[turn++];
                      if (delay < 0)
                          continue;
                      ::usleep(static_cast<useconds_t>(delay) * 1000);
                      const Bytes reply =
                          call.method == RpcMethod::GetVersion
                              ? replyFrame(call.method, call.callNumber, {std::int32_t{0}, std::int32_t{kvr::wire::ServerVersion}})
                              : replyFrame(call.method, call.callNumber, {std::int32_t{0}, Bytes{1, 2}, std::int32_t{0}});
                      [[maybe_unused]] auto w = ::write(client, reply.data(), reply.size());
                  }
              }
          })
    {
    }
};

// A call's wait for its answer lets the caller's events through: a call made from there is not
// made and leaves the waiting call its own answer, and a pump that gives up ends the call.
TEST(CommServerProxy, AWaitingCallLetsEventsThroughAndKeepsItsAnswer)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/s.sock").toStdString();
    SlowServer server(path, {100});
    ASSERT_TRUE(server.ok());
    CommServerProxy proxy(ProxyEndpoint{path, {}, 0}, ProxyTimeouts{500, 5000});
    int pumps = 0;
    bool waitingSeen = false;
    HResult nested = HrOk;
    proxy.setWaitPump([&] {
        if (pumps++ == 0) {
            waitingSeen = proxy.CallWaiting();
            std::int32_t other = 0;
            nested = proxy.GetVersion(other);
        }
        return true;
    });
    std::int32_t version = 0;
    EXPECT_EQ(proxy.GetVersion(version), HrOk);
    EXPECT_EQ(version, kvr::wire::ServerVersion);
    EXPECT_GE(pumps, 1);
    EXPECT_TRUE(waitingSeen);
    EXPECT_EQ(nested, HrCallRefused);
    EXPECT_EQ(proxy.LastCallEnd(), HrOk);
    EXPECT_FALSE(proxy.CallWaiting());
}

// Answers its first call once the test lets it go, and no call after it.
struct AnswerGate {
    std::atomic<bool> released{false};
    std::atomic<bool> written{false};
};
class HeldAnswerServer : public ThreadServer {
public:
    HeldAnswerServer(const std::string& path, std::shared_ptr<AnswerGate> gate)
        : ThreadServer(path, [gate](int client, const std::atomic<bool>& stop) {
              RpcFrameReader reader;
              std::uint8_t buffer[256];
              ssize_t n;
              while (!stop && (n = ::read(client, buffer, sizeof(buffer))) > 0) {
                  reader.append({buffer, static_cast<std::size_t>(n)});
                  RpcFrame call;
                  if (reader.next(call) != RpcFrameReader::Status::Frame)
                      continue;
                  while (!stop && !gate->released)
                      ::usleep(1000);
                  const Bytes reply =
                      replyFrame(call.method, call.callNumber, {std::int32_t{0}, std::int32_t{kvr::wire::ServerVersion}});
                  [[maybe_unused]] auto w = ::write(client, reply.data(), reply.size());
                  gate->written = true;
                  return;
              }
          })
    {
    }
};

// What the events do during a call's wait is the program's time, not the server's: another
// window's call that waited in there longer than this call's time-out leaves it its answer, which
// came meanwhile. A server that does not answer still ends the call after its time-out of looking.
TEST(CommServerProxy, ACallsTimeOutCountsOnlyItsOwnWait)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/s.sock").toStdString();
    const auto gate = std::make_shared<AnswerGate>();
    HeldAnswerServer server(path, gate);
    ASSERT_TRUE(server.ok());
    constexpr int kCallMs = 300;
    CommServerProxy proxy(ProxyEndpoint{path, {}, 0}, ProxyTimeouts{500, kCallMs});
    int pumps = 0;
    proxy.setWaitPump([&] {
        if (pumps++ == 0) {
            // The answer comes while the events run, and they run longer than the time-out.
            QElapsedTimer took;
            took.start();
            gate->released = true;
            while (!gate->written && took.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (took.elapsed() <= 2 * kCallMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    });
    std::int32_t version = 0;
    EXPECT_EQ(proxy.GetVersion(version), HrOk);
    EXPECT_EQ(version, kvr::wire::ServerVersion);
    EXPECT_TRUE(gate->written);

    // The second call is never answered.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(proxy.GetVersion(version), HrServerTimeout);
    EXPECT_GE(clock.elapsed(), kCallMs);
}

// The handle a patient server tells of with every answer: nothing queued for it. A proxy that
// trusts the notices of its connection then finds nothing to read for it.
constexpr std::int32_t NoticedHandle = 7;

// A server on its own thread that serves connection after connection, one at a time. It answers
// each call with values of its shape: numbers 0 (a send's result ResultLinkBusy, so that a read
// sent along with it is kept), texts empty, byte arrays of one byte. The answers to what came in
// one read go together after a pause, long enough that the caller's wait lets events through
// first, or, while held, once let go (at most after 5 s); a notice that nothing is queued for
// NoticedHandle comes ahead of them.
class PatientServers {
public:
    explicit PatientServers(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(fd_, 4) == 0;
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0)
                    return;
                serve(client);
                ::close(client);
            }
        });
    }
    ~PatientServers()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool ok() const { return ok_; }

    std::atomic<int> calls{0};    // calls read
    std::atomic<int> answered{0}; // reads answered
    std::atomic<bool> held{false};

private:
    void serve(int client)
    {
        RpcFrameReader reader;
        std::uint8_t buffer[4096];
        while (!stop_) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::read(client, buffer, sizeof(buffer));
            if (n <= 0)
                return;
            reader.append({buffer, static_cast<std::size_t>(n)});
            RpcFrame notice;
            notice.kind = RpcKind::Notice;
            notice.method = RpcMethod::WatchQueues;
            notice.values = {NoticedHandle, std::int32_t{0}};
            Bytes answers = encodeRpcFrame(notice);
            RpcFrame call;
            const int before = calls;
            while (reader.next(call) == RpcFrameReader::Status::Frame) {
                ++calls;
                RpcValues values{std::int32_t{HrOk}};
                for (const char* kind = rpcMethodInfo(static_cast<std::uint8_t>(call.method))->outputs; *kind; ++kind) {
                    if (*kind == 'i')
                        values.emplace_back(std::int32_t{call.method == RpcMethod::SendBlock ? ResultLinkBusy : ResultOk});
                    else if (*kind == 's')
                        values.emplace_back(std::string());
                    else
                        values.emplace_back(Bytes{1});
                }
                const Bytes reply = replyFrame(call.method, call.callNumber, std::move(values));
                answers.insert(answers.end(), reply.begin(), reply.end());
            }
            if (calls == before)
                continue;
            ::usleep(40000);
            for (int waited = 0; held && waited < 500 && !stop_; ++waited)
                ::usleep(10000);
            // A caller that went first is no reason to end the tests.
            [[maybe_unused]] auto w = ::send(client, answers.data(), answers.size(), MSG_NOSIGNAL);
            ++answered;
        }
    }

    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A patient server in a folder of its own, and where the calls' inputs and answers are kept.
class ProxyCalls : public ::testing::Test {
protected:
    using Call = std::function<HResult(CommServerProxy&)>;
    void SetUp() override { ASSERT_TRUE(server.ok()); }

    QTemporaryDir dir;
    const std::string path = (dir.path() + "/s.sock").toStdString();
    PatientServers server{path};
    const Bytes b{1, 2, 3};
    std::int32_t r = 0;
    std::int32_t r2 = 0;
    HResult readHr = 0;
    Bytes out;
    const Call watch = [](CommServerProxy& p) { return p.WatchQueues([] {}) ? HrOk : HrFail; };
};

// The events a call's wait lets through may let the proxy's last owner go (a window that drops
// its client): every call that waits, watched or not, ends as it would have and the proxy goes
// once the call is over, back in the event loop.
TEST_F(ProxyCalls, ALastOwnerLetGoDuringAWaitLeavesTheCallWhole)
{
    const std::vector<std::pair<const char*, Call>> calls{
        {"CloseConnection", [&](CommServerProxy& p) { return p.CloseConnection(1, r); }},
        {"GetUDPStatus", [&](CommServerProxy& p) { return p.GetUDPStatus(1, r); }},
        {"GetVersion", [&](CommServerProxy& p) { return p.GetVersion(r); }},
        {"OpenSerialConnection", [&](CommServerProxy& p) { return p.OpenSerialConnection(1, 1, r); }},
        {"OpenTCPConnection", [&](CommServerProxy& p) { return p.OpenTCPConnection(1, "127.0.0.2", 2008, r); }},
        {"ReadBlock", [&](CommServerProxy& p) { return p.ReadBlock(1, out, r); }},
        {"ReadUDPBlock", [&](CommServerProxy& p) { return p.ReadUDPBlock(1, out, r); }},
        {"SendBlock", [&](CommServerProxy& p) { return p.SendBlock(1, b, r); }},
        {"SendUDPBlock", [&](CommServerProxy& p) { return p.SendUDPBlock(1, b, r); }},
        {"ReadBlockEx", [&](CommServerProxy& p) { return p.ReadBlockEx(1, 100, out, r); }},
        {"SetFilter", [&](CommServerProxy& p) { return p.SetFilter(1, 0, 0, r); }},
        {"ReadUDPBroadCasts", [&](CommServerProxy& p) { return p.ReadUDPBroadCasts(1, out, r); }},
        {"OpenConnection", [&](CommServerProxy& p) { return p.OpenConnection(1, b, r); }},
        {"Ping", [&](CommServerProxy& p) { return p.Ping("127.0.0.2", 100, r); }},
        {"SetLogging", [&](CommServerProxy& p) { return p.SetLogging(1, 0, r); }},
        {"LogText", [&](CommServerProxy& p) { return p.LogText(1, "a", "t", 0, r); }},
        {"AddKnownDevice", [&](CommServerProxy& p) { return p.AddKnownDevice(1, b, r); }},
        {"RemoveKnownDevice", [&](CommServerProxy& p) { return p.RemoveKnownDevice(1, b, r); }},
        {"ReadBlock2", [&](CommServerProxy& p) { return p.ReadBlock2(1, out, r); }},
        {"ReadBlockEx2", [&](CommServerProxy& p) { return p.ReadBlockEx2(1, 100, out, r); }},
        {"GetUDPStatusV6", [&](CommServerProxy& p) { return p.GetUDPStatusV6(1, r); }},
        {"ReadUDPBlockV6", [&](CommServerProxy& p) { return p.ReadUDPBlockV6(1, out, r); }},
        {"SendUDPBlockV6", [&](CommServerProxy& p) { return p.SendUDPBlockV6(1, b, r); }},
        {"ReadUDPBroadCastsV6", [&](CommServerProxy& p) { return p.ReadUDPBroadCastsV6(1, out, r); }},
        {"ReadOSBroadCasts", [&](CommServerProxy& p) { return p.ReadOSBroadCasts(1, out, r); }},
        {"SendOSBroadCast", [&](CommServerProxy& p) { return p.SendOSBroadCast(1, b, r); }},
        {"GetLinkBacklog", [&](CommServerProxy& p) { return p.GetLinkBacklog(1, r2, r); }},
        {"SendBlockThenRead", [&](CommServerProxy& p) { return p.SendBlockThenRead(1, b, r, 100, out, r2, readHr); }},
        {"WatchQueues", watch},
        {"connectToServer", [](CommServerProxy& p) { return p.connectToServer() ? HrOk : HrFail; }},
    };
    for (const bool watched : {false, true}) {
        for (const auto& [name, call] : calls) {
            const std::string what = std::string(name) + (watched ? " (watched)" : "");
            auto owner = std::make_shared<CommServerProxy>(ProxyEndpoint{path, {}, 0}, ProxyTimeouts{2000, 10000});
            CommServerProxy& proxy = *owner;
            const std::weak_ptr<CommServerProxy> seen = owner;
            // The watch is asked for by the first connect of a proxy that watches.
            if ((std::string(name) == "WatchQueues" && watched) || (std::string(name) == "connectToServer" && !watched))
                continue;
            if (watched) {
                // Its notices trusted: the datagram reads go in bursts, read ahead.
                ASSERT_EQ(watch(proxy), HrOk) << what;
                if (std::string(name) == "connectToServer")
                    proxy.disconnectFromServer();
            }
            int pumps = 0;
            proxy.setWaitPump([&] {
                if (pumps++ == 0) {
                    owner.reset();
                    server.held = false;
                }
                return true;
            });
            // Answered once the wait has let events through, however busy the machine.
            server.held = true;
            EXPECT_EQ(call(proxy), HrOk) << what;
            server.held = false;
            EXPECT_GE(pumps, 1) << what;
            ASSERT_FALSE(seen.expired()) << what << ": the proxy went before its call was over";
            QCoreApplication::processEvents();
            EXPECT_TRUE(seen.expired()) << what << ": the proxy stays after its call";
        }
    }
}

// A call's wait lets the thread's events through. Whatever is asked of the proxy from there, at
// whichever wait (a typed call, a watch request, a connect that asks for the watch, several calls
// in one write), no second call is made and the connection is left as it is: a call asked
// meanwhile is refused at once (HrCallRefused), and the waiting one gets its answer in its time, keeps its connection
// and its watch, and the notices that come later are taken.
TEST_F(ProxyCalls, NothingIsCalledWhileACallWaits)
{
    const Call connect = [](CommServerProxy& p) { return p.connectToServer() ? HrOk : HrFail; };
    const Call version = [&](CommServerProxy& p) { return p.GetVersion(r); };
    const Call watchThenDisconnect = [&](CommServerProxy& p) {
        const HResult hr = watch(p);
        p.disconnectFromServer();
        return hr;
    };
    const struct {
        const char* name;
        Call before;  // brings the proxy to where the call waits from
        Call call;    // the call that waits
        int calls;    // the calls it makes
        bool watched; // whether the proxy takes the server's notices after it
    } waits[] = {
        {"a watch request on a connection made unwatched", connect, watch, 1, true},
        {"a watch request that connects", nullptr, watch, 1, true},
        {"a connect that asks for the watch", watchThenDisconnect, connect, 1, true},
        {"a typed call", nullptr, version, 1, false},
        {"a typed call, watched", watch, version, 1, true},
        {"a typed call that connects and asks for the watch", watchThenDisconnect, version, 2, true},
        {"two calls in one write", watch, [&](CommServerProxy& p) { return p.SendBlockThenRead(1, b, r, 100, out, r2, readHr); }, 2,
         true},
        {"a burst of datagram reads", watch, [&](CommServerProxy& p) { return p.ReadUDPBlock(1, out, r); }, 8, true},
    };
    const struct {
        const char* name;
        Call call;
        std::optional<HResult> expected; // none: refused or not needed, as the proxy stands
    } meanwhile[] = {
        {"a typed call", version, HrCallRefused},
        {"a read", [&](CommServerProxy& p) { return p.ReadUDPBroadCasts(0, out, r); }, HrCallRefused},
        {"a watch request", watch, std::nullopt},
        {"a connect", connect, HrOk},
    };
    for (const auto& w : waits) {
        for (const auto& m : meanwhile) {
            SCOPED_TRACE(std::string(m.name) + " during " + w.name);
            CommServerProxy proxy(ProxyEndpoint{path, {}, 0}, ProxyTimeouts{2000, 3000});
            if (w.before) {
                ASSERT_EQ(w.before(proxy), HrOk);
            }
            const int callsBefore = server.calls;
            const int answeredBefore = server.answered;
            std::optional<HResult> asked;
            proxy.setWaitPump([&] {
                if (!asked) {
                    // Once the waiting call's answer is there: the most a second call could take.
                    server.held = false;
                    for (int waited = 0; server.answered == answeredBefore && waited < 500; ++waited)
                        ::usleep(10000);
                    asked = m.call(proxy);
                }
                return true;
            });
            server.held = true;
            EXPECT_EQ(w.call(proxy), HrOk) << "the call that waited";
            server.held = false;
            ASSERT_TRUE(asked.has_value()) << "the wait let no events through";
            if (m.expected) {
                EXPECT_EQ(*asked, *m.expected) << "the call asked meanwhile";
            }
            EXPECT_EQ(server.calls - callsBefore, w.calls) << "calls that reached the server";
            EXPECT_FALSE(proxy.CallWaiting());
            EXPECT_EQ(version(proxy), HrOk) << "the next call";
            EXPECT_EQ(proxy.QueueMayHold(NoticedHandle, QueueBlocks), !w.watched) << "the notices taken";
        }
    }
}

TEST(CommServerProxy, APumpThatGivesUpEndsTheCall)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/s.sock").toStdString();
    BadServer server(path, {});
    ASSERT_TRUE(server.ok());
    // Without the pump's word the call would wait for ten minutes.
    CommServerProxy proxy(ProxyEndpoint{path, {}, 0}, ProxyTimeouts{500, 600000});
    int pumps = 0;
    proxy.setWaitPump([&] {
        ++pumps;
        return false;
    });
    std::int32_t version = 0;
    EXPECT_EQ(proxy.GetVersion(version), HrServerTimeout);
    EXPECT_EQ(pumps, 1);
    EXPECT_FALSE(proxy.isConnected());
}

// The socket's receive time-out is kept from call to call: one left from a quick call must not
// end a waiting read early, nor one left from a waiting read let a later call wait too long.
TEST(CommServerProxy, EachCallWaitsForItsOwnDeadline)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/s.sock").toStdString();
    // A quick answer, a waiting read answered after the call's own 300 ms, then silence. The
    // waiting read asks for 20 s: a call that kept its time-out would wait that long.
    SlowServer server(path, {0, 1200, -1});
    ASSERT_TRUE(server.ok());
    CommServerProxy proxy(ProxyEndpoint{path, {}, 0}, ProxyTimeouts{500, 300});
    std::int32_t version = 0;
    ASSERT_EQ(proxy.GetVersion(version), HrOk);
    Bytes b;
    std::int32_t result = -1;
    EXPECT_EQ(proxy.ReadBlockEx2(1, 20000, b, result), HrOk);
    EXPECT_EQ(b, (Bytes{1, 2}));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(proxy.GetVersion(version), HrServerTimeout);
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 10000) << "waited with the waiting read's time-out";
}

// A server whose queue of connections to accept is full answers a local connect with EAGAIN:
// the proxy tries again within its connect time instead of failing at once.
TEST(CommServerProxy, AFullAcceptQueueIsWaitedFor)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/s.sock").toStdString();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    ASSERT_LT(waiting.size(), 16u) << "the queue is full";
    // The server catches up after a while and answers whatever then connects.
    std::atomic<bool> stop{false};
    std::thread server([&] {
        ::usleep(300000);
        std::vector<int> accepted;
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 20) == 1) {
                const int client = ::accept(listener, nullptr, nullptr);
                accepted.push_back(client);
                std::uint8_t buffer[256];
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 50) == 1 && ::read(client, buffer, sizeof(buffer)) >= static_cast<ssize_t>(RpcHeaderSize)) {
                    const Bytes reply = replyFrame(RpcMethod::GetVersion, kvr::readBE32(std::span<const std::uint8_t>(buffer, 12), 4),
                                                   {std::int32_t{0}, std::int32_t{kvr::wire::ServerVersion}});
                    [[maybe_unused]] auto n = ::write(client, reply.data(), reply.size());
                }
            }
        }
        for (const int fd : accepted)
            ::close(fd);
    });
    CommServerProxy proxy(ProxyEndpoint{path, {}, 0}, ProxyTimeouts{2000, 1000});
    QElapsedTimer clock;
    clock.start();
    std::int32_t version = 0;
    EXPECT_EQ(proxy.GetVersion(version), HrOk);
    EXPECT_EQ(version, kvr::wire::ServerVersion);
    EXPECT_GE(clock.elapsed(), 250) << "it waited for the server";
    stop = true;
    server.join();
    for (const int fd : waiting)
        ::close(fd);
    ::close(listener);
}

// The server checks who its clients are, and the client who its server is: a socket served by a
// program of another user is refused as it is reached, before anything is sent, with a sentence
// that names it; one of this user's is taken, and its server's process is known.
TEST(CommServerProxy, OnlyAServerOfThisUserIsTaken)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + "/rurez.sock").toStdString();
    const int listener = kvr::testsupport::MakeSocket(path);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    {
        CommServerProxy proxy(ProxyEndpoint{path, {}, 0});
        EXPECT_TRUE(proxy.connectToServer());
        EXPECT_EQ(proxy.refusal(), "");
        EXPECT_EQ(proxy.peerPid(), ::getpid());
    }
    ::close(listener);
    ::unlink(path.c_str());

    if (const std::string reason = kvr::testsupport::NoOtherUserReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // The socket's server is whoever listens on it.
    const int foreign = kvr::testsupport::MakeSocket(path);
    ASSERT_GE(foreign, 0);
    {
        kvr::testsupport::AsOtherUser other;
        ASSERT_TRUE(other.Active);
        ASSERT_EQ(::listen(foreign, 4), 0);
    }
    CommServerProxy proxy(ProxyEndpoint{path, {}, 0});
    EXPECT_FALSE(proxy.connectToServer());
    EXPECT_EQ(proxy.refusal(), "\"" + path + "\" is served by a program of another user (user number " +
                                   std::to_string(kvr::testsupport::OtherUid) + ").");
    std::int32_t version = 0;
    EXPECT_EQ(proxy.GetVersion(version), HrServerUnavailable);
    // Each connection it made was closed unread.
    ::fcntl(foreign, F_SETFL, O_NONBLOCK);
    int connections = 0;
    for (int client; (client = ::accept(foreign, nullptr, nullptr)) >= 0; ++connections) {
        char byte = 0;
        EXPECT_EQ(::read(client, &byte, 1), 0) << "nothing was sent";
        ::close(client);
    }
    EXPECT_GE(connections, 1);
    ::close(foreign);
}

// The socket's owner and its folder are looked at before the proxy connects: a socket of another
// user, in a folder that others may write or in one that is no folder of this user's, is refused
// with words that name it, and no connection is ever made to it.
TEST(CommServerProxy, ASocketOfAnotherUserIsNeverConnectedTo)
{
    const struct {
        const char* what;
        mode_t folderMode;
        long long owner; // whose socket it must be; -1 this user's
        const char* words; // after the socket's quoted name
    } cases[] = {
        {"another user's socket", 0700, static_cast<long long>(::geteuid()) + 1, " belongs to another user (user number "},
        {"a folder open to everybody", 0777, -1, " is not used: "},
        {"a folder open to its group", 0770, -1, " is not used: "},
    };
    // The group has other members, whatever this machine's groups are.
    const kvr::testsupport::ScopedAccounts accounts(kvr::testsupport::ScopedAccounts::SharedGroups(),
                                                    {kvr::testsupport::ScopedAccounts::Me()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string folder = (dir.path() + "/run").toStdString();
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/rurez.sock";
        const int listener = kvr::testsupport::MakeSocket(path);
        ASSERT_GE(listener, 0);
        ASSERT_EQ(::listen(listener, 16), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        ProxyEndpoint endpoint{path, {}, 0};
        endpoint.socketOwner = c.owner;
        CommServerProxy proxy(endpoint);
        EXPECT_FALSE(proxy.connectToServer());
        EXPECT_EQ(proxy.refusal().rfind("\"" + path + "\"" + c.words, 0), 0u) << proxy.refusal();
        std::int32_t version = 0;
        EXPECT_EQ(proxy.GetVersion(version), HrServerUnavailable);
        ::fcntl(listener, F_SETFL, O_NONBLOCK);
        const int accepted = ::accept(listener, nullptr, nullptr);
        EXPECT_LT(accepted, 0) << "connected to before it was refused";
        if (accepted >= 0)
            ::close(accepted);
        ::close(listener);
    }
}

TEST(CommServerProxy, NoServerAtAllAnswersAtOnce)
{
    QTemporaryDir dir;
    // Times to connect and to call far beyond the bound: a proxy that waited for either fails.
    CommServerProxy proxy(ProxyEndpoint{(dir.path() + "/none.sock").toStdString(), {}, 0}, ProxyTimeouts{20000, 20000});
    QElapsedTimer clock;
    clock.start();
    Bytes b;
    std::int32_t result = 0;
    EXPECT_EQ(proxy.ReadBlock2(1, b, result), HrServerUnavailable);
    EXPECT_LT(clock.elapsed(), 10000);
}

} // namespace

// Anyone can create the server's name in the shared temporary folder before the user's server
// does; then the server and the program meet in a private folder instead, and say why.
TEST(ServerFolder, ANameTakenInTheSharedFolderMovesToAPrivateOne)
{
    QTemporaryDir tmp;
    QTemporaryDir home;
    kvr::testsupport::ScopedEnv env;
    env.unset("KVR_RUREZ_DIR");
    env.unset("XDG_RUNTIME_DIR");
    env.set("TMPDIR", tmp.path().toStdString());
    env.set("HOME", home.path().toStdString());
    const std::string shared = tmp.path().toStdString() + "/kvr-" + std::to_string(::getuid());
    const std::string fallback = home.path().toStdString() + "/.cache/kvr-rurez";

    struct Case {
        const char* what;
        std::function<void()> make;
        bool taken;
    };
    const Case cases[] = {
        {"nothing there yet", [] {}, false},
        {"our own folder", [&] { ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0); }, false},
        {"our own folder that others may write",
         [&] { ASSERT_TRUE(::mkdir(shared.c_str(), 0700) == 0 && ::chmod(shared.c_str(), 0777) == 0); }, true},
        {"a link to elsewhere", [&] { ASSERT_EQ(::symlink(home.path().toUtf8().constData(), shared.c_str()), 0); }, true},
        {"a file", [&] { ::close(::open(shared.c_str(), O_CREAT | O_WRONLY, 0600)); }, true},
        {"another user's folder",
         [&] {
             ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
             if (::chown(shared.c_str(), ::getuid() + 1, static_cast<gid_t>(-1)) != 0)
                 GTEST_SKIP() << "only root can hand a folder to another user";
         },
         true},
    };
    for (const Case& c : cases) {
        ::rmdir(shared.c_str());
        ::unlink(shared.c_str());
        c.make();
        if (::testing::Test::IsSkipped())
            return;
        EXPECT_EQ(defaultServerFolder(), c.taken ? fallback : shared) << c.what;
        EXPECT_EQ(serverFolderNotice().empty(), !c.taken) << c.what;
    }
    EXPECT_NE(serverFolderNotice().find(shared), std::string::npos);

    // An explicit folder is never second-guessed.
    env.set("KVR_RUREZ_DIR", "/somewhere/given");
    EXPECT_EQ(defaultServerFolder(), "/somewhere/given");
    EXPECT_EQ(serverFolderNotice(), "");
}
