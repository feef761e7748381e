// Every place that sends a support mail, with no mail program to take it: one box, the one that
// says where the request was written, shown over the window that asked, also when the desktop's
// mail handler left another window of the program active; the request written where only the
// user may read it.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <functional>
#include <sys/stat.h>

#include "app/aboutform.h"
#include "diagnostics/kvrinfoformat.h"
#include "platform/currentprompter.h"
#include "platform/kvrmsgform.h"
#include "platform/supportmail.h"
#include "service/moduleinfo/moduleinfoform.h"
#include "support/qtestmain.h"

using kvr::platform::MailOpener;

namespace {

// One box caught while a command ran: its text and the widget it was shown over, which the test
// compares with the window that asked for the mail.
struct Box {
    QString Text;
    QWidget* Over = nullptr;
};

// The boxes shown while Command runs, each closed as it comes up.
std::vector<Box> BoxesDuring(const std::function<void()>& Command)
{
    // The timer fires only while an event loop runs, such as the one a modal box runs while it is
    // shown, so every box that Command opens is seen here; the timer is local and stops when
    // Command returns.
    std::vector<Box> boxes;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // The box's text may be rich text, so it is turned into plain text before the prefix
            // check on what the box says.
            boxes.push_back({QTextDocumentFragment::fromHtml(box->text()).toPlainText(), box->parentWidget()});
            // Closing the box ends its modal loop, so Command can go on; any further box is caught
            // on a later tick and counted, which is how two boxes would show up.
            box->done(QMessageBox::Ok);
        } else if (auto* message = qobject_cast<kvr::platform::TKVRMsgForm*>(modal)) {
            boxes.push_back({message->Label->text(), message->parentWidget()});
            message->done(1);
        }
    });
    poll.start(10);
    Command();
    return boxes;
}

// Returns the permission bits under 07777, or 0xFFFF when lstat fails, which matches neither 0600
// nor 0700; lstat does not follow a symbolic link, so a link gives its own mode.
unsigned ModeOf(const QString& Path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(Path).constData(), &info) == 0 ? info.st_mode & 07777 : 0xFFFFu;
}

} // namespace

class SupportMailTest : public QObject {
    Q_OBJECT

private slots:
    void everySenderTellsOnceOverTheWindowThatAsked()
    {
        QTemporaryDir data;
        // The request file should land under this temporary folder, which the path check below
        // depends on.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        kvr::platform::setPrompter(nullptr); // the program's own boxes
        InfoFormatter->SetMessagePresenter(kvr::platform::ShowKVRMessage);

        QWidget main;
        main.setWindowTitle("main window");
        main.resize(400, 300);
        QWidget maintenance;
        maintenance.setWindowTitle("maintenance window");
        maintenance.resize(400, 300);
        main.show();
        maintenance.show();
        QVERIFY(QTest::qWaitForWindowExposed(&maintenance));

        // The desktop's handler fails after it took the activation elsewhere.
        const auto failingAfterActivating = [](QWidget* Elsewhere) {
            const auto fail = [Elsewhere](const QString&) {
                Elsewhere->activateWindow();
                (void)QTest::qWaitForWindowActive(Elsewhere);
                return false;
            };
            return MailOpener{fail, fail};
        };

        struct Sender {
            const char* What;
            std::function<QWidget*()> Asking;     // the window the box belongs over
            std::function<std::vector<Box>()> Send;
        };
        // The windows are crossed: the about box belongs to main, but its failing handler
        // activates maintenance; the information window belongs to maintenance, but its handler
        // activates main.
        kvr::app::TAboutForm about(&main);
        about.Mail = failingAfterActivating(&maintenance);
        kvr::service::TModuleInfoForm info(&maintenance);
        info.Mail = failingAfterActivating(&main);
        info.ModuleInfoMemo->setPlainText("Module Information: 1001");
        const Sender senders[] = {
            {"the about box's mail address", [&] { return &main; },
             [&] {
                 about.show();
                 return BoxesDuring([&] { QTest::mouseClick(about.Label11, Qt::LeftButton); });
             }},
            {"Send As Mail of the information window", [&] { return &info; },
             [&] {
                 info.show();
                 info.activateWindow();
                 return BoxesDuring([&] { QTest::mouseClick(info.SendMailBtn, Qt::LeftButton); });
             }},
        };
        for (const Sender& sender : senders) {
            const std::vector<Box> boxes = sender.Send();
            QVERIFY2(boxes.size() == 1, qPrintable(QString("%1: %2 boxes").arg(sender.What).arg(boxes.size())));
            const Box& box = boxes.front();
            QVERIFY2(box.Over != nullptr && box.Over->window() == sender.Asking(),
                     qPrintable(QString("%1: over %2").arg(sender.What, box.Over ? box.Over->window()->windowTitle() : "nothing")));
            QVERIFY2(box.Text.startsWith("No mail program could be opened. The support request was written to \""),
                     qPrintable(box.Text));
            // Takes the path between the first two quotes: for a text ending in written to
            // "/d/r.eml", the result is /d/r.eml.
            const qsizetype from = box.Text.indexOf('"') + 1;
            const QString file = box.Text.mid(from, box.Text.indexOf('"', from) - from);
            QVERIFY2(file.startsWith(data.path() + "/") && file.endsWith(".eml"), qPrintable(file));
            // The file may be read only by its owner, and its folder may be entered only by the
            // owner.
            QCOMPARE(ModeOf(file), 0600u);
            QCOMPARE(ModeOf(QFileInfo(file).path()), 0700u);
        }
        // Puts back the global presenter and environment so that later tests see neither.
        InfoFormatter->SetMessagePresenter(nullptr);
        qunsetenv("XDG_DATA_HOME");
    }
};

KVR_QTEST_MAIN(SupportMailTest)
#include "supportmail_qtest.moc"
