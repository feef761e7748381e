// The device emulator program: serves one or more emulated devices on loopback. Its options,
// device keys and standard-input commands are in devemu/usage.h (devemu --help).

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "commserver/quitonsignal.h"
#include "commserver/socketstream.h"
#include "devemu/devicemodel.h"
#include "devemu/deviceoptions.h"
#include "devemu/commandline.h"
#include "devemu/usage.h"
#include "diagnostics/numbertext.h"
#include "kvrdata/byteorder.h"

namespace {

using kvr::commserver::DeviceFrame;
using kvr::commserver::DeviceFrameReader;
using kvr::commserver::SocketStream;
using kvr::commserver::TcpDescriptorServer;
using kvr::devemu::Command;
using kvr::devemu::DeviceIdentity;
using kvr::devemu::DeviceModel;
using kvr::devemu::DeviceOptions;
using kvr::devemu::FaultKnobs;
using kvr::devemu::parseDevice;

// One destination that every device sends its datagrams to, taken from each --udp-target.
struct Target {
    QHostAddress host;
    quint16 port = 0;
};

// One emulated device. A TCP server, a UDP socket and an optional pseudo-terminal all feed the
// same DeviceModel. Its answers go back on the path the question came in by: TCP answers to the
// asking client, serial answers to the pty. The Qt objects are children of this object and die
// with it.
class EmulatedDevice : public QObject {
public:
    EmulatedDevice(QHostAddress address, quint16 port, DeviceModel model, std::vector<Target> targets)
        : address_(address), port_(port), model_(std::move(model)), targets_(std::move(targets))
    {
        server_ = new TcpDescriptorServer(this);
        server_->onAccepted = [this](int descriptor) { adopt(descriptor); };
        udp_ = new QUdpSocket(this);
        // Binding to port 0 lets the system choose the port, and main reports it as udp=.
        udp_->bind(address_, 0);
        connect(udp_, &QUdpSocket::readyRead, this, [this] {
            while (udp_->hasPendingDatagrams()) {
                // 65536 bytes is more than any UDP datagram can hold, so no datagram is cut short.
                const QNetworkDatagram d = udp_->receiveDatagram(65536);
                const QByteArray bytes = d.data();
                model_.receiveDatagram(kvr::commserver::Bytes(bytes.begin(), bytes.end()));
            }
        });
    }

    // A port of 0 lets the system choose one. Storing the port actually bound means a later
    // listen() after a cut, as Resume does, reopens the same port that clients were given.
    bool listen()
    {
        if (!server_->listen(address_, port_))
            return false;
        port_ = server_->serverPort();
        return true;
    }

    // Stops taking connections and aborts every client until listen() is called again. deleteLater
    // is needed because cut can run inside a client's own onBytes callback, where deleting the
    // socket at once would destroy it mid-call.
    void cut()
    {
        server_->close();
        for (SocketStream* socket : clients_) {
            socket->abort();
            socket->deleteLater();
        }
        clients_.clear();
    }

    // Serves the device on a pseudo-terminal as well; returns the path of its serial side.
    std::string openSerialLine()
    {
        // The master side stays with the emulator; the serial side's path is what a serial client
        // opens. Any failure here returns an empty path, which main treats as failure.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return {};
        const char* path = ::ptsname(master_);
        if (!path)
            return {};
        // Keep the serial side open and raw, so the line neither echoes nor hangs up before
        // the server opens it.
        slave_ = ::open(path, O_RDWR | O_NOCTTY);
        if (slave_ >= 0) {
            termios tio{};
            ::tcgetattr(slave_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(slave_, TCSANOW, &tio);
        }
        // Bytes from the master are SLIP-decoded into packets. A packet that does not decode as a
        // device frame is skipped. Every answer goes out through a timer, so even a delay of 0 or
        // below is written from the event loop rather than inside this read.
        auto* notifier = new QSocketNotifier(master_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof(buffer));
            if (n <= 0)
                return;
            std::vector<kvr::commserver::Bytes> packets;
            slip_.append({buffer, static_cast<std::size_t>(n)}, packets);
            for (const auto& packet : packets) {
                const auto frame = kvr::commserver::decodeDeviceFrame(packet);
                if (!frame)
                    continue;
                for (const auto& a : model_.handle(*frame)) {
                    QTimer::singleShot(std::max(a.delayMs, 0), this, [this, f = a.frame] { writeSerial(f); });
                }
            }
        });
        return path;
    }

    // Closes the pseudo-terminal ends only if they were opened; each stays -1 otherwise.
    ~EmulatedDevice() override
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }

    quint16 port() const { return port_; }
    quint16 udpPort() const { return udp_->localPort(); }
    const QHostAddress& address() const { return address_; }
    DeviceModel& model() { return model_; }

    // Quiet suppresses every broadcast. Generation 1 sends only the status datagram, 2 sends only
    // the device record, and 0 sends both.
    void broadcastStatus()
    {
        if (quiet_)
            return;
        if (generation_ != 2)
            sendDatagram(model_.statusDatagram());
        if (generation_ != 1)
            sendDatagram(model_.deviceRecordDatagram());
    }

    void setQuiet(bool quiet) { quiet_ = quiet; }

    // 1: older status records only, 2: newer device records only, 0: both.
    void setGeneration(int generation) { generation_ = generation; }

    // The same bytes go to each target in turn; with no targets nothing is sent.
    void sendDatagram(const kvr::commserver::Bytes& datagram)
    {
        const QByteArray bytes(reinterpret_cast<const char*>(datagram.data()), static_cast<qsizetype>(datagram.size()));
        for (const Target& t : targets_)
            udp_->writeDatagram(bytes, t.host, t.port);
    }

    // Sends the frame to every client connected now. With no clients the frame goes nowhere.
    void sendToClients(const DeviceFrame& frame)
    {
        // A command may come before the event loop took in a connection the system has already
        // accepted; that client is meant too.
        if (server_->isListening())
            server_->waitForNewConnection(0);
        for (SocketStream* socket : clients_)
            write(socket, frame);
    }

private:
    // Each client gets its own frame reader. It is held by shared_ptr in the callback because
    // bytes can end part-way through a frame and must wait for the rest.
    void adopt(int descriptor)
    {
        auto* socket = new SocketStream(descriptor, this);
        clients_.push_back(socket);
        auto reader = std::make_shared<DeviceFrameReader>();
        socket->onBytes = [this, socket, reader](std::span<const std::uint8_t> bytes) {
            reader->append(bytes);
            DeviceFrame frame;
            // A buffer can hold several frames, so they are taken one by one until more bytes are
            // needed, the stream fails, or the socket is no longer open.
            while (socket->isOpen()) {
                const auto status = reader->next(frame);
                if (status == DeviceFrameReader::Status::NeedMore)
                    return;
                // A stream that cannot be framed cannot be resynchronised, so the client is
                // dropped.
                if (status == DeviceFrameReader::Status::Failed) {
                    drop(socket);
                    return;
                }
                for (const auto& a : model_.handle(frame))
                    schedule(socket, a);
                // The cut is checked after each frame's answers are scheduled; cut() empties the
                // client list, so the loop must end here.
                if (model_.shouldCut()) {
                    cut();
                    return;
                }
            }
        };
        socket->onClosed = [this, socket] { drop(socket); };
    }

    // An answer with no delay is written at once. A delayed one is written only if, when its timer
    // fires, the socket still exists and is still a client. A socket dropped or cut meanwhile is
    // out of clients_ even before deleteLater removes it.
    void schedule(SocketStream* socket, const kvr::devemu::Answer& a)
    {
        if (a.delayMs <= 0) {
            write(socket, a.frame);
            return;
        }
        QPointer<SocketStream> guard(socket);
        QTimer::singleShot(a.delayMs, this, [this, guard, frame = a.frame] {
            if (guard && std::find(clients_.begin(), clients_.end(), guard.data()) != clients_.end())
                write(guard, frame);
        });
    }

    // The frame is encoded, then SLIP-framed for the serial line; the result of the write is
    // ignored.
    void writeSerial(const DeviceFrame& frame)
    {
        const auto bytes = kvr::commserver::slipEncode(kvr::commserver::encodeDeviceFrame(frame));
        [[maybe_unused]] const auto n = ::write(master_, bytes.data(), bytes.size());
    }

    // Out at once, as a device answers.
    static void write(SocketStream* socket, const DeviceFrame& frame) { socket->write(kvr::commserver::encodeDeviceFrame(frame)); }

    // The socket is removed from clients_ first, so timers still pending for it find it gone and
    // write nothing.
    void drop(SocketStream* socket)
    {
        std::erase(clients_, socket);
        socket->abort();
        socket->deleteLater();
    }

    QHostAddress address_;
    quint16 port_;
    DeviceModel model_;
    std::vector<Target> targets_;
    TcpDescriptorServer* server_ = nullptr;
    QUdpSocket* udp_ = nullptr;
    std::vector<SocketStream*> clients_;
    int generation_ = 0;
    bool quiet_ = false;
    int master_ = -1;
    int slave_ = -1;
    kvr::commserver::SlipDecoder slip_;
};

// Prints the reason and the short usage to stderr. It returns 64, the usual exit status for a
// usage error, which main passes on as its own.
int usage(const std::string& why)
{
    std::fprintf(stderr,
                 "devemu: %s\nusage: devemu [--device KEY=VALUE,...]... [--udp-target HOST:PORT]... [--broadcast-ms N]\n"
                 "devemu --help lists the device keys and the commands.\n",
                 why.c_str());
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    // The plain event loop: the desktop's loop wakes itself twice for every socket write, which
    // a program that answers thousands of small blocks a second pays for on every one.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    std::vector<DeviceOptions> devicesWanted;
    std::vector<Target> targets;
    int broadcastMs = 1000;
    // Every option takes the next argument as its value. --device and --udp-target may be
    // repeated: each --device adds one device, and each --udp-target adds one target shared by all
    // devices.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kvr::devemu::HelpText, stdout);
            return 0;
        }
        const bool option = arg == "--device" || arg == "--udp-target" || arg == "--broadcast-ms";
        if (!option)
            return usage("unknown argument " + arg);
        if (i + 1 == argc)
            return usage(arg + " without its value");
        const std::string value = argv[++i];
        std::string error;
        if (arg == "--device") {
            DeviceOptions options;
            if (!parseDevice(value, options, error))
                return usage(error);
            devicesWanted.push_back(std::move(options));
        } else if (arg == "--udp-target") {
            // Splitting at the last colon lets HOST hold colons of its own, as an IPv6 address
            // does. With no colon, substr takes the whole value, and the npos check that follows
            // refuses it.
            const auto colon = value.rfind(':');
            Target t{QHostAddress(QString::fromStdString(value.substr(0, colon))), 0};
            if (colon == std::string::npos || t.host.isNull())
                return usage("--udp-target \"" + value + "\" is not HOST:PORT");
            const auto port = kvr::diag::ReadNumber("--udp-target port", value.substr(colon + 1), 1, 65535, error);
            if (!port)
                return usage(error);
            t.port = static_cast<quint16>(*port);
            targets.push_back(t);
        } else {
            // 0 is accepted and turns off the periodic broadcast.
            const auto ms = kvr::diag::ReadNumber("--broadcast-ms", value, 0, 0x7FFFFFFF, error);
            if (!ms)
                return usage(error);
            broadcastMs = static_cast<int>(*ms);
        }
    }
    // With no --device given, one device is served with every option at its default.
    if (devicesWanted.empty())
        devicesWanted.emplace_back();

    std::vector<std::unique_ptr<EmulatedDevice>> devices;
    for (std::size_t i = 0; i < devicesWanted.size(); ++i) {
        // The model is filled from the options before the device takes it over: knobs, modules,
        // the status pages of each module, then each card.
        DeviceModel model(devicesWanted[i].identity, devicesWanted[i].image);
        model.setKnobs(devicesWanted[i].knobs);
        model.setModules(devicesWanted[i].modules);
        for (auto& [module, pages] : devicesWanted[i].pages)
            model.setStatusPages(module, pages);
        for (const auto& card : devicesWanted[i].cards)
            model.setCard(card);
        auto device = std::make_unique<EmulatedDevice>(devicesWanted[i].address, devicesWanted[i].port, std::move(model), targets);
        device->setGeneration(devicesWanted[i].generation);
        device->setQuiet(devicesWanted[i].quiet);
        if (!device->listen())
            return usage("cannot listen on " + devicesWanted[i].address.toString().toStdString());
        std::string pty;
        // A pseudo-terminal is opened only when the pty switch was given; failing to open it ends
        // the program.
        if (devicesWanted[i].serialLine && (pty = device->openSerialLine()).empty())
            return usage("cannot open a pseudo-terminal");
        std::printf("device %zu tcp=%s:%u udp=%u%s%s\n", i + 1, device->address().toString().toUtf8().constData(),
                    static_cast<unsigned>(device->port()), static_cast<unsigned>(device->udpPort()),
                    pty.empty() ? "" : " pty=", pty.c_str());
        devices.push_back(std::move(device));
    }

    QTimer broadcast;
    QObject::connect(&broadcast, &QTimer::timeout, [&devices] {
        for (auto& d : devices)
            d->broadcastStatus();
    });
    // Broadcasts need both a positive interval and at least one target. One round goes out at
    // once, then one every broadcastMs.
    if (broadcastMs > 0 && !targets.empty()) {
        broadcast.start(broadcastMs);
        for (auto& d : devices)
            d->broadcastStatus();
    }

    // Commands on standard input; its end stops the emulator, so a test that dies takes it along.
    // Every line is answered: "ok COMMAND" once done, "refused LINE: WHY" when it cannot be.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    bool overlong = false; // the rest of a refused overlong line is passed over
    const auto answer = [](const std::string& Line) {
        std::printf("%s\n", Line.c_str());
        std::fflush(stdout);
    };
    // A read of 0 is end of input and below 0 is an error; either one quits.
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t eol;
        // Only complete lines are taken; bytes after the last line feed wait in pending for the
        // next read.
        while ((eol = pending.find('\n')) != std::string::npos) {
            const std::string text = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            // A line whose start was already refused as overlong is passed over here when its line
            // feed arrives, which also clears the flag.
            if (std::exchange(overlong, false))
                continue;
            const kvr::devemu::ReadCommand read = kvr::devemu::readCommandLine(text, devices.size());
            // A refusal is answered first; a read that holds no command line goes no further.
            if (!read.Refusal.empty())
                answer(kvr::devemu::refusedLine(text, read.Refusal));
            if (!read.Line)
                continue;
            const kvr::devemu::CommandLine& line = *read.Line;
            if (line.What == Command::Quit) {
                answer("ok quit");
                QCoreApplication::quit();
                return;
            }
            // Device numbers in commands count from 1, so device 1 is devices[0].
            const std::size_t index = line.Device;
            EmulatedDevice& d = *devices[index - 1];
            const auto& number = line.Numbers;
            switch (line.What) {
            case Command::Error:
                d.sendToClients(d.model().errorReport(static_cast<std::uint16_t>(number[0]), static_cast<std::uint16_t>(number[1]),
                                                      static_cast<std::uint16_t>(number[2]), static_cast<std::uint16_t>(number[3])));
                break;
            case Command::Logic:
                d.sendDatagram(d.model().globalLogicDatagram(static_cast<std::uint16_t>(number[0]), number[1] != 0));
                break;
            case Command::State:
                d.sendToClients(d.model().setLogicState(static_cast<std::uint16_t>(number[0]), static_cast<std::uint8_t>(number[1])));
                break;
            case Command::Cut: d.cut(); break;
            // Listening again reuses the port stored by the first listen().
            case Command::Resume: d.listen(); break;
            case Command::Send: d.sendToClients(line.Frame); break;
            case Command::Quiet:
            // Quiet and Talk share one case: Quiet turns broadcasts off and Talk turns them back
            // on.
            case Command::Talk: d.setQuiet(line.What == Command::Quiet); break;
            case Command::Last:
                for (const std::string& l : kvr::devemu::lastReceived(d.model(), number[0]))
                    std::printf("last %zu %s\n", index, l.c_str());
                break;
            case Command::Received:
                std::printf("received %zu blocks=%zu datagrams=%zu\n", index, d.model().received().size(),
                            d.model().receivedDatagrams().size());
                break;
            case Command::Quit: break;
            }
            // Every command that reaches here gets "ok" followed by its name, after its effect has
            // been carried out.
            answer("ok " + std::string(kvr::devemu::nameOf(line.What)));
        }
        // A line that never ends is refused once it is longer than any command; what follows of
        // it up to its line feed is passed over.
        if (pending.size() > kvr::devemu::MaxCommandLine && !overlong) {
            answer(kvr::devemu::refusedLine(pending, kvr::devemu::readCommandLine(pending, devices.size()).Refusal));
            overlong = true;
        }
        if (overlong)
            pending.clear();
    });

    // Signals end the event loop, so app.exec() returns as it would on quit.
    kvr::commserver::quitEventLoopOnSignals();
    // Printed after every device line, so a reader that waits for it has every port.
    std::printf("devemu ready\n");
    std::fflush(stdout);
    return app.exec();
}
