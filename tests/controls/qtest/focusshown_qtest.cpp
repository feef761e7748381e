// A control with the keyboard's focus looks other than without it, also when a command (not the
// Tab key) gave it the focus: lists, trees and tables by their frame, fields, buttons, boxes and
// tab bars by their own focus marks.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include "support/qtestmain.h"

using Make = std::function<QWidget*(QWidget* Parent)>;
// Registers the factory type so QTest data columns can carry it.
Q_DECLARE_METATYPE(Make)

class FocusShownTest : public QObject {
    Q_OBJECT

private slots:
    // Each row builds one control in the given parent. The tree, list and table get a current
    // item, so a chosen row is drawn both with and without focus and cannot be the only
    // difference.
    void everyFocusedControlShowsItsFocus_data()
    {
        QTest::addColumn<Make>("make");
        QTest::newRow("tree") << Make([](QWidget* P) {
            auto* tree = new QTreeWidget(P);
            tree->setHeaderHidden(true);
            auto* root = new QTreeWidgetItem(tree, {"Project"});
            new QTreeWidgetItem(root, {"Frame 1"});
            tree->expandAll();
            tree->setCurrentItem(root);
            return tree;
        });
        QTest::newRow("list") << Make([](QWidget* P) {
            auto* list = new QListWidget(P);
            list->addItems({"Frame 1", "Frame 2"});
            list->setCurrentRow(0);
            return list;
        });
        QTest::newRow("table") << Make([](QWidget* P) {
            auto* table = new QTableWidget(2, 2, P);
            table->setCurrentCell(0, 0);
            return table;
        });
        QTest::newRow("text") << Make([](QWidget* P) { return new QPlainTextEdit("Logic 1 -> 1", P); });
        QTest::newRow("field") << Make([](QWidget* P) { return new QLineEdit("Ch5", P); });
        QTest::newRow("button") << Make([](QWidget* P) { return new QPushButton("Start Print ", P); });
        QTest::newRow("check box") << Make([](QWidget* P) { return new QCheckBox("Modules Layout", P); });
        QTest::newRow("combo box") << Make([](QWidget* P) {
            auto* box = new QComboBox(P);
            box->addItems({"Mono", "Stereo"});
            return box;
        });
        QTest::newRow("tab bar") << Make([](QWidget* P) {
            auto* bar = new QTabBar(P);
            bar->addTab("Keys");
            bar->addTab("Console");
            return bar;
        });
    }
    // The control is grabbed while another field holds the focus, then again once it has it. The
    // two pictures must differ.
    void everyFocusedControlShowsItsFocus()
    {
        QFETCH(Make, make);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Holds the focus first, so the control's first picture is drawn without it.
        auto* elsewhere = new QLineEdit(&window);
        QWidget* control = make(&window);
        layout->addWidget(elsewhere);
        layout->addWidget(control);
        window.show();
        // Focus is only shown in the active window, so the test waits until the window is active
        // before moving focus.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // OtherFocusReason gives the focus as a command would rather than by Tab.
        elsewhere->setFocus(Qt::OtherFocusReason);
        // QTRY_VERIFY retries while the focus change is delivered.
        QTRY_VERIFY(elsewhere->hasFocus());
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(control->hasFocus());
        const QImage with = control->grab().toImage();
        // QImage compares pixel by pixel, so any change the focus draws makes the images unequal.
        QCOMPARE(with == without, false);
        // A list's focus is its frame, whatever row is chosen.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
            QCOMPARE(with.pixelColor(0, with.height() / 2), area->palette().color(QPalette::Active, QPalette::Highlight));
    }
};

KVR_QTEST_MAIN(FocusShownTest)
#include "focusshown_qtest.moc"
