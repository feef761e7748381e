#pragma once
// Text in images and files is 8-bit Windows-1252; widgets speak QString. These two functions are
// the one crossing between them (over the one code page table of diagnostics/codepage.h).

#include <QString>

class QLineEdit;
#include <string>
#include <string_view>

namespace kvr::platform {

QString fromCp1252(std::string_view text);
// Characters that Windows-1252 cannot hold become '?'.
std::string toCp1252(const QString& text);
// Text whose code nobody states (an exception's message that may hold a path): as
// diag::StoredTextOf decides by its bytes.
QString fromOutside(std::string_view text);

// Text a window holds as the content of a text file for people: UTF-8 with a byte-order mark, as
// diag::TextForPeople makes it of stored text.
std::string TextForPeople(const QString& text);

// A field whose text goes into a record refuses what Windows-1252 cannot hold: such a
// character typed or pasted is not taken, so nothing is stored as something else.
void RefuseBeyondCp1252(QLineEdit* Edit);

} // namespace kvr::platform
