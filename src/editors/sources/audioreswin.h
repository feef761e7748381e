/*
 * Declares the audio picker window: SourceWindow supplies the tree view and drag handling, and
 * AudioSourcePicker supplies the interface the editor pages call. Target, kind and group filter
 * are only stored, and tree work is forwarded to FTree.
 */
#pragma once
// The audio-source window "Audio Sources": the one picker and drag source for audio sources,
// with level, pot and phase for the pages that support them.

#include "editors/sources/audiosourcetree.h"
#include "editors/common/sourceassign.h"
#include "editors/common/sourcepicker.h"
#include "editors/sources/sourcewindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kvr::controls {
class TKVRPoti3;
}

namespace kvr::editors {

class TAudioResWin : public SourceWindow, public AudioSourcePicker {
public:
    TAudioResWin(EditorHost& Host, QWidget* Parent);

    // Picker interface.
    void SetTarget(int Kind, SourceTarget* Target) override { FTargets.Set(Kind, Target); }
    void SetTargetKind(int Kind) override { FTargetKind = Kind; }
    int TargetKind() const override { return FTargetKind; }
    // Only stored; the new filter takes effect at the next BuildSourceTree, which compares it with
    // the filter of the last build.
    void SetGroupFilter(int Filter) override { FTree.FGroupFilter = Filter; }
    int GroupFilter() const override { return FTree.FGroupFilter; }
    void SetDeviceIndex(int DeviceIndex) override;
    void BuildSourceTree() override;
    void SelectAudioSource(std::uint32_t Ref) override;
    // No selection or a group gives -1; the "None" node gives its ID 0.
    int SelectedSource() const override
    {
        const SourceNode* node = FTree.SelectedNode();
        return node && !node->IsGroup() ? node->ID : -1;
    }
    void SetOptionPanelVisible(bool Visible) override;
    void SetLevel(int Level) override;
    void SelectPot(int Pot) override;
    void ShowPicker() override { ShowForKeys(); }
    void Assign() override;
    void SelectNextSibling() override;

    const AudioSourceTree& Tree() const { return FTree; }
    // Last knob position, copied into each assigned source; -100 is shown as "Off".
    int FLevel = 0;
    // The 16-bit ref of the last assignment.
    std::uint16_t FSourceRef = 0;

    QWidget* Panel2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    controls::TKVRPoti3* Poti1 = nullptr;
    QLabel* Panel3 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // "Phase Reverse"
    QPushButton* Button1 = nullptr; // "Assign"
    QPushButton* Button2 = nullptr; // "Close"

protected:
    void Rebuild() override { BuildSourceTree(); }

private:
    void ShowTree(bool Refill) override;
    void ShowPots();
    // The base window's node choice goes to the same handler as a selection change in the tree.
    void NodeChosen() override { TreeView1Change(); }
    void TreeView1Change();
    void Poti1Change();

    AudioSourceTree FTree;
    SourceTargets FTargets;
    int FTargetKind = 0;
};

} // namespace kvr::editors
