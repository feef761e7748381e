#pragma once
// A list's columns at the widths its page gives them where the list's view holds them all, and
// narrower, never below their headings, where it does not: the list scrolls sideways only where
// its view is narrower than its headings, and its layout never makes it that narrow. The widths
// follow the list's view as it is resized, its font and its headings.

#include <vector>

class QTreeView;

namespace kvr::controls {

// How narrow a list's layout may make it: as its headings (its columns give up their widths down
// to their headings'), or as its columns at their full widths.
enum class Narrowest { Headings, Columns };

// No column takes the room the others leave: it stays empty after the last one.
inline constexpr int NoStretch = -2;

// Lays out List's columns: column i at Widths[i] (at least its heading's width; a column without
// a width as wide as its heading) while the view holds them all, the room left over to column
// Stretch (-1: the last one); where the view is narrower, each column gives up its width above
// its heading's in proportion. Call again after the headings change.
void fitColumns(QTreeView& List, std::vector<int> Widths, int Stretch = -1, Narrowest Least = Narrowest::Headings);

// Lays out List's columns so: every column but Stretch as wide as its heading, Stretch the rest.
void keepHeadingsWhole(QTreeView& List, int Stretch);

} // namespace kvr::controls
