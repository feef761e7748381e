/*
 * Shows numbered messages in a dialog placed by hand. Prepare parses the button letters and has
 * LayoutMsgForm place icon, text, link and buttons against the label font and the screen size. It
 * then creates one push button per parsed button. The answer is the pressed button's ModalResult
 * property, which Finish stores in Answer. Escape gives msgCancel and Enter the default button's
 * result. ShowKVRMessage chooses how to show: a fixed answer while the program quits, a box that
 * does not wait when a long operation runs and the message only tells, otherwise a modal run.
 */
#include "platform/kvrmsgform.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextOption>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "diagnostics/busywait.h"
#include "platform/longoperation.h"
#include "platform/msgformlayout.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::platform {

namespace {

// Message texts arrive in Windows-1252 and are converted before any measuring or display.
QString Text(const std::string& s) { return fromCp1252(s); }

// Kinds 1, 3 and 4 have their own icons, and every other kind gets the error icon.
QStyle::StandardPixmap IconOf(int Kind)
{
    switch (Kind) {
    case 1: return QStyle::SP_MessageBoxWarning;
    case 3: return QStyle::SP_MessageBoxQuestion;
    case 4: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxCritical;
    }
}

} // namespace

void TabStopLabel::SetTabStops(std::vector<int> Stops)
{
    FStops = std::move(Stops);
    updateGeometry();
    update();
}

QSize TabStopLabel::sizeHint() const
{
    if (FStops.empty())
        return QLabel::sizeHint();
    std::vector<int> stops = FStops;
    // Qt reads the tab stops as an array ended by 0, so a copy gets the terminator and FStops
    // stays as set.
    stops.push_back(0); // the array's end
    const QMargins margins = contentsMargins();
    return fontMetrics().size(Qt::TextExpandTabs, text(), 0, stops.data()) +
           QSize(margins.left() + margins.right() + 2 * margin(), margins.top() + margins.bottom() + 2 * margin());
}

// With tab stops the minimum is the full size, so the label is never squeezed below the width its
// columns need.
QSize TabStopLabel::minimumSizeHint() const { return FStops.empty() ? QLabel::minimumSizeHint() : sizeHint(); }

void TabStopLabel::paintEvent(QPaintEvent* Event)
{
    if (FStops.empty()) {
        QLabel::paintEvent(Event);
        return;
    }
    QPainter painter(this);
    // The text is drawn here because QLabel takes no tab stops. With no wrapping, each line stands
    // as the layout broke it.
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::NoWrap);
    QList<QTextOption::Tab> tabs;
    for (const int stop : FStops)
        tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
    option.setTabs(tabs);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // The label's margin is removed on every side, matching the margins that sizeHint adds.
    painter.drawText(QRectF(contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()))), text(), option);
}

TKVRMsgForm::TKVRMsgForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName("KVRMsgForm");
    setWindowTitle("KVRMsgForm");
    // With only the title hint, the title bar shows no buttons, so the dialog is left through its
    // own buttons or keys.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont font = this->font();
    font.setFamily("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    // Prepare replaces this size and every position with the layout's for each message.
    setFixedSize(244, 115);

    Image = new QLabel(this);
    Image->setObjectName("Image");
    Image->setGeometry(10, 10, 41, 41);
    Image->setAlignment(Qt::AlignCenter);

    Label = new TabStopLabel("LABEL", this);
    Label->setObjectName("Label");
    Label->setTextFormat(Qt::PlainText); // an ampersand shows as itself
    Label->move(85, 23);

    IDLabel = new QLabel("00000000", this);
    IDLabel->setObjectName("IDLabel");
    IDLabel->setTextFormat(Qt::PlainText);
    IDLabel->setCursor(Qt::PointingHandCursor);
    QFont link = font;
    link.setUnderline(true);
    IDLabel->setFont(link);
    QPalette palette = IDLabel->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    IDLabel->setPalette(palette);
    IDLabel->move(8, 56);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(8, 88, 25, 17);
    // The hidden, read-only Edit1 is what Ctrl+C copies the text through.
    Edit1->setReadOnly(true);
    Edit1->setVisible(false);
}

void TKVRMsgForm::SetKind(int Kind)
{
    const std::string caption = MsgKindCaption(Kind);
    // A kind with no caption leaves the title and icon as they are.
    if (caption.empty())
        return;
    setWindowTitle(QString::fromStdString(caption));
    Image->setPixmap(style()->standardIcon(IconOf(Kind)).pixmap(32, 32));
}

int TKVRMsgForm::Execute(int Kind, const std::string& TextIn, unsigned Code, const std::string& Buttons)
{
    Prepare(Kind, TextIn, Code, Buttons);
    // Shown is queued, so it is emitted from inside exec's loop and a test that answers it finds
    // the dialog running.
    QMetaObject::invokeMethod(this, &TKVRMsgForm::Shown, Qt::QueuedConnection);
    const diag::TEventsOfTheirOwn boxLoop;
    const int result = exec();
    // Answer stays 0 unless Finish ran, and then exec's own result is returned.
    if (Answer == 0)
        Answer = result;
    // The buttons are deleted after each run, so a later Prepare starts without them.
    qDeleteAll(ButtonList);
    ButtonList.clear();
    return Answer;
}

bool TKVRMsgForm::OnlyTells(const std::string& Buttons)
{
    const MsgButtons parsed = ParseMsgButtons(Buttons);
    return parsed.Buttons.size() == 1 && parsed.Buttons.front().ModalResult == msgOk;
}

void TKVRMsgForm::ShowWithoutWaiting(int Kind, const std::string& Text, unsigned Code, const std::string& Buttons)
{
    Prepare(Kind, Text, Code, Buttons);
    // The dialog deletes itself when closed, including through done, since ShowKVRMessage keeps no
    // pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    show();
    QMetaObject::invokeMethod(this, &TKVRMsgForm::Shown, Qt::QueuedConnection);
}

void TKVRMsgForm::Prepare(int Kind, const std::string& TextIn, unsigned Code, const std::string& Buttons)
{
    qDeleteAll(ButtonList);
    ButtonList.clear();
    // Answer goes back to 0, so changeEvent raises the dialog again and Execute can tell whether a
    // button ended it.
    Answer = 0;

    const QFontMetrics labelMetrics(Label->font());
    const QFontMetrics linkMetrics(IDLabel->font());
    // A label sets its lines a line spacing apart (the font's height and its leading).
    const MsgTextMetrics metrics{[&](const std::string& line) { return labelMetrics.horizontalAdvance(Text(line)); },
                                 labelMetrics.lineSpacing()};
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the layout is made for 1024 by 768 and the dialog is not moved.
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);

    const MsgButtons parsed = ParseMsgButtons(Buttons);
    // LayoutMsgForm gets the unconverted text, and metrics converts each line before measuring it.
    const MsgLayout layout = LayoutMsgForm(TextIn, parsed, metrics, screenSize.width(), screenSize.height());

    SetKind(Kind);
    Image->setGeometry(layout.Image.Left, layout.Image.Top, layout.Image.Width, layout.Image.Height);
    Label->setText(Text(layout.LabelText));
    Label->SetTabStops(layout.TabStops);
    // The label draws its lines as its own size hint says, a pixel more than the lines' spacing
    // on some fonts and scales.
    Label->setGeometry(layout.Label.Left, layout.Label.Top, layout.Label.Width + 1,
                       std::max(layout.Label.Height, Label->sizeHint().height()));
    Image->setToolTip(QString::fromStdString(MsgCodeText(Code)));

    IDLabel->setVisible(layout.LinkVisible);
    IDLabel->setText(platform::fromCp1252(MsgLinkText));
    // The code travels with the link label as its Tag property.
    IDLabel->setProperty("Tag", Code);
    if (layout.LinkVisible) {
        const int linkWidth = linkMetrics.horizontalAdvance(platform::fromCp1252(MsgLinkText).mid(1));
        // The link is placed right under the label as actually set, so a label taller than the
        // layout pushes the link down. It is two line spacings high.
        IDLabel->setGeometry(layout.Link.Left, Label->geometry().bottom() + 1, std::max(linkWidth, layout.Link.Width) + 1,
                             2 * linkMetrics.lineSpacing());
    }

    // The size is fixed first, and the buttons are created at the layout's rectangles afterwards.
    setFixedSize(layout.ClientWidth, layout.ClientHeight);
    CreateButtons(parsed, layout);
    if (screen) {
        const QRect available = screen->geometry();
        // The layout's Left and Top are taken from the screen's origin, so the dialog lands on the
        // primary screen even when that screen is not at (0,0).
        move(available.x() + layout.Left, available.y() + layout.Top);
    }
}

void TKVRMsgForm::CreateButtons(const MsgButtons& Buttons, const MsgLayout& Layout)
{
    for (std::size_t i = 0; i < Buttons.Buttons.size(); ++i) {
        const MsgButton& spec = Buttons.Buttons[i];
        // ButtonRects is indexed together with Buttons, so the layout must give one rectangle per
        // parsed button.
        const MsgRect& r = Layout.ButtonRects[i];
        auto* button = new QPushButton(QString::fromStdString(spec.Caption), this);
        button->setObjectName(QString("Button%1").arg(i + 1));
        button->setGeometry(r.Left, r.Top, r.Width, r.Height);
        button->setProperty("ModalResult", spec.ModalResult);
        // Only the parsed default button is default and auto-default.
        button->setDefault(spec.Default);
        button->setAutoDefault(spec.Default);
        connect(button, &QPushButton::clicked, this, &TKVRMsgForm::ButtonClick);
        button->show();
        ButtonList.push_back(button);
    }
}

void TKVRMsgForm::Finish(int Result)
{
    // Answer is set before done, so changeEvent stops raising the dialog as it closes.
    Answer = Result;
    done(Result);
}

void TKVRMsgForm::ButtonClick()
{
    if (auto* button = qobject_cast<QPushButton*>(sender()))
        Finish(button->property("ModalResult").toInt());
}

void TKVRMsgForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // Escape always answers msgCancel, whatever buttons there are.
        Finish(msgCancel);
        return;
    }
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        // Enter presses the default button first and takes the focused button only when there is
        // no default. When it finds neither, it does nothing.
        for (QPushButton* button : ButtonList) {
            if (button->isDefault()) {
                Finish(button->property("ModalResult").toInt());
                return;
            }
        }
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && ButtonList.contains(focused)) {
            Finish(focused->property("ModalResult").toInt());
            return;
        }
        return;
    }
    // A button's letter alone presses it, as in the toolkit's own boxes: Y and N answer a
    // question without Alt.
    if (QPushButton* button = PlainMnemonicButton(ButtonList, *Event)) {
        button->click();
        return;
    }
    // Copy goes through the hidden line edit. The label's text is also set on the clipboard
    // directly when the clipboard still differs afterwards.
    if (Event->matches(QKeySequence::Copy)) {
        Edit1->setText(Label->text());
        Edit1->selectAll();
        Edit1->copy();
        if (QClipboard* clipboard = QApplication::clipboard(); clipboard && clipboard->text() != Label->text())
            clipboard->setText(Label->text());
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TKVRMsgForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    for (QPushButton* button : ButtonList) {
        // Focus goes to the default button when the dialog is shown, so Space presses it too.
        if (button->isDefault() && button->focusPolicy() != Qt::NoFocus) {
            button->setFocus();
            break;
        }
    }
}

void TKVRMsgForm::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    // Stays above the program's other windows until answered.
    if (Event->type() == QEvent::ActivationChange && Answer == 0 && isVisible() && !isActiveWindow())
        raise();
}

QPushButton* PlainMnemonicButton(const QList<QPushButton*>& Buttons, const QKeyEvent& Event)
{
    // Alt, Ctrl or Meta leave the key to the toolkit, while Shift does not block it, and an
    // unknown key (0) matches nothing.
    if ((Event.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) != 0 || Event.key() == 0)
        return nullptr;
    for (QPushButton* button : Buttons) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
        // For example, a caption "&Yes" has the mnemonic Alt+Y, whose key Y matches a plain Y
        // press.
        if (button->isEnabled() && button->isVisible() && !mnemonic.isEmpty() && mnemonic[0].key() == Event.key())
            return button;
    }
    return nullptr;
}

int ShowKVRMessage(int Kind, const std::string& Text, unsigned Code, const std::string& Buttons)
{
    // The throw happens before anything is shown when the instance is no QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("no application to show the message in");
    // The program ends: what its waits say as they give up is not shown, and nothing goes on.
    if (diag::QuitRequested()) {
        // The answer is the first of Cancel, No and Abort whose letter Buttons contains, else OK.
        // For example, "YN" gives msgNo.
        for (const auto& [Letter, Result] : {std::pair{'C', msgCancel}, std::pair{'N', msgNo}, std::pair{'A', msgAbort}})
            if (Buttons.find(Letter) != std::string::npos)
                return Result;
        return msgOk;
    }
    if (LongOperationRunning() && TKVRMsgForm::OnlyTells(Buttons)) {
        (new TKVRMsgForm(DialogParent()))->ShowWithoutWaiting(Kind, Text, Code, Buttons);
        return msgOk;
    }
    // The modal form lives on the stack and is destroyed when the function returns.
    TKVRMsgForm form(DialogParent());
    return form.Execute(Kind, Text, Code, Buttons);
}

} // namespace kvr::platform
