#pragma once
// Where the program and its server keep their settings, and where a value stands in that file:
// both read the one file, so both take its name and its value paths from here.

#include <string>

namespace kvr::diag {

// $KVR_CONFIG_DIR/settings.ini when that variable is set, else kvrconfig/settings.ini in the
// user's configuration folder ($XDG_CONFIG_HOME, else .config in the home folder).
std::string SettingsFileName();

// A value's path in the file: the key's parts (split at '\' or '/', empty parts dropped) and the
// value's name ("(default)" when empty), lower case, '/' between them.
std::string SettingsValuePath(const std::string& Key, const std::string& Name);

} // namespace kvr::diag
