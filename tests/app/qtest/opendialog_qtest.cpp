// The open dialog of every command that opens a file the user names: a name it cannot follow (a
// loop of symbolic links, a link to nothing) is handed on to the command, which says why the
// file cannot be opened, instead of being called "not found" in the dialog; a name that is not
// there at all is refused in the dialog, where it can be typed again.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "platform/prompter.h"
#include "support/qtestmain.h"

namespace fs = std::filesystem;

class OpenDialogTest : public QObject {
    Q_OBJECT

private slots:
    void aNameThatCannotBeFollowedIsHandedOn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("handedOn");
        QTest::newRow("a project file") << "studio.kvp" << true;
        QTest::newRow("a loop of symbolic links") << "loop.kvp" << true;
        QTest::newRow("a symbolic link to nothing") << "dangling.kvp" << true;
        QTest::newRow("a name that is not there") << "missing.kvp" << false;
    }
    void aNameThatCannotBeFollowedIsHandedOn()
    {
        QFETCH(QString, name);
        QFETCH(bool, handedOn);
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        std::ofstream(folder / "studio.kvp") << "x";
        fs::create_symlink("loop.kvp", folder / "loop.kvp");
        fs::create_symlink("gone.kvp", folder / "dangling.kvp");

        QStringList refusals;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
            // What the dialog says instead of closing is looked at and closed; then the dialog.
            QTimer::singleShot(0, dialog, [&, dialog] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    refusals << box->text();
                    box->done(QMessageBox::Ok);
                }
                if (dialog->isVisible())
                    dialog->reject();
            });
            static_cast<QDialog*>(dialog)->accept(); // as the dialog's Open button does
        });
        kvr::platform::QtPrompter prompts;
        const auto chosen = prompts.openFileName({"Open", "KVR KX7300 Project|*.kvp", "kvp", dir.path(), {}});
        if (handedOn) {
            QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join('\n')));
            QVERIFY(chosen.has_value());
            QCOMPARE(QFileInfo(*chosen).fileName(), name);
        } else {
            QVERIFY(!chosen.has_value());
            QCOMPARE(refusals.size(), 1);
            QVERIFY2(refusals.front().contains("not found"), qPrintable(refusals.front()));
        }
    }
};

KVR_QTEST_MAIN(OpenDialogTest)
#include "opendialog_qtest.moc"
