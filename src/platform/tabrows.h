#pragma once
// Tab rows that fit their window: a row of tabs wider than the room it is given (its tab
// widget's width, as far as the view of a scroll area it is in shows it) is set out in as many
// rows as it needs, each tab whole with its whole text, as the system's multi-line page controls
// do, instead of cutting texts and hiding tabs behind scroll arrows or beyond the view's edge.
// While the tabs fit in one row the bar is the toolkit's own.

#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

#include <vector>

namespace kvr::platform {

class TabRowBar : public QTabBar {
    Q_OBJECT
public:
    explicit TabRowBar(QWidget* Parent = nullptr);

    // Where tab Index is drawn and takes clicks: QTabBar::tabRect while the tabs fit in one
    // row, else its place in its row.
    QRect TabRect(int Index) const;
    // The tab at a point of the bar, in whichever row; -1 for none.
    int TabAt(const QPoint& Point) const;
    // The rows the tabs take in the width they are given.
    int RowCount() const;

    // As high as the rows the tabs take in the width the bar is given, which a change of that
    // width tells its holder again.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void tabLayoutChange() override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The tabs' places, row by row, when the bar is Width wide (an empty one for a hidden tab).
    std::vector<QRect> Places(int Width) const;
    // The bar's tab widget, for the bar of one; else the bar.
    const QWidget* Holder() const;
    // The width the rows are given: the holder's, as far as the views of the scroll areas it is
    // in show it.
    int RoomWidth() const;
    // Watches the views of the scroll areas the bar is in for a change of their width.
    void WatchViews();
    bool Wrapped() const;

    int FRows = 1; // at the last layout
    std::vector<QPointer<QWidget>> FViews;
};

// Where any tab bar draws a tab and which tab lies at a point: in the rows of a TabRowBar, else
// in the toolkit's one row. Whatever looks for a tab by its place asks these.
QRect TabPlace(const QTabBar& Bar, int Index);
int TabUnder(const QTabBar& Bar, const QPoint& Point);

// A tab widget whose bar is a TabRowBar.
class TabPages : public QTabWidget {
    Q_OBJECT
public:
    explicit TabPages(QWidget* Parent = nullptr);

    // Makes the widget as large as the tab it shows needs, for a page in a scrolled view: a wide
    // tab the user is not on does not widen the others (the view would scroll sideways to show
    // room they do not use). A window of its own keeps the size of its largest tab.
    void SizeByCurrentTab();

protected:
    void tabInserted(int Index) override;

private:
    // Only the current page counts for the size; the others keep their own size policy for when
    // they are shown.
    void SizeToCurrentTab();

    bool FSizedByCurrentTab = false;
};

} // namespace kvr::platform
