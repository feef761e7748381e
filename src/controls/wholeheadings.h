#pragma once
// A list whose column headings stay whole however little room its window leaves it: the columns
// are as wide as their headings, one column takes the width the others leave, and the list is
// never narrower than all its headings beside its vertical scroll bar.

class QTreeView;

namespace kvr::controls {

// Lays out List's columns so: every column but Stretch as wide as its heading, Stretch the rest.
void keepHeadingsWhole(QTreeView& List, int Stretch);

} // namespace kvr::controls
