#include "controls/wholeheadings.h"

#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

namespace kvr::controls {

void keepHeadingsWhole(QTreeView& List, int Stretch)
{
    QHeaderView* header = List.header();
    header->setStretchLastSection(false);
    int headings = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int heading = header->sectionSizeHint(column);
        headings += heading;
        if (column == Stretch) {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        } else {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            header->resizeSection(column, heading);
        }
    }
    List.setMinimumWidth(headings + 2 * List.frameWidth() + List.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &List));
}

} // namespace kvr::controls
