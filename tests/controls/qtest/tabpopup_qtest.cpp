// A tab bar's popup opened by a right-click through the window system: the tab under the pointer
// is the current one (its page shown) before the popup opens; beside the tabs, or on a tab that
// takes no choice, the popup is the current tab's.
#include "controls/tabpopup.h"

#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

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
};

QTEST_MAIN(TabPopupTest)
#include "tabpopup_qtest.moc"
