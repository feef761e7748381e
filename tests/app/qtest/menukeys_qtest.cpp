// A keyboard user reaches every command of the main window's and the maintenance window's menus:
// F10 opens the first menu and the arrow keys the others, Alt and a menu's key opens that menu,
// an item's key runs its command (an item of the recent files, shown as stored, Down and Return).
// No two items of a menu share a key, and every caption reads as it did apart from its underlined
// key. The commands are counted, not run.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <map>

#include "app/appforms.h"
#include "app/filecommands.h"
#include "app/mainform.h"
#include "app/qtmodelhost.h"
#include "app/recent.h"
#include "client/kvrcommunicationclient.h"
#include "commserver/fakecommserver.h"
#include "model/modelhost.h"
#include "platform/currentprompter.h"
#include "platform/keyboardmenus.h"
#include "platform/settingsstore.h"
#include "service/maintenance/mtnform.h"
#include "service/qtest/fakeserverhost.h"
#include "support/qtestmain.h"

using namespace kvr::app;
using kvr::platform::AccessKeyOf;
using kvr::platform::PlainCaption;

namespace {

void CloseMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
}

} // namespace

class MenuKeysTest : public QObject {
    Q_OBJECT

    QtModelHost host;
    std::map<QAction*, int> runs;
    std::map<QAction*, QString> captions; // as built, before a menu's first opening gave keys
    QStringList faults;
    int commands = 0;

    // The commands of a menu bar's visible menus, submenus within.
    static int CommandsUnder(const QList<QAction*>& Items)
    {
        int count = 0;
        for (QAction* a : Items)
            if (a->isVisible() && !a->isSeparator())
                count += a->menu() != nullptr ? CommandsUnder(a->menu()->actions()) : 1;
        return count;
    }

    // Counts an item's command in place of running it.
    void CountCommands(QWidget* Window)
    {
        for (QAction* a : Window->findChildren<QAction*>()) {
            captions[a] = a->text();
            QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this, a] { ++runs[a]; });
        }
    }

    // The keys of a menu's visible items: each its own, its caption as built.
    void CheckKeys(QWidget* Menu, const QString& Path)
    {
        auto* menu = qobject_cast<QMenu*>(Menu);
        if (menu != nullptr && kvr::platform::KeepsCaptions(menu)) {
            for (QAction* a : Menu->actions())
                if (captions.count(a) != 0 && a->text() != captions[a])
                    faults << Path + " > " + a->text() + ": caption was " + captions[a];
            return;
        }
        std::map<QChar, QString> seen;
        for (QAction* a : Menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QChar key = AccessKeyOf(a->text());
            if (key.isNull())
                faults << Path + " > " + a->text() + ": no key";
            else if (seen.count(key) != 0)
                faults << Path + " > " + a->text() + ": key " + key + " of " + seen[key] + " too";
            seen[key] = a->text();
            if (captions.count(a) != 0 && PlainCaption(a->text()) != PlainCaption(captions[a]))
                faults << Path + " > " + a->text() + ": caption was " + captions[a];
        }
    }

    // Opens the menu of Keys from a window with no menu open: Alt and the first key, then the others.
    QWidget* Open(QWidget* Window, const QList<QChar>& Keys)
    {
        CloseMenus();
        QTest::keyClick(Window, Qt::Key(Keys.front().toUpper().unicode()), Qt::AltModifier);
        for (qsizetype i = 1; i < Keys.size(); ++i) {
            if (QApplication::activePopupWidget() == nullptr)
                return nullptr;
            QTest::keyClick(QApplication::activePopupWidget(), Keys[i].toLatin1());
        }
        return QApplication::activePopupWidget();
    }

    // Every item of the menu that Keys open, submenus within; the menu's keys are given as it
    // first opens.
    void Walk(QWidget* Window, QMenu* Menu, const QList<QChar>& Keys, const QString& Path)
    {
        Menu->menuAction()->setEnabled(true);
        if (Open(Window, Keys) != Menu) {
            faults << Path + ": its keys do not open it";
            return;
        }
        CheckKeys(Menu, Path);
        CloseMenus();
        for (QAction* a : Menu->actions()) {
            if (!a->isSeparator() && a->isVisible() && kvr::platform::KeepsCaptions(Menu)) {
                ArrowTo(Window, Menu, Keys, a, Path + " > " + a->text());
                continue;
            }
            if (a->isSeparator() || !a->isVisible() || AccessKeyOf(a->text()).isNull())
                continue;
            a->setEnabled(true); // every command is reachable when it is enabled
            const QString path = Path + " > " + PlainCaption(a->text());
            const QList<QChar> keys = Keys + QList<QChar>{AccessKeyOf(a->text())};
            if (QMenu* sub = a->menu()) {
                Walk(Window, sub, keys, path);
                continue;
            }
            if (Open(Window, Keys) != Menu) {
                faults << Path + ": its keys do not open it";
                return;
            }
            const int before = runs[a];
            QTest::keyClick(QApplication::activePopupWidget(), keys.back().toLatin1());
            ++commands;
            if (runs[a] != before + 1)
                faults << path + ": its key does not run it";
            CloseMenus();
        }
    }

    // An item of a menu that keeps its captions (stored file names): Down until it is the
    // menu's active item, then Return runs it.
    void ArrowTo(QWidget* Window, QMenu* Menu, const QList<QChar>& Keys, QAction* Item, const QString& Path)
    {
        Item->setEnabled(true);
        if (Open(Window, Keys) != Menu) {
            faults << Path + ": its menu's keys do not open it";
            return;
        }
        for (qsizetype i = 0; i < Menu->actions().size() && Menu->activeAction() != Item; ++i)
            QTest::keyClick(Menu, Qt::Key_Down);
        const int before = runs[Item];
        if (Menu->activeAction() == Item)
            QTest::keyClick(Menu, Qt::Key_Return);
        ++commands;
        if (runs[Item] != before + 1)
            faults << Path + ": Down and Return do not run it";
        CloseMenus();
    }

    void CheckWindow(QWidget* Window, QMenuBar* Bar, const QString& Name)
    {
        Window->show();
        Window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Window));
        CountCommands(Window); // the recent files' items are made as the window is shown
        CheckKeys(Bar, Name);
        QList<QMenu*> menus;
        for (QAction* a : Bar->actions())
            if (a->isVisible() && a->isEnabled() && a->menu() != nullptr)
                menus << a->menu();
        QVERIFY(!menus.isEmpty());

        // F10 opens the first menu; Right moves on to each of the others that can open.
        CloseMenus();
        QTest::keyClick(Window, Qt::Key_F10);
        for (qsizetype i = 0; i < menus.size(); ++i) {
            if (QApplication::activePopupWidget() != menus[i]) {
                faults << Name + ": F10 and Right do not reach " + PlainCaption(menus[i]->title());
                break;
            }
            if (i + 1 < menus.size())
                QTest::keyClick(menus[i], Qt::Key_Right);
        }
        CloseMenus();

        for (QAction* a : Bar->actions()) {
            const QChar key = AccessKeyOf(a->text());
            if (a->isVisible() && a->menu() != nullptr && !key.isNull())
                Walk(Window, a->menu(), {key}, Name + " > " + PlainCaption(a->text()));
        }
        CloseMenus();
    }

private slots:
    void init()
    {
        auto store = std::make_unique<kvr::platform::MemorySettingsStore>();
        // Service access shows the service commands too; a recent file fills its menu.
        store->writeString(kvr::platform::DefinitionKey, "Kolm", "KOLM");
        store->writeString(RecentKey, TRecent::ValueName(9), "/projects/studio & co.kvp");
        kvr::platform::setSettingsStore(std::move(store));
        kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
        kvr::model::SetModelHost(&host);
        runs.clear();
        captions.clear();
        faults.clear();
        commands = 0;
    }
    void cleanup()
    {
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
    }

    void everyMainWindowCommandIsReachedByItsKeys()
    {
        TCX4AppForm* form = CreateApplicationForms();
        CheckWindow(form, form->menuBar(), "main window");
        QCOMPARE(commands, CommandsUnder(form->menuBar()->actions()));
        QVERIFY(commands >= 20);
        if (!faults.isEmpty())
            qWarning().noquote() << faults.join('\n');
        QCOMPARE(faults.size(), 0);
    }

    void everyMaintenanceCommandIsReachedByItsKeys()
    {
        CreateApplicationForms();
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        MtnForm->SetCommunicationClient(
            std::make_unique<TKVRCommunicationClient>(nullptr, servicetest::FakeClientServices(server, std::make_shared<std::uint64_t>(1000))),
            {});
        CheckWindow(MtnForm, MtnForm->ModulesMainMenu, "maintenance window");
        QCOMPARE(commands, CommandsUnder(MtnForm->ModulesMainMenu->actions()));
        QVERIFY(commands >= 20);
        if (!faults.isEmpty())
            qWarning().noquote() << faults.join('\n');
        QCOMPARE(faults.size(), 0);
    }
};

KVR_QTEST_MAIN(MenuKeysTest)
#include "menukeys_qtest.moc"
