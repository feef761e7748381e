#pragma once
// Where the program and its server keep their settings, where a value stands in that file, and how
// it is read and written: both use the one file, so both take its name, its value paths and its
// rules from here.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "diagnostics/platform.h"

namespace kvr::diag {

// $KVR_CONFIG_DIR/settings.ini when that variable is set, else kvrconfig/settings.ini in the
// user's configuration folder ($XDG_CONFIG_HOME, else .config in the home folder).
std::string SettingsFileName();

// A value's path in the file: the key's parts (split at '\' or '/', empty parts dropped) and the
// value's name ("(default)" when empty), lower case, '/' between them.
std::string SettingsValuePath(const std::string& Key, const std::string& Name);

// A settings file larger than this is no settings file: it is neither parsed nor rewritten.
inline constexpr long long MaxSettingsFileSize = 128LL << 20;

// The lines of a settings file that hold this program's own values (the keys under Software\KVR
// and CLSID) with the section headers they stand under: all that a parse of the program's values
// needs, however large the file has grown with values of others. The file is read once for every
// change of it (its entry tells), by every caller in the process together; empty when it is
// missing or not readable as a settings file.
std::string OwnSettingsLines(const std::string& Path);

// For tests: called right after each read of the file by OwnSettingsLines, before the file is
// stamped again (another program's change can be made there); none by default.
void SetSettingsReadHook(std::function<void()> Hook);

// How long a write of the settings file waits while another program holds the file's lock.
inline constexpr std::chrono::milliseconds SettingsLockWait{2000};

// Given the program's own lines of the settings file, the lines that are to take their place
// (as a parse of them writes them back); nothing when they cannot be made.
using OwnSettingsChange = std::function<std::optional<std::string>(const std::string& OwnLines)>;

struct SettingsWrite {
    int Error = 0;          // 0 when written; EWOULDBLOCK when another program held the lock all along;
                            // EPERM when the file lies where another user could replace it
    std::string Problem;    // else why not, as a sentence that names the file
    std::string UnsafePlace; // with EPERM: why the place is refused (diag::UnsafeFilePlaceReason)
    // When written (or left as it stood): the program's own lines as the file now holds them, and
    // its stamp then (none when it could not be told).
    std::string Own;
    FileStamp Stamp;
};

// Changes the program's own values in the settings file at Path. Under the file's lock (Path +
// ".lock", waited for at most LockWait) the file is read once, its own lines are replaced by what
// Change makes of them and the whole file is written anew in place of the old one; the values of
// others are kept as they stand and cost no parse. A file that is still as this process last read
// or wrote it is not read again: its lines are known. A change that leaves the lines as they were
// writes nothing. Nothing is made or replaced where another user could put his own file in its
// place (diag::UnsafeFilePlaceReason): neither the file nor its lock, nor a folder on the way.
// Missing folders are made by the write, closed to others whatever the umask. A new file may be
// read and written by this user only; a file that others could write is written closed to them.
SettingsWrite WriteOwnSettings(const std::string& Path, const OwnSettingsChange& Change,
                               std::chrono::milliseconds LockWait = SettingsLockWait);

// A copy of lines of the settings file for a parser that reads a file by its name (the settings
// library's), made nowhere another user could put his own file in its place or read it: nothing of
// it passes through the folder of temporary files, which others may write. Made() tells whether it
// could be made; a copy that holds the file open keeps its name leading to it for as long as it
// lives, and a file made beside the settings file goes with it.
class SettingsCopy {
public:
    // In memory, named by this process's own descriptor of it. Each copy's file bears a time of
    // its own, so a parser that keeps what it read of a name until its file changes reads this one.
    explicit SettingsCopy(const std::string& Lines);
    // A new file, this user's alone, beside the settings file at SettingsPath, in the folder its
    // name lies in, for a parse that writes (the library writes beside its file too): only for a
    // folder already judged to be the user's alone (WriteOwnSettings's change is given one).
    SettingsCopy(const std::string& Lines, const std::string& SettingsPath);
    ~SettingsCopy();
    SettingsCopy(SettingsCopy&& Other) noexcept;
    SettingsCopy& operator=(SettingsCopy&&) = delete;
    SettingsCopy(const SettingsCopy&) = delete;
    SettingsCopy& operator=(const SettingsCopy&) = delete;

    bool Made() const { return !FName.empty(); }
    const std::string& Name() const { return FName; }
    // What the name holds now (a parser that writes may have put a new file there); nothing when
    // it cannot be read.
    std::optional<std::string> Lines() const;

private:
    int Fd = -1;
    bool Beside = false;
    std::string FName;
};

// A parser of a settings copy that holds its copy for as long as it lives, so the name it read
// keeps leading to that copy: Parser's constructor is given the copy's name as Name makes it and
// the further arguments.
template <class Parser>
class HeldSettingsCopy : private SettingsCopy, public Parser {
public:
    template <class NameOf, class... More>
    HeldSettingsCopy(SettingsCopy&& Copy, NameOf Name, More&&... Further)
        : SettingsCopy(std::move(Copy)), Parser(Name(SettingsCopy::Name()), std::forward<More>(Further)...)
    {
    }
};

// How often this process has read a settings file line by line and written one anew, by either
// of the two above.
struct SettingsFileAccess {
    long Reads = 0;
    long Writes = 0;
};
SettingsFileAccess SettingsFileAccessCount();

} // namespace kvr::diag
