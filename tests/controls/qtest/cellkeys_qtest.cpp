// A list whose double click's editor depends on the column: Left and Right move the current cell
// along its row, the row shown chosen stays, and F2 and Return are the double click on that cell;
// Space keeps choosing the row. A drawn table shows its current cell when the keys come in.
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/cellkeys.h"
#include "support/qtestmain.h"

class CellKeysTest : public QObject {
    Q_OBJECT

private slots:
    void columnsOfAListByKeys()
    {
        QTreeWidget list;
        list.setColumnCount(3);
        list.setColumnHidden(1, true);
        for (int row = 0; row < 2; ++row)
            new QTreeWidgetItem(&list, {"a", "b", "c"});
        kvr::controls::editOnKeys(&list, true);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setFocus();
        list.setCurrentItem(list.topLevelItem(1), 0);
        QSignalSpy clicks(&list, &QAbstractItemView::doubleClicked);

        // The hidden column is passed over; the row stays chosen.
        QTest::keyClick(&list, Qt::Key_Right);
        QCOMPARE(list.currentIndex().column(), 2);
        QCOMPARE(list.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(list.selectionModel()->selectedRows().front().row(), 1);
        QTest::keyClick(&list, Qt::Key_Right);
        QCOMPARE(list.currentIndex().column(), 2);

        QTest::keyClick(&list, Qt::Key_Return);
        QTest::keyClick(&list, Qt::Key_F2);
        QCOMPARE(clicks.size(), 2);
        for (const QList<QVariant>& click : clicks) {
            const auto cell = click.front().value<QModelIndex>();
            QCOMPARE(cell.row(), 1);
            QCOMPARE(cell.column(), 2);
        }
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(clicks.size(), 2);

        QTest::keyClick(&list, Qt::Key_Left);
        QCOMPARE(list.currentIndex().column(), 0);
    }

    // A drawn table in a scroll area on a page that scrolls too (the console picture on a small
    // screen): keys that come in by Tab find the first cell in view, and keys that come back by
    // Shift+Tab the cell they left, though the scroll areas they pass show the table as a whole
    // (centred, as it is larger than their views) as they go.
    void theCurrentCellShowsWhenTheKeysComeIn()
    {
        QScrollArea page;
        page.resize(300, 200);
        page.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* before = new QPushButton("before", content);
        auto* box = new QScrollArea(content);
        box->setFocusPolicy(Qt::NoFocus);
        box->setFixedSize(200, 250);
        auto* area = new QWidget;
        area->setFixedSize(900, 600);
        box->setWidget(area);
        auto* after = new QPushButton("after", content);
        for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(box), static_cast<QWidget*>(after)})
            layout->addWidget(w);
        page.setWidget(content);
        // Two lines of three cells.
        auto* keys = new kvr::controls::CellKeys(area, area, {.Cells = [] {
            std::vector<QRect> cells;
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < 3; ++column)
                    cells.emplace_back(column * 300, row * 300, 300, 300);
            return cells;
        }});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const auto inView = [&](int Cell) {
            QCoreApplication::processEvents();
            const QRect cell = keys->CurrentRect();
            return keys->Current() == Cell && area->visibleRegion().contains(cell.center());
        };
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), area);
        QVERIFY(inView(0));
        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(inView(5));
        QTest::keyClick(area, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), area);
        QVERIFY2(inView(5), qPrintable(QString("view of the box at %1,%2, of the page at %3")
                                           .arg(box->horizontalScrollBar()->value())
                                           .arg(box->verticalScrollBar()->value())
                                           .arg(page.verticalScrollBar()->value())));
    }
};

KVR_QTEST_MAIN(CellKeysTest)
#include "cellkeys_qtest.moc"
