/*
 * Runs a Qt thread's event loop on a Linux io_uring ring. Socket notifiers become one-shot poll
 * requests, socket receives become kernel-side reads into pooled buffers, and wake-ups from other
 * threads arrive through an eventfd polled on the same ring. Each request is an Operation keyed by
 * a 64-bit id that travels as the completion's user_data. reap moves finished completions into
 * ready_, and processEvents delivers them after posted events, then fires the due timers kept
 * here. An operation forgotten while the kernel still holds it is marked not live and cancelled,
 * and is freed only when its completion is reaped, so the kernel never writes into freed memory.
 */
#include "commserver/ringdispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <linux/io_uring.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvr::commserver {

namespace {

// Up to 256 entries wait between enters, and nextEntry flushes when the queue is full. The
// completion queue is sixteen times larger, so many receives and polls can finish between reaps.
constexpr unsigned SubmissionEntries = 256;
constexpr unsigned CompletionEntries = 4096;
// Each receive takes at most this many bytes; its buffer is recycled through spareBuffers_.
constexpr std::size_t ReceiveBytes = 16384;
// Cancel requests carry this id and reap skips them, so no operation may be given id 0.
constexpr std::uint64_t NoOperation = 0; // completions nobody waits for (cancellations)

// Makes the raw system call and returns the ring descriptor, or -1 with errno set.
int ringSetup(unsigned entries, io_uring_params& params)
{
    return static_cast<int>(::syscall(__NR_io_uring_setup, entries, &params));
}

// submit is how many new entries the kernel should take and wait is how many completions to wait
// for; it returns the count taken, or -1 with errno set.
int ringEnter(int fd, unsigned submit, unsigned wait, unsigned flags, void* arg, std::size_t argSize)
{
    return static_cast<int>(::syscall(__NR_io_uring_enter, fd, submit, wait, flags, arg, argSize));
}

// POLLPRI stands for exceptional (out-of-band) data; the last return is reached only for a value
// outside the enum.
short pollEvents(QSocketNotifier::Type type)
{
    switch (type) {
    case QSocketNotifier::Read:
        return POLLIN;
    case QSocketNotifier::Write:
        return POLLOUT;
    case QSocketNotifier::Exception:
        return POLLPRI;
    }
    return POLLIN;
}

} // namespace

// The shared memory of one ring: the submission and completion queues as the kernel maps them.
struct RingDispatcher::Ring {
    // The -1 and MAP_FAILED starting values let the destructor release only what setUp obtained,
    // so a ring that failed halfway is still freed.
    int fd = -1;
    void* queues = MAP_FAILED;
    std::size_t queuesBytes = 0;
    void* entries = MAP_FAILED;
    std::size_t entriesBytes = 0;
    // These point into the shared mapping; the kernel moves sqHead and cqTail, this thread moves
    // sqTail and cqHead, and each is read with atomics.
    unsigned* sqHead = nullptr;
    unsigned* sqTail = nullptr;
    unsigned* sqFlags = nullptr;
    unsigned sqMask = 0;
    unsigned sqSize = 0;
    io_uring_sqe* sqes = nullptr;
    unsigned* cqHead = nullptr;
    unsigned* cqTail = nullptr;
    unsigned cqMask = 0;
    io_uring_cqe* cqes = nullptr;

    ~Ring()
    {
        if (entries != MAP_FAILED)
            ::munmap(entries, entriesBytes);
        if (queues != MAP_FAILED)
            ::munmap(queues, queuesBytes);
        if (fd >= 0)
            ::close(fd);
    }

    bool setUp()
    {
        // Completions are finished on this thread when it asks for them, and the kernel wakes it
        // as it wakes a blocking read; it says in the queue's flags when it holds some. Older
        // kernels finish them as they come.
        io_uring_params params{};
        // Only EINVAL, which older kernels give for unknown flags, leads to the retry with CQSIZE
        // alone; any other error fails setup, and create returns nullptr.
        params.flags = IORING_SETUP_CQSIZE | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
        params.cq_entries = CompletionEntries;
        fd = ringSetup(SubmissionEntries, params);
        if (fd < 0 && errno == EINVAL) {
            params = {};
            params.flags = IORING_SETUP_CQSIZE;
            params.cq_entries = CompletionEntries;
            fd = ringSetup(SubmissionEntries, params);
        }
        if (fd < 0)
            return false;
        // One mapping for both queues, time-outs on the wait, and socket reads that wait for
        // data inside the kernel.
        constexpr unsigned Needed = IORING_FEAT_SINGLE_MMAP | IORING_FEAT_NODROP | IORING_FEAT_EXT_ARG | IORING_FEAT_FAST_POLL;
        // Without any one of these features the ring is refused, and the destructor unmaps nothing
        // and closes the descriptor.
        if ((params.features & Needed) != Needed)
            return false;
        // With a single mapping both queues live in one region, so its size is whichever queue
        // ends later.
        queuesBytes = std::max<std::size_t>(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                                            params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
        queues = ::mmap(nullptr, queuesBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQ_RING);
        entriesBytes = params.sq_entries * sizeof(io_uring_sqe);
        entries = ::mmap(nullptr, entriesBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES);
        if (queues == MAP_FAILED || entries == MAP_FAILED)
            return false;
        auto* base = static_cast<char*>(queues);
        sqHead = reinterpret_cast<unsigned*>(base + params.sq_off.head);
        sqTail = reinterpret_cast<unsigned*>(base + params.sq_off.tail);
        sqFlags = reinterpret_cast<unsigned*>(base + params.sq_off.flags);
        sqMask = *reinterpret_cast<unsigned*>(base + params.sq_off.ring_mask);
        sqSize = params.sq_entries;
        auto* array = reinterpret_cast<unsigned*>(base + params.sq_off.array);
        // With the identity array, nextEntry can fill sqes[tail & mask] directly, with no index to
        // write.
        for (unsigned i = 0; i < params.sq_entries; ++i)
            array[i] = i; // entry i always sits in slot i
        sqes = static_cast<io_uring_sqe*>(entries);
        cqHead = reinterpret_cast<unsigned*>(base + params.cq_off.head);
        cqTail = reinterpret_cast<unsigned*>(base + params.cq_off.tail);
        cqMask = *reinterpret_cast<unsigned*>(base + params.cq_off.ring_mask);
        cqes = reinterpret_cast<io_uring_cqe*>(base + params.cq_off.cqes);
        return true;
    }
};

// Returns an owning pointer, or nullptr when the ring or the eventfd cannot be made.
RingDispatcher* RingDispatcher::create()
{
    auto ring = std::make_unique<Ring>();
    if (!ring->setUp())
        return nullptr;
    auto* dispatcher = new RingDispatcher(std::move(ring));
    if (dispatcher->wakeFd_ < 0) {
        delete dispatcher;
        return nullptr;
    }
    return dispatcher;
}

RingDispatcher* RingDispatcher::current()
{
    return dynamic_cast<RingDispatcher*>(QAbstractEventDispatcher::instance());
}

RingDispatcher::RingDispatcher(std::unique_ptr<Ring> ring) : ring_(std::move(ring))
{
    // The wake poll is armed at once, so a wakeUp made before the first loop turn is still seen.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        return;
    wakeOperation_ = nextOperation_++;
    Operation& wake = operations_[wakeOperation_];
    wake.kind = Operation::Kind::Wake;
    wake.fd = wakeFd_;
    submit(wakeOperation_, wake);
}

// Each in-flight operation is cancelled. Then up to 50 rounds of at most 20 ms, about one second
// in all, wait for their completions; reap frees each one through forget.
RingDispatcher::~RingDispatcher()
{
    // The kernel lets go of every buffer before it is freed.
    std::vector<std::uint64_t> inFlight;
    for (const auto& [id, op] : operations_)
        if (op.inFlight)
            inFlight.push_back(id);
    for (const std::uint64_t id : inFlight)
        forget(id);
    for (int round = 0; round < 50; ++round) {
        const bool anyInFlight = std::any_of(operations_.begin(), operations_.end(), [](const auto& entry) { return entry.second.inFlight; });
        if (!anyInFlight)
            break;
        const auto until = Clock::now() + std::chrono::milliseconds(20);
        enter(true, &until);
        reap();
    }
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

io_uring_sqe* RingDispatcher::nextEntry()
{
    // The unsigned difference survives wrap-around: with tail 300 and head 44 it is 256, so the
    // queue is full and must first be flushed.
    const unsigned tail = *ring_->sqTail;
    // Full: what is there goes to the kernel first. It takes entries as long as its completion
    // queue has room, which reaping makes.
    while (tail - __atomic_load_n(ring_->sqHead, __ATOMIC_ACQUIRE) >= ring_->sqSize) {
        enter(false, nullptr);
        reap();
    }
    io_uring_sqe* sqe = &ring_->sqes[tail & ring_->sqMask];
    std::memset(sqe, 0, sizeof(*sqe));
    // The tail is published before the caller fills the entry; see submit for why this holds.
    __atomic_store_n(ring_->sqTail, tail + 1, __ATOMIC_RELEASE);
    // Counts entries the next enter must hand to the kernel.
    ++unsubmitted_;
    return sqe;
}

void RingDispatcher::submit(std::uint64_t id, Operation& op)
{
    // nextEntry has published the entry already; the kernel reads entries only inside enter,
    // which runs on this thread, so it sees it filled.
    io_uring_sqe* sqe = nextEntry();
    sqe->fd = op.fd;
    sqe->user_data = id;
    switch (op.kind) {
    case Operation::Kind::Receive:
        sqe->opcode = IORING_OP_RECV;
        sqe->addr = reinterpret_cast<std::uintptr_t>(op.buffer.get());
        sqe->len = static_cast<std::uint32_t>(op.capacity);
        break;
    case Operation::Kind::Notifier:
        sqe->opcode = IORING_OP_POLL_ADD;
        sqe->poll32_events = static_cast<std::uint32_t>(pollEvents(op.notifier->type()));
        break;
    case Operation::Kind::Wake:
        sqe->opcode = IORING_OP_POLL_ADD;
        sqe->poll32_events = POLLIN;
        break;
    }
    // This stays true until reap sees the completion; while it holds, the buffer and the entry
    // must stay.
    op.inFlight = true;
}

void RingDispatcher::forget(std::uint64_t id)
{
    const auto it = operations_.find(id);
    if (it == operations_.end())
        return;
    Operation& op = it->second;
    // Nothing of this operation is in the kernel, so it is erased now and its buffer goes back to
    // the pool; a completion already in ready_ then finds nothing.
    if (!op.inFlight) {
        if (op.buffer)
            spareBuffers_.push_back(std::move(op.buffer));
        operations_.erase(it);
        return;
    }
    // Its completion still comes, and frees it then; until that the kernel may write its buffer.
    op.live = false;
    // Dropping done means no callback can run after a cancel, even when the completion arrives
    // later.
    op.done = nullptr;
    io_uring_sqe* sqe = nextEntry();
    sqe->opcode = IORING_OP_ASYNC_CANCEL;
    sqe->addr = id;
    sqe->user_data = NoOperation;
    // Passing collect makes the kernel run the cancel now rather than at the next wait.
    enter(false, nullptr, true); // the descriptor is let go before its owner closes it
}

void RingDispatcher::enter(bool wait, const Clock::time_point* until, bool collect)
{
    // Completions the kernel holds back until asked, or could not queue for want of room.
    const unsigned held = __atomic_load_n(ring_->sqFlags, __ATOMIC_ACQUIRE) & (IORING_SQ_TASKRUN | IORING_SQ_CQ_OVERFLOW);
    // When completions are held back (deferred task work or an overflow), entering with GETEVENTS
    // releases them even if nothing is to be submitted.
    collect = collect || held != 0;
    if (!wait && !collect && unsubmitted_ == 0)
        return;
    const unsigned submit = unsubmitted_;
    unsubmitted_ = 0;
    int result = 0;
    if (!wait) {
        result = ringEnter(ring_->fd, submit, 0, collect ? IORING_ENTER_GETEVENTS : 0, nullptr, 0);
    } else if (until == nullptr) {
        result = ringEnter(ring_->fd, submit, 1, IORING_ENTER_GETEVENTS, nullptr, 0);
    } else {
        // The remaining time is split into seconds and nanoseconds: 1.5 s left gives {1,
        // 500000000}; a deadline already past gives zero, a poll.
        const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        __kernel_timespec timeout{seconds.count(), std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count()};
        io_uring_getevents_arg arg{};
        // The sigmask pointer stays zero, so the signal mask is not changed; only its size field
        // must be filled.
        arg.sigmask_sz = _NSIG / 8;
        arg.ts = reinterpret_cast<std::uintptr_t>(&timeout);
        result = ringEnter(ring_->fd, submit, 1, IORING_ENTER_GETEVENTS | IORING_ENTER_EXT_ARG, &arg, sizeof(arg));
    }
    // What the kernel did not take (a signal, or memory short) is handed over the next time.
    if (result >= 0 && static_cast<unsigned>(result) < submit)
        unsubmitted_ = submit - static_cast<unsigned>(result);
    else if (result < 0 && errno != ETIME)
        unsubmitted_ = submit;
}

void RingDispatcher::reap()
{
    // Completions between head and tail belong to this thread. Storing the new head frees their
    // slots for the kernel.
    unsigned head = *ring_->cqHead;
    const unsigned tail = __atomic_load_n(ring_->cqTail, __ATOMIC_ACQUIRE);
    for (; head != tail; ++head) {
        const io_uring_cqe& cqe = ring_->cqes[head & ring_->cqMask];
        const std::uint64_t id = cqe.user_data;
        if (id == NoOperation)
            continue;
        const auto it = operations_.find(id);
        if (it == operations_.end())
            continue;
        it->second.inFlight = false;
        // A forgotten operation is freed here; inFlight was cleared first, so forget erases it
        // instead of cancelling again.
        if (!it->second.live) {
            forget(id);
            continue;
        }
        ready_.push_back({id, cqe.res});
    }
    __atomic_store_n(ring_->cqHead, head, __ATOMIC_RELEASE);
}

bool RingDispatcher::deliver(const Completion& completion)
{
    const auto it = operations_.find(completion.operation);
    if (it == operations_.end() || !it->second.live)
        return false;
    Operation& op = it->second;
    switch (op.kind) {
    case Operation::Kind::Wake: {
        // The flag is cleared before the eventfd is drained, so a wakeUp racing with this writes
        // again and is not lost. The poll is rearmed, and a wake alone counts as no handled event.
        wakePending_.store(false);
        std::uint64_t count = 0;
        while (::read(wakeFd_, &count, sizeof(count)) < 0 && errno == EINTR) {
        }
        submit(completion.operation, op);
        return false;
    }
    case Operation::Kind::Receive: {
        // A receive is done once it completes: its buffer stays with this call while done reads
        // it, whatever done starts or cancels meanwhile.
        Received done = std::move(op.done);
        std::unique_ptr<std::uint8_t[]> buffer = std::move(op.buffer);
        operations_.erase(it);
        // An error (negative) or a closed peer (0) gives done an empty span; done tells them apart
        // by the result.
        const std::size_t size = completion.result > 0 ? static_cast<std::size_t>(completion.result) : 0;
        if (done)
            done(completion.result, {buffer.get(), size});
        // The buffer returns to the pool only after done has finished with it.
        spareBuffers_.push_back(std::move(buffer));
        return true;
    }
    case Operation::Kind::Notifier: {
        QSocketNotifier* notifier = op.notifier;
        // The operation stays registered but is not rearmed, so the notifier is silent until it is
        // unregistered.
        if (completion.result < 0 && completion.result != -EINTR) {
            // A descriptor closed under its notifier: it stays quiet, as in Qt's own loop.
            qWarning("QSocketNotifier: Invalid socket %d, disabling...", op.fd);
            return false;
        }
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(notifier, &event);
        // Watched on while it is still registered with this operation: a notifier that reports
        // readiness until it is served, as a polling loop's does.
        const auto again = operations_.find(completion.operation);
        // A poll fires once, so it is rearmed unless the handler unregistered the notifier (its
        // entry is then erased) or already rearmed it.
        if (again != operations_.end() && again->second.live && !again->second.inFlight)
            submit(completion.operation, again->second);
        return true;
    }
    }
    return false;
}

// The returned id is what cancel takes; done receives the kernel's result and the bytes read.
std::uint64_t RingDispatcher::receive(int fd, Received done)
{
    const std::uint64_t id = nextOperation_++;
    Operation& op = operations_[id];
    op.kind = Operation::Kind::Receive;
    op.fd = fd;
    op.done = std::move(done);
    if (!spareBuffers_.empty()) {
        op.buffer = std::move(spareBuffers_.back());
        spareBuffers_.pop_back();
    } else {
        op.buffer = std::make_unique<std::uint8_t[]>(ReceiveBytes);
    }
    op.capacity = ReceiveBytes;
    submit(id, op);
    return id;
}

// After this, done is never called, whether the receive was in the kernel, waiting in ready_, or
// neither.
void RingDispatcher::cancel(std::uint64_t operation)
{
    forget(operation);
}

bool RingDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    interrupted_.store(false);
    emit awake();
    QCoreApplication::sendPostedEvents();

    reap();
    const bool sockets = !(flags & QEventLoop::ExcludeSocketNotifiers);
    // The loop does not block when an interrupt came in or socket completions already wait, so
    // they are delivered this turn.
    bool wait = (flags & QEventLoop::WaitForMoreEvents) && !interrupted_.load() && !(sockets && !ready_.empty());
    const Timer* next = (flags & QEventLoop::X11ExcludeTimers) ? nullptr : nextTimer();
    Clock::time_point until{};
    if (next != nullptr) {
        until = next->due;
        // A timer already due turns the wait into a poll; when timers are excluded or none exist,
        // the wait has no time-out and ends with a completion or a wakeUp.
        if (until <= Clock::now())
            wait = false;
    }
    if (wait)
        emit aboutToBlock();
    enter(wait, next != nullptr ? &until : nullptr);
    reap();

    bool handled = false;
    if (sockets) {
        // Delivered in the order they completed; whatever completes meanwhile waits for the
        // next turn, so one busy socket cannot hold the loop.
        std::vector<Completion> batch;
        batch.swap(ready_);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (interrupted_.load()) {
                // The rest of the batch goes back in front of anything newer, so completions keep
                // their order for the next turn.
                ready_.insert(ready_.begin(), batch.begin() + static_cast<std::ptrdiff_t>(i), batch.end());
                return true;
            }
            handled = deliver(batch[i]) || handled;
        }
    }
    if (!(flags & QEventLoop::X11ExcludeTimers))
        handled = fireTimers() || handled;
    return handled;
}

void RingDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    // A notifier registered twice keeps its one operation.
    if (notifiers_.count(notifier) != 0)
        return;
    const std::uint64_t id = nextOperation_++;
    Operation& op = operations_[id];
    op.kind = Operation::Kind::Notifier;
    op.fd = static_cast<int>(notifier->socket());
    op.notifier = notifier;
    notifiers_[notifier] = id;
    submit(id, op);
}

void RingDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    const auto it = notifiers_.find(notifier);
    if (it == notifiers_.end())
        return;
    const std::uint64_t id = it->second;
    notifiers_.erase(it);
    forget(id);
}

void RingDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    // The first firing comes one interval from now; the timer type is kept only for
    // registeredTimers.
    timers_.push_back({timerId, interval, timerType, object, Clock::now() + std::chrono::milliseconds(interval), false});
}

bool RingDispatcher::unregisterTimer(int timerId)
{
    const auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == timerId; });
    if (it == timers_.end())
        return false;
    timers_.erase(it);
    return true;
}

bool RingDispatcher::unregisterTimers(QObject* object)
{
    const auto before = timers_.size();
    std::erase_if(timers_, [&](const Timer& t) { return t.object == object; });
    return timers_.size() != before;
}

QList<QAbstractEventDispatcher::TimerInfo> RingDispatcher::registeredTimers(QObject* object) const
{
    QList<TimerInfo> list;
    for (const Timer& t : timers_)
        if (t.object == object)
            list.append(TimerInfo(t.id, static_cast<int>(t.interval), t.type));
    return list;
}

int RingDispatcher::remainingTime(int timerId)
{
    for (const Timer& t : timers_) {
        if (t.id == timerId) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - Clock::now());
            // An overdue timer reports 0 and an unknown id -1.
            return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
    }
    return -1;
}

const RingDispatcher::Timer* RingDispatcher::nextTimer() const
{
    const Timer* next = nullptr;
    for (const Timer& t : timers_)
        if (!t.active && (next == nullptr || t.due < next->due))
            next = &t;
    return next;
}

bool RingDispatcher::fireTimers()
{
    // Each timer due now fires once per turn, and not inside its own handler (a handler that
    // runs a loop of its own); timers started meanwhile wait for their time.
    const auto now = Clock::now();
    std::vector<int> due;
    for (const Timer& t : timers_)
        if (!t.active && t.due <= now)
            due.push_back(t.id);
    for (const int id : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
        if (it == timers_.end() || it->active)
            continue;
        const auto interval = std::chrono::milliseconds(it->interval);
        it->due += interval;
        // A handler that ran late does not cause a burst of missed firings: with interval 100, due
        // 1000 and now 1350, due becomes 1100, which is still past, so it moves to 1450.
        if (it->due <= now)
            it->due = now + interval;
        it->active = true;
        QObject* object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        // The timer is looked up again because the handler may have added or removed timers and so
        // moved the vector.
        it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
        if (it != timers_.end())
            it->active = false;
    }
    return !due.empty();
}

void RingDispatcher::wakeUp()
{
    // The exchange lets any thread call this, yet writes the eventfd at most once until deliver
    // clears the flag.
    if (wakePending_.exchange(true))
        return;
    const std::uint64_t one = 1;
    while (::write(wakeFd_, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void RingDispatcher::interrupt()
{
    interrupted_.store(true);
    wakeUp();
}

void installServingLoop()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // When the ring cannot be set up, Qt's own dispatcher stays in place.
    if (RingDispatcher* ring = RingDispatcher::create())
        QCoreApplication::setEventDispatcher(ring);
}

} // namespace kvr::commserver
