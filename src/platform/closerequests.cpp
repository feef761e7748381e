/*
 * Takes the window manager's close requests for one window from the X connection before the
 * toolkit sees them. DisplayAtom interns the two protocol atoms, or asks the source that
 * setAtomSource set. TakeCloseRequests creates a CloseRequestFilter only when both atoms exist.
 * The filter, a child of the window, sees every native event of the application. While Wanted()
 * holds, it claims a WM_DELETE_WINDOW message for that window and queues the window's close().
 */
#include "platform/closerequests.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kvr::platform {

namespace {

// A function-local static, so it stays empty until a source is set.
AtomSource& SetSource()
{
    static AtomSource Source;
    return Source;
}

std::optional<std::uint32_t> DisplayAtom(std::string_view Name)
{
    // A set source answers every name, and no X request is made.
    if (SetSource())
        return SetSource()(Name);
    const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return std::nullopt;
    // With only_if_exists 0, the server creates the atom if no client has named it yet.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(Name.size()), Name.data());
    // xcb allocates the reply with malloc, so it is released with free; the reply is null on
    // error.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                              &std::free);
    if (!reply || reply->atom == XCB_ATOM_NONE)
        return std::nullopt;
    return reply->atom;
}

class CloseRequestFilter : public QObject, public QAbstractNativeEventFilter {
public:
    CloseRequestFilter(QWidget& Window, std::function<bool()> Wanted, std::uint32_t Protocols, std::uint32_t DeleteWindow)
        : QObject(&Window), FWindow(&Window), FWanted(std::move(Wanted)), FProtocols(Protocols), FDeleteWindow(DeleteWindow)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~CloseRequestFilter() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    CloseRequestFilter(const CloseRequestFilter&) = delete;
    CloseRequestFilter& operator=(const CloseRequestFilter&) = delete;

    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr* /*Result*/) override
    {
        if (Type != "xcb_generic_event_t" || Message == nullptr)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(Message);
        // The high bit marks an event sent by another client, as the window manager sends this
        // one, so it is masked off before the type is compared.
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* message = static_cast<const xcb_client_message_event_t*>(Message);
        if (message->format != 32 || message->type != FProtocols || message->data.data32[0] != FDeleteWindow)
            return false;
        const QWindow* handle = FWindow->windowHandle();
        // Wanted is asked only for this window's requests; returning false leaves the message to
        // the toolkit.
        if (handle == nullptr || handle->winId() != message->window || !FWanted())
            return false;
        // Queued, so that close() runs after the native event is handled; with the filter as
        // context, a call still queued when the filter is deleted is dropped.
        QMetaObject::invokeMethod(
            this, [Window = FWindow] { Window->close(); }, Qt::QueuedConnection);
        return true;
    }

private:
    QWidget* FWindow;
    std::function<bool()> FWanted;
    std::uint32_t FProtocols;
    std::uint32_t FDeleteWindow;
};

} // namespace

void setAtomSource(AtomSource Source)
{
    SetSource() = std::move(Source);
}

void TakeCloseRequests(QWidget& Window, std::function<bool()> Wanted)
{
    const std::optional<std::uint32_t> protocols = DisplayAtom("WM_PROTOCOLS");
    const std::optional<std::uint32_t> deleteWindow = DisplayAtom("WM_DELETE_WINDOW");
    // On a desktop without these atoms nothing is installed, and the window manager's requests
    // stay with the toolkit.
    if (protocols && deleteWindow)
        new CloseRequestFilter(Window, std::move(Wanted), *protocols, *deleteWindow);
}

} // namespace kvr::platform
