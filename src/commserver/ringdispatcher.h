#pragma once
// An event loop that waits on the kernel's completion ring instead of polling descriptors. A
// socket read through receive() arrives with the wake-up itself: the server and the emulator,
// which answer thousands of small blocks a second, wait and read in one system call where a
// polling loop needs two. Socket notifiers, timers and posted events behave as in Qt's own
// loop, so every other object of those programs runs on it unchanged.

#include <QAbstractEventDispatcher>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

struct io_uring_sqe;
struct io_uring_cqe;

namespace kvr::commserver {

// Made on the thread it serves: only that thread hands work to its ring.
class RingDispatcher final : public QAbstractEventDispatcher {
public:
    // Null where the kernel offers no ring (too old, or refused to this process).
    static RingDispatcher* create();
    // The current thread's loop when it is one of these; else null.
    static RingDispatcher* current();
    ~RingDispatcher() override;

    // What one receive gave: bytes (result > 0), the peer's close (0) or an error (-errno).
    using Received = std::function<void(long result, std::span<const std::uint8_t> bytes)>;
    // One receive on the socket fd (of up to 16 KiB), reported from the loop; a caller that wants
    // more asks again. The bytes are the loop's until done returns.
    std::uint64_t receive(int fd, Received done);
    // done is not called after this. Called before the socket is closed, it lets the socket go
    // at once.
    void cancel(std::uint64_t operation);

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Ring;
    struct Operation {
        enum class Kind { Notifier, Receive, Wake } kind;
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        Received done;
        std::unique_ptr<std::uint8_t[]> buffer;
        std::size_t capacity = 0;
        bool inFlight = false; // submitted, its completion not seen yet
        bool live = true;      // false once cancelled
    };
    struct Timer {
        int id;
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
        Clock::time_point due;
        bool active; // its handler runs
    };
    struct Completion {
        std::uint64_t operation;
        long result;
    };

    explicit RingDispatcher(std::unique_ptr<Ring> ring);
    io_uring_sqe* nextEntry();
    void submit(std::uint64_t id, Operation& op);
    void forget(std::uint64_t id);
    // Hands entries to the kernel and, when wait, sleeps until one completes or until; with
    // collect, what has completed is finished without waiting.
    void enter(bool wait, const Clock::time_point* until, bool collect = false);
    void reap();
    bool deliver(const Completion& completion);
    bool fireTimers();
    const Timer* nextTimer() const;

    std::unique_ptr<Ring> ring_;
    unsigned unsubmitted_ = 0;
    std::uint64_t nextOperation_ = 1;
    std::unordered_map<std::uint64_t, Operation> operations_;
    std::unordered_map<QSocketNotifier*, std::uint64_t> notifiers_;
    std::vector<Completion> ready_; // reaped, not delivered yet (in order)
    std::vector<Timer> timers_;
    std::vector<std::unique_ptr<std::uint8_t[]>> spareBuffers_;
    int wakeFd_ = -1;
    std::uint64_t wakeOperation_ = 0;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> interrupted_{false};
};

// For a program that serves sockets, before its application object exists: the completion loop
// where the kernel has one, else Qt's plain polling loop (never the desktop's, which wakes itself
// twice for every socket write).
void installServingLoop();

} // namespace kvr::commserver
