/*
 * Shows one device's slot table in a scroll box, scaled down to the box's width, and lays combo
 * boxes and a label editor over its cells to edit them. ShowSlotPanel builds a FrameEditor for the
 * project and device and calls DrawSlotView, which loads View, places every slot, sizes TSlotImage
 * and refreshes the key cells; each paint then draws only the band of rows exposed, through
 * PaintTable. A click or a key on a cell moves View's pointer there, asks FEditor what that cell
 * opens, and OpenCellEditor places that editor at the cell's zoomed position. A chosen item goes
 * to SettingChange or a selector handler, which changes the project and redraws. The event filter
 * stores or closes editors on focus loss, Enter, Escape and pointer moves off the image, and
 * refits the zoom when the scroll box resizes.
 */
#include "app/frameio/slotpanel.h"

#include "app/frameio/linkadapt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

#include "app/frameio/framecards.h"
#include "app/frameio/sourcewindows.h"
#include "app/frameio/slotpainter.h"
#include "controls/cellkeys.h"
#include "diagnostics/waitcursor.h"
#include "gfx/qpaintercanvas.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/text1252.h"

namespace kvr::app::frameio {

namespace {
// Height of the image while no table is shown: the constructor, HideSlotPanel and FitZoom fall
// back to it.
constexpr int kHiddenHeight = 20;

// Whole milliseconds from Start to now on the steady clock, truncated by duration_cast; it feeds
// the timing lines in DrawSlotView.
long long MillisecondsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start).count();
}
} // namespace

// Mouse tracking is on so that moves with no button held reach SlotImageMouseMove; the size starts
// at the hidden height until SizeImage sets the zoomed table size.
TSlotImage::TSlotImage(TSlotPanel& Panel, QWidget* Parent) : QWidget(Parent), Panel(Panel)
{
    setObjectName("SlotImage");
    setMouseTracking(true);
    setFixedSize(kImageWidth, kHiddenHeight);
}

// Only the exposed rectangle is passed on, so PaintTable draws just the rows in view.
void TSlotImage::paintEvent(QPaintEvent* Event)
{
    QPainter painter(this);
    Panel.PaintTable(painter, Event->rect());
}

// The whole table at full size, drawn offscreen by TablePicture whatever the zoom; an empty image
// when no table is shown.
QImage TSlotImage::Picture() const { return Panel.TablePicture(); }

void TSlotImage::mouseMoveEvent(QMouseEvent* Event)
{
    // Widget position back to table coordinates: at zoom 0.5 a point at (100, 40) becomes (200,
    // 80).
    const QPoint at = Panel.TablePoint(Event->position());
    // Whether the left button is held decides if the move closes the open editors.
    Panel.SlotImageMouseMove(at.x(), at.y(), (Event->buttons() & Qt::LeftButton) != 0);
}

void TSlotImage::mousePressEvent(QMouseEvent* Event)
{
    // A click makes the scroll box the active control, so the wheel scrolls the table and an
    // open editor is left (and stored) first.
    if (Panel.SlotScrollBox->focusPolicy() != Qt::NoFocus)
        Panel.SlotScrollBox->setFocus(Qt::MouseFocusReason);
    // Only the left button opens an editor; other buttons just move the focus.
    if (Event->button() == Qt::LeftButton)
        Panel.SlotImageMouseDown();
}

void TSlotScrollBox::wheelEvent(QWheelEvent* Event)
{
    // Accepted even when nothing scrolls, so the wheel is not passed on to the parent.
    Event->accept();
    const int delta = Event->angleDelta().y();
    // A purely sideways wheel turn has no vertical delta and is ignored.
    if (delta == 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    // WheelScroll decides from the focus, the bar's value, its maximum and the direction whether
    // to scroll and to which value; when it gives none the bar stays.
    if (const auto to = WheelScroll(hasFocus(), bar->value(), bar->maximum(), delta > 0))
        bar->setValue(*to);
}

TSlotPanel::TSlotPanel(QWidget* Parent) : QWidget(Parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    ShowGPIOs = new QCheckBox("Show GPIOs", this);
    ShowGPIOs->setObjectName("ShowGPIOs");
    ShowGPIOs->setChecked(true);
    layout->addWidget(ShowGPIOs);
    SlotScrollBox = new TSlotScrollBox(this);
    SlotScrollBox->setObjectName("SlotScrollBox");
    // Strong focus lets the scroll box take clicks and tabs; every closed editor hands the focus
    // back to it.
    SlotScrollBox->setFocusPolicy(Qt::StrongFocus);
    // Not resizable: the image keeps the fixed size SizeImage gives it and the box scrolls over
    // it.
    SlotScrollBox->setWidgetResizable(false);
    SlotScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SlotImage = new TSlotImage(*this, SlotScrollBox);
    SlotScrollBox->setWidget(SlotImage);
    layout->addWidget(SlotScrollBox, 1);
    connect(ShowGPIOs, &QCheckBox::clicked, this, [this] { ShowGPIOsClick(); });

    // The two selectors get their own handlers below; the other ten boxes send their item to
    // SettingChange with their CellEditor.
    SlotTypeSelector = NewBox("SlotTypeSelector");
    DSPTypeSelector = NewBox("DSPTypeSelector");
    StereoBox = NewBox("StereoBox", CellEditor::StereoBox);
    HeadRoomBox = NewBox("HeadRoomBox", CellEditor::HeadRoomBox);
    DitherBox = NewBox("DitherBox", CellEditor::DitherBox);
    SRCBox = NewBox("SRCBox", CellEditor::SRCBox);
    DigiModeBox = NewBox("DigiModeBox", CellEditor::DigiModeBox);
    ChModeBox = NewBox("ChModeBox", CellEditor::ChModeBox);
    PullUpBox = NewBox("PullUpBox", CellEditor::PullUpBox);
    MADIChannels = NewBox("MADIChannels", CellEditor::MADIChannels);
    FloatBox = NewBox("FloatBox", CellEditor::FloatBox);
    DelayAnzBox = NewBox("DelayAnzBox", CellEditor::DelayAnzBox);
    connect(SlotTypeSelector, &QComboBox::activated, this, [this](int item) { SlotTypeSelectorChange(item); });
    connect(DSPTypeSelector, &QComboBox::activated, this, [this](int item) { DSPTypeSelectorChange(item); });
    // A child of the image, so it scrolls with the table at its cell; its text is converted to and
    // from Cp1252 when loaded and stored.
    LabelEdit = new QLineEdit(SlotImage);
    LabelEdit->setObjectName("LabelEdit");
    LabelEdit->setFrame(false);
    LabelEdit->setMaxLength(16);
    platform::RefuseBeyondCp1252(LabelEdit);
    LabelEdit->hide();
    // Filters: the label editor for Enter, Escape and focus loss, the viewport for pointer moves
    // off the image, the scroll box for resizes that refit the zoom.
    LabelEdit->installEventFilter(this);
    SlotScrollBox->viewport()->installEventFilter(this);
    SlotScrollBox->installEventFilter(this);
    SlotScrollBox->viewport()->setMouseTracking(true);
    // Cells gives CellKeys every key cell in widget coordinates, none when no table is shown; Edit
    // opens a cell as a click would, EditorStep moves the label editor on, EditorCancel closes a
    // focused box.
    Keys = new controls::CellKeys(
        SlotScrollBox, SlotImage,
        {.Cells =
             [this] {
                 std::vector<QRect> cells;
                 if (TableShown())
                     for (const KeyCell& c : View.KeyCells())
                         cells.push_back(WidgetRect(QRect(c.Left, c.Top, c.Width, c.Height)));
                 return cells;
             },
         // The keys start on the first slot, not in the header's "Set All" rows.
         .Start =
             [this] {
                 int cell = 0;
                 if (TableShown())
                     for (const KeyCell& c : View.KeyCells()) {
                         // The index of the first cell at or below the first slot's top; with no
                         // such cell the keys start on cell 0.
                         if (c.Top >= View.SlotTop(View.FirstSlot()))
                             return cell;
                         ++cell;
                     }
                 return 0;
             },
         .Edit = [this](int Cell, const QString& Typed) { EditCellByKeys(Cell, Typed); },
         .EditorStep =
             [this](int Step) {
                 if (LabelEdit->hasFocus())
                     LabelEditStep(Step);
             },
         .EditorCancel =
             [this] {
                 if (auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget()))
                     CloseBox(box);
             }});
    // Hidden until ShowSlotPanel shows it.
    setVisible(false);
}

// Each box is a hidden, non-editable child of the image; it and its drop-down view are filtered so
// focus loss and Escape can close it.
QComboBox* TSlotPanel::NewBox(const char* Name, CellEditor Setting)
{
    auto* box = new QComboBox(SlotImage);
    box->setObjectName(Name);
    box->setEditable(false);
    box->hide();
    box->installEventFilter(this);
    box->view()->installEventFilter(this);
    if (Setting != CellEditor::None)
        connect(box, &QComboBox::activated, this, [this, Setting](int item) { SettingChange(Setting, item); });
    return box;
}

// Maps an editor kind to its combo box; any other kind, such as None or LabelEdit, gives null.
QComboBox* TSlotPanel::BoxOf(CellEditor Editor) const
{
    switch (Editor) {
    case CellEditor::SlotTypeSelector: return SlotTypeSelector;
    case CellEditor::DSPTypeSelector: return DSPTypeSelector;
    case CellEditor::StereoBox: return StereoBox;
    case CellEditor::HeadRoomBox: return HeadRoomBox;
    case CellEditor::DitherBox: return DitherBox;
    case CellEditor::SRCBox: return SRCBox;
    case CellEditor::DigiModeBox: return DigiModeBox;
    case CellEditor::ChModeBox: return ChModeBox;
    case CellEditor::PullUpBox: return PullUpBox;
    case CellEditor::MADIChannels: return MADIChannels;
    case CellEditor::FloatBox: return FloatBox;
    case CellEditor::DelayAnzBox: return DelayAnzBox;
    default: return nullptr;
    }
}

void TSlotPanel::ShowSlotPanel(model::TProject* Project, int Device, int CurSlot)
{
    // A new FrameEditor is made only when the project or device changes or none exists; a null
    // project leaves it empty.
    if (Project != FProject || Device != FCurDevice || !FEditor) {
        FEditor = Project != nullptr ? std::make_unique<FrameEditor>(*Project, Device, platform::prompter()) : nullptr;
    }
    if (FEditor) {
        // The link adapter and source windows are handed to the editor on every call, not only
        // when it is made.
        FEditor->AdaptLink = AdaptLink;
        if (!FEditor->AdaptLink && Project != nullptr)
            FEditor->AdaptLink = [Project, this](const model::TDeviceLink& Link, int Word, int Flag) {
                model::TDeviceLink l = Link;
                frameio::AdaptLink(*Project, l, Word, Flag != 0, LinkProgressSink);
            };
        FEditor->Sources = Sources;
    }
    FProject = Project;
    FCurDevice = Device;
    FCurSlot = CurSlot;
    DrawSlotView();
    // The GPIO check box shows only for CurSlot above 254.
    ShowGPIOs->setVisible(CurSlot > 254);
    show();
}

void TSlotPanel::HideSlotPanel()
{
    // When the panel was visible, hide() reaches hideEvent while FProject is still set, which runs
    // these steps once already; the second pass finds the editor and project gone.
    hide();
    HideCellEditors(true);
    // Dropping the editor and project makes the next ShowSlotPanel build a fresh FrameEditor.
    FEditor.reset();
    FProject = nullptr;
    SizeImage(kHiddenHeight);
}

void TSlotPanel::hideEvent(QHideEvent* Event)
{
    QWidget::hideEvent(Event);
    // Only a hide the program makes, not a spontaneous one from the window system, releases the
    // editor; a null FProject means it is released already.
    if (!Event->spontaneous() && FProject != nullptr)
        HideSlotPanel();
}

void TSlotPanel::DrawSlotView()
{
    model::TDevice* device = FProject != nullptr && FCurDevice >= 0 ? FProject->Device(FCurDevice) : nullptr;
    // Without a project and a valid device nothing is redrawn and View keeps its old records.
    if (device == nullptr)
        return;
    const auto start = std::chrono::steady_clock::now();
    const TWaitCursor hourglass(true);
    // Timing is logged only when RefreshTimeChecked is set and returns true and LogMessage is set.
    const bool timing = RefreshTimeChecked && RefreshTimeChecked() && LogMessage;

    // The records and every slot's extent, once per change; a paint draws the part in view.
    View.Load(*device, FCurSlot, ShowGPIOs->isChecked());
    View.PlaceAllSlots();
    FSources = {FProject, FCurDevice, device->GetHeader()};
    if (timing && View.WholeFrame())
        LogMessage("Frame Setup HeightComp: " + std::to_string(MillisecondsSince(start)) + " ms", 2);
    // The image takes the new height at the current zoom before the repaint and the keys' refresh,
    // which read the new cells.
    SizeImage(View.ImageHeight());
    SlotImage->update();
    Keys->Refresh();
    if (timing)
        LogMessage("Frame Setup " + std::to_string(MillisecondsSince(start)) + "ms refreshtime", 2);
    if (UpdateCaption)
        UpdateCaption();
}

bool TSlotPanel::TableShown() const
{
    // The same test DrawSlotView makes; painting, pictures and key edits do nothing when it fails.
    return FProject != nullptr && FCurDevice >= 0 && FProject->Device(FCurDevice) != nullptr;
}

// Divides by the zoom and rounds to the nearest whole point.
QPoint TSlotPanel::TablePoint(QPointF WidgetPoint) const { return (WidgetPoint / FZoom).toPoint(); }

QRect TSlotPanel::WidgetRect(const QRect& TableRect) const
{
    // Zoom 1 returns the rectangle as is; otherwise the scaled one is widened to whole pixels: at
    // zoom 0.75, (10, 10, 30, 21) scales to (7.5, 7.5, 22.5, 15.75) and aligns to (7, 7, 23, 17).
    return FZoom == 1 ? TableRect
                      : QRectF(TableRect.x() * FZoom, TableRect.y() * FZoom, TableRect.width() * FZoom,
                               TableRect.height() * FZoom)
                            .toAlignedRect();
}

void TSlotPanel::SizeImage(int Height)
{
    // Width and height are both zoomed, so the scroll range matches the drawn table.
    SlotImage->setFixedSize(WidgetRect(QRect(0, 0, kImageWidth, Height)).size());
}

void TSlotPanel::FitZoom()
{
    // The room beside the vertical bar, which a frame of many rows shows.
    const int room = SlotScrollBox->width() - 2 * SlotScrollBox->frameWidth() -
                     SlotScrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, SlotScrollBox);
    // The zoom is the room over kImageWidth, capped at 1, so the table shrinks to fit but never
    // grows; a room of half kImageWidth gives 0.5, and no room keeps 1.
    const qreal zoom = room > 0 ? std::min<qreal>(1, static_cast<qreal>(room) / kImageWidth) : 1;
    // An unchanged zoom returns early, so resizes that keep the width do no work.
    if (zoom == FZoom)
        return;
    FZoom = zoom;
    // Open editors close, since their places were worked out at the old zoom.
    HideCellEditors(true);
    SizeImage(TableShown() ? View.ImageHeight() : kHiddenHeight);
    SlotImage->update();
    // Keys is checked because a resize can reach here through the filter installed before Keys is
    // made.
    if (Keys != nullptr)
        Keys->Refresh();
}

void TSlotPanel::PaintTable(QPainter& Painter, const QRect& Area)
{
    // The exposed area back in table coordinates, clipped to the table: at zoom 0.5 a strip at y
    // 100, 50 high, draws table rows 200 to 300.
    const QRect area = QRectF(Area.x() / FZoom, Area.y() / FZoom, Area.width() / FZoom, Area.height() / FZoom)
                           .toAlignedRect()
                           .intersected(QRect(0, 0, kImageWidth, View.ImageHeight()));
    if (!TableShown() || area.isEmpty())
        return;
    // The rows in view, painted straight on the widget as the whole table would be: at the
    // screen's pixel ratio, so that a scaled screen shows the text as smooth as the controls
    // beside it, not a picture of the table enlarged.
    Painter.save();
    Painter.scale(FZoom, FZoom);
    Painter.setClipRect(area);
    Painter.fillRect(area, Qt::white);
    {
        // The canvas is scoped so it is gone before restore resets the scale and clip.
        gfx::QPainterCanvas canvas(Painter);
        frameio::DrawSlotBand(canvas, View, FSources, area.top(), area.bottom() + 1);
    }
    Painter.restore();
}

QImage TSlotPanel::TablePicture()
{
    if (!TableShown())
        return {};
    // Full size regardless of zoom or scroll position.
    QImage picture(kImageWidth, View.ImageHeight(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        gfx::QPainterCanvas canvas(picture);
        frameio::DrawSlotView(canvas, View, FSources);
    }
    return picture;
}

// View.Load reads the check box, so the whole view is reloaded.
void TSlotPanel::ShowGPIOsClick() { DrawSlotView(); }

QPoint TSlotPanel::ScrollPosition() const
{
    // Values are in zoomed widget pixels.
    return {SlotScrollBox->horizontalScrollBar()->value(), SlotScrollBox->verticalScrollBar()->value()};
}

void TSlotPanel::SetScrollPosition(QPoint Position)
{
    SlotScrollBox->horizontalScrollBar()->setValue(Position.x());
    SlotScrollBox->verticalScrollBar()->setValue(Position.y());
}

void TSlotPanel::SlotImageMouseMove(int X, int Y, bool LeftHeld)
{
    if (FProject == nullptr)
        return;
    View.PointerMove(X, Y);
    // Moving with no button held closes the boxes but keeps the label editor open; if the level
    // box was open, the table is redrawn.
    if (!LeftHeld) {
        const bool level = HeadRoomBox->isVisible();
        HideCellEditors(false);
        if (level)
            DrawSlotView();
    }
    // The cursor follows what the cell under the pointer allows.
    switch (View.Cursor(*FProject, FCurDevice)) {
    case CursorKind::Hand: SlotImage->setCursor(Qt::PointingHandCursor); break;
    case CursorKind::IBeam: SlotImage->setCursor(Qt::IBeamCursor); break;
    case CursorKind::Forbidden: SlotImage->setCursor(Qt::ForbiddenCursor); break;
    case CursorKind::Default: SlotImage->unsetCursor(); break;
    }
}

void TSlotPanel::HideCellEditors(bool LabelToo)
{
    // The keys go back to the table rather than to whatever follows a closed editor.
    QWidget* focus = QApplication::focusWidget();
    // The focus is in an editor when it sits on a widget inside the image other than the image
    // itself.
    const bool editing = focus != nullptr && focus != SlotImage && SlotImage->isAncestorOf(focus);
    for (QComboBox* box : {SlotTypeSelector, DSPTypeSelector, StereoBox, HeadRoomBox, DitherBox, SRCBox, DigiModeBox,
                           ChModeBox, PullUpBox, MADIChannels, FloatBox, DelayAnzBox})
        box->hide();
    if (LabelToo)
        LabelEdit->hide();
    // The focus goes back only when the focused editor was just hidden and the panel is visible.
    if (editing && !focus->isVisible() && isVisible())
        SlotScrollBox->setFocus(Qt::OtherFocusReason);
}

void TSlotPanel::CloseBox(QComboBox* Box)
{
    Box->hide();
    // A hidden panel cannot take the focus, so it is only moved while visible.
    if (isVisible())
        SlotScrollBox->setFocus(Qt::OtherFocusReason);
}

void TSlotPanel::EditCellByKeys(int Cell, const QString& Typed)
{
    if (!TableShown())
        return;
    const std::vector<KeyCell> cells = View.KeyCells();
    // An index outside the view's key cells does nothing.
    if (Cell < 0 || Cell >= static_cast<int>(cells.size()))
        return;
    // The keys open what a click on the cell opens.
    View.PointerMove(cells[static_cast<std::size_t>(Cell)].PointerX, cells[static_cast<std::size_t>(Cell)].PointerY);
    SlotImageMouseDown();
    // The text typed goes into the editor that opened: the label's, or the list's search.
    QWidget* editor = QApplication::focusWidget();
    // Nothing is sent when no editor took the focus and it stayed on the scroll box.
    if (!Typed.isEmpty() && editor != nullptr && editor != SlotScrollBox) {
        // A key press carrying only the text and no key code, so the editor takes it as typed
        // characters.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, Typed);
        QApplication::sendEvent(editor, &press);
    }
}

void TSlotPanel::SlotImageMouseDown()
{
    if (!FEditor)
        return;
    // FOpenedOn keeps the cell under the pointer at the click, so SettingChange applies the item
    // there even if the pointer has moved since.
    FOpenedOn = PointerCell(View);
    // The editors stand in the picture: their places are the cells' own.
    OpenCellEditor(FEditor->Click(View, 0, 0));
}

void TSlotPanel::OpenCellEditor(const CellEdit& Edit)
{
    // None closes every editor including the label editor; the logic source window kind closes
    // only the boxes.
    if (Edit.Editor == CellEditor::None || Edit.Editor == CellEditor::LogicSourceWindow) {
        HideCellEditors(Edit.Editor == CellEditor::None);
        return;
    }
    // On a table drawn smaller the editor stands at its cell's place at its own size, its text
    // as large as the controls beside the table.
    const QRect cell(Edit.Rect.Left, Edit.Rect.Top, Edit.Rect.Width, Edit.Rect.Height);
    // Zoomed position, unzoomed size: at zoom 0.5 a 100 by 20 cell at (200, 40) gets a 100 by 20
    // editor at (100, 20).
    const QRect place(WidgetRect(cell).topLeft(), cell.size());
    // The table's current cell is the one edited (the level list hangs below its row), and the
    // editor is in sight.
    Keys->SetCurrentAt(WidgetRect(QRect(cell.topLeft() + QPoint(cell.width() / 2, 7), QSize(1, 1))).topLeft());
    if (Edit.Editor == CellEditor::LabelEdit) {
        LabelEdit->setGeometry(place);
        LabelEdit->setText(platform::fromCp1252(Edit.Text));
        LabelEdit->show();
        LabelEdit->setFocus(Qt::OtherFocusReason);
        LabelEdit->selectAll();
        SlotScrollBox->ensureWidgetVisible(LabelEdit, 0, 0);
        return;
    }
    QComboBox* box = BoxOf(Edit.Editor);
    if (box == nullptr)
        return;
    // Items are reloaded when a current item is given, always for the level box, and for an empty
    // box; otherwise a box keeps its earlier items.
    if (Edit.Item || Edit.Editor == CellEditor::HeadRoomBox || box->count() == 0) {
        box->clear();
        for (const std::string& item : Edit.Items)
            box->addItem(platform::fromCp1252(item));
    }
    if (Edit.Item)
        box->setCurrentIndex(*Edit.Item);
    // The level list drops down over the rows below; the others are one row high.
    box->setGeometry(QRect(place.topLeft(), QSize(place.width(), std::min(place.height(), 20))));
    box->show();
    SlotScrollBox->ensureWidgetVisible(box, 0, 0);
    box->setFocus(Qt::OtherFocusReason);
    // The list opens at once, so one click on a cell shows the choices.
    box->showPopup();
}

void TSlotPanel::SlotTypeSelectorChange(int Item)
{
    if (!FEditor || FProject == nullptr)
        return;
    // Service level and fit options are 0 when their callbacks are not set.
    const FrameCardContext context{*FProject, FCurDevice, ServiceLevel ? ServiceLevel() : 0, FitOptions ? FitOptions() : 0,
                                   platform::prompter()};
    if (!frameio::SlotTypeSelectorChange(context, View.FPointerSlot, Item))
        return; // a refused card leaves the selector open
    // The box closes only after the change is accepted.
    CloseBox(SlotTypeSelector);
    DrawSlotView();
    // The card's channels and GPIs come or go in both source windows.
    if (Sources != nullptr) {
        Sources->SetAudioDeviceIndex(FCurDevice);
        Sources->BuildAudioSourceTree();
        Sources->BuildLogicSourceTree();
    }
    if (UpdateResourceGauges)
        UpdateResourceGauges();
}

void TSlotPanel::SettingChange(CellEditor Editor, int Item)
{
    QComboBox* box = BoxOf(Editor);
    // The box hides first, even when there is no editor to apply the item.
    if (box != nullptr)
        box->hide();
    if (!FEditor || FProject == nullptr)
        return;
    // The change goes to FOpenedOn, the cell clicked, not the one under the pointer now.
    ChannelSettings settings(*FProject, FCurDevice, *FEditor);
    bool changed = false;
    switch (Editor) {
    case CellEditor::StereoBox: changed = settings.StereoBoxChange(FOpenedOn, Item); break;
    case CellEditor::HeadRoomBox: changed = settings.HeadRoomBoxChange(FOpenedOn, Item); break;
    case CellEditor::DitherBox: changed = settings.DitherBoxChange(FOpenedOn, Item); break;
    case CellEditor::SRCBox: changed = settings.SRCBoxChange(FOpenedOn, Item); break;
    case CellEditor::DigiModeBox: changed = settings.DigiModeBoxChange(FOpenedOn, Item); break;
    case CellEditor::ChModeBox: changed = settings.ChModeBoxChange(FOpenedOn, Item); break;
    case CellEditor::PullUpBox: changed = settings.PullUpBoxChange(FOpenedOn, Item); break;
    case CellEditor::MADIChannels: changed = settings.MADIChannelsChange(FOpenedOn, Item); break;
    case CellEditor::FloatBox: changed = settings.FloatBoxChange(FOpenedOn, Item); break;
    case CellEditor::DelayAnzBox: changed = settings.DelayAnzBoxChange(FOpenedOn, Item); break;
    default: break;
    }
    if (SlotScrollBox->focusPolicy() != Qt::NoFocus)
        SlotScrollBox->setFocus(Qt::OtherFocusReason);
    // An unchanged setting skips the redraw and the source windows.
    if (!changed)
        return;
    DrawSlotView();
    // Channels came or went: the source windows list them anew.
    if ((Editor == CellEditor::StereoBox || Editor == CellEditor::MADIChannels) && Sources != nullptr) {
        Sources->SetAudioDeviceIndex(FCurDevice);
        Sources->BuildAudioSourceTree();
        Sources->BuildLogicSourceTree();
    }
}

void TSlotPanel::DSPTypeSelectorChange(int Item)
{
    if (!FEditor || FProject == nullptr)
        return;
    // Unlike the slot type selector, this box closes before the change is tried, so a refused DSP
    // type closes it too.
    CloseBox(DSPTypeSelector);
    const FrameCardContext context{*FProject, FCurDevice, ServiceLevel ? ServiceLevel() : 0, FitOptions ? FitOptions() : 0,
                                   platform::prompter()};
    if (!frameio::DSPTypeSelectorChange(context, View.FPointerSlot, Item, FCurSlot))
        return;
    if (BuildProjectTree)
        BuildProjectTree();
    if (UpdateResourceGauges)
        UpdateResourceGauges();
    DrawSlotView();
    if (isVisible())
        SlotScrollBox->setFocus(Qt::OtherFocusReason);
}

void TSlotPanel::LabelEditExit()
{
    // The visibility check makes a second call do nothing.
    if (!FEditor || !LabelEdit->isVisible())
        return;
    // Hidden before storing: hiding the focused editor sends a focus-out that comes back here and
    // finds it hidden, so the label is stored once.
    LabelEdit->hide();
    if (FEditor->LabelEditExit(View, platform::toCp1252(LabelEdit->text())))
        DrawSlotView();
    SlotScrollBox->setFocus(Qt::OtherFocusReason);
}

void TSlotPanel::LabelEditStep(int Step)
{
    if (!FEditor)
        return;
    // FEditor stores the text and returns the editor for the label Step away; Enter passes 1.
    const CellEdit next = FEditor->LabelEditStep(View, platform::toCp1252(LabelEdit->text()), Step, 0, 0);
    DrawSlotView();
    // Another label editor keeps the keys in the editor; anything else leaves it.
    if (next.Editor == CellEditor::LabelEdit)
        OpenCellEditor(next); // the editor goes to the next label and keeps the keys
    else
        LeaveLabelEdit();
}

void TSlotPanel::LeaveLabelEdit()
{
    // The label is stored by now: the editor's exit finds nothing left to store.
    SlotScrollBox->setFocus(Qt::OtherFocusReason);
    LabelEdit->hide();
}

void TSlotPanel::LabelEditKey(int Key)
{
    if (!FEditor)
        return;
    // Enter stores the label and moves to the next one.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        LabelEditStep(1);
    } else if (Key == Qt::Key_Escape) {
        // FEditor handles the escape and reports whether the table needs a redraw.
        if (FEditor->LabelEditEscape(View))
            DrawSlotView();
        LeaveLabelEdit();
    }
}

bool TSlotPanel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == LabelEdit) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            // These three keys are consumed so the line edit does not act on them too.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                LabelEditKey(key);
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut) {
            LabelEditExit();
        }
    } else if (Watched == SlotScrollBox && Event->type() == QEvent::Resize) {
        // Every resize of the scroll box refits the zoom to its new width.
        FitZoom();
    } else if (Watched == SlotScrollBox->viewport() && Event->type() == QEvent::MouseMove) {
        // The pointer left the table: the open boxes close, the label is stored.
        for (QWidget* w : {static_cast<QWidget*>(HeadRoomBox), static_cast<QWidget*>(SlotTypeSelector),
                           static_cast<QWidget*>(StereoBox)})
            w->hide();
        LabelEditExit();
    } else if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape &&
               qobject_cast<QAbstractItemView*>(Watched) != nullptr) {
        // Escape in a box's drop-down list closes the box unchanged, not the list alone.
        for (QComboBox* box : findChildren<QComboBox*>())
            if (box->view() == Watched)
                QMetaObject::invokeMethod(this, [this, box] { CloseBox(box); }, Qt::QueuedConnection);
    } else if (Event->type() == QEvent::FocusOut) {
        // OnExit of a box; the drop-down list taking the focus is no exit.
        auto* box = qobject_cast<QComboBox*>(Watched);
        // Covers the boxes: one hides on losing focus unless its own drop-down list took it or is
        // showing.
        if (box != nullptr && static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason && !box->view()->isVisible())
            box->hide();
    }
    // All events go on to the base class; only the label editor's three keys are consumed here.
    return QWidget::eventFilter(Watched, Event);
}

} // namespace kvr::app::frameio

// The widgets' meta-objects are compiled here.
#include "moc_slotpanel.cpp"
