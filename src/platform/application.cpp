#include "platform/application.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "gfx/fontroles.h"
#include "platform/currentprompter.h"
#include "platform/keyboardmenus.h"
#include "platform/screenfit.h"
#include "platform/text1252.h"

namespace kvr::platform {

namespace {

std::function<void(const QString&)>& ExceptionPresenter()
{
    static std::function<void(const QString&)> presenter;
    return presenter;
}

// The desktop's own style, except that tab bars take the focus like the other controls (some
// desktops let Tab pass only over fields and lists, and a tab bar's own focus is Tab-only), that
// a list, tree or table with the focus says so by its frame in the highlight colour (the styles
// mark only its current row, which looks the same chosen with or without the focus), and that
// the rows of lists and trees hold the dots of a capital umlaut.
class KeyboardTabsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget) const override
    {
        QProxyStyle::drawControl(Element, Option, Painter, Widget);
        const auto* area = qobject_cast<const QAbstractScrollArea*>(Widget);
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(Option);
        if (Element != CE_ShapedFrame || area == nullptr || !area->hasFocus() || frame == nullptr ||
            frame->frameShape == QFrame::NoFrame)
            return;
        // Two pixels wide within the frame's own rectangle, so that nothing moves.
        Painter->save();
        Painter->setPen(QPen(Option->palette.color(QPalette::Active, QPalette::Highlight), 2));
        Painter->setBrush(Qt::NoBrush);
        Painter->drawRect(QRectF(Option->rect).adjusted(1, 1, -1, -1));
        Painter->restore();
    }

    QSize sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                           const QWidget* Widget) const override
    {
        QSize size = QProxyStyle::sizeFromContents(Type, Option, Size, Widget);
        if (Type == CT_ItemViewItem && Option != nullptr)
            size.setHeight(std::max(size.height(), RowHeight(Option->fontMetrics)));
        return size;
    }

    void polish(QWidget* Widget) override
    {
        QProxyStyle::polish(Widget);
        if (qobject_cast<QTabBar*>(Widget) != nullptr)
            Widget->setFocusPolicy(Qt::StrongFocus);
    }
    using QProxyStyle::polish;

    // Alt pressed and released alone highlights a window's first menu, on every desktop.
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget, QStyleHintReturn* Return) const override
    {
        if (Hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }

private:
    // Every row of every list asks for its height, and the marks' outline is laid out anew for
    // each question: the answer is kept for each font the rows use (metrics are equal when their
    // font is). The style holds them, so they go while the application's fonts are still there.
    int RowHeight(const QFontMetrics& Metrics) const
    {
        for (const auto& [metrics, height] : FRowHeights)
            if (metrics == Metrics)
                return height;
        // A program uses a handful of fonts; the bound keeps a stream of new ones from growing it.
        if (FRowHeights.size() >= 16)
            FRowHeights.erase(FRowHeights.begin());
        FRowHeights.emplace_back(Metrics, RowHeightForCapitals(Metrics));
        return FRowHeights.back().second;
    }
    mutable std::vector<std::pair<QFontMetrics, int>> FRowHeights;
};

} // namespace

int RowHeightForCapitals(const QFontMetrics& Metrics)
{
    // Some fonts draw the marks of "ÄÖÜ" above their ascent; a row's text is centred, so what
    // they reach above it is needed below as well. One pixel of room on either side.
    const int above = std::max(0, -Metrics.tightBoundingRect(QString::fromUtf8("ÄÖÜÉ")).top() - Metrics.ascent());
    return Metrics.height() + 2 * above + 2;
}

TKVRApplication::TKVRApplication(int& Argc, char** Argv) : QApplication(Argc, Argv)
{
    UseSystemFont();
    UseKeyboardReachableTabs();
    ShowKeyboardFocus();
    FitWindowsToScreen();
    UseKeyboardMenus();
}

bool TKVRApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& e) {
        ShowException(fromOutside(e.what()));
    } catch (...) {
        // Any other thrown object counts as an exception with an empty message.
        ShowException(QString());
    }
    return false;
}

void TKVRApplication::ShowException(const QString& Message)
{
    if (auto& presenter = ExceptionPresenter()) {
        presenter(Message);
        return;
    }
    prompter().messageBox(Message, QApplication::applicationName(), Buttons::Ok, Icon::Error);
}

void TKVRApplication::SetExceptionPresenter(std::function<void(const QString&)> Presenter)
{
    ExceptionPresenter() = std::move(Presenter);
}

void UseSystemFont()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::setFont(gfx::systemFont());
}

namespace {

// Qt's styles draw a control's focus only once the Tab key has moved it in that window, so a
// window opened by a key, or a control a command gives the focus to, shows none. Every window
// draws its focus from the start.
class FocusShownFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if ((Event->type() == QEvent::Show || Event->type() == QEvent::FocusIn) && Watched->isWidgetType())
            if (QWidget* window = static_cast<QWidget*>(Watched)->window(); !window->testAttribute(Qt::WA_KeyboardFocusChange))
                window->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
};

} // namespace

void ShowKeyboardFocus()
{
    InstallApplicationFilter("kvrFocusShown", [](QApplication& App) { return new FocusShownFilter(&App); });
}

void UseKeyboardReachableTabs()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
        dynamic_cast<KeyboardTabsStyle*>(QApplication::style()) != nullptr)
        return;
    QApplication::setStyle(new KeyboardTabsStyle(QApplication::style()->name()));
}

void InstallApplicationFilter(const char* Name, const std::function<QObject*(QApplication& App)>& Make)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || app->findChild<QObject*>(Name, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    QObject* filter = Make(*app);
    filter->setObjectName(Name);
    app->installEventFilter(filter);
}

namespace {

// A window shown for the keyboard keeps the control that had the keys then: the control gets
// them back when the window hides while it has them (Escape, its own close button, the window
// manager's), in its own window even where the window manager would give the keys to another.
// A tool window also stands off the control, again whenever the window system frames it anew
// (a window manager frames and places a window after it shows).
class KeysBack : public QObject {
public:
    explicit KeysBack(QWidget& Window) : QObject(&Window), FWindow(Window)
    {
        setObjectName("kvrKeysBack");
        Window.installEventFilter(this);
    }

    void Shown(QWidget* Opener)
    {
        if (Opener != nullptr)
            FOpener = Opener;
        FPlacing = FOpener != nullptr && FWindow.windowType() == Qt::Tool;
        // The window system tells a new frame to the native window.
        if (QWindow* native = FWindow.windowHandle(); native != nullptr && native != FNative) {
            FNative = native;
            native->installEventFilter(this);
        }
        Place();
        // The command that brought the window up, or a refresh after it, may change the page (a
        // list refilled, the page laid out anew or scrolled) and so move the control: the window
        // follows every move of the control or of what holds it while it is placed.
        for (QWidget* holder = FOpener; FPlacing && holder != nullptr && !holder->isWindow(); holder = holder->parentWidget())
            if (!FHolders.contains(holder)) {
                FHolders.push_back(holder);
                holder->installEventFilter(this);
            }
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched != &FWindow && (FNative == nullptr || Watched != FNative)) {
            if (FPlacing && (Event->type() == QEvent::Move || Event->type() == QEvent::Resize))
                Place();
            return false;
        }
        if (Watched != &FWindow) {
            if (FPlacing && (Event->type() == QEvent::Move || Event->type() == QEvent::Expose || Event->type() == QEvent::Resize) &&
                Frame() != FPlacedFrame)
                Place();
            return false;
        }
        switch (Event->type()) {
        case QEvent::WindowActivate: FHasKeys = true; break;
        case QEvent::WindowDeactivate: FHasKeys = false; break;
        case QEvent::Move:
        case QEvent::Expose:
        case QEvent::Resize:
            if (FPlacing && Frame() != FPlacedFrame)
                Place();
            break;
        case QEvent::Hide:
            if (!Event->spontaneous()) {
                const QWidget* focus = QApplication::focusWidget();
                const bool hadKeys = FHasKeys || FWindow.isActiveWindow() || (focus != nullptr && FWindow.isAncestorOf(focus));
                FHasKeys = false;
                FPlacing = false;
                for (const QPointer<QWidget>& holder : FHolders)
                    if (holder != nullptr)
                        holder->removeEventFilter(this);
                FHolders.clear();
                QPointer<QWidget> opener = FOpener;
                FOpener = nullptr;
                if (hadKeys && opener != nullptr)
                    // Once the hide is through: the window system's own choice of the next
                    // window comes first, and is overruled. Queued to the application, which is
                    // no control and outlives the window: a call queued to a list or another
                    // scroll area would be delivered by the settle before a paint
                    // (settledpaint.h), inside the paint.
                    QTimer::singleShot(0, QCoreApplication::instance(), [opener] {
                        if (opener != nullptr)
                            GiveKeysBack(*opener);
                    });
            }
            break;
        default: break;
        }
        return false;
    }

private:
    QMargins Frame() const
    {
        const QRect inner = FWindow.geometry();
        const QRect outer = FramedGeometry(FWindow);
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    }

    void Place()
    {
        if (!FPlacing || FOpener == nullptr)
            return;
        FPlacedFrame = Frame();
        MoveClearOf(FWindow, *FOpener);
    }

    static void GiveKeysBack(QWidget& Opener)
    {
        if (!Opener.isVisible() || !Opener.isEnabled() || Opener.window()->isHidden())
            return;
        for (QWidget* p = Opener.parentWidget(); p != nullptr; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p); scroll != nullptr && scroll->widget() != nullptr &&
                                                             scroll->widget()->isAncestorOf(&Opener))
                scroll->ensureWidgetVisible(&Opener);
        Opener.window()->raise();
        Opener.window()->activateWindow();
        Opener.setFocus(Qt::ActiveWindowFocusReason);
    }

    QWidget& FWindow;
    QPointer<QWindow> FNative;
    QPointer<QWidget> FOpener;
    QList<QPointer<QWidget>> FHolders; // the opener and what holds it, followed while placed
    bool FHasKeys = false;
    bool FPlacing = false;
    QMargins FPlacedFrame;
};

} // namespace

void ShowForKeyboard(QWidget& Window, QWidget* Focus)
{
    QWidget* opener = QApplication::focusWidget();
    if (opener == nullptr || opener == &Window || Window.isAncestorOf(opener))
        opener = nullptr;
    auto* back = Window.findChild<KeysBack*>("kvrKeysBack", Qt::FindDirectChildrenOnly);
    if (back == nullptr)
        back = new KeysBack(Window);
    Window.show();
    back->Shown(opener);
    Window.raise();
    Window.activateWindow();
    if (Focus != nullptr)
        Focus->setFocus(Qt::ActiveWindowFocusReason);
}

bool RaiseIfOpen(QWidget& Window)
{
    if (!Window.isVisible())
        return false;
    Window.raise();
    Window.activateWindow();
    return true;
}

void ShowAssertionReport(const std::string& Report)
{
    prompter().showMessage(fromCp1252(Report));
}

std::string ProgramFolder()
{
    QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!folder.endsWith('/'))
        folder += '/';
    return ToNativePath(folder);
}

std::string ToNativePath(const QString& Path)
{
    return QFile::encodeName(Path).toStdString();
}

QString FromNativePath(const std::string& Path)
{
    return QFile::decodeName(QByteArray::fromStdString(Path));
}

} // namespace kvr::platform
