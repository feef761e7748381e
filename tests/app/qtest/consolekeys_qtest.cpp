// The key options of the console page reach the main window's source windows: a logic source
// assigned to a row of a user-defined key's lamp-source list lands in the key's record.
#include <QComboBox>
#include <QGroupBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/appforms.h"
#include "app/mainform.h"
#include "app/qtmodelhost.h"
#include "console/keycaption.h"
#include "console/moduleplacement.h"
#include "console/pages/consolepage.h"
#include "console/pages/consolewidgets.h"
#include "console/pages/keyoptionspanel.h"
#include "console/pages/keysourcepicker.h"
#include "editors/sources/reswindow.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/keyaccess.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "support/qtestmain.h"
#include "support/windowdrag.h"

using namespace kvr;
using namespace kvr::app;

namespace {
constexpr std::uint16_t kVoice = 1286; // a system signal every device has
}

class ConsoleKeysTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QtModelHost host;
    TCX4AppForm* form = nullptr;

    model::TDevice& Device() { return *form->FProject->Model()->Device(0); }
    model::TKeyRecord Stored()
    {
        model::TKeyRecord r{};
        model::GetKeyFunction(Device(), 0, r, console::ModuleSlotID(0, 0));
        return r;
    }
    void SelectNode(const std::string& Text)
    {
        const auto& nodes = form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].Device == 0 && nodes[i].Text == Text) {
                form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(i)));
                QTRY_VERIFY_WITH_TIMEOUT(!form->TreeChangeDelay->isActive(), 5000);
                return;
            }
        QFAIL(Text.c_str());
    }
    // The console page in "Keys" with the first key of the first module selected.
    console::ConsolePage* SelectFirstKey()
    {
        SelectNode("Console");
        console::ConsolePage* page = form->ConsolePageWidget;
        auto& state = form->FConsoleState;
        state.PageMode = console::pmKeys;
        state.SelectedConsole = 0;
        state.SelectedSlot = 0;
        state.SelectedKey = 0;
        state.SelectedKeyRecord = Stored();
        page->Refresh();
        return page;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        {
            model::TProject fixture;
            fixture.SetName("Studio");
            model::TDevice& dev = *fixture.Device(fixture.AddDevice());
            auto header = dev.GetHeader();
            header[model::dh::ConsoleCount] = 1;
            dev.SetHeader(header, false);
            QVERIFY(console::AddConsoleModule(dev, 0, 0, 10).Refusal.empty());
            model::TKeyRecord key{};
            console::KeyRecordView(key).SetText("LAMP");
            key[31] = 4; // "User Defined"
            key[33] = 0x24;
            model::SetKeyFunction(dev, 0, key, 1, console::ModuleSlotID(0, 0));
            QCOMPARE(fixture.SaveToDisk((dir.path() + "/studio.kvp").toStdString(), true), 1);
        }
        platform::setSettingsStore(std::make_unique<platform::MemorySettingsStore>());
        platform::setPrompter(std::make_unique<platform::ScriptedPrompter>());
        model::SetModelHost(&host);
        form = CreateApplicationForms();
        form->show();
        form->resize(1300, 860); // after the show, which gives the window the screen's room
        QVERIFY(form->FileCommands().OpenRecent((dir.path() + "/studio.kvp").toStdString()));
    }

    void cleanupTestCase()
    {
        DestroyApplicationForms();
        model::SetModelHost(nullptr);
        platform::setPrompter(nullptr);
    }

    // At the size the program opens with, a user-defined key with three lamp sources shows its
    // rows whole; a press on "Lowest" moves no row, and "Lowest" dragged onto "Highest" where the
    // user sees it exchanges those two rows, sources and colours, and leaves "Middle". The first
    // case: the lamp list must not have been shown with a key before, as in a program just opened.
    void lowestDraggedOntoHighestAtTheOpeningSize()
    {
        const QSize kept = form->size();
        // The fixture's key and the window's size return for the cases after this one, whatever fails.
        const auto restore = qScopeGuard([this, kept, fixture = Stored()] {
            model::SetKeyFunction(Device(), 0, fixture, 1, console::ModuleSlotID(0, 0));
            form->resize(kept);
        });
        form->resize(952, 676);
        QTRY_COMPARE(form->size(), QSize(952, 676));
        // A labelled key without a function; "User Defined" chosen as the user does.
        model::TKeyRecord key = Stored();
        key[31] = 0;
        key[33] = 0x40;
        model::SetKeyFunction(Device(), 0, key, 1, console::ModuleSlotID(0, 0));
        // The user's way to the key: the module picked in "Console", then "Keys" (the key options
        // show their empty lamp list before any key) and a click on the key. The list is laid out
        // then without its lamp images, which are taller than its text.
        SelectNode("Console");
        console::ConsolePage* page = form->ConsolePageWidget;
        const auto clickTab = [page](int mode) {
            QTabBar& bar = *page->TabControl1;
            QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(mode).center());
            QApplication::processEvents();
        };
        clickTab(console::pmConsole);
        QCOMPARE(form->FConsoleState.PageMode, int(console::pmConsole));
        console::ConsoleImage& console = *page->ConsoleImg;
        QTest::mouseClick(&console, Qt::LeftButton, {}, QPoint(console.width() / 18, console.height() * 3 / 4));
        QApplication::processEvents();
        QCOMPARE(form->FConsoleState.SelectedSlot, 0);
        clickTab(console::pmKeys);
        QCOMPARE(form->FConsoleState.PageMode, int(console::pmKeys));
        const double scale = page->ModuleImg->height() / 3900.0;
        QTest::mouseClick(page->ModuleImg, Qt::LeftButton, {}, QPoint(int(400 * scale), int(460 * scale)));
        QApplication::processEvents();
        QCOMPARE(form->FConsoleState.SelectedKey, 0);
        QTreeWidget* list = page->KeyOptions->ListView1;
        QVERIFY(!list->isVisible());
        QComboBox* function = page->KeyOptions->ComboBox5;
        function->setFocus();
        QTest::keyClicks(function, "User D");
        QCOMPARE(function->currentText(), QString("User Defined"));
        QCOMPARE(int(Stored()[31]), 4);
        key = Stored();
        writeBE16(key, 36, kVoice);
        writeBE16(key, 38, 0x0142);
        writeBE16(key, 40, 0x0141);
        model::SetKeyFunction(Device(), 0, key, 1, console::ModuleSlotID(0, 0));
        form->FConsoleState.SelectedKeyRecord = key;
        page->Refresh();
        QApplication::processEvents();
        QCOMPARE(int(Stored()[33]), 0x24); // yellow, red, green
        QVERIFY(list->isVisible());

        // "Lowest" clicked, a look at the list longer than a double click takes (a list scrolls to
        // the row clicked only then), then dragged up onto "Highest" where the user saw it first.
        const QRect highest = list->visualItemRect(list->topLevelItem(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(2)).center());
        QCOMPARE(list->currentItem(), list->topLevelItem(2));
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        const QRect lowest = list->visualItemRect(list->topLevelItem(2));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, lowest.center());
        {
            // The offscreen platform runs no drag loop: the drag the list starts is moved here.
            auto* row = new QMimeData;
            row->setData("application/x-kvr-lamp-row", "2");
            testsupport::WindowDrag drag(row, Qt::MoveAction);
            QVERIFY(drag.MoveTo(list->viewport(), lowest.center() - QPoint(0, 6)));
            QVERIFY(drag.MoveTo(list->viewport(), highest.center()));
            QVERIFY(drag.Drop());
        }
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, highest.center());
        const model::TKeyRecord stored = Stored();
        // 0x0141 and the voice signal (0x0506) exchanged, 0x0142 left in "Middle".
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(stored.data()) + 36, 6).toHex(' '), QByteArray("01 41 01 42 05 06"));
        QCOMPARE(int(stored[33]), 0x06); // green, red, yellow

        // Nothing scrolled, the three rows show whole, and nothing on the page is pressed below its
        // least size to make room for the key options.
        QCOMPARE(list->visualItemRect(list->topLevelItem(0)), highest);
        for (int r = 0; r < 3; ++r)
            QVERIFY2(list->viewport()->rect().contains(list->visualItemRect(list->topLevelItem(r))),
                     qPrintable(QString("row %1 of a list %2 high").arg(r).arg(list->height())));
        QVERIFY2(list->height() >= list->minimumSizeHint().height(), qPrintable(QString::number(list->height())));
        QVERIFY2(page->ConsoleImg->height() >= page->ConsoleImg->minimumHeight(),
                 qPrintable(QString::number(page->ConsoleImg->height())));
    }

    void logicSourceIntoALampSourceRow()
    {
        console::ConsolePage* page = SelectFirstKey();
        QVERIFY(page && page->isVisible());
        console::KeyOptionsPanel& keys = *page->KeyOptions;
        QVERIFY(keys.UserDefPanel->isVisible());
        QVERIFY(keys.Picker);

        // Without a selected row the window writes nothing.
        keys.ListView1->clearSelection();
        keys.ListView1->setCurrentItem(nullptr);
        ResWindow->SelectLogicSource(kVoice);
        keys.Picker->AssignDropped(console::SourceWindow::Logic, console::kLampSourceRowKind);
        QCOMPARE(readBE16(Stored(), 38), std::uint16_t(0));

        keys.ListView1->setCurrentItem(keys.ListView1->topLevelItem(1));
        keys.Picker->AssignDropped(console::SourceWindow::Logic, console::kLampSourceRowKind);
        QCOMPARE(readBE16(Stored(), 38), kVoice);
        QCOMPARE(readBE16(Stored(), 36), std::uint16_t(0));
        QCOMPARE(keys.ListView1->topLevelItem(1)->text(2), QString("Voice"));

        // A double click on the row opens the window for it with its source selected.
        keys.Picker->Pick(console::SourceWindow::Logic, console::kLampSourceRowKind, kVoice);
        QVERIFY(ResWindow->isVisible());
        QCOMPARE(ResWindow->TargetKind(), console::kLampSourceRowKind);
        ResWindow->hide();
    }

    // The lamp-source list shows its three rows whole at the main window's own size and larger.
    void lampSourceRowsShowAtTheWindowSizes()
    {
        console::ConsolePage* page = SelectFirstKey();
        QTreeWidget* list = page->KeyOptions->ListView1;
        const QSize kept = form->size();
        for (const QSize size : {QSize(952, 676), QSize(1400, 900), QSize(1920, 1200)}) {
            form->resize(size);
            QTRY_COMPARE(form->size(), size);
            QApplication::processEvents();
            QVERIFY(list->isVisible());
            for (int r = 0; r < 3; ++r) {
                const QRect row = list->visualItemRect(list->topLevelItem(r));
                QVERIFY2(list->viewport()->rect().contains(row),
                         qPrintable(QString("%1x%2: row %3 of a list %4 high").arg(size.width()).arg(size.height()).arg(r).arg(list->height())));
            }
        }
        form->resize(kept);
    }
};

KVR_QTEST_MAIN(ConsoleKeysTest)
#include "consolekeys_qtest.moc"
