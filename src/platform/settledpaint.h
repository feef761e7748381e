#pragma once
// A window paints a change once, as it stays. Qt lays a change out in steps that each wait for a
// turn of the event loop: a layout whose size changes asks its parent's layout again with a
// posted request (one level a turn), and a list lays out its rows on a timer after a fill, which
// decides its scroll bars only then. The window's paint request is answered in the first turn,
// so a page shown or filled would be painted with the layout of that moment and again as each
// step lands: a scroll bar that appears, a strip of a scroll area that comes and goes, a list
// painted before its rows are laid out. Before a top-level window paints, these steps run at
// once, so that its paint takes in all they change; also when the window system resizes the
// window, which Qt paints at its new size right away.

class QObject;

namespace kvr::platform {

// From now on, every top-level window of the program settles the layouts its change left
// pending before it paints. Owner (the main window) keeps the watch while it lives.
void SettleLayoutsBeforePaint(QObject& Owner);

} // namespace kvr::platform
