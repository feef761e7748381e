#include "platform/columns.h"

#include <QWidget>

#include <algorithm>

namespace kvr::platform {

ColumnsLayout::ColumnsLayout(QWidget* Parent) : QBoxLayout(QBoxLayout::LeftToRight, Parent) {}

namespace {

// The widest and the summed minimum widths of the layout's shown items, with the spacing between
// them side by side.
struct Widths {
    int Widest = 0;
    int Summed = 0;
};

Widths ItemWidths(const QBoxLayout& Layout)
{
    Widths out;
    int shown = 0;
    for (int i = 0; i < Layout.count(); ++i) {
        QLayoutItem* item = Layout.itemAt(i);
        if (item == nullptr || item->isEmpty())
            continue;
        const int width = item->minimumSize().width();
        out.Widest = std::max(out.Widest, width);
        out.Summed += width;
        ++shown;
    }
    if (shown > 1)
        out.Summed += (shown - 1) * std::max(Layout.spacing(), 0);
    return out;
}

} // namespace

void ColumnsLayout::AddRow(std::initializer_list<QWidget*> Widgets)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : Widgets)
        row->addWidget(widget);
    addLayout(row);
}

int ColumnsLayout::SideBySideWidth() const
{
    const QMargins m = contentsMargins();
    return std::max(ItemWidths(*this).Summed + m.left() + m.right(), FSideBySideMinimum);
}

QSize ColumnsLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    return {ItemWidths(*this).Widest + m.left() + m.right(), QBoxLayout::minimumSize().height()};
}

void ColumnsLayout::setGeometry(const QRect& Rect)
{
    const QBoxLayout::Direction wanted = Rect.width() >= SideBySideWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (wanted != direction()) {
        // The height the columns take changes with the way they stand: the holder asks again.
        setDirection(wanted);
        if (QWidget* holder = parentWidget())
            holder->updateGeometry();
    }
    QBoxLayout::setGeometry(Rect);
}

} // namespace kvr::platform
