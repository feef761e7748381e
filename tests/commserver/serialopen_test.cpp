// The server program opening "COM n" from a serial map that a hand or damage left in the settings
// file: only an existing character device is opened; anything else is refused before the port is
// touched, and no lock file is left behind.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <set>

#include "support/loopbackprograms.h"
#include "commserver/commserverproxy.h"

namespace {

using namespace kvr::commserver;

// Serial lock files held by the process: each names its owner's process ID on its first line.
std::set<std::string> LockFilesOf(qint64 Pid)
{
    std::set<std::string> names;
    for (const QString& folder : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QDir::tempPath()})
        for (const QString& name : QDir(folder).entryList({"LCK..*"}, QDir::Files | QDir::System | QDir::Hidden)) {
            QFile lock(folder + "/" + name);
            if (lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed() == QByteArray::number(Pid))
                names.insert(lock.fileName().toStdString());
        }
    return names;
}

TEST(SerialMap, OnlyExistingCharacterDevicesAreOpenedAndNoLockFileIsLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath("plainfile"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile settings(dir.filePath("settings.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    const QByteArray folder = QFile::encodeName(dir.path());
    settings.write("[software]\n"
                   "kvr\\kx7300\\server\\serialports\\com5=\xff\xfe/dev/\x01\n"
                   "kvr\\kx7300\\server\\serialports\\com6=" + folder + "/plainfile\n"
                   "kvr\\kx7300\\server\\serialports\\com7=" + folder + "\n"
                   "kvr\\kx7300\\server\\serialports\\com8=" + folder + "/missing\n"
                   // The same bytes as the settings file writes them, and a name cut by a zero.
                   "kvr\\kx7300\\server\\serialports\\com9=\\xff\\xfe/dev/\\x1\n"
                   "kvr\\kx7300\\server\\serialports\\com10=/dev/tty\\0S0\n");
    settings.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KVR_CONFIG_DIR", dir.path());
    const QString run = dir.path() + "/run";
    Program server(KVR_RUREZ_PATH, {"--dir", run, "--udp-bind", "127.0.0.1:0", "--idle-exit-ms", "0"}, env);
    ASSERT_TRUE(server.waitForLine("rurez ready")) << server.errors().toStdString();
    CommServerProxy proxy(ProxyEndpoint{serverSocketPath(run.toStdString()), {}, 0});
    for (const int port : {5, 6, 7, 8, 9, 10}) {
        std::int32_t result = ResultOk;
        ASSERT_EQ(proxy.OpenSerialConnection(port, port, result), HrOk) << port;
        EXPECT_EQ(result, ResultNoConnection) << "COM " << port;
    }
    // A port that was opened would take its lock at once; the link's next attempts come soon.
    QThread::msleep(1500);
    EXPECT_EQ(LockFilesOf(server.pid()), std::set<std::string>{});
    EXPECT_FALSE(server.errors().contains("lock file")) << server.errors().toStdString();
}

} // namespace
