#pragma once
// What the checks of the rows a list shows chosen share: the sample project with rows in every
// list, opened in the main window with a clock that stands still, a user who answers every
// question by going ahead, the project's bytes to compare, the ways to a page and through the
// source windows a command brings up, and a server that hears two devices.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/qtmodelhost.h"
#include "commserver/fakecommserver.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "model/faderaccess.h"
#include "model/inserts.h"
#include "model/linkaccess.h"
#include "model/logicaccess.h"
#include "model/outputfunctions.h"
#include "model/potaccess.h"
#include "model/superoutputs.h"
#include "service/qtest/fakeserverhost.h"
#include "service/statusmsg.h"
#include "support/windowclick.h"
#include "sweep.h"

namespace kvr::app::test {

using Bytes = std::vector<std::uint8_t>;

// A user who goes ahead: every question answered Yes (or OK), every file choice cancelled. While
// Declining, questions are answered No: the sweep closes the project unsaved.
class GoAheadPrompter : public kvr::platform::Prompter {
public:
    bool Declining = false;
    kvr::platform::Answer messageBox(const QString&, const QString&, kvr::platform::Buttons Shown,
                                     kvr::platform::Icon) override
    {
        using kvr::platform::Answer;
        using kvr::platform::Buttons;
        if (Shown == Buttons::Ok || Shown == Buttons::OkCancel)
            return Declining ? Answer::Cancel : Answer::Ok;
        if (Shown == Buttons::AbortRetryIgnore)
            return Answer::Ignore;
        if (Shown == Buttons::RetryCancel)
            return Answer::Cancel;
        return Declining ? Answer::No : Answer::Yes;
    }
    void showMessage(const QString&) override {}
    std::optional<QString> inputQuery(const QString&, const QString&, const QString& Value) override { return Value; }
    std::optional<QString> openFileName(const kvr::platform::FileChoice&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const kvr::platform::FileChoice&) override { return std::nullopt; }
    std::optional<QString> selectFolder(const QString&, const QString&) override { return std::nullopt; }
};

// The clock stands still: a command run twice stamps the same change time both times.
class StillClock : public QtModelHost {
public:
    std::uint32_t CurrentTime() override { return 1700000000; }
};

// The sample project with two rows or more in each list the sample leaves empty, so that the
// row chosen is not the only one: outputs and GPIOs on a card of slot 2, four faders, and a
// row of every list a page edits, the first fixed processing with three functions, a global
// pool fed by the other device and a device link.
inline void WriteSample(const std::string& File)
{
    using namespace kvr::model;
    TProject project;
    QVERIFY(project.LoadFromDisk(KVR_APP_DATA "/studio.kvp", true) != 0);
    for (int d = 0; d < project.DeviceCount(); ++d) {
        TDevice& dev = *project.Device(d);
        dev.SetSetupData(1, frameio::test::IOCard(111, 1, 8, 4));
        auto header = dev.GetHeader();
        header[dh::FaderCount] = 4;
        dev.SetHeader(header, true);
        for (int twice = 0; twice < 2; ++twice) {
            AddFaderChannel(dev);
            AddOutputFunction(dev);
            AddFixedProcessing(dev);
            int sof = 0;
            TSOFRecord record;
            AddSOF(dev, sof, record);
            AddLogicFunction(dev);
            AddLogicDelay(dev);
            AddScript(dev);
            AddLevelDetect(dev);
        }
        TFixedProcessing processing;
        GetFixedProcessing(dev, 0, processing);
        for (const std::uint8_t code : {12, 10, 14}) // Limiter, EQ, Compressor
            processing.Functions.push_back({code, 0, {}});
        SetFixedProcessing(dev, 0, processing);
        TLogicFunction function;
        GetLogicFunction(dev, 0, function);
        function.Source[0] = 0xC000 | 1081; // GL1 and GL2, on
        function.Source[1] = 0xC000 | 1082;
        function.Head = static_cast<std::uint8_t>((function.Head & 0xC0) | 2);
        SetLogicFunction(dev, 0, &function);
        TSourceList list;
        GetSourceList(dev, 0, list);
        list.Count = 2;
        SetSourceList(dev, 0, list);
        for (int fader = 0; fader < 2; ++fader) {
            TFader record;
            GetFader(dev, fader, record);
            record.Count = 2;
            record.Chain[0] = 12; // Limiter, EQ
            record.Chain[1] = 10;
            SetFader(dev, fader, record);
        }
        TGlobalPoolRecord pool;
        InitGlobalPoolLine(pool);
        pool.SourceDevice = project.Device(1 - d)->GetDeviceID();
        AddPoolLine(pool);
        AddPoolLine(pool);
        SetGlobalPoolLines(dev, pool);
    }
    for (int twice = 0; twice < 2; ++twice) {
        TGlobalResource resource;
        AddGlobalResource(project, resource);
        AddGlobalResourceSubscriber(project, resource.ID, 0);
        AddGlobalResourceSubscriber(project, resource.ID, 1);
    }
    TDeviceLink link;
    link.SDev = 1;
    link.TDev = 2;
    AddDeviceLink(project, link);
    QVERIFY(project.SaveToDisk(File, false) != 0);
}

// Where a user presses a widget: a check box or radio button on its box (the rest of a wide
// one takes no click), any other widget in its middle.
inline QPoint PressPoint(QWidget* Widget)
{
    QStyleOptionButton option;
    option.initFrom(Widget);
    if (qobject_cast<QCheckBox*>(Widget) != nullptr)
        return Widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, Widget).center();
    if (qobject_cast<QRadioButton*>(Widget) != nullptr)
        return Widget->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, Widget).center();
    return Widget->rect().center();
}

// The sample (or what Write writes) opened in the main window, with the clock standing still.
inline void OpenSample(SweepWindow& Sweep, StillClock& Clock,
                       const std::function<void(const std::string&)>& Write = WriteSample)
{
    Sweep.Write = Write;
    Sweep.Host = &Clock;
    Sweep.Open();
}

// Client services over a fake server that hears two devices: a frame with three modules and a
// panel with one.
inline kvr::client::TClientServices FrameAndPanelServices()
{
    auto server = std::make_shared<kvr::commserver::FakeCommServer>();
    servicetest::Status frame;
    frame.IP = 0x7F5A0001; // 127.0.90.1
    frame.Modules = {{1001, 2, 0}, {1002, 3, 1}, {1003, 31, 0}};
    servicetest::Status panel;
    panel.Serial = 0x2345;
    panel.Name = "PANEL";
    panel.IP = 0x7F5A0002;
    panel.Modules = {{7, 4, 0}};
    server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg(frame), servicetest::StatusMsg(panel)}));
    return servicetest::FakeClientServices(server, std::make_shared<std::uint64_t>(1000));
}

// Closes the project unsaved and opens the copy Base of the sample as it was first opened.
inline void ReopenSample(SweepWindow& Sweep, GoAheadPrompter& Prompter, const QString& Base)
{
    Prompter.Declining = true;
    QVERIFY(Sweep.Form->CloseProject());
    Prompter.Declining = false;
    QFile::remove(QString::fromStdString(Sweep.File));
    QVERIFY(QFile::copy(Base, QString::fromStdString(Sweep.File)));
    QVERIFY(Sweep.Form->FileCommands().OpenRecent(Sweep.File));
    Settle(*Sweep.Form);
}

// The sample opened as OpenSample opens it, with a user who goes ahead, and opened again as it
// was first opened.
struct GoingAheadSample {
    StillClock Clock;
    SweepWindow Sweep;
    GoAheadPrompter* Prompter = nullptr;
    QString Base; // a copy of the file as opened

    void Open(const std::function<void(const std::string&)>& Write = WriteSample)
    {
        OpenSample(Sweep, Clock, Write);
        auto own = std::make_unique<GoAheadPrompter>();
        Prompter = own.get();
        kvr::platform::setPrompter(std::move(own));
        Base = QString::fromStdString(Sweep.File) + ".sample";
        QVERIFY(QFile::copy(QString::fromStdString(Sweep.File), Base));
    }
    void Reopen() { ReopenSample(Sweep, *Prompter, Base); }
};

// Shows the page of the node with these texts below the project.
inline void ShowNode(TCX4AppForm& Form, const QStringList& Texts)
{
    QTreeWidgetItem* item = Form.ProjectTree->topLevelItem(0);
    for (const QString& text : Texts) {
        QTreeWidgetItem* child = nullptr;
        for (int i = 0; item != nullptr && i < item->childCount(); ++i)
            if (item->child(i)->text(0) == text)
                child = item->child(i);
        item = child;
    }
    QVERIFY2(item != nullptr, qPrintable(Texts.join(" / ")));
    Form.ProjectTree->setCurrentItem(item);
    Settle(Form);
}

// The lists a user sees below Root: every visible item view, but the drop-down lists' own and
// the headers.
inline std::vector<QAbstractItemView*> VisibleLists(QWidget* Root)
{
    std::vector<QAbstractItemView*> out;
    for (QAbstractItemView* view : Root->findChildren<QAbstractItemView*>()) {
        bool inCombo = false;
        for (QObject* p = view; p != nullptr; p = p->parent())
            inCombo = inCombo || qobject_cast<QComboBox*>(p) != nullptr;
        if (view->isVisible() && !inCombo && view->model() != nullptr && qobject_cast<QHeaderView*>(view) == nullptr)
            out.push_back(view);
    }
    return out;
}

// What a user does to a control: clicks a button or box, types into a field, steps a drop-down
// list.
enum class ControlAct { Click, Type, Step };
struct ControlCommand {
    ControlAct What;
    QString Path; // the control's place in its window
    QString Name;
};

// The commands of the visible, enabled controls below Root (a radio button already chosen offers
// none).
inline std::vector<ControlCommand> ControlCommands(QWidget* Root)
{
    std::vector<ControlCommand> out;
    for (QWidget* w : Root->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        const QString path = FieldPath(w);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (qobject_cast<QRadioButton*>(w) == nullptr || !button->isChecked())
                out.push_back({ControlAct::Click, path, "\"" + button->text() + "\" " + w->objectName()});
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (!edit->isReadOnly() && qobject_cast<QComboBox*>(w->parentWidget()) == nullptr &&
                qobject_cast<QAbstractSpinBox*>(w->parentWidget()) == nullptr)
                out.push_back({ControlAct::Type, path, "typing in " + w->objectName()});
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->count() > 1)
                out.push_back({ControlAct::Step, path, "stepping " + w->objectName()});
        }
    }
    return out;
}

// Does it as the user does, through the window system.
inline void DoControlCommand(QWidget* Control, ControlAct What)
{
    using kvr::testsupport::ClickThroughWindow;
    using kvr::testsupport::KeyThroughWindow;
    switch (What) {
    case ControlAct::Click: ClickThroughWindow(Control, PressPoint(Control)); break;
    case ControlAct::Type:
        ClickThroughWindow(Control, Control->rect().center());
        KeyThroughWindow(Qt::Key_7);
        KeyThroughWindow(Qt::Key_Tab);
        break;
    case ControlAct::Step:
        Control->setFocus();
        KeyThroughWindow(Qt::Key_Down);
        break;
    }
}

inline Bytes ProjectBytes(TCX4AppForm& Form)
{
    kvr::model::TProject* project = Form.FProject ? Form.FProject->Model() : nullptr;
    if (project == nullptr)
        return {};
    Bytes out(project->Block().begin(), project->Block().end());
    for (int d = 0; d < project->DeviceCount(); ++d) {
        // The header's copy of the changed flag is written whenever something asks for the flag,
        // at a time of its own: brought up to date here, so that two runs compare alike.
        project->Device(d)->IsChanged();
        const Bytes image = project->Device(d)->GetAllData();
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

// Shows the page of the node at the place ("0.1.3", as NodeKey gives it), with the tabs of the
// name ("0.1.3 / Output Functions") chosen in turn.
inline void ShowPlace(TCX4AppForm& Form, const QString& Key)
{
    const QStringList parts = Key.split(" / ");
    QTreeWidgetItem* item = nullptr;
    Form.ProjectTree->expandAll();
    for (const QString& place : parts[0].split('.')) {
        const int i = place.toInt();
        item = item == nullptr ? Form.ProjectTree->topLevelItem(i) : item->child(i);
        QVERIFY(item != nullptr);
    }
    if (Form.ProjectTree->currentItem() != item) {
        Form.ProjectTree->setCurrentItem(item);
        Settle(Form);
    }
    QWidget* root = Form.centralWidget();
    for (int t = 1; t < parts.size(); ++t) {
        for (QWidget* w : OuterTabs(root)) {
            auto* widget = qobject_cast<QTabWidget*>(w);
            QTabBar* bar = widget != nullptr ? widget->tabBar() : qobject_cast<QTabBar*>(w);
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabText(i) == parts[t] && bar->currentIndex() != i) {
                    bar->setCurrentIndex(i);
                    Settle(Form);
                }
            if (widget != nullptr && widget->tabBar()->tabText(widget->currentIndex()) == parts[t])
                root = widget->currentWidget();
        }
    }
}

inline void HideSourceWindows()
{
    for (QWidget* w : {static_cast<QWidget*>(ResWindow), static_cast<QWidget*>(AudioResWin)})
        if (w != nullptr)
            w->hide();
}

// Assign in each source window a command brought up: the last node of its tree, which no target
// holds yet.
inline void AssignInSourceWindows(TCX4AppForm& Form)
{
    using kvr::testsupport::ClickThroughWindow;
    for (kvr::editors::SourceWindow* window :
         {static_cast<kvr::editors::SourceWindow*>(ResWindow), static_cast<kvr::editors::SourceWindow*>(AudioResWin)}) {
        if (window == nullptr || !window->isVisible())
            continue;
        QTreeWidget* tree = window->TreeView1;
        tree->expandAll();
        QTreeWidgetItem* last = tree->topLevelItem(tree->topLevelItemCount() - 1);
        while (last != nullptr && last->childCount() > 0)
            last = last->child(last->childCount() - 1);
        if (last != nullptr) {
            tree->scrollToItem(last);
            ClickThroughWindow(tree->viewport(), tree->visualItemRect(last).center());
        }
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == "Assign" && button->isEnabled() && button->isVisible())
                ClickThroughWindow(button, button->rect().center());
        Settle(Form);
        window->hide();
    }
}

} // namespace kvr::app::test
