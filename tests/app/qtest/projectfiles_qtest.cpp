// The main window's project tree and file commands on the data model, with scripted answers in a
// temporary folder.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "app/appforms.h"
#include "app/cfglockform.h"
#include "app/projectpages/projectpanel.h"
#include "app/importwin.h"
#include "app/projectpages/projectpanel.h"
#include "app/mainform.h"
#include "app/qtmodelhost.h"
#include "model/device.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "model/summingbuses.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "support/modalwatch.h"
#include "support/qtestmain.h"

using namespace kvr::app;
using kvr::platform::Answer;

// Each test function runs between init and cleanup, which build fresh forms, settings and prompter
// around it. The temporary folder is a member, so it lives as long as this object: files left by
// one test stay for the next, and Fixture rewrites fixture.kvp each time so every test opens the
// same four-device project.
class ProjectFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Non-owning views of the objects whose unique_ptrs init hands to the platform; the platform
    // holds them, and prompts is set to null once its prompter has been replaced.
    kvr::platform::ScriptedPrompter* prompts = nullptr;
    kvr::platform::MemorySettingsStore* store = nullptr;
    // Registered as the model host in init and unregistered in cleanup; it is a member, so it
    // outlives every form built in between.
    QtModelHost host;
    // Comes from CreateApplicationForms and goes away through DestroyApplicationForms; this class
    // never deletes it.
    TCX4AppForm* form = nullptr;

    // Builds a path inside the temporary folder, e.g. P("studio.kvp") gives the folder path plus
    // "/studio.kvp", passing through QString and back as UTF-8.
    std::string P(const char* name) const { return (dir.path() + '/' + name).toStdString(); }
    // Scripts the answer the next file dialog gets; a command that asks for no file leaves it
    // unused, which scriptUsedUp then reports.
    void File(const std::string& path) { prompts->file(QString::fromStdString(path)); }
    // Looks the action up by object name and fires it synchronously, so its whole handler has run
    // on return.
    void Trigger(const char* name) { form->Action(name)->trigger(); }
    // The change delay has run, however slowly the machine schedules this test.
    void Settle()
    {
        // Polls while processing events, so the pending tree change is handled before the test
        // goes on; the test fails if the timer still runs after 5000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!form->TreeChangeDelay->isActive(), 5000);
    }
    QStringList TreeTexts() const
    {
        // Walks the flat node index from 0 until TreeItem returns null, so the list follows the
        // tree's flat order and two lists compare node by node.
        QStringList texts;
        for (int i = 0; form->TreeItem(i); ++i)
            texts << form->TreeItem(i)->text(0);
        return texts;
    }
    int IndexOf(int device, const QString& text) const
    {
        // Returns the first flat index whose node has both that device and that text, or -1;
        // device and text together tell apart nodes such as the Console of each device.
        const auto& nodes = form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].Device == device && QString::fromStdString(nodes[i].Text) == text)
                return static_cast<int>(i);
        return -1;
    }
    void Select(int index)
    {
        // Setting the current item only starts the change delay; Settle lets it run, so the page
        // and current device match the node when Select returns.
        form->ProjectTree->setCurrentItem(form->TreeItem(index));
        Settle();
    }
    static std::string Read(const std::string& path)
    {
        // Reads the raw bytes, giving an empty string if the file cannot be opened; tests compare
        // two reads to prove a file was not rewritten.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    QStringList RecentCaptions() const
    {
        QStringList captions;
        // Reads each action's data rather than its caption, because the data holds the full path.
        for (QAction* action : form->RecentMenu->actions())
            captions << action->data().toString();
        return captions;
    }
    // Four devices; the last has DSP cards in slots 10 and 20.
    std::string Fixture()
    {
        kvr::model::TProject project;
        project.SetName("Fixture");
        // AddDevice returns the new index, so the devices are 0 North, 1 South, 2 East and 3 West.
        for (const char* name : {"North", "South", "East", "West"})
            project.Device(project.AddDevice())->SetName(name);
        const std::uint8_t dsp[] = {0x03, 0x50, 0, 0, 2, 2, 0, 0};
        // Setup indexes are zero-based: 9 and 19 show up in the tree as "Slot 10" and "Slot 20",
        // and choosing "Slot 20" sets FCurSlot to 19.
        project.Device(3)->SetSetupData(9, dsp);
        project.Device(3)->SetSetupData(19, dsp);
        const std::string path = P("fixture.kvp");
        project.SaveToDisk(path, true);
        return path;
    }

private slots:
    void init()
    {
        // Installs a new settings store and scripted prompter per test and sets the model host,
        // all before the forms are created, so none of the form code runs against the previous
        // test's objects.
        QVERIFY(dir.isValid());
        auto settings = std::make_unique<kvr::platform::MemorySettingsStore>();
        store = settings.get();
        kvr::platform::setSettingsStore(std::move(settings));
        auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
        kvr::model::SetModelHost(&host);
        form = CreateApplicationForms();
        form->show();
        // Sends the log to its memo, so a test can read KVRLog.Lines(); newAddSaveAndSaveAgain
        // counts those lines to follow the backup renames.
        form->KVRLog.Enabled = true;
        form->KVRLog.LogLevel = 2;
        form->KVRLog.FlushLimit = 1000;
        form->KVRLog.Destination = TKVRLogDestinations::Of({dldMemo});
    }
    void cleanup()
    {
        // Turns the log off before the forms are destroyed, then undoes init in reverse order; the
        // settings store is left in place until the next init replaces it.
        form->KVRLog.Enabled = false;
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
    }

    void newAddSaveAndSaveAgain()
    {
        // With no device yet, Remove Device (Button51) is disabled; Add Device (Button50) enables
        // it and marks the project changed.
        Trigger("New2");
        Settle();
        QCOMPARE(form->VisiblePage()->objectName(), QString("ProjectPanel"));
        QVERIFY(!form->Button51->isEnabled());
        form->Button50->click();
        QCOMPARE(form->FProject->DeviceCount(), 1);
        QVERIFY(form->Button51->isEnabled());
        QCOMPARE(form->StatusPanels[2]->text(), QString("File modified"));

        // Only this one file answer is scripted, so the second and third saves must reuse the
        // stored name without asking, as scriptUsedUp confirms at the end.
        File(P("studio.kvp"));
        Trigger("Save1");
        QVERIFY(std::filesystem::exists(P("studio.kvp")));
        QCOMPARE(form->windowTitle(), QString::fromStdString("Cordex4 - " + P("studio.kvp")));
        QCOMPARE(form->StatusPanels[2]->text(), QString("File saved"));
        QCOMPARE(RecentCaptions(), QStringList{QString::fromStdString(P("studio.kvp"))});
        QVERIFY(form->KVRLog.Lines().empty());

        // The file now exists, so this save first renames it to .kv1, adding one log line.
        form->Button50->click();
        Trigger("Save1");
        QCOMPARE(form->KVRLog.Lines().size(), std::size_t{1});
        QVERIFY(form->KVRLog.Lines().back().ends_with("Renaming:" + P("studio.kvp") + " to " + P("studio.kv1")));
        // With .kv1 present the chain moves oldest first: .kv1 becomes .kv2, then .kvp becomes
        // .kv1, giving three log lines in all.
        Trigger("Save1");
        QCOMPARE(form->KVRLog.Lines().size(), std::size_t{3});
        QVERIFY(form->KVRLog.Lines()[1].ends_with("Renaming:" + P("studio.kv1") + " to " + P("studio.kv2")));
        QVERIFY(form->KVRLog.Lines()[2].ends_with("Renaming:" + P("studio.kvp") + " to " + P("studio.kv1")));
        QVERIFY(std::filesystem::exists(P("studio.kv2")));
        QVERIFY(prompts->scriptUsedUp());
        QCOMPARE(prompts->unexpected, 0);
    }

    void openBuildsTheTreeAndSelectingAPageSetsTheDevice()
    {
        const std::string fixture = Fixture();
        File(fixture);
        // New1 opens the scripted file; the opened path becomes the only recent entry.
        Trigger("New1");
        Settle();
        QCOMPARE(form->FProjectFileName, fixture);
        QCOMPARE(RecentCaptions(), QStringList{QString::fromStdString(fixture)});
        const QStringList texts = TreeTexts();
        // The root, 16 nodes for each of North, South and East (device, four groups, six under
        // Audio System, five under Logic System) and 18 for West, whose two DSP slot nodes sit
        // under DSP Frame I/O.
        QCOMPARE(texts.size(), 1 + 3 * 16 + 18);
        QCOMPARE(texts[0], QString("Fixture"));
        QCOMPARE(form->FTreeRoot->childCount(), 4);
        QCOMPARE(form->FTreeRoot->child(3)->text(0), QString("West"));
        QStringList west;
        for (int i = 0; i < form->FTreeRoot->child(3)->childCount(); ++i)
            west << form->FTreeRoot->child(3)->child(i)->text(0);
        QCOMPARE(west, QStringList({"DSP Frame I/O", "Console", "Audio System", "Logic System"}));
        QCOMPARE(form->FTreeRoot->child(3)->child(0)->childCount(), 2);
        QCOMPARE(form->FTreeRoot->child(3)->child(0)->child(1)->text(0), QString("Slot 20: DSP"));
        QCOMPARE(form->FTreeRoot->child(3)->child(2)->childCount(), 6);
        QCOMPARE(form->FTreeRoot->child(3)->child(3)->childCount(), 5);
        // Opening selects no device, so commands that need one, such as Extract, stay disabled.
        QCOMPARE(form->FCurDevice, -1);
        QVERIFY(!form->Action("ExtractMPJ1")->isEnabled());

        Select(IndexOf(3, "Output Routing"));
        QCOMPARE(form->FCurDevice, 3);
        QCOMPARE(form->VisiblePage()->objectName(), QString("OutputRoutePanel"));
        QVERIFY(form->Action("ExtractMPJ1")->isEnabled());
        // The header copied for the current device is West's: byte 16 is checked against the first
        // letter of its name.
        QCOMPARE(form->FDevHeader[16], std::uint8_t('W'));

        Select(IndexOf(3, "Slot 20: DSP"));
        QCOMPARE(form->FCurSlot, 19);
        QCOMPARE(form->VisiblePage()->objectName(), QString("SlotPanel"));

        // Only the last of two quick changes is handled.
        form->ProjectTree->setCurrentItem(form->TreeItem(IndexOf(1, "Console")));
        form->ProjectTree->setCurrentItem(form->TreeItem(IndexOf(2, "Scripts")));
        // Both changes only restarted the delay, so the device is still West until Settle runs the
        // handler once, for the Scripts node of East.
        QCOMPARE(form->FCurDevice, 3);
        Settle();
        QCOMPARE(form->FCurDevice, 2);
        QCOMPARE(form->VisiblePage()->objectName(), QString("LogicPanel"));
    }

    void aRebuildKeepsTheSelectionByItsPosition()
    {
        File(Fixture());
        Trigger("New1");
        Settle();
        // Index 12 falls inside North's subtree (indices 1 to 16); AddDevice appends after West,
        // so no node before it moves.
        const int twelfth = 12;
        Select(twelfth);
        const QString before = form->TreeItem(twelfth)->text(0);
        form->FProject->AddDevice();
        form->BuildProjectTree();
        QCOMPARE(form->ProjectTree->currentItem(), form->TreeItem(twelfth));
        QCOMPARE(form->TreeItem(twelfth)->text(0), before);

        // After a device before it is gone, the node at the old position is another one.
        const int south = IndexOf(1, "South");
        Select(south);
        form->FProject->DeleteDevice(0);
        form->BuildProjectTree();
        QCOMPARE(form->ProjectTree->currentItem(), form->TreeItem(south));
        QCOMPARE(form->TreeItem(south)->text(0), QString("East"));
        Settle();
        // East is device 1 once North is gone, and the delayed change handler picks that up from
        // the kept position.
        QCOMPARE(form->FCurDevice, 1);

        // Remove Device clears the selection.
        prompts->answer(Answer::Ok);
        form->Button51->click();
        Settle();
        QCOMPARE(form->FProject->DeviceCount(), 3);
        QCOMPARE(form->ProjectTree->currentItem(), nullptr);
        QCOMPARE(form->FCurDevice, -1);
        QVERIFY(!form->Button51->isEnabled());
    }

    // A rebuild that leaves no node selected leaves no page shown either: the page of a removed
    // device, or of a node whose position the new tree no longer has, must not stay editable.
    void aRebuildThatSelectsNoNodeShowsNoPage_data()
    {
        // "how" picks the way the tree shrinks, "node" the West node selected first and "page" the
        // panel it must show before the change.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("page");
        QTest::newRow("device removed") << "remove" << "Audio System" << "AudioPanel";
        QTest::newRow("position gone") << "slots gone" << "GPO Routing" << "LogicPanel";
    }
    void aRebuildThatSelectsNoNodeShowsNoPage()
    {
        QFETCH(QString, how);
        QFETCH(QString, node);
        QFETCH(QString, page);
        File(Fixture());
        Trigger("New1");
        Settle();
        Select(IndexOf(3, node));
        QCOMPARE(form->VisiblePage()->objectName(), page);
        if (how == "remove") {
            // Ok confirms Remove Device for West, the selected device.
            prompts->answer(Answer::Ok);
            form->Button51->click();
        } else {
            // West loses its DSP slot nodes, as after a change of its cards, so the tree is two
            // nodes shorter than the position of its last node.
            kvr::model::TDevice& west = *form->FProject->Model()->Device(3);
            // An empty setup record makes the next build list no slot node for that index.
            west.SetSetupData(9, {});
            west.SetSetupData(19, {});
            form->BuildProjectTree();
        }
        Settle();
        // With no current node, both the device index and the visible page must be cleared.
        QCOMPARE(form->ProjectTree->currentItem(), nullptr);
        QCOMPARE(form->FCurDevice, -1);
        QCOMPARE(form->VisiblePage(), nullptr);
        QCOMPARE(prompts->unexpected, 0);
    }

    void contextMenusFollowTheNodeUnderTheMouse()
    {
        File(Fixture());
        Trigger("New1");
        Settle();
        // The root node maps to PopupMenu1 and a device node to PopupMenu3; each menu is hidden
        // before the next call so only one is open at a time.
        const QRect root = form->ProjectTree->visualItemRect(form->FTreeRoot);
        QCOMPARE(form->ProjectTreeContextPopup(root.center()), form->PopupMenu1);
        form->PopupMenu1->hide();
        const QRect device = form->ProjectTree->visualItemRect(form->FTreeRoot->child(1));
        QCOMPARE(form->ProjectTreeContextPopup(device.center()), form->PopupMenu3);
        form->PopupMenu3->hide();
        // Right-clicking the device node also made it current, so after the delay South is the
        // current device.
        Settle();
        QCOMPARE(form->FCurDevice, 1);
        // A point near the bottom of the viewport, below every node, gets no menu and leaves the
        // selection on South.
        QCOMPARE(form->ProjectTreeContextPopup(QPoint(5, form->ProjectTree->viewport()->height() - 2)), nullptr);
        QCOMPARE(form->ProjectTree->currentItem(), form->FTreeRoot->child(1));
    }

    // The project page of a project just created or opened starts on "Project Options", whatever
    // tab the project before it was left on.
    void aNewOrOpenedProjectShowsProjectOptionsFirst_data()
    {
        // "road" picks how the next project comes in and "tab" the project page tab left open
        // before it.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("tab");
        QTest::newRow("New, Global Logics") << "New" << "Global Logics";
        QTest::newRow("New, Device links") << "New" << "Device links";
        QTest::newRow("recent file, Global Logics") << "Recent" << "Global Logics";
    }
    void aNewOrOpenedProjectShowsProjectOptionsFirst()
    {
        QFETCH(QString, road);
        QFETCH(QString, tab);
        File(Fixture());
        Trigger("New1");
        Settle();
        QCOMPARE(form->VisiblePage()->objectName(), QString("ProjectPanel"));
        auto* tabs = form->PageControl1->findChild<QTabBar*>();
        QVERIFY(tabs);
        int index = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == tab)
                index = i;
        // The clicked tab must not be the first one, so that a return to "Project Options" can be
        // seen.
        QVERIFY(index > 0);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QCOMPARE(form->PageControl1->currentIndex(), index);
        // No answers the save question, discarding the change so the New or recent command goes
        // ahead.
        form->Button50->click(); // changed: closing asks
        prompts->answer(Answer::No);
        if (road == "New")
            Trigger("New2");
        else
            form->RecentMenu->actions().front()->trigger();
        Settle();
        QCOMPARE(prompts->records().back().text, QString("Save changes to disk?"));
        QCOMPARE(form->FCurDevice, -1);
        QCOMPARE(form->VisiblePage()->objectName(), QString("ProjectPanel"));
        QCOMPARE(tabs->tabText(form->PageControl1->currentIndex()), QString("Project Options"));
        QVERIFY(form->PageControl1->TabSheet3->isVisible());
    }

    // A file name that is not UTF-8 keeps its bytes through the recent list of a settings file:
    // opened twice it is listed once, and choosing it opens that file. A UTF-8 name stays stored
    // as the text it is.
    void recentListKeepsTheBytesOfAName()
    {
        // An INI-backed store replaces the memory one for this test, so the recent list goes
        // through a settings file.
        kvr::platform::setSettingsStore(std::make_unique<kvr::platform::IniSettingsStore>(P("settings.ini")));
        const std::string odd = P("bad\xff\xfe.kvp");
        const std::string plain = P("Gr\xc3\xb6\xc3\x9f" "e.kvp");
        std::filesystem::copy_file(Fixture(), odd);
        std::filesystem::copy_file(P("fixture.kvp"), plain);
        // Five openings of two names leave two entries, each name listed once with the latest
        // opened first.
        for (const std::string& name : {odd, plain, odd, plain, odd}) {
            QVERIFY(form->FileCommands().OpenRecent(name));
            Settle();
        }
        QCOMPARE(form->RecentMenu->actions().size(), 2);
        QCOMPARE(kvr::platform::settingsStore().readString(kvr::platform::DefinitionKey, "Recent8"), std::optional(plain));
        // No answers the save question, in case New asks one.
        prompts->answer(Answer::No);
        Trigger("New2");
        Settle();
        // The last name opened was the odd one, so it is first in the list and choosing it must
        // open that exact file.
        form->RecentMenu->actions().front()->trigger();
        Settle();
        QCOMPARE(form->FProjectFileName, odd);
        QCOMPARE(form->FProject->DeviceCount(), 4);
    }

    void closeWithCancelKeepsProjectAndTimers()
    {
        Trigger("New2");
        form->Button50->click();
        // Kept to show that the refused close neither replaced nor dropped the project.
        ProjectAccess* open = form->FProject.get();
        QVERIFY(form->OnlineTimer->isActive());
        prompts->answer(Answer::Cancel);
        // close returns false when the close event was refused; Cancel at the save question
        // refuses it and leaves the timers running.
        QVERIFY(!form->close());
        QCOMPARE(form->FProject.get(), open);
        QVERIFY(form->OnlineTimer->isActive());
        // Timer2 is only checked when the form has GroupBox22.
        QVERIFY(form->Timer2->isActive() || !form->findChild<QWidget*>("GroupBox22"));
        QCOMPARE(prompts->records().back().text, QString("Save changes to disk?"));
    }

    // A device over a limit: Yes to the close question shows the check list and keeps the
    // project open, and the timed save skips the file and says so in the status bar.
    void aProjectOverALimitStaysOpenAndUnwritten()
    {
        const std::string fixture = Fixture();
        File(fixture);
        Trigger("New1");
        Settle();
        const std::string before = Read(fixture);
        kvr::model::TDevice& west = *form->FProject->Model()->Device(3);
        // Adds program buses until West's header count reaches 47, which the next check confirms
        // puts a device over a limit.
        while (west.GetHeader()[kvr::model::dh::ProgramBusCount] < 47)
            kvr::model::AddProgramBus(west);
        QVERIFY(form->FProject->CountDevicesOverLimit() > 0);
        ProjectAccess* open = form->FProject.get();

        QString shown;
        // Handles the modal check list when it appears: records its title and dismisses it with
        // Button1, so close can return.
        kvr::testsupport::WhenModalShows<TCFGLockForm>(this, [&shown](TCFGLockForm& list) {
            shown = list.windowTitle();
            list.Button1->click();
        });
        // Yes to the save question tries the save, which the over-limit device stops, so no backup
        // .kv1 is made and the file keeps its bytes.
        prompts->answer(Answer::Yes);
        QVERIFY(!form->close());
        QCOMPARE(shown, QString("Operation not allowed"));
        QCOMPARE(form->FProject.get(), open);
        QVERIFY(form->OnlineTimer->isActive());
        QCOMPARE(Read(fixture), before);
        QVERIFY(!std::filesystem::exists(P("fixture.kv1")));

        form->FPrefs.SetAutoSave(true);
        form->FPrefs.SetAutoSaveInterval(1);
        // Auto save is on with a one-minute interval and the counter preset, so this single direct
        // timer call runs the timed save, which skips the file and shows the note instead of a
        // dialog.
        form->FAutoSaveSeconds = 60;
        form->OnlineTimerTimer();
        QCOMPARE(form->StatusPanels[1]->text(), QString(AutoSaveSkippedNote));
        QCOMPARE(Read(fixture), before);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(prompts->scriptUsedUp());
        QCOMPARE(prompts->unexpected, 0);
        // No discards the changes so the project can close and cleanup meets no open question.
        prompts->answer(Answer::No);
        QVERIFY(form->CloseProject());
    }

    // After a save the project page shows the stamp the save wrote: who saved, and when.
    void theProjectPageShowsTheStampOfTheSave()
    {
        const std::string fixture = Fixture();
        {
            // Last saved long ago by someone else.
            std::fstream file(fixture, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(48);
            file.write("someone else\0", 13);
            file.seekp(84);
            file.write("\x30\0\0\0", 4);
        }
        File(fixture);
        Trigger("New1");
        Settle();
        auto* page = form->PageControl1;
        QVERIFY(page->isVisible());
        QCOMPARE(page->Edit11->text(), QString("someone else"));
        const QString old = page->Edit12->text();

        // Adding a device marks the project changed; Save1 then writes to the opened file without
        // asking, stamping it with the current user and time.
        form->Button50->click();
        Trigger("Save1");
        const kvr::model::TProject& saved = *form->FProject->Model();
        QVERIFY(saved.GetUserName() != "someone else");
        QCOMPARE(page->Edit11->text(), QString::fromStdString(saved.GetUserName()));
        QCOMPARE(page->Edit12->text(), QString::fromStdString(saved.GetFileDate()));
        QVERIFY(page->Edit12->text() != old);
    }

    void extractAndReplaceRoundTripADevice()
    {
        File(Fixture());
        Trigger("New1");
        Settle();
        // Extract writes the selected device, West, to the scripted file.
        Select(IndexOf(3, "West"));
        File(P("west.kvf"));
        Trigger("ExtractMPJ1");
        QVERIFY(std::filesystem::exists(P("west.kvf")));

        Select(IndexOf(0, "North"));
        // Yes answers the replace question; the loaded West takes North's place as device 0, along
        // with its two DSP slot nodes, and the project is left changed.
        prompts->answer(Answer::Yes);
        File(P("west.kvf"));
        Trigger("LoadexistingDevice1");
        Settle();
        QCOMPARE(form->FProject->DeviceName(0), std::string("West"));
        QCOMPARE(form->FTreeRoot->child(0)->text(0), QString("West"));
        QCOMPARE(form->FTreeRoot->child(0)->child(0)->childCount(), 2); // its DSP slots came along
        QVERIFY(form->FProject->IsChanged());
        QCOMPARE(prompts->unexpected, 0);
    }

    void aDamagedProjectFileLeavesTheOpenProjectUntouched()
    {
        const std::string fixture = Fixture();
        File(fixture);
        Trigger("New1");
        Settle();
        // Adds a fifth device, so the checks below show the open, changed project survived the
        // failed open.
        form->Button50->click();
        ProjectAccess* open = form->FProject.get();
        const QStringList tree = TreeTexts();
        std::ofstream(P("damaged.kvp"), std::ios::binary) << "not a project at all";

        File(P("damaged.kvp"));
        // Ok dismisses the error for the damaged file; the project, its file name, tree and recent
        // list stay as they were.
        prompts->answer(Answer::Ok);
        Trigger("New1");
        Settle();
        QCOMPARE(form->FProject.get(), open);
        QCOMPARE(form->FProject->DeviceCount(), 5);
        QCOMPARE(form->FProjectFileName, fixture);
        QCOMPARE(TreeTexts(), tree);
        QCOMPARE(RecentCaptions(), QStringList{QString::fromStdString(fixture)});
        QCOMPARE(prompts->records().back().caption, QString("Error"));
    }

    void aDamagedProjectNamedAtStartIsNotTaken()
    {
        std::ofstream(P("damaged.kvp"), std::ios::binary) << "not a project at all";
        // The forms are rebuilt so the start words can be set before show, which is when they are
        // read.
        DestroyApplicationForms();
        form = CreateApplicationForms();
        form->SetStartWords({P("damaged.kvp")});
        // Ok dismisses the load error; the form keeps an empty project with no file name and no
        // recent entry.
        prompts->answer(Answer::Ok);
        form->show();
        QCOMPARE(prompts->records().back().caption, QString("Error"));
        QVERIFY(form->FProject);
        QVERIFY(form->FProjectFileName.empty());
        QVERIFY(RecentCaptions().isEmpty());
        QCOMPARE(form->windowTitle(), QString("Cordex4 - "));
    }

    // Every command of the File menu that asks for a file ("...") opens its dialog in the folder of
    // the open project: the frame I/O export, Extract and Replace among them, not the folder the
    // program was started from.
    void everyFileDialogOpensInTheProjectsFolder()
    {
        // Yes to every question, no to every file: each command reaches its dialog and goes no further.
        class Declining : public kvr::platform::ScriptedPrompter {
        public:
            // Every question gets Yes, or Ok when Ok is its only button, and every file dialog
            // records its start folder and returns no file, so each command stops at its dialog.
            kvr::platform::Answer messageBox(const QString&, const QString&, kvr::platform::Buttons Buttons,
                                             kvr::platform::Icon) override
            {
                return Buttons == kvr::platform::Buttons::Ok ? Answer::Ok : Answer::Yes;
            }
            void showMessage(const QString&) override {}
            std::optional<QString> openFileName(const kvr::platform::FileChoice& Choice) override
            {
                Folders << Choice.initialDir;
                return std::nullopt;
            }
            std::optional<QString> saveFileName(const kvr::platform::FileChoice& Choice) override
            {
                Folders << Choice.initialDir;
                return std::nullopt;
            }
            QStringList Folders;
        };
        std::filesystem::create_directories(P("work"));
        // The project is moved into a subfolder so its folder differs from the temporary folder
        // and from the working folder.
        std::filesystem::rename(Fixture(), P("work/studio.kvp"));
        File(P("work/studio.kvp"));
        Trigger("New1");
        Settle();
        // A device is selected first so that device commands such as Extract and Replace reach
        // their dialogs.
        Select(IndexOf(0, "North"));
        auto declining = std::make_unique<Declining>();
        Declining* asked = declining.get();
        // The new prompter replaces the scripted one, so prompts is cleared after the loop and
        // never used again.
        kvr::platform::setPrompter(std::move(declining));
        QTimer closer;
        // Closes any modal window every 20 ms, so a form that is not a prompter dialog cannot
        // block the loop.
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start(20);
        QStringList commands;
        for (QAction* action : form->findChild<QMenu*>("File1")->actions()) {
            // Only visible File menu commands whose caption ends with "..." are triggered, and
            // Settle runs after each in case it changed the tree.
            if (!action->isVisible() || !action->text().endsWith("..."))
                continue;
            commands << action->objectName();
            action->trigger();
            Settle();
        }
        closer.stop();
        prompts = nullptr;
        QVERIFY(commands.contains("ExportFrameIOasCSV1"));
        // At least six dialogs must have been reached, and every recorded start folder must be the
        // project's "work" folder.
        QVERIFY(asked->Folders.size() >= 6);
        const QString folder = QString::fromStdString(P("work"));
        for (const QString& opened : asked->Folders)
            QCOMPARE(opened, folder);
    }

    void importWindowNeedsADeviceAndListsTheFilesSlots()
    {
        Trigger("New2");
        Settle();
        // The new project has no device yet, so Import is refused with a message.
        Trigger("ImportSlotConfig1");
        QCOMPARE(prompts->records().back().text, QString("Please select a device first!"));

        form->Button50->click();
        // "Device 1" is the name the new project gives its added device.
        Select(IndexOf(0, "Device 1"));
        kvr::model::TDevice& device = *form->FProject->Model()->Device(0);
        const std::uint8_t dsp[] = {0x03, 0x50, 0, 0, 7, 2, 0, 0};
        // Slot 20 gets data only long enough to be extracted into device.kvf; clearing it
        // afterwards lets the import show that data coming back.
        device.SetSetupData(19, dsp);
        File(P("device.kvf"));
        Trigger("ExtractMPJ1");
        device.SetSetupData(19, {});

        // The import window's fields are set directly instead of going through the main form.
        ImportWin->FProject = form->FProject.get();
        ImportWin->FDeviceIndex = 0;
        File(P("device.kvf"));
        ImportWin->FormShow();
        // The file's slot list has 30 entries; entry 19 is the slot 20 data extracted above.
        QCOMPARE(ImportWin->CheckListBox1->count(), 30);
        QCOMPARE(ImportWin->CheckListBox1->item(19)->text(), QString("Slot 19 8Bytes, Type 848-7, DSP"));
        ImportWin->CheckListBox1->item(19)->setCheckState(Qt::Checked);
        // Cancel at the question leaves the slot empty; Ok imports the 8 bytes, shows a warning
        // and unchecks the entry.
        prompts->answer(Answer::Cancel);
        ImportWin->BitBtn1Click();
        QVERIFY(device.GetSetupData(19).empty());
        prompts->answer(Answer::Ok);
        ImportWin->BitBtn1Click();
        QCOMPARE(prompts->records().back().caption, QString("Warnung"));
        QCOMPARE(device.GetSetupData(19).size(), std::size_t{8});
        QCOMPARE(ImportWin->CheckListBox1->item(19)->checkState(), Qt::Unchecked);

        // No file chosen leaves the list empty.
        prompts->file(std::nullopt);
        ImportWin->FormShow();
        QCOMPARE(ImportWin->CheckListBox1->count(), 0);

        // With no device index the import is refused with the same message as from the main form.
        ImportWin->FDeviceIndex = -1;
        ImportWin->BitBtn1Click();
        QCOMPARE(prompts->records().back().text, QString("Please select a device first!"));
    }
};

KVR_QTEST_MAIN(ProjectFilesTest)
#include "projectfiles_qtest.moc"
