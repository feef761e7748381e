// A button that turns itself off with its own press hands the keyboard to its list, not to the
// "Remove" beside it: pressing Space on "Insert" until the list is full, and once more, removes
// nothing. Also when the last press opened a window that took the keyboard (the window gets it
// back on the list), and when the list cannot take it then: nobody holds it.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "controls/focushandover.h"
#include "support/qtestmain.h"

class FocusHandoverTest : public QObject {
    Q_OBJECT

private slots:
    void aButtonTurnedOffByItsPressLeavesTheKeysOffRemove_data()
    {
        QTest::addColumn<bool>("listShown");
        QTest::addColumn<bool>("opensWindow");
        QTest::addColumn<bool>("keysOnList");
        QTest::newRow("to the list") << true << false << true;
        QTest::newRow("behind a window the press opened") << true << true << true;
        QTest::newRow("list hidden: nobody") << false << false << false;
    }
    void aButtonTurnedOffByItsPressLeavesTheKeysOffRemove()
    {
        QFETCH(bool, listShown);
        QFETCH(bool, opensWindow);
        QFETCH(bool, keysOnList);
        constexpr int Limit = 5;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* list = new QListWidget(&window);
        auto* insert = new QPushButton("Insert Source", &window);
        auto* remove = new QPushButton("Remove Source", &window);
        for (QWidget* w : {static_cast<QWidget*>(list), static_cast<QWidget*>(insert), static_cast<QWidget*>(remove)})
            layout->addWidget(w);
        // The source window a press may bring up, which takes the keyboard.
        QListWidget picker;
        picker.addItem("Input 1");
        list->addItem("Source 1");
        connect(insert, &QPushButton::clicked, list, [&] {
            list->addItem(QString("Source %1").arg(list->count() + 1));
            if (opensWindow && list->count() == Limit) {
                picker.show();
                QApplication::setActiveWindow(&picker);
                QVERIFY(QTest::qWaitForWindowActive(&picker));
            }
            insert->setEnabled(list->count() < Limit);
        });
        connect(remove, &QPushButton::clicked, list, [&] { delete list->takeItem(list->count() - 1); });
        kvr::controls::handFocusOnDisable(*insert, *list);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        list->setVisible(listShown);
        insert->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(insert->hasFocus());

        // A press a second, as a user gives them, and one more than the list takes, in the window
        // of the list.
        for (int press = 0; press < Limit; ++press) {
            if (!window.isActiveWindow()) {
                QApplication::setActiveWindow(&window);
                QVERIFY(QTest::qWaitForWindowActive(&window));
            }
            QTest::keyClick(window.focusWidget() != nullptr ? window.focusWidget() : &window, Qt::Key_Space);
        }
        QVERIFY(!insert->isEnabled());
        QCOMPARE(list->count(), Limit);
        QVERIFY(window.focusWidget() != remove);
        QCOMPARE(window.focusWidget() == list, keysOnList);
    }
};

KVR_QTEST_MAIN(FocusHandoverTest)
#include "focushandover_qtest.moc"
