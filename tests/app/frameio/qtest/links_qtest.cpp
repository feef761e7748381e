// The link selection dialog and the "Device links" page on a fixture project, offscreen: what
// the user sees in each pass, what a double click, Select, Escape and Delete do.
#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "../linkstudio.h"
#include "app/frameio/linkselectform.h"
#include "app/frameio/linksheet.h"
#include "controls/shownrow.h"
#include "platform/currentprompter.h"
#include "support/qtestmain.h"

using namespace kvr::app::frameio;
using kvr::model::MakeChannelID;

namespace {

// Collects the column-0 text of each top-level item in tree order, so a comparison with an
// expected list also checks the order in which devices are listed.
QStringList TopTexts(const QTreeWidget* Tree)
{
    QStringList out;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        out << Tree->topLevelItem(i)->text(0);
    return out;
}

// Searches every level for an item whose text is exactly Node, and returns the first one whose
// grandparent's text is Device. Items less than two levels deep never match, and the result is
// nullptr when nothing matches, so callers check it before use.
QTreeWidgetItem* Find(const QTreeWidget* Tree, const QString& Device, const QString& Node)
{
    for (QTreeWidgetItem* item : Tree->findItems(Node, Qt::MatchExactly | Qt::MatchRecursive))
        if (item->parent() && item->parent()->parent() && item->parent()->parent()->text(0) == Device)
            return item;
    return nullptr;
}

// Simulates a user's double click at the centre of Item; the single click first makes the item
// selected and current before the double-click event arrives.
void DoubleClick(QTreeWidget* Tree, QTreeWidgetItem* Item)
{
    // Scrolling comes first so that the rectangle taken next lies inside the viewport, where the
    // clicks can land.
    Tree->scrollToItem(Item);
    const QPoint at = Tree->visualItemRect(Item).center();
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Tree->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// init builds a fresh Studio fixture, dialog and scripted prompter for every test, and cleanup
// tears them down again, so no test sees another's choices or prompts.
class LinksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::Studio> s;
    // Holds a raw pointer into s through its Project field, so it must be destroyed before s.
    std::unique_ptr<TLinkSelectForm> form;
    // Non-owning: setPrompter takes the owning pointer, so this stays valid only until cleanup
    // clears the prompter. Tests check that its records stay empty.
    kvr::platform::ScriptedPrompter* prompts = nullptr;

    // Runs Steps inside the dialog's modal pass; answers what Choose answered.
    bool Pass(int Mode, LinkChoice& Choice, const std::function<void()>& Steps)
    {
        // Stays false if Choose returns without ever spinning the event loop that would run the
        // queued steps.
        bool ran = false;
        // A zero-delay timer fires only once Choose's modal loop processes events, so Steps runs
        // while the dialog is open. Using form as the context drops the call if the form is gone.
        QTimer::singleShot(0, form.get(), [&] {
            Steps();
            ran = true;
            if (form->isVisible()) // a step that left the dialog open: cancel it
                form->reject();
        });
        // Blocks until the dialog is accepted or rejected, and returns whether a choice was made.
        const bool chosen = form->Choose(Mode, Choice);
        // qFail is called directly because QFAIL expands to a bare return, which cannot compile in
        // a function returning bool.
        if (!ran)
            QTest::qFail("the dialog did not run its pass", __FILE__, __LINE__);
        return chosen;
    }

private slots:
    // The order matters: the fixture must exist before the form is pointed at its project, and the
    // scripted prompter is installed globally before any test step can prompt.
    void init()
    {
        s = std::make_unique<test::Studio>();
        form = std::make_unique<TLinkSelectForm>();
        form->Project = &s->Project;
        auto scripted = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompts = scripted.get();
        kvr::platform::setPrompter(std::move(scripted));
    }
    // The form goes first because it points into the fixture, then the global prompter is cleared,
    // and the fixture goes last.
    void cleanup()
    {
        form.reset();
        kvr::platform::setPrompter(nullptr);
        s.reset();
    }

    // A double click on a device node neither enables Select nor closes the dialog; a double click
    // on a channel node below it chooses that channel and ends the pass.
    void sourcePassChoosesAnOutputByDoubleClick()
    {
        LinkChoice choice;
        // Recorded inside the steps and verified after Pass, because a failing QVERIFY inside the
        // lambda would only return from the lambda.
        bool deviceNodeKeptItOpen = false;
        const bool chosen = Pass(lsSource, choice, [&] {
            QCOMPARE(form->windowTitle(), QString("Create device link"));
            QCOMPARE(form->GroupBox1->title(), QString("Select source"));
            QVERIFY(!form->RadioGroup1->isVisible());
            QCOMPARE(TopTexts(form->TreeView1), (QStringList{"A", "B"}));
            QVERIFY(!form->Button1->isEnabled());
            // Index 1 is device B, as the list check just above confirms.
            QTreeWidgetItem* device = form->TreeView1->topLevelItem(1);
            DoubleClick(form->TreeView1, device);
            QVERIFY(!form->Button1->isEnabled());
            deviceNodeKeptItOpen = form->isVisible();
            QTreeWidgetItem* right = Find(form->TreeView1, "B", "S Ch7 R");
            QVERIFY(right);
            DoubleClick(form->TreeView1, right);
        });
        QVERIFY(deviceNodeKeptItOpen);
        QVERIFY(chosen);
        QCOMPARE(choice.DeviceIndex, s->B);
        QCOMPARE(choice.SlotIndex, 0);
        QCOMPARE(choice.ChannelWord, MakeChannelID(0, 6, 0x2080));
        QCOMPARE(choice.LinkType, 0);
    }

    // Labels and names are stored in Windows-1252 and read so in the tree.
    void storedLabelsAndNamesReadAsTyped()
    {
        test::Bytes analog = test::IOCard(122, 0, 8, 0);
        const test::Bytes label = test::Label16("Ausgang \xFC");
        // Overwrites the label of entry 6: the record has a 4-byte head followed by 24-byte
        // entries, so the label starts at byte 4 + 24 * 6 = 148.
        std::copy(label.begin(), label.end(), analog.begin() + 4 + 24 * 6);
        JoinStereoEntry(analog, 6);
        s->Project.Device(s->B)->SetSetupData(0, analog);
        s->Project.Device(s->B)->SetName("Studio \xFC");
        LinkChoice choice;
        Pass(lsSource, choice, [&] {
            QCOMPARE(TopTexts(form->TreeView1), (QStringList{"A", "Studio \u00FC"}));
            // Looks the node up under the converted device name, so this checks both the device
            // text and the node text.
            QVERIFY(Find(form->TreeView1, "Studio \u00FC", "S Ausgang \u00FC L"));
        });
    }

    // With a MADI source the direction choice is offered and defaults to two-way; with an analog
    // source it is shown but locked on one-way.
    void destinationPassOffersTheDirectionForMadiOnly()
    {
        // The same object serves as the source handed to the dialog and, on success, is
        // overwritten with the destination, as the checks below show.
        LinkChoice madi{s->A, 9, 0x0A00, 2, 0};
        const bool chosen = Pass(lsDestination, madi, [&] {
            QCOMPARE(form->GroupBox1->title(), QString("Select destination"));
            QVERIFY(form->RadioGroup1->isVisible());
            QVERIFY(form->RadioGroup1->isEnabled());
            QVERIFY(form->Bi->isChecked());
            // Only B is offered, so the source's own device A is left out of the destination list.
            QCOMPARE(TopTexts(form->TreeView1), QStringList{"B"});
            QTreeWidgetItem* port = Find(form->TreeView1, "B", "MADI 2 in");
            // A single click is enough to select the port and enable Select; Select then accepts.
            form->TreeView1->scrollToItem(port);
            QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, form->TreeView1->visualItemRect(port).center());
            QVERIFY(form->Button1->isEnabled());
            form->Button1->click();
        });
        QVERIFY(chosen);
        QCOMPARE(madi.DeviceIndex, s->B);
        QCOMPARE(madi.SlotIndex, 19);
        QCOMPARE(madi.ChannelWord, 0x1401);
        // Direction 1 follows from the two-way button having been checked by default.
        QCOMPARE(madi.LinkDirection, 1);

        LinkChoice analog{s->A, 0, MakeChannelID(0, 4, 0x80), 0, 0};
        const bool escaped = Pass(lsDestination, analog, [&] {
            QVERIFY(form->RadioGroup1->isVisible());
            QVERIFY(!form->RadioGroup1->isEnabled());
            QVERIFY(form->Uni->isChecked());
            QCOMPARE(form->TreeView1->topLevelItem(0)->child(0)->text(0), QString("Slot 1 (KX730-122)"));
            // Escape rejects the dialog, so Choose returns false.
            QTest::keyClick(form.get(), Qt::Key_Escape);
        });
        QVERIFY(!escaped);
        // Neither the accepted pass nor the rejected one raised a prompt.
        QVERIFY(prompts->records().empty());
    }

    // Both direction captions stay whole side by side, in a dialog no wider than it may grow.
    void directionCaptionsFitTheDialog()
    {
        LinkChoice madi{s->A, 9, 0x0A00, 2, 0};
        Pass(lsDestination, madi, [&] {
            // Waiting for exposure lets the layout settle, so the widths measured below are the
            // final ones.
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->grab().save("linkselectform.png"); // to be looked at
            QVERIFY(form->width() <= form->maximumWidth());
            const QStyle* style = form->style();
            // The space a radio button needs besides its caption: the indicator plus the gap to
            // the label, taken from the button's own style.
            const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, form->Uni) +
                                  style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, form->Uni);
            for (QRadioButton* radio : {form->Uni, form->Bi}) {
                const int needed = radio->fontMetrics().horizontalAdvance(radio->text()) + indicator;
                QVERIFY2(radio->width() >= needed, qPrintable(QString("%1: %2 < %3 in a dialog %4 wide")
                                                                  .arg(radio->text())
                                                                  .arg(radio->width())
                                                                  .arg(needed)
                                                                  .arg(form->width())));
                // The radio's right edge must be at most the group box's right content edge.
                QVERIFY(radio->geometry().right() < form->RadioGroup1->contentsRect().right() + 1);
            }
        });
    }

    void deviceLinksPageAddsListsAndRemoves()
    {
        TLinkSheet sheet;
        test::ScriptedDialog dialog;
        // The sheet reaches its project and dialog only through these callbacks, so the test can
        // hand it the fixture and a scripted dialog.
        sheet.Project = [this] { return &s->Project; };
        sheet.Dialog = [&dialog]() -> LinkDialog* { return &dialog; };
        sheet.resize(700, 400);
        sheet.show();
        // An active window is needed for the later setFocus and Delete key to reach the list.
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        sheet.LinkSheetShow();
        QCOMPARE(sheet.LinkList->topLevelItemCount(), 0);

        // A two-way MADI link gives two rows; an analog link one more.
        dialog.Choices = {{s->A, 9, 0x0A00, 2, 0}, {s->B, 19, 0x1401, 2, 1}};
        sheet.Button1->click();
        dialog.Choices = {{s->A, 0, MakeChannelID(0, 4, 0x80), 0, 0}, {s->B, 0, MakeChannelID(0, 2, 0), 0, 0}};
        sheet.Button1->click();
        QCOMPARE(sheet.LinkList->topLevelItemCount(), 3);
        // Row 2 is the analog link, added after the two MADI rows.
        const QTreeWidgetItem* analog = sheet.LinkList->topLevelItem(2);
        const QStringList texts = {analog->text(0), analog->text(1), analog->text(2),
                                   analog->text(3), analog->text(4), analog->text(5)};
        QCOMPARE(texts, (QStringList{"A", "1", "6", "B", "1", "3"}));
        QCOMPARE(sheet.LinkList->topLevelItem(1)->text(2), QString("MADI 2"));

        // Showing the page keeps the selected row but waits for a new selection before Remove.
        kvr::controls::chooseRow(sheet.LinkList, 1);
        QVERIFY(sheet.Button61->isEnabled());
        // Re-listing the page keeps row 1 selected but disables Remove until a new selection is
        // made.
        sheet.LinkSheetShow();
        QVERIFY(!sheet.Button61->isEnabled());
        QVERIFY(sheet.LinkList->topLevelItem(1)->isSelected());

        // Delete removes the selected row; the selection stays on the same index.
        sheet.LinkList->setFocus();
        QVERIFY(sheet.LinkList->hasFocus());
        // Deletes row 1, so the former row 2 (the analog link, slot column "6") moves up to index
        // 1 and stays selected, and Remove is enabled again.
        QTest::keyClick(sheet.LinkList, Qt::Key_Delete);
        QCOMPARE(sheet.LinkList->topLevelItemCount(), 2);
        QCOMPARE(sheet.LinkList->topLevelItem(1)->text(2), QString("6"));
        QVERIFY(sheet.LinkList->topLevelItem(1)->isSelected());
        QVERIFY(sheet.Button61->isEnabled());

        // The popup offers Remove only with a selected row.
        QAction* remove7 = sheet.LinkPopUp->actions().at(1);
        // Emitting the signal runs the sheet's context-menu handler, which updates the action; the
        // popup is closed afterwards so later steps are not blocked.
        emit sheet.LinkList->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(remove7->isEnabled());
        sheet.LinkPopUp->close();
        // Removes the last selected row, leaving one row, no selection, and Remove disabled both
        // on the button and in the popup.
        sheet.Button61->click();
        QCOMPARE(sheet.LinkList->topLevelItemCount(), 1);
        QVERIFY(sheet.LinkList->selectedItems().isEmpty());
        QVERIFY(!sheet.Button61->isEnabled());
        emit sheet.LinkList->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(!remove7->isEnabled());
        sheet.LinkPopUp->close();
        QVERIFY(prompts->records().empty());
    }
};

KVR_QTEST_MAIN(LinksTest)
#include "links_qtest.moc"
