/*
 * The base of the source windows: a non-modal tool window around a SourceTreeWidget and a bottom
 * panel for the subclass's controls. Subclasses supply Rebuild, ShowTree and NodeChosen; showing
 * the window calls Rebuild, and the tree's shown-row changes call NodeChosen. FillNow and the hold
 * counter put off tree fills while the window is hidden or held. ReleaseFills then runs one
 * ShowTree when the last hold ends.
 */
#include "editors/sources/sourcewindow.h"

#include <algorithm>

#include "platform/application.h"
#include "platform/screenfit.h"
#include "platform/text1252.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/shownrow.h"

namespace kvr::editors {

SourceWindow::SourceWindow(EditorHost& Host, SourceDragKind Kind, const char* Name, const char* Caption, int Width,
                           QWidget* Parent)
    : QDialog(Parent), FHost(Host)
{
    setObjectName(platform::fromCp1252(Name));
    setWindowTitle(platform::fromCp1252(Caption));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    // The width with a short caption, the floor for changeEvent and KeepWidthAtLeast.
    FWidth = Width;
    setFixedWidth(Width);
    setMinimumHeight(200);
    resize(Width, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TreeView1 = new SourceTreeWidget(Kind, this);
    TreeView1->setObjectName("TreeView1");
    // Assign takes the node the tree shows highlighted, none after a Ctrl+click took it off.
    controls::followShownRow(TreeView1, [this](int) { NodeChosen(); });
    layout->addWidget(TreeView1, 1);
    FBottom = new QWidget(this);
    FBottom->setObjectName("Panel1");
    layout->addWidget(FBottom);
}

// Refill takes in any refill still pending. The fill runs now only when visible and unheld.
// Otherwise the refill is kept, and a visible window also records a held show. Example: hidden,
// Refill true, gives false and leaves the refill pending. The next call with Refill false turns
// Refill to true.
bool SourceWindow::FillNow(bool& Refill)
{
    Refill = Refill || FPendingFill;
    const bool now = isVisible() && FHolds == 0;
    FPendingFill = Refill && !now;
    FHeldShow = FHeldShow || (isVisible() && !now);
    return now;
}

void SourceWindow::ReleaseFills()
{
    // A release without a hold does nothing; only the one ending the last hold runs a show that
    // was asked for meanwhile.
    if (FHolds > 0 && --FHolds == 0 && FHeldShow) {
        FHeldShow = false;
        ShowTree(false);
    }
}

void SourceWindow::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FShownInSession = true;
    Rebuild();
    // A window stored for a larger screen comes back onto this one.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        QPoint at = pos();
        // A window within 10 pixels of the right or bottom edge, or past it, is moved so that edge
        // meets the screen's.
        if (at.x() > area.width() - 10)
            at.setX(area.width() - width());
        if (at.y() > area.height() - 10)
            at.setY(area.height() - height());
        if (at != pos())
            move(at);
    }
}

void SourceWindow::ShowForKeys()
{
    platform::ShowForKeyboard(*this, TreeView1);
    if (QTreeWidgetItem* current = TreeView1->currentItem())
        TreeView1->scrollToItem(current);
}

void SourceWindow::KeepWidthAtLeast(int Width)
{
    // The width never shrinks here.
    FWidth = std::max(FWidth, Width);
    if (minimumWidth() < FWidth)
        setFixedWidth(FWidth);
}

void SourceWindow::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    if (Event->type() != QEvent::WindowTitleChange)
        return;
    // The caption whole in the window manager's title bar, up to twice the window's own width.
    const int width = std::clamp(platform::TitleBarWidth(*this), FWidth, 2 * FWidth);
    if (width != minimumWidth())
        setFixedWidth(width);
}

void SourceWindow::keyPressEvent(QKeyEvent* Event)
{
    // Hides the window without handing the key to QDialog.
    if (Event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace kvr::editors
