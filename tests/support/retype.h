#pragma once
// An edit's text replaced as a user does it: a click into the edit, Ctrl+A, Backspace, then the
// keys of the new text (ASCII).

#include <QString>
#include <QTest>
#include <QWidget>

namespace kvr::testsupport {

inline void Retype(QWidget* Edit, const QString& Text)
{
    QTest::mouseClick(Edit, Qt::LeftButton);
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_Backspace);
    QTest::keyClicks(Edit, Text);
}

} // namespace kvr::testsupport
