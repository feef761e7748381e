#pragma once
// The server's log file "rurez.log" in its folder: the lines a client asks to be logged, and the
// messages of the Qt library the server runs on, which would otherwise go to the terminal of the
// program that started it. The file starts afresh past a megabyte.

#include <string>

namespace kvr::commserver {

inline constexpr const char* ServerLogName = "rurez.log";
std::string serverLogPath(const std::string& folder);
// Line is stored text; the file is UTF-8. Opened relative to the folder the folder rule takes
// (diag::PrivateFolder), never through a link of its name.
void appendServerLog(const std::string& folder, const std::string& line);
// From now on Qt's warnings and other messages go to the log file in folder.
void logQtMessagesTo(const std::string& folder);

} // namespace kvr::commserver
