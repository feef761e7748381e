#pragma once
// Columns that stand side by side where the room they are given holds them all at their minimum
// widths, and one above the other where it does not. The layout is never narrower than its
// widest column, so that a page of such columns fits a small window by growing downwards (its
// scroll area scrolls it up and down) instead of sideways.

#include <QBoxLayout>

#include <initializer_list>

namespace kvr::platform {

class ColumnsLayout : public QBoxLayout {
public:
    explicit ColumnsLayout(QWidget* Parent = nullptr);

    // As wide as the widest column; as high as the columns take as they stand now.
    QSize minimumSize() const override;
    // Sets the columns side by side or one above the other for the width of Rect.
    void setGeometry(const QRect& Rect) override;

    // A column of Widgets side by side (a row of buttons that may stand under another).
    void AddRow(std::initializer_list<QWidget*> Widgets);
    // The columns stand side by side only where they are given at least Width.
    void SetSideBySideMinimum(int Width) { FSideBySideMinimum = Width; }
    // The width the columns need side by side.
    int SideBySideWidth() const;
    bool SideBySide() const { return direction() == QBoxLayout::LeftToRight; }

private:
    int FSideBySideMinimum = 0;
};

} // namespace kvr::platform
