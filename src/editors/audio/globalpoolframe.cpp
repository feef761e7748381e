/*
 * Qt panel that edits one device's global pool through GlobalPoolEditor. Each user action builds a
 * new GlobalPoolEditor on the host's project, applies one change and, if that succeeds, calls
 * Changed, which rebuilds the view through Refresh. Refresh fills the source device box and the
 * lines list, then LinesSelectItem fills the input and reserve boxes for the shown row. The push
 * buttons trigger the matching actions and copy their enabled state, so the context menu, the
 * Delete key and the buttons all share one handler per action.
 */
#include "editors/audio/globalpoolframe.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/focushandover.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "editors/audio/audiotabpage.h"
#include "editors/common/editorhost.h"
#include "editors/audio/globalpool.h"
#include "model/project.h"
#include "platform/text1252.h"

namespace kvr::editors {

namespace {
// The editor's strings are CP-1252 bytes, so every text shown goes through this conversion.
QString Cp1252Text(const std::string& Text) { return platform::fromCp1252(Text); }
} // namespace

TGlobalPoolFrame::TGlobalPoolFrame(EditorHost& Host, QWidget* Owner, int DeviceIndex)
    : QWidget(Owner), FHost(Host), FDeviceIndex(DeviceIndex)
{
    setObjectName("GlobalPoolFrame");
    auto* layout = new QVBoxLayout(this);
    auto* linesGroup = new QGroupBox("Global Pool Lines", this);
    auto* linesLayout = new QVBoxLayout(linesGroup);
    auto* source = new QHBoxLayout;
    source->addWidget(new QLabel("Line Source Device", linesGroup));
    SourceDevBox = new QComboBox(linesGroup);
    SourceDevBox->setObjectName("SourceDevBox");
    SourceDevBox->setMinimumWidth(200);
    source->addWidget(SourceDevBox);
    source->addStretch();
    linesLayout->addLayout(source);
    Lines = new QTreeWidget(linesGroup);
    Lines->setObjectName("Lines");
    Lines->setRootIsDecorated(false);
    Lines->setHeaderLabels({"#", "Line", "Local Input", "Remote Output", "Reserved for"});
    controls::fitColumns(*Lines, {30, 160, 120, 120, 100});
    Lines->setSelectionMode(QAbstractItemView::SingleSelection);
    // With ActionsContextMenu, the two actions added to Lines below become the list's right-click
    // menu.
    Lines->setContextMenuPolicy(Qt::ActionsContextMenu);
    linesLayout->addWidget(Lines, 1);
    layout->addWidget(linesGroup, 1);

    auto* options = new QGroupBox("Line Options", this);
    auto* optionLayout = new QGridLayout(options);
    InputBox = new QComboBox(options);
    InputBox->setObjectName("InputBox");
    InputBox->setMinimumWidth(200);
    ReserveLineBox = new QComboBox(options);
    ReserveLineBox->setObjectName("ReserveLineBox");
    optionLayout->addWidget(new QLabel("Local Input", options), 0, 0);
    optionLayout->addWidget(InputBox, 0, 1);
    optionLayout->addWidget(new QLabel("Reserve for", options), 1, 0);
    optionLayout->addWidget(ReserveLineBox, 1, 1);
    AddLineButton = new QPushButton("Add Line", options);
    RemoveLineButton = new QPushButton("Remove Line", options);
    optionLayout->addWidget(AddLineButton, 0, 2);
    optionLayout->addWidget(RemoveLineButton, 1, 2);
    optionLayout->setColumnStretch(3, 1);
    layout->addWidget(options);

    AddLine = new QAction("Add Line", Lines);
    RemoveLine = new QAction("Remove Line", Lines);
    RemoveLine->setShortcut(QKeySequence(Qt::Key_Delete));
    // WidgetShortcut makes Delete remove a line only while the lines list has focus.
    RemoveLine->setShortcutContext(Qt::WidgetShortcut);
    Lines->addAction(AddLine);
    Lines->addAction(RemoveLine);
    // The buttons trigger the actions rather than calling the editor, so each path runs the same
    // triggered handler.
    connect(AddLineButton, &QPushButton::clicked, AddLine, &QAction::trigger);
    connect(RemoveLineButton, &QPushButton::clicked, RemoveLine, &QAction::trigger);
    connect(AddLine, &QAction::changed, this, [this] { AddLineButton->setEnabled(AddLine->isEnabled()); });
    // "Add Line" at the last line leaves the keys on the lines, not on "Remove Line".
    controls::handFocusOnDisable(*AddLineButton, *Lines);
    connect(RemoveLine, &QAction::changed, this, [this] { RemoveLineButton->setEnabled(RemoveLine->isEnabled()); });

    connect(SourceDevBox, &QComboBox::activated, this, [this](int Item) {
        // If the editor refuses because lines already exist, Refresh puts the stored source back
        // into the box.
        if (Item >= 0 && GlobalPoolEditor(*FHost.Project(), FDeviceIndex).SetSourceDevice(SourceDevBox->itemData(Item).toUInt()))
            Changed(-1);
        else
            Refresh();
    });
    connect(AddLine, &QAction::triggered, this, [this] {
        const int row = GlobalPoolEditor(*FHost.Project(), FDeviceIndex).AddLine();
        // AddLine returns the new line's index, or -1 when there is no source or the pool is full,
        // so only a real new line is shown and selected.
        if (row >= 0)
            Changed(row);
    });
    connect(RemoveLine, &QAction::triggered, this, [this] {
        // Every line edit works on the row shown in Lines and does nothing when no row is shown.
        const int row = controls::shownRow(Lines);
        if (row >= 0 && GlobalPoolEditor(*FHost.Project(), FDeviceIndex).RemoveLine(row))
            Changed(-1);
    });
    connect(InputBox, &QComboBox::activated, this, [this](int Item) {
        const int row = controls::shownRow(Lines);
        if (row >= 0 && Item >= 0 &&
            GlobalPoolEditor(*FHost.Project(), FDeviceIndex).SetInput(row, InputBox->itemData(Item).toUInt()))
            Changed(row);
    });
    connect(ReserveLineBox, &QComboBox::activated, this, [this](int Item) {
        const int row = controls::shownRow(Lines);
        if (row >= 0 && Item >= 0 &&
            GlobalPoolEditor(*FHost.Project(), FDeviceIndex).SetReserve(row, ReserveLineBox->itemData(Item).toInt()))
            Changed(row);
    });
    // Each change of the shown row refills the input and reserve boxes for that row.
    controls::followShownRow(Lines, [this](int) { LinesSelectItem(); });
    Refresh();
    setVisible(true);
}

// Row 0 or above is shown and its boxes refilled after the rebuild; with -1 the row that Refresh
// restores stays shown.
void TGlobalPoolFrame::Changed(int Row)
{
    if (Row >= 0) {
        Refresh();
        controls::showRow(Lines, Row);
        LinesSelectItem();
    } else {
        Refresh();
    }
}

// Rebuilds everything from the device. The shown row is read before the list is cleared so that it
// can be shown again afterwards.
void TGlobalPoolFrame::Refresh()
{
    GlobalPoolEditor editor(*FHost.Project(), FDeviceIndex);
    int selected = 0;
    SourceDevBox->clear();
    for (const PoolDeviceItem& item : editor.SourceDevices(selected))
        SourceDevBox->addItem(Cp1252Text(item.Text), item.ID);
    SourceDevBox->setCurrentIndex(selected);
    // The source can only be changed while the pool has no lines.
    SourceDevBox->setEnabled(editor.MayChangeSourceDevice());

    AddLine->setEnabled(editor.MayAddLine());
    // Remove starts disabled here, and LinesSelectItem enables it again only when a row is shown.
    RemoveLine->setEnabled(false);
    const int row = controls::shownRow(Lines);
    Lines->clear();
    // Without a source device the list stays empty and disabled, and LinesSelectItem then disables
    // the remaining boxes.
    if (editor.SourceDeviceIndex() < 0) {
        Lines->setEnabled(false);
        InputBox->setEnabled(false);
        LinesSelectItem();
        return;
    }
    Lines->setEnabled(true);
    controls::refillList(Lines, editor.Lines(), [](const PoolLineRow& r) {
        return new QTreeWidgetItem({Cp1252Text(r.Number), Cp1252Text(r.Line), Cp1252Text(r.LocalInput),
                                    Cp1252Text(r.RemoteOutput), Cp1252Text(r.ReservedFor)});
    });
    controls::showRow(Lines, row);
    LinesSelectItem();
}

void TGlobalPoolFrame::LinesSelectItem()
{
    const int row = controls::shownRow(Lines);
    // A row counts as chosen only if one is shown and the list is not empty.
    const bool selected = row >= 0 && Lines->topLevelItemCount() > 0;
    RemoveLine->setEnabled(selected);
    InputBox->setEnabled(selected);
    ReserveLineBox->setEnabled(selected);
    InputBox->clear();
    ReserveLineBox->clear();
    if (!selected)
        return;
    GlobalPoolEditor editor(*FHost.Project(), FDeviceIndex);
    int input = 0;
    for (const PoolInputItem& item : editor.Inputs(row, input))
        InputBox->addItem(Cp1252Text(item.Text), item.Value);
    // Inputs reports the item that matches the line's stored remote output, or 0 ("None") if
    // nothing matches.
    InputBox->setCurrentIndex(input);
    for (const ReserveOption& option : GlobalPoolEditor::ReserveOptions())
        ReserveLineBox->addItem(Cp1252Text(option.Text), option.Code);
    // The reserve box is set from the row's packed code, and a code with no listed option shows
    // "None".
    const auto rows = editor.Lines();
    if (row < static_cast<int>(rows.size()))
        ReserveLineBox->setCurrentIndex(GlobalPoolEditor::ReserveItem(rows[static_cast<std::size_t>(row)].Code));
}

} // namespace kvr::editors
