#pragma once
// A slow server for a test: a local socket that passes each connection on to the real server's
// socket and holds every piece of the server's answers back before handing it on, as a server on
// a loaded machine answers late. What the client writes goes on at once.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/sendall.h"

class LateRelay {
public:
    // Each piece waits the next of DelaysMs (taken in turn) from when it came, and never passes
    // the one before it.
    LateRelay(std::string ServerSocket, std::string Path, std::vector<int> DelaysMs)
        : server_(std::move(ServerSocket)), path_(std::move(Path)), delays_(std::move(DelaysMs))
    {
        ::unlink(path_.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(path_);
        if (listen_ < 0 || delays_.empty() || path_.size() >= sizeof(address.sun_path) ||
            ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listen_, 8) != 0)
            return;
        ok_ = true;
        accepting_ = std::thread([this] { Accept(); });
    }
    ~LateRelay()
    {
        stop_ = true;
        if (accepting_.joinable())
            accepting_.join();
        for (std::thread& t : connections_)
            t.join();
        if (listen_ >= 0)
            ::close(listen_);
        ::unlink(path_.c_str());
    }
    LateRelay(const LateRelay&) = delete;
    LateRelay& operator=(const LateRelay&) = delete;

    bool Ok() const { return ok_; }
    // From now on nothing is held back, neither what waits nor what comes.
    void Hurry() { hurry_ = true; }
    const std::string& Path() const { return path_; }

private:
    using Clock = std::chrono::steady_clock;

    static sockaddr_un Address(const std::string& Path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, Path.c_str(), sizeof(address.sun_path) - 1);
        return address;
    }

    void Accept()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                connections_.emplace_back([this, client] { Pass(client); });
        }
    }

    void Pass(int Client)
    {
        const int up = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(server_);
        std::deque<std::pair<Clock::time_point, std::vector<std::uint8_t>>> held;
        bool upOpen = up >= 0 && ::connect(up, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        std::uint8_t buffer[16384];
        bool clientOpen = true;
        while (!stop_ && clientOpen && (upOpen || !held.empty())) {
            int waitMs = 20;
            if (!held.empty()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(held.front().first - Clock::now()).count();
                waitMs = static_cast<int>(std::clamp<long long>(left, 0, 20));
            }
            pollfd p[2] = {{Client, POLLIN, 0}, {upOpen ? up : -1, POLLIN, 0}};
            ::poll(p, 2, waitMs);
            if (p[0].revents != 0) {
                const ssize_t n = ::recv(Client, buffer, sizeof(buffer), 0);
                if (n <= 0 || !upOpen || !SendAll(up, buffer, static_cast<std::size_t>(n)))
                    break;
            }
            if (p[1].revents != 0) {
                const ssize_t n = ::recv(up, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    upOpen = false;
                } else {
                    auto due = Clock::now() + std::chrono::milliseconds(hurry_ ? 0 : delays_[next_++ % delays_.size()]);
                    if (!held.empty())
                        due = std::max(due, held.back().first);
                    held.emplace_back(due, std::vector<std::uint8_t>(buffer, buffer + n));
                }
            }
            while (!held.empty() && (hurry_ || held.front().first <= Clock::now())) {
                clientOpen = clientOpen && SendAll(Client, held.front().second.data(), held.front().second.size());
                held.pop_front();
            }
        }
        if (up >= 0)
            ::close(up);
        ::close(Client);
    }

    std::string server_;
    std::string path_;
    std::vector<int> delays_;
    std::atomic<std::size_t> next_{0};
    int listen_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hurry_{false};
    std::thread accepting_;
    std::vector<std::thread> connections_;
};
