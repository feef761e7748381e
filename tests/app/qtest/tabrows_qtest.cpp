// Tab rows too wide for their room wrap into more rows, each tab whole and taking its own clicks;
// rows that fit are the toolkit's own single row. Columns of a page stand one above the other
// where the view is too narrow for them side by side.
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include "platform/columns.h"
#include "platform/tabrows.h"
#include "support/qtestmain.h"

using kvr::platform::ColumnsLayout;
using kvr::platform::TabPages;
using kvr::platform::TabRowBar;

class TabRowsTest : public QObject {
    Q_OBJECT

    static TabRowBar* Bar(TabPages& Pages) { return static_cast<TabRowBar*>(Pages.tabBar()); }

    // Every tab within the bar, none over another, each as wide as its text needs and its text
    // drawn there (not painted over by another tab).
    static void VerifyWhole(TabRowBar& Bar)
    {
        const int space = Bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &Bar);
        const QImage image = Bar.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        for (int i = 0; i < Bar.count(); ++i) {
            const QRect tab = Bar.TabRect(i);
            QVERIFY2(Bar.rect().contains(tab), qPrintable(Bar.tabText(i)));
            QVERIFY2(tab.width() >= Bar.fontMetrics().horizontalAdvance(Bar.tabText(i)) + space, qPrintable(Bar.tabText(i)));
            int ink = 0;
            for (int y = int(tab.top() * ratio); y < int((tab.bottom() + 1) * ratio); ++y)
                for (int x = int(tab.left() * ratio); x < int((tab.right() + 1) * ratio); ++x)
                    ink += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
            QVERIFY2(ink > 10, qPrintable(Bar.tabText(i) + " shows no text"));
            for (int j = i + 1; j < Bar.count(); ++j)
                QVERIFY(!tab.intersects(Bar.TabRect(j)));
        }
    }

private slots:
    void aRowTooWideWrapsAndEveryTabTakesItsClick()
    {
        TabPages pages;
        const QStringList texts = {"Project Options", "Device links", "Global Logics", "Global Potentiometers", "Global Resources"};
        for (const QString& text : texts)
            pages.addTab(new QLabel(text), text);
        int changes = 0;
        connect(&pages, &QTabWidget::currentChanged, this, [&] { ++changes; });
        pages.resize(1500, 300);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        TabRowBar* bar = Bar(pages);
        QCOMPARE(bar->RowCount(), 1);
        const int oneRow = bar->height();
        for (int i = 0; i < bar->count(); ++i)
            QCOMPARE(bar->TabRect(i), bar->tabRect(i)); // the toolkit's own row

        // Narrower than the row: as many rows as needed, the pages below them.
        const int widest = bar->minimumSizeHint().width();
        pages.resize(widest + widest / 2, 300);
        QTRY_VERIFY(bar->RowCount() > 1);
        QTRY_COMPARE(bar->height(), bar->RowCount() * oneRow);
        VerifyWhole(*bar);
        QVERIFY(pages.currentWidget()->mapTo(&pages, QPoint(0, 0)).y() > bar->geometry().bottom());

        // A click on each tab shows its page, as the toolkit's bar does.
        for (int i = bar->count() - 1; i >= 0; --i) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->TabRect(i).center());
            QCOMPARE(pages.currentIndex(), i);
        }
        QCOMPARE(changes, bar->count());
        // The keys move from tab to tab, across the rows.
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Right);
        QCOMPARE(pages.currentIndex(), 1);

        // Wide again: one row of the toolkit's own.
        pages.resize(1500, 300);
        QTRY_COMPARE(bar->RowCount(), 1);
        QTRY_COMPARE(bar->height(), oneRow);
    }

    // A bar of its own in a layout takes the height of its rows at the width it is given, and no
    // less width than its widest tab.
    void aBarInALayoutTakesTheHeightOfItsRows()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new TabRowBar(&window);
        for (const char* text : {"Keys", "Console", "Authorisation", "Console 1", "Console 2", "Console 3"})
            bar->addTab(text);
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(1500, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int oneRow = bar->height();
        QCOMPARE(bar->RowCount(), 1);
        window.resize(bar->minimumSizeHint().width() + 2 * layout->contentsMargins().left(), 300);
        QTRY_VERIFY(bar->RowCount() >= 3);
        QTRY_COMPARE(bar->height(), bar->RowCount() * oneRow);
        VerifyWhole(*bar);
        QVERIFY(window.minimumSizeHint().width() >= bar->minimumSizeHint().width());
    }

    // A page wider than the view of its scroll area (a page's content may need more width than
    // the window has): the tabs wrap within what the view shows, not within the page's width, and
    // follow the view as it grows.
    void aRowWiderThanTheViewOfItsScrollAreaWrapsWithinTheView()
    {
        QScrollArea view;
        view.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* pages = new TabPages(content);
        for (const char* text : {"Project Options", "Device links", "Global Logics", "Global Potentiometers", "Global Resources"}) {
            auto* page = new QLabel(text);
            page->setMinimumWidth(1200); // wider than the view
            pages->addTab(page, text);
        }
        layout->addWidget(pages);
        view.setWidget(content);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TabRowBar* bar = Bar(*pages);
        QVERIFY(pages->width() > view.viewport()->width());
        QTRY_VERIFY(bar->RowCount() > 1);
        const int left = bar->mapTo(view.viewport(), QPoint(0, 0)).x();
        for (int i = 0; i < bar->count(); ++i)
            QVERIFY2(bar->TabRect(i).right() + left < view.viewport()->width(), qPrintable(bar->tabText(i)));
        const int rows = bar->RowCount();
        view.resize(1300, 300);
        QTRY_VERIFY(bar->RowCount() < rows);
    }

    // A page of two columns 200 wide in a scroll area's view, with and without a wider least width
    // for standing side by side, the view narrowed and widened again: the columns stand side by
    // side exactly where they fit, else one above the other, and the page never needs more width
    // than its view shows (it grows downwards instead).
    void columnsStandSideBySideOnlyWhereTheyFit()
    {
        struct Case {
            int SideBySideMinimum;
            int View;
            bool SideBySide;
        } const cases[] = {
            {0, 600, true}, {0, 300, false}, {0, 600, true}, {0, 230, false},
            {550, 600, true}, {550, 500, false}, {550, 600, true},
        };
        QScrollArea view;
        view.setWidgetResizable(true);
        view.setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget;
        auto* layout = new ColumnsLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        QWidget* columns[2];
        for (QWidget*& column : columns) {
            column = new QLabel("column", page);
            column->setMinimumSize(200, 100);
            layout->addWidget(column, 1);
        }
        view.setWidget(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const Case& c : cases) {
            const QString at = QString("view %1, side by side from %2").arg(c.View).arg(c.SideBySideMinimum);
            layout->SetSideBySideMinimum(c.SideBySideMinimum);
            view.resize(c.View, 150);
            // A change of the way the columns stand asks the page and its view to lay out again.
            for (int round = 0; round < 4; ++round)
                QApplication::processEvents();
            QVERIFY2(layout->SideBySide() == c.SideBySide, qPrintable(at));
            QVERIFY2(page->minimumSizeHint().width() <= view.viewport()->width(), qPrintable(at));
            QVERIFY2(!view.horizontalScrollBar()->isVisible(), qPrintable(at));
            const QRect first = columns[0]->geometry();
            const QRect second = columns[1]->geometry();
            QVERIFY2(!first.intersects(second), qPrintable(at));
            QVERIFY2(first.width() >= 200 && second.width() >= 200, qPrintable(at));
            if (c.SideBySide) {
                QCOMPARE(second.top(), first.top());
            } else {
                QVERIFY2(second.top() > first.bottom(), qPrintable(at));
                // The page is as high as both, so that its view scrolls down to the lower one.
                QVERIFY2(page->height() >= 210, qPrintable(at));
                QVERIFY2(view.verticalScrollBar()->isVisible(), qPrintable(at));
            }
        }
    }
};

KVR_QTEST_MAIN(TabRowsTest)
#include "tabrows_qtest.moc"
