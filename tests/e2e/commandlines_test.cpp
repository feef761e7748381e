// Each program's command line is told in one place, its own --help, and the README's list of
// command lines names exactly what each --help tells: every option, switch and variable of a
// program's help is in the program's list, and every name of the list is in the help. An option
// the README or the notes in docs/ mention is one that the program it belongs to takes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

QString ReadText(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What "PROGRAM --help" prints, its blanks and line breaks as single blanks.
QString HelpOf(const QString& Program)
{
    QProcess process;
    process.start(Program, {"--help"});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

// The options, switches and variables a help text tells.
std::set<QString> OptionsIn(const QString& Help)
{
    static const QRegularExpression option(R"((?<![\w-])(--[a-z][a-z-]*|-[a-z]+:[A-Z]+|-[a-z]+help|/regserver|KVR_[A-Z_]+))");
    std::set<QString> found;
    for (auto match = option.globalMatch(Help); match.hasNext();)
        found.insert(match.next().captured(1));
    return found;
}

// The names the README's list gives each program: "- `program`: `name`, `name` ...".
std::map<QString, std::set<QString>> ReadmeList(const QString& Readme)
{
    const qsizetype from = Readme.indexOf("\n## Command lines\n");
    const QString section = Readme.mid(from, Readme.indexOf("\n## ", from + 1) - from);
    static const QRegularExpression bullet(R"(\n- `([a-z]+)`:((?:[^\n]|\n  )*))");
    static const QRegularExpression name("`([^`]+)`");
    std::map<QString, std::set<QString>> list;
    for (auto b = bullet.globalMatch(section); b.hasNext();) {
        const auto item = b.next();
        for (auto n = name.globalMatch(item.captured(2)); n.hasNext();)
            list[item.captured(1)].insert(n.next().captured(1));
    }
    return list;
}

const std::map<QString, QString> Programs = {
    {"kvrconfig", KVR_KVRCONFIG_PATH},
    {"rurez", KVR_RUREZ_PATH},
    {"devemu", KVR_DEVEMU_PATH},
};

} // namespace

TEST(CommandLines, TheReadmeNamesWhatEachHelpTells)
{
    const auto list = ReadmeList(ReadText(KVR_SOURCE_DIR "/README.md"));
    for (const auto& [program, path] : Programs) {
        SCOPED_TRACE(program.toStdString());
        const QString help = HelpOf(path);
        ASSERT_FALSE(help.isEmpty()) << "--help ended badly";
        ASSERT_TRUE(list.count(program)) << "no line of its own in the README's list";
        const std::set<QString>& named = list.at(program);
        for (const QString& name : named)
            EXPECT_TRUE(help.contains(name)) << name.toStdString() << " is in the README's list, not in --help";
        for (const QString& option : OptionsIn(help))
            EXPECT_TRUE(named.count(option)) << option.toStdString() << " is in --help, not in the README's list";
    }
}

namespace {

// A run of a program that ends by itself, in folders of the test's own.
QProcessEnvironment RunEnvironment(const QTemporaryDir& dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KVR_RUREZ_DIR", dir.path() + "/run");
    environment.insert("KVR_CONFIG_DIR", dir.path() + "/config");
    environment.insert("KVR_EXIT_AFTER_START", "1");
    environment.insert("KVR_MESSAGE_LOG", "-");
    environment.remove("KVR_RUREZ_UDP_BIND");
    return environment;
}

} // namespace

// A number that is not one, one out of its range, a value with nothing or too much in it, a value
// on a switch, or a word the usage does not name, is refused in every program's options, keys and
// switches the same way, before the program does anything: exit code 64, and the option with
// why on standard error. Were it taken, each program would end by itself: the emulator with its
// standard input, the server with its idle time, the tool once started.
TEST(CommandLines, ABadWordIsRefusedWithWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList server = {"--dir", dir.path() + "/run", "--idle-exit-ms", "1"};
    const struct {
        QString Program;
        QStringList Arguments;
        QString Why;
        QByteArray Variable = {}; // with this variable set to Value
        QByteArray Value = {};
    } cases[] = {
        {"devemu", {"--broadcast-ms", "x"}, R"(--broadcast-ms "x" is not a number)"},
        {"devemu", {"--broadcast-ms", "-5"}, "--broadcast-ms -5 is out of its range, from 0 to 2147483647"},
        {"devemu", {"--broadcast-ms", "1000", "--broadcast-ms"}, "--broadcast-ms without its value"},
        {"devemu", {"--udp-target", "127.0.0.1:70000"}, "--udp-target port 70000 is out of its range, from 1 to 65535"},
        {"devemu", {"--udp-target", "127.0.0.1:0x"}, R"(--udp-target port "0x" is not a number)"},
        {"devemu", {"--device", "ip=127.0.0.1,port=x"}, R"(bad device item port=x: port "x" is not a number)"},
        {"devemu", {"--device", "ip=127.0.0.1,delay=4294967295"}, "bad device item delay=4294967295: delay 4294967295 is out of its range, from 0 to 2147483647"},
        {"devemu", {"--device", "ip=127.0.0.1,cards=1002:10:100:4321:1"}, "bad device item cards=1002:10:100:4321:1: SLOT 10 is out of its range, from 0 to 9"},
        {"rurez", server + QStringList{"--retry-ms", "x"}, R"(--retry-ms "x" is not a number)"},
        {"rurez", server + QStringList{"--connect-timeout-ms", "-1"}, "--connect-timeout-ms -1 is out of its range, from 0 to 2147483647"},
        {"rurez", server + QStringList{"--device-port", "70000"}, "--device-port 70000 is out of its range, from 1 to 65535"},
        {"rurez", server + QStringList{"--stall-ms", "0"}, "--stall-ms 0 is out of its range, from 1 to 2147483647"},
        {"rurez", server + QStringList{"--udp-bind", "127.0.0.1:x"}, R"(--udp-bind port "x" is not a number)"},
        {"rurez", server + QStringList{"--serial", "0=/dev/null"}, "--serial N 0 is out of its range, from 1 to 255"},
        {"rurez", server + QStringList{"--serial", "1="}, R"(--serial "1=" is not N=PATH)"},
        {"devemu", {"--device", "ip=127.0.0.1,silent="}, R"(bad device item silent=: NUMBER "" is not a number)"},
        {"devemu", {"--device", "ip=127.0.0.1,silent=1/"}, R"(bad device item silent=1/: NUMBER "" is not a number)"},
        {"devemu", {"--device", "ip=127.0.0.1,cards="}, R"(bad device item cards=: "" is not MODULE:SLOT:CODE:SERIAL:REV[:FA])"},
        {"rurez", server, "KVR_RUREZ_UDP_BIND port 99999 is out of its range, from 0 to 65535", "KVR_RUREZ_UDP_BIND", "127.0.0.1:99999"},
        {"kvrconfig", {"-debug:12ab"}, R"(-debug: "12ab" is not a number)"},
        {"kvrconfig", {"-csdepth:300"}, "-csdepth: 300 is out of its range, from 0 to 255"},
        // a word with nothing in it, too much in it, or more than the usage names
        {"devemu", {"--device", ""}, R"(an empty device item in "")"},
        {"devemu", {"--device", "ip=127.0.0.1,pid=10x"}, R"(bad device item pid=10x: pid "10x" is not one to four letters)"},
        {"devemu", {"--device", "ip=127.0.0.1,pty=x"}, "bad device item pty=x: pty takes no value"},
        {"devemu", {"--device", "ip=127.0.0.1,"}, R"(an empty device item in "ip=127.0.0.1,")"},
        {"devemu", {"--device", "ip=127.0.0.1,,did=2"}, R"(an empty device item in "ip=127.0.0.1,,did=2")"},
        {"rurez", {"/regserver", "extra"}, "/regserver takes nothing else: rurez /regserver"},
        {"rurez", {"--idle-exit-ms", "1", "/regserver"}, "/regserver takes nothing else: rurez /regserver"},
        {"rurez", server + QStringList{"--udp-bind", ":2009"}, R"(--udp-bind ":2009": HOST is missing)"},
        {"rurez", server + QStringList{"--udp-target", "devices:2009"}, R"(--udp-target "devices:2009": HOST "devices" is not an address)"},
        {"rurez", server + QStringList{"--remote-listen", ":0"}, R"(--remote-listen ":0": HOST is missing)"},
        {"rurez", {"--idle-exit-ms", "1", "--dir", ""}, "--dir PATH of 0 characters; a path holds 1 to 4095"},
        {"rurez", {"--idle-exit-ms", "1", "--dir", QString(5000, 'd')}, "--dir PATH of 5000 characters; a path holds 1 to 4095"},
        {"rurez", server, R"(KVR_RUREZ_UDP_BIND ":2009": HOST is missing)", "KVR_RUREZ_UDP_BIND", ":2009"},
        {"kvrconfig", {"-file:"}, "-file: without its NAME (-file:NAME)"},
    };
    for (const auto& c : cases) {
        const QString line = c.Program + ' ' + c.Arguments.join(' ');
        SCOPED_TRACE(line.toStdString());
        QProcessEnvironment environment = RunEnvironment(dir);
        if (!c.Variable.isEmpty())
            environment.insert(c.Variable, c.Value);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(Programs.at(c.Program), c.Arguments);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000)) << "still running";
        const QString told = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 64) << told.toStdString();
        EXPECT_TRUE(told.startsWith(c.Program + ": " + c.Why + '\n')) << told.toStdString();
    }
}

// A word the tool does not take is said on the terminal, and the tool starts all the same; Qt's own
// options stay Qt's.
TEST(CommandLines, TheToolSaysWhichWordsItDidNotTake)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess process;
    process.setProcessEnvironment(RunEnvironment(dir));
    process.start(Programs.at("kvrconfig"), {"-platform", "offscreen", "-debug", "-bogus", "-csdepth:7"});
    ASSERT_TRUE(process.waitForFinished(60000)) << "still running";
    const QString told = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << told.toStdString();
    EXPECT_TRUE(told.contains("kvrconfig: \"-debug\" is not taken: the switch takes its value after a colon: -debug:N.\n"))
        << told.toStdString();
    EXPECT_TRUE(told.contains("kvrconfig: \"-bogus\" is not taken: there is no such switch.\n")) << told.toStdString();
    EXPECT_FALSE(told.contains("platform")) << told.toStdString();
    EXPECT_FALSE(told.contains("offscreen")) << told.toStdString();
    EXPECT_FALSE(told.contains("csdepth")) << told.toStdString();
}

// Where the README and the notes show a program's command line (in a `...` or a code block
// beginning with the program) or name an option alone (`--stall-ms`), the option is one that the
// program, or for an option alone one of the programs, tells in its --help.
TEST(CommandLines, OptionsTheDocsMentionAreTaken)
{
    std::map<QString, std::set<QString>> taken;
    std::set<QString> any;
    for (const auto& [program, path] : Programs) {
        taken[program] = OptionsIn(HelpOf(path));
        any.insert(taken[program].begin(), taken[program].end());
    }
    QStringList files = {KVR_SOURCE_DIR "/README.md"};
    for (const QString& doc : QDir(KVR_SOURCE_DIR "/docs").entryList({"*.md"}, QDir::Files))
        files << QString(KVR_SOURCE_DIR "/docs/") + doc;
    static const QRegularExpression inlineCode("`([^`\n]+)`");
    static const QRegularExpression option(R"((?<![\w-])--[a-z][a-z-]*)");
    int checked = 0;
    for (const QString& file : files) {
        // Code blocks by their lines (a line ending in a backslash goes on), the rest by its spans.
        QStringList shown;
        const QStringList parts = ReadText(file).split("```");
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i % 2 == 1) {
                shown += QString(parts[i]).replace("\\\n", " ").split('\n');
                continue;
            }
            for (auto m = inlineCode.globalMatch(parts[i]); m.hasNext();)
                shown << m.next().captured(1);
        }
        for (const QString& text : shown) {
            const QString first = text.trimmed().section(' ', 0, 0);
            const QString program = first.section('/', -1);
            const bool alone = first.startsWith("--");
            if (!alone && !Programs.count(program))
                continue;
            for (auto m = option.globalMatch(text); m.hasNext();) {
                const QString name = m.next().captured(0);
                ++checked;
                EXPECT_TRUE(alone ? any.count(name) != 0 : taken[program].count(name) != 0)
                    << file.toStdString() << ": " << text.toStdString() << ": " << name.toStdString() << " is taken by no program";
            }
        }
    }
    EXPECT_GT(checked, 20);
}
