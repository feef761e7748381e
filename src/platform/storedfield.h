#pragma once
// A field whose text stands for a stored value. Left with text that is not the stored value (a
// partly typed number, a number out of range), it shows the stored value again, so what the
// field shows is what is stored.

#include <QString>

#include <functional>

class QLineEdit;

namespace kvr::platform {

// Stored gives the value's text as the field shows it. The field's own handlers of leaving run
// first, so a value they store is what the field then shows.
void ShowStoredOnLeave(QLineEdit* Edit, std::function<QString()> Stored);

} // namespace kvr::platform
