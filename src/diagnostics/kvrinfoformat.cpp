/*
 * Keeps the program's numbered message texts, turns trace calls into prefixed, timestamped lines,
 * and sends them either to the debug output or, once a "-file:" NAME is set, into a buffer written
 * to dated, size-capped log files. ParseSwitches sets the mask, depth, prefix and log folder that
 * Passes, PushFunction and OutputLine read afterwards. StackLock guards the message table and
 * per-thread stacks; LogLock guards the buffer, repeat counting and file writing. The buffer is
 * handed to the watchdog when it grows large or written directly when there is none, and Shutdown
 * writes what is left.
 */
#include "diagnostics/kvrinfoformat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

#include "diagnostics/codepage.h"
#include "diagnostics/kvrinfowatchdog.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/numbertext.h"
#include "diagnostics/platform.h"

namespace {

// The formatter's own texts, registered by the constructor; ShowMessage with these codes can only
// show them after that registration.
const TInfoMessage FormatterMessages[] = {
    {0xA1000006, "Could not create the message form."},
    {0xA1000005, "An empty message list was assigned."},
    {0x81000002, "Severity: %u\nType: %u\nModule: %u\nCode: %u"},
    {0xA1000007, "Duplicate message %x:\n\nold text: %s\n\nnew text: %s"},
    {0x81000004,
     "Help on integrated debug message output engine\n\nUsage:\t <appname> -debug:<flags> [-csdepth:<depth>] "
     "[-file:<file>]\n\n<appname>:\t path and name of executable file\n<flags>:\t combination of flags and "
     "message level\n<depth>:\t max. call stack depth to display, 1-255\n\t if not available the message level "
     "will be used\n<file>:\t Save output to file <file>-<date>-<nr>.log\n\nAvailable flags:\n0x0200\t enable "
     "call stack tracing\n0x0400\t enable controls paint tracing\n0x0800\t enable controls node/item selection "
     "tracing\n0x1000\t enable data layer type cast debug messages\n0x2000\t enable message generator debug "
     "messages \n\n0x4000\t enable KX7300 device message translator tracing \n\n0x8000\t enable communication "
     "tracing \n\nMessage level range : 0-255, 0 = only most serious messages, 255 = all messages\n\n"},
};

// Texts registered with the formatter, though the trace path here builds its stack lines through
// FormatPrefix rather than through these codes.
const TInfoMessage StackMessages[] = {
    {0x43000001, "%s +"},
    {0x43000002, "%s -"},
    {0xA1000001, "%s"},
};

// Indexed by Level & 7, so level 0 prints "COMMON" and levels 5 to 7 all print "DEBUG ".
const char* const SeverityNames[8] = {"COMMON", "CRIT  ", "ERROR ", "WARN  ", "INFO  ", "DEBUG ", "DEBUG ", "DEBUG "};

// Any "-file:" character outside this set becomes '_'. '/' is absent, so a NAME can never point
// into another folder.
constexpr const char* AllowedPrefixChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-#~$!";
// Buffer size in bytes above which OutputLine hands the buffer to the watchdog or writes it
// directly.
constexpr std::size_t FlushThreshold = 32768;
// A log file above this many bytes is passed over by NextLogFileName for the next running number.
constexpr std::uintmax_t MaxLogFileSize = 10000000;

// The switches that take a number, and the numbers each takes. A mask is any 32-bit pattern,
// written in hexadecimal or as a 32-bit signed decimal number (-1 sets every bit).
struct NumberSwitch {
    std::string_view Name;
    std::int64_t Min;
    std::int64_t Max;
};
// The range allows both "-debug:-1" and "-debug:FFFFFFFF"; ParseSwitches casts the value to
// unsigned, so both give the mask 0xFFFFFFFF.
constexpr NumberSwitch DebugSwitch{"-debug:", -0x80000000LL, 0xFFFFFFFFLL};
constexpr NumberSwitch DepthSwitch{"-csdepth:", 0, 255};
constexpr std::string_view FileSwitch = "-file:";
// The longest NAME of "-file:": the log file's name adds up to 28 characters
// ("-yyyy-mm-dd-NNNN-PPPPPPP.log") and a file name holds 255.
constexpr std::size_t FilePrefixMax = 200;

// The value of a switch: from the fixed position behind the switch, or empty when the parameter
// is shorter.
std::string SwitchValue(const std::string& Param, std::size_t Position)
{
    return Param.size() > Position ? Param.substr(Position) : std::string();
}

// The number of a switch the parameter holds: none when the parameter holds no such switch, or
// with Why set when its value is refused.
std::optional<std::int64_t> ReadSwitch(const std::string& Param, const NumberSwitch& Switch, std::string& Why)
{
    // The test is whether the switch occurs anywhere in the parameter, while SwitchValue takes the
    // value from just after the switch's length.
    if (Param.find(Switch.Name) == std::string::npos)
        return std::nullopt;
    return kvr::diag::ReadNumber(Switch.Name, SwitchValue(Param, Switch.Name.size()), Switch.Min, Switch.Max, Why);
}

// The NAME of a "-file:" the parameter holds: none when it holds no such switch, or with Why set
// when the name is empty or too long for a log file's name.
std::optional<std::string> ReadFileSwitch(const std::string& Param, std::string& Why)
{
    if (Param.find(FileSwitch) == std::string::npos)
        return std::nullopt;
    const std::string name = SwitchValue(Param, FileSwitch.size());
    if (name.empty()) {
        Why = "-file: without its NAME (-file:NAME)";
        return std::nullopt;
    }
    if (name.size() > FilePrefixMax) {
        Why = "-file: NAME of " + std::to_string(name.size()) + " characters, more than the " + std::to_string(FilePrefixMax) +
              " a log file's name leaves it";
        return std::nullopt;
    }
    return name;
}

// A line is already prefixed when its 14th character is '+' or '-'. FormatPrefix('+', "STACK")
// gives "<1a2b> STACK +", and the marker lands at index 13. The loop stops early on shorter texts,
// so it never reads past their terminator.
bool IsStackLine(const char* Text)
{
    for (int i = 0; i < 13; ++i)
        if (Text[i] == '\0')
            return false;
    return Text[13] == '+' || Text[13] == '-';
}

// Failures are swallowed through the error_code, so rotating away a file that does not exist costs
// nothing.
void DeleteFile(const std::string& Name)
{
    std::error_code ec;
    std::filesystem::remove(Name, ec);
}

} // namespace

// Maps button letters A, C, N, O, R and Y to modal results; any other character is ignored.
int DefaultModalResult(const std::string& Buttons)
{
    auto resultOf = [](char Letter) {
        switch (Letter) {
        case 'A': return static_cast<int>(mrAbort);
        case 'C': return static_cast<int>(mrCancel);
        case 'N': return static_cast<int>(mrNo);
        case 'O': return static_cast<int>(mrOk);
        case 'R': return static_cast<int>(mrRetry);
        case 'Y': return static_cast<int>(mrYes);
        default: return 0;
        }
    };
    // A '!' picks the letter after it: "Y!N" gives mrNo (7) even though 'Y' comes first.
    for (std::size_t i = 0; i + 1 < Buttons.size(); ++i)
        if (Buttons[i] == '!' && resultOf(Buttons[i + 1]) != 0)
            return resultOf(Buttons[i + 1]);
    // Without a valid '!' mark the first known letter wins: "YN" gives mrYes (6). "" or "xyz" fall
    // through to mrOk.
    for (char c : Buttons)
        if (resultOf(c) != 0)
            return resultOf(c);
    return mrOk;
}

int StderrMessagePresenter(int Kind, const std::string& Text, unsigned Code, const std::string& Buttons)
{
    static const char* const Captions[8] = {"Message", "Warning", "Message", "Confirmation",
                                            "Information", "Error", "Message", "Message"};
    // The kind comes from the code's top three bits: 0x81000004 >> 29 is 4, giving "Information".
    // The text is converted from Windows-1252 to UTF-8 before printing.
    std::fprintf(stderr, "%s %08X: %s\n", Captions[Kind & 7], Code, kvr::diag::Cp1252ToUtf8(Text).c_str());
    std::fflush(stderr);
    return DefaultModalResult(Buttons);
}

TKVRFormatterSetup TKVRFormatterSetup::System()
{
    TKVRFormatterSetup s;
    s.DebuggerPresent = kvr::diag::DebuggerPresent();
    return s;
}

// Fills every setup part left empty with the running system's value, then registers the
// formatter's own messages before anything can show them.
TKVRInfoFormatter::TKVRInfoFormatter(TKVRFormatterSetup Init)
    : Setup(std::move(Init))
{
    if (Setup.ProgramFolder.empty())
        Setup.ProgramFolder = kvr::diag::ProgramFolder();
    // A trailing '/' is guaranteed here, because log file names and the fallback test are built by
    // plain concatenation.
    if (Setup.ProgramFolder.back() != '/')
        Setup.ProgramFolder += '/';
    if (Setup.ProcessId == 0)
        Setup.ProcessId = kvr::diag::CurrentProcessId();
    if (!Setup.DebugOutput)
        Setup.DebugOutput = kvr::diag::WriteDebugOutput;
    if (!Setup.Now)
        Setup.Now = [] { return std::chrono::system_clock::now(); };

    // Counter ticks per second taken from steady_clock's period; with a nanosecond clock this is
    // 1e9, making TicksPerMs 1e6.
    CounterFrequency = std::chrono::steady_clock::period::den / std::chrono::steady_clock::period::num;
    CounterAtStart = Counter();
    // The wall clock's microsecond at start; Stamp adds counter-measured microseconds to it.
    StartMicros = static_cast<std::uint32_t>(kvr::diag::ToLocal(Setup.Now()).Micro);
    RegisterMessages(FormatterMessages, 5);
    RegisterMessages(StackMessages, 3);
    TicksPerMs = CounterFrequency / 1000;
    // Only without a debugger is the watchdog built. It gets LogLock, SaveStrings as its write
    // action, the period, and a callback that traces a possible dead lock and dumps every thread's
    // open scopes.
    if (!Setup.DebuggerPresent)
        WatchDog = std::make_unique<TKVRInfoWatchDog>(&LogLock, [this] { SaveStrings(); }, Setup.WatchdogPeriod,
                                                      [this] {
                                                          Trace(0x101, "Possible dead lock situation detected");
                                                          DumpThreadStacks();
                                                      });
}

TKVRInfoFormatter::~TKVRInfoFormatter()
{
    Shutdown();
}

// Built on the first call, whether from InfoFormatter or TKVRFI, so static initialisers in other
// units can already trace.
TKVRInfoFormatter& TKVRInfoFormatter::Instance()
{
    // Never destroyed: static objects may still trace while the program ends. Its protocol is
    // closed and its thread stopped at exit; later traces are dropped.
    static TKVRInfoFormatter* const instance = [] {
        auto* f = new TKVRInfoFormatter(TKVRFormatterSetup::System());
        std::atexit([] { TKVRInfoFormatter::Instance().Shutdown(); });
        return f;
    }();
    return *instance;
}

// Runs the same readers as ParseSwitches, but only reports the first refusal. Parameter 0, the
// program path, is skipped, as are null entries.
std::string TKVRInfoFormatter::SwitchRefusal(int Argc, const char* const* Argv)
{
    for (int i = 1; i < Argc; ++i) {
        if (Argv[i] == nullptr)
            continue;
        for (const NumberSwitch& number : {DebugSwitch, DepthSwitch})
            if (std::string why; !ReadSwitch(Argv[i], number, why) && !why.empty())
                return why;
        if (std::string why; !ReadFileSwitch(Argv[i], why) && !why.empty())
            return why;
    }
    return {};
}

void TKVRInfoFormatter::ParseSwitches(int Argc, const char* const* Argv)
{
    // Starts from the current mask, so parameters without "-debug:" keep whatever was set before.
    unsigned mask = FMask.load();
    bool fileGiven = false;
    for (int i = 1; i < Argc; ++i) {
        if (Argv[i] == nullptr)
            continue;
        const std::string param = Argv[i];
        // A value that is refused (SwitchRefusal tells why) leaves the setting as it was.
        std::string refused;
        // A refused value leaves the optional empty and sets refused, which is never read here;
        // only SwitchRefusal reports it.
        if (const auto value = ReadSwitch(param, DebugSwitch, refused))
            mask = static_cast<unsigned>(*value);
        if (param.find("-debughelp") != std::string::npos) {
            ShowMessage(0x81000004, "");
            std::exit(0);
        }
        if (const auto value = ReadSwitch(param, DepthSwitch, refused))
            FMaxDepth = static_cast<unsigned>(*value);
        if (const auto name = ReadFileSwitch(param, refused)) {
            FFilePrefix = *name;
            // Example: "-file:my log/x" becomes the prefix "my_log_x".
            for (char& c : FFilePrefix)
                if (std::strchr(AllowedPrefixChars, c) == nullptr)
                    c = '_';
            fileGiven = true;
        }
    }
    // A log file always records the protocol lines, also when "-debug:" comes after "-file:".
    if (fileGiven)
        mask |= tfProtocol;

    // One folder for every test, deletion and write of the log files.
    bool fallback = false;
    std::string noFolder;
    // The log folder is chosen only once a prefix exists; without one, every line goes to the
    // debug output and no folder is needed.
    if (!FFilePrefix.empty()) {
        FLogFolder = Setup.ProgramFolder;
        // Log files are made only where no other user could put his own in their place.
        if (!kvr::diag::FolderWritable(FLogFolder) || !kvr::diag::UnsafeFilePlaceReason(FLogFolder + FFilePrefix).empty()) {
            const std::string other =
                Setup.FallbackLogFolder.empty() ? kvr::diag::UserLogFolder(&noFolder) : Setup.FallbackLogFolder;
            if (!other.empty()) {
                FLogFolder = other.back() == '/' ? other : other + '/';
                fallback = true;
            }
        }
    }

    // The mask is published only after the folder is settled, so the protocol lines below already
    // go to the right log folder.
    FMask = mask;
    if (mask != 0) {
        Trace(tfProtocol, "RUNTIME PROTOCOL STARTET");
        Trace(tfProtocol, "MessageLevel = <%08X>", mask);
        if (!FFilePrefix.empty())
            Trace(tfProtocol, "Logging to file: %s", FFilePrefix.c_str());
        // The no-folder case is written straight to the debug output rather than traced into the
        // log file it concerns.
        if (fallback)
            Trace(tfProtocol, "Program folder %s may not be written, or others may change it: log files go to %s",
                  Setup.ProgramFolder.c_str(), FLogFolder.c_str());
        else if (!noFolder.empty())
            Setup.DebugOutput("Program folder " + Setup.ProgramFolder +
                              " may not be written, or others may change it, and no log file can be kept: " + noFolder);
    }
    if (mask & tfCallStack) {
        Trace(tfCallStack, "Trace calls enabled.");
        Trace(tfCallStack, "Timer accuracy = %3.3f \xC2\xB5s", 1000000.0 / static_cast<double>(CounterFrequency));
        Trace(tfCallStack, "Max. depth: %d", static_cast<int>(FMaxDepth));
    }
}

// Stores texts by pointer, so a table must outlive the formatter. A code seen again with different
// text is replaced, and the clash is reported; identical text is taken silently. A null table or
// non-positive count shows 0xA1000005 and returns false.
bool TKVRInfoFormatter::RegisterMessages(const TInfoMessage* Table, int Count)
{
    if (Table == nullptr || Count <= 0) {
        ShowMessage(0xA1000005, "");
        return false;
    }
    struct Duplicate {
        std::uint32_t Code;
        const char* Old;
        const char* New;
    };
    std::vector<Duplicate> duplicates;
    {
        std::lock_guard lock(StackLock);
        for (int i = 0; i < Count; ++i) {
            const auto key = static_cast<std::int32_t>(Table[i].MessageCode);
            const char* text = Table[i].MessageText ? Table[i].MessageText : "";
            auto it = Messages.find(key);
            // Codes are keyed as signed 32-bit values, so 0xA1000006 and its signed reading are
            // the same entry.
            if (it != Messages.end() && std::strcmp(it->second, text) != 0)
                duplicates.push_back({Table[i].MessageCode, it->second, text});
            Messages[key] = text;
        }
    }
    // Shown after leaving the lock: a dialog must not hold up the tracing of other threads.
    for (const auto& d : duplicates)
        ShowMessage(0xA1000007, "", d.Code, d.Old, d.New);
    return true;
}

// Looks up the text under StackLock and formats it outside the lock. An unknown code yields
// "Unknown error"; if formatting fails, the raw template comes back.
std::string TKVRInfoFormatter::VGetMessageText(unsigned Code, va_list Args)
{
    const char* text = nullptr;
    {
        std::lock_guard lock(StackLock);
        auto it = Messages.find(static_cast<std::int32_t>(Code));
        if (it != Messages.end())
            text = it->second;
    }
    if (text == nullptr)
        return "Unknown error";
    std::string result;
    if (!kvr::diag::VFormatTo(result, text, Args))
        return text;
    return result;
}

std::string TKVRInfoFormatter::GetMessageText(unsigned Code, ...)
{
    va_list args;
    va_start(args, Code);
    std::string text = VGetMessageText(Code, args);
    va_end(args);
    return text;
}

std::string TKVRInfoFormatter::GetCodedMessageText(unsigned Code, ...)
{
    va_list args;
    va_start(args, Code);
    std::string text = kvr::diag::Format("%08X: ", Code) + VGetMessageText(Code, args);
    va_end(args);
    return text;
}

void TKVRInfoFormatter::SetMessagePresenter(TMessagePresenter Presenter)
{
    std::lock_guard lock(PresenterLock);
    Setup.Presenter = std::move(Presenter);
}

// Formats the text, then hands it to the installed presenter or the stderr one.
int TKVRInfoFormatter::VShowMessage(unsigned Code, const char* Buttons, va_list Args)
{
    const std::string text = VGetMessageText(Code, Args);
    const std::string buttons = Buttons ? Buttons : "";
    TMessagePresenter presenter;
    {
        std::lock_guard lock(PresenterLock);
        // The presenter is copied under its lock and called outside it, so a presenter may be
        // replaced, or may show further messages, while a dialog is open.
        presenter = Setup.Presenter;
    }
    try {
        // Any exception from the presenter is turned into the 0xA1000006 text on the debug output
        // and a result of 0.
        const int kind = static_cast<int>((Code >> 29) & 7);
        return presenter ? presenter(kind, text, Code, buttons) : StderrMessagePresenter(kind, text, Code, buttons);
    } catch (...) {
        Setup.DebugOutput(GetCodedMessageText(0xA1000006));
        return 0;
    }
}

int TKVRInfoFormatter::ShowMessage(unsigned Code, const char* Buttons, ...)
{
    va_list args;
    va_start(args, Buttons);
    const int result = VShowMessage(Code, Buttons, args);
    va_end(args);
    return result;
}

bool TKVRInfoFormatter::Passes(unsigned Level) const
{
    const unsigned mask = Mask();
    // Needs at least one shared flag bit above the low byte and a level no higher than the mask's.
    // With mask 0x8105, level 0x8005 passes (flag 0x8000, 5 <= 5), 0x8006 fails on the level, and
    // 0x0402 fails for lack of a shared flag.
    return (Level & mask & 0xFFFFFF00u) != 0 && (Level & 0xFFu) <= (mask & 0xFFu);
}

void TKVRInfoFormatter::Trace(unsigned Level, const char* Fmt, ...)
{
    if (!Passes(Level) || Fmt == nullptr)
        return;
    // The counter is read before waiting on StackLock, so the stamp shows when the call was made.
    const std::int64_t count = Counter();
    std::lock_guard lock(StackLock);
    std::string body;
    va_list args;
    va_start(args, Fmt);
    const bool ok = kvr::diag::VFormatTo(body, Fmt, args);
    va_end(args);
    if (!ok) {
        Setup.DebugOutput("InfoFormatter:: Error while formatting the message!");
        return;
    }
    // Stack lines from PushFunction and PopFunction already carry their own prefix; every other
    // line gets "<tid> SEVERITY" plus one marker per recorded scope.
    if (!IsStackLine(Fmt))
        body.insert(0, FormatPrefix(' ', SeverityNames[Level & 7]));
    OutputLine(body, count);
}

// Same filtering and prefixing as Trace, but the text is taken as-is, with no printf formatting.
void TKVRInfoFormatter::TraceText(unsigned Level, const char* Text)
{
    if (!Passes(Level) || Text == nullptr)
        return;
    const std::int64_t count = Counter();
    std::lock_guard lock(StackLock);
    if (IsStackLine(Text))
        OutputLine(Text, count);
    else
        OutputLine(FormatPrefix(' ', SeverityNames[Level & 7]) + Text, count);
}

// Raw steady_clock ticks; converted to time through CounterFrequency and TicksPerMs.
std::int64_t TKVRInfoFormatter::Counter()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// Creates an empty stack on a thread's first use. Entries stay for as long as the formatter
// exists.
TKVRInfoFormatter::TKVRThreadStack& TKVRInfoFormatter::ThreadStack()
{
    return ThreadStacks[kvr::diag::CurrentThreadId()];
}

// Depth counts every open scope, but items are recorded only while the depth before the push is at
// most FMaxDepth. With the default 50, that is 51 items. A "+" line is traced only at message
// level 5 or more.
void TKVRInfoFormatter::PushFunction(const char* Name)
{
    const unsigned mask = Mask();
    if ((mask & tfCallStack) == 0)
        return;
    std::lock_guard lock(StackLock);
    TKVRThreadStack& stack = ThreadStack();
    const std::uint32_t d = stack.Depth++;
    if (d > FMaxDepth)
        return;
    stack.Items.push_back({Name, Counter()});
    // The item is pushed before FormatPrefix runs, so the new scope already counts among the '+'
    // markers.
    if ((mask & 0xFF) >= 5)
        TraceText(mask, (FormatPrefix('+', "STACK") + " " + (Name ? Name : "")).c_str());
}

// Mirrors PushFunction: the depth drops first, and a pop whose push went unrecorded (depth still
// above FMaxDepth) leaves Items alone.
void TKVRInfoFormatter::PopFunction()
{
    const unsigned mask = Mask();
    if ((mask & tfCallStack) == 0)
        return;
    std::lock_guard lock(StackLock);
    TKVRThreadStack& stack = ThreadStack();
    if (stack.Depth > 0) // a pop without its push (the mask changed at shutdown) counts nothing
        --stack.Depth;
    // Example with FMaxDepth 50: a push at depth 51 recorded nothing, and its pop takes Depth from
    // 52 to 51, which is still over 50, so it returns.
    if (stack.Depth > FMaxDepth || stack.Items.empty())
        return;
    if ((mask & 0xFF) >= 5) {
        const TKVRStackItem item = stack.Items.back();
        // Elapsed milliseconds of the innermost scope. The text is built before pop_back so the
        // '-' markers include this scope.
        const std::int64_t ms = (Counter() - item.StartCount) / TicksPerMs;
        std::string text = FormatPrefix('-', "STACK") + " " + (item.FunctionName ? item.FunctionName : "") + "  (" +
                           std::to_string(ms) + "ms)";
        stack.Items.pop_back();
        TraceText(mask, text.c_str());
    } else {
        stack.Items.pop_back();
    }
}

// The thread id is cut to its low 16 bits as four hex digits, so 0x12345 shows as "<2345>". Name
// is followed by one Marker per recorded scope of the calling thread.
std::string TKVRInfoFormatter::FormatPrefix(char Marker, const char* Name)
{
    const std::uint32_t id = kvr::diag::CurrentThreadId();
    std::size_t n;
    {
        std::lock_guard lock(StackLock);
        n = ThreadStack().Items.size();
    }
    if (n == 0)
        return kvr::diag::Format("<%04x> %s", id & 0xFFFF, Name);
    return kvr::diag::Format("<%04x> %s %s", id & 0xFFFF, Name, std::string(n, Marker).c_str());
}

std::size_t TKVRInfoFormatter::StackItemCount()
{
    std::lock_guard lock(StackLock);
    return ThreadStack().Items.size();
}

unsigned TKVRInfoFormatter::StackDepth()
{
    std::lock_guard lock(StackLock);
    return ThreadStack().Depth;
}

// Lists every thread with recorded scopes, outermost first, as "ThreadID: 2345 - f(12ms) ->g(3ms)
// ->", each call timed up to now.
void TKVRInfoFormatter::DumpThreadStacks()
{
    Trace(0x101, "current thread states:");
    std::lock_guard lock(StackLock);
    const std::int64_t now = Counter();
    for (const auto& [id, stack] : ThreadStacks) {
        if (stack.Items.empty())
            continue;
        std::string line = kvr::diag::Format("ThreadID: %04x - ", id & 0xFFFF);
        for (const auto& item : stack.Items)
            line += std::string(item.FunctionName ? item.FunctionName : "") + "(" +
                    std::to_string((now - item.StartCount) / TicksPerMs) + "ms) ->";
        TraceText(0x101, line.c_str());
    }
}

// Example: a 1e9 Hz counter 2,500,000,000 ticks past start gives 2,500,000 µs. With StartMicros at
// 700,000 the field is 3,200,000 % 1,000,000, so ".200000".
std::string TKVRInfoFormatter::Stamp(std::int64_t Count) const
{
    const kvr::diag::LocalDateTime now = kvr::diag::ToLocal(Setup.Now());
    // Seconds from the wall clock, microseconds from the counter.
    const auto micros = static_cast<std::int64_t>(static_cast<double>(Count - CounterAtStart) /
                                                  (static_cast<double>(CounterFrequency) * 0.000001));
    const long long field = (micros + StartMicros) % 1000000;
    return kvr::diag::Format("%04d%02d%02d-%02d%02d%02d.%06lld", now.Year, now.Month, now.Day, now.Hour, now.Minute,
                             now.Second, field);
}

// Without a prefix, lines go straight to the debug output, unstamped. With one, they are stamped
// into Buffer under LogLock.
void TKVRInfoFormatter::OutputLine(const std::string& Text, std::int64_t Count)
{
    if (FFilePrefix.empty()) {
        Setup.DebugOutput(Text);
        return;
    }
    std::lock_guard lock(LogLock);
    // A line equal to the previous one only raises the count. The thread prefix is part of the
    // text, so repeats from different threads or depths are not merged.
    if (Text == LastLine) {
        ++RepeatCount;
        return;
    }
    const std::string stamp = Stamp(Count);
    // The pending repeat count is written before the next different line, carrying that line's
    // stamp.
    if (RepeatCount != 0) {
        Buffer += stamp + " Last Message repeated " + std::to_string(RepeatCount) + " times\n";
        RepeatCount = 0;
    }
    Buffer += stamp;
    Buffer += ' ';
    Buffer += Text;
    Buffer += '\n';
    LastLine = Text;
    // Over the threshold, the watchdog is signalled. Without a watchdog (a debugger is present, or
    // Shutdown has taken it) the buffer is written here, under the held LogLock.
    if (Buffer.size() > FlushThreshold) {
        if (WatchDog)
            WatchDog->SetEvent();
        else
            SaveStrings();
    }
}

std::string TKVRInfoFormatter::LogFileName(int Index)
{
    const kvr::diag::LocalDateTime today = kvr::diag::ToLocal(Setup.Now());
    const std::string date = kvr::diag::Format("%04d-%02d-%02d", today.Year, today.Month, today.Day);
    // Example: prefix "app", running number 3 and process id 70000 give
    // "app-yyyy-mm-dd-0003-4464.log", since 70000 & 0xFFFF is 4464, printed in decimal.
    return FLogFolder + kvr::diag::Format("%s-%s-%04d-%04d.log", FFilePrefix.c_str(), date.c_str(), Index,
                                          static_cast<int>(Setup.ProcessId & 0xFFFF));
}

// From running number 100 on, the twenty files numbered LogIndex-100 to LogIndex-81 are deleted
// first; LogIndex 105 removes 5 to 24.
std::string TKVRInfoFormatter::NextLogFileName()
{
    if (LogIndex >= 100)
        for (int i = LogIndex - 100; i <= LogIndex - 81; ++i)
            DeleteFile(LogFileName(i));
    const auto start = std::chrono::steady_clock::now();
    do {
        const std::string name = LogFileName(LogIndex);
        std::error_code ec;
        const auto size = std::filesystem::file_size(name, ec);
        // A name whose size cannot be read (usually because it does not exist yet) or that is
        // still within MaxLogFileSize is used. Otherwise the next number is tried.
        if (ec || size <= MaxLogFileSize)
            return name;
        ++LogIndex;
    } while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000));
    // After one second of full files an empty name is returned; SaveStrings then drops the buffer.
    return {};
}

// On open or write failure the buffer is kept for the next try. Only a completed write clears it
// and allows a later failure to be reported again.
void TKVRInfoFormatter::SaveStrings()
{
    std::lock_guard lock(LogLock);
    if (Buffer.empty())
        return;
    const std::string name = NextLogFileName();
    if (name.empty()) {
        Buffer.clear();
        return;
    }
    // Said once while the log cannot be written, not at every flush that tries again.
    const auto unable = [this] {
        if (!std::exchange(WriteFailureTold, true))
            Setup.DebugOutput("TKVRInfoFormatter::SaveStrings : Unable to write to Log File!");
    };
    std::FILE* file = kvr::diag::OpenFile(name, "ab");
    if (file == nullptr) {
        unable();
        return;
    }
    // A log for people: UTF-8, the mark at the start of a new file.
    const bool fresh = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0;
    const std::string bytes = kvr::diag::LinesForPeople(Buffer, fresh);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        unable();
        return;
    }
    WriteFailureTold = false;
    Buffer.clear();
}

// Runs once: the Stopped flag, set under StackLock, makes the destructor's and atexit's calls
// harmless when both happen.
void TKVRInfoFormatter::Shutdown()
{
    {
        std::lock_guard lock(StackLock);
        if (Stopped)
            return;
        Stopped = true;
    }
    // Traced before the mask is cleared, since with mask 0 Passes would drop it.
    Trace(tfProtocol, "RUNTIME PROTOCOL STOPPED");
    FMask = 0;
    // Taken away under the log lock: a line still being output on another thread then sees
    // either the running watchdog or none (and saves itself), never one being destroyed.
    std::unique_ptr<TKVRInfoWatchDog> watchDog;
    {
        std::lock_guard lock(LogLock);
        watchDog = std::move(WatchDog);
    }
    if (watchDog)
        watchDog->Stop(); // writes the buffer one last time
    // Also the lines another thread was still putting out when the watchdog stopped.
    SaveStrings();
}
