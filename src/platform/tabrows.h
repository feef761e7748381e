#pragma once
// Tab rows that fit their window: a row of tabs wider than the room it is given is set out in as
// many rows as it needs, each tab whole with its whole text, as the system's multi-line page
// controls do, instead of cutting texts and hiding tabs behind scroll arrows. While the tabs fit
// in one row the bar is the toolkit's own.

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
    // The rows the tabs take at the present width.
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

private:
    // The tabs' places, row by row, when the bar is Width wide (an empty one for a hidden tab).
    std::vector<QRect> Places(int Width) const;
    // The width the bar is given: its tab widget's, for the bar of one.
    int RoomWidth() const;
    int TabAtPoint(const QPoint& Point) const;
    bool Wrapped() const;

    int FRows = 1; // at the last layout
};

// A tab widget whose bar is a TabRowBar.
class TabPages : public QTabWidget {
    Q_OBJECT
public:
    explicit TabPages(QWidget* Parent = nullptr);
};

} // namespace kvr::platform
