#pragma once
// What the two source windows share: a stay-on-top tool window of fixed width around a source
// tree, rebuilt when shown, kept on the screen, closed by Escape.

#include <QDialog>

#include "editors/sources/sourcedrag.h"

namespace kvr::editors {

class EditorHost;

class SourceWindow : public QDialog {
public:
    SourceWindow(EditorHost& Host, SourceDragKind Kind, const char* Name, const char* Caption, int Width, QWidget* Parent);

    SourceTreeWidget* TreeView1 = nullptr;

    // While held, the tree is filled once, when the last hold ends, with what it is to show then:
    // a page switch sets the tree's filter several times on its way to the page.
    void HoldFills() { ++FHolds; }
    void ReleaseFills();

    // Whether the window was shown in this session: only then have its bounds anything to store.
    bool ShownInSession() const { return FShownInSession; }

    // Shows the window as a page's key or button brings it up: in front with the keys in the tree
    // at its highlighted source, off the control that opened it, which gets the keys back when
    // the window closes.
    void ShowForKeys();

protected:
    // Rebuilds what the window shows (on show and whenever a page asks).
    virtual void Rebuild() = 0;
    // Shows the tree (refilled or not), its selection and the controls that follow them.
    virtual void ShowTree(bool Refill) = 0;
    // The user chose another node of the tree, or took the highlight off.
    virtual void NodeChosen() = 0;
    // The bottom panel the window fills with its controls.
    QWidget* BottomPanel() const { return FBottom; }

    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    // A caption that does not fit the window's width in a title bar widens the window.
    void changeEvent(QEvent* Event) override;
    // The window's width with a short caption becomes at least Width (contents that need more
    // than the window was made with).
    void KeepWidthAtLeast(int Width);

    EditorHost& FHost;
    // Set while the window fills its tree, so that the selection it restores is no user change.
    bool FFilling = false;
    // A hidden window fills its controls when it is shown; true when a refill waits for that.
    // Gives whether the controls are to be filled now.
    bool FillNow(bool& Refill);

private:
    QWidget* FBottom = nullptr;
    int FWidth = 0; // the width the window has with a short caption
    bool FPendingFill = false;
    int FHolds = 0;
    // A show was asked for while held.
    bool FHeldShow = false;
    bool FShownInSession = false;
};

} // namespace kvr::editors
