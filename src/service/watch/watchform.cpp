/*
 * A top-level window built around a WatchController, holding the watch list, a protocol tab for
 * the controller's log lines, a graph tab and three status panels. It owns the client, passes the
 * client's received blocks and status changes to the controller, and then refreshes the list texts
 * and the graph from the controller's rows and watches. Calls that may wait on the device run
 * inside WhileBusy, and a deletion asked for meanwhile waits until the outermost of them ends. The
 * connection is chosen when the window is first shown, and a cancelled choice closes the window
 * again.
 */
#include "service/watch/watchform.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "client/commanddispatch.h"
#include "client/kvrcommunicationclient.h"
#include "controls/dragtarget.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "diagnostics/busywait.h"
#include "gfx/qpaintercanvas.h"
#include "platform/qtlogview.h"
#include "platform/tabrows.h"
#include "platform/text1252.h"
#include "service/watch/watchgraph.h"

namespace kvr::service {

namespace {
// The graph's cursor line: one position shared by every watch window, -1 = none.
int GraphCursorX = -1;
} // namespace

// The graph's picture, drawn by the painter and shown as it is.
class WatchGraphView : public QWidget {
public:
    explicit WatchGraphView(QWidget* Parent) : QWidget(Parent)
    {
        setObjectName("Graph");
        setCursor(Qt::SplitHCursor);
        setMouseTracking(true);
        // The paint fills the whole view, so WA_OpaquePaintEvent spares Qt from clearing it first.
        // Mouse tracking sends moves without a pressed button to MouseMoved.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QImage Picture;
    std::function<void(int X, int Y)> MouseMoved;
    // The graph takes its size from its box, which a page shown for the first time only then
    // lays out: the picture follows every size the view gets.
    std::function<void()> Resized;

protected:
    void resizeEvent(QResizeEvent* Event) override
    {
        QWidget::resizeEvent(Event);
        if (Resized)
            Resized();
    }
    void paintEvent(QPaintEvent*) override
    {
        // Parts of the view beyond the picture, as after a resize before ClearGraph runs, show
        // white.
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawImage(0, 0, Picture);
    }
    void mouseMoveEvent(QMouseEvent* Event) override
    {
        if (MouseMoved)
            MouseMoved(Event->position().toPoint().x(), Event->position().toPoint().y());
    }
};

TWatchForm::TWatchForm(std::unique_ptr<TKVRCommunicationClient> Client, TWatchFormServices Services, QWidget* Owner)
    : QWidget(Owner, Qt::Window | Qt::WindowStaysOnTopHint), FClient(std::move(Client)), FServices(std::move(Services))
{
    setObjectName("WatchForm");
    setWindowTitle("Watches");
    // WA_DeleteOnClose makes closing delete the window, through the deferred deletion that event()
    // may hold back.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(530, 200);
    resize(640, 360);
    // The controller keeps a reference to *FClient, which this window owns.
    FController = std::make_unique<WatchController>(*FClient, FServices.Watch);

    WatchView = new QTreeWidget(this);
    WatchView->setObjectName("WatchView");
    WatchView->setColumnCount(2);
    WatchView->setHeaderLabels({"Name", "State"});
    WatchView->setRootIsDecorated(false);
    WatchView->setSelectionMode(QAbstractItemView::SingleSelection);
    WatchView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WatchView->header()->resizeSection(0, 160);
    WatchView->header()->resizeSection(1, 40);
    WatchView->headerItem()->setTextAlignment(1, Qt::AlignRight);
    WatchView->setAcceptDrops(true);
    WatchView->viewport()->setAcceptDrops(true);
    // The filter on the viewport answers drags and drops, and the one on the view handles the
    // Delete key.
    WatchView->viewport()->installEventFilter(this);
    WatchView->installEventFilter(this);

    AddButton = new QPushButton("Add", this);
    DelButton = new QPushButton("Remove", this);
    DelButton->setEnabled(false);
    Button2 = new QPushButton("Reconnect", this);
    Button3 = new QPushButton("Close", this);
    AddButton->setObjectName("AddButton");
    DelButton->setObjectName("DelButton");
    Button2->setObjectName("Button2");
    Button3->setObjectName("Button3");

    PageControl1 = new platform::TabPages(this);
    Memo1 = new platform::LogMemo;
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    PageControl1->addTab(Memo1, "Protocol");
    auto* graphPage = new QWidget;
    Graph = new WatchGraphView(graphPage);
    DrawGraph = new QCheckBox("Update Graph");
    RadioButton1 = new QRadioButton("Scroll per event");
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton("Scroll every");
    Edit1 = new QSpinBox;
    // The interval of the "Scroll every" mode, in ms, from 20 to 10000.
    Edit1->setRange(20, 10000);
    Edit1->setSingleStep(10);
    Edit1->setValue(20);
    Edit1->setWrapping(false);
    Button1 = new QPushButton("Clear graph");
    // The graph's controls in three short rows under the graph, so that the page keeps every
    // caption whole beside the list at the window's usual width.
    auto* updateRow = new QHBoxLayout;
    updateRow->addWidget(DrawGraph);
    updateRow->addStretch();
    updateRow->addWidget(Button1);
    auto* everyRow = new QHBoxLayout;
    everyRow->addWidget(RadioButton2);
    everyRow->addWidget(Edit1);
    everyRow->addWidget(new QLabel("ms"));
    everyRow->addStretch();
    auto* graphLayout = new QVBoxLayout(graphPage);
    graphLayout->addWidget(Graph, 1);
    graphLayout->addLayout(updateRow);
    graphLayout->addWidget(RadioButton1);
    graphLayout->addLayout(everyRow);
    PageControl1->addTab(graphPage, "Graph");

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {AddButton, DelButton, Button2, Button3})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(WatchView, 1);
    left->addLayout(buttons);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 2);
    top->addWidget(PageControl1, 3);
    auto* status = new QHBoxLayout;
    const int widths[3] = {200, 100, 50};
    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        StatusPanels[i]->setMinimumWidth(widths[i]);
        status->addWidget(StatusPanels[i], i == 0 ? 0 : 0);
    }
    status->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(status);
    // No narrower than the buttons and the graph's controls side by side need with these fonts.
    setMinimumWidth(std::max(minimumWidth(), layout->minimumSize().width()));

    // The log writes only to the protocol memo, through the QtLogView it is given.
    FLog.Destination = TKVRLogDestinations::Of({dldMemo});
    FLog.FlushLimit = 1000;
    FLog.FlushLeft = 50;
    FLog.Enabled = true;
    FLogView = std::make_shared<platform::QtLogView>(Memo1);
    FLog.FSetMemo(FLogView);

    // GraphTimer is started only by SetScrollMode, in the "Scroll every" mode. The UDP drain runs
    // every 20 ms until closeEvent stops it.
    GraphTimer = new QTimer(this);
    UDPTimer = new QTimer(this);
    UDPTimer->setInterval(20);
    // A global logic state by UDP shows in the list like one received as a block.
    connect(UDPTimer, &QTimer::timeout, this, [this] {
        // The program's own periodic read: it gives way to the person's commands.
        const diag::TBackgroundWork periodic;
        // WhileBusy holds back a deletion while DrainUDP's reads may let events through.
        WhileBusy([this] {
            if (FController->DrainUDP())
                ShowStates();
        });
    });
    UDPTimer->start();
    connect(GraphTimer, &QTimer::timeout, this, [this] {
        FController->Sample();
        UpdateGraph();
    });

    FController->OnLogLine = [this](const std::string& Line) { FLog.Message(Line, 0); };
    FController->OnGraphChanged = [this] { UpdateGraph(); };
    // Any block counts as the device answering. The status panel changes once, on the first block,
    // from "No answer" to the client's text.
    FClient->OnCANBlockReceived = [this](TKVRCommunicationClient*, Kvrdata_ns::KVRCANBlock Block) {
        if (!FController->Answered()) {
            FController->Heard();
            ShowConnectionStatus();
        }
        if (FController->BlockReceived(Block))
            ShowStates();
    };
    // The status is shown before StatusChanged, which may wait while Relink asks the device, and
    // again after it, when an answer may have come. ShowStates then puts the texts MarkStale
    // emptied, or the new states, onto the list.
    FClient->OnStatusChanged = [this](QObject*) {
        ShowConnectionStatus();
        WhileBusy([this] { FController->StatusChanged(); });
        ShowConnectionStatus();
        ShowStates();
    };

    connect(AddButton, &QPushButton::clicked, this, [this] {
        if (FServices.AddClicked)
            FServices.AddClicked(*this);
    });
    // The person's commands that ask the device go after the program's own background waits.
    const auto command = [this](QObject* Key, std::function<void(TWatchForm&)> Run) {
        // The QPointer skips a command whose window was deleted before the dispatcher ran it.
        client::DispatchCommand(Key, [self = QPointer<TWatchForm>(this), Run] {
            if (self)
                Run(*self);
        });
    };
    connect(DelButton, &QPushButton::clicked, this, [this, command] { command(DelButton, [](TWatchForm& F) { F.RemoveClicked(); }); });
    connect(Button2, &QPushButton::clicked, this, [this, command] {
        command(Button2, [](TWatchForm& F) {
            F.WhileBusy([&F] { F.FController->Reconnect(); });
            // A reconnect empties the states, so the status and the texts are shown afresh
            // afterwards.
            F.ShowConnectionStatus();
            F.ShowStates();
        });
    });
    // Close runs directly, not through the dispatcher.
    connect(Button3, &QPushButton::clicked, this, [this] { CloseClicked(); });
    connect(Button1, &QPushButton::clicked, this, [this] { ClearGraph(); });
    // "Remove" takes the watch the list shows highlighted, and is offered only then.
    controls::followShownRow(WatchView, [this](int Row) {
        DelButton->setEnabled(Row >= 0);
        FController->Select(Row);
    });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { SetScrollMode(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { SetScrollMode(); });
    connect(Edit1, &QSpinBox::valueChanged, this, [this](int Value) { GraphTimer->setInterval(Value); });
    // While the window is closing, the picture is left as it is.
    Graph->Resized = [this] {
        if (!FClosing && Graph->Picture.size() != Graph->size())
            ClearGraph();
    };
    Graph->MouseMoved = [this](int X, int Y) {
        // Nothing is drawn until ClearGraph has made a picture.
        if (Graph->Picture.isNull())
            return;
        gfx::QPainterCanvas canvas(Graph->Picture);
        if (GraphCursorX >= 0 && X >= 0) {
            // Graph rows line up with the list's rows from the first one. Y plus the first row's
            // top in the viewport is therefore the list point of the same row, even when the list
            // is scrolled; x 5 lies in the first column.
            const int firstTop = WatchView->topLevelItemCount() > 0
                                     ? WatchView->visualItemRect(WatchView->topLevelItem(0)).top()
                                     : 0;
            if (QTreeWidgetItem* item = WatchView->itemAt(5, Y + firstTop))
                controls::chooseRow(WatchView, WatchView->indexOfTopLevelItem(item));
            // The cursor is drawn at its previous position before the new one, and only when one
            // has been drawn before.
            DrawGraphCursor(canvas, GraphCursorX, Graph->Picture.height());
        }
        if (X >= 0) {
            DrawGraphCursor(canvas, X, Graph->Picture.height());
            // GraphCursorX is shared by every watch window, so the next move in any of them treats
            // this X as the previous position.
            GraphCursorX = X;
        }
        Graph->update();
    };
}

TWatchForm::~TWatchForm()
{
    // The callbacks capture this. Clearing them keeps the client, which lives until the members
    // are destroyed, from calling into a window that is being destroyed.
    FClient->OnCANBlockReceived = nullptr;
    FClient->OnStatusChanged = nullptr;
}

std::int64_t TWatchForm::WatchedDeviceID() const
{
    // Returns -1 while no connection has been chosen, as after a cancelled dialog.
    return FConnected ? static_cast<std::int64_t>(FController->WatchedDeviceID()) : -1;
}

void TWatchForm::AddWatch(std::int32_t LogicID, std::int32_t SecondaryIndex)
{
    // The list and the graph are rebuilt only when the controller took the watch.
    WhileBusy([&] {
        if (FController->AddWatch(LogicID, SecondaryIndex)) {
            FillRows();
            ClearGraph();
        }
    });
}

bool TWatchForm::event(QEvent* Event)
{
    // The client lets messages through while it paces its sends; a deletion that a closed window
    // asked for before must not happen inside such a call.
    if (Event->type() == QEvent::DeferredDelete && FBusy > 0) {
        // The swallowed event is replaced by the deleteLater that WhileBusy posts when the count
        // returns to 0.
        FDeleteWhenIdle = true;
        return true;
    }
    return QWidget::event(Event);
}

template <class F>
void TWatchForm::WhileBusy(F&& Call)
{
    // The counter allows nesting: with two calls inside each other, only the outer one's return to
    // 0 posts the deletion.
    ++FBusy;
    Call();
    if (--FBusy == 0 && FDeleteWhenIdle) {
        FDeleteWhenIdle = false;
        deleteLater();
    }
}

void TWatchForm::ShowConnectionStatus()
{
    // An open link (a serial port opens with nothing attached) is not yet a device that answers.
    const bool silent = FClient->GetStatus() == dcsConnected && !FController->Answered();
    StatusPanels[1]->setText(silent ? QStringLiteral("No answer") : QString::fromStdString(FClient->GetStatusText()));
}

void TWatchForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Only the first show connects; later shows change nothing.
    if (FShown)
        return;
    FShown = true;
    Kvrdata_ns::TDeviceAddr addr;
    // A dialog result of 1 opens the link; any other result, or a missing dialog service, cancels.
    if (FServices.ConnectionDialog && FServices.ConnectionDialog(addr) == 1) {
        WhileBusy([&] { FController->Open(addr); });
        ShowConnectionStatus();
        FConnected = true;
        setWindowTitle(platform::fromCp1252(FController->Caption()));
        FLog.FSetFileName(FController->LogFileName());
        FillRows();
        ClearGraph();
        FCancelled = false;
        StatusPanels[0]->setText(platform::fromCp1252(addr.GetDescription()));
    } else {
        // FClosing keeps resizes from building a graph for a window that is closing.
        FClosing = true;
        FCancelled = true;
        StatusPanels[0]->setText("None");
    }
    PageControl1->setCurrentIndex(0);
    if (FCancelled)
        QTimer::singleShot(0, this, [this] { close(); });
}

void TWatchForm::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Each time the window becomes active, it reloads the list from the device's file and refills
    // the rows; a cancelled or closing window does not.
    if (Event->type() != QEvent::ActivationChange || !isActiveWindow() || FCancelled || FClosing)
        return;
    if (FServices.Activated)
        FServices.Activated(*this);
    WhileBusy([this] {
        FController->RefreshWatchList();
        FillRows();
    });
}

void TWatchForm::closeEvent(QCloseEvent* Event)
{
    FClosing = true;
    // The timers stop first, so no drain or sample runs against the closing connection.
    GraphTimer->stop();
    UDPTimer->stop();
    WhileBusy([this] { FController->CloseConnection(); });
    QWidget::closeEvent(Event);
}

void TWatchForm::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // A new size changes the graph's width and with it HistoryLimit, so the graph and every
    // history start again.
    if (!FClosing)
        ClearGraph();
}

void TWatchForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // Leaves without saving the list.
        FClosing = true;
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

bool TWatchForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Delete removes a watch only when a row is shown highlighted.
    if (Watched == WatchView && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete && controls::shownRow(WatchView) >= 0) {
        RemoveClicked();
        return true;
    }
    // A logic source of the watched device, while connected.
    if (Watched == WatchView->viewport() &&
        controls::answerDragEvent(
            Event, {.Takes = [this](const QMimeData* Data) { return FServices.TakesDrag && FServices.TakesDrag(Data); },
                    .LandsAt =
                        [this](const QDropEvent&) {
                            // A drop lands only on a connected window whose device the main view
                            // shows, and only when a Dropped service is there to take it.
                            return FConnected && FServices.ShowsWatchedDevice && FServices.ShowsWatchedDevice() &&
                                   FServices.Dropped;
                        },
                    .Dropped = [this](QDropEvent&) { FServices.Dropped(*this); }}))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

void TWatchForm::FillRows()
{
    // Updates are off while the list is refilled, so it repaints once. Each item keeps its LogicID
    // in UserRole.
    WatchView->setUpdatesEnabled(false);
    controls::refillList(WatchView, FController->Rows(), [](const TWatchRow& row) {
        auto* item = new QTreeWidgetItem({platform::fromCp1252(row.Name), QString::fromStdString(row.State)});
        item->setTextAlignment(1, Qt::AlignRight);
        item->setData(0, Qt::UserRole, row.LogicID);
        return item;
    });
    // The controller's selection is shown again, and Remove is offered only when a row is shown.
    controls::showRow(WatchView, FController->Selected());
    DelButton->setEnabled(controls::shownRow(WatchView) >= 0);
    WatchView->setUpdatesEnabled(true);
}

void TWatchForm::ShowStates()
{
    const auto& rows = FController->Rows();
    // Only the State column is rewritten, by index, up to the shorter of the list and the rows, so
    // selection and scrolling stay put.
    for (int row = 0; row < WatchView->topLevelItemCount() && row < static_cast<int>(rows.size()); ++row)
        WatchView->topLevelItem(row)->setText(1, QString::fromStdString(rows[static_cast<std::size_t>(row)].State));
}

void TWatchForm::RemoveClicked()
{
    // The highlighted row is what the person sees, so it becomes the controller's selection before
    // the removal.
    FController->Select(controls::shownRow(WatchView));
    // The timer stops so that no sample is taken between the removal and the cleared graph.
    // SetScrollMode starts it again in the "Scroll every" mode.
    GraphTimer->stop();
    WhileBusy([this] {
        if (FController->RemoveSelected()) {
            FillRows();
            ClearGraph();
        }
    });
    SetScrollMode();
}

void TWatchForm::CloseClicked()
{
    // Close saves the list; Escape, in keyPressEvent, does not.
    FController->SaveWatchList();
    FClosing = true;
    close();
}

void TWatchForm::SetScrollMode()
{
    // Scroll per event samples in UpdateStates; the other mode samples on GraphTimer at the spin
    // box's interval.
    FController->ScrollPerEvent = RadioButton1->isChecked();
    if (RadioButton2->isChecked()) {
        GraphTimer->setInterval(Edit1->value());
        GraphTimer->start();
    } else {
        GraphTimer->stop();
    }
}

void TWatchForm::ClearGraph()
{
    // GraphWidth follows the view, so HistoryLimit fits the new width. The picture is at least 1
    // by 1 because the view can be empty before its page is laid out.
    FController->ClearHistories();
    FController->GraphWidth = Graph->width();
    Graph->Picture = QImage(std::max(Graph->width(), 1), std::max(Graph->height(), 1), QImage::Format_RGB32);
    {
        // The canvas ends with its scope, before the picture is drawn on again and shown.
        gfx::QPainterCanvas canvas(Graph->Picture);
        PaintClearedGraph(canvas, Graph->Picture.width(), Graph->Picture.height(), canvas.font().height,
                          static_cast<int>(FController->Rows().size()));
    }
    UpdateGraph();
    Graph->update();
}

void TWatchForm::UpdateGraph()
{
    // Nothing is drawn while the box is unchecked, while there are no rows, or before ClearGraph
    // has made a picture.
    if (!DrawGraph->isChecked() || WatchView->topLevelItemCount() == 0 || Graph->Picture.isNull())
        return;
    const QRect first = WatchView->visualItemRect(WatchView->topLevelItem(0));
    {
        gfx::QPainterCanvas canvas(Graph->Picture);
        // The first list row's height is used as the graph's row height, so the graph's rows match
        // the list's rows.
        PaintWatchGraph(canvas, Graph->Picture.width(), Graph->Picture.height(), first.height(),
                        FController->Watches());
        // The cursor is drawn again over the new graph.
        if (GraphCursorX >= 0)
            DrawGraphCursor(canvas, GraphCursorX, Graph->Picture.height());
    }
    Graph->update();
}

} // namespace kvr::service
