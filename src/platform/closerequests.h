#pragma once
// The window manager asks a window to close (its close button, the close of its window menu) by
// a message to the window. The toolkit drops that request, before any event, for a window that a
// modal one blocks; a window whose close has a rule of its own for such a time takes the
// request here instead.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QWidget;

namespace kvr::platform {

// The X atom of a name on the X display the program is shown on; none on another desktop.
using AtomSource = std::function<std::optional<std::uint32_t>(std::string_view Name)>;
// The atoms come from the X display unless a source is set (tests); an empty one gives that back.
void setAtomSource(AtomSource Source);

// While Wanted() holds, the window manager's requests to close Window, blocked by a modal window
// or not, are taken from the toolkit and handed to Window's close() once the request's event is
// over, so that Window's closeEvent decides. Ends with Window.
void TakeCloseRequests(QWidget& Window, std::function<bool()> Wanted);

} // namespace kvr::platform
