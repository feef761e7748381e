/*
 * Lets a tab bar set its tabs out in several rows when one row does not fit its room. Places lays
 * the tabs out left to right in the width RoomWidth finds. While that gives one row, every
 * override hands over to QTabBar; with more rows, painting, hit tests, tooltips and presses use
 * those places. tabLayoutChange, also run on show and when a watched scroll-area viewport resizes,
 * recounts the rows and asks for a new size when the count changes. TabPages puts the bar in a tab
 * widget and can let only the current page count for its size.
 */
#include "platform/tabrows.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStyleOptionTabBarBase>
#include <QToolTip>
#include <QVariant>

#include <algorithm>

namespace kvr::platform {

namespace {

// Counts the distinct tops among visible places, relying on Places giving each row's tabs one
// after another. For example, tops 0, 0, 24 give 2. The result is never below 1, even with no
// tabs.
int RowsOf(const std::vector<QRect>& Places)
{
    int rows = 0;
    int lastTop = -1;
    for (const QRect& r : Places) {
        if (r.isNull() || r.top() == lastTop)
            continue;
        lastTop = r.top();
        ++rows;
    }
    return std::max(rows, 1);
}

// One past the lowest pixel of any visible tab. For example, rows 24 and 30 high give 54.
int BottomOf(const std::vector<QRect>& Places)
{
    int bottom = 0;
    for (const QRect& r : Places)
        bottom = std::max(bottom, r.isNull() ? 0 : r.bottom() + 1);
    return bottom;
}

} // namespace

TabRowBar::TabRowBar(QWidget* Parent) : QTabBar(Parent)
{
    // Every tab whole: a row that does not fit wraps instead. Tabs keep their own widths, as a
    // bar wider than the view of its scroll area would stretch them beyond it.
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(false);
    setExpanding(false);
}

// Greedy wrapping: a tab opens a new row only when it is not first in its row. A tab wider than
// Width therefore stays alone in its row and overflows. For example, at Width 200 with three tabs
// 80 wide, the third would end at 240, so it starts the next row at x 0. Each row is as high as
// its tallest tab.
std::vector<QRect> TabRowBar::Places(int Width) const
{
    std::vector<QRect> places(static_cast<std::size_t>(count()));
    int x = 0;
    int top = 0;
    int rowHeight = 0;
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        const QSize size = tabSizeHint(i);
        if (x > 0 && x + size.width() > Width) {
            top += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        places[static_cast<std::size_t>(i)] = QRect(QPoint(x, top), size);
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    return places;
}

const QWidget* TabRowBar::Holder() const
{
    if (auto* pages = qobject_cast<const QTabWidget*>(parentWidget()); pages != nullptr && pages->tabBar() == this)
        return pages;
    return this;
}

int TabRowBar::RoomWidth() const
{
    const QWidget* holder = Holder();
    int room = holder->width();
    // In a scroll area, the room is what its view shows from the holder's left edge on: a tab
    // beyond it would be reached only by scrolling sideways.
    for (const QWidget* content = holder; content != nullptr && !content->isWindow(); content = content->parentWidget()) {
        const QWidget* view = content->parentWidget();
        if (view != nullptr && view->objectName() == QLatin1String("qt_scrollarea_viewport"))
            room = std::min(room, view->width() - holder->mapTo(content, QPoint(0, 0)).x());
    }
    return std::max(room, 1);
}

bool TabRowBar::eventFilter(QObject* Watched, QEvent* Event)
{
    // A view that grows or shrinks gives the tabs another room.
    if (Event->type() == QEvent::Resize)
        tabLayoutChange();
    return QTabBar::eventFilter(Watched, Event);
}

void TabRowBar::WatchViews()
{
    // Filters on the viewports of the last show are removed first, so a bar moved elsewhere stops
    // watching views no longer above it. Deleted views are skipped.
    for (const QPointer<QWidget>& view : FViews)
        if (view)
            view->removeEventFilter(this);
    FViews.clear();
    for (QWidget* content = parentWidget(); content != nullptr && !content->isWindow(); content = content->parentWidget()) {
        QWidget* view = content->parentWidget();
        if (view != nullptr && view->objectName() == QLatin1String("qt_scrollarea_viewport")) {
            view->installEventFilter(this);
            FViews.emplace_back(view);
        }
    }
}

void TabRowBar::showEvent(QShowEvent* Event)
{
    WatchViews();
    QTabBar::showEvent(Event);
    tabLayoutChange();
}

int TabRowBar::RowCount() const { return RowsOf(Places(RoomWidth())); }

bool TabRowBar::Wrapped() const { return RowCount() > 1; }

QRect TabRowBar::TabRect(int Index) const
{
    if (Index < 0 || Index >= count())
        return {};
    const std::vector<QRect> places = Places(RoomWidth());
    // With one row the toolkit draws, so its own rectangle holds.
    return RowsOf(places) > 1 ? places[static_cast<std::size_t>(Index)] : tabRect(Index);
}

int TabRowBar::TabAt(const QPoint& Point) const
{
    // A point in the gap at a row's end finds no place and gives -1.
    if (!Wrapped())
        return tabAt(Point);
    const std::vector<QRect> places = Places(RoomWidth());
    for (std::size_t i = 0; i < places.size(); ++i)
        if (places[i].contains(Point))
            return static_cast<int>(i);
    return -1;
}

QSize TabRowBar::sizeHint() const
{
    // As wide as the tabs in one row, as high as the rows they take in the room given.
    QSize hint = QTabBar::sizeHint();
    // Keeps the toolkit's one-row width and replaces only the height when the tabs wrap.
    const std::vector<QRect> places = Places(RoomWidth());
    if (RowsOf(places) > 1)
        hint.setHeight(BottomOf(places));
    return hint;
}

QSize TabRowBar::minimumSizeHint() const
{
    // The widest tab: narrower, a tab would be cut. As high as the rows at the present width.
    if (count() == 0)
        return QTabBar::minimumSizeHint();
    QSize least(0, 0);
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i))
            least = least.expandedTo(tabSizeHint(i));
    // The height never falls below the rows' height, so a wrapped bar is not squeezed.
    return QSize(least.width(), std::max(least.height(), sizeHint().height()));
}

bool TabRowBar::event(QEvent* Event)
{
    // QTabBar's own hover tracking uses its one-row rectangles. Repainting on each hover event
    // lets paintEvent work out the hovered tab from the cursor.
    if (Wrapped()) {
        switch (Event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove: update(); break;
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(Event);
            const int tab = TabAt(help->pos());
            if (tab >= 0 && !tabToolTip(tab).isEmpty())
                QToolTip::showText(help->globalPos(), tabToolTip(tab), this);
            else
                QToolTip::hideText();
            // The tooltip is handled here and not passed on.
            return true;
        }
        default: break;
        }
    }
    return QTabBar::event(Event);
}

void TabRowBar::paintEvent(QPaintEvent* Event)
{
    if (!Wrapped()) {
        QTabBar::paintEvent(Event);
        return;
    }
    const std::vector<QRect> places = Places(RoomWidth());
    QPainter painter(this);
    if (drawBase()) {
        // The line the pages stand on, below the last row, as the toolkit draws it below its one.
        QStyleOptionTabBarBase base;
        base.initFrom(this);
        base.shape = shape();
        base.documentMode = documentMode();
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
        // A strip as high as the style's overlap along the bar's bottom edge. selectedTabRect
        // comes from the rows, so the style can leave the line open under the chosen tab.
        base.rect = QRect(0, height() - overlap, width(), overlap);
        if (currentIndex() >= 0)
            base.selectedTabRect = places[static_cast<std::size_t>(currentIndex())];
        style()->drawPrimitive(QStyle::PE_FrameTabBarBase, &base, &painter, this);
    }
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarTabOverlap, nullptr, this);
    const auto draw = [&](int Index) {
        const QRect place = places[static_cast<std::size_t>(Index)];
        if (place.isNull())
            return;
        QStyleOptionTab option;
        initStyleOption(&option, Index);
        option.rect = place;
        // Its place among the tabs of its own row.
        const auto inRow = [&](int Other) {
            return Other >= 0 && Other < count() && !places[static_cast<std::size_t>(Other)].isNull() &&
                   places[static_cast<std::size_t>(Other)].top() == place.top();
        };
        // Neighbours skip hidden tabs, so a hidden tab between two others does not make them look
        // first or last in their row.
        int before = Index - 1;
        while (before >= 0 && places[static_cast<std::size_t>(before)].isNull())
            --before;
        int after = Index + 1;
        while (after < count() && places[static_cast<std::size_t>(after)].isNull())
            ++after;
        const bool first = !inRow(before);
        const bool last = !inRow(after);
        option.position = first && last ? QStyleOptionTab::OnlyOneTab
                          : first       ? QStyleOptionTab::Beginning
                          : last        ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
        option.selectedPosition = QStyleOptionTab::NotAdjacent;
        if (underMouse() && place.contains(pointer))
            option.state |= QStyle::State_MouseOver;
        else
            option.state &= ~QStyle::State_MouseOver;
        // A tab within its own row: a style joins the chosen tab to the page below it, which in
        // a row above the last would paint over the next row's tabs.
        painter.save();
        // The clip reaches past the tab's right edge by the style's tab overlap, so a tab still
        // draws onto its right neighbour as in one row.
        painter.setClipRect(place.adjusted(0, 0, overlap, 0));
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
        painter.restore();
    };
    // The current tab is drawn after the others, on top.
    for (int i = 0; i < count(); ++i)
        if (i != currentIndex())
            draw(i);
    if (currentIndex() >= 0)
        draw(currentIndex()); // over its neighbours, as the toolkit draws it
}

void TabRowBar::mousePressEvent(QMouseEvent* Event)
{
    if (!Wrapped()) {
        QTabBar::mousePressEvent(Event);
        return;
    }
    // While wrapped, the press is handled here from the rows. Only a left press on an enabled tab
    // changes the current tab, but any press on a tab emits tabBarClicked.
    Event->accept();
    const int tab = TabAt(Event->position().toPoint());
    if (tab < 0)
        return;
    if (Event->button() == Qt::LeftButton && isTabEnabled(tab))
        setCurrentIndex(tab);
    emit tabBarClicked(tab);
}

void TabRowBar::mouseMoveEvent(QMouseEvent* Event)
{
    if (!Wrapped()) {
        QTabBar::mouseMoveEvent(Event);
        return;
    }
    // While wrapped, moves and releases are taken here and QTabBar acts on none of them.
    Event->accept();
}

void TabRowBar::mouseReleaseEvent(QMouseEvent* Event)
{
    if (!Wrapped()) {
        QTabBar::mouseReleaseEvent(Event);
        return;
    }
    Event->accept();
}

void TabRowBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    const int rows = RowsOf(Places(RoomWidth()));
    // The size is asked for again only when the row count changes. FRows starts at 1, the one-row
    // case.
    if (rows != FRows) {
        FRows = rows;
        // The holder gives the bar the height of its rows.
        updateGeometry();
        update();
    }
}

QRect TabPlace(const QTabBar& Bar, int Index)
{
    // The cast works because TabRowBar declares Q_OBJECT.
    if (const auto* rows = qobject_cast<const TabRowBar*>(&Bar))
        return rows->TabRect(Index);
    return Bar.tabRect(Index);
}

int TabUnder(const QTabBar& Bar, const QPoint& Point)
{
    if (const auto* rows = qobject_cast<const TabRowBar*>(&Bar))
        return rows->TabAt(Point);
    return Bar.tabAt(Point);
}

TabPages::TabPages(QWidget* Parent) : QTabWidget(Parent)
{
    // Set in the constructor, before any tab exists, as the widget's only bar.
    setTabBar(new TabRowBar(this));
    connect(this, &QTabWidget::currentChanged, this, [this] { SizeToCurrentTab(); });
}

void TabPages::SizeByCurrentTab()
{
    // Once turned on it stays on; nothing here turns it off.
    FSizedByCurrentTab = true;
    SizeToCurrentTab();
}

void TabPages::tabInserted(int Index)
{
    QTabWidget::tabInserted(Index);
    // A new page has its policy set at once, so it does not widen the widget while it is not
    // current.
    SizeToCurrentTab();
}

void TabPages::SizeToCurrentTab()
{
    if (!FSizedByCurrentTab)
        return;
    // Each page's own policy is stored the first time it is seen. Restoring it later therefore
    // gives the original policy, not Ignored.
    static constexpr char ownPolicy[] = "kvrOwnSizePolicy";
    for (int i = 0; i < count(); ++i) {
        QWidget* page = widget(i);
        if (!page->property(ownPolicy).isValid())
            page->setProperty(ownPolicy, QVariant::fromValue(page->sizePolicy()));
        // Pages with the Ignored policy are left out of the size the layout asks for.
        page->setSizePolicy(i == currentIndex() ? page->property(ownPolicy).value<QSizePolicy>()
                                                : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    }
    // Makes the parent layout ask for the size again after the policies change.
    updateGeometry();
}

} // namespace kvr::platform
