#pragma once
// Starts a program of ours for a test and always stops it: every wait is bounded, and the
// destructor terminates, then kills. A wait for what should come (a start, a line, an exit) is
// given WaitMs unless a test asks otherwise: long enough for the busiest machine under the
// sanitizers, and spent only when something has gone wrong.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr int WaitMs = 20000;

class Program {
public:
    // beforeExec runs in the new process before the program takes its place (a test that is
    // root becomes another user there).
    Program(const QString& path, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
            const std::function<void()>& beforeExec = {})
    {
        process_.setProgram(path);
        process_.setArguments(args);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        if (beforeExec)
            process_.setChildProcessModifier(beforeExec);
        process_.start();
        started_ = process_.waitForStarted(WaitMs);
    }

    ~Program() { stop(); }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return started_; }
    qint64 pid() const { return process_.processId(); }

    // Waits for a line of standard output starting with prefix; returns it without its end.
    std::optional<QString> waitForLine(const QString& prefix, int timeoutMs = WaitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                lines_ << line;
                if (line.startsWith(prefix))
                    return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || process_.state() == QProcess::NotRunning)
                return std::nullopt;
            process_.waitForReadyRead(static_cast<int>(left));
        }
    }

    // Every line of standard output read so far, in order.
    const QStringList& linesRead() const { return lines_; }

    void send(const QString& command)
    {
        process_.write((command + "\n").toUtf8());
        process_.waitForBytesWritten(2000);
    }

    // Exit code once finished within the time, else nullopt.
    std::optional<int> waitForExit(int timeoutMs = WaitMs)
    {
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs))
            return std::nullopt;
        return process_.exitCode();
    }

    // Standard error so far (kept, so later calls see it too).
    QString errors()
    {
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        return errors_;
    }

    // Stops the program and gives what a sanitizer reported, empty when nothing.
    QString stopAndCheck()
    {
        stop();
        const QString text = errors();
        return text.contains("Sanitizer") || text.contains("runtime error") ? text : QString();
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

private:
    QProcess process_;
    QStringList lines_;
    QString errors_;
    bool started_ = false;
};

// A value named NAME=VALUE in a line of words.
inline QString wordValue(const QString& line, const QString& name)
{
    const QRegularExpression re(QStringLiteral("\\b") + QRegularExpression::escape(name) + QStringLiteral("=(\\S+)"));
    const auto m = re.match(line);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A TCP port free on every one of Addresses right now; 0 when none was found. Another program
// may take it before the caller listens on it: see LoopbackPrograms::startWithDevicePort.
inline int FreePortOn(const QStringList& Addresses)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::vector<std::unique_ptr<QTcpServer>> probes;
        int port = 0;
        for (const QString& address : Addresses) {
            probes.push_back(std::make_unique<QTcpServer>());
            if (!probes.back()->listen(QHostAddress(address), static_cast<quint16>(port))) {
                port = -1;
                break;
            }
            port = probes.back()->serverPort();
        }
        if (port > 0)
            return port;
    }
    return 0;
}

// The addresses emulated devices listen on, from their texts (--device), 127.0.0.2 when one
// names none.
inline QStringList DeviceAddresses(const QStringList& devices)
{
    static const QRegularExpression ip(QStringLiteral("(?:^|,)ip=([^,]+)"));
    QStringList addresses;
    for (const QString& device : devices) {
        const auto m = ip.match(device);
        const QString address = m.hasMatch() ? m.captured(1) : QStringLiteral("127.0.0.2");
        if (!addresses.contains(address))
            addresses << address;
    }
    return addresses;
}

// The server program and the device emulator of a program-level test, started on loopback.
// Every start waits, bounded, for the program's ready line and says what went wrong (empty on
// success). The destructor stops both, the emulator first.
class LoopbackPrograms {
public:
    LoopbackPrograms() = default;
    LoopbackPrograms(const LoopbackPrograms&) = delete;
    LoopbackPrograms& operator=(const LoopbackPrograms&) = delete;
    ~LoopbackPrograms() { stop(); }

    // Stops both without checking, the emulator first.
    void stop()
    {
        emulator.reset();
        server.reset();
    }

    // The server's arguments in the tests: its folder, its UDP port on loopback, then options
    // (timings, the port at which it reaches devices). The test stops the server itself, so it
    // does not end on its own before the test's first client connects (on a loaded machine,
    // making the windows under test can take longer than the server's idle time) unless the
    // options ask for an idle time.
    static QStringList serverArgs(const QString& folder, const QStringList& options = {})
    {
        QStringList args{"--dir", folder, "--udp-bind", "127.0.0.1:0"};
        if (!options.contains(QStringLiteral("--idle-exit-ms")))
            args << "--idle-exit-ms" << "0";
        return args + options;
    }

    // Starts the server in folder (serverArgs) and waits for it as startServer does.
    std::string startServerIn(const QString& path, const QString& folder, const QStringList& options = {})
    {
        return startServer(path, serverArgs(folder, options));
    }

    // Starts the server with these arguments; keeps its ready line and its UDP port.
    std::string startServer(const QString& path, const QStringList& args,
                            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        server = std::make_unique<Program>(path, args, env);
        const auto ready = server->waitForLine("rurez ready");
        if (!ready)
            return "server: " + server->errors().toStdString();
        serverReady = *ready;
        udp = wordValue(serverReady, "udp");
        return {};
    }

    // Starts the emulator with one device per entry of devices (the text of its --device) and a
    // broadcast every broadcastMs; with toServer the broadcasts go to the started server's UDP
    // port. Keeps each device's TCP port.
    std::string startEmulator(const QString& path, const QStringList& devices, int broadcastMs, bool toServer = true)
    {
        QStringList args;
        for (const QString& device : devices)
            args << "--device" << device;
        if (toServer)
            args << "--udp-target" << "127.0.0.1:" + udp;
        args << "--broadcast-ms" << QString::number(broadcastMs);
        emulator = std::make_unique<Program>(path, args);
        devicePorts.clear();
        for (qsizetype i = 0; i < devices.size(); ++i) {
            const auto line = emulator->waitForLine("device");
            if (!line)
                return "emulator: " + emulator->errors().toStdString();
            devicePorts.push_back(wordValue(*line, "tcp").section(':', 1).toInt());
        }
        if (!emulator->waitForLine("devemu ready"))
            return "emulator: " + emulator->errors().toStdString();
        return {};
    }

    // Starts the server in folder (serverArgs with serverOptions) and then the emulator
    // (startEmulator) with devices(port) at one device port, the one at which the server reaches
    // a device by its address. The port is probed free on every device's address, but another
    // program can take it before the emulator listens on it; then both start again at another
    // port, a few times. Keeps the port in devicePort.
    std::string startWithDevicePort(const QString& serverPath, const QString& folder, const QStringList& serverOptions,
                                    const QString& emulatorPath, const std::function<QStringList(int port)>& devices,
                                    int broadcastMs)
    {
        std::string error;
        for (int attempt = 0; attempt < 5; ++attempt) {
            stop();
            devicePort = FreePortOn(DeviceAddresses(devices(0)));
            if (devicePort == 0)
                return "no port is free on the devices' addresses";
            error = startServerIn(serverPath, folder, serverOptions + QStringList{"--device-port", QString::number(devicePort)});
            if (!error.empty())
                return error;
            error = startEmulator(emulatorPath, devices(devicePort), broadcastMs);
            if (error.find("cannot listen") == std::string::npos)
                return error;
        }
        return error;
    }

    // Stops both, the emulator first; what a sanitizer reported in either, empty when nothing.
    std::string stopAndCheck()
    {
        std::string found;
        if (emulator)
            if (const QString text = emulator->stopAndCheck(); !text.isEmpty())
                found += "emulator: " + text.toStdString();
        if (server)
            if (const QString text = server->stopAndCheck(); !text.isEmpty())
                found += "server: " + text.toStdString();
        return found;
    }

    std::unique_ptr<Program> server;
    std::unique_ptr<Program> emulator;
    QString serverReady;          // the server's ready line
    QString udp;                  // the server's UDP port
    std::vector<int> devicePorts; // the TCP port of each emulated device, in order
    int devicePort = 0;           // the one port of startWithDevicePort
};

// Resident memory of a process in KiB; 0 when unknown.
inline long residentKiB(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

// Lets the event loop run (a client's poll among it) until done holds or the time is up.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = WaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs step and lets messages through until done holds; bounded.
template <class Step, class Done>
bool Until(Step step, Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        step();
        if (done())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return false;
}
