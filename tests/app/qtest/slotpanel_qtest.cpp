// The DSP frame I/O page on a real frame: picture height with "Show GPIOs", the hover cursor and
// the wheel, which scrolls only once the table is the active control.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "../frameio/framefixture.h"
#include "app/frameio/slotpainter.h"
#include "app/frameio/slotpanel.h"
#include "controls/cellkeys.h"
#include "gfx/hidpi.h"
#include "gfx/qpaintercanvas.h"
#include "support/qtestmain.h"

using namespace kvr::app::frameio;
using namespace kvr::app::frameio::test;

class SlotPanelTest : public QObject {
    Q_OBJECT

    static void Wheel(TSlotPanel& panel, int delta)
    {
        QWidget* viewport = panel.SlotScrollBox->viewport();
        const QPointF at(100, 100);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }

private slots:
    void showsHoversAndScrolls()
    {
        FrameProject f;
        FillFullFrame(f);
        TSlotPanel panel;
        panel.resize(1000, 600);
        std::vector<std::string> log;
        panel.RefreshTimeChecked = [] { return true; };
        panel.LogMessage = [&log](const std::string& text, int level) { log.push_back(std::to_string(level) + text); };
        panel.ShowSlotPanel(&f.Project, f.Device, 255);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.SlotImage->height(), 50 + 16 * 95);
        QVERIFY(panel.ShowGPIOs->isVisible());
        QCOMPARE(log.size(), 2u);
        QVERIFY(log[0].rfind("2Frame Setup HeightComp: ", 0) == 0);
        QVERIFY(log[1].find("ms refreshtime") != std::string::npos);
        panel.SlotImage->grab().save("slotpanel.png");

        panel.ShowGPIOs->click();
        QCOMPARE(panel.SlotImage->height(), 50 + 16 * 71);

        QTest::mouseMove(panel.SlotImage, QPoint(400, 58));
        QCOMPARE(panel.SlotImage->cursor().shape(), Qt::IBeamCursor);
        QTest::mouseMove(panel.SlotImage, QPoint(100, 58));
        QCOMPARE(panel.SlotImage->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(panel.SlotImage, QPoint(150, 58));
        QCOMPARE(panel.SlotImage->cursor().shape(), Qt::ArrowCursor);

        QScrollBar* bar = panel.SlotScrollBox->verticalScrollBar();
        QVERIFY(bar->maximum() > 100);
        Wheel(panel, -120);
        QCOMPARE(bar->value(), 0);
        panel.activateWindow();
        QTest::mouseClick(panel.SlotImage, Qt::LeftButton, {}, QPoint(150, 58));
        QVERIFY(panel.SlotScrollBox->hasFocus());
        Wheel(panel, -120);
        QCOMPARE(bar->value(), 48);
        Wheel(panel, 120);
        QCOMPARE(bar->value(), 0);

        // The single-slot view of a MADI card has no "Show GPIOs".
        panel.ShowSlotPanel(&f.Project, f.Device, 9);
        QCOMPARE(panel.SlotImage->height(), 50 + 16 * 4);
        QVERIFY(!panel.ShowGPIOs->isVisible());

        // Hiding shrinks the picture.
        panel.hide();
        QCOMPARE(panel.SlotImage->height(), 20);

        // The fixture as a project file, to open in the program.
        QVERIFY(f.Project.SaveToDisk("frameio-demo.kvp", false) >= 0);
    }

    // On a screen scaled by a fraction the table shows as drawn at the screen's pixels, as
    // smooth as the controls beside it, not as the table drawn for an unscaled screen and
    // enlarged: what the widget paints at 1.5 is the table drawn at 1.5.
    void showsTheTableAtTheScreensScale()
    {
        FrameProject f;
        FillFullFrame(f);
        TSlotPanel panel;
        panel.resize(1000, 600);
        panel.ShowSlotPanel(&f.Project, f.Device, 255);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const qreal ratio = 1.5;
        const QSize size = panel.SlotImage->size();
        QImage shown = kvr::gfx::ScaledSurface(size.width(), size.height(), ratio, QImage::Format_RGB32);
        shown.fill(Qt::white);
        panel.SlotImage->render(&shown);
        QImage drawn = kvr::gfx::ScaledSurface(size.width(), size.height(), ratio, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            kvr::gfx::QPainterCanvas canvas(drawn);
            DrawSlotView(canvas, panel.View, {&f.Project, f.Device, f.Dev().GetHeader()});
        }
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differ += shown.pixel(x, y) != drawn.pixel(x, y) ? 1 : 0;
        if (differ != 0) {
            shown.save("slotpanel-shown-1.5.png");
            drawn.save("slotpanel-drawn-1.5.png");
        }
        QCOMPARE(differ, 0);
    }

    // The keys come to the table on slot 1's first cell, brought into view, not on the header's
    // "Set All" rows, which edit no cell by themselves.
    void keysStartOnTheFirstSlot()
    {
        FrameProject f;
        FillFullFrame(f);
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* panel = new TSlotPanel(&window);
        panel->RefreshTimeChecked = [] { return true; };
        panel->LogMessage = [](const std::string&, int) {};
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(panel);
        window.resize(1000, 400);
        panel->ShowSlotPanel(&f.Project, f.Device, 255);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QScrollBar* bar = panel->SlotScrollBox->verticalScrollBar();
        bar->setValue(bar->maximum());
        before->setFocus();
        for (int tab = 0; tab < 5 && QApplication::focusWidget() != panel->SlotScrollBox; ++tab)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel->SlotScrollBox));
        const kvr::controls::CellKeys* keys = kvr::controls::CellKeys::Of(panel->SlotScrollBox);
        QVERIFY(keys != nullptr);
        const QRect cell = keys->CurrentRect();
        QCOMPARE(cell.top(), panel->View.SlotTop(0));
        QVERIFY2(bar->value() <= cell.top(), "the first slot is scrolled into view");
    }

    // A click opens the editor its cell names; a card chosen goes into the device; labels are
    // typed row after row.
    void editsInPlace()
    {
        FrameProject f;
        TSlotPanel panel;
        panel.resize(1000, 600);
        panel.ShowSlotPanel(&f.Project, f.Device, 255);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.activateWindow();

        QTest::mouseMove(panel.SlotImage, QPoint(100, 58));
        QTest::mouseClick(panel.SlotImage, Qt::LeftButton, {}, QPoint(100, 58));
        QVERIFY(panel.SlotTypeSelector->isVisible());
        QCOMPARE(panel.SlotTypeSelector->currentIndex(), 0);
        QCOMPARE(panel.SlotTypeSelector->count(), 7);
        emit panel.SlotTypeSelector->activated(4);
        QVERIFY(!panel.SlotTypeSelector->isVisible());
        QCOMPARE(f.Dev().GetSetupData(0).size(), 228u);
        QCOMPARE(panel.SlotImage->height(), 50 + 16 * (12 + 29));

        QTest::mouseMove(panel.SlotImage, QPoint(400, 58));
        QTest::mouseClick(panel.SlotImage, Qt::LeftButton, {}, QPoint(400, 58));
        QVERIFY(panel.LabelEdit->isVisible());
        QCOMPARE(panel.LabelEdit->geometry(), QRect(331, 52, 118, 14));
        panel.LabelEdit->selectAll();
        QTest::keyClicks(panel.LabelEdit, "Mic 1");
        QTest::keyClick(panel.LabelEdit, Qt::Key_Return);
        QCOMPARE(f.Dev().GetSetupData(0)[4], 'M');
        QVERIFY(panel.LabelEdit->isVisible());
        QCOMPARE(panel.LabelEdit->geometry().top(), 68);
        const auto before = f.Dev().GetSetupData(0);
        QTest::keyClicks(panel.LabelEdit, "zzz");
        QTest::keyClick(panel.LabelEdit, Qt::Key_Escape);
        QVERIFY(!panel.LabelEdit->isVisible());
        QCOMPARE(f.Dev().GetSetupData(0), before);

        // A choice in an option box is written: the first stereo pair becomes two mono channels.
        QTest::mouseMove(panel.SlotImage, QPoint(300, 58));
        QTest::mouseClick(panel.SlotImage, Qt::LeftButton, {}, QPoint(300, 58));
        QVERIFY(panel.StereoBox->isVisible());
        QCOMPARE(panel.StereoBox->currentIndex(), 1);
        emit panel.StereoBox->activated(0);
        QVERIFY(!panel.StereoBox->isVisible());
        QCOMPARE(f.Dev().GetSetupData(0)[2], 5);

        const int dspTop = panel.View.SlotTop(9);
        QTest::mouseMove(panel.SlotImage, QPoint(100, dspTop + 4));
        QTest::mouseClick(panel.SlotImage, Qt::LeftButton, {}, QPoint(100, dspTop + 4));
        QVERIFY(panel.DSPTypeSelector->isVisible());
        QCOMPARE(panel.DSPTypeSelector->currentIndex(), 1);
        QCOMPARE(panel.DSPTypeSelector->width(), 165);
    }
};

KVR_QTEST_MAIN(SlotPanelTest)
#include "slotpanel_qtest.moc"
