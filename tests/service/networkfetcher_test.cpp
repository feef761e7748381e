// The HTTP client of the factory test run against a small in-process server.

#include "service/factorytest/networkfetcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <ctime>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using kvr::service::NetworkFetcher;

// Answers by request path: /crlf and /lf with 200 and a text, /huge with an endless body,
// /silent never, anything else 404.
class StubServer {
public:
    StubServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Answer(s); });
        });
    }
    std::string Url(const char* Path) const { return "http://127.0.0.1:" + std::to_string(server.serverPort()) + Path; }

private:
    void Answer(QTcpSocket* S)
    {
        const QByteArray request = S->readAll();
        const QByteArray path = request.split(' ').value(1);
        if (path == "/silent")
            return;
        if (path == "/huge") {
            S->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            const QByteArray chunk(64 * 1024, 'x');
            for (int i = 0; i < 80; ++i)
                S->write(chunk);
            return;
        }
        QByteArray body;
        QByteArray head = "HTTP/1.1 200 OK";
        if (path == "/crlf")
            body = "line 1\r\nline 2\r\n";
        else if (path == "/lf")
            body = "line 1\nline 2\n";
        else
            head = "HTTP/1.1 404 Not Found";
        S->write(head + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        S->disconnectFromHost();
    }

    QTcpServer server;
};

int WaitForState(NetworkFetcher& F, int Ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (F.State() == 0 && t.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return F.State();
}

// A port of 127.0.0.1 that refuses connections: bound but not listening, so that no other
// program can take it while the test runs.
class RefusingPort {
public:
    RefusingPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int port_ = 0;
};

TEST(NetworkFetcher, MapsAnswersToStates)
{
    StubServer stub;
    const RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.port()) + "/x";

    struct Case {
        std::string Url;
        int State;
        std::string Body;
        std::string Failure; // of state 2: what the protocol window tells
    };
    const Case cases[] = {
        {stub.Url("/crlf"), 1, "line 1\r\nline 2\r\n", ""},
        {stub.Url("/lf"), 1, "line 1\nline 2\n", ""},
        {stub.Url("/7300/00/log00987.txt"), 2, "", "HTTP status 404"},
        {stub.Url("/huge"), 2, "", "the protocol is larger than 4 MiB"},
        {refused, 4, "", ""},
        {"http://no-such-host.invalid/x", 4, "", ""},
    };
    NetworkFetcher f;
    for (const Case& c : cases) {
        f.Get(c.Url);
        EXPECT_EQ(WaitForState(f), c.State) << c.Url;
        EXPECT_EQ(f.Body(), c.Body) << c.Url;
        if (c.State != 4) {
            EXPECT_EQ(f.Failure(), c.Failure) << c.Url;
        }
    }
}

TEST(NetworkFetcher, ASilentServerStaysWaitingUntilAborted)
{
    StubServer stub;
    NetworkFetcher f;
    f.Get(stub.Url("/silent"));
    EXPECT_EQ(WaitForState(f, 300), 0);
    f.Abort();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.State(), 0) << "the run sets the time-out itself";
    // The fetcher takes the next request afterwards.
    f.Get(stub.Url("/lf"));
    EXPECT_EQ(WaitForState(f), 1);
}

// The wait ends with the reply, not at its deadline, and a silent server costs no processor time
// while the wait runs out.
TEST(NetworkFetcher, WaitsIdleForTheReply)
{
    StubServer stub;
    NetworkFetcher f;
    QElapsedTimer t;
    t.start();
    f.Get(stub.Url("/lf"));
    f.Wait(20000);
    EXPECT_EQ(f.State(), 1);
    EXPECT_LT(t.elapsed(), 10000);

    f.Get(stub.Url("/silent"));
    const std::clock_t cpu = std::clock();
    t.restart();
    f.Wait(400);
    EXPECT_EQ(f.State(), 0);
    EXPECT_GE(t.elapsed(), 390);
    EXPECT_LT(double(std::clock() - cpu) / CLOCKS_PER_SEC, 0.2) << "the wait sleeps";
    f.Abort();
}

} // namespace
