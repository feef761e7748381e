#pragma once
// A device on a slow line, played on loopback by a thread of the test: it listens on 127.0.0.1,
// takes what each connection sends at a set rate and, given the port of a device behind it,
// passes that on to it and its answers back at once. Every wait is bounded; the destructor
// stops the thread and closes everything.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/sendall.h"

class SlowLine {
public:
    // How a connection from the sender ended.
    enum class Ending { Open, Closed, Reset };

    // receiveBuffer: the kernel's receive buffer of each connection (0: the system's default);
    // forwardAddress and forwardPort: the device behind, if any (a loopback address).
    SlowLine(int bytesPerSecond, int receiveBuffer, const char* forwardAddress = nullptr, int forwardPort = 0)
        : rate_(bytesPerSecond), forwardPort_(forwardPort)
    {
        if (forwardAddress)
            ::inet_pton(AF_INET, forwardAddress, &forwardAddress_);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) // inherited by the accepted connections
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~SlowLine()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (const Connection& c : connections_) {
            for (int fd : {c.fd, c.forward})
                if (fd >= 0)
                    ::close(fd);
        }
        if (listener_ >= 0)
            ::close(listener_);
    }

    SlowLine(const SlowLine&) = delete;
    SlowLine& operator=(const SlowLine&) = delete;

    int port() const { return port_; }
    void setRate(int bytesPerSecond) { rate_ = bytesPerSecond; }
    std::uint64_t bytesTaken() const { return taken_; }
    // The kernel's receive buffer of the first connection, as the kernel sized it.
    int receiveBuffer() const
    {
        std::lock_guard lock(mutex_);
        int size = 0;
        socklen_t length = sizeof size;
        if (connections_.empty() || ::getsockopt(connections_.front().fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
            return 0;
        return size;
    }
    // How each connection so far ended, oldest first.
    std::vector<Ending> endings() const
    {
        std::lock_guard lock(mutex_);
        std::vector<Ending> result;
        for (const Connection& c : connections_)
            result.push_back(c.ending);
        return result;
    }

private:
    struct Connection {
        int fd = -1;
        int forward = -1; // to the device behind
        std::chrono::steady_clock::time_point since;
        std::uint64_t taken = 0;
        Ending ending = Ending::Open;
    };

    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    void accept()
    {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        Connection c{fd, -1, std::chrono::steady_clock::now()};
        if (forwardPort_ != 0) {
            c.forward = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in behind = loopback(forwardPort_);
            behind.sin_addr = forwardAddress_;
            if (::connect(c.forward, reinterpret_cast<const sockaddr*>(&behind), sizeof behind) != 0) {
                // The device behind is gone: the line is closed, as the device would refuse it.
                ::close(c.forward);
                ::close(fd);
                return;
            }
        }
        std::lock_guard lock(mutex_);
        connections_.push_back(c);
    }

    void end(Connection& c, Ending how)
    {
        std::lock_guard lock(mutex_);
        c.ending = how;
        if (c.forward >= 0)
            ::close(std::exchange(c.forward, -1));
    }

    // Takes what the rate allows by now.
    void take(Connection& c)
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.since).count();
        const auto allowed = static_cast<std::uint64_t>(seconds * rate_);
        if (allowed <= c.taken)
            return;
        std::uint8_t buffer[65536];
        const std::size_t want = std::min<std::uint64_t>(allowed - c.taken, sizeof buffer);
        const ssize_t n = ::recv(c.fd, buffer, want, MSG_DONTWAIT);
        if (n > 0) {
            c.taken += static_cast<std::uint64_t>(n);
            taken_ += static_cast<std::uint64_t>(n);
            if (c.forward >= 0)
                SendAll(c.forward, buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            end(c, Ending::Closed);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            end(c, errno == ECONNRESET ? Ending::Reset : Ending::Closed);
        }
    }

    // Answers of the device behind go back at once.
    void answer(Connection& c)
    {
        std::uint8_t buffer[16384];
        const ssize_t n = ::recv(c.forward, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            SendAll(c.fd, buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            ::shutdown(c.fd, SHUT_WR);
    }

    void run()
    {
        while (!stop_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            {
                std::lock_guard lock(mutex_);
                for (const Connection& c : connections_) {
                    if (c.ending == Ending::Open && c.forward >= 0)
                        watched.push_back({c.forward, POLLIN, 0});
                }
            }
            ::poll(watched.data(), watched.size(), 2);
            if (watched[0].revents & POLLIN)
                accept();
            for (Connection& c : connections_) {
                if (c.ending != Ending::Open)
                    continue;
                take(c);
                if (c.ending == Ending::Open && c.forward >= 0)
                    answer(c);
            }
        }
    }

    std::atomic<int> rate_;
    std::atomic<std::uint64_t> taken_{0};
    std::atomic<bool> stop_{false};
    int forwardPort_ = 0;
    in_addr forwardAddress_{};
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Connection> connections_; // changed by the thread only, under the lock
    std::thread thread_;
};
