// The numbered-message dialog: buttons and their results, keys, caption and geometry.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>

#include "diagnostics/kvrinfoformat.h"
#include "platform/kvrmsgform.h"
#include "service/firmware/updatefile.h"
#include "support/qtestmain.h"

using kvr::platform::TKVRMsgForm;

// Drives TKVRMsgForm through Execute with a callback that runs once the dialog is shown, then
// checks the number Execute returns and what the callback recorded.
class MsgFormTest : public QObject {
    Q_OBJECT

    // Runs Execute and acts on the dialog once it is up.
    int Run(TKVRMsgForm& form, int kind, const std::string& text, unsigned code, const std::string& buttons,
            const std::function<void(TKVRMsgForm&)>& act)
    {
        // The connection is made before Execute so the handler is in place when Shown is sent.
        // Being single-shot, it drops itself after the first Shown, so act runs once per Run.
        connect(&form, &TKVRMsgForm::Shown, &form, [&] { act(form); }, Qt::SingleShotConnection);
        return form.Execute(kind, text, code, buttons);
    }

    // Finds a button by its exact text, ampersand included, as in "&Yes". It returns nullptr when
    // nothing matches; buttonsGiveTheirResults checks for that with QVERIFY, and the other callers
    // do not.
    static QPushButton* Button(TKVRMsgForm& form, const QString& caption)
    {
        for (QPushButton* b : form.ButtonList)
            if (b->text() == caption)
                return b;
        return nullptr;
    }

private slots:
    // Each letter of the string names one button, and an empty string yields a single "&OK"
    // button. The result is the number Execute returns for the button pressed, e.g. "ARC" with
    // "&Retry" pressed gives 4.
    void buttonsGiveTheirResults_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("empty is OK") << "" << "&OK" << 1;
        QTest::newRow("yes") << "YN" << "&Yes" << 6;
        QTest::newRow("no") << "YN" << "&No" << 7;
        QTest::newRow("abort") << "ARC" << "&Abort" << 3;
        QTest::newRow("retry") << "ARC" << "&Retry" << 4;
        QTest::newRow("cancel") << "ARC" << "&Cancel" << 2;
    }
    void buttonsGiveTheirResults()
    {
        QFETCH(QString, letters);
        QFETCH(QString, press);
        QFETCH(int, result);
        TKVRMsgForm form;
        // Kind 5, the text and the code stay fixed; only the letters and the button pressed change
        // between rows.
        const int answer = Run(form, 5, "Something failed", 0xA1000005, letters.toStdString(), [&](TKVRMsgForm& f) {
            QPushButton* b = Button(f, press);
            QVERIFY(b);
            b->click();
        });
        QCOMPARE(answer, result);
        // The check after Execute shows that ButtonList has been cleared by the time Execute
        // returns.
        QVERIFY(form.ButtonList.isEmpty()); // the buttons are gone after Execute
    }

    // A button's letter alone answers, as in the main window's boxes ("All modules updated!
    // Restart System?" among them); with Ctrl, or on no button, it does not.
    void aButtonsLetterAloneAnswers_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("result");
        // A "!" stands before the letter whose button is the default, as
        // enterTakesTheDefaultButton checks with "!YN". A pressed letter answers with its own
        // button, not the default.
        QTest::newRow("N is No") << "!YN" << int(Qt::Key_N) << int(Qt::NoModifier) << 7;
        QTest::newRow("Y is Yes") << "Y!N" << int(Qt::Key_Y) << int(Qt::NoModifier) << 6;
        QTest::newRow("R is Retry") << "ARC" << int(Qt::Key_R) << int(Qt::NoModifier) << 4;
        // With Ctrl the letter does nothing, so the Escape in the callback closes the dialog and
        // gives 2, the same result escapeCancelsEvenWithoutCancelButton expects.
        QTest::newRow("Ctrl+N is nothing") << "!YN" << int(Qt::Key_N) << int(Qt::ControlModifier) << 2;
        QTest::newRow("a letter of no button") << "!YN" << int(Qt::Key_C) << int(Qt::NoModifier) << 2;
    }
    void aButtonsLetterAloneAnswers()
    {
        QFETCH(QString, letters);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, result);
        TKVRMsgForm form;
        const int answer = Run(form, 3, "All modules updated!\nRestart System?", 0x6107001A, letters.toStdString(), [&](TKVRMsgForm& f) {
            QTest::keyClick(&f, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            // What the letter left open is closed as Escape closes it.
            if (f.isVisible())
                QTest::keyClick(&f, Qt::Key_Escape);
        });
        QCOMPARE(answer, result);
    }

    // The letters "YN" give no Cancel button, yet Escape still returns 2.
    void escapeCancelsEvenWithoutCancelButton()
    {
        TKVRMsgForm form;
        const int answer = Run(form, 3, "Go on?", 0x61000001, "YN", [](TKVRMsgForm& f) { QTest::keyClick(&f, Qt::Key_Escape); });
        QCOMPARE(answer, 2);
    }

    void enterTakesTheDefaultButton()
    {
        TKVRMsgForm form;
        bool wasDefault = false;
        // Both buttons are looked up before Return is pressed, while they still exist; Return then
        // gives Yes's 6.
        const int answer = Run(form, 3, "Go on?", 0x61000001, "!YN", [&](TKVRMsgForm& f) {
            wasDefault = Button(f, "&Yes")->isDefault() && !Button(f, "&No")->isDefault();
            QTest::keyClick(&f, Qt::Key_Return);
        });
        QVERIFY(wasDefault);
        QCOMPARE(answer, 6);
    }

    void kindSetsCaptionAndTooltipShowsTheCode()
    {
        TKVRMsgForm form;
        QString caption, tooltip;
        bool hasIcon = true;
        // 0x43000001 >> 29 is 2 (the top three bits of the code), so the kind passed is 2. The
        // checks below show that this kind gets the class name as caption and no icon, while the
        // tooltip gives the code in hex digits with no prefix.
        Run(form, 0x43000001 >> 29, "Odd kind", 0x43000001, "", [&](TKVRMsgForm& f) {
            caption = f.windowTitle();
            tooltip = f.Image->toolTip();
            hasIcon = !f.Image->pixmap().isNull();
            // An empty letter string gives exactly one button, so front() exists, and its click
            // closes the dialog.
            f.ButtonList.front()->click();
        });
        QCOMPARE(caption, QString("KVRMsgForm"));
        QCOMPARE(tooltip, QString("43000001"));
        QVERIFY(!hasIcon);

        // A second form is used so that kind 1 is checked on its own: its caption is "Warning" and
        // its pixmap is not empty.
        TKVRMsgForm warning;
        Run(warning, 1, "Careful", 0x21000001, "", [&](TKVRMsgForm& f) {
            caption = f.windowTitle();
            hasIcon = !f.Image->pixmap().isNull();
            f.ButtonList.front()->click();
        });
        QCOMPARE(caption, QString("Warning"));
        QVERIFY(hasIcon);
    }

    void geometryCentresTheButtonRow()
    {
        TKVRMsgForm form;
        QList<QRect> rects;
        QSize client;
        Run(form, 4, "Done & dusted", 0x81000001, "YNC", [&](TKVRMsgForm& f) {
            client = f.size();
            for (QPushButton* b : f.ButtonList)
                rects.push_back(b->geometry());
            // The "&" must reach the label as typed rather than being taken as a mnemonic.
            QCOMPARE(f.Label->text(), QString("Done & dusted"));
            QTest::keyClick(&f, Qt::Key_Escape);
        });
        // Three letters give three buttons. Each is 65 x 23 and the next starts 70 pixels on,
        // which leaves a 5-pixel gap, so the row spans 2 * 70 + 65 = 205 pixels.
        QCOMPARE(rects.size(), 3);
        QCOMPARE(rects[0].size(), QSize(65, 23));
        QCOMPARE(rects[1].left() - rects[0].left(), 70);
        const int rowWidth = rects[2].right() + 1 - rects[0].left();
        QCOMPARE(rowWidth, 205);
        // The row's middle must lie within one pixel of the client's middle; the one pixel allows
        // for integer halving of odd widths.
        QVERIFY(qAbs((rects[0].left() + rowWidth / 2) - client.width() / 2) <= 1);
        // QRect::bottom is one less than top plus height, hence the + 1: the row ends 10 pixels
        // above the client's lower edge.
        QCOMPARE(rects[0].bottom() + 1, client.height() - 10);
        // The window must be at least 3 * 70 + 65 = 275 pixels wide, wider than the three-button
        // row alone.
        QVERIFY(client.width() >= 3 * 70 + 65);
    }

    void linkStandsBelowTheTextAndCopyTakesTheWholeText()
    {
        TKVRMsgForm form;
        bool linkShown = false;
        int buttons = 0;
        QRect label, link;
        // The letters "OM" give only one button, as the count below checks; with this kind and
        // code the link label is shown.
        Run(form, 5, "Xfirst line", 0xA1000001, "OM", [&](TKVRMsgForm& f) {
            linkShown = f.IDLabel->isVisible();
            buttons = f.ButtonList.size();
            label = f.Label->geometry();
            link = f.IDLabel->geometry();
            QTest::keyClick(&f, Qt::Key_C, Qt::ControlModifier);
            f.ButtonList.front()->click();
        });
        QVERIFY(linkShown);
        QCOMPARE(buttons, 1);
        // The link starts on the pixel row right after the label's last one.
        QCOMPARE(link.top(), label.bottom() + 1);
        QCOMPARE(form.IDLabel->text(), QString("\nClick here to learn more about this message"));
        // Ctrl+C copies the message text exactly as given, without the link's words.
        QCOMPARE(QApplication::clipboard()->text(), QString("Xfirst line"));
    }

    // The program's texts set out in columns: each value after a tab stands under the values
    // above it, however long the words before it. Each value is replaced by a bar, so that the
    // rightmost ink of every row is a value's first column.
    void textsInColumnsLineUpTheirValues_data()
    {
        QTest::addColumn<QString>("text");
        const auto text = [](const std::string& Text) { return QString::fromStdString(Text); };
        // Each row takes a text that the program itself builds, so the check follows whatever
        // those functions produce.
        QTest::newRow("firmware question") << text(kvr::service::UpdateInfoText(1, "04.01.00.12", 1, 0x05140900));
        QTest::newRow("firmware question without the file's version") << text(kvr::service::UpdateInfoText(2, "unknown", 2, 0));
        QTest::newRow("help of the diagnostic output") << text(InfoFormatter->GetMessageText(0x81000004));
    }
    void textsInColumnsLineUpTheirValues()
    {
        QFETCH(QString, text);
        QStringList lines = text.split('\n');
        int tabbed = 0;
        for (QString& line : lines) {
            const qsizetype tab = line.lastIndexOf('\t');
            // Each line keeps everything up to and including its last tab, followed by a single
            // bar. A line with no tab becomes empty and leaves no ink; "a\tb", for example,
            // becomes "a\t|".
            line = tab < 0 ? QString() : line.left(tab + 1) + "|";
            tabbed += tab < 0 ? 0 : 1;
        }
        // One column can only show alignment if at least two lines are tabbed.
        QVERIFY(tabbed >= 2);
        TKVRMsgForm form;
        QSet<int> valueColumns;
        Run(form, 3, lines.join('\n').toStdString(), 0x61070016, "YN", [&](TKVRMsgForm& f) {
            // The label is drawn into an image and each pixel row is scanned from the right. The
            // first pixel with a gray value below 200 is that row's rightmost ink, which is the
            // left edge of the bar and so of the value.
            const QImage image = f.Label->grab().toImage();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = image.width() - 1; x >= 0; --x) {
                    if (qGray(image.pixel(x, y)) < 200) {
                        valueColumns.insert(x);
                        break;
                    }
                }
            }
            f.ButtonList.front()->click();
        });
        // Pixel rows with no ink add nothing, so the set holds exactly one x only when every bar
        // starts at the same column.
        QVERIFY2(valueColumns.size() == 1, qPrintable(QString("the values begin at %1 different places").arg(valueColumns.size())));
    }
};

KVR_QTEST_MAIN(MsgFormTest)
#include "msgform_qtest.moc"
