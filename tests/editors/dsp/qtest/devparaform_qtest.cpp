// The options dialog of a DSP function: the type's panel, knobs that update their texts, and
// "Ok", "Cancel" and Escape.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "controls/kvrpoti3.h"
#include "editors/dsp/devparaform.h"
#include "support/qtestmain.h"

using namespace kvr::editors;
using kvr::controls::TKVRPoti3;

// QtTest suite driving TDevParaForm through its widgets: each test sets DSPFunctionType and
// Parameters, calls FormShow to build the panel, then uses keys and clicks.
class DevParaFormTest : public QObject {
    Q_OBJECT

    static QString TextOf(const TDevParaForm& form, const char* name)
    {
        const auto* label = form.findChild<QLabel*>(name);
        return label ? label->text() : QString("<none>");
    }

    // The dialog opened on a type with its first parameter word.
    static void Show(TDevParaForm& form, int type, std::uint32_t word)
    {
        // Type and words must be set before FormShow, which builds the panel from them.
        form.DSPFunctionType = type;
        form.Parameters = {word};
        form.FormShow();
        form.show();
        // Waiting for exposure gives labels their real geometry, which the width checks below rely
        // on.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
    }

private slots:
    void opensOnTheTypesPanelAndKnobsUpdateTheirText()
    {
        TDevParaForm form;
        form.DSPFunctionType = 10;
        // Frequency 1010 with quality 10 at bit 15; the form opens at the table entry 1120 (index
        // 34), as the codec does.
        form.Parameters = {1010 | (10u << 15)};
        form.FormShow();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.findChild<QWidget*>("EQPanel") != nullptr);
        QCOMPARE(TextOf(form, "PanelTitle"), QString("Equalizer"));
        QCOMPARE(TextOf(form, "EQFreqPotiText"), QString("1120 Hz"));
        auto* knob = form.findChild<TKVRPoti3*>("EQFreqPoti");
        QVERIFY(knob != nullptr);
        QCOMPARE(knob->Position(), 34);
        knob->setFocus();
        QTest::keyClick(knob, Qt::Key_Right);
        QCOMPARE(knob->Position(), 35);
        QCOMPARE(TextOf(form, "EQFreqPotiText"), QString("1250 Hz"));
        // A key on the knob writes straight into the codec's words, not only the label.
        QCOMPARE(form.Codec().Words()[0] & 0x7FFF, 1250u);

        // Notch hides the gain group.
        auto* type = form.findChild<QComboBox*>("EQTypeBox");
        QVERIFY(type != nullptr);
        auto* gain = form.findChild<TKVRPoti3*>("EQGainPoti");
        QVERIFY(gain->isVisible());
        type->setFocus();
        // Down selects index 1, "Notch", which hides the gain knob but keeps quality.
        QTest::keyClick(type, Qt::Key_Down); // "Notch"
        QCOMPARE(type->currentIndex(), 1);
        QVERIFY(!gain->isVisible());
        QVERIFY(form.findChild<TKVRPoti3*>("EQQPoti")->isVisible());

        // Another type replaces the panel.
        form.DSPFunctionType = 15;
        form.FormShow();
        QVERIFY(form.findChild<QWidget*>("EQPanel") == nullptr);
        QCOMPARE(TextOf(form, "NoOptText"), QString("This DSP-function has no options."));
    }

    void okHandsBackTheWordsCancelAndEscapeDoNot()
    {
        TDevParaForm form;
        const DspWords stored{0x10000000 | 1010, 0xABCDEF};
        // The same form is reused for all three ways; Parameters is reset before each pass.
        for (const int how : {0, 1, 2}) { // Ok, Cancel, Escape
            form.DSPFunctionType = 10;
            form.Parameters = stored;
            // A zero-delay timer runs inside ShowModal's event loop, so it can edit and close the
            // dialog.
            QTimer::singleShot(0, &form, [&form, how] {
                auto* knob = form.findChild<TKVRPoti3*>("EQGainPoti");
                knob->setFocus();
                QTest::keyClick(knob, Qt::Key_PageUp);
                if (how == 0)
                    form.findChild<QPushButton*>("OkButton")->click();
                else if (how == 1)
                    form.findChild<QPushButton*>("CancelButton")->click();
                else
                    QTest::keyClick(&form, Qt::Key_Escape);
            });
            const int result = form.ShowModal();
            if (how == 0) {
                // Ok returns 1 and hands back the normalised words plus the gain raised by 10 at
                // bit 20. Word 1, which no control edits, is returned unchanged.
                QCOMPARE(result, 1);
                // Normalised (1010 Hz to 1120, quality 0 to 1) and the gain turned by 10.
                QCOMPARE(form.Parameters[0], 0x10000000u | 1120u | (1u << 15) | (10u << 20));
                QCOMPARE(form.Parameters[1], 0xABCDEFu);
            } else {
                // Cancel and Escape return 2 and leave Parameters exactly as given.
                QCOMPARE(result, 2);
                QCOMPARE(form.Parameters, stored);
            }
        }
    }

    // The form previews keys: Escape cancels it whatever control has the focus, and Return
    // answers the default "Ok" (a knob takes the arrows and page keys, not Return).
    void escapeCancelsAndReturnOksFromAnyFocusedControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        // Each control is tried with both keys, so a widget that swallows one of them fails its
        // own row.
        for (const char* control : {"EQGainPoti", "EQTypeBox", "EQOnBox", "OkButton"}) {
            QTest::addRow("Escape on %s", control) << control << int(Qt::Key_Escape) << 2;
            QTest::addRow("Return on %s", control) << control << int(Qt::Key_Return) << 1;
        }
    }
    void escapeCancelsAndReturnOksFromAnyFocusedControl()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, result);
        TDevParaForm form;
        const DspWords stored{0x10000000 | 1120 | (1u << 15), 0xABCDEF};
        form.DSPFunctionType = 10;
        form.Parameters = stored;
        bool focused = false;
        bool closedByKey = false;
        QTimer::singleShot(0, &form, [&] {
            // The form must be active for keys sent to the focused widget to reach it.
            form.activateWindow();
            [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&form);
            auto* widget = form.findChild<QWidget*>(control);
            widget->setFocus();
            focused = QApplication::focusWidget() == widget;
            // A knob is turned first, so Escape is checked to discard a real edit.
            if (auto* knob = dynamic_cast<TKVRPoti3*>(widget))
                QTest::keyClick(knob, Qt::Key_PageUp);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            closedByKey = !form.isVisible();
            // Stops the modal loop so the test cannot hang; closedByKey then reports the failure.
            if (!closedByKey) // ends the modal loop whatever the key did
                form.done(0);
        });
        QCOMPARE(form.ShowModal(), result);
        QVERIFY(focused);
        QVERIFY(closedByKey);
        if (result == 2)
            QCOMPARE(form.Parameters, stored);
    }

    // Texts as the dialog words them.
    void valueTextsAreWordedAndWhole_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("word");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        // Each row checks the label's text and that its width shows the text whole.
        QTest::newRow("limiter threshold") << 12 << 0x00000A05u << "TLimLevelPoti" << "5dB int";
        QTest::newRow("transient limiter threshold") << 30 << 0x00000AFBu << "TLimLevelPoti" << "-5dB int";
        QTest::newRow("sine level") << 31 << (0x1F9Cu << 16 | 1633u) << "SineGainPoti" << "-10 dB int";
    }
    void valueTextsAreWordedAndWhole()
    {
        QFETCH(int, type);
        QFETCH(uint, word);
        QFETCH(QString, control);
        QFETCH(QString, text);
        TDevParaForm form;
        Show(form, type, word);
        auto* label = form.findChild<QLabel*>(control + "Text");
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), text);
        QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(text),
                 qPrintable(QString("%1 wide for %2").arg(label->contentsRect().width()).arg(text)));
    }

    // The DTMF table chosen after the third table: its widest text still fits.
    void dtmfTextWholeAfterChoosingTheTable()
    {
        TDevParaForm form;
        // Opens on 32 Hz, a frequency only the third table offers, so the selector starts there.
        Show(form, 31, 32);
        auto* dtmf = form.findChild<QWidget*>("FTableSelect1");
        QVERIFY(dtmf != nullptr);
        // A click near the left edge hits the radio's indicator to choose the DTMF table; End
        // moves the knob to its last entry.
        QTest::mouseClick(dtmf, Qt::LeftButton, {}, QPoint(5, dtmf->height() / 2));
        auto* knob = form.findChild<TKVRPoti3*>("SineFreqPoti");
        knob->setFocus();
        QTest::keyClick(knob, Qt::Key_End);
        QApplication::processEvents();
        auto* label = form.findChild<QLabel*>("SineFreqPotiText");
        // "1633 Hz (Column 4)" is the longest DTMF text, so it must fit the label.
        QCOMPARE(label->text(), QString("1633 Hz (Column 4)"));
        QVERIFY(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()));
    }

    void sineTableSelectorMovesTheKnobsRange()
    {
        TDevParaForm form;
        // 941 opens in the DTMF table at index 3, with a knob range of 0 to 7.
        Show(form, 31, 941);
        QCOMPARE(TextOf(form, "SineFreqPotiText"), QString("941 Hz (Row 4)"));
        auto* knob = form.findChild<TKVRPoti3*>("SineFreqPoti");
        QCOMPARE(knob->Max(), 7);
        auto* third = form.findChild<QWidget*>("FTableSelect0");
        QVERIFY(third != nullptr);
        // Choosing the third table widens the range to 60, and the knob's index 3 there reads 32
        // Hz.
        QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(5, third->height() / 2));
        QCOMPARE(knob->Max(), 60);
        QCOMPARE(TextOf(form, "SineFreqPotiText"), QString("32 Hz"));
    }

    // The band tabs choose the band the knobs show, however the tab changes: the arrow keys on
    // the focused bar, as a click would.
    void bandTabsFollowTheKeys()
    {
        TDevParaForm form;
        form.DSPFunctionType = 34;
        // Type 34 keeps one band per word; the gain knob shows that word's low byte, so bands 0 to
        // 2 show 10, 50 and 90.
        form.Parameters = {10, 50, 90};
        form.FormShow();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* bands = form.findChild<QTabBar*>("SUBand");
        auto* gain = form.findChild<TKVRPoti3*>("SUGainPot");
        QVERIFY(bands != nullptr && gain != nullptr);
        QCOMPARE(gain->Position(), 10);
        bands->setFocus();
        // Arrow keys on the focused tab bar switch band exactly as a click would, reloading the
        // gain knob each time.
        QTest::keyClick(bands, Qt::Key_Right);
        QCOMPARE(bands->currentIndex(), 1);
        QCOMPARE(gain->Position(), 50);
        QTest::keyClick(bands, Qt::Key_Right);
        QCOMPARE(gain->Position(), 90);
        QTest::keyClick(bands, Qt::Key_Left);
        QCOMPARE(gain->Position(), 50);
    }
};

KVR_QTEST_MAIN(DevParaFormTest)
#include "devparaform_qtest.moc"
