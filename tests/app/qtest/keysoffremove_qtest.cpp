// Every button of the program that turns itself off beside one that removes, clears or deletes,
// pressed with Space up to its limit and once more, as a keyboard user adds rows: it never hands
// the keys to the button beside it, so no press removes a row. Each row of the table is a page
// of the full sample project with its list brought to one row before its limit, and the list
// that takes the keys when the button turns off.
#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <vector>

#include "../sweep/sweep.h"
#include "console/moduleplacement.h"
#include "controls/shownrow.h"
#include "editors/audio/fixedprocessing.h"
#include "editors/audio/globalpool.h"
#include "editors/audio/sofeditor.h"
#include "editors/audio/sourcelists.h"
#include "editors/logic/logicpage.h"
#include "model/dspfit.h"
#include "model/dspfitdevice.h"
#include "model/faderaccess.h"
#include "model/globalresources.h"
#include "model/logicaccess.h"
#include "model/outputfunctions.h"
#include "support/qtestmain.h"

using namespace kvr::app;
using kvr::model::TDevice;
using kvr::model::TProject;

namespace {

// The node of the project tree, and the tab of its page, where the button is.
struct Page {
    QString Node;
    QString Tab;
};

struct Pair {
    const char* Name;
    Page Where;
    QString Button; // object name, or "holder's object name:text" for a button without one
    QString Keeper; // the list that takes the keys
    QString Rows;   // the list whose rows a press beside the button would remove
    std::function<void(TProject&)> Fill; // the list one row before its limit
    bool Removes = false;                // the button itself removes rows
    std::function<void(TCX4AppForm&)> Choose{}; // the rows the press acts on, beside the first ones
};

// The processing and the offer whose function the fill took away last.
int LastAt = 0;
int LastOffer = 0;

TDevice& Frame1(TProject& Project) { return *Project.Device(0); }

// Adds with Add while Can holds, then takes the last one away with Undo.
void UpToTheLimitLessOne(const std::function<bool()>& Can, const std::function<void()>& Add, const std::function<void()>& Undo)
{
    for (int n = 0; n < 1000 && Can(); ++n)
        Add();
    Undo();
}

// Processings after the first one take functions from Offers until the device's processing is
// used up; the first one, chosen on the page, takes the last one there is room for.
void FillChainsLessOne(TProject& Project, const std::vector<kvr::editors::ProcessingFunction>& Offers)
{
    kvr::editors::FixedProcessingPage processings(Project, 0);
    int at = 1;
    std::size_t offer = 0;
    UpToTheLimitLessOne([&] { return processings.CanAddFunction(); },
                        [&] {
                            if (at >= static_cast<int>(processings.Labels().size()))
                                processings.AddProcessing();
                            processings.AddFunction(at, Offers[offer], -1);
                            if (++offer == Offers.size()) {
                                offer = 0;
                                ++at;
                            }
                        },
                        [&] {
                            kvr::editors::ProcessingView view;
                            processings.View(at, view);
                            if (view.Functions.empty())
                                processings.View(--at, view);
                            processings.RemoveFunction(at, static_cast<int>(view.Functions.size()) - 1);
                            LastAt = at;
                            LastOffer = offer == 0 ? static_cast<int>(Offers.size()) - 1 : static_cast<int>(offer) - 1;
                        });
}

// The function taken away goes back into its processing's chain, from the offer list OfferList,
// before the chain's last function (which ">>" would remove).
void ChooseLastTakenAway(TCX4AppForm& Form, const char* OfferList)
{
    kvr::controls::chooseRow(Form.findChild<QAbstractItemView*>("ListBox2"), LastAt);
    auto* chain = Form.findChild<QAbstractItemView*>("ListView16");
    kvr::controls::chooseRow(chain, chain->model()->rowCount() - 1);
    kvr::controls::chooseRow(Form.findChild<QAbstractItemView*>(OfferList), LastOffer);
}

// The lists of the selector source lists filled in turn up to two entries before their limit in
// all (the page once held its buttons off while it refilled the list, which took the keys off
// "Add" at every press); the last list filled can take them.
int LastList = 0;
void FillSourceLists(TProject& Project)
{
    kvr::editors::SelectorSourceLists lists(Project, 0);
    for (LastList = 0; lists.Total() < kvr::editors::SelectorSourceLists::kMaxEntries - 2 && LastList < 10;)
        if (lists.Add(LastList) < 0)
            ++LastList;
}
void ChooseLastSourceList(TCX4AppForm& Form) { kvr::controls::chooseRow(Form.findChild<QAbstractItemView*>("ListBox6"), LastList); }

const std::vector<Pair>& Pairs()
{
    using namespace kvr;
    static const std::vector<Pair> pairs = {
        {"Add Device", {"Sweep > Frame 1", ""}, "Button50", "ProjectTree", "ProjectTree",
         [](TProject& P) {
             while (P.DeviceCount() < 19)
                 P.AddDevice();
         }},
        {"Global Resources: Add", {"Sweep", "Global Resources"}, "Button2", "GlobalResList", "GlobalResList",
         [](TProject& P) {
             model::TGlobalResource resource;
             while (model::GetGlobalResourceIDs(P).size() < model::kMaxGlobalResources - 1)
                 model::AddGlobalResource(P, resource);
         }},
        {"Fader Channels: Add", {"Sweep > Frame 1 > Audio System > Fader Channels", ""}, "AddButton", "FCHList", "FCHList",
         [](TProject& P) {
             for (int n = 1; n < model::kMaxFaderChannelNumber - 1; ++n)
                 model::AddFaderChannel(Frame1(P));
         }},
        {"Channel Assignment: <<", {"Sweep > Frame 1 > Audio System > Channel Assignment", ""}, "Button28", "ListView8", "ListView9",
         [](TProject& P) {
             // A fader module, and a chain of 17 functions on its first fader, none of them the
             // first one offered.
             console::AddConsoleModule(Frame1(P), 0, 0, 20);
             model::TFader fader;
             model::GetFader(Frame1(P), 0, fader);
             fader.Count = 17;
             for (int n = 0; n < 17; ++n)
                 fader.Chain[static_cast<std::size_t>(n)] = 10; // EQ
             model::SetFader(Frame1(P), 0, fader);
         }},
        {"Output Functions: Add", {"Sweep > Frame 1 > Audio System > Output Functions", ""}, "Button30", "ListBox1", "ListBox1",
         [](TProject& P) {
             TDevice& dev = Frame1(P);
             int count = 1;
             UpToTheLimitLessOne([&] { return model::IsLimitReached(dev, model::kLimitOutFkt) == 0; },
                                 [&] { model::AddOutputFunction(dev); ++count; },
                                 [&] { model::DeleteOutputFunction(dev, --count); });
         }},
        {"Output Functions: Insert Source", {"Sweep > Frame 1 > Audio System > Output Functions", ""}, "Button32", "ListView15",
         "ListView15", {}},
        {"Super Output Functions: Add", {"Sweep > Frame 1 > Audio System > Super Output Functions", ""}, "SOFFrame:Add", "SOFList",
         "SOFList",
         [](TProject& P) {
             editors::SOFEditor sofs(P, 0);
             UpToTheLimitLessOne([&] { return sofs.MayAdd(); }, [&] { sofs.Add(); },
                                 [&] { sofs.Remove(static_cast<int>(sofs.Labels().size()) - 1); });
         }},
        {"Super Output Functions: Insert Source", {"Sweep > Frame 1 > Audio System > Super Output Functions", ""},
         "SOFFrame:Insert Source", "SourceList", "SourceList", {}},
        {"Fixed Processing: Add", {"Sweep > Frame 1 > Audio System > Fixed Processing", ""}, "Button40", "ListBox2", "ListBox2",
         [](TProject& P) {
             editors::FixedProcessingPage processings(P, 0);
             while (static_cast<int>(processings.Labels().size()) < editors::kMaxFixedProcessings - 1)
                 processings.AddProcessing();
         }},
        {"Fixed Processing: <<", {"Sweep > Frame 1 > Audio System > Fixed Processing", ""}, "Button38", "ListView17", "ListView16",
         [](TProject& P) { FillChainsLessOne(P, editors::FixedProcessingPage::StandardFunctions()); }, false,
         [](TCX4AppForm& Form) { ChooseLastTakenAway(Form, "ListView17"); }},
        {"Fixed Processing: << (enhanced)", {"Sweep > Frame 1 > Audio System > Fixed Processing", ""}, "Button58", "ListView10",
         "ListView16", [](TProject& P) { FillChainsLessOne(P, editors::FixedProcessingPage::EnhancedFunctions()); }, false,
         [](TCX4AppForm& Form) { ChooseLastTakenAway(Form, "ListView10"); }},
        {"Selector Source Lists: Add", {"Sweep > Frame 1 > Audio System", "Selector Source Lists"}, "Button53", "ListView20",
         "ListView20",
         FillSourceLists, false, ChooseLastSourceList},
        {"Selector Source Lists: Insert", {"Sweep > Frame 1 > Audio System", "Selector Source Lists"}, "Button55", "ListView20",
         "ListView20",
         FillSourceLists, false, ChooseLastSourceList},
        {"Selector Source Lists: Remove", {"Sweep > Frame 1 > Audio System", "Selector Source Lists"}, "Button54", "ListView20",
         "ListView20",
         [](TProject& P) {
             editors::SelectorSourceLists lists(P, 0);
             lists.Add(0);
         },
         true},
        {"Global Pool: Add Line", {"Sweep > Frame 1 > Audio System", "Global Pool"}, "GlobalPoolFrame:Add Line", "Lines", "Lines",
         [](TProject& P) {
             editors::GlobalPoolEditor pool(P, 0);
             pool.SetSourceDevice(P.Device(1)->GetDeviceID());
             while (static_cast<int>(pool.Lines().size()) < model::kMaxPoolLines - 1)
                 pool.AddLine();
         }},
        {"Logic Functions: Add", {"Sweep > Frame 1 > Logic System > Logic Functions", ""}, "Button10", "ListView3", "ListView3",
         [](TProject& P) {
             model::TLogicFunction function;
             while (model::GetLogicFunction(Frame1(P), editors::kMaxLogicFunctions - 2, function) != 1)
                 model::AddLogicFunction(Frame1(P));
         }},
    };
    return pairs;
}

QString NameOf(const QWidget* W)
{
    return W == nullptr ? QString("nobody") : W->objectName().isEmpty() ? QString(W->metaObject()->className()) + " \"" +
                                                                                 W->property("text").toString() + "\""
                                                                           : W->objectName();
}

void ShowPage(TCX4AppForm& Form, const Page& Where)
{
    Form.ProjectTree->expandAll();
    for (QTreeWidgetItemIterator it(Form.ProjectTree); *it != nullptr; ++it)
        if (test::NodePath(*it) == Where.Node) {
            Form.ProjectTree->setCurrentItem(*it);
            break;
        }
    test::Settle(Form);
    if (Where.Tab.isEmpty())
        return;
    for (QTabBar* bar : Form.centralWidget()->findChildren<QTabBar*>())
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i)
            if (bar->tabText(i) == Where.Tab) {
                bar->setCurrentIndex(i);
                test::Settle(Form);
                return;
            }
}

QWidget* Find(TCX4AppForm& Form, const QString& Name)
{
    const QStringList parts = Name.split(':');
    if (parts.size() == 1)
        return Form.findChild<QWidget*>(Name);
    auto* holder = Form.findChild<QWidget*>(parts[0]);
    if (holder == nullptr)
        return nullptr;
    for (QPushButton* b : holder->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == parts[1])
            return b;
    return nullptr;
}

int RowsOf(TCX4AppForm& Form, const QString& List)
{
    if (List == "ProjectTree")
        return Form.ProjectTree->topLevelItem(0)->childCount();
    auto* view = Form.findChild<QAbstractItemView*>(List);
    return view != nullptr && view->model() != nullptr ? view->model()->rowCount() : -1;
}

bool Activate(QWidget& Window)
{
    if (Window.isActiveWindow())
        return true;
    Window.activateWindow();
    return QTest::qWaitForWindowActive(&Window);
}

} // namespace

class KeysOffRemoveTest : public QObject {
    Q_OBJECT

private slots:
    void aButtonThatTurnsItselfOffNeverHandsTheKeysToARemover_data()
    {
        QTest::addColumn<int>("pair");
        for (std::size_t i = 0; i < Pairs().size(); ++i)
            QTest::newRow(Pairs()[i].Name) << static_cast<int>(i);
    }
    void aButtonThatTurnsItselfOffNeverHandsTheKeysToARemover()
    {
        QFETCH(int, pair);
        const Pair& p = Pairs()[static_cast<std::size_t>(pair)];
        test::SweepWindow sweep;
        sweep.Write = [&p](const std::string& File) { test::WriteFullProjectWith(File, p.Fill); };
        sweep.Open();
        TCX4AppForm& form = *sweep.Form;
        ShowPage(form, p.Where);
        test::ChooseFirstRows(form);
        if (p.Choose) {
            p.Choose(form);
            test::Settle(form);
        }
        QWidget* button = Find(form, p.Button);
        QVERIFY2(button != nullptr && button->isVisible() && button->isEnabled(), qPrintable(p.Button + " is not there to press"));

        QVERIFY(Activate(form));
        button->setFocus(Qt::TabFocusReason);
        int rows = RowsOf(form, p.Rows);
        for (int press = 0; press < 100 && button->isEnabled(); ++press) {
            // The window a press opened (a source window to pick from) is left for the page.
            QVERIFY(Activate(form));
            QVERIFY2(form.focusWidget() == button, qPrintable("the keys left " + p.Button + " for " + NameOf(form.focusWidget())));
            QTest::keyClick(button, Qt::Key_Space);
            test::Settle(form);
            const int now = RowsOf(form, p.Rows);
            QVERIFY2(p.Removes || now >= rows, qPrintable(QString("a row went: %1 of %2").arg(now).arg(rows)));
            rows = now;
        }
        QVERIFY2(!button->isEnabled(), qPrintable(p.Button + " never turned itself off"));

        // On as a user goes on: the keys are on the list, and the next Space removes nothing.
        QVERIFY(Activate(form));
        QCOMPARE(NameOf(form.focusWidget()), p.Keeper);
        QTest::keyClick(form.focusWidget(), Qt::Key_Space);
        test::Settle(form);
        QCOMPARE(RowsOf(form, p.Rows), rows);
        sweep.Close();
    }
};

KVR_QTEST_MAIN(KeysOffRemoveTest)
#include "keysoffremove_qtest.moc"
