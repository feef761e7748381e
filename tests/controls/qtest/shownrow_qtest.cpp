// A list held to the shown-row rule, driven through the window system: a Ctrl+click or
// Ctrl+Space that takes the highlight off a row leaves no chosen row (Qt alone keeps its current
// row there), a right press chooses the row under it before the popup, and the program's own
// choices are not reported as the user's; a tree that keeps its current row shown keeps it.
#include "controls/shownrow.h"

#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include "support/qtestmain.h"
#include "support/windowclick.h"
#include "support/windowpopup.h"

using namespace kvr::controls;
using kvr::testsupport::ClickThroughWindow;
using kvr::testsupport::KeyThroughWindow;

class ShownRowTest : public QObject {
    Q_OBJECT

    QWidget* window = nullptr;
    QListWidget* list = nullptr;
    QTreeWidget* tree = nullptr;
    std::vector<int> reported;

    QPoint Centre(QAbstractItemView* View, int Row) const
    {
        return View->visualRect(View->model()->index(Row, 0)).center();
    }

private slots:
    void init()
    {
        window = new QWidget;
        window->resize(400, 300);
        list = new QListWidget(window);
        list->setGeometry(0, 0, 200, 300);
        list->addItems({"One", "Two", "Three"});
        tree = new QTreeWidget(window);
        tree->setGeometry(200, 0, 200, 300);
        tree->setHeaderLabels({"Name", "Value"});
        tree->setRootIsDecorated(false);
        for (const char* name : {"A", "B"})
            new QTreeWidgetItem(tree, {name, "1"});
        reported.clear();
        followShownRow(list, [this](int Row) { reported.push_back(Row); });
        followShownRow(tree);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanup() { delete window; }

    // Every way the user takes or gives the highlight, each against what the rule leaves chosen
    // and what the list reported.
    void theChosenRowIsTheHighlightedOne_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("shown");
        QTest::addColumn<std::vector<int>>("said");
        QTest::newRow("click") << 0 << 1 << std::vector<int>{1};
        QTest::newRow("Ctrl+click on the highlighted row") << 1 << -1 << std::vector<int>{1, -1};
        QTest::newRow("Ctrl+Space on the highlighted row") << 2 << -1 << std::vector<int>{1, -1};
        QTest::newRow("Down after the highlight went") << 3 << 2 << std::vector<int>{1, -1, 2};
        QTest::newRow("click beside the rows") << 4 << -1 << std::vector<int>{1, -1};
    }
    void theChosenRowIsTheHighlightedOne()
    {
        QFETCH(int, way);
        QFETCH(int, shown);
        QFETCH(std::vector<int>, said);
        QVERIFY(ClickThroughWindow(list->viewport(), Centre(list, 1)));
        if (way == 1 || way == 3)
            QVERIFY(ClickThroughWindow(list->viewport(), Centre(list, 1), Qt::ControlModifier));
        if (way == 2)
            QVERIFY(KeyThroughWindow(Qt::Key_Space, Qt::ControlModifier));
        if (way == 3)
            QVERIFY(KeyThroughWindow(Qt::Key_Down));
        if (way == 4)
            QVERIFY(ClickThroughWindow(list->viewport(), QPoint(20, 280)));
        QCOMPARE(shownRow(list), shown);
        // Nothing that reads Qt's current row finds a row the list does not show.
        QCOMPARE(list->currentRow(), shown);
        QCOMPARE(reported, said);
    }

    // A move key after the highlight went goes on from the row the user was on, also when the
    // list was filled anew meanwhile; with nowhere to move it chooses no row, and Qt's current row
    // stays empty.
    void moveKeysGoOnFromTheRowTheUserWasOn_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("refill");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shown");
        QTest::newRow("Down") << 1 << false << int(Qt::Key_Down) << 2;
        QTest::newRow("Up") << 1 << false << int(Qt::Key_Up) << 0;
        QTest::newRow("Down after a refill") << 1 << true << int(Qt::Key_Down) << 2;
        QTest::newRow("End") << 0 << false << int(Qt::Key_End) << 2;
        QTest::newRow("Down on the last row") << 2 << false << int(Qt::Key_Down) << -1;
        QTest::newRow("Up on the first row") << 0 << true << int(Qt::Key_Up) << -1;
    }
    void moveKeysGoOnFromTheRowTheUserWasOn()
    {
        QFETCH(int, start);
        QFETCH(bool, refill);
        QFETCH(int, key);
        QFETCH(int, shown);
        QVERIFY(ClickThroughWindow(list->viewport(), Centre(list, start)));
        QVERIFY(ClickThroughWindow(list->viewport(), Centre(list, start), Qt::ControlModifier));
        QCOMPARE(shownRow(list), -1);
        if (refill) {
            list->clear();
            list->addItems({"One", "Two", "Three"});
        }
        QVERIFY(KeyThroughWindow(Qt::Key(key)));
        QCOMPARE(shownRow(list), shown);
        QCOMPARE(list->currentRow(), shown);
        const std::vector<int> said = shown < 0 ? std::vector<int>{start, -1} : std::vector<int>{start, -1, shown};
        QCOMPARE(reported, said);
    }

    void aRightPressChoosesTheRowBeforeThePopup()
    {
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* item = new QAction("Act", list);
        list->addAction(item);
        int seen = -2;
        connect(item, &QAction::triggered, this, [&] { seen = shownRow(list); });
        QVERIFY(ClickThroughWindow(list->viewport(), Centre(list, 0)));
        QVERIFY(kvr::testsupport::ChooseFromPopup(list->viewport(), Centre(list, 2), "Act"));
        QCOMPARE(seen, 2);
        QCOMPARE(reported, (std::vector<int>{0, 2}));
    }

    void theProgramsChoicesAreNotReported()
    {
        showRow(list, 2);
        QCOMPARE(shownRow(list), 2);
        showRow(list, 7);
        QCOMPARE(shownRow(list), -1);
        QCOMPARE(list->currentRow(), -1);
        QVERIFY(reported.empty());
    }

    void aTreeOfColumnsFollowsTheRuleToo()
    {
        QVERIFY(ClickThroughWindow(tree->viewport(), Centre(tree, 1)));
        QCOMPARE(shownRow(tree), 1);
        QCOMPARE(shownItem(tree), tree->topLevelItem(1));
        QVERIFY(ClickThroughWindow(tree->viewport(), Centre(tree, 1), Qt::ControlModifier));
        QCOMPARE(shownRow(tree), -1);
        QCOMPARE(shownItem(tree), nullptr);
        QCOMPARE(tree->currentItem(), nullptr);
    }

    // A tree whose current node is the page shown keeps it highlighted: the Ctrl+click and
    // Ctrl+Space that take another list's highlight off leave this one's row chosen and shown.
    void aTreeThatKeepsItsCurrentRowShownKeepsTheHighlight()
    {
        auto* pages = new QTreeWidget(window);
        pages->setGeometry(0, 0, 200, 300);
        for (const char* name : {"Project", "Frame 1"})
            new QTreeWidgetItem(pages, {name});
        keepCurrentRowShown(pages);
        pages->show();
        pages->raise();
        QVERIFY(ClickThroughWindow(pages->viewport(), Centre(pages, 1)));
        QVERIFY(ClickThroughWindow(pages->viewport(), Centre(pages, 1), Qt::ControlModifier));
        QCOMPARE(shownItem(pages), pages->topLevelItem(1));
        QVERIFY(KeyThroughWindow(Qt::Key_Space, Qt::ControlModifier));
        QCOMPARE(shownItem(pages), pages->topLevelItem(1));
        QCOMPARE(pages->currentItem(), pages->topLevelItem(1));
    }
};

KVR_QTEST_MAIN(ShownRowTest)
#include "shownrow_qtest.moc"
