#pragma once
// The main window's transfers driven as a user drives them: the connection dialog answered with
// "Fixed IP:" and an address (or Cancel), and a choice made while Load to Device runs.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTimer>

#include <functional>

#include "app/appforms.h"
#include "app/connectdialog.h"
#include "app/mainform.h"
#include "app/processform.h"
#include "support/modalwatch.h"
#include "support/windowclick.h"

namespace kvr::testsupport {

// Chooses "Fixed IP:" and types Ip, as the user's keys change the field.
inline void TypeFixedIP(kvr::app::TKVRConnectionDlg& Dialog, const QString& Ip)
{
    Dialog.FixedIPRadio->click();
    Dialog.IPEdit->setText(Ip);
    emit Dialog.IPEdit->textEdited(Ip);
}

// Answers the next connection dialog with Ip and OK, or cancels it when Ip is empty. AtOk runs
// right before the click on OK (when given).
inline void AnswerConnectionDialog(QObject* Owner, const QString& Ip, std::function<void()> AtOk = {})
{
    WhenModalShows<kvr::app::TKVRConnectionDlg>(Owner, [Ip, AtOk = std::move(AtOk)](kvr::app::TKVRConnectionDlg& Dialog) {
        if (Ip.isEmpty()) {
            Dialog.CancelBtn->click();
            return;
        }
        TypeFixedIP(Dialog, Ip);
        if (AtOk)
            AtOk();
        Dialog.OkBtn->click();
    });
}

// Loads the selected device to the device at Ip and runs Meanwhile once the "Process" window
// shows, from inside the transfer's waits, as a user's choice runs there. The command is chosen
// on the main window, which has the keyboard then, as after the user's click on it: which window
// has it later does not depend on which one the window manager activated last. False when the
// main window could not be activated or the "Process" window never showed.
inline bool DuringLoadToDevice(QObject* Owner, kvr::app::TCX4AppForm& Form, const QString& Ip,
                               const std::function<void()>& Meanwhile)
{
    if (!ActivateAsAClick(&Form))
        return false;
    AnswerConnectionDialog(Owner, Ip);
    bool ran = false;
    QTimer start;
    start.setInterval(30);
    QObject::connect(&start, &QTimer::timeout, Owner, [&] {
        if (!kvr::app::ProcessForm->isVisible() || ran)
            return;
        ran = true;
        start.stop();
        Meanwhile();
    });
    start.start();
    Form.Action("LoadtoDevice1")->trigger();
    return ran;
}

} // namespace kvr::testsupport
