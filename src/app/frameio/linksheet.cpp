/*
 * The "Defined Links" page: a six-column list of the project's device links, with Add and Remove
 * buttons and a context menu that does the same. FillLinkList rebuilds the rows from LinkRows and
 * keeps each link's ID on its item. It also keeps the highlighted row position across the refill.
 * Add runs AddLinkFlow with the dialog the Dialog callback supplies, and refills when the flow
 * answers true. Remove and the Delete key delete the highlighted link by its ID, then refill.
 */
#include "app/frameio/linksheet.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/frameio/linkpage.h"
#include "client/eventpump.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "model/linkaccess.h"
#include "platform/currentprompter.h"
#include "platform/text1252.h"

namespace kvr::app::frameio {

TLinkSheet::TLinkSheet(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("LinkBox");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Defined Links", this);
    group->setObjectName("GroupBox11");
    layout->addWidget(group);
    auto* inner = new QVBoxLayout(group);
    LinkList = new QTreeWidget(group);
    LinkList->setObjectName("LinkList");
    LinkList->setRootIsDecorated(false);
    LinkList->setSelectionBehavior(QAbstractItemView::SelectRows);
    LinkList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LinkList->setHeaderLabels({"Output Device", "Slot", "Connector", "Input Device", "Slot", "Connector"});
    LinkList->header()->setSectionsClickable(false);
    controls::fitColumns(*LinkList, {100, 75, 100, 100, 75, 100});
    LinkList->setContextMenuPolicy(Qt::CustomContextMenu);
    inner->addWidget(LinkList);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton("Add", group);
    Button61 = new QPushButton("Remove", group);
    buttons->addWidget(Button1);
    buttons->addWidget(Button61);
    buttons->addStretch(1);
    inner->addLayout(buttons);
    LinkPopUp = new QMenu(this);
    QAction* add6 = LinkPopUp->addAction("Add");
    QAction* remove7 = LinkPopUp->addAction("Remove");
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button61, &QPushButton::clicked, this, [this] { Button61Click(); });
    connect(add6, &QAction::triggered, this, [this] { Button1Click(); });
    connect(remove7, &QAction::triggered, this, [this] { Button61Click(); });
    // Remove is enabled only while a row is highlighted.
    controls::followShownRow(LinkList, [this](int Row) { Button61->setEnabled(Row >= 0); });
    connect(LinkList, &QWidget::customContextMenuRequested, this, [this, remove7](const QPoint& At) {
        // The menu's Remove follows the same rule, checked each time the menu opens.
        remove7->setEnabled(controls::shownRow(LinkList) >= 0);
        LinkPopUp->popup(LinkList->viewport()->mapToGlobal(At));
    });
}

void TLinkSheet::LinkSheetShow()
{
    FillLinkList();
    // Remove starts disabled on show, even when the refill restored a highlighted row.
    Button61->setEnabled(false);
}

void TLinkSheet::FillLinkList()
{
    // The row position is kept, not the link: after a delete, the row that moves up is highlighted
    // in its place.
    const int selected = controls::shownRow(LinkList);
    LinkList->clear();
    // Project is a callback; if it is unset or yields no project, the list stays empty.
    model::TProject* project = Project ? Project() : nullptr;
    if (!project)
        return;
    controls::refillList(LinkList, LinkRows(*project), [](const LinkRow& r) {
        auto* item = new QTreeWidgetItem;
        const std::string texts[] = {r.SourceDevice, r.SourceSlot, r.SourceConnector, r.TargetDevice, r.TargetSlot, r.TargetConnector};
        for (int c = 0; c < 6; ++c)
            item->setText(c, platform::fromCp1252(texts[c]));
        // The link ID sits in column 0's data for Remove to find.
        item->setData(0, Qt::UserRole, r.ID);
        return item;
    });
    controls::showRow(LinkList, selected);
    Button61->setEnabled(controls::shownRow(LinkList) >= 0);
    kvr::client::LetEventsThrough(kvr::client::WaitInput::Held);
}

void TLinkSheet::Button1Click()
{
    model::TProject* project = Project ? Project() : nullptr;
    LinkDialog* dialog = Dialog ? Dialog() : nullptr;
    // All three must be present; the list refills only when AddLinkFlow answers true.
    if (project && dialog && AddLinkFlow(*project, *dialog, platform::prompter(), Progress))
        FillLinkList();
}

void TLinkSheet::Button61Click()
{
    model::TProject* project = Project ? Project() : nullptr;
    const QTreeWidgetItem* selected = controls::shownItem(LinkList);
    if (!project || selected == nullptr)
        return;
    // Deletes by the stored link ID, not by row number.
    model::DeleteDeviceLink(*project, selected->data(0, Qt::UserRole).toInt());
    FillLinkList();
    Button61->setFocus();
}

void TLinkSheet::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Delete && LinkList->hasFocus()) {
        Button61Click();
        // Puts focus back on the list, which Button61Click moved to the Remove button.
        LinkList->setFocus();
        kvr::client::LetEventsThrough(kvr::client::WaitInput::Held);
        return;
    }
    QWidget::keyPressEvent(Event);
}

} // namespace kvr::app::frameio
