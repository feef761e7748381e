#include "controls/shownrow.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include <unordered_map>
#include <vector>

namespace kvr::controls {

QModelIndex shownIndex(const QAbstractItemView* View)
{
    const QItemSelectionModel* selection = View->selectionModel();
    if (selection == nullptr)
        return {};
    const QModelIndex current = View->currentIndex();
    if (current.isValid() && selection->isSelected(current))
        return current;
    const QModelIndexList highlighted = selection->selectedIndexes();
    return highlighted.isEmpty() ? QModelIndex() : highlighted.first();
}

int shownRow(const QAbstractItemView* View)
{
    const QModelIndex index = shownIndex(View);
    return index.isValid() && index.parent() == View->rootIndex() ? index.row() : -1;
}

QTreeWidgetItem* shownItem(const QTreeWidget* View)
{
    QTreeWidgetItem* current = View->currentItem();
    if (current != nullptr && current->isSelected())
        return current;
    const QList<QTreeWidgetItem*> items = View->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void showRow(QAbstractItemView* View, int Row)
{
    QItemSelectionModel* selection = View->selectionModel();
    if (selection == nullptr || View->model() == nullptr)
        return;
    const QModelIndex index = Row >= 0 && Row < View->model()->rowCount(View->rootIndex())
                                  ? View->model()->index(Row, 0, View->rootIndex())
                                  : QModelIndex();
    if (index.isValid())
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->setCurrentIndex(index, QItemSelectionModel::Clear);
}

namespace {

class ShownRowFollower : public QObject {
public:
    ShownRowFollower(QAbstractItemView* View, std::function<void(int)> Chosen)
        : FView(View), FViewport(View->viewport()), FChosen(std::move(Chosen))
    {
        FViewport->installEventFilter(this);
        View->installEventFilter(this);
        // Qt keeps the current row where a Ctrl+click took the highlight off; it goes too, so that
        // nothing reading the current row finds it, and the dotted frame leaves the row.
        connect(View->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            RememberShown();
            QItemSelectionModel* selection = FView->selectionModel();
            if (!selection->hasSelection() && selection->currentIndex().isValid())
                selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        });
        connect(View->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { RememberShown(); });
        // A press on a row, after it chose the row (a right press too, before its popup opens).
        connect(View, &QAbstractItemView::pressed, this, [this] { ReportChange(); });
        // A Ctrl+click takes the highlight off when the button is released.
        connect(View, &QAbstractItemView::clicked, this, [this] { ReportChange(); });
    }

    // The program's choice made as the user's: shown, then told.
    void Choose(int Row)
    {
        showRow(FView, Row);
        FBefore = shownIndex(FView);
        if (FChosen)
            FChosen(shownRow(FView));
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == FViewport && Event->type() == QEvent::MouseButtonPress) {
            FBefore = shownIndex(FView);
            const auto* press = static_cast<QMouseEvent*>(Event);
            const QModelIndex index = FView->indexAt(press->position().toPoint());
            if (press->button() == Qt::RightButton && index.isValid() && !FView->selectionModel()->isSelected(index))
                FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                    QItemSelectionModel::Rows);
        } else if (Watched == FViewport && Event->type() == QEvent::MouseButtonRelease) {
            const auto* release = static_cast<QMouseEvent*>(Event);
            // A right-click beside the rows opens the popup for the row shown and leaves it shown.
            if (release->button() == Qt::RightButton && !FView->indexAt(release->position().toPoint()).isValid())
                return true;
            // A click beside the rows may take the highlight off too, with no signal of its own:
            // looked at once the view has handled the release.
            QTimer::singleShot(0, this, [this] { ReportChange(); });
        } else if (Watched == FView && Event->type() == QEvent::KeyPress) {
            if (!static_cast<QKeyEvent*>(Event)->isAutoRepeat())
                FBefore = shownIndex(FView);
            if (MovesCursor(static_cast<QKeyEvent*>(Event)->key()))
                StartFromUsersRow();
        } else if (Watched == FView && Event->type() == QEvent::KeyRelease) {
            // The key has done its work; it may have moved the highlight or taken it off.
            EndStartFromUsersRow();
            ReportChange();
        }
        return false;
    }

private:
    static bool MovesCursor(int Key)
    {
        switch (Key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
        }
    }

    // The row the list last showed highlighted: by index while it lives, else by its place (a
    // refill rebuilds the same rows).
    void RememberShown()
    {
        const QModelIndex shown = shownIndex(FView);
        if (!shown.isValid())
            return;
        FUsersRow = shown;
        FUsersPlace.clear();
        for (QModelIndex i = shown; i.isValid() && i != FView->rootIndex(); i = i.parent())
            FUsersPlace.insert(FUsersPlace.begin(), i.row());
    }
    QModelIndex UsersRow() const
    {
        if (FUsersRow.isValid())
            return FUsersRow;
        if (FUsersPlace.empty())
            return {};
        QModelIndex index = FView->rootIndex();
        for (const int row : FUsersPlace) {
            if (row >= FView->model()->rowCount(index))
                return {};
            index = FView->model()->index(row, 0, index);
        }
        return index;
    }

    // With no row highlighted a move key would start at the top row, which Qt takes for the
    // current row then; it goes on from the row the user was on instead. That row is made current
    // quietly: moving on from it is the only choice the key makes.
    void StartFromUsersRow()
    {
        if (shownIndex(FView).isValid())
            return;
        const QModelIndex from = UsersRow();
        if (!from.isValid())
            return;
        const QSignalBlocker quiet(FView->selectionModel());
        FView->selectionModel()->setCurrentIndex(from, QItemSelectionModel::NoUpdate);
        FStartedFrom = from;
    }
    // A key that found nowhere to move leaves no row current, as before it.
    void EndStartFromUsersRow()
    {
        if (!FStartedFrom.isValid())
            return;
        QItemSelectionModel* selection = FView->selectionModel();
        if (selection->currentIndex() == FStartedFrom && !selection->isSelected(FStartedFrom)) {
            const QSignalBlocker quiet(selection);
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            FView->viewport()->update();
        }
        FStartedFrom = QPersistentModelIndex();
    }

    // Chosen runs when the user's press, click or key left another row shown than before it.
    void ReportChange()
    {
        const QModelIndex shown = shownIndex(FView);
        if (SameRow(shown, FBefore))
            return;
        FBefore = shown;
        if (FChosen)
            FChosen(shownRow(FView));
    }
    static bool SameRow(const QModelIndex& A, const QModelIndex& B)
    {
        return A.isValid() == B.isValid() && (!A.isValid() || (A.row() == B.row() && A.parent() == B.parent()));
    }

    QAbstractItemView* FView;
    QWidget* FViewport;
    std::function<void(int)> FChosen;
    // The row shown when the user's last press or key began.
    QPersistentModelIndex FBefore;
    // The row the list last showed highlighted, and its place from the root.
    QPersistentModelIndex FUsersRow;
    std::vector<int> FUsersPlace;
    // The row a move key went on from, made current for the key alone.
    QPersistentModelIndex FStartedFrom;
};

// The follower of each view. It is no child of its view: a child would be announced to the
// view, and so to the page's event filters, while the page is still building itself.
std::unordered_map<const QAbstractItemView*, ShownRowFollower*>& Followers()
{
    static std::unordered_map<const QAbstractItemView*, ShownRowFollower*> followers;
    return followers;
}

} // namespace

void followShownRow(QAbstractItemView* View, std::function<void(int Row)> Chosen)
{
    auto* follower = new ShownRowFollower(View, std::move(Chosen));
    Followers()[View] = follower;
    QObject::connect(View, &QObject::destroyed, [View, follower] {
        Followers().erase(View);
        delete follower;
    });
}

void keepCurrentRowShown(QAbstractItemView* View)
{
    QObject::connect(View->selectionModel(), &QItemSelectionModel::selectionChanged, View, [View] {
        QItemSelectionModel* selection = View->selectionModel();
        const QModelIndex current = selection->currentIndex();
        if (!selection->hasSelection() && current.isValid())
            selection->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
}

void chooseRow(QAbstractItemView* View, int Row)
{
    const auto found = Followers().find(View);
    if (found != Followers().end())
        found->second->Choose(Row);
    else
        showRow(View, Row);
}

} // namespace kvr::controls
