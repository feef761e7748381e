#include "controls/tabpopup.h"

#include "platform/tabrows.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>

namespace kvr::controls {

namespace {

class TabPopup : public QObject {
public:
    TabPopup(QTabBar* Bar, QMenu* Popup, std::function<void()> Opening)
        : FBar(Bar), FPopup(Popup), FOpening(std::move(Opening))
    {
        Bar->setContextMenuPolicy(Qt::DefaultContextMenu);
        Bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::MouseButtonPress) {
            // The bar takes no right press itself: the tab is chosen here, the way a left press
            // chooses it, so the page follows through the bar's own change signal.
            const auto* press = static_cast<QMouseEvent*>(Event);
            const int tab = platform::TabUnder(*FBar, press->position().toPoint());
            if (press->button() == Qt::RightButton && tab >= 0 && FBar->isTabEnabled(tab) && tab != FBar->currentIndex())
                FBar->setCurrentIndex(tab);
            return false;
        }
        if (Event->type() != QEvent::ContextMenu || FPopup == nullptr)
            return false;
        const auto* request = static_cast<QContextMenuEvent*>(Event);
        QPoint at = request->globalPos();
        // From the keyboard the popup belongs to the current tab, and opens on it.
        if (request->reason() != QContextMenuEvent::Mouse && FBar->currentIndex() >= 0)
            at = FBar->mapToGlobal(platform::TabPlace(*FBar, FBar->currentIndex()).center());
        if (FOpening)
            FOpening();
        FPopup->popup(at);
        return true;
    }

private:
    QTabBar* FBar;
    QPointer<QMenu> FPopup;
    std::function<void()> FOpening;
};

} // namespace

void popupOnTab(QTabBar* Bar, QMenu* Popup, std::function<void()> Opening)
{
    // No child of the bar: a child would be announced to the bar's page while it builds itself.
    auto* filter = new TabPopup(Bar, Popup, std::move(Opening));
    QObject::connect(Bar, &QObject::destroyed, [filter] { delete filter; });
}

} // namespace kvr::controls
