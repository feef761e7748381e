// A tab bar's popup opened by a right-click through the window system: the tab under the pointer
// is the current one (its page shown) before the popup opens; beside the tabs, or on a tab that
// takes no choice, the popup is the current tab's. In a bar whose tabs wrap into rows the same
// holds in every row, and the popup a keyboard user opens on the current tab opens on it.
#include "controls/tabpopup.h"

#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "platform/tabrows.h"
#include "support/qtestmain.h"
#include "support/windowclick.h"
#include "support/windowpopup.h"

class TabPopupTest : public QObject {
    Q_OBJECT

private slots:
    void thePopupIsTheTabsUnderThePointer_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("shown");
        QTest::newRow("another tab") << "tab 2" << 2;
        QTest::newRow("beside the tabs") << "beside" << 0;
        QTest::newRow("a disabled tab") << "tab 1" << 0;
    }
    void thePopupIsTheTabsUnderThePointer()
    {
        QFETCH(QString, where);
        QFETCH(int, shown);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new QTabBar(&window);
        for (const char* text : {"One", "Two", "Three"})
            bar->addTab(text);
        bar->setTabEnabled(1, false);
        bar->setExpanding(false); // room beside the tabs
        layout->addWidget(bar);
        window.resize(400, 100);
        int page = 0; // the page the bar's change signal showed
        connect(bar, &QTabBar::currentChanged, &window, [&page](int Index) { page = Index; });
        auto* popup = new QMenu(bar);
        popup->addAction("Act");
        int opening = -1;
        kvr::controls::popupOnTab(bar, popup, [&] { opening = page; });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        const QPoint at = where == "beside" ? QPoint(bar->width() - 5, bar->height() / 2)
                                            : bar->tabRect(where.back().digitValue()).center();
        QVERIFY(bar->tabAt(at) == (where == "beside" ? -1 : where.back().digitValue()));
        QVERIFY(kvr::testsupport::WithPopup(bar, at, [](QMenu&) {}));
        QCOMPARE(opening, shown);
        QCOMPARE(bar->currentIndex(), shown);
    }

    void aTabInALaterRowHasItsOwnPopupOnIt_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("right-click") << false;
        QTest::newRow("Shift+F10 after the arrow keys") << true;
    }
    void aTabInALaterRowHasItsOwnPopupOnIt()
    {
        QFETCH(bool, byKeys);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new kvr::platform::TabRowBar(&window);
        for (const char* text : {"Studio A Main Desk", "Studio A Side Desk", "Studio B Main Desk", "Studio B Side Desk",
                                 "Continuity Desk", "Newsroom Desk"})
            bar->addTab(text);
        layout->addWidget(bar);
        layout->addStretch();
        window.resize(330, 200);
        auto* popup = new QMenu(bar);
        popup->addAction("Act");
        int opening = -1;
        kvr::controls::popupOnTab(bar, popup, [&] { opening = bar->currentIndex(); });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(bar->RowCount() > 1);
        const int last = bar->count() - 1;
        QVERIFY(bar->TabRect(last).top() >= bar->TabRect(0).bottom());
        QVERIFY(kvr::testsupport::ClickThroughWindow(bar, bar->TabRect(0).center()));
        QCOMPARE(bar->currentIndex(), 0);

        QRect opened;
        const auto inside = [&](QMenu& Menu) { opened = Menu.geometry(); };
        if (byKeys) {
            bar->setFocus();
            for (int i = 0; i < last; ++i)
                QVERIFY(kvr::testsupport::KeyThroughWindow(Qt::Key_Right));
            QCOMPARE(bar->currentIndex(), last);
            QVERIFY(kvr::testsupport::WithKeyPopup(inside));
        } else {
            QVERIFY(kvr::testsupport::WithPopup(bar, bar->TabRect(last).center(), inside));
        }
        QCOMPARE(opening, last);
        QCOMPARE(bar->currentIndex(), last);
        // It opens on the tab: its corner lies on it.
        const QRect tab(bar->mapToGlobal(bar->TabRect(last).topLeft()), bar->TabRect(last).size());
        QVERIFY2(tab.contains(opened.topLeft()), qPrintable(QString("popup at %1,%2, tab at %3,%4 %5x%6")
                                                               .arg(opened.x())
                                                               .arg(opened.y())
                                                               .arg(tab.x())
                                                               .arg(tab.y())
                                                               .arg(tab.width())
                                                               .arg(tab.height())));
    }
};

KVR_QTEST_MAIN(TabPopupTest)
#include "tabpopup_qtest.moc"
