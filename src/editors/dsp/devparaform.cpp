/*
 * Shows a modal dialog for editing the parameter words of one DSP function, with the field layout
 * taken from DspParamCodec. FormShow opens the codec on DSPFunctionType and Parameters and builds
 * one grid row per codec field, keeping the control, the optional value text and all of the row's
 * widgets in three vectors indexed by field number. Every user change goes through Changed into
 * the codec, then Refresh redraws every row from the codec, with FRefreshing blocking the signals
 * that redraw would emit. ShowModal copies the codec's words back into Parameters only when the
 * dialog is accepted.
 */
#include "editors/dsp/devparaform.h"

#include "controls/kvrpoti3.h"
#include "platform/tabrows.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kvr::editors {

TDevParaForm::TDevParaForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("DevParaForm");
    setWindowTitle("Device Configuration");
    auto* outer = new QVBoxLayout(this);
    // FBody holds only the field panel, which FormShow replaces on each call; the Ok and Cancel
    // row added after it stays at the bottom.
    FBody = new QVBoxLayout;
    outer->addLayout(FBody);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("Ok", this);
    ok->setObjectName("OkButton");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelButton");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Filtering the whole application lets Escape reject the dialog even when a child such as a knob
// would consume the key; key presses in other windows are passed on.
bool TDevParaForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDevParaForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The filter is installed only while the dialog is shown and removed in hideEvent, so it never
    // sees events after the dialog has closed.
    qApp->installEventFilter(this);
}

void TDevParaForm::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

// Returns 1 when accepted, with Parameters replaced by the codec's words, including the values
// Open normalized; otherwise it returns 2 and Parameters stays untouched.
int TDevParaForm::ShowModal()
{
    FormShow();
    if (exec() != QDialog::Accepted)
        return 2;
    Parameters = FCodec.Words();
    return 1;
}

// DSPFunctionType and Parameters must be set before this runs, since the codec reads both here and
// every field row is built from them.
void TDevParaForm::FormShow()
{
    FCodec.Open(DSPFunctionType, Parameters);
    // Deleting the old panel also deletes its child widgets, so the three per-field vectors are
    // cleared to drop pointers to those widgets.
    delete FPanel;
    FControls.clear();
    FTexts.clear();
    FGroups.clear();
    FPanel = new QWidget(this);
    FPanel->setObjectName(FCodec.Panel());
    FBody->addWidget(FPanel);
    auto* layout = new QVBoxLayout(FPanel);
    // With no fields there are no rows to fill, so Refresh is skipped.
    if (!FCodec.HasOptions()) {
        auto* none = new QLabel("This DSP-function has no options.", FPanel);
        none->setObjectName("NoOptText");
        layout->addWidget(none);
        return;
    }
    auto* title = new QLabel(FCodec.Title(), FPanel);
    title->setObjectName("PanelTitle");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    const auto& fields = FCodec.Fields();
    int row = 0;
    // Each field gets exactly one grid row and one entry in FControls, FTexts and FGroups, in
    // field order, so that Refresh and Changed can index all of them by the codec's field number.
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        const DspField& f = fields[static_cast<std::size_t>(i)];
        QWidget* control = nullptr;
        QLabel* text = nullptr;
        std::vector<QWidget*> group;
        switch (f.Kind) {
        case DspControl::Knob: {
            auto* label = new QLabel(QString::fromUtf8(f.Caption), FPanel);
            auto* knob = new controls::TKVRPoti3(FPanel);
            knob->setObjectName(f.Control);
            knob->setFixedSize(40, 40);
            label->setBuddy(knob);
            knob->SetMin(FCodec.Min(i));
            knob->SetMax(FCodec.Max(i));
            knob->SetMin(FCodec.Min(i));
            knob->OnChange = [this, i](controls::TKVRPoti3* Sender) { Changed(i, Sender->Position()); };
            grid->addWidget(label, row, 0);
            grid->addWidget(knob, row, 1);
            if (f.Text != DspText::None) {
                text = new QLabel(FPanel);
                text->setObjectName(QString(f.Control) + "Text");
                // As wide as the widest text the knob can bring, so that none is cut later.
                int width = 110;
                for (const std::string& shown : FCodec.Texts(i))
                    width = std::max(width, text->fontMetrics().horizontalAdvance(QString::fromStdString(shown)));
                // For example, if the widest text measures 130 pixels, the minimum width is 130
                // plus both margins and both frame widths; texts narrower than 110 pixels still
                // get 110.
                text->setMinimumWidth(width + 2 * text->margin() + 2 * text->frameWidth());
                grid->addWidget(text, row, 2);
            } else {
                // A knob without a value text shows a fixed scale caption instead, which is hidden
                // and shown together with the rest of its row.
                auto* scale = new QLabel("fast - slow", FPanel);
                grid->addWidget(scale, row, 2);
                group.push_back(scale);
            }
            group.push_back(label);
            control = knob;
            break;
        }
        case DspControl::Check: {
            auto* box = new QCheckBox(QString::fromUtf8(f.Caption), FPanel);
            box->setObjectName(f.Control);
            // clicked is emitted only by a user click and not by setChecked, so Refresh setting
            // the box does not call back into Changed.
            connect(box, &QCheckBox::clicked, this, [this, i](bool on) { Changed(i, on ? 1 : 0); });
            grid->addWidget(box, row, 0, 1, 3);
            control = box;
            break;
        }
        case DspControl::Combo: {
            auto* label = new QLabel(QString::fromUtf8(f.Caption), FPanel);
            auto* combo = new QComboBox(FPanel);
            combo->setObjectName(f.Control);
            label->setBuddy(combo);
            for (const std::string& item : FCodec.Items(i))
                combo->addItem(QString::fromStdString(item));
            // activated fires only on a user choice, so neither filling the items nor Refresh's
            // setCurrentIndex calls Changed.
            connect(combo, &QComboBox::activated, this, [this, i](int index) { Changed(i, index); });
            grid->addWidget(label, row, 0);
            grid->addWidget(combo, row, 1, 1, 2);
            group.push_back(label);
            control = combo;
            break;
        }
        case DspControl::Radio: {
            auto* box = new QGroupBox(QString::fromUtf8(f.Caption), FPanel);
            box->setObjectName(f.Control);
            auto* lay = new QHBoxLayout(box);
            const auto items = FCodec.Items(i);
            for (int k = 0; k < static_cast<int>(items.size()); ++k) {
                auto* button = new QRadioButton(QString::fromStdString(items[static_cast<std::size_t>(k)]), box);
                button->setObjectName(QString(f.Control) + QString::number(k));
                // Without auto-exclusion, Refresh alone decides which button is checked, and it
                // can leave all of them unchecked when the value matches none.
                button->setAutoExclusive(false);
                connect(button, &QRadioButton::clicked, this, [this, i, k](bool) { Changed(i, k); });
                lay->addWidget(button);
            }
            grid->addWidget(box, row, 0, 1, 3);
            control = box;
            break;
        }
        case DspControl::Tabs: {
            auto* tabs = new platform::TabRowBar(FPanel);
            tabs->setObjectName(f.Control);
            for (const std::string& item : FCodec.Items(i))
                tabs->addTab(QString::fromStdString(item));
            // The value follows the tab shown, however the user changed it.
            connect(tabs, &QTabBar::currentChanged, this, [this, i](int index) {
                // currentChanged reports -1 when the bar has no tabs; that is not a field value.
                if (index >= 0)
                    Changed(i, index);
            });
            grid->addWidget(tabs, row, 0, 1, 3);
            control = tabs;
            break;
        }
        }
        // group collects every widget of the row so that Refresh can hide or show the whole row
        // when the codec marks the field as not visible.
        FControls.push_back(control);
        FTexts.push_back(text);
        if (text != nullptr)
            group.push_back(text);
        group.push_back(control);
        FGroups.push_back(group);
        ++row;
    }
    // Sets every new control from the codec's loaded values, since the controls were created with
    // their own defaults.
    Refresh();
}

void TDevParaForm::Changed(int field, int value)
{
    // Refresh's setters can emit change signals, as the tab bar's setCurrentIndex does; without
    // this guard, redrawing would write values back into the codec.
    if (FRefreshing)
        return;
    FCodec.Set(field, value);
    // Every row is redrawn because one change can alter others, such as the sine frequency range
    // after a table switch, the per-band knobs after a band switch, or the hidden EQ rows after a
    // type change.
    Refresh();
}

void TDevParaForm::Refresh()
{
    FRefreshing = true;
    const auto& fields = FCodec.Fields();
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        const auto index = static_cast<std::size_t>(i);
        const int value = FCodec.Value(i);
        switch (fields[index].Kind) {
        case DspControl::Knob: {
            auto* knob = static_cast<controls::TKVRPoti3*>(FControls[index]);
            // The maximum is set again on each redraw because the sine frequency knob's range
            // depends on the selected table.
            knob->SetMax(FCodec.Max(i));
            knob->SetPosition(value);
            break;
        }
        case DspControl::Check:
            static_cast<QCheckBox*>(FControls[index])->setChecked(value != 0);
            break;
        case DspControl::Combo:
            static_cast<QComboBox*>(FControls[index])->setCurrentIndex(value);
            break;
        case DspControl::Radio: {
            // Buttons are matched to values by their order among the box's children, the order in
            // which FormShow created them.
            const auto buttons = FControls[index]->findChildren<QRadioButton*>();
            for (int k = 0; k < static_cast<int>(buttons.size()); ++k)
                buttons[k]->setChecked(k == value);
            break;
        }
        case DspControl::Tabs:
            static_cast<QTabBar*>(FControls[index])->setCurrentIndex(value);
            break;
        }
        if (FTexts[index] != nullptr)
            FTexts[index]->setText(QString::fromStdString(FCodec.Text(i)));
        for (QWidget* w : FGroups[index])
            w->setVisible(FCodec.Visible(i));
    }
    FRefreshing = false;
}

} // namespace kvr::editors
