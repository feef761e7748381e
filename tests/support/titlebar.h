#pragma once
// What a window manager's title bar needs to show a window's caption whole, at the least: the
// caption in the desktop's bold face (or the window's own, where larger) beside the bar's icon
// and three buttons.

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>

namespace kvr::testsupport {

inline int LeastTitleBarWidth(const QWidget& Window)
{
    QFont face = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (QFontMetrics(Window.font()).height() > QFontMetrics(face).height())
        face = Window.font();
    face.setBold(true);
    const QFontMetrics metrics(face);
    return metrics.horizontalAdvance(Window.windowTitle()) + 4 * metrics.height();
}

} // namespace kvr::testsupport
