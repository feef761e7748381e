/*
 * Builds the "Information" dialog with title, version, build stamp, contact lines and two
 * clickable links. The program's version is packed into two 32-bit words by DefaultMS and
 * DefaultLS and unpacked again by the constructor for display. The two links are plain labels: the
 * dialog filters their events and sends a mouse release to Label11Click or Label13Click. The mail
 * link closes the box before it starts the mail, and any failure is shown over the window the box
 * came from.
 */
#include "app/aboutform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "app/startup.h"
#include "kvr/version.h"
#include "platform/currentprompter.h"
#include "platform/text1252.h"

namespace kvr::app {

std::uint32_t TAboutForm::DefaultMS()
{
    // Major in the high 16 bits, minor in the low; for example major 3, minor 7 gives 0x00030007.
    return (std::uint32_t{KVR_VERSION_MAJOR} << 16) | std::uint32_t{KVR_VERSION_MINOR};
}

std::uint32_t TAboutForm::DefaultLS()
{
    // Same packing as DefaultMS, with release high and build low.
    return (std::uint32_t{KVR_VERSION_RELEASE} << 16) | std::uint32_t{KVR_VERSION_BUILD};
}

TAboutForm::TAboutForm(QWidget* Parent, std::uint32_t FileVersionMS, std::uint32_t FileVersionLS) : QDialog(Parent)
{
    setObjectName("AboutForm");
    setWindowTitle("Information");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The size is fixed, so the layout below has to fit 418 by 304 and the user cannot resize the
    // box.
    setFixedSize(418, 304);

    auto* picture = new QLabel(this);
    picture->setObjectName("Image1");
    // A stock platform icon drawn at 64 by 64 pixels stands in the fixed-width left column.
    picture->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    picture->setAlignment(Qt::AlignCenter);
    picture->setFixedWidth(90);

    auto* info = new QGroupBox("Info", this);
    info->setObjectName("GroupBox1");
    Label8 = new QLabel(info);
    Label8->setObjectName("Label8");
    QFont title = Label8->font();
    title.setBold(true);
    // The title uses the label's default font, bold and 1.4 times its point size.
    title.setPointSizeF(title.pointSizeF() * 1.4);
    Label8->setFont(title);
    Label9 = new QLabel(info);
    Label9->setObjectName("Label9");
    Label6 = new QLabel("No timestamp available", info);
    Label6->setObjectName("Label6");
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(Label8);
    infoLayout->addWidget(Label9);
    infoLayout->addWidget(Label6);

    auto* contact = new QGroupBox("Contact", this);
    contact->setObjectName("GroupBox2");
    auto* contactLayout = new QVBoxLayout(contact);
    for (const char* line : platform::MakerAddressLines)
        contactLayout->addWidget(new QLabel(line, contact));
    // Makes an underlined label in the palette's link colour with a pointing cursor. It installs
    // this dialog as the label's event filter, which is how clicks reach eventFilter. The lambda
    // captures by reference but only runs inside the constructor.
    const auto link = [&](const QString& text, const QString& hint, const char* name) {
        auto* label = new QLabel(text, contact);
        label->setObjectName(name);
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(hint);
        QFont font = label->font();
        font.setUnderline(true);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
        label->setPalette(palette);
        label->installEventFilter(this);
        contactLayout->addWidget(label);
        return label;
    };
    Label11 = link(platform::fromCp1252(platform::SupportMailAddress), "Send a support request", "Label11");
    Label13 = link(platform::fromCp1252(platform::MakerWebAddress), "Visit our web site", "Label13");

    // The first address line, converted from code page 1252, starts the rights notice.
    auto* notice = new QLabel(platform::fromCp1252(platform::MakerAddressLines[0]) + ". All rights reserved.", this);
    notice->setObjectName("Label14");

    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* right = new QVBoxLayout;
    right->addWidget(info);
    right->addWidget(contact);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(notice, 1);
    bottom->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    Button1->setFocus();

    // FormCreate: the version fields only when there is a version.
    if (FileVersionMS != 0 || FileVersionLS != 0) {
        // The fields are stored only when a version exists, so a 0/0 pair leaves them at 0 and
        // Label9 empty. For example MS 0x00030007 and LS 0x00020011 display as 3, 7, 2, 17.
        FFileVersionMS = FileVersionMS;
        FFileVersionLS = FileVersionLS;
        Label9->setText(QString::fromStdString(AboutVersionText(
            {FileVersionMS >> 16, FileVersionMS & 0xFFFF, FileVersionLS >> 16, FileVersionLS & 0xFFFF})));
    }
    Label8->setText(platform::fromCp1252(ApplicationTitle));
    // The compiler's date and time for this file always replace the placeholder text set on
    // Label6.
    Label6->setText(QStringLiteral(__DATE__ ", " __TIME__));

    // Centres the dialog on the primary screen; without a screen it keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

bool TAboutForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only the release acts, so a press followed by dragging off the label still ends in one
    // click. Returning true consumes the event, and all other events go to QDialog.
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == Label11) {
            Label11Click();
            return true;
        }
        if (Watched == Label13) {
            Label13Click();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TAboutForm::Label11Click()
{
    // The box closes first, so the mail program or the message below does not appear under a modal
    // about box.
    accept();
    // The box closed; what is told belongs over the window it was opened from.
    const platform::DialogOwnerScope over(parentWidget());
    // The user edits and sends the request in the desktop's own mail program; without one, the
    // user is told where the request was written and where to send it.
    const platform::SupportMailResult sent = platform::sendSupportMail("Support request", "Enter your text here", Mail);
    // The result converts to false when no mail program took the request; the message text is then
    // built from that same result.
    if (!sent)
        platform::prompter().showMessage(platform::supportMailNotOpenedText(sent));
}

void TAboutForm::Label13Click()
{
    // The web address is stored in code page 1252 and is converted before it becomes a URL.
    QDesktopServices::openUrl(QUrl(platform::fromCp1252(platform::MakerWebAddress)));
}

} // namespace kvr::app
