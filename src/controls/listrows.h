#pragma once
// A list refilled in one step: its new rows are made apart from it and handed over together, so
// that the view lays them out, and tells of them, once rather than once a row.

#include <QList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace kvr::controls {

// Replaces every row of List with the item MakeItem returns for each of Rows, in their order.
template <typename Range, typename Make>
void refillList(QTreeWidget* List, const Range& Rows, Make&& MakeItem)
{
    QList<QTreeWidgetItem*> items;
    for (const auto& row : Rows)
        items.push_back(MakeItem(row));
    List->clear();
    List->addTopLevelItems(items);
}

} // namespace kvr::controls
