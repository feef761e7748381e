#pragma once
// A text asked for in a dialog that goes into a record: the dialog takes at most the record's
// width and refuses characters Windows-1252 cannot hold, as every name field of the windows does.

#include <QString>

#include <optional>

namespace kvr::platform {

// Through the current prompter; a scripted or logging prompter's answer is cut to MaxLength.
std::optional<QString> inputRecordText(const QString& Caption, const QString& Prompt, const QString& Value,
                                       int MaxLength);

} // namespace kvr::platform
