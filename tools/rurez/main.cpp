// The communication server: one instance per user, serving the clients of this user on a local
// socket (and other machines on TCP when asked) and owning the links to the devices. Its command
// line is in HelpText below (rurez --help).

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <sys/prctl.h>
#include <unistd.h>

#include "commserver/commserverproxy.h"
#include "commserver/quitonsignal.h"
#include "commserver/server/commservercore.h"
#include "commserver/server/rpcserver.h"
#include "commserver/server/serverlog.h"
#include "commserver/serialports/serialportmap.h"
#include "commserver/serverregistration.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/numbertext.h"
#include "kvr/version.h"

namespace {

using namespace kvr::commserver;

constexpr std::int64_t LongestMs = 0x7FFFFFFF; // what a timer takes

// HOST:PORT of the option Name; false with why.
bool parseHostPort(const std::string& name, const std::string& text, HostPort& out, std::string& why)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        why = name + " \"" + text + "\" is not HOST:PORT";
        return false;
    }
    const std::string host = text.substr(0, colon);
    if (QHostAddress(QString::fromStdString(host)).isNull()) {
        why = name + " \"" + text + "\": HOST " + (host.empty() ? "is missing" : "\"" + host + "\" is not an address");
        return false;
    }
    const auto port = kvr::diag::ReadNumber(name + " port", text.substr(colon + 1), 0, 65535, why);
    if (!port)
        return false;
    out.host = host;
    out.port = static_cast<std::uint16_t>(*port);
    return true;
}

// The options that take a number: the numbers each takes, and the setting it gives.
struct NumberOption {
    std::string_view name;
    std::int64_t min;
    std::int64_t max;
    void (*set)(ServerConfig& config, std::int64_t value);
};

constexpr NumberOption NumberOptions[] = {
    {"--device-port", 1, 65535, [](ServerConfig& c, std::int64_t n) { c.devicePort = static_cast<std::uint16_t>(n); }},
    {"--device-udp-port", 1, 65535, [](ServerConfig& c, std::int64_t n) { c.deviceUdpPort = static_cast<std::uint16_t>(n); }},
    {"--connect-timeout-ms", 0, LongestMs, [](ServerConfig& c, std::int64_t n) { c.link.connectTimeoutMs = static_cast<int>(n); }},
    {"--retry-ms", 0, LongestMs, [](ServerConfig& c, std::int64_t n) { c.link.retryIntervalMs = static_cast<int>(n); }},
    {"--reconnect-ms", 0, LongestMs, [](ServerConfig& c, std::int64_t n) { c.link.reconnectWindowMs = static_cast<int>(n); }},
    {"--broadcast-max-age-ms", 0, LongestMs, [](ServerConfig& c, std::int64_t n) { c.broadcastMaxAgeMs = static_cast<int>(n); }},
    {"--idle-exit-ms", 0, LongestMs, [](ServerConfig& c, std::int64_t n) { c.idleExitMs = static_cast<int>(n); }},
    {"--reply-backlog-bytes", 1, 0x7FFFFFFF, [](ServerConfig& c, std::int64_t n) { c.replyBacklogLimit = static_cast<std::size_t>(n); }},
    {"--connection-idle-ms", 0, LongestMs, [](ServerConfig& c, std::int64_t n) { c.connectionIdleMs = static_cast<int>(n); }},
    {"--handle-idle-ms", 0, LongestMs, [](ServerConfig& c, std::int64_t n) { c.holderIdleMs = static_cast<int>(n); }},
    {"--stall-ms", 1, LongestMs, [](ServerConfig& c, std::int64_t n) { c.link.stallTimeoutMs = static_cast<int>(n); }},
    {"--silence-ms", 1, LongestMs, [](ServerConfig& c, std::int64_t n) { c.link.silenceTimeoutMs = static_cast<int>(n); }},
};

// Whether another program holds the UDP port so that this server cannot share it.
bool udpPortHeld(const HostPort& bind)
{
    QUdpSocket probe;
    return !probe.bind(QHostAddress(QString::fromStdString(bind.host)), bind.port,
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint) &&
           probe.error() == QAbstractSocket::AddressInUseError;
}

constexpr const char* HelpText = R"(usage: rurez /regserver
       rurez [options]

The communication server: one instance per user, serving the clients of this user on a local
socket (and other machines on TCP when asked) and owning the links to the devices. The program
starts it by itself; it ends by itself a few seconds after its last client has gone.

  /regserver                  record this program's path and version in the settings, then exit

Serving, it prints "rurez ready socket=PATH udp=PORT remote=PORT" once it listens, or "rurez
failed udp=PORT in-use" when another program holds the UDP port (the program that started it
reports that). Numbers are decimal, or hexadecimal after 0x; one that is not, or one out of its
range, is refused with why and exit code 64. Options:
  --dir PATH                  folder of the socket, the lock and the log rurez.log (mode 0700;
                              one other users may write is refused): $KVR_RUREZ_DIR, else
                              $XDG_RUNTIME_DIR/kvr, else $TMPDIR/kvr-UID (/tmp without TMPDIR),
                              or ~/.cache/kvr-rurez when that name is not this user's folder;
                              without it, the server says why it passed a folder over
  --remote-listen HOST:PORT   TCP listener for other machines (off by default)
  --udp-bind HOST:PORT        where device broadcasts arrive (0.0.0.0:2009, or the value of
                              KVR_RUREZ_UDP_BIND)
  --udp-target HOST:PORT      where broadcasts go; repeatable (255.255.255.255:2009)
  --device-port N             device TCP port for Ping and connections by address (2008)
  --device-udp-port N         UDP port of a single device (2009)
  --serial N=PATH             "COM N" (1-255) is the serial device PATH; repeatable. Without
                              it, "COM n" is looked up in the settings file's serial map, read
                              at start and again when the settings file changes
  --connect-timeout-ms N      a link's connect time-out (3000)
  --retry-ms N                a lost link is tried again after N ms (1000)
  --reconnect-ms N            ... for N ms before it counts as lost (10000)
  --broadcast-max-age-ms N    a sender's status record leaves the collections after N ms
                              without a newer one (1500)
  --idle-exit-ms N            end N ms after the last client has gone (5000; 0: never)
  --reply-backlog-bytes N     close a connection whose unread answers pass N bytes
                              (its share of the memory bound: 256 KiB)
  --connection-idle-ms N      close a connection without handles idle for N ms (30000)
  --handle-idle-ms N          close a connection holding handles idle for N ms (60000)
  --stall-ms N                a link whose device takes none of its bytes for N ms is
                              broken (60000)
  --silence-ms N              ... and one whose device answers nothing at all for N ms
                              (10000; where the kernel asks again at least every second)
  --help                      this text

Environment:
  KVR_RUREZ_UDP_BIND          as --udp-bind, for a server the program starts
  KVR_RUREZ_DIR               as --dir; the program looks for its server there too
  KVR_CONFIG_DIR              the folder of settings.ini, which holds the registration and the
                              serial map ($XDG_CONFIG_HOME/kvrconfig, ~/.config/kvrconfig without
                              that variable)
  KVR_RUREZ_OWNER_UID         the user number whose programs may use the socket (the user that
                              runs the server)
)";

int usage(const std::string& why)
{
    std::fprintf(stderr, "rurez: %s\n", why.c_str());
    std::fprintf(stderr, "usage: rurez [/regserver] [--dir PATH] [--remote-listen HOST:PORT] [--udp-bind HOST:PORT] "
                         "[--udp-target HOST:PORT]... [--device-port N] [--device-udp-port N] [--serial N=PATH]... "
                         "[--connect-timeout-ms N] [--retry-ms N] [--reconnect-ms N] [--broadcast-max-age-ms N] [--idle-exit-ms N] [--reply-backlog-bytes N] [--connection-idle-ms N] "
                         "[--handle-idle-ms N] [--stall-ms N] [--silence-ms N]\nrurez --help tells what each does.\n");
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    // Its name in the process list: a program started from a descriptor is otherwise named by the
    // descriptor's number on older systems.
    ::prctl(PR_SET_NAME, "rurez", 0, 0, 0);
    // The plain event loop: the desktop's loop wakes itself twice for every socket write, which
    // a program that answers thousands of small blocks a second pays for on every one.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);

    ServerConfig config;
    config.folder = defaultServerFolder();
    config.ownerUid = ::getuid();
    bool targetsGiven = false;
    bool folderGiven = false;
    std::string why;
    // A started server gets no arguments: tests move its UDP port this way.
    if (const char* bind = std::getenv("KVR_RUREZ_UDP_BIND"); bind && *bind && !parseHostPort("KVR_RUREZ_UDP_BIND", bind, config.udpBind, why))
        return usage(why);
    // Tests stand in for a foreign user by naming another owner.
    if (const char* owner = std::getenv("KVR_RUREZ_OWNER_UID"); owner && *owner) {
        const auto uid = kvr::diag::ReadNumber("KVR_RUREZ_OWNER_UID", owner, 0, 0xFFFFFFFF, why);
        if (!uid)
            return usage(why);
        config.ownerUid = static_cast<std::uint32_t>(*uid);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (arg == "/regserver" || arg == "-regserver" || arg == "--regserver") {
            if (argc != 2)
                return usage(arg + " takes nothing else: rurez /regserver");
            const ServerRegistration r{QCoreApplication::applicationFilePath().toStdString(), KVR_VERSION_TEXT};
            std::string problem = "its own file is no longer there (replaced or removed since it started)";
            // An empty path would stand for no server at all.
            if (!r.path.empty() && registerServer(r, &problem))
                return 0;
            std::fprintf(stderr, "rurez: not registered. %s\n", problem.c_str());
            return 1;
        }
        const auto number = std::find_if(std::begin(NumberOptions), std::end(NumberOptions),
                                          [&](const NumberOption& o) { return o.name == arg; });
        const bool option = number != std::end(NumberOptions) || arg == "--dir" || arg == "--remote-listen" ||
                            arg == "--udp-bind" || arg == "--udp-target" || arg == "--serial";
        if (!option)
            return usage("unknown argument " + arg);
        if (i + 1 == argc)
            return usage(arg + " without its value");
        const std::string value = argv[++i];
        if (number != std::end(NumberOptions)) {
            const auto n = kvr::diag::ReadNumber(number->name, value, number->min, number->max, why);
            if (!n)
                return usage(why);
            number->set(config, *n);
        } else if (arg == "--dir") {
            if (value.empty() || value.size() >= PATH_MAX)
                return usage("--dir PATH of " + std::to_string(value.size()) + " characters; a path holds 1 to " +
                             std::to_string(PATH_MAX - 1));
            config.folder = value;
            folderGiven = true;
        } else if (arg == "--remote-listen") {
            if (!parseHostPort(arg, value, config.remoteListen, why))
                return usage(why);
            config.remoteListenEnabled = true;
        } else if (arg == "--udp-bind") {
            if (!parseHostPort(arg, value, config.udpBind, why))
                return usage(why);
        } else if (arg == "--udp-target") {
            HostPort target;
            if (!parseHostPort(arg, value, target, why))
                return usage(why);
            if (!targetsGiven)
                config.udpTargets.clear();
            targetsGiven = true;
            config.udpTargets.push_back(target);
        } else {
            const auto eq = value.find('=');
            if (eq == std::string::npos || eq + 1 == value.size())
                return usage("--serial \"" + value + "\" is not N=PATH");
            const auto port = kvr::diag::ReadNumber("--serial N", value.substr(0, eq), 1, HighestCOMPort, why);
            if (!port)
                return usage(why);
            config.serialPorts[static_cast<int>(*port)] = value.substr(eq + 1);
        }
    }
    if (config.serialPorts.empty()) {
        auto stored = std::make_shared<StoredSerialPorts>();
        // Into the log too: the program that starts a server keeps what the server writes once it
        // serves to itself.
        stored->onNotice = [folder = config.folder](const std::string& notice) {
            std::fprintf(stderr, "rurez: %s\n", notice.c_str());
            appendServerLog(folder, "rurez: " + notice);
        };
        // Read when a serial line is first asked for, and again only when the file changes: the
        // settings file may be large, and most servers never open a serial line.
        config.serialPortSource = [stored] { return serialPortMap(stored->current()); };
    }
    std::string error;
    // The program that starts a server names its folder and has told why it is not the first.
    if (const std::string notice = serverFolderNotice(); !notice.empty() && !folderGiven)
        std::fprintf(stderr, "rurez: %s\n", notice.c_str());
    // The folder must be ours and closed to everybody else: the rule the program chose it by.
    const kvr::diag::PrivateFolder folder(config.folder);
    if (!folder.IsOpen()) {
        std::fprintf(stderr, "rurez: %s %s\n", folder.Refusal().c_str(), kvr::diag::PlaceAdvice("--dir or KVR_RUREZ_DIR").c_str());
        return 1;
    }
    // The terminal, if any, is the program's that started this server: Qt's own messages about
    // links that went away belong to the server's log.
    logQtMessagesTo(config.folder);
    // One server per user: the one that holds the lock. A client that looks at the lock holds it
    // for a moment, which the short wait lets pass.
    kvr::diag::FileLock lock(folder, ServerLockName);
    if (!lock.Take(std::chrono::milliseconds(250))) {
        if (lock.Error() == EWOULDBLOCK) {
            std::fprintf(stderr, "rurez: another instance is running for this user\n");
            return 2;
        }
        std::fprintf(stderr, "rurez: %s cannot be taken. %s\n", serverLockPath(config.folder).c_str(),
                     kvr::diag::FileErrorCause(lock.Error(), serverLockPath(config.folder)).c_str());
        return 1;
    }

    CommServerCore core(config);
    if (!core.start(&error)) {
        std::fprintf(stderr, "rurez: %s\n", error.c_str());
        if (udpPortHeld(config.udpBind)) {
            std::printf("rurez failed udp=%u in-use\n", static_cast<unsigned>(config.udpBind.port));
            std::fflush(stdout);
        }
        return 1;
    }
    RpcServer server(core);
    // The socket goes into the folder whose lock this server holds, whatever its name leads to by now.
    const std::string socket = folder.EntryPath(ServerSocketName);
    if (!server.listen(socket, &error)) {
        if (const auto at = error.find(socket); at != std::string::npos)
            error.replace(at, socket.size(), serverSocketPath(config.folder));
        std::fprintf(stderr, "rurez: %s\n", error.c_str());
        return 1;
    }
    server.setIdleExit(config.idleExitMs, [] { QCoreApplication::quit(); });
    quitEventLoopOnSignals();
    std::printf("rurez ready socket=%s udp=%u remote=%u\n", serverSocketPath(config.folder).c_str(),
                static_cast<unsigned>(core.udpPort()), static_cast<unsigned>(server.remotePort()));
    std::fflush(stdout);
    const int rc = app.exec();
    ::unlinkat(folder.Descriptor(), ServerSocketName, 0);
    return rc;
}
