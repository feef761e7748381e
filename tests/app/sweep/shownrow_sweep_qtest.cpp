// Every list, table and tree of every page the main window shows for the sample project (both
// devices, every tab): a row is chosen with a click and the highlight taken off again with a
// Ctrl+click, both through the window system. Then every enabled button, check box, text field,
// drop-down list and popup item of the page, the Delete key on the list and the Assign of a
// source window one of them opened act on no row of that list: they leave the project as it was,
// or change it exactly as they do when no row of the list was chosen at all (an "Add" appends, a
// "<<" appends to the chain, ...).
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <map>

#include "controls/shownrow.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "listsample.h"
#include "support/qtestmain.h"
#include "support/windowclick.h"
#include "support/windowpopup.h"

using namespace kvr::app;
using test::Bytes;
using test::ProjectBytes;
using kvr::testsupport::ClickThroughWindow;
using kvr::testsupport::KeyThroughWindow;

namespace {

// The lists a user sees on the page: every item view of the shown page, but the drop-down
// lists' own.
std::vector<QAbstractItemView*> PageLists(TCX4AppForm& Form)
{
    QWidget* page = Form.VisiblePage();
    return page != nullptr ? test::VisibleLists(page) : std::vector<QAbstractItemView*>();
}

QString ListName(QAbstractItemView* View)
{
    QString name = View->objectName();
    if (auto* tree = qobject_cast<QTreeWidget*>(View)) {
        QStringList columns;
        for (int c = 0; c < tree->columnCount(); ++c)
            columns << tree->headerItem()->text(c);
        name += " (" + columns.join(", ") + ")";
    }
    return name;
}

// A point of the list's viewport beside its rows, none when the rows fill it.
std::optional<QPoint> BesideRows(QAbstractItemView* View)
{
    const int rows = View->model()->rowCount(View->rootIndex());
    const QRect last = rows > 0 ? View->visualRect(View->model()->index(rows - 1, 0, View->rootIndex())) : QRect();
    const int y = rows > 0 ? last.bottom() + 6 : 6;
    if (y >= View->viewport()->height() - 2)
        return std::nullopt;
    return QPoint(6, y);
}

QPoint RowPoint(QAbstractItemView* View, int Row)
{
    const QRect rect = View->visualRect(View->model()->index(Row, 0, View->rootIndex()));
    return QPoint(rect.left() + std::min(20, rect.width() / 2), rect.center().y());
}

// One thing the user does on the page: click a button or box, type into a field, step a
// drop-down list, choose a popup item of the list, press Delete in it.
struct Command {
    // The first three as test::ControlAct.
    enum Kind { Click, Type, Step, Popup, Delete } What;
    QString Path;    // the widget's place in the main window
    QString Caption; // the popup item
    QString Name;
};

} // namespace

class ShownRowSweepTest : public QObject {
    Q_OBJECT

    test::GoingAheadSample sample;
    TCX4AppForm* form = nullptr;
    QStringList faults;
    QStringList table;

    void Reopen() { sample.Reopen(); }

    // Input goes to the main window as the user's does: it is the active window (a source
    // window hidden takes the activation with it).
    void Activate()
    {
        if (QApplication::activeWindow() == form)
            return;
        form->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form));
    }

    // The commands the page offers now, with List the list whose row went.
    std::vector<Command> Commands(QAbstractItemView* List)
    {
        std::vector<Command> out;
        for (const test::ControlCommand& c : test::ControlCommands(form->VisiblePage()))
            out.push_back({static_cast<Command::Kind>(c.What), c.Path, {}, c.Name});
        if (const auto beside = BesideRows(List))
            for (const QString& caption : kvr::testsupport::PopupCaptions(List->viewport(), *beside))
                out.push_back({Command::Popup, test::FieldPath(List), caption, "popup \"" + caption + "\""});
        out.push_back({Command::Delete, test::FieldPath(List), {}, "Delete"});
        return out;
    }

    void Do(const Command& C)
    {
        Activate();
        QWidget* w = test::FieldAt(form, C.Path);
        if (w == nullptr || !w->isVisible() || !w->isEnabled())
            return;
        switch (C.What) {
        case Command::Click:
        case Command::Type:
        case Command::Step: test::DoControlCommand(w, static_cast<test::ControlAct>(C.What)); break;
        case Command::Popup:
            if (auto* list = qobject_cast<QAbstractItemView*>(w); list != nullptr)
                if (const auto beside = BesideRows(list))
                    kvr::testsupport::ChooseFromPopup(list->viewport(), *beside, C.Caption);
            break;
        case Command::Delete:
            w->setFocus();
            KeyThroughWindow(Qt::Key_Delete);
            break;
        }
        test::Settle(*form);
        test::AssignInSourceWindows(*form);
    }

    // The shown row of every list of the page, by place, in page order.
    std::vector<std::pair<QString, int>> ShownRows()
    {
        std::vector<std::pair<QString, int>> out;
        for (QAbstractItemView* view : PageLists(*form))
            out.emplace_back(test::FieldPath(view), kvr::controls::shownRow(view));
        return out;
    }

    // The lists but List chosen as in Rows (as a user's clicks choose them, a list filled by a
    // choice in the next round), and no row of List, chosen as a user's choice is.
    void ChooseAsBefore(const std::vector<std::pair<QString, int>>& Rows, const QString& List)
    {
        for (int round = 0; round < 3; ++round) {
            bool clicked = false;
            for (const auto& [path, row] : Rows) {
                auto* view = qobject_cast<QAbstractItemView*>(test::FieldAt(form, path));
                if (view == nullptr || !view->isVisible() || path == List || kvr::controls::shownRow(view) == row ||
                    row < 0 || row >= view->model()->rowCount(view->rootIndex()))
                    continue;
                view->scrollTo(view->model()->index(row, 0, view->rootIndex()));
                ClickThroughWindow(view->viewport(), RowPoint(view, row));
                test::Settle(*form);
                clicked = true;
            }
            if (!clicked)
                break;
        }
        if (auto* view = List.isEmpty() ? nullptr : qobject_cast<QAbstractItemView*>(test::FieldAt(form, List))) {
            kvr::controls::chooseRow(view, -1);
            view->setFocus();
            test::Settle(*form);
        }
    }

    // Chooses the row of the list with a click and takes it off with a Ctrl+click; false when
    // the list has no row to choose.
    bool ChooseAndTakeOff(const QString& Path, int& Row)
    {
        auto* list = qobject_cast<QAbstractItemView*>(test::FieldAt(form, Path));
        if (list == nullptr || !list->isVisible())
            return false;
        const int rows = list->model()->rowCount(list->rootIndex());
        if (rows == 0)
            return false;
        Row = rows > 1 ? 1 : 0;
        test::HideSourceWindows();
        list->scrollTo(list->model()->index(Row, 0, list->rootIndex()));
        ClickThroughWindow(list->viewport(), RowPoint(list, Row));
        test::Settle(*form);
        ClickThroughWindow(list->viewport(), RowPoint(list, Row), Qt::ControlModifier);
        test::Settle(*form);
        return true;
    }

    void SweepList(const QString& Page, const QString& Path)
    {
        test::ShowPlace(*form, Page);
        test::ChooseFirstRows(*form);
        int row = -1;
        if (!ChooseAndTakeOff(Path, row)) {
            if (auto* list = qobject_cast<QAbstractItemView*>(test::FieldAt(form, Path)))
                table << Page + " | " + ListName(list) + " | no rows";
            return;
        }
        auto* list = qobject_cast<QAbstractItemView*>(test::FieldAt(form, Path));
        const int shown = kvr::controls::shownRow(list);
        const QString name = ListName(list);
        const int rowCount = list->model()->rowCount(list->rootIndex());
        const QString where = Page + " | " + name;
        if (shown == row)
            faults << where + ": the Ctrl+click left the row highlighted";
        const std::vector<Command> commands = Commands(list);
        QStringList tried, acted;
        bool fresh = true;
        for (const Command& c : commands) {
            if (!fresh) {
                test::ShowPlace(*form, Page);
                test::ChooseFirstRows(*form);
                if (!ChooseAndTakeOff(Path, row))
                    break;
            }
            fresh = false;
            tried << c.Name;
            const auto rows = ShownRows();
            const Bytes before = ProjectBytes(*form);
            Do(c);
            Bytes taken = ProjectBytes(*form);
            if (taken == before)
                continue;
            // It changed the project: run it again on the project as opened with no row of the
            // list ever chosen, the other lists as they were; and, when that project differs from
            // the one the command found here, also with the row chosen and taken off there.
            const auto run = [&](bool TakeOff, Bytes& Start) {
                Reopen();
                test::ShowPlace(*form, Page);
                ChooseAsBefore(rows, TakeOff ? QString() : Path);
                if (TakeOff)
                    ChooseAndTakeOff(Path, row);
                Start = ProjectBytes(*form);
                Do(c);
                return ProjectBytes(*form);
            };
            Bytes startTaken = before, startNever;
            const Bytes never = run(false, startNever);
            if (startNever != startTaken)
                taken = run(true, startTaken);
            Reopen();
            if (startTaken != startNever)
                faults << where + ": the page could not be set up alike for " + c.Name;
            else if (taken != never)
                faults << where + ": " + c.Name + " acted on row " + QString::number(row + 1) + " after the highlight went" +
                              (taken == startTaken ? " (changed nothing then)" : "") +
                              (never == startNever ? " (and nothing with no row chosen)" : "");
            else
                acted << c.Name;
        }
        table << QString("%1 | %2 | %3 rows | after Ctrl+click: %4 | changes with no row: %5 | tried: %6")
                     .arg(Page, name)
                     .arg(rowCount)
                     .arg(shown < 0 ? QString("none") : "row " + QString::number(shown + 1))
                     .arg(acted.isEmpty() ? QString("none") : acted.join(", "), tried.join(", "));
    }

private slots:
    void initTestCase()
    {
        sample.Open();
        form = sample.Sweep.Form;
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    void cleanupTestCase() { sample.Sweep.Close(); }

    void everyCommandActsOnNoRowOnceTheHighlightWent()
    {
        const QString only = qEnvironmentVariable("SWEEP_ONLY");
        // A window that asks in a modal pass of its own is answered by closing it.
        QTimer modals;
        connect(&modals, &QTimer::timeout, form, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        modals.start(50);
        QStringList pages;
        test::ForEachPage(*form, [&](const QString& Page) { pages << Page; }, true);
        QVERIFY(pages.size() > 30);
        const test::SweepPart part = test::SweepPartOfRun();
        int lists = 0;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const QString& page = pages[i];
            if ((!only.isEmpty() && !page.startsWith(only)) || !part.Takes(static_cast<std::size_t>(i)))
                continue;
            test::ShowPlace(*form, page);
            test::ChooseFirstRows(*form);
            QStringList paths;
            for (QAbstractItemView* view : PageLists(*form))
                if (view != form->ProjectTree)
                    paths << test::FieldPath(view);
            qInfo().noquote() << "PAGE" << page << paths.size();
            for (const QString& path : paths) {
                SweepList(page, path);
                ++lists;
            }
        }
        for (const QString& line : table)
            qInfo().noquote() << line;
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QVERIFY(lists > 20 / part.Count || !only.isEmpty());
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " commands acted on a row taken off"));
    }
};

KVR_QTEST_MAIN(ShownRowSweepTest)
#include "shownrow_sweep_qtest.moc"
