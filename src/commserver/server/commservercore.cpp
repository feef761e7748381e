/*
 * Serves the RPC calls that clients make on handles. Each handle's Client holds one device link
 * and three queues: blocks from the device, and datagrams in the older and the newer UDP format;
 * all queued bytes are counted against one shared bound. call refuses handles owned by another
 * connection and then dispatches by method. Frames from a link go straight to the oldest waiting
 * read or else into the block queue. Received datagrams go to every handle's UDP queues and into
 * two collections of the newest record per device, which the broadcast reads and open-by-address
 * consult. Waiting reads share one timer, and onQueueNotice tells an owner which queues may hold
 * data.
 */
#include "commserver/server/commservercore.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

#include "commserver/server/knowndeviceprobe.h"
#include "commserver/server/pinger.h"
#include "commserver/server/serverlog.h"
#include "diagnostics/platform.h"
#include "commserver/server/udphub.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/blockstream.h"
#include "kvrdata/deviceaddr.h"
#include "kvrdata/udpmsgv6.h"

#if defined(__SANITIZE_ADDRESS__)
// Comes from the address sanitizer's runtime when the build uses it; giveBackMemory calls it in
// place of malloc_trim.
extern "C" void __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kvr::commserver {

namespace {

// The HRESULT stays HrOk even when the result reports a failure, so callers look at the method
// result to learn the outcome.
RpcReply reply(std::int32_t result) { return RpcReply{HrOk, {result}}; }
RpcReply replyBytes(Bytes bytes, std::int32_t result) { return RpcReply{HrOk, {std::move(bytes), result}}; }

// What one queued entry costs beyond its bytes: its place in the queue, the shared buffer's
// header and the allocator's own share of both allocations.
constexpr std::size_t EntryOverhead = 96;

// The answer of a call on another connection's handle: as for a handle that does not exist.
RpcReply refusedHandle(RpcMethod method)
{
    // outputs describes what the method returns. A method whose first output is bytes ('b') gets
    // an empty byte array along with the result; any other method gets the result alone.
    const RpcMethodInfo* info = rpcMethodInfo(static_cast<std::uint8_t>(method));
    // GetLinkBacklog answers with a count and a result, so its count is given as 0.
    if (method == RpcMethod::GetLinkBacklog)
        return RpcReply{HrOk, {0, ResultNotConnected}};
    return info->outputs[0] == 'b' ? replyBytes({}, ResultNotConnected) : reply(ResultNotConnected);
}

// The methods that work on the caller's handle (the broadcast collections take 0 for it, and
// the status and known-device methods keep nothing per handle).
bool usesHandle(RpcMethod method)
{
    switch (method) {
    case RpcMethod::CloseConnection:
    case RpcMethod::OpenSerialConnection:
    case RpcMethod::OpenTCPConnection:
    case RpcMethod::ReadBlock:
    case RpcMethod::ReadUDPBlock:
    case RpcMethod::SendBlock:
    case RpcMethod::ReadBlockEx:
    case RpcMethod::SetFilter:
    case RpcMethod::OpenConnection:
    case RpcMethod::SetLogging:
    case RpcMethod::LogText:
    case RpcMethod::ReadBlock2:
    case RpcMethod::ReadBlockEx2:
    case RpcMethod::ReadUDPBlockV6:
    case RpcMethod::GetLinkBacklog:
        return true;
    default:
        return false;
    }
}

} // namespace

// A block read that waits. Its id is its key in waiters_ and is also kept in its client's waiters
// deque, so it can be found from either side: by the timer, or by an arriving frame.
struct CommServerCore::Waiter {
    std::int32_t handle = 0;
    Done done;
    std::chrono::steady_clock::time_point deadline;
};

// A datagram goes to every handle's queue as one shared copy; each queue counts it in full, so
// the bound holds however the copies are shared.
struct CommServerCore::Queue {
    // Shared pointers let one datagram sit in the queues of every handle without a copy per
    // handle.
    std::deque<std::shared_ptr<const Bytes>> items;
    std::size_t bytes = 0; // of the entries themselves: what the queue's own limit counts

    // What the queue costs the server as a whole.
    std::size_t cost() const { return bytes + items.size() * EntryOverhead; }
};

struct CommServerCore::Client {
    Owner owner = InProcess;
    std::int32_t handle = 0;
    // A bit per QueueKind. Because it starts at QueueAll, the first mayHold for a kind that is
    // already set sends no notice; readOut clears a bit once its queue is empty.
    std::uint32_t told = QueueAll; // what the owner was last told a read may find
    std::unique_ptr<DeviceLink> link;
    // linkHeldTo compares this with a known device's target, so that no probe opens a device that
    // a client already holds.
    std::string target; // where the link goes: "com:N" or "ip:HOST"
    // The caller of the current open. It is answered once: by onOpened, or, as a failure, by a
    // later open, CloseConnection or closeClient.
    Done pendingOpen;
    // A frame passes when its id agrees with filter on the bits that are set in mask; with mask 0,
    // the starting value, every frame passes.
    std::uint32_t filter = 0;
    std::uint32_t mask = 0;
    Queue blocks;
    Queue udp;
    Queue udpV6;
    std::int32_t logTypes = 0;
    // Ids of waiting reads in arrival order; frameFromDevice serves the front one first.
    std::deque<std::uint64_t> waiters;

    // Includes the per-entry overhead, matching what push adds to queuedBytes_ for each entry.
    std::size_t queuedBytes() const { return blocks.cost() + udp.cost() + udpV6.cost(); }
    Queue& queue(QueueKind kind) { return kind == QueueBlocks ? blocks : kind == QueueUdp ? udp : udpV6; }
    QueueKind kindOf(const Queue& q) const { return &q == &blocks ? QueueBlocks : &q == &udp ? QueueUdp : QueueUdpV6; }
    // Picks the queue with the highest cost; on a tie the earlier one wins, with blocks before udp
    // before udpV6.
    Queue& largestQueue()
    {
        Queue* largest = &blocks;
        for (Queue* q : {&udp, &udpV6})
            if (q->cost() > largest->cost())
                largest = q;
        return *largest;
    }
};

CommServerCore::CommServerCore(ServerConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), waitTimer_(new QTimer(this))
{
    // One timer for every waiting read, armed for the earliest deadline: a read that waits costs
    // no timer of its own.
    waitTimer_->setSingleShot(true);
    // A precise timer keeps the answer to a waiting read close to its deadline instead of letting
    // the timing be coarsened.
    waitTimer_->setTimerType(Qt::PreciseTimer);
    connect(waitTimer_, &QTimer::timeout, this, [this] { expireWaiters(); });
}

// Callbacks are cleared instead of called. The maps then destroy the waiters and the clients along
// with the object.
CommServerCore::~CommServerCore()
{
    // Answer nobody: whoever waits is going away with us.
    for (auto& [id, waiter] : waiters_)
        waiter->done = nullptr;
    // closeClient is not used here, because it would call pendingOpen and the waiters' callbacks.
    for (auto& [H, c] : clients_)
        c->pendingOpen = nullptr;
}

bool CommServerCore::start(std::string* error)
{
    udp_ = std::make_unique<UdpHub>(config_);
    // udp_ is owned by this object, so the captured this outlives the hub's callback.
    udp_->onDatagram = [this](std::uint32_t ip, std::uint16_t port, const Bytes& datagram) { udpReceived(ip, port, datagram); };
    return udp_->bind(error);
}

// Returns 0 before start has made the hub.
std::uint16_t CommServerCore::udpPort() const { return udp_ ? udp_->port() : 0; }

// Returns the handle's client, or creates one when create is set and the limits allow; otherwise
// returns nullptr. An existing handle is returned whatever its owner, so callers check foreign
// first.
CommServerCore::Client* CommServerCore::client(std::int32_t H, bool create, Owner owner)
{
    auto it = clients_.find(H);
    if (it != clients_.end())
        return it->second.get();
    if (!create || clients_.size() >= config_.maxClients)
        return nullptr;
    const std::size_t held = handlesOf(owner);
    // Per connection at most handlesPerConnection handles. Only a connection's further handles
    // take part in the reserve check below; its first is bounded by maxClients alone.
    if (held >= config_.handlesPerConnection)
        return nullptr;
    // A place stays free for the first handle of every connection that has none yet.
    if (held > 0) {
        std::set<Owner> holding;
        for (const auto& [h, c] : clients_)
            holding.insert(c->owner);
        // The min keeps the subtraction from wrapping. Example: with maxConnections 4, maxClients
        // 10 and handles held by 2 owners, kept is 2, so an owner's further handle is refused once
        // 8 handles exist.
        const std::size_t kept = config_.maxConnections - std::min(holding.size(), config_.maxConnections);
        if (clients_.size() + kept >= config_.maxClients)
            return nullptr;
    }
    auto c = std::make_unique<Client>();
    c->owner = owner;
    c->handle = H;
    return clients_.emplace(H, std::move(c)).first->second.get();
}

// A handle that does not exist yet is not foreign, so any owner may create it.
bool CommServerCore::foreign(std::int32_t H, Owner owner) const
{
    const auto it = clients_.find(H);
    return it != clients_.end() && it->second->owner != owner;
}

std::size_t CommServerCore::handlesOf(Owner owner) const
{
    return static_cast<std::size_t>(
        std::count_if(clients_.begin(), clients_.end(), [owner](const auto& c) { return c.second->owner == owner; }));
}

void CommServerCore::releaseOwner(Owner owner)
{
    // Handles are collected first, since closeClient erases from clients_ and would invalidate
    // this loop's iterator.
    std::vector<std::int32_t> owned;
    for (const auto& [H, c] : clients_)
        if (c->owner == owner)
            owned.push_back(H);
    for (const std::int32_t H : owned)
        closeClient(H);
    if (!owned.empty())
        giveBackMemory();
}

void CommServerCore::giveBackMemory()
{
    // The allocator keeps freed memory for reuse; what a flood filled goes back to the system
    // once its handles are gone, so the server returns to its size at rest.
    if (std::exchange(giveBackDue_, true))
        return;
    // Runs after the current event handling, so several releases in one turn lead to one trim;
    // giveBackDue_ lets later releases schedule another.
    QTimer::singleShot(0, this, [this] {
        giveBackDue_ = false;
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_purge_allocator(); // the sanitizer's allocator stands in for the system's
#elif defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    });
}

// The queue must not be empty. queue.bytes counts the data alone; queuedBytes_ counts the
// EntryOverhead as well.
void CommServerCore::dropOldest(Queue& queue)
{
    const std::size_t size = queue.items.front()->size();
    queue.items.pop_front();
    queue.bytes -= size;
    queuedBytes_ -= size + EntryOverhead;
}

// A notice goes out only when a bit is new. Example: with told at 0, pushing a block notifies
// QueueBlocks, and further pushes stay silent until a read empties the queue.
void CommServerCore::mayHold(Client& c, std::uint32_t kinds)
{
    const std::uint32_t told = c.told | kinds;
    if (told == c.told)
        return;
    c.told = told;
    if (onQueueNotice)
        onQueueNotice(c.owner, c.handle, told);
}

// Clears the kind's bit, with a notice, only when its queue is now empty and the bit was set;
// otherwise nothing changes.
void CommServerCore::readOut(Client& c, QueueKind kind)
{
    if (!c.queue(kind).items.empty() || (c.told & kind) == 0)
        return;
    c.told &= ~static_cast<std::uint32_t>(kind);
    if (onQueueNotice)
        onQueueNotice(c.owner, c.handle, c.told);
}

// The cost is subtracted before clearing, since cost is computed from the items and bytes being
// removed.
void CommServerCore::clearQueue(Queue& queue)
{
    queuedBytes_ -= queue.cost();
    queue.items.clear();
    queue.bytes = 0;
}

void CommServerCore::push(Client& c, Queue& queue, std::shared_ptr<const Bytes> entry, std::size_t countLimit, std::size_t byteLimit)
{
    const std::size_t size = entry->size();
    const std::size_t cost = size + EntryOverhead;
    const std::size_t bound = queuedBytesLimit(config_);
    // An entry that could never fit is dropped at once, and nothing already queued is evicted for
    // it.
    if (countLimit == 0 || size > byteLimit || cost > bound)
        return;
    // The queue's own limits: the oldest go.
    while (!queue.items.empty() && (queue.items.size() >= countLimit || queue.bytes + size > byteLimit))
        dropOldest(queue);
    // The bound of all queues together: a handle that holds half its share or more makes room in
    // its own queue; one below that takes the room from the handle that holds most, so a
    // flooding link cannot push out what a quiet one waits for.
    const std::size_t share = bound / std::max<std::size_t>(clients_.size(), 1);
    // Example: with a bound of 1 MiB and 4 handles, the share is 256 KiB. A handle whose holding
    // plus this entry stays under 128 KiB takes room from the handle holding most; any other
    // handle drops its own entries.
    while (queuedBytes_ + cost > bound) {
        Client* victim = &c;
        if (c.queuedBytes() + cost < share / 2)
            for (const auto& [H, other] : clients_)
                if (other->queuedBytes() > victim->queuedBytes())
                    victim = other.get();
        // The victim's own target queue goes first; otherwise its largest queue is used, which is
        // where the costs come from.
        Queue& from = victim == &c && !queue.items.empty() ? queue : victim->largestQueue();
        // When even the victim's largest queue is empty, nothing more can be dropped, and the new
        // entry is discarded instead of looping.
        if (from.items.empty())
            return;
        dropOldest(from);
    }
    queue.bytes += size;
    queuedBytes_ += cost;
    queue.items.push_back(std::move(entry));
    // Sets the queue's bit only after the entry is in, so a notice never announces an empty queue.
    mayHold(c, c.kindOf(queue));
}

void CommServerCore::closeClient(std::int32_t H)
{
    auto it = clients_.find(H);
    if (it == clients_.end())
        return;
    // The client leaves clients_ before any callback runs, so a callback that looks up the handle
    // finds it gone and cannot reach it again.
    std::unique_ptr<Client> gone = std::move(it->second);
    clients_.erase(it);
    // One subtraction covers all three queues, overhead included.
    queuedBytes_ -= gone->queuedBytes();
    if (gone->pendingOpen)
        gone->pendingOpen(reply(ResultNoConnection));
    // Each waiting read of the handle is answered ResultNotConnected; ids already finished are not
    // in waiters_ and are skipped.
    for (const std::uint64_t id : gone->waiters) {
        auto w = waiters_.find(id);
        if (w == waiters_.end())
            continue;
        std::unique_ptr<Waiter> waiter = std::move(w->second);
        waiters_.erase(w);
        if (waiter->done)
            waiter->done(replyBytes({}, ResultNotConnected));
    }
}

// Copies the configured timings but takes unsentLimit from linkUnsentShare.
LinkTimings CommServerCore::linkTimings() const
{
    LinkTimings timings = config_.link;
    timings.unsentLimit = linkUnsentShare(config_);
    return timings;
}

// Also reopens an existing handle. A pending open is answered as failed first, the block queue is
// emptied, and a probe of the same target is stopped and retried after knownProbeIntervalMs.
// Replacing c->link destroys the previous link.
void CommServerCore::openLink(std::int32_t H, Owner owner, std::unique_ptr<DeviceLink> link, std::string target, Done done)
{
    Client* c = client(H, true, owner);
    if (!c) {
        done(reply(ResultNoConnection));
        return;
    }
    // The previous caller is answered before its callback is replaced; without this it would never
    // get an answer.
    if (c->pendingOpen)
        std::exchange(c->pendingOpen, nullptr)(reply(ResultNoConnection));
    // Blocks of an earlier link belong to another device.
    clearQueue(c->blocks);
    // A probe of the same device gives way: a serial line takes one reader.
    for (auto& known : knownDevices_)
        if (known->target == target && known->probe) {
            known->probe.reset();
            known->again->start(config_.knownProbeIntervalMs);
        }
    c->link = std::move(link);
    c->target = std::move(target);
    c->pendingOpen = std::move(done);
    DeviceLink* raw = c->link.get();
    // The callbacks capture the handle and not the client, which closeClient can destroy.
    raw->onFrame = [this, H](const DeviceFrame& frame) { frameFromDevice(H, frame); };
    // A block read reports the link's state once its queue is empty.
    raw->onStateChanged = [this, H, raw] {
        // Each callback checks that the link is still this client's, since a later open or a close
        // may have replaced it before the event arrives.
        if (Client* c = client(H, false); c && c->link.get() == raw)
            mayHold(*c, QueueBlocks);
    };
    // Announces the block queue at once, so a read can report the new link's state even before any
    // frame arrives.
    mayHold(*c, QueueBlocks);
    raw->onOpened = [this, H, raw](bool ok) {
        Client* c = client(H, false);
        if (!c || c->link.get() != raw || !c->pendingOpen)
            return;
        Done done = std::exchange(c->pendingOpen, nullptr);
        // A failed link is reset on a later turn of the event loop; resetting it here would
        // destroy the link whose callback is running.
        if (!ok)
            QTimer::singleShot(0, this, [this, H, raw] {
                Client* c = client(H, false);
                if (c && c->link.get() == raw)
                    c->link.reset();
            });
        log(H, ok ? "link open" : "link failed");
        done(reply(ok ? ResultOk : ResultNoConnection));
    };
    // Called last, after every callback is in place, so no event of the link is missed.
    raw->open();
}

void CommServerCore::frameFromDevice(std::int32_t H, const DeviceFrame& frame)
{
    Client* c = client(H, false);
    if (!c)
        return;
    // Example: with mask 0xFF00 and filter 0x1200, id 0x12AB passes and 0x13AB is dropped.
    if ((frame.id & c->mask) != (c->filter & c->mask))
        return;
    if (c->logTypes != 0)
        log(H, "recv " + std::to_string(frame.id) + " len " + std::to_string(frame.len));
    // The oldest waiting read gets the frame directly and it is not queued. If that waiter is
    // gone, or its callback is empty, the frame falls through to the queue.
    if (!c->waiters.empty()) {
        const std::uint64_t id = c->waiters.front();
        c->waiters.pop_front();
        auto w = waiters_.find(id);
        if (w != waiters_.end()) {
            std::unique_ptr<Waiter> waiter = std::move(w->second);
            waiters_.erase(w);
            if (waiter->done) {
                waiter->done(replyBytes(clientBlockFromFrame(frame), ResultOk));
                return;
            }
        }
    }
    // SIZE_MAX leaves the block queue bounded only by its count limit and by the shared bound.
    push(*c, c->blocks, std::make_shared<const Bytes>(clientBlockFromFrame(frame)), config_.blockQueueLimit, SIZE_MAX);
}

namespace {
// The result of a read that finds no block. Only a state not listed here yields
// ResultNothingQueued, and only then may the read wait.
std::int32_t emptyReadResult(const DeviceLink* link)
{
    if (!link)
        return ResultNotConnected;
    switch (link->state()) {
    case DeviceLink::State::Reconnecting: return ResultReconnecting;
    case DeviceLink::State::Lost: return ResultConnectionLost;
    case DeviceLink::State::Failed:
    case DeviceLink::State::Idle: return ResultNotConnected;
    default: return ResultNothingQueued;
    }
}
// What a send on the link answers before it is tried: 0 when the link can take it.
std::int32_t sendingResult(const DeviceLink* link)
{
    if (!link)
        return ResultNotConnected;
    switch (link->state()) {
    case DeviceLink::State::Reconnecting: return ResultReconnecting;
    // For a send a lost link reads as ResultNoConnection, where a read reports
    // ResultConnectionLost.
    case DeviceLink::State::Lost: return ResultNoConnection;
    case DeviceLink::State::Connected: return ResultOk;
    default: return ResultNotConnected;
    }
}
} // namespace

void CommServerCore::readBlock(std::int32_t H, std::int32_t timeoutMs, Done done)
{
    Client* c = client(H, false);
    if (!c) {
        done(replyBytes({}, ResultNotConnected));
        return;
    }
    if (!c->blocks.items.empty()) {
        // The block is copied out before dropOldest releases the queue's pointer to it.
        Bytes block = *c->blocks.items.front();
        dropOldest(c->blocks);
        readOut(*c, QueueBlocks);
        done(replyBytes(std::move(block), ResultOk));
        return;
    }
    // Clears the block bit even when nothing was queued, so the owner stops expecting data.
    readOut(*c, QueueBlocks);
    const std::int32_t result = emptyReadResult(c->link.get());
    // Only a link whose state lets a read wait, and a positive timeout, lead to a wait; all else
    // is answered now.
    if (result != ResultNothingQueued || timeoutMs <= 0) {
        done(replyBytes({}, result));
        return;
    }
    // nextWaiter_ only grows, so an id of a finished waiter that is still held elsewhere finds
    // nothing.
    const std::uint64_t id = nextWaiter_++;
    auto waiter = std::make_unique<Waiter>();
    waiter->handle = H;
    waiter->done = std::move(done);
    waiter->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    armWaitTimer(waiter->deadline);
    waiters_.emplace(id, std::move(waiter));
    c->waiters.push_back(id);
}

void CommServerCore::armWaitTimer(std::chrono::steady_clock::time_point deadline)
{
    // An armed timer that fires earlier finds this waiter at its own time and re-arms for it.
    if (waitTimer_->isActive() && waitTimerDue_ <= deadline)
        return;
    // Rounding up keeps the timer from firing before the deadline. A deadline already past gives
    // 0, which fires on the next turn of the event loop; the clamp fits the value into the int
    // that start takes.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    waitTimerDue_ = deadline;
    waitTimer_->start(static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX)));
}

void CommServerCore::expireWaiters()
{
    const auto now = std::chrono::steady_clock::now();
    // Ids are collected first, because finishWaiter erases from waiters_ and answers may add new
    // waiters.
    std::vector<std::uint64_t> expired;
    auto next = std::chrono::steady_clock::time_point::max();
    for (const auto& [id, waiter] : waiters_) {
        if (waiter->deadline <= now)
            expired.push_back(id);
        else
            next = std::min(next, waiter->deadline);
    }
    // Answers may add waiters of their own; they arm the timer themselves.
    for (const std::uint64_t id : expired)
        finishWaiter(id);
    // The timer has just fired and is inactive, so this arms it for the earliest remaining
    // deadline unless an answer already armed it for an earlier one.
    if (next != std::chrono::steady_clock::time_point::max())
        armWaitTimer(next);
}

// Answers with the result for the link's current state; a handle that is gone gets
// ResultNotConnected.
void CommServerCore::finishWaiter(std::uint64_t id)
{
    auto w = waiters_.find(id);
    if (w == waiters_.end())
        return;
    std::unique_ptr<Waiter> waiter = std::move(w->second);
    waiters_.erase(w);
    Client* c = client(waiter->handle, false);
    if (c)
        std::erase(c->waiters, id);
    if (waiter->done)
        waiter->done(replyBytes({}, c ? emptyReadResult(c->link.get()) : ResultNotConnected));
}

RpcReply CommServerCore::linkBacklog(std::int32_t H)
{
    const Client* c = client(H, false);
    if (const std::int32_t result = sendingResult(c ? c->link.get() : nullptr); result != ResultOk)
        return RpcReply{HrOk, {0, result}};
    // c is not null here, since sendingResult of nullptr is never ResultOk. The count is clamped
    // to fit the int32 result.
    const std::size_t held = std::min<std::size_t>(c->link->unsentBytes(), INT32_MAX);
    return RpcReply{HrOk, {static_cast<std::int32_t>(held), ResultOk}};
}

void CommServerCore::sendBlock(std::int32_t H, const Bytes& block, Done done)
{
    Client* c = client(H, false);
    if (const std::int32_t result = sendingResult(c ? c->link.get() : nullptr); result != ResultOk) {
        done(reply(result));
        return;
    }
    // A block that does not form a frame is refused before anything reaches the link.
    const auto frame = frameFromClientBlock(block);
    if (!frame) {
        done(reply(ResultInvalidArgument));
        return;
    }
    if (c->logTypes != 0)
        log(H, "send " + std::to_string(frame->id) + " len " + std::to_string(frame->len));
    // A send the link could not make is reported as ResultReconnecting.
    switch (c->link->send(*frame)) {
    case DeviceLink::SendOutcome::Sent: done(reply(ResultOk)); return;
    case DeviceLink::SendOutcome::Busy: done(reply(ResultLinkBusy)); return;
    case DeviceLink::SendOutcome::Failed: done(reply(ResultReconnecting)); return;
    }
}

void CommServerCore::ping(const std::string& host, std::int32_t timeoutMs, Done done)
{
    pingHost(this, host, config_.devicePort, timeoutMs, [done = std::move(done)](std::optional<int> ms) {
        // A non-zero HRESULT that is not negative: no answer, yet the server itself is fine.
        done(ms ? RpcReply{HrOk, {std::int32_t{*ms}}} : RpcReply{1, {std::int32_t{-1}}});
    });
}

// Logs only for a handle with logging on; each line is prefixed with the handle number.
void CommServerCore::log(std::int32_t H, const std::string& line)
{
    Client* c = client(H, false);
    if (!c || c->logTypes == 0)
        return;
    appendServerLog(config_.folder, std::to_string(H) + " " + line);
}

namespace {

// A device record is a few hundred bytes; a bigger datagram is no device's. The records of the
// newer collection together stay well below what its encoding can hold (64 KiB).
constexpr std::size_t DeviceRecordMax = 2048;
constexpr std::size_t DeviceRecordsBytesMax = 48 * 1024;

void fillMessage(Kvrdata_ns::TUDPMsgV6& msg, std::uint32_t fromIp, std::uint16_t fromPort, const Bytes& datagram)
{
    msg.FromIP = fromIp;
    msg.FromPort = fromPort;
    Kvrdata_ns::TMemoryStream* stream = msg.GetData()->GetStream();
    // Cleared first, so a message that is filled again holds only the latest datagram.
    stream->Clear();
    stream->Write(datagram.data(), static_cast<int>(datagram.size()));
}

std::string dotted(std::uint32_t ip)
{
    std::string text;
    Kvrdata_ns::IPToStr(ip, text);
    return text;
}

} // namespace

// Keeps the three structures in step: byAge_ is keyed by time and key, and bytes_ is the sum of
// the stored record sizes.
void CommServerCore::NewestRecords::erase(std::map<std::uint32_t, Collected>::iterator it)
{
    byAge_.erase({it->second.at, it->first});
    bytes_ -= it->second.record.size();
    byKey_.erase(it);
}

// A record already held for the key is removed first, so the new one takes its place in age order.
// Then the oldest records go until both the count and the byte limit leave room.
void CommServerCore::NewestRecords::store(std::uint32_t key, Collected entry, std::size_t maxCount, std::size_t maxBytes)
{
    if (const auto it = byKey_.find(key); it != byKey_.end())
        erase(it);
    while (!byKey_.empty() && (byKey_.size() >= maxCount || bytes_ + entry.record.size() > maxBytes))
        erase(byKey_.find(byAge_.begin()->second));
    // With maxCount 0 the loop above has emptied the collection, and nothing is stored.
    if (maxCount == 0)
        return;
    byAge_.emplace(entry.at, key);
    bytes_ += entry.record.size();
    byKey_.emplace(key, std::move(entry));
}

void CommServerCore::NewestRecords::forgetOlderThan(std::chrono::steady_clock::time_point limit)
{
    // byAge_ is ordered by time, so its first entry is always the oldest.
    while (!byAge_.empty() && byAge_.begin()->first < limit)
        erase(byKey_.find(byAge_.begin()->second));
}

void CommServerCore::udpReceived(std::uint32_t fromIp, std::uint16_t fromPort, const Bytes& datagram)
{
    const auto now = std::chrono::steady_clock::now();
    // The older-format record is built once and shared by every handle's queue and by the status
    // collection.
    auto older = std::make_shared<const Bytes>(olderUdpRecord(fromIp, datagram));
    Kvrdata_ns::TUDPMsgV6 msg;
    fillMessage(msg, fromIp, fromPort, datagram);
    Bytes encoded;
    msg.ToVariant(encoded);
    auto newer = std::make_shared<const Bytes>(std::move(encoded));
    for (auto& [H, c] : clients_) {
        push(*c, c->udp, older, config_.udpQueueLimit, config_.udpQueueBytesLimit);
        // An empty encoding is not queued for the newer format.
        if (!newer->empty())
            push(*c, c->udpV6, newer, config_.udpQueueLimit, config_.udpQueueBytesLimit);
    }

    // A device on a serial line has no address; its serial number tells it apart.
    if (datagram.size() >= 8 && readBE32(datagram, 0) == Kvrdata_ns::UDPMagicDeviceStatus) {
        // The sender's address is the key; a datagram from address 0 is keyed by the low 24 bits
        // of the big-endian word at offset 4.
        const std::uint32_t key = fromIp != 0 ? fromIp : readBE32(datagram, 4) & 0xFFFFFF;
        statusRecords_.store(key, Collected{now, *older, fromIp, fromPort}, config_.collectionLimit, SIZE_MAX);
    }
    // A datagram larger than this is not looked at as a device record, though it has still been
    // queued.
    if (datagram.size() > DeviceRecordMax)
        return;
    if (const Kvrdata_ns::TBCDevice* device = msg.GetDevice()) {
        const std::uint32_t key = fromIp != 0 ? fromIp : device->MAC & 0xFFFFFF;
        // A device that sends both generations' records is listed by its device record, which
        // also tells its hardware name and firmware: its status record stands in only while no
        // device record of it is current. Else the list would change between the two with
        // every broadcast.
        const auto kept = deviceRecords_.entries().find(key);
        const bool deviceRecordKept = kept != deviceRecords_.entries().end() &&
                                      now - kept->second.at < std::chrono::milliseconds(config_.broadcastMaxAgeMs) &&
                                      readBE32(kept->second.record, 0) == Kvrdata_ns::V6TypeDevice;
        // A current device record is thus replaced only by another device record, while any other
        // record updates the entry when none is current.
        if (!deviceRecordKept || readBE32(datagram, 0) == Kvrdata_ns::V6TypeDevice)
            deviceRecords_.store(key, Collected{now, datagram, fromIp, fromPort}, config_.collectionLimit, DeviceRecordsBytesMax);
    }
}

void CommServerCore::purgeCollections()
{
    // A record older than broadcastMaxAgeMs leaves both collections at once.
    const auto limit = std::chrono::steady_clock::now() - std::chrono::milliseconds(config_.broadcastMaxAgeMs);
    statusRecords_.forgetOlderThan(limit);
    deviceRecords_.forgetOlderThan(limit);
}

// Purges first, so the listing holds only current records, in key order.
Bytes CommServerCore::broadcastCollectionV6()
{
    purgeCollections();
    Kvrdata_ns::TUDPMsgsV6 vector;
    for (const auto& [key, entry] : deviceRecords_.entries()) {
        vector.Insert(vector.CreateElement());
        fillMessage(*vector.Element(vector.Size() - 1), entry.fromIp, entry.fromPort, entry.record);
    }
    Bytes out;
    vector.ToVariant(out);
    return out;
}

void CommServerCore::openTcp(std::int32_t H, Owner owner, std::uint32_t ip, Done done)
{
    // Address 0 and the all-ones broadcast address are refused without creating a handle.
    if (ip == 0 || ip == 0xFFFFFFFFu) {
        done(reply(ResultNoConnection));
        return;
    }
    openLink(H, owner, std::make_unique<TcpDeviceLink>(dotted(ip), config_.devicePort, linkTimings()), "ip:" + dotted(ip), std::move(done));
}

void CommServerCore::openSerial(std::int32_t H, Owner owner, int port, Done done)
{
    // The source is asked on each open, so a changed map takes effect without a restart.
    const std::map<int, std::string> ports = config_.serialPortSource ? config_.serialPortSource() : config_.serialPorts;
    const auto it = ports.find(port);
    // Only a path that names an existing character device is opened, and only one that reads as
    // text (the port is opened by name): anything else from a hand-edited map fails before the
    // port takes its lock file, and so leaves none behind.
    if (it == ports.end() || !diag::CharacterDevice(it->second) ||
        QString::fromStdString(it->second).toStdString() != it->second) {
        done(reply(ResultNoConnection));
        return;
    }
    openLink(H, owner, std::make_unique<SerialDeviceLink>(it->second, linkTimings()), "com:" + std::to_string(port), std::move(done));
}

void CommServerCore::openByAddress(std::int32_t H, Owner owner, const Bytes& address, Done done)
{
    Kvrdata_ns::TDeviceAddr da;
    Bytes copy = address;
    if (!da.FromVariant(copy)) {
        done(reply(ResultInvalidArgument));
        return;
    }
    switch (da.CK) {
    case Kvrdata_ns::dckFixedIP:
        openTcp(H, owner, da.IP, std::move(done));
        return;
    case Kvrdata_ns::dckCOMPort:
        openSerial(H, owner, da.GetCOMPort(), std::move(done));
        return;
    case Kvrdata_ns::dckBroadcast: {
        // The newest status record of the device: project, device and (when given) serial number.
        purgeCollections();
        // Serial 0 matches a device of any serial number. The status collection is searched first,
        // then the known devices, then the device records.
        const std::uint32_t serial = da.MAC & 0xFFFFFF;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> found; // address, serial
        const auto match = [&](const Bytes& record, std::uint32_t fromIp) {
            const std::span<const std::uint8_t> r(record);
            const std::uint32_t s = readLE32(r, 12) & 0xFFFFFF;
            if (readLE32(r, 20) == da.PID && readLE32(r, 16) == da.DID && (serial == 0 || s == serial))
                found = {fromIp, s};
        };
        for (const auto& [key, entry] : statusRecords_.entries())
            match(entry.record, entry.fromIp);
        for (const auto& known : knownDevices_)
            if (!found && !known->record.empty())
                match(known->record, known->ip);
        for (const auto& [key, entry] : deviceRecords_.entries()) {
            if (found)
                break;
            Kvrdata_ns::TUDPMsgV6 msg;
            fillMessage(msg, entry.fromIp, entry.fromPort, entry.record);
            const Kvrdata_ns::TBCDevice* device = msg.GetDevice();
            const std::uint32_t s = device ? device->MAC & 0xFFFFFF : 0;
            if (device && device->PID == da.PID && device->DID == static_cast<std::uint8_t>(da.DID) && (serial == 0 || s == serial))
                found = {entry.fromIp, s};
        }
        if (!found) {
            done(reply(ResultNoConnection));
            return;
        }
        // A device without an address is opened by serial port. For known serial devices
        // probeKnown puts the COM number in the serial field, so found->second names that port.
        if (found->first != 0)
            openTcp(H, owner, found->first, std::move(done));
        else
            openSerial(H, owner, static_cast<int>(found->second), std::move(done));
        return;
    }
    default:
        done(reply(ResultNoConnection));
        return;
    }
}

Bytes CommServerCore::broadcastCollection()
{
    purgeCollections();
    Bytes out;
    // Each status record is OlderUdpRecordSize bytes, after a 4-byte header of record size and
    // zero.
    out.reserve(4 + statusRecords_.entries().size() * OlderUdpRecordSize);
    ByteWriter w(out);
    w.be16(static_cast<std::uint16_t>(OlderUdpRecordSize));
    w.be16(0);
    for (const auto& [key, entry] : statusRecords_.entries())
        w.bytes(entry.record);
    // Devices registered by address, unless they broadcast as well.
    for (const auto& known : knownDevices_) {
        if (known->record.empty())
            continue;
        // A known device is left out when the status collection already holds a record under the
        // same key.
        const std::uint32_t key = known->ip != 0 ? known->ip : static_cast<std::uint32_t>(known->comPort);
        if (statusRecords_.entries().count(key) == 0)
            w.bytes(known->record);
    }
    return out;
}

void CommServerCore::addKnown(const Bytes& address)
{
    // At most KnownMax devices are registered; a registration that repeats an address is ignored.
    constexpr std::size_t KnownMax = 1024;
    if (knownDevices_.size() >= KnownMax)
        return;
    for (const auto& known : knownDevices_)
        if (known->address == address)
            return;
    Kvrdata_ns::TDeviceAddr da;
    Bytes copy = address;
    auto known = std::make_unique<Known>();
    known->address = address;
    const bool parsed = da.FromVariant(copy);
    // COM ports 1 to 254 and addresses other than 0 and all-ones give a target. An unparsed
    // address or any other kind is kept with no target, so it is never probed yet can still be
    // removed.
    if (parsed && da.CK == Kvrdata_ns::dckCOMPort && da.GetCOMPort() > 0 && da.GetCOMPort() < 255) {
        known->comPort = da.GetCOMPort();
        known->target = "com:" + std::to_string(known->comPort);
    } else if (parsed && da.CK == Kvrdata_ns::dckFixedIP && da.IP != 0 && da.IP != 0xFFFFFFFFu) {
        known->ip = da.IP;
        known->target = "ip:" + dotted(da.IP);
    }
    Known& added = *knownDevices_.emplace_back(std::move(known));
    if (added.target.empty())
        return; // kept as registered; nothing to reach
    // The timer is parented to this object; removeKnown deletes it along with its device.
    added.again = new QTimer(this);
    added.again->setSingleShot(true);
    Known* raw = &added;
    // raw stays valid as the vector grows, since the vector moves only the unique_ptr and not the
    // Known it owns.
    connect(added.again, &QTimer::timeout, this, [this, raw] { probeKnown(*raw); });
    probeKnown(added);
}

void CommServerCore::removeKnown(const Bytes& address)
{
    // By the address it was registered with, or by the record the collection listed for it
    // (a window removes a device by the entry it was shown with).
    Kvrdata_ns::TDeviceAddr da;
    Bytes copy = address;
    // An address of broadcast kind removes by the record shown for the device: by IP, or by the
    // low 24 bits of MAC against the COM port.
    const bool listed = da.FromVariant(copy) && da.CK == Kvrdata_ns::dckBroadcast;
    std::erase_if(knownDevices_, [&](const std::unique_ptr<Known>& known) {
        const bool match = known->address == address ||
                           (listed && (known->ip != 0 ? da.IP == known->ip : (da.MAC & 0xFFFFFF) == static_cast<std::uint32_t>(known->comPort)));
        if (match)
            delete known->again;
        return match;
    });
}

// Only a client that still holds a link counts; CloseConnection resets the link but keeps the
// target.
bool CommServerCore::linkHeldTo(const std::string& target) const
{
    for (const auto& [H, c] : clients_)
        if (c->link && c->target == target)
            return true;
    return false;
}

void CommServerCore::probeKnown(Known& known)
{
    // While a client holds the device, its last record stands.
    if (known.probe || linkHeldTo(known.target)) {
        known.again->start(config_.knownProbeIntervalMs);
        return;
    }
    std::unique_ptr<DeviceLink> link;
    if (known.comPort != 0) {
        // A COM port missing from the map leaves link empty, and the device gets a record without
        // identity.
        const std::map<int, std::string> ports = config_.serialPortSource ? config_.serialPortSource() : config_.serialPorts;
        if (const auto it = ports.find(known.comPort); it != ports.end())
            link = std::make_unique<SerialDeviceLink>(it->second, linkTimings());
    } else {
        link = std::make_unique<TcpDeviceLink>(dotted(known.ip), config_.devicePort, linkTimings());
    }
    Known* raw = &known;
    const auto found = [this, raw](std::optional<KnownDeviceIdentity> identity) {
        // The serial field is the COM port for a serial device, the identity's serial for a
        // network device that answered, otherwise 0xFFFFFF.
        const std::uint32_t serialField = raw->comPort != 0 ? static_cast<std::uint32_t>(raw->comPort) : (identity ? identity->serial : 0xFFFFFF);
        raw->record = olderUdpRecord(raw->ip, knownDeviceStatusDatagram(serialField, identity ? &*identity : nullptr));
        if (raw->probe)
            raw->probe.release()->deleteLater(); // it is still on the stack
        raw->again->start(config_.knownProbeIntervalMs);
    };
    // Without a link the record is written at once and the next probe is scheduled.
    if (!link) {
        found(std::nullopt);
        return;
    }
    known.probe = std::make_unique<KnownDeviceProbe>(std::move(link), config_.knownProbeTimeoutMs);
    known.probe->onDone = found;
    known.probe->start();
}

void CommServerCore::popQueue(std::int32_t H, Owner owner, bool older, Done done)
{
    // Creates the handle if needed, so a UDP read on a fresh handle starts its queues; these hold
    // only datagrams received from then on.
    Client* c = client(H, true, owner);
    if (!c) {
        done(replyBytes({}, ResultNotConnected));
        return;
    }
    const QueueKind kind = older ? QueueUdp : QueueUdpV6;
    auto& queue = c->queue(kind);
    if (queue.items.empty()) {
        readOut(*c, kind);
        done(replyBytes({}, ResultNothingQueued));
        return;
    }
    Bytes entry = *queue.items.front();
    dropOldest(queue);
    readOut(*c, kind);
    done(replyBytes(std::move(entry), ResultOk));
}

void CommServerCore::call(Owner owner, RpcMethod method, const RpcValues& in, Done done)
{
    // Read lazily, since methods without a handle use index 0 for another input, such as Ping's
    // host.
    const auto H = [&] { return rpcInt(in, 0); };
    if (usesHandle(method) && foreign(H(), owner)) {
        done(refusedHandle(method));
        return;
    }
    switch (method) {
    case RpcMethod::CloseConnection:
        // The handle survives with its UDP queues, filter and logging; only the link and its
        // blocks go.
        if (Client* c = client(H(), false)) {
            if (c->pendingOpen)
                std::exchange(c->pendingOpen, nullptr)(reply(ResultNoConnection));
            c->link.reset();
            clearQueue(c->blocks);
            // Sets the block bit, so the next read learns that the handle is not connected.
            mayHold(*c, QueueBlocks);
        }
        done(reply(ResultOk));
        return;
    case RpcMethod::GetUDPStatus:
    case RpcMethod::GetUDPStatusV6:
        done(reply(udp_ ? ResultOk : ResultNotConnected));
        return;
    case RpcMethod::GetVersion:
        done(reply(kvr::wire::ServerVersion));
        return;
    case RpcMethod::OpenSerialConnection:
        openSerial(H(), owner, rpcInt(in, 1), std::move(done));
        return;
    case RpcMethod::OpenTCPConnection: {
        const std::int32_t port = rpcInt(in, 2);
        // An empty host or a port outside 1 to 65535 fails without creating a handle.
        if (rpcText(in, 1).empty() || port <= 0 || port > 65535) {
            done(reply(ResultNoConnection));
            return;
        }
        openLink(H(), owner, std::make_unique<TcpDeviceLink>(rpcText(in, 1), static_cast<std::uint16_t>(port), linkTimings()),
                 "ip:" + rpcText(in, 1), std::move(done));
        return;
    }
    case RpcMethod::ReadBlock:
    case RpcMethod::ReadBlock2:
        readBlock(H(), 0, std::move(done));
        return;
    case RpcMethod::ReadBlockEx:
    case RpcMethod::ReadBlockEx2:
        // The wait is clamped to 0 to RpcLongestWaitMs; 0 answers at once.
        readBlock(H(), std::clamp(rpcInt(in, 1), 0, RpcLongestWaitMs), std::move(done));
        return;
    case RpcMethod::ReadUDPBlock:
        popQueue(H(), owner, true, std::move(done));
        return;
    case RpcMethod::ReadUDPBlockV6:
        popQueue(H(), owner, false, std::move(done));
        return;
    case RpcMethod::SendBlock:
        sendBlock(H(), rpcBytes(in, 1), std::move(done));
        return;
    case RpcMethod::SendUDPBlock: {
        const auto out = outgoingFromOlderRecord(rpcBytes(in, 1));
        if (!out || !udp_) {
            done(reply(ResultInvalidArgument));
            return;
        }
        // The older record gives the destination address; the port is always deviceUdpPort.
        done(reply(udp_->send(out->ip, config_.deviceUdpPort, out->datagram) ? ResultOk : ResultNoConnection));
        return;
    }
    case RpcMethod::SetFilter:
        if (Client* c = client(H(), true, owner)) {
            c->filter = static_cast<std::uint32_t>(rpcInt(in, 1));
            c->mask = static_cast<std::uint32_t>(rpcInt(in, 2));
            done(reply(ResultOk));
        } else {
            done(reply(ResultNotConnected));
        }
        return;
    case RpcMethod::ReadUDPBroadCasts:
        done(replyBytes(broadcastCollection(), ResultOk));
        return;
    case RpcMethod::Ping:
        ping(rpcText(in, 0), rpcInt(in, 1), std::move(done));
        return;
    case RpcMethod::SetLogging:
        if (Client* c = client(H(), true, owner)) {
            c->logTypes = rpcInt(in, 1);
            done(reply(ResultOk));
        } else {
            done(reply(ResultNotConnected));
        }
        return;
    case RpcMethod::LogText:
        log(H(), rpcText(in, 1) + ": " + rpcText(in, 2));
        done(reply(ResultOk));
        return;
    case RpcMethod::AddKnownDevice:
        addKnown(rpcBytes(in, 1));
        done(reply(ResultOk));
        return;
    case RpcMethod::RemoveKnownDevice:
        removeKnown(rpcBytes(in, 1));
        done(reply(ResultOk));
        return;
    case RpcMethod::OpenConnection:
        openByAddress(H(), owner, rpcBytes(in, 1), std::move(done));
        return;
    case RpcMethod::SendUDPBlockV6: {
        Kvrdata_ns::TUDPMsgV6 msg;
        Bytes copy = rpcBytes(in, 1);
        if (!udp_ || !msg.FromVariant(copy)) {
            done(reply(ResultInvalidArgument));
            return;
        }
        // The message names its destination; the data are the datagram in wire order.
        const Bytes& datagram = msg.GetData()->GetStream()->Bytes();
        // FromPort names the destination port here; 0, or a value above 65535, falls back to
        // deviceUdpPort.
        const auto port = static_cast<std::uint16_t>(msg.FromPort != 0 && msg.FromPort <= 65535 ? msg.FromPort : config_.deviceUdpPort);
        done(reply(udp_->send(msg.FromIP, port, datagram) ? ResultOk : ResultNoConnection));
        return;
    }
    case RpcMethod::ReadUDPBroadCastsV6:
        done(replyBytes(broadcastCollectionV6(), ResultOk));
        return;
    case RpcMethod::ReadOSBroadCasts:
        done(replyBytes({}, ResultOk));
        return;
    case RpcMethod::SendOSBroadCast:
        done(reply(ResultOk));
        return;
    case RpcMethod::GetLinkBacklog:
        done(linkBacklog(H()));
        return;
    case RpcMethod::WatchQueues:
        // Notices go to a connection, which takes this call itself; a caller in the process has none.
        done(reply(ResultInvalidArgument));
        return;
    }
    // A method not handled above gets HrInvalidArg with no outputs.
    done(RpcReply{HrInvalidArg, {}});
}

} // namespace kvr::commserver
