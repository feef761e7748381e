/*
 * Builds and drives the key options panel: a form of fields for one console key, filled from a
 * KeyOptionsView and turning each user action into a call on a KeyEditor. Show copies the view
 * into shown_, sets every field and hides those the view turns off. The handlers wired once by
 * Connect read shown_ by reference, so they act on whichever view was shown last. Each edit goes
 * through Edit, which asks the Editor callback for an editor, applies the change, shows any
 * warning and then calls Changed. Sources are chosen through Picker, by a button that opens a
 * picker window or by dropping a source on a drop panel or a lamp-source row.
 */
#include "console/pages/keyoptionspanel.h"

#include "console/keycaption.h"
#include "console/pages/keypreviewimage.h"
#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/shownrow.h"
#include "gfx/hidpi.h"
#include "platform/currentprompter.h"
#include "platform/text1252.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>

#include <algorithm>

namespace kvr::console {

namespace {

// Drag format of the lamp-source list's own row drags; the data is the dragged row's index as
// decimal text.
constexpr const char* kLampRowMime = "application/x-kvr-lamp-row";
constexpr int kSwatchSize = 26;
// Indexed by the lamp colour numbers 0 to 2 that LampImage, the popup's colour actions and
// LampColourChosen share.
constexpr std::uint32_t kLampColours[] = {0x00FFFF, 0x0000FF, 0x00FF00}; // yellow, red, green

// Text of the device image is Windows-1252.
QString QOptionText(const std::string& text)
{
    return platform::fromCp1252(text);
}

// Reads c as 0xBBGGRR: the low byte is red, the next green, the third blue; e.g. 0x0000FF gives
// red 255, green 0, blue 0.
QColor ToQColor(std::uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Replaces all items. An index at or past the end leaves no item current, e.g. three items and
// selected 5 show an empty box. The combo handlers listen to activated, which Qt emits only for
// the user's choices, so refilling here starts no edit.
void Fill(QComboBox& box, const std::vector<std::string>& items, int selected)
{
    box.clear();
    for (const std::string& item : items)
        box.addItem(QOptionText(item));
    box.setCurrentIndex(selected < box.count() ? selected : -1);
}

QComboBox* Box(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

// Checked before moving the focus, so it never lands on a hidden, disabled or unfocusable field.
bool CanTakeFocus(const QWidget& w)
{
    return w.isVisible() && w.isEnabled() && w.focusPolicy() != Qt::NoFocus;
}

// A row of its own that shows and hides as one.
QWidget* Row(QFormLayout& form, QWidget* parent, const char* caption, QWidget* field)
{
    // The caption label and the field share one widget added as a whole form row, so one
    // setVisible on the returned widget hides both; the field is reparented into it.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption, row));
    field->setParent(row);
    layout->addWidget(field, 1);
    form.addRow(row);
    return row;
}

// The lamp images of the list: a lamp of each colour.
QIcon LampImage(int colour)
{
    // Drawn through DrawnIcon at the screen's pixel ratio. A colour outside 0 to 2 gives a white
    // lamp.
    return gfx::DrawnIcon(QSize(16, 16), [colour](QImage& Image, qreal Ratio) {
        QPainter painter(&Image);
        painter.scale(Ratio, Ratio);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::black);
        painter.setBrush(colour >= 0 && colour < 3 ? ToQColor(kLampColours[colour]) : QColor(Qt::white));
        painter.drawEllipse(2, 2, 11, 11);
    });
}

// The lamp sources of a "User Defined" key: rows dragged onto each other exchange, a logic
// source dropped on a row is assigned to it.
class LampSourceList : public QTreeWidget {
public:
    explicit LampSourceList(QWidget* parent) : QTreeWidget(parent)
    {
        setObjectName("ListView1");
        // The list starts and takes its drags itself.
        setDragEnabled(false);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        // A press never scrolls: the rows stay where the user saw them for the drag that follows.
        setAutoScroll(false);
    }
    // Set by BuildLampSources; each is checked for emptiness before it is called.
    std::function<void(int from, int to)> RowDropped;
    std::function<bool(const QMimeData*)> AcceptsLogic;
    std::function<void(int row)> LogicDropped;
    std::function<void(int row)> DoubleClicked;
    std::function<void(const QPoint&)> Popup;

    // The page may be short of room, but the three priorities always show whole.
    QSize minimumSizeHint() const override
    {
        // The height adds the header, every row's size hint and the frame on both sides; e.g. a
        // 24-pixel header, three 20-pixel rows and a 1-pixel frame ask for 86. A negative row hint
        // counts as zero.
        QSize size = QTreeWidget::minimumSizeHint();
        int rows = 0;
        for (int r = 0; r < topLevelItemCount(); ++r)
            rows += std::max(sizeHintForRow(r), 0);
        const int height = header()->sizeHint().height() + rows + 2 * frameWidth();
        size.setHeight(std::max(size.height(), height));
        return size;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base press runs first, so the highlight it sets or clears is in place before a drag
        // reads it; only a left press arms a drag.
        QTreeWidget::mousePressEvent(event);
        pressAt_ = event->position().toPoint();
        pressed_ = event->button() == Qt::LeftButton;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag starts once the left button has moved 5 pixels (Manhattan length) from the press;
        // clearing pressed_ lets one press start at most one drag.
        if (!pressed_ || !(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - pressAt_).manhattanLength() < 5)
            return;
        pressed_ = false;
        // The drag carries the row shown chosen, none after a press that took the highlight off.
        const int row = controls::shownRow(this);
        if (row < 0)
            return;
        auto* data = new QMimeData;
        data->setData(kLampRowMime, QByteArray::number(row));
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (Popup)
            Popup(event->globalPos());
    }
    void dragEnterEvent(QDragEnterEvent* event) override { Answer(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Answer(event); }
    void dropEvent(QDropEvent* event) override { Answer(event); }

private:
    // Its own rows and logic sources land on a row; away from every row nothing happens.
    void Answer(QEvent* event)
    {
        controls::answerDragEvent(
            event, {.Takes =
                        [this](const QMimeData* data) {
                            // A row drag needs non-empty data; any other data is taken only when
                            // AcceptsLogic says it is a logic source, so that test stays with the
                            // panel.
                            return data && ((data->hasFormat(kLampRowMime) && !data->data(kLampRowMime).isEmpty()) ||
                                            (AcceptsLogic && AcceptsLogic(data)));
                        },
                    .LandsAt = [this](const QDropEvent& drag) { return itemAt(drag.position().toPoint()) != nullptr; },
                    .Dropped = [this](QDropEvent& drop) { Dropped(drop); }});
    }
    void Dropped(const QDropEvent& drop)
    {
        // The target is the row under the drop point, as LandsAt requires one there.
        QTreeWidgetItem* target = itemAt(drop.position().toPoint());
        const int to = indexOfTopLevelItem(target);
        if (drop.mimeData()->hasFormat(kLampRowMime)) {
            // The source row is the one shown chosen, not the index carried in the drag data; the
            // drag was started from that same highlight.
            const int from = controls::shownRow(this);
            if (from >= 0 && RowDropped)
                RowDropped(from, to);
            return;
        }
        // The target row becomes the shown row before LogicDropped runs; the callback set in
        // BuildLampSources passes only the row kind to the Picker, not a row.
        controls::showRow(this, to);
        if (LogicDropped)
            LogicDropped(to);
    }

    QPoint pressAt_;
    bool pressed_ = false;
};

} // namespace

// Starts as "None", the same text Show sets when a source has no name. What it takes is decided by
// the Accepts callback.
SourceDropPanel::SourceDropPanel(const char* name, QWidget* parent) : QLabel("None", parent)
{
    setObjectName(name);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAcceptDrops(true);
}

void SourceDropPanel::Answer(QEvent* event)
{
    // With no Accepts callback nothing is taken; Dropped gets only the drag's data.
    controls::answerDragEvent(event, {.Takes = [this](const QMimeData* data) { return Accepts && Accepts(data); },
                                      .Dropped = [this](QDropEvent& drop) {
                                          if (Dropped)
                                              Dropped(drop.mimeData());
                                      }});
}

void SourceDropPanel::dragEnterEvent(QDragEnterEvent* event)
{
    Answer(event);
}

void SourceDropPanel::dragMoveEvent(QDragMoveEvent* event)
{
    Answer(event);
}

void SourceDropPanel::dropEvent(QDropEvent* event)
{
    Answer(event);
}

// A swatch built with no colour paints as a struck-out white field; its size is fixed at
// kSwatchSize square.
ColourSwatch::ColourSwatch(const char* name, std::optional<std::uint32_t> colour, QWidget* parent)
    : QWidget(parent), colour_(colour)
{
    setObjectName(name);
    setFixedSize(kSwatchSize, kSwatchSize);
}

void ColourSwatch::SetColour(std::uint32_t colour)
{
    // Always gives a colour; nothing here returns a swatch to the struck-out state.
    colour_ = colour;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(colour_ ? ToQColor(*colour_) : QColor(Qt::white));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    if (!colour_) {
        // No colour: a struck-out field.
        painter.setPen(QPen(Qt::red, 2));
        painter.drawLine(3, height() - 4, width() - 4, 3);
    }
}

void ColourSwatch::mousePressEvent(QMouseEvent*)
{
    // The keys of the colour fields go on from the field clicked.
    if (controls::CellKeys* keys = controls::CellKeys::Of(parentWidget()))
        keys->SetCurrentAt(geometry().center());
    // Connect sets Clicked to the colour edit of this field.
    if (Clicked)
        Clicked();
}

// The fields are made in form order and Connect comes last, because every widget pointer its
// handlers use must already exist.
KeyOptionsPanel::KeyOptionsPanel(QWidget* parent) : QWidget(parent)
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    Edit9 = new QLineEdit(this);
    Edit9->setObjectName("Edit9");
    Edit9->setReadOnly(true);
    form->addRow("Number", Edit9);
    Edit8 = new QLineEdit(this);
    Edit8->setObjectName("Edit8");
    // The label takes at most 29 characters; its text reaches the editor converted by toCp1252.
    Edit8->setMaxLength(29);
    platform::RefuseBeyondCp1252(Edit8);
    form->addRow("Label", Edit8);
    BuildColours(*form);
    ComboBox5 = Box(this, "ComboBox5");
    ComboBox5->setMaxVisibleItems(12);
    form->addRow("Function", ComboBox5);
    Label21 = new QLabel("Subfunction", this);
    ComboBox6 = Box(this, "ComboBox6");
    ComboBox6->setMaxVisibleItems(15);
    form->addRow(Label21, ComboBox6);
    Label22 = new QLabel(this);
    UpDown3 = new QSpinBox(this);
    UpDown3->setObjectName("UpDown3");
    form->addRow(Label22, UpDown3);
    // The five option boxes get their captions, visibility and ticks from the view in Show.
    const char* names[] = {"CheckBox8", "CheckBox9", "CheckBox10", "CheckBox27", "CheckBox28"};
    for (std::size_t n = 0; n < 5; ++n) {
        Options[n] = new QCheckBox(this);
        Options[n]->setObjectName(names[n]);
        form->addRow(Options[n]);
    }
    Button6 = new QPushButton("Left Source...", this);
    Button6->setObjectName("Button6");
    // Made as SourceDropPanel, which the casts in Connect rely on.
    Panel21 = new SourceDropPanel("Panel21", this);
    form->addRow(Button6, Panel21);
    Button8 = new QPushButton("Condition ID...", this);
    Button8->setObjectName("Button8");
    form->addRow(Button8);
    Button7 = new QPushButton("Right Source...", this);
    Button7->setObjectName("Button7");
    Panel22 = new SourceDropPanel("Panel22", this);
    form->addRow(Button7, Panel22);

    // The two talk rows sit in a widget of their own, so Show hides them together.
    TalkPanel = new QWidget(this);
    auto* talk = new QFormLayout(TalkPanel);
    talk->setContentsMargins(0, 0, 0, 0);
    KeyTalkSource = Box(TalkPanel, "KeyTalkSource");
    KeyTalkDest = Box(TalkPanel, "KeyTalkDest");
    talk->addRow("Talk Source Channel", KeyTalkSource);
    talk->addRow("Talk Destination Aux", KeyTalkDest);
    form->addRow(TalkPanel);
    ResDestBox = Box(this, "ResDestBox");
    ResourceDest = Row(*form, this, "", ResDestBox);
    RotEncSetPanel = new QWidget(this);
    auto* encoders = new QFormLayout(RotEncSetPanel);
    encoders->setContentsMargins(0, 0, 0, 0);
    for (std::size_t n = 0; n < 5; ++n) {
        EncBoxes[n] = Box(RotEncSetPanel, "EncBox");
        // The names run EncBox1 to EncBox5; the index n is the one EncoderChanged receives.
        EncBoxes[n]->setObjectName(QString("EncBox%1").arg(n + 1));
        encoders->addRow(QString("Rotary Encoder %1").arg(n + 1), EncBoxes[n]);
    }
    form->addRow(RotEncSetPanel);
    EF_AccBox = Box(this, "EF_AccBox");
    // Exactly four items, which is why Show checks AccessGroupItem against 4.
    for (int n = 1; n <= 4; ++n)
        EF_AccBox->addItem(QString("Access Group %1").arg(n));
    EF_AccPanel = Row(*form, this, "Access group", EF_AccBox);
    DirectInputSelectBox = Box(this, "DirectInputSelectBox");
    DirectInputSelectPanel = Row(*form, this, "Fader Channel", DirectInputSelectBox);
    BuildLampSources(*form);
    Connect();
}

void KeyOptionsPanel::BuildColours(QFormLayout& form)
{
    auto* colours = new QWidget(this);
    auto* grid = new QGridLayout(colours);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    struct Field {
        const char* name;
        std::optional<std::uint32_t> colour;
        int row;
        int column;
    };
    // In the order of ColourField.
    const Field fields[kColourFields] = {
        {"Shape1", 0x00FFFF, 0, 1}, {"Shape2", 0x0000FF, 0, 2}, {"Shape3", 0x00FF00, 0, 3},
        {"Shape4", 0xFFFFFF, 0, 4}, {"Image2", std::nullopt, 0, 5}, {"Shape5", 0x00FFFF, 1, 1},
        {"Shape6", 0x0000FF, 1, 2}, {"Shape7", 0x00FF00, 1, 3},     {"Image3", std::nullopt, 1, 5},
    };
    // Row 0 holds the ON swatches and row 1 the OFF ones, with captions in column 0; the OFF row
    // has no swatch in column 4.
    auto* on = new QLabel("Color ON", colours);
    on->setObjectName("Label12");
    grid->addWidget(on, 0, 0);
    auto* off = new QLabel("Color OFF", colours);
    off->setObjectName("Label23");
    grid->addWidget(off, 1, 0);
    for (std::size_t n = 0; n < kColourFields; ++n) {
        ColourFields[n] = new ColourSwatch(fields[n].name, fields[n].colour, colours);
        grid->addWidget(ColourFields[n], fields[n].row, fields[n].column);
    }
    // The preview spans both rows at column 6; the stretch of column 7 keeps the grid packed to
    // the left.
    Panel4 = new QWidget(colours);
    Panel4->setObjectName("Panel4");
    auto* preview = new QHBoxLayout(Panel4);
    preview->setContentsMargins(0, 0, 0, 0);
    KeyImg = new KeyPreviewImage(Panel4);
    preview->addWidget(KeyImg);
    Shape11 = new ColourSwatch("Shape11", 0xFFFFFF, Panel4);
    preview->addWidget(Shape11, 0, Qt::AlignTop);
    grid->addWidget(Panel4, 0, 6, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->setColumnStretch(7, 1);
    form.addRow(colours);

    // The colour fields by keys: Return, Space or F2 on a field as a click on it.
    const auto shown = [this] {
        // Only fields not hidden, in ColourField order; the key cells count only these, e.g. with
        // Image2 hidden, cell 4 is Shape5.
        std::vector<ColourSwatch*> fields;
        for (ColourSwatch* field : ColourFields)
            if (!field->isHidden())
                fields.push_back(field);
        return fields;
    };
    // Edit acts only when nothing was typed, as on Return, Space or F2, and ignores a cell past
    // the shown fields.
    new controls::CellKeys(colours, colours,
                           {.Cells =
                                [shown] {
                                    std::vector<QRect> cells;
                                    for (const ColourSwatch* field : shown())
                                        cells.push_back(field->geometry());
                                    return cells;
                                },
                            .Edit =
                                [shown](int Cell, const QString& Typed) {
                                    const std::vector<ColourSwatch*> fields = shown();
                                    if (Typed.isEmpty() && Cell < static_cast<int>(fields.size()) &&
                                        fields[static_cast<std::size_t>(Cell)]->Clicked)
                                        fields[static_cast<std::size_t>(Cell)]->Clicked();
                                }});
}

void KeyOptionsPanel::BuildLampSources(QFormLayout& form)
{
    // The list sits in a panel of its own so Show hides it as one.
    UserDefPanel = new QWidget(this);
    UserDefPanel->setObjectName("UserDefPanel");
    auto* layout = new QHBoxLayout(UserDefPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new LampSourceList(UserDefPanel);
    ListView1 = list;
    ListView1->setHeaderLabels({"", "Priority", "Lamp Source"});
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnWidth(0, 28);
    // Exactly three rows, Highest first; Show writes rows 0 to 2 in this order.
    for (const char* priority : {"Highest", "Middle", "Lowest"})
        new QTreeWidgetItem(ListView1, QStringList{"", priority, ""});
    layout->addWidget(ListView1);
    form.addRow(UserDefPanel);

    // The colour actions carry 0, 1 and 2, the numbers LampImage and LampColourChosen use.
    LampPopup = new QMenu(ListView1);
    Yelow1 = LampPopup->addAction(LampImage(0), "Yellow");
    Yelow1->setObjectName("Yelow1");
    Red1 = LampPopup->addAction(LampImage(1), "Red");
    Red1->setObjectName("Red1");
    Green1 = LampPopup->addAction(LampImage(2), "Green");
    Green1->setObjectName("Green1");
    UDLampSource = LampPopup->addAction("Set Source = Self");
    UDLampSource->setObjectName("UDLampSource");

    controls::followShownRow(ListView1);
    connect(ListView1, &QAbstractItemView::doubleClicked, this, [list] {
        // Double-clicking acts on the row shown chosen, not on the index Qt passes.
        const int row = controls::shownRow(list);
        if (row >= 0 && list->DoubleClicked)
            list->DoubleClicked(row);
    });
    controls::editOnKeys(ListView1);
    // The popup sets the row shown chosen, and offers nothing without one.
    list->Popup = [this](const QPoint& at) {
        for (QAction* item : LampPopup->actions())
            item->setEnabled(SelectedLampRow() >= 0);
        LampPopup->popup(at);
    };
    // The exchange goes through Edit, so a warning and Changed follow as for every other change.
    list->RowDropped = [this](int from, int to) { Edit([&](KeyEditor& e) { e.LampRowDropped(from, to); }); };
    list->AcceptsLogic = [this](const QMimeData* data) {
        return Picker && Picker->IsSourceDrag(SourceWindow::Logic, data);
    };
    // The row is unused: AssignDropped receives only the lamp-source row kind.
    list->LogicDropped = [this](int) {
        if (Picker)
            Picker->AssignDropped(SourceWindow::Logic, kLampSourceRowKind);
    };
    list->DoubleClicked = [this](int row) {
        // Opens the logic picker at the source ID stored for that row; the row is at least 0, as
        // the double-click handler checks.
        Pick(SourceWindow::Logic, kLampSourceRowKind, shown_.LampSourceIDs[static_cast<std::size_t>(row)]);
    };
}

int KeyOptionsPanel::SelectedLampRow() const
{
    // -1 while the shown key has no lamp-source list, whatever row is highlighted, so the popup's
    // actions are disabled then.
    return shown_.LampSourceList ? controls::shownRow(ListView1) : -1;
}

void KeyOptionsPanel::FocusLabel()
{
    // The colour fields keep the keys they chose a colour by, so ON and OFF are set one after
    // the other.
    if (Edit8->window()->focusWidget() == ColourFields[0]->parentWidget())
        return;
    // Moves the focus only to a visible, enabled, focusable label field that does not have it
    // already.
    if (CanTakeFocus(*Edit8) && Edit8->window()->focusWidget() != Edit8)
        Edit8->setFocus(Qt::OtherFocusReason);
}

void KeyOptionsPanel::Edit(const std::function<void(KeyEditor&)>& handler)
{
    // With no Editor callback, or an empty editor, there is no key to edit: the change is dropped
    // and Changed is not called.
    if (!Editor)
        return;
    std::optional<KeyEditor> editor = Editor();
    if (!editor)
        return;
    handler(*editor);
    // The warning is shown after the handler, and Changed still runs with one.
    if (!editor->Warning().empty())
        platform::prompter().showMessage(QOptionText(editor->Warning()));
    if (Changed)
        Changed();
}

void KeyOptionsPanel::Pick(SourceWindow window, int kind, std::uint16_t stored)
{
    if (Picker)
        Picker->Pick(window, kind, stored);
}

void KeyOptionsPanel::Connect()
{
    // v is a reference to the member shown_, so the handlers capturing it stay valid for the
    // panel's life and see each later Show.
    const auto& v = shown_;
    connect(Edit8, &QLineEdit::textEdited, this,
            [this](const QString& text) { Edit([&](KeyEditor& e) { e.TextChanged(platform::toCp1252(text)); }); });
    connect(ComboBox5, &QComboBox::activated, this,
            [this, &v](int item) { Edit([&](KeyEditor& e) { e.FunctionChanged(v, item); }); });
    connect(ComboBox6, &QComboBox::activated, this,
            [this, &v](int item) { Edit([&](KeyEditor& e) { e.SubfunctionChanged(v, item); }); });
    // The spin writes only while the page is not filling it (the handler's guard).
    // The options shown again put the focus on "Label"; a value being typed keeps it.
    connect(UpDown3, &QSpinBox::valueChanged, this, [this, &v](int value) {
        Edit([&](KeyEditor& e) { e.SpinChanged(v, value); });
        if (CanTakeFocus(*UpDown3))
            UpDown3->setFocus(Qt::OtherFocusReason);
    });
    for (std::size_t n = 0; n < 5; ++n) {
        connect(Options[n], &QCheckBox::clicked, this, [this, &v, n](bool) {
            // All five ticks are read after the click, so the editor gets the new state together
            // with the index of the box clicked.
            std::array<bool, 5> ticked{};
            for (std::size_t k = 0; k < 5; ++k)
                ticked[k] = Options[k]->isChecked();
            Edit([&](KeyEditor& e) { e.OptionClicked(v, static_cast<int>(n), ticked); });
        });
    }
    connect(KeyTalkSource, &QComboBox::activated, this,
            [this, &v](int item) { Edit([&](KeyEditor& e) { e.TalkSourceChanged(v, item); }); });
    connect(KeyTalkDest, &QComboBox::activated, this,
            [this](int item) { Edit([&](KeyEditor& e) { e.TalkDestinationChanged(item); }); });
    connect(ResDestBox, &QComboBox::activated, this,
            [this, &v](int item) { Edit([&](KeyEditor& e) { e.DestinationChanged(v, item); }); });
    for (std::size_t n = 0; n < 5; ++n) {
        connect(EncBoxes[n], &QComboBox::activated, this, [this, &v, n](int item) {
            Edit([&](KeyEditor& e) { e.EncoderChanged(v, static_cast<int>(n), item); });
        });
    }
    connect(EF_AccBox, &QComboBox::activated, this,
            [this](int item) { Edit([&](KeyEditor& e) { e.AccessGroupChanged(item); }); });
    connect(DirectInputSelectBox, &QComboBox::activated, this,
            [this](int item) { Edit([&](KeyEditor& e) { e.FaderChannelChanged(item); }); });
    for (std::size_t n = 0; n < kColourFields; ++n) {
        ColourFields[n]->Clicked = [this, n] {
            Edit([&](KeyEditor& e) { e.ColourClicked(static_cast<ColourField>(n)); });
        };
    }
    const std::pair<QAction*, int> lamps[] = {{Yelow1, 0}, {Red1, 1}, {Green1, 2}};
    for (const auto& lamp : lamps) {
        const int colour = lamp.second;
        connect(lamp.first, &QAction::triggered, this,
                [this, colour] { Edit([&](KeyEditor& e) { e.LampColourChosen(SelectedLampRow(), colour); }); });
    }
    connect(UDLampSource, &QAction::triggered, this,
            [this, &v] { Edit([&](KeyEditor& e) { e.LampSourceSelf(v, SelectedLampRow()); }); });

    // Each button opens its picker at the source the key stores now: Param2 for the left source,
    // Param3 for the right, Param1 for the condition.
    connect(Button6, &QPushButton::clicked, this,
            [this] { Pick(SourceWindow::Audio, kLeftSourceKind, KeyRecordView(shown_.Record).Source(kf::Param2)); });
    connect(Button7, &QPushButton::clicked, this,
            [this] { Pick(SourceWindow::Audio, kRightSourceKind, KeyRecordView(shown_.Record).Source(kf::Param3)); });
    connect(Button8, &QPushButton::clicked, this,
            [this] { Pick(SourceWindow::Logic, kKeyConditionKind, KeyRecordView(shown_.Record).Source(kf::Param1)); });
    // The constructor made Panel21 and Panel22 as SourceDropPanel, so these casts hold.
    auto* left = static_cast<SourceDropPanel*>(Panel21);
    // A drag is accepted only for a source kind whose button is shown, so the panel takes what the
    // key's buttons offer.
    const auto logicDrag = [this](const QMimeData* data) {
        return Picker && !Button8->isHidden() && Picker->IsSourceDrag(SourceWindow::Logic, data);
    };
    const auto audioDrag = [this](const QMimeData* data) {
        return Picker && !Button6->isHidden() && Picker->IsSourceDrag(SourceWindow::Audio, data);
    };
    left->Accepts = [=](const QMimeData* data) { return logicDrag(data) || audioDrag(data); };
    // When both kinds would fit, a logic source becomes the condition; otherwise the drop is the
    // left audio source. Accepts has already checked Picker.
    left->Dropped = [this, logicDrag](const QMimeData* data) {
        if (logicDrag(data))
            Picker->AssignDropped(SourceWindow::Logic, kKeyConditionKind);
        else
            Picker->AssignDropped(SourceWindow::Audio, kLeftSourceKind);
    };
    auto* right = static_cast<SourceDropPanel*>(Panel22);
    // The right panel takes audio sources only, whatever buttons are shown.
    right->Accepts = [this](const QMimeData* data) { return Picker && Picker->IsSourceDrag(SourceWindow::Audio, data); };
    right->Dropped = [this](const QMimeData*) { Picker->AssignDropped(SourceWindow::Audio, kRightSourceKind); };
}

void KeyOptionsPanel::ConnectLampElement(QPushButton& select, SourceDropPanel& panel)
{
    // The same condition picking and dropping as Button8 and the left panel's logic half, for any
    // button and panel pair.
    connect(&select, &QPushButton::clicked, this,
            [this] { Pick(SourceWindow::Logic, kKeyConditionKind, KeyRecordView(shown_.Record).Source(kf::Param1)); });
    panel.Accepts = [this](const QMimeData* data) { return Picker && Picker->IsSourceDrag(SourceWindow::Logic, data); };
    panel.Dropped = [this](const QMimeData*) { Picker->AssignDropped(SourceWindow::Logic, kKeyConditionKind); };
}

void KeyOptionsPanel::Show(const KeyOptionsView& v)
{
    // Stored first, since the handlers and SelectedLampRow read shown_.
    shown_ = v;
    Edit9->setText(QOptionText(v.Number));
    // Typing shows the options again: an unchanged text keeps the caret where it is.
    if (Edit8->text() != QOptionText(v.Label))
        Edit8->setText(QOptionText(v.Label));
    Fill(*ComboBox5, v.Functions, v.FunctionItem);
    Label21->setText(QOptionText(v.SubCaption));
    Label21->setVisible(v.SubVisible);
    ComboBox6->setVisible(v.SubVisible);
    ComboBox6->setEnabled(v.SubEnabled);
    Fill(*ComboBox6, v.Subfunctions, v.SubItem);
    Label22->setText(QOptionText(v.SpinCaption));
    Label22->setVisible(v.SpinLabelVisible);
    UpDown3->setVisible(v.SpinVisible);
    UpDown3->setEnabled(v.SpinEnabled);
    {
        // Showing a value is no change of the user's.
        const QSignalBlocker blocker(UpDown3);
        // The range is set before the value so the value is not clamped by the old range; e.g. old
        // maximum 10, new range 0 to 99 and value 50 would give 10 the other way round.
        UpDown3->setRange(v.SpinMin, v.SpinMax);
        UpDown3->setValue(v.SpinValue);
    }
    for (std::size_t n = 0; n < 5; ++n) {
        Options[n]->setText(QOptionText(v.OptionCaptions[n]));
        Options[n]->setVisible(v.OptionVisible[n]);
        Options[n]->setEnabled(v.OptionEnabled[n]);
        // setChecked emits no clicked, so showing ticks starts no OptionClicked.
        Options[n]->setChecked(v.OptionTicked[n]);
    }
    Button6->setVisible(v.LeftSourceButton);
    Button8->setVisible(v.ConditionButton);
    Button7->setVisible(v.RightSourceButton);
    Panel21->setVisible(v.LeftPanel);
    Panel22->setVisible(v.RightPanel);
    Panel21->setText(v.LeftSourceName.empty() ? QString("None") : QOptionText(v.LeftSourceName));
    Panel22->setText(v.RightSourceName.empty() ? QString("None") : QOptionText(v.RightSourceName));
    TalkPanel->setVisible(v.TalkBoxes);
    Fill(*KeyTalkSource, v.TalkSources, v.TalkSourceItem);
    Fill(*KeyTalkDest, v.TalkDestinations, v.TalkDestinationItem);
    ResourceDest->setVisible(v.ResourceDestination);
    ResDestBox->setEnabled(v.ResourceDestEnabled);
    Fill(*ResDestBox, v.ResourceDestItems, v.ResourceDestItem);
    RotEncSetPanel->setVisible(v.EncoderSet);
    for (std::size_t n = 0; n < 5; ++n)
        Fill(*EncBoxes[n], v.EncoderCaptions, v.EncoderItems[n]);
    EF_AccPanel->setVisible(v.AccessGroupPanel);
    // Only indexes 0 to 3 exist; any other leaves no item current.
    EF_AccBox->setCurrentIndex(v.AccessGroupItem < 4 ? v.AccessGroupItem : -1);
    DirectInputSelectPanel->setVisible(v.FaderChannelPanel);
    Fill(*DirectInputSelectBox, v.FaderChannels, v.FaderChannelItem);

    UserDefPanel->setVisible(v.LampSourceList);
    // The list always has three rows, and the view's lamp arrays are read at 0 to 2.
    for (int r = 0; r < 3; ++r) {
        QTreeWidgetItem* row = ListView1->topLevelItem(r);
        row->setText(2, QOptionText(v.LampSources[static_cast<std::size_t>(r)]));
        row->setIcon(0, LampImage(v.LampColours[static_cast<std::size_t>(r)]));
    }
    ListView1->updateGeometry(); // the lamp images may make the rows taller
    // The green action is hidden when the view does not offer green.
    Green1->setVisible(v.GreenOffered);
    UDLampSource->setText(QOptionText(v.LampSourceCaption));

    Shape11->SetColour(v.InactiveColour);
    // Without a layout from ShowKey, or where a field's entry is empty, the colour fields keep
    // their visibility.
    if (v.Preview) {
        if (const auto layout = KeyImg->ShowKey(v.ModuleType, v.Record)) {
            for (std::size_t n = 0; n < kColourFields; ++n) {
                if (layout->Fields[n])
                    ColourFields[n]->setVisible(*layout->Fields[n]);
            }
        }
    }
}

} // namespace kvr::console
