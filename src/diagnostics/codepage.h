#pragma once
// Text the program keeps (names in projects, device images, device records and wire messages) is
// 8-bit Windows-1252, held in std::string as stored. People, file names and the desktop read
// UTF-8. This is the one table of the code page and the one rule of every crossing between the
// two; the QString boundary of the windows (platform::fromCp1252, platform::toCp1252) is built on
// it.

#include <string>
#include <string_view>

namespace kvr::diag {

// The code point of a Windows-1252 byte. The five bytes the code page leaves unassigned map to
// the control of the same value, so every byte survives a round trip.
char16_t Cp1252CodePoint(unsigned char Byte);
// The Windows-1252 byte of a code point, or -1 when the code page has none.
int Cp1252Byte(char32_t CodePoint);

// Stored text as UTF-8.
std::string Cp1252ToUtf8(std::string_view Text);
// UTF-8 as stored text: a character Windows-1252 cannot hold becomes '?', and so does each byte
// that is no part of a valid UTF-8 sequence.
std::string Utf8ToCp1252(std::string_view Text);
// True when the bytes are valid UTF-8 (plain ASCII is).
bool IsUtf8(std::string_view Bytes);

// Text from outside whose code nobody states (a downloaded protocol, a message file, the
// account's name): UTF-8 when it starts with the UTF-8 byte-order mark or is valid UTF-8, else
// Windows-1252. The result is stored text; the mark is dropped.
std::string StoredTextOf(std::string_view Bytes);

// The content of a text file written for people (reports, exports, protocols, summaries): UTF-8
// with a byte-order mark, so that editors and spreadsheet programs read it right.
std::string TextForPeople(std::string_view Text);
// Lines added to a log file, a text file for people that grows: UTF-8, with the byte-order mark
// only when the lines begin a new file.
std::string LinesForPeople(std::string_view Lines, bool NewFile);

// A file's path (UTF-8, as the system names it) in a message or a log line, which are stored
// text: as StoredTextOf, so that a path in another code still shows its bytes.
std::string PathText(std::string_view Path);

// A stored name as part of a file name: UTF-8, with the folder separators '/' and '\' and the
// control characters as '_'.
std::string FileNamePart(std::string_view Name);

} // namespace kvr::diag
