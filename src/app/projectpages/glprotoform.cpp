/*
 * Shows a global logic monitor as a dialog: a read-only log beside a grid of lamps, one per global
 * logic, with a legend and two buttons beneath. The lamps exist only while the window is open. A
 * show from the program opens the monitor and creates them, and a close, or a hide by Escape,
 * closes the monitor and deletes them. Incoming broadcasts, CAN blocks, server loss and lamp
 * presses all go through Current(), which first hands the monitor the project as it is now.
 * Refresh() then copies the monitor's lamp states and log into the widgets.
 */
#include "app/projectpages/glprotoform.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/projectpages/gllamp.h"
#include "controls/cellkeys.h"
#include "diagnostics/platform.h"
#include "platform/application.h"
#include "platform/text1252.h"

namespace kvr::app {

namespace {
// Window client size and the height of the button strip. The lamp area gets what is left beside a
// log nominally MemoWidth wide: 712 - 460 - 8 = 244 pixels wide and 264 - 41 = 223 high.
constexpr int ClientWidth = 712;
constexpr int ClientHeight = 264;
constexpr int BottomHeight = 41;
constexpr int MemoWidth = 460;

// The local time as numeric date-time text; the constructor hands this function to the monitor.
std::string LocalDateTime()
{
    return diag::NumericDateTimeText(diag::LocalNow());
}

// One legend entry: a sample lamp and its text.
void LegendEntry(QWidget* Parent, int X, int Y, const char* Name, GLLampColor Color, bool Yellow, const char* Text,
                 int TextWidth)
{
    // The sample takes -1 as its index and gets no press handler, unlike the lamps FormShow
    // creates.
    auto* sample = new TGLLamp(-1, Parent);
    sample->setObjectName(Name);
    // Yellow set is the legend's sign for multiple sources (Shape5); the third member is left
    // empty.
    sample->SetState(GLLamp{Color, Yellow, {}});
    sample->move(X, Y);
    auto* label = new QLabel(Text, Parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(10);
    label->setFont(font);
    // The text sits 14 pixels right of the lamp and 2 above it; 30 pixels high leaves room for a
    // wrapped second line, as the "Not monitored" entry needs.
    label->setGeometry(X + 14, Y - 2, TextWidth, 30);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
} // namespace

// The monitor is built with LocalDateTime as its time text. The widgets follow from top to bottom:
// log and lamp area in Panel2, buttons in Panel1.
TGLProtoForm::TGLProtoForm(QWidget* Parent) : QDialog(Parent), Monitor(LocalDateTime)
{
    setObjectName("GLProtoForm");
    setWindowTitle("Global Logic Monitor");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // At most its own size; on a narrow screen the log gives way, the lamps and the buttons stay.
    resize(ClientWidth, ClientHeight);
    setMaximumSize(ClientWidth, ClientHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panel2 = new QWidget(this);
    panel2->setObjectName("Panel2");
    auto* columns = new QHBoxLayout(panel2);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(8);
    Memo1 = new QPlainTextEdit(panel2);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Memo1 is the only widget with a stretch factor, and its minimum of 120 is how far it can
    // give way, since the lamp area is fixed.
    Memo1->setMinimumWidth(120);
    columns->addWidget(Memo1, 1);

    // The lamps and their legend keep their places beside the log.
    auto* lamps = new QWidget(panel2);
    lamps->setObjectName("LampArea");
    // With the constants above this is 244 by 223; it is fixed so the legend's absolute positions
    // keep fitting.
    lamps->setFixedSize(ClientWidth - MemoWidth - 8, ClientHeight - BottomHeight);
    columns->addWidget(lamps);
    ShapePanel = new QGroupBox("Graphical View", lamps);
    ShapePanel->setObjectName("ShapePanel");
    // Sized for the grid FormShow lays out, 20 columns of 11 pixels and 10 rows of 15, plus
    // margins: 232 by 172.
    ShapePanel->setGeometry(0, 2, 20 * 11 + 12, 10 * 15 + 22);
    // The lamps lie on a grid of their own over the box, which takes the keys: the box's title
    // shows no focus of its own.
    LampGrid = new QWidget(ShapePanel);
    LampGrid->setObjectName("LampGrid");
    // Covering the whole box puts the lamps' geometries, which CellKeys reads as cells, in the
    // grid's own coordinates.
    LampGrid->setGeometry(ShapePanel->rect());
    // Just below the box: 10 * 15 + 30 = 180, while the box ends at 2 + 172 = 174.
    const int legendY = 10 * 15 + 30;
    LegendEntry(lamps, 0, legendY, "Shape1", GLLampColor::Red, false, "State = ON", 78);
    LegendEntry(lamps, 0, legendY + 15, "Shape2", GLLampColor::Green, false, "State = OFF", 78);
    LegendEntry(lamps, 0, legendY + 30, "Shape3", GLLampColor::Grey, false, "State unknown", 78);
    // The second column starts at x 92. This long text wraps over two lines, so nothing sits at
    // legendY + 15 in that column.
    LegendEntry(lamps, 92, legendY, "Shape4", GLLampColor::Black, false, "Not monitored          (Click right to switch)",
                116);
    LegendEntry(lamps, 92, legendY + 30, "Shape5", GLLampColor::Grey, true, "Multiple Sources", 116);
    layout->addWidget(panel2, 1);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    panel1->setFixedHeight(BottomHeight);
    layout->addWidget(panel1);
    auto* buttons = new QHBoxLayout(panel1);
    buttons->addStretch(1);
    Reset = new QPushButton("Reset memory", panel1);
    Reset->setObjectName("Reset");
    CloseBtn = new QPushButton("Close", panel1);
    CloseBtn->setObjectName("CloseBtn");
    buttons->addWidget(Reset);
    buttons->addWidget(CloseBtn);
    // Reset goes straight to Monitor rather than through Current(), so the monitor keeps the
    // project it last got.
    connect(Reset, &QPushButton::clicked, this, [this] {
        Monitor.Reset();
        Refresh();
    });
    // Closing raises closeEvent, which runs FormClose.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);

    // The lamps by keys: Return, Space or F2 as a left click sets the global logic, the menu key
    // as a right click switches its monitoring.
    FLampKeys = new controls::CellKeys(
        LampGrid, LampGrid,
        {.Cells =
             [this] {
                 // The rectangles are built anew at each call. All lamps exist together or none
                 // do, so a cell's index equals its lamp's index, and the list is empty while
                 // closed.
                 std::vector<QRect> cells;
                 for (const TGLLamp* lamp : FLamps)
                     if (lamp != nullptr)
                         cells.push_back(lamp->geometry());
                 return cells;
             },
         .Edit =
             [this](int Index, const QString& Typed) {
                 // A key counts as a press only when it typed nothing; typing keys on a lamp are
                 // ignored.
                 if (Typed.isEmpty())
                     LampPressed(Index, GLMouseButton::Left);
             },
         .Popup = [this](int Index, const QPoint&) { LampPressed(Index, GLMouseButton::Right); }});
}

// Moves the key cursor to the lamp first, so a pointer press and a key press leave the same
// current cell. With no lamp at that index the cursor stays put, yet the monitor still gets the
// press.
void TGLProtoForm::LampPressed(int Index, GLMouseButton Button)
{
    if (const TGLLamp* lamp = Lamp(Index))
        FLampKeys->SetCurrentAt(lamp->geometry().center());
    Current().LampMouseDown(Index, Button);
    Refresh();
}

void TGLProtoForm::Open(std::function<model::TProject*()> Project, std::function<void(Kvrdata_ns::TUDPMsg&)> Send)
{
    FProject = std::move(Project);
    // Hands the monitor the new project at once, before the send function is set and the window is
    // shown.
    Current();
    Monitor.SetSend(std::move(Send));
    platform::ShowForKeyboard(*this);
}

GlobalLogicMonitor& TGLProtoForm::Current()
{
    // A missing project function, or one returning null, gives the monitor null.
    Monitor.SetProject(FProject ? FProject() : nullptr);
    return Monitor;
}

TGLLamp* TGLProtoForm::Lamp(int Index) const
{
    // A negative index, or GLLampCount or more, gives null rather than reading past the array.
    return Index >= 0 && Index < GLLampCount ? FLamps[static_cast<std::size_t>(Index)] : nullptr;
}

void TGLProtoForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Acts only on a show from the program while the monitor is closed. Restoring from minimized,
    // or a second show, keeps the lamps instead of creating a second set.
    if (!Event->spontaneous() && !Monitor.IsOpen())
        FormShow();
}

void TGLProtoForm::hideEvent(QHideEvent* Event)
{
    QDialog::hideEvent(Event);
    // Escape rejects the dialog, which hides it without a close event.
    if (!Event->spontaneous() && !isVisible())
        FormClose();
}

void TGLProtoForm::closeEvent(QCloseEvent* Event)
{
    QDialog::closeEvent(Event);
    FormClose();
}

void TGLProtoForm::FormShow()
{
    // The monitor is opened before the lamps exist; Refresh then copies its states into them.
    Current().Open();
    for (int n = 0; n < GLLampCount; ++n) {
        auto* lamp = new TGLLamp(n, LampGrid);
        // 20 per row, 11 apart, with rows 15 apart, offset 5 right and 15 down. Lamp 21, for
        // example, lands at (16, 30).
        lamp->move((n % 20) * 11 + 5, (n / 20) * 15 + 15);
        lamp->OnMouseDown = [this](int Index, GLMouseButton Button) { LampPressed(Index, Button); };
        lamp->show();
        FLamps[static_cast<std::size_t>(n)] = lamp;
    }
    // Puts the shown version back to its starting all-ones value, so the next Refresh writes the
    // whole log unless the monitor reports that same value.
    FShownLog = ~std::uint64_t{0};
    Refresh();
}

void TGLProtoForm::FormClose()
{
    // A close event and the hide that follows it both reach here; this guard makes the second call
    // do nothing.
    if (!Monitor.IsOpen())
        return;
    Monitor.Close();
    // The lamps are deleted, not hidden, so Lamp() gives null and the key cells are empty while
    // closed.
    for (TGLLamp*& lamp : FLamps) {
        delete lamp;
        lamp = nullptr;
    }
}

void TGLProtoForm::DCCBroadcastReceived(const Kvrdata_ns::TUDPMsg& Msg)
{
    // The window's visibility goes with each message, and lamps and log are redrawn only when the
    // monitor reports a change.
    if (Current().BroadcastReceived(Msg, isVisible()))
        Refresh();
}

void TGLProtoForm::DCCCANBlockReceived(const Kvrdata_ns::KVRCANBlock& Block, std::uint32_t HostIP)
{
    if (Current().CANBlockReceived(Block, HostIP, isVisible()))
        Refresh();
}

void TGLProtoForm::DCCServerLost()
{
    // The monitor forgets its states before the redraw, so the lamps stop showing what the lost
    // server last sent.
    Current().ForgetStates();
    Refresh();
}

void TGLProtoForm::Refresh()
{
    const auto& lamps = Monitor.Lamps();
    // Bounded by both sizes; the null slots left while closed are skipped.
    for (std::size_t n = 0; n < lamps.size() && n < FLamps.size(); ++n)
        if (FLamps[n])
            FLamps[n]->SetState(lamps[n]);
    // The key cells follow the lamps on every refresh, even when the log is unchanged.
    FLampKeys->Refresh();
    // The log text is rebuilt only when its version changed, so the scroll position holds while no
    // new line arrives.
    if (Monitor.LogVersion() == FShownLog)
        return;
    FShownLog = Monitor.LogVersion();
    QStringList lines;
    for (const std::string& line : Monitor.Log())
        lines << platform::fromCp1252(line);
    Memo1->setPlainText(lines.join('\n'));
    // The newest line in view.
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

} // namespace kvr::app
