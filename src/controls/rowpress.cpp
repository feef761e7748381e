/*
 * Makes a right press on a list's row select that row before the view handles the press. A filter
 * on the viewport, owned by the view, finds the row under the pointer, makes it the current and
 * only selected row, then reports its row number.
 */
#include "controls/rowpress.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMouseEvent>

namespace kvr::controls {

namespace {

class RightPressSelect : public QObject {
public:
    RightPressSelect(QAbstractItemView* View, std::function<void(int)> Selected)
        : QObject(View), FView(View), FSelected(std::move(Selected))
    {
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::MouseButtonPress || Watched != FView->viewport())
            return false;
        const auto* press = static_cast<QMouseEvent*>(Event);
        if (press->button() != Qt::RightButton)
            return false;
        const QModelIndex index = FView->indexAt(press->position().toPoint());
        if (!index.isValid())
            return false;
        FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        if (FSelected)
            FSelected(index.row());
        // Always lets the press through, so the view still handles it as it would without the
        // filter.
        return false;
    }

private:
    QAbstractItemView* FView;
    std::function<void(int)> FSelected;
};

} // namespace

void selectRowOnRightPress(QAbstractItemView* View, std::function<void(int Row)> Selected)
{
    View->viewport()->installEventFilter(new RightPressSelect(View, std::move(Selected)));
}

} // namespace kvr::controls
