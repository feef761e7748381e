/*
 * Keeps a link to one device connected and reports what happens to it; TcpDeviceLink and
 * SerialDeviceLink supply the transport beneath the shared DeviceLink logic. The base class runs
 * the states: open() makes the first attempt and reports its outcome once through onOpened. A
 * later drop of a connected link moves to Reconnecting, which retries until the reconnect window
 * since the drop runs out and then ends in Lost. Sends are refused while not connected or when the
 * link would hold more than the unsent limit, and a stall timer drops a link whose unsent bytes
 * stop moving. Received bytes are cut into frames and handed to onFrame: a broken TCP frame
 * reconnects the link, while a broken serial packet is only dropped.
 */
#include "commserver/server/devicelink.h"

#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commserver/socketstream.h"

namespace kvr::commserver {

namespace {
constexpr int TcpRtoMaxMs = 44; // TCP_RTO_MAX_MS, newer than the system's headers
}

DeviceLink::DeviceLink(LinkTimings timings) : timings_(timings)
{
    // Single-shot; a firing that finds the link no longer Reconnecting, say Lost or connected
    // again, does nothing.
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, [this] {
        if (state_ == State::Reconnecting)
            startAttempt();
    });
    // Re-armed only by watchUnsent and by checkUnsent itself, so it runs only while bytes are
    // waiting.
    stallTimer_ = new QTimer(this);
    stallTimer_->setSingleShot(true);
    connect(stallTimer_, &QTimer::timeout, this, [this] { checkUnsent(); });
}

DeviceLink::~DeviceLink() = default;

// onStateChanged fires only on a real change; setting the current state again tells nobody.
void DeviceLink::setState(State state)
{
    if (state == state_)
        return;
    state_ = state;
    if (onStateChanged)
        onStateChanged();
}

// The state is Opening before the attempt starts, which is how attemptSucceeded and attemptFailed
// know this is the first attempt, the only one reported through onOpened.
void DeviceLink::open()
{
    setState(State::Opening);
    startAttempt();
}

DeviceLink::SendOutcome DeviceLink::send(const DeviceFrame& frame)
{
    if (state_ != State::Connected)
        return SendOutcome::Failed;
    const Bytes bytes = encodeDeviceFrame(frame);
    // What the link held when last counted plus all written since bounds what it holds now, so
    // it is counted again (a system call) only when that bound would pass the limit.
    if (unsentAtCount_ + writtenSinceCount_ + bytes.size() > timings_.unsentLimit) {
        // Example with a limit of 1000: 600 counted plus 300 written since plus 200 new is 1100,
        // so the link counts again. If it now holds 400, then 400 + 200 fits and the frame is
        // sent. If it holds 900, the answer is Busy and nothing is written.
        unsentAtCount_ = unsentBytes();
        writtenSinceCount_ = 0;
        if (unsentAtCount_ + bytes.size() > timings_.unsentLimit)
            return SendOutcome::Busy;
    }
    if (!writeBytes(bytes))
        return SendOutcome::Failed;
    // Keeps the sum an upper bound until the next count.
    writtenSinceCount_ += bytes.size();
    watchUnsent();
    return SendOutcome::Sent;
}

// Records where the link's progress stands and when, as the base for checkUnsent; an active timer
// is left alone so the base is not moved forward.
void DeviceLink::watchUnsent()
{
    if (stallTimer_->isActive() || unsentBytes() == 0)
        return;
    passedOnAtCheck_ = bytesPassedOn();
    movedAt_ = std::chrono::steady_clock::now();
    stallTimer_->start(checkIntervalMs());
}

// Example: stall 5000 and silence 3000 give 1000; a stall timeout of 400 gives 400, so no timeout
// is overshot by a whole second.
int DeviceLink::checkIntervalMs() const
{
    return std::min({1000, timings_.stallTimeoutMs, timings_.silenceTimeoutMs});
}

// Any progress restarts the clock. Without progress the link is dropped after the stall timeout,
// or earlier after the silence timeout if the device has also sent nothing that long. Example with
// stall 10000 and silence 3000: after 3 s without progress, 3500 ms of device silence drops the
// link, but 200 ms waits on until 10 s.
void DeviceLink::checkUnsent()
{
    // The timer is not re-armed here; the next send's watchUnsent starts it again.
    if (state_ != State::Connected || unsentBytes() == 0)
        return; // the next send watches again
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::milliseconds still(timings_.stallTimeoutMs);
    const std::chrono::milliseconds silent(timings_.silenceTimeoutMs);
    if (const std::uint64_t passedOn = bytesPassedOn(); passedOn != passedOnAtCheck_) {
        passedOnAtCheck_ = passedOn;
        movedAt_ = now;
    } else if (now - movedAt_ >= still || (now - movedAt_ >= silent && deviceSilence() >= silent)) {
        transportDropped();
        return;
    }
    stallTimer_->start(checkIntervalMs());
}

// Only a success from Opening calls onOpened; a success after a reconnect changes only the state.
void DeviceLink::attemptSucceeded()
{
    const bool first = state_ == State::Opening;
    setState(State::Connected);
    if (first && onOpened)
        onOpened(true);
}

// From Opening this ends in Failed with onOpened(false); from Reconnecting another try is
// scheduled; in any other state only the transport is closed.
void DeviceLink::attemptFailed()
{
    closeTransport();
    if (state_ == State::Opening) {
        setState(State::Failed);
        if (onOpened)
            onOpened(false);
        return;
    }
    if (state_ == State::Reconnecting)
        scheduleRetry();
}

// A drop before the link is connected counts as a failed attempt. A drop of a connected link
// starts the reconnect window at this moment.
void DeviceLink::transportDropped()
{
    if (state_ != State::Connected) {
        attemptFailed();
        return;
    }
    stallTimer_->stop();
    abortTransport();
    setState(State::Reconnecting);
    lostAt_ = std::chrono::steady_clock::now();
    scheduleRetry();
}

void DeviceLink::scheduleRetry()
{
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lostAt_).count();
    if (since >= timings_.reconnectWindowMs) {
        setState(State::Lost);
        return;
    }
    // Example with window 30000 and interval 2000: 29500 ms after the loss the retry comes in 500
    // ms, the end of the window; at 30000 the link is Lost.
    retryTimer_->start(static_cast<int>(std::min<long long>(timings_.retryIntervalMs, timings_.reconnectWindowMs - since)));
}

void DeviceLink::deliver(const DeviceFrame& frame)
{
    if (onFrame)
        onFrame(frame);
}

void DeviceLink::garbled()
{
    // A device that sends garbage is reconnected, so its stream starts afresh.
    ++garbled_;
    transportDropped();
}

struct TcpDeviceLink::Impl {
    std::string host;
    std::uint16_t port = 0;
    QTcpSocket* connecting = nullptr; // while the connection is being made
    SocketStream* stream = nullptr;   // once it is up
    QTimer* connectTimer = nullptr;
    DeviceFrameReader reader;
    // True only when the system accepted the option; otherwise deviceSilence is zero and only the
    // stall timeout can drop the link.
    bool asksEverySecond = false;
};

TcpDeviceLink::TcpDeviceLink(std::string host, std::uint16_t port, LinkTimings timings)
    : DeviceLink(timings), impl_(std::make_unique<Impl>())
{
    impl_->host = std::move(host);
    impl_->port = port;
    impl_->connectTimer = new QTimer(this);
    impl_->connectTimer->setSingleShot(true);
    // A connection not made in time counts as a failed attempt.
    connect(impl_->connectTimer, &QTimer::timeout, this, [this] { attemptFailed(); });
}

TcpDeviceLink::~TcpDeviceLink() { closeTransport(); }

void TcpDeviceLink::startAttempt()
{
    closeTransport();
    // A fresh reader, so bytes left from the previous stream are never joined to the new one.
    impl_->reader = DeviceFrameReader();
    // Qt makes the connection (name lookup, the attempt); the connected socket is then served
    // from a descriptor of its own, so a frame costs one read and one write.
    auto* socket = new QTcpSocket(this);
    // Segments no bigger than on an Ethernet, loopback included: a device that reads slowly
    // then acknowledges in small steps as it reads, so a link that moves is seen to move.
    if (const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); descriptor >= 0) {
        const int segment = 1460;
        ::setsockopt(descriptor, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
        // The kernel asks a device that takes nothing again at least every second (kernels
        // from 6.15 on), so a device that answers nothing is told from one that is busy.
        const int askAgainMs = 1000;
        impl_->asksEverySecond = ::setsockopt(descriptor, IPPROTO_TCP, TcpRtoMaxMs, &askAgainMs, sizeof askAgainMs) == 0;
        // If Qt does not take the descriptor, it is closed and Qt connects with a socket of its
        // own, without these options.
        if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::UnconnectedState))
            ::close(descriptor);
    }
    impl_->connecting = socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        impl_->connectTimer->stop();
        // A copy of the descriptor, because dropConnecting aborts the QTcpSocket and closes its
        // own. The failure is handled from the event loop, outside this signal.
        const int descriptor = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        dropConnecting();
        if (descriptor < 0) {
            QTimer::singleShot(0, this, [this] { attemptFailed(); });
            return;
        }
        setNoDelay(descriptor);
        impl_->stream = new SocketStream(descriptor, this);
        impl_->stream->onBytes = [this](std::span<const std::uint8_t> bytes) { consume(bytes); };
        // A closed stream is a drop: a reconnect while connected, otherwise a failed attempt.
        impl_->stream->onClosed = [this] { transportDropped(); };
        attemptSucceeded();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        // Errors of a socket this link has already let go are ignored.
        if (socket != impl_->connecting)
            return;
        impl_->connectTimer->stop();
        dropConnecting();
        QTimer::singleShot(0, this, [this] { transportDropped(); });
    });
    impl_->connectTimer->start(timings().connectTimeoutMs);
    socket->connectToHost(QString::fromStdString(impl_->host), impl_->port);
}

void TcpDeviceLink::dropConnecting()
{
    if (QTcpSocket* socket = std::exchange(impl_->connecting, nullptr)) {
        // Signals are cut first, so the abort reports nothing back into this link.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void TcpDeviceLink::abortTransport()
{
    if (impl_->stream)
        impl_->stream->reset();
    closeTransport();
}

void TcpDeviceLink::closeTransport()
{
    impl_->connectTimer->stop();
    dropConnecting();
    if (SocketStream* stream = std::exchange(impl_->stream, nullptr)) {
        stream->abort();
        stream->deleteLater();
    }
}

bool TcpDeviceLink::writeBytes(const Bytes& bytes)
{
    return impl_->stream && impl_->stream->write(bytes);
}

std::size_t TcpDeviceLink::unsentBytes() const
{
    // Bytes still in the stream's buffer plus those in the kernel's send queue.
    return impl_->stream ? impl_->stream->bytesToWrite() + impl_->stream->bytesInKernel() : 0;
}

std::uint64_t TcpDeviceLink::bytesPassedOn() const
{
    // Bytes handed to the kernel that it no longer holds, which grows as the device acknowledges.
    // Example: 10000 sent with 3000 still held gives 7000.
    return impl_->stream ? impl_->stream->bytesSent() - impl_->stream->bytesInKernel() : 0;
}

std::chrono::milliseconds TcpDeviceLink::deviceSilence() const
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (!impl_->asksEverySecond || !impl_->stream ||
        ::getsockopt(impl_->stream->descriptor(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return {};
    // Milliseconds since the last acknowledgement from the device.
    return std::chrono::milliseconds(info.tcpi_last_ack_recv);
}

void TcpDeviceLink::consume(std::span<const std::uint8_t> bytes)
{
    impl_->reader.append(bytes);
    DeviceFrame frame;
    // Delivers every complete frame received. A broken frame reconnects the link, and what follows
    // it is dropped with the reader.
    while (true) {
        const auto status = impl_->reader.next(frame);
        if (status == DeviceFrameReader::Status::NeedMore)
            return;
        if (status == DeviceFrameReader::Status::Failed) {
            garbled();
            return;
        }
        deliver(frame);
    }
}

struct SerialDeviceLink::Impl {
    std::string path;
    QSerialPort* port = nullptr;
    SlipDecoder slip;
    // Counts what the port reports as written, framing bytes included; this is the progress
    // checkUnsent watches.
    std::uint64_t written = 0;
};

SerialDeviceLink::SerialDeviceLink(std::string devicePath, LinkTimings timings)
    : DeviceLink(timings), impl_(std::make_unique<Impl>())
{
    impl_->path = std::move(devicePath);
}

SerialDeviceLink::~SerialDeviceLink() { closeTransport(); }

void SerialDeviceLink::startAttempt()
{
    closeTransport();
    impl_->slip = SlipDecoder();
    auto* port = new QSerialPort(QString::fromStdString(impl_->path), this);
    port->setBaudRate(QSerialPort::Baud115200);
    impl_->port = port;
    if (!port->open(QIODevice::ReadWrite)) {
        // Failure, like success below, is reported from the event loop, never from inside
        // startAttempt.
        QTimer::singleShot(0, this, [this] { attemptFailed(); });
        return;
    }
    connect(port, &QSerialPort::readyRead, this, [this, port] {
        if (port != impl_->port)
            return;
        const QByteArray bytes = port->readAll();
        consume({reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
    });
    connect(port, &QSerialPort::bytesWritten, this, [this](qint64 n) { impl_->written += static_cast<std::uint64_t>(n); });
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError error) {
        // Errors of a port already let go, NoError and TimeoutError leave the link up.
        if (port != impl_->port || error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
            return;
        QTimer::singleShot(0, this, [this] { transportDropped(); });
    });
    QTimer::singleShot(0, this, [this] { attemptSucceeded(); });
}

void SerialDeviceLink::closeTransport()
{
    if (impl_->port) {
        QSerialPort* port = impl_->port;
        impl_->port = nullptr;
        // Signals are cut before closing, so the close reports nothing back into this link.
        port->disconnect(this);
        port->close();
        port->deleteLater();
    }
}

bool SerialDeviceLink::writeBytes(const Bytes& bytes)
{
    if (!impl_->port)
        return false;
    const Bytes framed = slipEncode(bytes);
    // Counts as sent only if the port took every framed byte.
    return impl_->port->write(reinterpret_cast<const char*>(framed.data()), static_cast<qint64>(framed.size())) == static_cast<qint64>(framed.size());
}

std::size_t SerialDeviceLink::unsentBytes() const
{
    return impl_->port ? static_cast<std::size_t>(impl_->port->bytesToWrite()) : 0;
}

std::uint64_t SerialDeviceLink::bytesPassedOn() const { return impl_->written; }

void SerialDeviceLink::consume(std::span<const std::uint8_t> bytes)
{
    std::vector<Bytes> packets;
    impl_->slip.append(bytes, packets);
    for (const Bytes& packet : packets) {
        // A broken packet on a serial line is line noise: dropped, the line stays.
        if (const auto frame = decodeDeviceFrame(packet))
            deliver(*frame);
    }
}

} // namespace kvr::commserver
