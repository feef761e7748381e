// A list whose double click's editor depends on the column: Left and Right move the current cell
// along its row, the row shown chosen stays, and F2 and Return are the double click on that cell;
// Space keeps choosing the row.
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "controls/cellkeys.h"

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
};

QTEST_MAIN(CellKeysTest)
#include "cellkeys_qtest.moc"
