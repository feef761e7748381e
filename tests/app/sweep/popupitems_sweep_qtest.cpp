// Every popup of the main window opens on the item under the pointer and acts on it: the tabs of
// every tab bar, the rows of every list and tree and the slots of the console picture, on every
// page of the sample project. With one item chosen by a click, a right-click on another (both
// through the window system) must leave the window as a click on that item followed by the same
// right-click leaves it when the popup opens (the item chosen, its page shown), with the same
// commands offered; and each enabled command must then change the project (and the module
// clipboard) exactly as it does there. The popup a keyboard user opens (Shift+F10) on the item
// made current with the arrow keys must do the same. The program's other windows are walked
// too: a popup on their tabs or rows must open with the item under the pointer chosen.
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTreeView>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "console/consoleimage.h"
#include "console/modulegeometry.h"
#include "console/moduleplacement.h"
#include "console/pages/consolepage.h"
#include "console/pages/consolewidgets.h"
#include "controls/shownrow.h"
#include "listsample.h"
#include "model/keyaccess.h"
#include "model/keyfunctions.h"
#include "platform/keyboardmenus.h"
#include "platform/tabrows.h"
#include "service/maintenance/mtnform.h"
#include "support/qtestmain.h"
#include "support/windowclick.h"
#include "support/windowpopup.h"

using namespace kvr::app;
using kvr::testsupport::ClickThroughWindow;
using kvr::testsupport::KeyThroughWindow;

namespace {

// The list sample with two rows in the lists it leaves with one (device links, an output
// function's sources, a super output function's first input) and three consoles on the first
// device: a Main Module and a fader module on the first, a Central Module on the second, the
// third empty. The Main Module's first key is "User Defined", with its three lamp sources.
void WritePopupSample(const std::string& File)
{
    using namespace kvr::model;
    test::WriteSample(File);
    TProject project;
    QVERIFY(project.LoadFromDisk(File, true) != 0);
    TDeviceLink link;
    link.SDev = 1;
    link.SPort = 1;
    link.TDev = 2;
    link.TPort = 1;
    AddDeviceLink(project, link);
    TDevice& dev = *project.Device(0);
    TOutputFunction function;
    QVERIFY(GetOutputFunction(dev, 0, function) != 0);
    function.Cond.resize(2);
    SetOutputFunction(dev, 0, function);
    TSOFRecord sof;
    QVERIFY(GetSOF(dev, 0, sof) == 1);
    sof.Inputs[0].Count = 2;
    QVERIFY(SetSOF(dev, 0, sof) == 1);
    while (kvr::console::ConsoleTabs(dev).size() < 3)
        QVERIFY(kvr::console::AddConsole(dev));
    for (const auto& [console, position, type] : {std::tuple{0, 0, 10}, {0, 1, 20}, {1, 0, 12}})
        if (ModuleType(kvr::console::ModuleEntryAt(dev, console, position)) == 0)
            QVERIFY(kvr::console::AddConsoleModule(dev, console, position, type).Refusal.empty());
    TKeyRecord userDefined{};
    userDefined[31] = 4;    // "User Defined"
    userDefined[33] = 0x24; // yellow, red, green
    SetKeyFunction(dev, 0, userDefined, 1, kvr::console::ModuleSlotID(0, 0));
    QVERIFY(project.SaveToDisk(File, false) != 0);
}

// The popup sample with six consoles on the first device, named as long as a name may be.
void WriteWrappedSample(const std::string& Base, const std::string& File)
{
    using namespace kvr::model;
    TProject project;
    QVERIFY(project.LoadFromDisk(Base, true) != 0);
    TDevice& dev = *project.Device(0);
    while (kvr::console::ConsoleTabs(dev).size() < 6)
        QVERIFY(kvr::console::AddConsole(dev));
    for (int c = 0; c < 6; ++c)
        kvr::console::RenameConsole(dev, c, "Studio Desk " + std::string(1, char('A' + c)) + " Main");
    QVERIFY(project.SaveToDisk(File, false) != 0);
}

// The widgets whose items a popup may open on, and how a user reaches each item.
class ItemWidget {
public:
    explicit ItemWidget(QWidget* W) : FWidget(W) {}

    static bool Known(QWidget* W)
    {
        return qobject_cast<QTabBar*>(W) != nullptr || List(W) != nullptr ||
               qobject_cast<kvr::console::ConsoleImage*>(W) != nullptr;
    }

    // The items in order: tabs, rows as the list shows them (a tree's open branches included),
    // the console picture's slot positions.
    int Count() const
    {
        if (auto* bar = qobject_cast<QTabBar*>(FWidget))
            return bar->count();
        if (QAbstractItemView* list = List(FWidget))
            return static_cast<int>(Rows(list).size());
        return 18;
    }
    bool Usable(int Item) const
    {
        if (auto* bar = qobject_cast<QTabBar*>(FWidget))
            return bar->isTabEnabled(Item) && bar->isTabVisible(Item);
        return true;
    }
    // Items at the top two levels of a tree, where its popups differ.
    bool TopLevels(int Item) const
    {
        QAbstractItemView* list = List(FWidget);
        return list != nullptr && !Rows(list)[static_cast<std::size_t>(Item)].parent().parent().isValid();
    }
    QString Name(int Item) const
    {
        if (auto* bar = qobject_cast<QTabBar*>(FWidget))
            return "tab \"" + bar->tabText(Item) + "\"";
        if (QAbstractItemView* list = List(FWidget))
            return "row \"" + Rows(list)[static_cast<std::size_t>(Item)].data().toString() + "\"";
        return "slot " + QString::number(Slot(Item));
    }
    // The widget a press on the item goes to, and the point of the item there (brought into view).
    QWidget* Target() const
    {
        QAbstractItemView* list = List(FWidget);
        return list != nullptr ? list->viewport() : FWidget;
    }
    QPoint Point(int Item) const
    {
        if (auto* bar = qobject_cast<QTabBar*>(FWidget))
            return kvr::platform::TabPlace(*bar, Item).center();
        if (QAbstractItemView* list = List(FWidget)) {
            const QModelIndex index = Rows(list)[static_cast<std::size_t>(Item)];
            list->scrollTo(index);
            const QRect rect = list->visualRect(index);
            return QPoint(rect.left() + std::min(20, rect.width() / 2), rect.center().y());
        }
        const auto g = kvr::console::ConsoleImageGeometry::Of(FWidget->width(), FWidget->height());
        const int position = Slot(Item);
        const int y = position >= 10 ? g.UpperRowHeightPx / 2 : g.UpperRowHeightPx + g.LowerRowHeightPx / 2;
        return QPoint((position % 10) * g.ModuleWidthPx + g.ModuleWidthPx / 2, y);
    }
    // Where a tab lies on the screen, for a popup opened on it; null for the items of others.
    QRect ScreenPlace(int Item) const
    {
        auto* bar = qobject_cast<QTabBar*>(FWidget);
        if (bar == nullptr || Item < 0)
            return {};
        const QRect place = kvr::platform::TabPlace(*bar, Item);
        return QRect(bar->mapToGlobal(place.topLeft()), place.size());
    }
    // The item shown chosen, -1 for none.
    int Current(TCX4AppForm& Form) const
    {
        if (auto* bar = qobject_cast<QTabBar*>(FWidget))
            return bar->currentIndex();
        if (QAbstractItemView* list = List(FWidget)) {
            const QModelIndex shown = kvr::controls::shownIndex(list);
            const auto rows = Rows(list);
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i] == shown)
                    return static_cast<int>(i);
            return -1;
        }
        const int slot = Form.FConsoleState.SelectedSlot;
        return slot < 0 ? -1 : slot >= 10 ? slot - 1 : slot;
    }
    // The widget a keyboard user reaches the items in, null when no key reaches them.
    QWidget* Keyboard() const
    {
        return qobject_cast<kvr::console::ConsoleImage*>(FWidget) != nullptr ? nullptr : FWidget;
    }
    // The arrow key that moves from one item to the next.
    Qt::Key Next() const { return qobject_cast<QTabBar*>(FWidget) != nullptr ? Qt::Key_Right : Qt::Key_Down; }
    Qt::Key Previous() const { return qobject_cast<QTabBar*>(FWidget) != nullptr ? Qt::Key_Left : Qt::Key_Up; }

private:
    static QAbstractItemView* List(QWidget* W)
    {
        auto* list = qobject_cast<QAbstractItemView*>(W);
        return list != nullptr && list->model() != nullptr && qobject_cast<QHeaderView*>(W) == nullptr ? list : nullptr;
    }
    static std::vector<QModelIndex> Rows(QAbstractItemView* List)
    {
        std::vector<QModelIndex> out;
        const auto* tree = qobject_cast<QTreeView*>(List);
        const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& Parent) {
            for (int r = 0; r < List->model()->rowCount(Parent); ++r) {
                const QModelIndex index = List->model()->index(r, 0, Parent);
                out.push_back(index);
                if (tree != nullptr && tree->isExpanded(index))
                    walk(index);
            }
        };
        walk(List->rootIndex());
        return out;
    }
    static int Slot(int Item) { return Item < 9 ? Item : Item + 1; }

    QWidget* FWidget;
};

// What the main window shows: the device, every tab bar's tab, every list's row shown chosen, the
// texts and states of the controls, and the console editor's selection; one line each.
QStringList Shows(TCX4AppForm& Form)
{
    QStringList out;
    out << QString("device %1").arg(Form.FCurDevice);
    const auto& c = Form.FConsoleState;
    out << QString("console %1 slot %2 key %3 mode %4").arg(c.SelectedConsole).arg(c.SelectedSlot).arg(c.SelectedKey).arg(c.PageMode);
    for (QWidget* w : Form.centralWidget()->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const QString path = test::FieldPath(w);
        if (auto* bar = qobject_cast<QTabBar*>(w))
            out << path + " tab " + bar->tabText(bar->currentIndex());
        else if (auto* list = qobject_cast<QAbstractItemView*>(w); list != nullptr && ItemWidget::Known(w)) {
            const QModelIndex shown = kvr::controls::shownIndex(list);
            out << path + " row " + (shown.isValid() ? QString::number(shown.row()) + " " + shown.data().toString() : "none");
        } else if (auto* label = qobject_cast<QLabel*>(w))
            out << path + " \"" + label->text() + "\"";
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            out << path + " \"" + edit->text() + "\"";
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            out << path + " \"" + button->text() + "\"" + (button->isChecked() ? " ticked" : "") + (w->isEnabled() ? "" : " off");
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            out << path + " \"" + combo->currentText() + "\"";
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            out << path + " \"" + spin->text() + "\"";
    }
    return out;
}

// The popup's items with their states.
QStringList Offered(const QMenu& Menu)
{
    QStringList out;
    for (QAction* action : Menu.actions())
        if (!action->isSeparator() && action->isVisible())
            out << kvr::platform::PlainCaption(action->text()) + (action->isEnabled() ? "" : " (off)");
    return out;
}

// What the popup showed when it opened.
struct Opened {
    bool Open = false;
    int Current = -1;
    bool Beside = true; // a tab's popup opened on the tab
    QStringList Offers;
    QStringList Shown;
};

// Where two effects part, to find the record in the project's bytes.
QString FirstDifference(const test::Bytes& A, const test::Bytes& B)
{
    const auto part = std::mismatch(A.begin(), A.end(), B.begin(), B.end());
    return QString(" (%1 bytes against %2, from byte %3 on: %4 against %5)")
        .arg(A.size())
        .arg(B.size())
        .arg(part.first - A.begin())
        .arg(QByteArray(reinterpret_cast<const char*>(&*part.first), std::min<qsizetype>(8, A.end() - part.first)).toHex(' '))
        .arg(QByteArray(reinterpret_cast<const char*>(&*part.second), std::min<qsizetype>(8, B.end() - part.second)).toHex(' '));
}

QString Differences(const QStringList& A, const QStringList& B)
{
    QStringList out;
    for (const QString& line : A)
        if (!B.contains(line))
            out << "shows " + line;
    for (const QString& line : B)
        if (!A.contains(line))
            out << "instead of " + line;
    return out.mid(0, 6).join("; ");
}

// On the console page in a mode that selects keys, the first module's first key chosen as a user
// chooses it (a press on the module, then on the key in "Selected Module"), so that the key's
// options show with their lists.
void ChooseFirstKey(TCX4AppForm& Form)
{
    kvr::console::ConsolePage* page = Form.ConsolePageWidget;
    const auto& state = Form.FConsoleState;
    if (page == nullptr || !page->isVisible() || state.PageMode == kvr::console::pmConsole || state.SelectedKey >= 0)
        return;
    const ItemWidget picture(page->ConsoleImg);
    ClickThroughWindow(picture.Target(), picture.Point(0));
    test::Settle(Form);
    const int type = state.SelectedModuleType();
    if (type == 0 || kvr::console::ModuleElementRects(type).empty() || !page->ModuleImg->isVisible())
        return;
    const kvr::console::ElementRect key = kvr::console::ModuleElementRects(type).front();
    const double scale = page->ModuleImg->width() / double(kvr::console::FaceSize(type).Width);
    ClickThroughWindow(page->ModuleImg, QPoint(int((key.Left + key.Right) / 2 * scale), int((key.Top + key.Bottom) / 2 * scale)));
    test::Settle(Form);
}

} // namespace

class PopupItemsSweepTest : public QObject {
    Q_OBJECT

    test::GoingAheadSample sample;
    TCX4AppForm* form = nullptr;
    QStringList faults;
    QStringList table;
    QStringList wrapped; // the tab bars found in more than one row
    QTimer modals;

    // The window as the sample opened, at the page, with the first row of its lists chosen.
    void Setup(const QString& Page)
    {
        test::HideSourceWindows();
        sample.Reopen();
        form->FModuleClipboard = kvr::console::ModuleClipboard();
        test::ShowPlace(*form, Page);
        test::ChooseFirstRows(*form);
        ChooseFirstKey(*form);
        test::ChooseFirstRows(*form);
        form->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form));
    }

    QWidget* At(const QString& Path) { return test::FieldAt(form, Path); }

    // Chooses the item with a click.
    void Click(const QString& Path, int Item)
    {
        const ItemWidget items(At(Path));
        ClickThroughWindow(items.Target(), items.Point(Item));
        test::Settle(*form);
    }

    // Makes the item current with the arrow keys from the one chosen, in the widget that has the
    // keyboard; false when the keys do not reach it.
    bool KeysTo(const QString& Path, int Item)
    {
        const ItemWidget items(At(Path));
        items.Keyboard()->setFocus();
        for (int step = 0; step < 100 && items.Current(*form) != Item; ++step) {
            const int current = items.Current(*form);
            KeyThroughWindow(current < Item ? items.Next() : items.Previous());
            if (items.Current(*form) == current)
                return false;
        }
        test::Settle(*form);
        return items.Current(*form) == Item;
    }

    // Opens the item's popup with Open and, when Command is given, chooses it; the project's bytes
    // and the clipboard's module afterwards come back in Effect.
    Opened Open(const QString& Path, const std::function<bool(const std::function<void(QMenu&)>&)>& Opener,
                const QString& Command = {}, test::Bytes* Effect = nullptr)
    {
        Opened seen;
        const ItemWidget items(At(Path));
        seen.Open = Opener([&](QMenu& Menu) {
            seen.Current = items.Current(*form);
            const QRect place = items.ScreenPlace(seen.Current);
            seen.Beside = place.isNull() || place.contains(Menu.geometry().topLeft());
            seen.Offers = Offered(Menu);
            seen.Shown = Shows(*form);
            if (!Command.isEmpty())
                kvr::testsupport::ChooseItem(Menu, Command);
        });
        if (Effect != nullptr) {
            test::Settle(*form);
            test::AssignInSourceWindows(*form);
            *Effect = test::ProjectBytes(*form);
            if (const auto& held = form->FModuleClipboard.Held())
                Effect->insert(Effect->end(), held->begin(), held->end());
        }
        return seen;
    }

    std::function<bool(const std::function<void(QMenu&)>&)> RightClick(const QString& Path, int Item)
    {
        return [this, Path, Item](const std::function<void(QMenu&)>& Inside) {
            const ItemWidget items(At(Path));
            return kvr::testsupport::WithPopup(items.Target(), items.Point(Item), Inside);
        };
    }
    static bool ShiftF10(const std::function<void(QMenu&)>& Inside) { return kvr::testsupport::WithKeyPopup(Inside); }

    // How the user gets to the popup of item Y: with X chosen, a right-click on Y; or, byKeys,
    // the arrow keys from X to Y and Shift+F10. The reference: a click on Y, then a right-click.
    struct Way {
        bool ByKeys = false;
        QString Name() const { return ByKeys ? "Shift+F10 after the arrow keys" : "right-click"; }
    };

    // Both start from X chosen by a click, whatever a list kept chosen through the project's
    // reopening (a row kept but not chosen anew may leave the page's buttons as showing it left
    // them: the device links' "Remove" stays off).
    Opened Reach(const Way& How, const QString& Page, const QString& Path, int X, int Y, const QString& Command = {},
                 test::Bytes* Effect = nullptr)
    {
        Setup(Page);
        Click(Path, X);
        if (!How.ByKeys)
            return Open(Path, RightClick(Path, Y), Command, Effect);
        if (!KeysTo(Path, Y))
            return {};
        return Open(Path, ShiftF10, Command, Effect);
    }
    Opened Reference(const QString& Page, const QString& Path, int X, int Y, const QString& Command = {},
                     test::Bytes* Effect = nullptr)
    {
        Setup(Page);
        Click(Path, X);
        Click(Path, Y);
        return Open(Path, RightClick(Path, Y), Command, Effect);
    }

    // The items other than X worth a right-click: the next two, the last, and a tree's nodes at
    // its top two levels.
    static std::vector<int> Others(const ItemWidget& Items, int X)
    {
        std::set<int> out{1, 2, Items.Count() - 1};
        for (int i = 0; i < Items.Count(); ++i)
            if (Items.TopLevels(i))
                out.insert(i);
        std::vector<int> usable;
        for (const int i : out)
            if (i >= 0 && i < Items.Count() && i != X && Items.Usable(i))
                usable.push_back(i);
        return usable;
    }

    void SweepWidget(const Way& How, const QString& Page, const QString& Path)
    {
        Setup(Page);
        const ItemWidget first(At(Path));
        if (How.ByKeys && first.Keyboard() == nullptr)
            return;
        const int count = first.Count();
        const QString where = Page + " | " + Path;
        if (count < 2) {
            table << where + " | fewer than two items";
            return;
        }
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << first.Name(i);
        int x = 0;
        while (x + 1 < count && !first.Usable(x))
            ++x;
        // The items with a popup, as a first right-click on each finds them.
        std::vector<int> withPopup;
        for (const int y : Others(first, x)) {
            QWidget* w = At(Path);
            if (w == nullptr || !w->isVisible())
                break;
            const ItemWidget items(w);
            if (!kvr::testsupport::PopupCaptions(items.Target(), items.Point(y)).isEmpty())
                withPopup.push_back(y);
        }
        for (const int y : withPopup) {
            const Opened reached = Reach(How, Page, Path, x, y);
            const Opened reference = Reference(Page, Path, x, y);
            const QString item = where + " | " + How.Name() + " on " + names[y] + ": ";
            if (!reached.Open) {
                faults << item + "no popup opens";
                continue;
            }
            if (reached.Current != y)
                faults << item + "the popup opened with " + (reached.Current < 0 ? "no item" : names[reached.Current]) + " chosen";
            if (!reached.Beside)
                faults << item + "the popup opened away from the tab";
            if (reached.Shown != reference.Shown)
                faults << item + "the window does not show the item as its click does: " + Differences(reached.Shown, reference.Shown);
            if (reached.Offers != reference.Offers)
                faults << item + "the popup offers " + reached.Offers.join(", ") + " instead of " + reference.Offers.join(", ");
        }
        // The commands of the first and the last item with a popup.
        std::vector<int> acting(withPopup.begin(), withPopup.begin() + std::min<std::size_t>(withPopup.size(), 1));
        if (withPopup.size() > 1)
            acting.push_back(withPopup.back());
        QStringList ran;
        for (const int y : acting) {
            for (const QString& offer : Reference(Page, Path, x, y).Offers) {
                if (offer.endsWith(" (off)"))
                    continue;
                test::Bytes reached, reference;
                Reach(How, Page, Path, x, y, offer, &reached);
                Reference(Page, Path, x, y, offer, &reference);
                ran << names[y] + " " + offer;
                if (reached != reference)
                    faults << where + " | " + How.Name() + " on " + names[y] + ": \"" + offer + "\" acted on another item than " +
                                  names[y] + FirstDifference(reached, reference);
            }
        }
        QStringList popups;
        for (const int y : withPopup)
            popups << names[y];
        table << where + " | " + QString::number(count) + " items, " + names[x] + " chosen | popup on " +
                     (popups.isEmpty() ? "none" : popups.join(", ")) + " | ran: " + (ran.isEmpty() ? "none" : ran.join(", "));
    }

    // The main window's widgets with items, each once, by the first page that shows it.
    std::vector<std::pair<QString, QString>> Widgets(bool TabsOnly = false)
    {
        QStringList pages;
        test::ForEachPage(*form, [&](const QString& Page) { pages << Page; }, true);
        std::vector<std::pair<QString, QString>> out;
        std::set<QString> seen;
        const QString only = qEnvironmentVariable("SWEEP_ONLY");
        for (const QString& page : pages) {
            test::ShowPlace(*form, page);
            test::ChooseFirstRows(*form);
            ChooseFirstKey(*form);
            test::ChooseFirstRows(*form);
            for (QWidget* w : form->centralWidget()->findChildren<QWidget*>()) {
                if (!w->isVisible())
                    continue;
                const QString path = test::FieldPath(w);
                const auto policy = w->contextMenuPolicy();
                if (!ItemWidget::Known(w)) {
                    // A popup on anything else would need the sweep to learn its items.
                    if ((policy == Qt::CustomContextMenu || policy == Qt::ActionsContextMenu) && !seen.contains(path))
                        faults << page + " | " + path + ": a popup on a widget whose items the sweep does not know";
                    seen.insert(path);
                    continue;
                }
                if (qobject_cast<QComboBox*>(w->parentWidget()) != nullptr || seen.contains(path))
                    continue;
                if (TabsOnly && qobject_cast<QTabBar*>(w) == nullptr)
                    continue;
                seen.insert(path);
                if (auto* rows = qobject_cast<kvr::platform::TabRowBar*>(w); rows != nullptr && rows->RowCount() > 1)
                    wrapped << path;
                if (only.isEmpty() || path.contains(only) || page.startsWith(only))
                    out.emplace_back(page, path);
            }
        }
        return out;
    }

    void SweepMainWindow(const Way& How, bool TabsOnly = false)
    {
        connect(&modals, &QTimer::timeout, form, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        modals.start(50);
        const auto widgets = Widgets(TabsOnly);
        QVERIFY(widgets.size() > (TabsOnly ? 3u : 30u) || !qEnvironmentVariableIsEmpty("SWEEP_ONLY"));
        const test::SweepPart part = test::SweepPartOfRun();
        for (std::size_t i = 0; i < widgets.size(); ++i)
            if (part.Takes(i))
                SweepWidget(How, widgets[i].first, widgets[i].second);
        modals.stop();
        for (const QString& line : table)
            qInfo().noquote() << line;
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " faults"));
    }

private slots:
    void initTestCase()
    {
        sample.Open(WritePopupSample);
        form = sample.Sweep.Form;
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    void cleanupTestCase() { sample.Sweep.Close(); }
    void init()
    {
        faults.clear();
        table.clear();
        wrapped.clear();
    }

    void everyPopupActsOnTheItemRightClicked() { SweepMainWindow({false}); }
    void everyPopupOpenedByKeysActsOnTheCurrentItem() { SweepMainWindow({true}); }

    void everyTabPopupInWrappedRowsActsOnTheTab_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("right-click") << false;
        QTest::newRow("Shift+F10 after the arrow keys") << true;
    }
    void everyTabPopupInWrappedRowsActsOnTheTab()
    {
        QFETCH(bool, byKeys);
        const QString base = sample.Base;
        const QSize size = form->size();
        const QString rows = base + ".rows";
        QFile::remove(rows);
        WriteWrappedSample(base.toStdString(), rows.toStdString());
        sample.Base = rows;
        form->resize(800, size.height());
        sample.Reopen();
        SweepMainWindow({byKeys}, true);
        sample.Base = base;
        form->resize(size);
        for (const QString& bar : wrapped)
            qInfo().noquote() << "in rows: " + bar;
        QVERIFY2(std::any_of(wrapped.begin(), wrapped.end(), [](const QString& Bar) { return Bar.endsWith("TabControl2"); }),
                 qPrintable(wrapped.join(", ")));
    }

    // The windows beside the main window, the maintenance window listing two devices with their
    // modules: a right-click on a tab or row other than the chosen one opens no popup, or one with
    // that item chosen; the maintenance window's commands then act on its node.
    void theOtherWindowsPopupsOpenOnTheItemRightClicked()
    {
        kvr::service::TMtnForm* mtn = MtnForm;
        mtn->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, test::FrameAndPanelServices()), {});
        // What a command of the window acts on, where it is another thing than the item chosen.
        const auto acting = [mtn](QWidget* W) -> QWidget* { return W == mtn->ModuleVST ? W : nullptr; };
        QStringList visited;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == form || window->isVisible() || window->windowType() == Qt::Popup ||
                window->windowType() == Qt::ToolTip || qobject_cast<QMenu*>(window) != nullptr)
                continue;
            window->show();
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window))
                qWarning() << "not active:" << window->objectName();
            if (window == mtn)
                QTRY_VERIFY(mtn->ModuleVST->topLevelItemCount() == 2);
            for (QWidget* w : window->findChildren<QWidget*>()) {
                if (!w->isVisible() || !ItemWidget::Known(w) || qobject_cast<QComboBox*>(w->parentWidget()) != nullptr)
                    continue;
                if (auto* tree = qobject_cast<QTreeView*>(w))
                    tree->expandAll();
                const ItemWidget items(w);
                const QString where = window->objectName() + " | " + test::FieldPath(w);
                if (items.Count() < 2) {
                    visited << where + " | fewer than two items";
                    continue;
                }
                QStringList popups;
                for (int y = 1; y < std::min(items.Count(), 5); ++y) {
                    if (!items.Usable(y))
                        continue;
                    ClickThroughWindow(items.Target(), items.Point(0));
                    int current = -2;
                    bool focused = true;
                    const bool opened = kvr::testsupport::WithPopup(items.Target(), items.Point(y), [&](QMenu&) {
                        current = items.Current(*form);
                        if (acting(w) != nullptr)
                            focused = mtn->ItemOf(mtn->Frame()->Focused()) == mtn->ModuleVST->currentItem() && current == y;
                    });
                    if (!opened)
                        continue;
                    popups << items.Name(y);
                    if (current != y)
                        faults << where + ": the popup on " + items.Name(y) + " opened with " +
                                      (current < 0 ? QString("no item") : items.Name(current)) + " chosen";
                    if (!focused)
                        faults << where + ": the popup on " + items.Name(y) + " opened with the commands on another node";
                }
                visited << where + " | " + QString::number(items.Count()) + " items | popup on " +
                               (popups.isEmpty() ? QString("none") : popups.join(", "));
            }
            window->hide();
            QApplication::processEvents();
        }
        for (const QString& line : visited)
            qInfo().noquote() << line;
        QVERIFY(visited.size() > 3);
        QVERIFY(std::any_of(visited.begin(), visited.end(), [](const QString& V) { return V.contains("ModuleVST") && !V.endsWith("none"); }));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

KVR_QTEST_MAIN(PopupItemsSweepTest)
#include "popupitems_sweep_qtest.moc"
