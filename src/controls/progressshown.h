#pragma once
// A progress bar set from a long operation's reports, painted as often as a person can see: a
// bar that was painted less than a frame (1/60 s) ago takes the new value at once and paints it
// at the frame's end, once for whatever came meanwhile, instead of painting at every change of
// its value. A transfer reports each percent, a hundred times in well under a second, and a paint
// of the window for each would cost more than the blocks between them.

class QProgressBar;

namespace kvr::controls {

void ShowProgress(QProgressBar& Bar, int Minimum, int Maximum, int Value);

} // namespace kvr::controls
