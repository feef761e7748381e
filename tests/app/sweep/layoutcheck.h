#pragma once
// What a window or page shows as laid out: no two visible controls drawn over each other unless
// one holds the other, none cut off by the control that holds it (a scroll area's content
// scrolls instead), none squeezed below the size its content needs, every tab of a tab row
// whole; and a window whose frame lies within the screen's available area, with every button on
// the screen.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include <cmath>
#include <vector>

#include "platform/screenfit.h"
#include "platform/tabrows.h"

namespace kvr::app::test {

inline QString WidgetName(const QWidget* W)
{
    const QString name = W->objectName().isEmpty() ? QString::fromLatin1(W->metaObject()->className()) : W->objectName();
    const QWidget* p = W->parentWidget();
    while (p != nullptr && (p->objectName().isEmpty() || p->objectName().startsWith("qt_")))
        p = p->parentWidget();
    return p != nullptr ? p->objectName() + "." + name : name;
}

inline QString RectText(const QRect& R)
{
    return QString("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
}

// Controls whose inner parts are the toolkit's own: they are checked as a whole.
inline bool WholeControl(const QWidget* W)
{
    return qobject_cast<const QAbstractButton*>(W) != nullptr || qobject_cast<const QAbstractSpinBox*>(W) != nullptr ||
           qobject_cast<const QComboBox*>(W) != nullptr || qobject_cast<const QLineEdit*>(W) != nullptr ||
           qobject_cast<const QTabBar*>(W) != nullptr || qobject_cast<const QMenuBar*>(W) != nullptr ||
           (qobject_cast<const QAbstractItemView*>(W) != nullptr);
}

// The toolkit's own parts of a scroll area (view port, scroll bars): walked through, not checked.
inline bool ToolkitPart(const QWidget* W)
{
    return W->objectName().startsWith("qt_");
}

// A scroll area's content may be larger than its view port: it scrolls.
inline bool ScrolledContent(const QWidget* W)
{
    const QWidget* parent = W->parentWidget();
    return parent != nullptr && parent->objectName() == "qt_scrollarea_viewport";
}

// The smallest size a layout gives the widget without squeezing it.
inline QSize NeededSize(const QWidget* W)
{
    const QSizePolicy policy = W->sizePolicy();
    const QSize hint = W->sizeHint();
    const QSize minHint = W->minimumSizeHint();
    QSize s(0, 0);
    if (policy.horizontalPolicy() != QSizePolicy::Ignored)
        s.setWidth(policy.horizontalPolicy() & QSizePolicy::ShrinkFlag ? minHint.width() : std::max(hint.width(), minHint.width()));
    if (policy.verticalPolicy() != QSizePolicy::Ignored)
        s.setHeight(policy.verticalPolicy() & QSizePolicy::ShrinkFlag ? minHint.height() : std::max(hint.height(), minHint.height()));
    s = s.boundedTo(W->maximumSize());
    if (W->minimumWidth() > 0)
        s.setWidth(W->minimumWidth());
    if (W->minimumHeight() > 0)
        s.setHeight(W->minimumHeight());
    return s.expandedTo(QSize(0, 0));
}

struct PlacedWidget {
    QWidget* Widget;
    QRect Shown; // in Root's coordinates, cut to every holder's rectangle
};

inline void CollectShown(QWidget* Root, QWidget* W, const QRect& Clip, std::vector<PlacedWidget>& Out)
{
    for (QObject* child : W->children()) {
        auto* c = qobject_cast<QWidget*>(child);
        if (c == nullptr || c->isWindow() || !c->isVisible())
            continue;
        const QRect shown = QRect(c->mapTo(Root, QPoint(0, 0)), c->size()) & Clip;
        if (shown.isEmpty())
            continue;
        if (!ToolkitPart(c))
            Out.push_back({c, shown});
        if (!WholeControl(c))
            CollectShown(Root, c, shown, Out);
    }
}

inline bool Holds(const QWidget* Outer, const QWidget* Inner)
{
    for (const QWidget* p = Inner->parentWidget(); p != nullptr; p = p->parentWidget())
        if (p == Outer)
            return true;
    return false;
}

// The visible controls under Root that need the most width, from the outside in: the way to
// what makes Root as wide as it is.
inline QString WidestText(QWidget* Root)
{
    QString out;
    for (QWidget* w = Root; w != nullptr;) {
        QWidget* widest = nullptr;
        for (QObject* child : w->children()) {
            auto* c = qobject_cast<QWidget*>(child);
            if (c != nullptr && !c->isWindow() && c->isVisible() &&
                (widest == nullptr || c->minimumSizeHint().width() > widest->minimumSizeHint().width()))
                widest = c;
        }
        if (widest != nullptr)
            out += QString(" > %1 %2").arg(WidgetName(widest)).arg(widest->minimumSizeHint().width());
        w = widest;
    }
    return out;
}

// The faults of Root's visible controls as laid out now, one line each.
inline QStringList LayoutFaults(QWidget* Root)
{
    QStringList faults;
    std::vector<PlacedWidget> shown;
    CollectShown(Root, Root, Root->rect(), shown);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        QWidget* w = shown[i].Widget;
        QWidget* parent = w->parentWidget();
        if (!ScrolledContent(w) && !parent->rect().contains(w->geometry()))
            faults << WidgetName(w) + " cut by its holder: " + RectText(w->geometry()) + " in " + RectText(parent->rect());
        const QSize needed = NeededSize(w);
        if (w->width() < needed.width() || w->height() < needed.height())
            faults << WidgetName(w) + " squeezed to " + QString("%1x%2").arg(w->width()).arg(w->height()) + " below " +
                          QString("%1x%2").arg(needed.width()).arg(needed.height());
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            QWidget* v = shown[j].Widget;
            const QRect both = shown[i].Shown & shown[j].Shown;
            if (!both.isEmpty() && !Holds(w, v) && !Holds(v, w))
                faults << WidgetName(w) + " and " + WidgetName(v) + " overlap at " + RectText(both);
        }
    }
    return faults;
}

// Labels of the window whose text is not drawn whole: narrower or lower than the text needs (a
// status panel's "Not Connecte", a message's last line without its descenders), wrapped lines
// pressed into less height than they take.
// Whether a wrapped label's text reaches below the label, where it is cut: a copy of the label,
// its text set at the top, is drawn with room underneath, and ink there is text the label does
// not show (a last line's descenders and underscores, or a whole line).
inline bool TextCutAtTheBottom(const QLabel* Label)
{
    QLabel copy;
    copy.setFont(Label->font());
    copy.setTextFormat(Label->textFormat());
    copy.setWordWrap(Label->wordWrap());
    copy.setAlignment((Label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    copy.setContentsMargins(Label->contentsMargins());
    copy.setMargin(Label->margin());
    copy.setIndent(Label->indent());
    copy.setText(Label->text());
    copy.resize(Label->width(), Label->height() + 3 * Label->fontMetrics().height());
    const qreal ratio = Label->devicePixelRatioF();
    QImage image(copy.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // Letters as large as on the label's screen.
    image.setDotsPerMeterX(qRound(Label->logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(Label->logicalDpiY() / 0.0254));
    image.fill(Qt::white);
    copy.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Ink, not the faint edge a letter's smoothing lays on the row past it on a screen scaled
    // by a fraction.
    for (int y = static_cast<int>(std::ceil(Label->height() * ratio)); y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                return true;
    return false;
}

inline QStringList TextFaults(QWidget* Window)
{
    QStringList faults;
    for (QLabel* label : Window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->window() != Window || label->text().isEmpty())
            continue;
        // Wrapped lines are measured in fractions of a pixel on a screen scaled by a fraction,
        // and a box sizes them to the pixel either way.
        const int rounding = label->devicePixelRatioF() != std::floor(label->devicePixelRatioF()) ? 1 : 0;
        const QSize needed = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()) - rounding)
                                               : label->minimumSizeHint();
        if (label->width() < needed.width() || label->height() < needed.height())
            faults << "text of " + WidgetName(label) + " \"" + label->text().left(40) + "\" in " +
                          QString("%1x%2").arg(label->width()).arg(label->height()) + ", needs " +
                          QString("%1x%2").arg(needed.width()).arg(needed.height());
        else if (label->wordWrap() && TextCutAtTheBottom(label))
            faults << "text of " + WidgetName(label) + " \"" + label->text().left(40) + "\" cut at the bottom of its " +
                          QString("%1x%2").arg(label->width()).arg(label->height());
    }
    return faults;
}

// Tab rows that do not show every tab whole: a tab past the bar's end, or past what the view of a
// scroll area shows of it (reached only by scrolling sideways), or narrower than its text.
inline QStringList TabRowFaults(QWidget* Root)
{
    QStringList faults;
    for (QTabBar* bar : Root->findChildren<QTabBar*>()) {
        if (!bar->isVisible())
            continue;
        auto* rows = qobject_cast<platform::TabRowBar*>(bar);
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QRect tab = rows != nullptr ? rows->TabRect(i) : bar->tabRect(i);
            const int needed = bar->fontMetrics().size(Qt::TextShowMnemonic, bar->tabText(i)).width() + space;
            // What shows of the tab, with every scroll area at its start: cut by everything that
            // holds it, a scroll area's view too.
            QRect shown = tab & bar->rect();
            for (const QWidget* w = bar; w != Root && w->parentWidget() != nullptr && !w->isWindow(); w = w->parentWidget())
                shown = QRect(shown.topLeft() + (ScrolledContent(w) ? QPoint(0, 0) : w->pos()), shown.size()) & w->parentWidget()->rect();
            if (shown.size() != tab.size() || tab.width() < needed)
                faults << WidgetName(bar) + " tab \"" + bar->tabText(i) + "\" at " + RectText(tab) + " in " + RectText(bar->rect()) +
                              QString(", needs %1 px").arg(needed);
        }
    }
    return faults;
}

// The column headings of a list, or none for a list without columns.
inline QHeaderView* Headings(QAbstractItemView* View)
{
    if (auto* tree = qobject_cast<QTreeView*>(View))
        return tree->header();
    if (auto* table = qobject_cast<QTableView*>(View))
        return table->horizontalHeader();
    return nullptr;
}

// The least width a list needs to show its columns beside its vertical scroll bar: every column
// as wide as its heading (a list without columns: its widest item, or one cell of its grid).
inline int NarrowestWhole(QAbstractItemView* View)
{
    int content = 0;
    if (QHeaderView* header = Headings(View)) {
        for (int i = 0; i < header->count(); ++i)
            if (!header->isSectionHidden(i))
                content += header->sectionSizeHint(i);
    } else if (auto* list = qobject_cast<QListView*>(View)) {
        content = list->viewMode() == QListView::IconMode && list->gridSize().isValid() ? list->gridSize().width()
                                                                                      : list->sizeHintForColumn(0);
    }
    const int bar = View->verticalScrollBar()->isVisible() ? View->verticalScrollBar()->width() : 0;
    return content + 2 * View->frameWidth() + bar;
}

// The room the page gives a list that stands alone in its column: the page's view less the
// margins of every holder between the page and the list.
inline int RoomFor(QWidget* View, QWidget* Page, int Room)
{
    for (QWidget* w = View->parentWidget(); w != nullptr; w = w->parentWidget()) {
        const QMargins own = w->contentsMargins();
        Room -= own.left() + own.right();
        if (QLayout* layout = w->layout())
            Room -= layout->contentsMargins().left() + layout->contentsMargins().right();
        if (w == Page)
            break;
    }
    return Room;
}

// The lists under Page (laid out in a view Room wide) that do not show their columns whole: a
// heading narrower than its text, or columns wider than the list's view (it scrolls sideways, or
// cuts its last heading at its edge) where the page has the room for them at their headings'
// widths.
inline QStringList ListFaults(QWidget* Page, int Room)
{
    QStringList faults;
    for (QAbstractItemView* view : Page->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || view->window() != Page->window())
            continue;
        QHeaderView* header = Headings(view);
        if (header != nullptr && header->isVisible())
            for (int i = 0; i < header->count(); ++i) {
                const int hint = header->sectionSizeHint(i);
                if (!header->isSectionHidden(i) && header->sectionSize(i) < hint)
                    faults << WidgetName(view) + " heading \"" + header->model()->headerData(i, Qt::Horizontal).toString() +
                                  QString("\" %1 px wide, needs %2").arg(header->sectionSize(i)).arg(hint);
            }
        const int content = header != nullptr ? header->length() : view->viewport()->width() + view->horizontalScrollBar()->maximum();
        const int narrowest = NarrowestWhole(view);
        const int room = RoomFor(view, Page, Room);
        if (content > view->viewport()->width() && narrowest <= room)
            faults << WidgetName(view) + QString(" scrolls sideways: columns %1 px in a view of %2, where the page has %3 px and they need %4")
                                             .arg(content)
                                             .arg(view->viewport()->width())
                                             .arg(room)
                                             .arg(narrowest);
    }
    return faults;
}

// A window's frame outside the available area, and buttons not wholly on the screen.
inline QStringList ScreenFaults(QWidget* Window)
{
    QStringList faults;
    const QRect area = platform::AvailableArea(*Window);
    const QRect frame = platform::FramedGeometry(*Window);
    if (!area.contains(frame))
        faults << "frame " + RectText(frame) + " outside " + RectText(area);
    const QRect screen = Window->screen() != nullptr ? Window->screen()->geometry() : area;
    for (QAbstractButton* b : Window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->window() != Window || qobject_cast<QTabBar*>(b->parentWidget()) != nullptr)
            continue;
        // What of the button shows: cut by everything that holds it, a scroll area's content
        // excepted (it scrolls into view).
        QRect shown = b->rect();
        bool scrolled = false;
        for (const QWidget* w = b; w != Window; w = w->parentWidget()) {
            scrolled = scrolled || ScrolledContent(w);
            shown = QRect(shown.topLeft() + w->pos(), shown.size()) & QRect(QPoint(0, 0), w->parentWidget()->size());
        }
        const QRect global(Window->mapToGlobal(shown.topLeft()), shown.size());
        if (!scrolled && (shown.size() != b->size() || !screen.contains(global)))
            faults << "button " + WidgetName(b) + " \"" + b->text() + "\" shows " + RectText(global) + " of " +
                          QString("%1x%2").arg(b->width()).arg(b->height());
    }
    return faults;
}

} // namespace kvr::app::test
