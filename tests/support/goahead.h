#pragma once
// A user who goes ahead: every question answered Yes (or OK), every file choice with the one given
// (none without), and everything the program told kept in order.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "diagnostics/kvrinfoformat.h"
#include "platform/prompter.h"

namespace kvr::testsupport {

class GoAhead : public kvr::platform::Prompter {
public:
    explicit GoAhead(std::optional<QString> OpenFile = std::nullopt) : FOpenFile(std::move(OpenFile)) {}
    kvr::platform::Answer messageBox(const QString& Text, const QString&, kvr::platform::Buttons Buttons, kvr::platform::Icon) override
    {
        Told << Text;
        using B = kvr::platform::Buttons;
        return Buttons == B::YesNo || Buttons == B::YesNoCancel || Buttons == B::YesCancel ? kvr::platform::Answer::Yes
                                                                                           : kvr::platform::Answer::Ok;
    }
    void showMessage(const QString& Text) override { Told << Text; }
    std::optional<QString> inputQuery(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFileName(const kvr::platform::FileChoice&) override { return FOpenFile; }
    std::optional<QString> saveFileName(const kvr::platform::FileChoice&) override { return std::nullopt; }
    std::optional<QString> selectFolder(const QString&, const QString&) override { return std::nullopt; }
    QStringList Told;

private:
    std::optional<QString> FOpenFile;
};

// The numbered messages go ahead the same way (Yes, else OK), each kept in Shown as it was shown.
inline void GoAheadWithNumberedMessages(QStringList& Shown)
{
    InfoFormatter->SetMessagePresenter([&Shown](int, const std::string& Text, unsigned, const std::string& Buttons) {
        Shown << QString::fromStdString(Text);
        if (Buttons.find('Y') != std::string::npos)
            return static_cast<int>(mrYes);
        return Buttons.find('O') != std::string::npos ? static_cast<int>(mrOk) : DefaultModalResult(Buttons);
    });
}

} // namespace kvr::testsupport
