#pragma once
// A slow server for a test: a local socket that passes each connection on to the real server's
// socket and holds every piece of the server's answers back before handing it on, as a server on
// a loaded machine answers late. What the client writes goes on at once.
//
// How it holds them back is its shape, which a test may change while it runs: each piece the
// server sends, cut into parts, each part held by the next delay; and, now and then, a stall that
// holds everything (a device reached over a slow link).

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
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/sendall.h"

struct LateShape {
    std::vector<int> DelaysMs{0}; // taken in turn, one for each part
    int Parts = 1;                // a piece of the server's is cut into this many parts (as it allows)
    int StallEveryMs = 0;         // a stall begins this long after the last one began (0: none)
    int StallMs = 0;              // and holds everything that comes meanwhile to its end
};

class LateRelay {
public:
    // Each piece waits the next of DelaysMs (taken in turn) from when it came, and never passes
    // the one before it.
    LateRelay(std::string ServerSocket, std::string Path, std::vector<int> DelaysMs)
        : LateRelay(std::move(ServerSocket), std::move(Path), LateShape{std::move(DelaysMs)})
    {
    }
    LateRelay(std::string ServerSocket, std::string Path, LateShape Shape)
        : server_(std::move(ServerSocket)), path_(std::move(Path)), shape_(std::move(Shape)), stallFrom_(Clock::now())
    {
        ::unlink(path_.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(path_);
        if (listen_ < 0 || shape_.DelaysMs.empty() || path_.size() >= sizeof(address.sun_path) ||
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
    // From now on what comes is held back so.
    void SetShape(LateShape Shape)
    {
        const std::lock_guard<std::mutex> lock(shapeLock_);
        if (Shape.DelaysMs.empty())
            Shape.DelaysMs = {0};
        shape_ = std::move(Shape);
        stallFrom_ = Clock::now();
        hurry_ = false;
    }
    const std::string& Path() const { return path_; }

private:
    using Clock = std::chrono::steady_clock;
    using Held = std::deque<std::pair<Clock::time_point, std::vector<std::uint8_t>>>;

    // Cuts a piece of the server's into its parts and gives each the time it goes on.
    void Hold(Held& held, const std::uint8_t* data, std::size_t size)
    {
        const std::lock_guard<std::mutex> lock(shapeLock_);
        const auto now = Clock::now();
        auto from = now;
        if (shape_.StallEveryMs > 0 && shape_.StallMs > 0) {
            const auto every = std::chrono::milliseconds(shape_.StallEveryMs);
            while (now >= stallFrom_ + every)
                stallFrom_ += every;
            // Within the stall that began last: held to its end.
            if (now >= stallFrom_ && now < stallFrom_ + std::chrono::milliseconds(shape_.StallMs))
                from = stallFrom_ + std::chrono::milliseconds(shape_.StallMs);
        }
        const std::size_t parts = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(shape_.Parts, 1)), 1, size);
        std::size_t at = 0;
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t length = part + 1 == parts ? size - at : size / parts;
            const int delay = hurry_ ? 0 : shape_.DelaysMs[next_++ % shape_.DelaysMs.size()];
            auto due = (hurry_ ? now : from) + std::chrono::milliseconds(delay);
            if (!held.empty())
                due = std::max(due, held.back().first);
            held.emplace_back(due, std::vector<std::uint8_t>(data + at, data + at + length));
            at += length;
        }
    }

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
        Held held;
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
                if (n <= 0)
                    upOpen = false;
                else
                    Hold(held, buffer, static_cast<std::size_t>(n));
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
    std::mutex shapeLock_;
    LateShape shape_;
    Clock::time_point stallFrom_;
    std::size_t next_ = 0;
    int listen_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hurry_{false};
    std::thread accepting_;
    std::vector<std::thread> connections_;
};
