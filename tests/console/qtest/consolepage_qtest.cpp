// The console page shown offscreen on an in-memory device: a module dropped from the palette,
// moved on the picture, and cut and pasted through the picture's popup; the tabs shown agree with
// the page mode and the console however the user works the tab bars, the console tabs' popup
// acts on the tab it was opened on, and a refused right press on the picture opens no popup.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include "console/consolehost.h"
#include "console/moduleclipboard.h"
#include "console/moduleplacement.h"
#include "console/pages/consolepage.h"
#include "console/pages/consolewidgets.h"
#include "console/pages/keyoptionspanel.h"
#include "controls/cellkeys.h"
#include "model/device.h"
#include "model/keyfunctions.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "model/quiethost.h"
#include "fakeconsolehost.h"
#include "platform/currentprompter.h"
#include "support/qtestmain.h"
#include "support/windowclick.h"
#include "support/windowpopup.h"

using namespace kvr;
using namespace kvr::console;

namespace {

using consoletest::DeviceHost;
using consoletest::ShownPage;
using kvr::testsupport::ClickThroughWindow;
using kvr::testsupport::KeyThroughWindow;

int TypeAt(model::TDevice& device, int console, int position)
{
    return model::ModuleType(ModuleEntryAt(device, console, position));
}

} // namespace

class ConsolePageTest : public QObject {
    Q_OBJECT
private:
    model::QuietModelHost modelHost;

    // A drag of the module data entering, moving over and dropped on the picture at a point.
    static bool DropOn(QWidget& target, QPoint at, int paletteType)
    {
        QMimeData data;
        data.setData(kModuleMimeType, QByteArray::number(paletteType));
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        return drop.isAccepted();
    }
    static QAction* Item(QMenu& menu, const char* name)
    {
        for (QAction* action : menu.actions()) {
            if (action->objectName() == QLatin1String(name))
                return action;
        }
        return nullptr;
    }
    // The user works a tab bar towards its second tab, starting on the first.
    static void WorkTabBar(QTabBar& bar, const QString& how)
    {
        const QPoint second = bar.tabRect(1).center();
        if (how == "left press")
            QTest::mouseClick(&bar, Qt::LeftButton, {}, second);
        else if (how == "right press")
            QTest::mouseClick(&bar, Qt::RightButton, {}, second);
        else if (how == "middle press")
            QTest::mouseClick(&bar, Qt::MiddleButton, {}, second);
        else if (how == "arrow key")
            QTest::keyClick(&bar, Qt::Key_Right);
        else if (how == "wheel") {
            QWheelEvent wheel(QPointF(second), QPointF(bar.mapToGlobal(second)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&bar, &wheel);
        }
        QApplication::processEvents();
        if (QWidget* popup = QApplication::activePopupWidget()) // the console bar's menu on a right press
            popup->close();
    }

private slots:
    void initTestCase()
    {
        model::SetModelHost(&modelHost);
        platform::setPrompter(std::make_unique<platform::ScriptedPrompter>());
    }
    void cleanupTestCase()
    {
        platform::setPrompter(nullptr);
        model::SetModelHost(nullptr);
    }

    // Choosing a module in "Console" fills the options beside the palette (a fader module's
    // encoders the widest): the palette's icons stay where they were, so that a second press, or
    // a drag, finds the same module type under the pointer.
    void thePaletteKeepsItsIconsWhereTheyAreWhenAModuleIsChosen()
    {
        DeviceHost host;
        ShownPage shown(host);
        ConsolePage& page = shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ConsoleImage& picture = *page.ConsoleImg;
        const int column = picture.width() / 9;
        const QPoint fader(column + column / 2, picture.height() * 3 / 4);
        const QPoint empty(5 * column + column / 2, picture.height() * 3 / 4);
        QVERIFY(DropOn(picture, fader, 29));
        QTest::mouseClick(&picture, Qt::LeftButton, {}, empty);
        QApplication::processEvents();
        const auto places = [&] {
            QList<QRect> rects;
            for (int i = 0; i < page.ListView2->count(); ++i)
                rects << page.ListView2->visualItemRect(page.ListView2->item(i));
            return rects;
        };
        const QList<QRect> before = places();
        QTest::mouseClick(&picture, Qt::LeftButton, {}, fader);
        QApplication::processEvents();
        QVERIFY(page.panRotEncDefault->isVisible());
        QCOMPARE(places(), before);
    }

    void dropMoveAndPaste()
    {
        DeviceHost host;
        ShownPage shown(host);
        ConsoleEditorState& state = shown.state;
        ConsolePage& page = shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.TabControl1->currentIndex(), int(pmConsole));
        QVERIFY(page.GroupBox12->isVisible());
        QCOMPARE(page.TabControl2->count(), 1);
        QCOMPARE(page.ListView2->count(), 12);
        QApplication::processEvents();

        ConsoleImage& picture = *page.ConsoleImg;
        const int column = picture.width() / 9;
        const int lowerY = picture.height() * 3 / 4;
        const auto lower = [&](int position) { return QPoint(position * column + column / 2, lowerY); };

        // A fader module from the palette into lower slot 1, its overbridge above it.
        QVERIFY(DropOn(picture, lower(1), 20));
        QCOMPARE(TypeAt(host.device, 0, 1), 20);
        QVERIFY(DropOn(picture, QPoint(column + column / 2, 5), 28));
        QCOMPARE(TypeAt(host.device, 0, 11), 28);
        // An overbridge is refused in the lower row.
        QVERIFY(!DropOn(picture, lower(3), 13));
        QCOMPARE(TypeAt(host.device, 0, 3), 0);

        // Moved on the picture: pressed, then dragged to slot 4, the overbridge along.
        QTest::mousePress(&picture, Qt::LeftButton, {}, lower(1));
        QCOMPARE(state.SelectedSlot, 1);
        page.Controller().StartPictureDrag();
        QVERIFY(DropOn(picture, lower(4), -1));
        QCOMPARE(TypeAt(host.device, 0, 4), 20);
        QCOMPARE(TypeAt(host.device, 0, 14), 28);
        QCOMPARE(TypeAt(host.device, 0, 1), 0);
        QCOMPARE(page.Edit7->text(), QString(" #F1"));
        QCOMPARE(page.Label17->text(), QString("KX730-020"));

        // Copy through the popup, paste into slot 6.
        QTest::mousePress(&picture, Qt::RightButton, {}, lower(4));
        QVERIFY(Item(*page.ConsolePopup, "CopyModule1")->isEnabled());
        QVERIFY(!Item(*page.ConsolePopup, "PasteModule1")->isEnabled());
        Item(*page.ConsolePopup, "CopyModule1")->trigger();
        page.ConsolePopup->hide();
        QTest::mousePress(&picture, Qt::RightButton, {}, lower(6));
        QVERIFY(Item(*page.ConsolePopup, "PasteModule1")->isEnabled());
        Item(*page.ConsolePopup, "PasteModule1")->trigger();
        page.ConsolePopup->hide();
        QCOMPARE(TypeAt(host.device, 0, 6), 20);
        QCOMPARE(TypeAt(host.device, 0, 16), 28);
        QCOMPARE(page.Edit7->text(), QString(" #F2")); // the pasted module's identity at once

        // The access-group spin writes the module entry.
        QTest::mousePress(&picture, Qt::LeftButton, {}, lower(6));
        page.UpDown2->setValue(3);
        QCOMPARE(int(ModuleEntryAt(host.device, 0, 6)[3]), 2);
        QCOMPARE(page.Edit4->text(), QString("3"));

        // A fader option ticked by the user writes the option byte.
        QVERIFY(page.InvertFader->isVisible());
        QTest::mouseClick(page.InvertFader, Qt::LeftButton, {}, QPoint(8, page.InvertFader->height() / 2));
        QCOMPARE(int(ModuleEntryAt(host.device, 0, 6)[2]) & 0x40, 0x40);

        // In "Keys" a click on the large module selects a key and fills the key options.
        QTest::mouseClick(page.TabControl1, Qt::LeftButton, {}, page.TabControl1->tabRect(0).center());
        QCOMPARE(state.PageMode, int(pmKeys));
        QTest::mousePress(&picture, Qt::LeftButton, {}, lower(6));
        QApplication::processEvents();
        QVERIFY(page.ModuleImg->isVisible());
        QVERIFY(!page.GroupBox2->isVisible());
        const double s = page.ModuleImg->height() / 3900.0;
        QTest::mousePress(page.ModuleImg, Qt::LeftButton, {}, QPoint(int(200 * s), int(460 * s))); // key 0
        QCOMPARE(state.SelectedKey, 0);
        QVERIFY(page.GroupBox2->isVisible());
        QVERIFY(page.DependKeyBox->isVisible());
        QVERIFY(!page.DependKeyBox->isChecked());
        QCOMPARE(page.KeyOptions->ComboBox5->count(), 32);
        QCOMPARE(page.KeyOptions->Edit9->text(), QString("#F2.KEY1"));
        QCOMPARE(page.KeyOptions->ComboBox5->currentText(), QString("no function"));

        // The display of a Main Module shows its default display text.
        QVERIFY(DropOn(picture, lower(8), 10));
        QTest::mousePress(&picture, Qt::LeftButton, {}, lower(8));
        const double m = page.ModuleImg->height() / 3900.0;
        QTest::mousePress(page.ModuleImg, Qt::LeftButton, {}, QPoint(int(700 * m), int(750 * m))); // element 49
        QCOMPARE(state.SelectedKey, 49);
        QVERIFY(page.GroupBox35->isVisible());
        QCOMPARE(page.DisplayTextBox->currentText(), QString("KX7300D"));
    }

    void tabsShownAgreeWithModeAndConsole_data()
    {
        QTest::addColumn<QString>("how");
        // Whether each tab bar goes to its second tab: a right press chooses a console, whose
        // popup then acts on it, and no mode (that bar has no popup).
        QTest::addColumn<bool>("movesMode");
        QTest::addColumn<bool>("movesConsole");
        QTest::newRow("left press") << "left press" << true << true;
        QTest::newRow("right press") << "right press" << false << true;
        QTest::newRow("middle press") << "middle press" << false << false;
        QTest::newRow("wheel") << "wheel" << true << true;
        QTest::newRow("arrow key") << "arrow key" << true << true;
    }
    void tabsShownAgreeWithModeAndConsole()
    {
        QFETCH(QString, how);
        QFETCH(bool, movesMode);
        QFETCH(bool, movesConsole);
        DeviceHost host;
        QVERIFY(AddConsoleModule(host.device, 0, 0, 10).Refusal.empty());
        QVERIFY(AddConsole(host.device));
        QVERIFY(AddConsoleModule(host.device, 1, 0, 10).Refusal.empty());
        ShownPage shown(host);
        ConsoleEditorState& state = shown.state;
        ConsolePage& page = shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(state.PageMode, int(pmKeys));
        QCOMPARE(page.TabControl2->count(), 2);

        WorkTabBar(*page.TabControl1, how);
        QCOMPARE(page.TabControl1->currentIndex(), movesMode ? 1 : 0);
        QCOMPARE(state.PageMode, page.TabControl1->currentIndex());
        // "Console" places modules from the palette; "Keys" shows the selected module instead.
        QCOMPARE(page.GroupBox12->isVisible(), state.PageMode == pmConsole);
        QCOMPARE(page.GroupBox13->isVisible(), state.PageMode != pmConsole);

        WorkTabBar(*page.TabControl2, how);
        QCOMPARE(page.TabControl2->currentIndex(), movesConsole ? 1 : 0);
        QCOMPARE(state.SelectedConsole, page.TabControl2->currentIndex());
    }

    // By keys in "Console": Return on a slot puts the palette's current module there though it
    // only has the keyboard's focus (the module is then selected, as Space selects it), Return in
    // the palette takes its current module as Space does, and without a module Return on a slot
    // says what to do.
    void returnTakesThePalettesCurrentModule()
    {
        auto* prompts = new platform::ScriptedPrompter;
        platform::setPrompter(std::unique_ptr<platform::Prompter>(prompts));
        DeviceHost host;
        ShownPage shown(host);
        ConsolePage& page = shown.page;
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QCOMPARE(page.TabControl1->currentIndex(), int(pmConsole));
        ModulePaletteView& palette = *page.ListView2;
        const auto rowOf = [&palette](int type) {
            for (int row = 0; row < palette.count(); ++row)
                if (palette.item(row)->data(Qt::UserRole).toInt() == type)
                    return row;
            return -1;
        };
        const auto currentOnly = [&palette](int row) {
            palette.clearSelection();
            palette.setCurrentRow(row, QItemSelectionModel::NoUpdate);
            QVERIFY(palette.selectedItems().isEmpty());
        };
        // The first slot the keys come to is in the upper row, which takes 2.
        QVERIFY(rowOf(2) >= 0 && rowOf(1) >= 0);
        currentOnly(rowOf(2));
        page.ConsoleImg->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page.ConsoleImg, Qt::Key_Home, Qt::ControlModifier);
        const int slot = shown.state.SelectedSlot;
        QVERIFY(slot >= 0);
        QTest::keyClick(page.ConsoleImg, Qt::Key_Return);
        QCOMPARE(TypeAt(host.device, 0, slot), 2);
        QCOMPARE(palette.SelectedType(), 2);
        QVERIFY(prompts->records().empty());

        currentOnly(rowOf(1));
        palette.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&palette, Qt::Key_Return);
        QCOMPARE(palette.SelectedType(), 1);
        page.ConsoleImg->setFocus(Qt::TabFocusReason);

        // Nothing current, nothing selected: the next slot stays empty, and the user is told.
        palette.clearSelection();
        palette.setCurrentItem(nullptr);
        QTest::keyClick(page.ConsoleImg, Qt::Key_Right);
        const int next = shown.state.SelectedSlot;
        QVERIFY(next != slot);
        QTest::keyClick(page.ConsoleImg, Qt::Key_Return);
        QCOMPARE(TypeAt(host.device, 0, next), 0);
        QCOMPARE(prompts->records().size(), std::size_t{1});
        QVERIFY2(prompts->records().front().text.contains("Available Modules"), qPrintable(prompts->records().front().text));
    }

    // On a page as narrow as a 1024 x 768 screen scaled by 1.5 leaves it (the palette stands under
    // the picture there, a module a row) and squeezed below the least heights of the picture's box
    // and the palette (which the page keeps where it can grow downwards), the picture is larger
    // than its box both ways and a lower-row slot about as tall as the box's view: the keys that
    // pass from the picture to the palette leave the picture's view where it stood, and the keys
    // that come back find the same view, with the slot whole as far as the view holds it and its
    // bottom in sight; at either end of the row.
    void theKeysPassingThePaletteLeaveThePicturesView_data()
    {
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<bool>("slotTaller"); // than the box's view
        QTest::addColumn<Qt::Key>("along");
        for (const auto& [height, taller] : {std::pair{472, false}, std::pair{470, true}})
            for (const Qt::Key along : {Qt::Key_Home, Qt::Key_End})
                QTest::addRow("slot %s the view, %s lower slot", taller ? "taller than" : "within",
                              along == Qt::Key_Home ? "first" : "last")
                    << height << taller << along;
    }
    void theKeysPassingThePaletteLeaveThePicturesView()
    {
        QFETCH(int, pageHeight);
        QFETCH(bool, slotTaller);
        QFETCH(Qt::Key, along);
        DeviceHost host;
        ShownPage shown(host);
        ConsolePage& page = shown.page;
        page.ScrollBox1->setMinimumHeight(0);
        page.ListView2->setMinimumHeight(0);
        page.setFixedSize(456, pageHeight);
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QCOMPARE(page.TabControl1->currentIndex(), int(pmConsole));
        QScrollArea& box = *page.ScrollBox1;
        const controls::CellKeys& keys = *controls::CellKeys::Of(page.ConsoleImg);
        const auto view = [&box] { return QPoint(box.horizontalScrollBar()->value(), box.verticalScrollBar()->value()); };
        const auto sight = [&] { return QRect(-page.ConsoleImg->pos(), box.viewport()->size()); };
        const auto seen = [&] {
            QApplication::processEvents();
            const QRect slot = keys.CurrentRect();
            return QString("slot %1 at %2,%3 %4x%5 in sight %6,%7 %8x%9")
                .arg(shown.state.SelectedSlot)
                .arg(slot.x()).arg(slot.y()).arg(slot.width()).arg(slot.height())
                .arg(sight().x()).arg(sight().y()).arg(sight().width()).arg(sight().height());
        };
        const auto shownWhole = [&] {
            const QRect slot = keys.CurrentRect();
            return sight().intersected(slot).size() == slot.size().boundedTo(sight().size()) &&
                   slot.bottom() <= sight().bottom();
        };

        page.ConsoleImg->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page.ConsoleImg, Qt::Key_Down);
        QTest::keyClick(page.ConsoleImg, along);
        QVERIFY2(shown.state.SelectedSlot == (along == Qt::Key_Home ? 0 : 8), qPrintable(seen()));
        QVERIFY2(page.ConsoleImg->width() > box.viewport()->width() && page.ConsoleImg->height() > box.viewport()->height(),
                 qPrintable(seen()));
        QVERIFY2(keys.CurrentRect().height() + 4 > box.viewport()->height() &&
                     (keys.CurrentRect().height() > box.viewport()->height()) == slotTaller,
                 qPrintable(seen()));
        QVERIFY2(shownWhole(), qPrintable(seen()));
        const QPoint before = view();
        const int slot = shown.state.SelectedSlot;

        QVERIFY(KeyThroughWindow(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page.ListView2));
        QVERIFY2(view() == before, qPrintable("the keys left the picture: " + seen()));
        QVERIFY(KeyThroughWindow(Qt::Key_Tab, Qt::ShiftModifier));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page.ConsoleImg));
        QCOMPARE(shown.state.SelectedSlot, slot);
        QVERIFY2(shownWhole() && view() == before, qPrintable("the keys came back: " + seen()));
    }

    // A right press on another module that the colour warning refuses leaves the labelled key's
    // module selected, and opens no popup whose commands would act on either.
    void aRefusedRightPressOpensNoPopup()
    {
        auto* prompts = new platform::ScriptedPrompter;
        platform::setPrompter(std::unique_ptr<platform::Prompter>(prompts));
        DeviceHost host;
        QVERIFY(AddConsoleModule(host.device, 0, 0, 12).Refusal.empty());
        QVERIFY(AddConsoleModule(host.device, 0, 1, 10).Refusal.empty());
        ShownPage shown(host);
        ConsolePage& page = shown.page;
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        ConsoleImage& picture = *page.ConsoleImg;
        const int column = picture.width() / 9;
        const auto lower = [&](int position) { return QPoint(position * column + column / 2, picture.height() * 3 / 4); };
        QVERIFY(ClickThroughWindow(&picture, lower(0)));
        QCOMPARE(shown.state.SelectedSlot, 0);
        // The selected key has a label and no colour yet.
        shown.state.SelectedKey = 20;
        shown.state.SelectedKeyRecord[0] = 20;
        shown.state.SelectedKeyRecord[1] = 'L';
        QTest::mouseMove(picture.window()->windowHandle(), picture.mapTo(picture.window(), lower(1)));
        QVERIFY(shown.state.PointerKey != 20);

        QVERIFY(!kvr::testsupport::WithPopup(&picture, lower(1), [](QMenu&) {}));
        QCOMPARE(shown.state.SelectedSlot, 0);
        QCOMPARE(prompts->records().back().text, QString("Warning! For the selected button no color was selected!"));
    }

    // The console tabs' popup acts on the tab the user pointed at, or moved to with the arrow
    // keys, not on the one chosen before: the populated first console stays whole while the empty
    // third one is renamed or removed, and the page shows that console when the popup opens.
    void theTabsPopupActsOnTheTabItWasOpenedOn_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::addColumn<QString>("command");
        for (const bool keys : {false, true})
            for (const char* command : {"Rename Console", "Remove Console"})
                QTest::addRow("%s, %s", keys ? "Shift+F10 after the arrow keys" : "right-click", command) << keys << command;
    }
    void theTabsPopupActsOnTheTabItWasOpenedOn()
    {
        QFETCH(bool, byKeys);
        QFETCH(QString, command);
        auto* prompts = new platform::ScriptedPrompter;
        platform::setPrompter(std::unique_ptr<platform::Prompter>(prompts));
        DeviceHost host;
        QVERIFY(AddConsoleModule(host.device, 0, 0, 10).Refusal.empty());
        QVERIFY(AddConsole(host.device));
        QVERIFY(AddConsoleModule(host.device, 1, 0, 12).Refusal.empty());
        QVERIFY(AddConsole(host.device));
        ShownPage shown(host);
        ConsolePage& page = shown.page;
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTabBar& tabs = *page.TabControl2;
        QCOMPARE(tabs.count(), 3);
        QVERIFY(ClickThroughWindow(&tabs, tabs.tabRect(0).center()));
        QCOMPARE(shown.state.SelectedConsole, 0);

        prompts->input("Desk C");
        prompts->answer(platform::Answer::Ok);
        int shownAtOpening = -1;
        const auto choose = [&](QMenu& menu) {
            shownAtOpening = shown.state.SelectedConsole;
            QVERIFY(kvr::testsupport::ChooseItem(menu, command));
        };
        if (byKeys) {
            tabs.setFocus();
            QVERIFY(KeyThroughWindow(Qt::Key_Right));
            QVERIFY(KeyThroughWindow(Qt::Key_Right));
            QVERIFY(kvr::testsupport::WithKeyPopup(choose));
        } else {
            QVERIFY(kvr::testsupport::WithPopup(&tabs, tabs.tabRect(2).center(), choose));
        }
        QCOMPARE(TypeAt(host.device, 0, 0), 10);
        QCOMPARE(TypeAt(host.device, 1, 0), 12);
        if (command == "Rename Console") {
            QCOMPARE(ConsoleName(host.device, 2), std::string("Desk C"));
            QCOMPARE(ConsoleName(host.device, 0), std::string("Console 1"));
            QCOMPARE(tabs.tabText(2), QString("Desk C"));
        } else {
            QCOMPARE(tabs.count(), 2);
            QCOMPARE(ConsoleTabs(host.device), (std::vector<std::string>{"Console 1", "Console 2"}));
            const auto& asked = prompts->records().back();
            QCOMPARE(asked.text, QString("Do you really want to remove this console?\nConfiguration data in its modules will be lost!"));
            QCOMPARE(asked.caption, QString("Confirmation"));
        }
        QCOMPARE(shownAtOpening, 2);
    }
};

KVR_QTEST_MAIN(ConsolePageTest)
#include "consolepage_qtest.moc"
