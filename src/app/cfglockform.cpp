/*
 * Dialog shown when saving, exporting or loading to a device is refused, listing each device with
 * its problem and a possible solution. The rows come from RowSource each time the dialog is shown,
 * so the list always reflects the moment it opens. With no source set, it shows an empty list.
 */
#include "app/cfglockform.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/listrows.h"
#include "platform/text1252.h"

namespace kvr::app {

TCFGLockForm::TCFGLockForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("CFGLockForm");
    setWindowTitle("Operation not allowed");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The size is fixed, so the problem list gets whatever height the label, heading and button
    // leave.
    setFixedSize(525, 296);

    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel("In the current configuration state you can not save, export or load any data to a device.", this);
    info->setObjectName("Label1");
    info->setWordWrap(true);
    // Room below the line for its descenders, which on a screen scaled by a fraction reach past
    // the height the font's whole-pixel measures give.
    info->setContentsMargins(0, 0, 0, 2);
    auto* problems = new QLabel("Problems:", this);
    problems->setObjectName("Label2");

    List = new QTreeWidget(this);
    List->setObjectName("List");
    // Column widths: Device 100, Problem 200, and the solution column stretches to the right edge.
    List->setColumnCount(3);
    List->setHeaderLabels({"Device", "Problem", "Possible solution"});
    List->setRootIsDecorated(false);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setAllColumnsShowFocus(true); // the current row is marked whole, not its first cell
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Header clicks are off, so the rows keep the order the source gave.
    List->header()->setSectionsClickable(false);
    List->header()->setStretchLastSection(true);
    List->setColumnWidth(0, 100);
    List->setColumnWidth(1, 200);

    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    layout->addWidget(info);
    layout->addWidget(problems);
    layout->addWidget(List, 1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
}

void TCFGLockForm::FillList(const std::vector<CheckListRow>& Rows)
{
    // Replaces the list's contents with one item per row, converting its three code page 1252
    // texts.
    controls::refillList(List, Rows, [](const CheckListRow& row) {
        return new QTreeWidgetItem({platform::fromCp1252(row.Device), platform::fromCp1252(row.Problem), platform::fromCp1252(row.Solution)});
    });
}

void TCFGLockForm::showEvent(QShowEvent* Event)
{
    // Filling happens before the base show, so the rows are in place for the first paint.
    FillList(RowSource ? RowSource() : std::vector<CheckListRow>{});
    QDialog::showEvent(Event);
}

} // namespace kvr::app
