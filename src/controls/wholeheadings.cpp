/*
 * Sizes a tree view's columns to the room its viewport has. Each column wants its given width,
 * never less than its heading's size hint, and shrinks toward that hint in proportion when room is
 * short; one column takes any room left over. One fitter per list, found again by object name,
 * keeps the settings and refits on resizes, font, style, show and header changes.
 */
#include "controls/wholeheadings.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <numeric>

namespace kvr::controls {

namespace {

const char* const kFitterName = "kvr_columnfitter";

class ColumnFitter : public QObject {
public:
    explicit ColumnFitter(QTreeView& List) : QObject(&List), FList(List), FViewport(List.viewport())
    {
        setObjectName(kFitterName);
        List.installEventFilter(this);
        List.viewport()->installEventFilter(this);
        QHeaderView* header = List.header();
        connect(header, &QHeaderView::sectionCountChanged, this, [this] { Fit(); });
        if (header->model() != nullptr)
            connect(header->model(), &QAbstractItemModel::headerDataChanged, this, [this] { Fit(); });
    }

    void Set(std::vector<int> Widths, int Stretch, Narrowest Least)
    {
        FWidths = std::move(Widths);
        FStretch = Stretch;
        FLeast = Least;
        Fit();
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Only pointers are compared: the list may be on its way out, no more a tree view.
        const QEvent::Type type = Event->type();
        if ((Watched == FViewport && type == QEvent::Resize) ||
            (Watched == &FList && (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Show)))
            Fit();
        return false;
    }

private:
    void Fit()
    {
        // Resizing sections and setting the minimum width can raise resize events that call Fit
        // again; the flag turns those nested calls away.
        if (FFitting)
            return;
        FFitting = true;
        QHeaderView* header = FList.header();
        // Leftover room is given out below, so the header's own stretch of its last section is
        // turned off.
        header->setStretchLastSection(false);
        const int count = header->count();
        std::vector<int> least(static_cast<std::size_t>(count), 0);
        std::vector<int> wanted(least);
        int stretch = -1;
        for (int visual = 0; visual < count; ++visual) {
            const int i = header->logicalIndex(visual);
            if (i < 0 || header->isSectionHidden(i))
                continue;
            const auto at = static_cast<std::size_t>(i);
            least[at] = header->sectionSizeHint(i);
            wanted[at] = std::max(at < FWidths.size() ? FWidths[at] : 0, least[at]);
            // Walking in visual order leaves stretch at the last visible column, the one that
            // Stretch -1 or an unusable Stretch falls back to.
            stretch = i;
        }
        if (FStretch == NoStretch)
            stretch = -1;
        else if (FStretch >= 0 && FStretch < count && !header->isSectionHidden(FStretch))
            stretch = FStretch;
        const int leastSum = std::accumulate(least.begin(), least.end(), 0);
        const int wantedSum = std::accumulate(wanted.begin(), wanted.end(), 0);
        // The frame on both sides and one vertical scroll bar's width are added, so the columns
        // still fit when the bar shows.
        const int chrome = 2 * FList.frameWidth() + FList.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &FList);
        FList.setMinimumWidth((FLeast == Narrowest::Columns ? wantedSum : leastSum) + chrome);

        // The room the view has: the columns take their widths, and give up what they have above
        // their headings in proportion where it is less.
        const int room = FList.viewport()->width();
        std::vector<int> sizes = wanted;
        // Example: least 50 and 50, wanted 150 and 100, room 160. 60 of the 150 extra pixels
        // remain, so column 0 gets 50+100*60/150=90 and column 1 gets 50+50*60/150=70. The long
        // long keeps the product from overflowing int.
        if (room < wantedSum) {
            for (std::size_t i = 0; i < sizes.size(); ++i)
                sizes[i] = room <= leastSum ? least[i]
                                            : least[i] + static_cast<int>(static_cast<long long>(wanted[i] - least[i]) *
                                                                          (room - leastSum) / (wantedSum - leastSum));
        }
        // Integer division can leave the sizes a few pixels short of the room; the stretch column
        // takes that remainder too.
        const int given = std::accumulate(sizes.begin(), sizes.end(), 0);
        if (stretch >= 0 && room > given)
            sizes[static_cast<std::size_t>(stretch)] += room - given;
        for (int i = 0; i < count; ++i) {
            if (header->isSectionHidden(i))
                continue;
            header->setSectionResizeMode(i, QHeaderView::Interactive);
            header->resizeSection(i, sizes[static_cast<std::size_t>(i)]);
        }
        FFitting = false;
    }

    QTreeView& FList;
    const QObject* FViewport;
    std::vector<int> FWidths;
    int FStretch = -1;
    Narrowest FLeast = Narrowest::Headings;
    bool FFitting = false;
};

} // namespace

void fitColumns(QTreeView& List, std::vector<int> Widths, int Stretch, Narrowest Least)
{
    // Looking up the named direct child reuses the fitter from an earlier call instead of adding a
    // second filter.
    auto* fitter = static_cast<ColumnFitter*>(List.findChild<QObject*>(kFitterName, Qt::FindDirectChildrenOnly));
    if (fitter == nullptr)
        fitter = new ColumnFitter(List);
    fitter->Set(std::move(Widths), Stretch, Least);
}

void keepHeadingsWhole(QTreeView& List, int Stretch)
{
    fitColumns(List, {}, Stretch);
}

} // namespace kvr::controls
