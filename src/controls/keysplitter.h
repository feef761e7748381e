#pragma once
// A splitter whose handles take the keys as well as the pointer: Tab stops on a handle, which
// then shows in the highlight colour, and the arrow keys across it move it a step (Ctrl: a
// larger one), as far as the widgets on either side allow.

#include <QSplitter>

namespace kvr::controls {

class KeySplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override;
};

} // namespace kvr::controls
