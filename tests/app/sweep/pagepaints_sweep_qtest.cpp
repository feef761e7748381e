// Every page and tab of the main window shows in one paint: a switch made as a user makes it (the
// project tree's selection moved, its change delay run out; a press on a tab) paints the main
// window once and each source window at most once, the pages' own delayed refreshes included. A
// page painted with the layout of its first moment and again as the rest lands (a scroll bar
// that appears once a list has laid out its rows, a layout that asks its parent again, a header
// that resizes its sections) shows a frame that is not the page. On the largest project, whose
// lists are long enough for scroll bars, once as each page first comes up and once more.
#include <QTabBar>

#include "largestproject.h"
#include "support/paintpasses.h"
#include "support/qtestmain.h"
#include "sweep.h"
#include "app/appforms.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "platform/tabrows.h"

using namespace kvr::app;
using kvr::testsupport::PaintPasses;

class PagePaintsSweepTest : public QObject {
    Q_OBJECT

    test::SweepWindow sweep;
    TCX4AppForm* form = nullptr;
    std::unique_ptr<PaintPasses> paints;
    QStringList wrong;

    // The change and everything it left to do: the event loop's work, then the pages' one-shot
    // refreshes.
    void Settled()
    {
        paints->RunUntilIdle();
        QTRY_VERIFY_WITH_TIMEOUT(!test::RefreshPending(*form), 5000);
        paints->RunUntilIdle();
    }

    // Notes a switch after which a window was painted more than once, or the main window not at
    // all.
    void Check(const QString& Switch)
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const int passes = paints->Of(window);
            if (passes > 1 || (window == form && passes != 1))
                wrong << QString("%1: %2 painted %3 times").arg(Switch, window->objectName()).arg(passes);
        }
    }

    // The nodes walked: the project root and every node of one device.
    std::vector<QTreeWidgetItem*> Nodes() const
    {
        std::vector<QTreeWidgetItem*> nodes{form->TreeItem(0)};
        const auto& specs = form->TreeNodes();
        for (std::size_t i = 0; i < specs.size(); ++i)
            if (specs[i].Device == 1)
                nodes.push_back(form->TreeItem(static_cast<int>(i)));
        return nodes;
    }

    // The visible tab bars of the page shown.
    std::vector<QTabBar*> TabBars() const
    {
        std::vector<QTabBar*> bars;
        if (QWidget* page = form->VisiblePage())
            for (QTabBar* bar : page->findChildren<QTabBar*>())
                if (bar->isVisible() && bar->count() > 1)
                    bars.push_back(bar);
        return bars;
    }

    void SelectNode(QTreeWidgetItem* Item)
    {
        // The tree's own paint of its selection comes first, the page once the change delay has
        // run out; here the delay's end comes once the tree has painted, however long that took.
        form->ProjectTree->setCurrentItem(Item);
        form->TreeChangeDelay->stop();
        paints->RunUntilIdle();
        paints->Reset();
        form->ProjectTreeChange();
        Settled();
        Check(test::NodePath(Item));
    }

    // A press on each other tab of the page's bars, as the window system delivers it; the release
    // comes after the count, as a hand lets go a moment later.
    void PressEveryTab(const QString& Page)
    {
        const std::vector<QTabBar*> bars = TabBars();
        for (QTabBar* bar : bars)
            for (int tab = 0; tab < bar->count(); ++tab) {
                if (tab == bar->currentIndex() || !bar->isTabEnabled(tab) || !bar->isTabVisible(tab))
                    continue;
                const auto* rows = qobject_cast<kvr::platform::TabRowBar*>(bar);
                const QPoint at = bar->mapTo(form, (rows != nullptr ? rows->TabRect(tab) : bar->tabRect(tab)).center());
                QTest::mouseMove(form->windowHandle(), at);
                paints->RunUntilIdle();
                paints->Reset();
                QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, at);
                Settled();
                if (bar->currentIndex() != tab)
                    wrong << Page + " / " + bar->tabText(tab) + ": the press did not show the tab";
                Check(Page + " / " + bar->tabText(tab));
                QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, at);
                Settled();
            }
    }

private slots:
    void initTestCase()
    {
        sweep.Write = [](const std::string& File) { QVERIFY(kvr::bench::BuildLargestProject(File)); };
        sweep.Open();
        form = sweep.Form;
        ResWindow->show();
        AudioResWin->show();
        test::Settle(*form);
        paints = std::make_unique<PaintPasses>();
    }

    void everyPageAndTabShowsInOnePaint()
    {
        // The walk comes to the root from the device's last node.
        form->ProjectTree->setCurrentItem(Nodes().back());
        test::Settle(*form);
        for (const char* round : {"first", "again"}) {
            for (QTreeWidgetItem* item : Nodes()) {
                SelectNode(item);
                PressEveryTab(test::NodePath(item));
            }
            for (const QString& line : wrong)
                qWarning("%s show, %s", round, qPrintable(line));
            QVERIFY2(wrong.isEmpty(), qPrintable(QString("%1 of the %2 shows went wrong (above)").arg(wrong.size()).arg(round)));
        }
    }

    void cleanupTestCase()
    {
        paints.reset();
        sweep.Close();
    }
};

KVR_QTEST_MAIN(PagePaintsSweepTest)
#include "pagepaints_sweep_qtest.moc"
