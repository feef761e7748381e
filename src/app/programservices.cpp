#include "app/programservices.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "diagnostics/codepage.h"
#include "diagnostics/kvrassert.h"
#include "diagnostics/waitcursor.h"
#include "model/modelhost.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "platform/kvrmsgform.h"
#include "platform/logprompter.h"
#include "platform/prompter.h"
#include "platform/qtcursorhook.h"
#include "platform/settingsstore.h"
#include "platform/text1252.h"

namespace kvr::app {

namespace {

// KVR_MESSAGE_LOG, for program-level tests that run without anyone at the screen: a file that
// takes the numbered messages and the message boxes in place of their dialogs ("-" for standard
// error), each answered with its default or first button; choices of files, folders and texts
// are cancelled.
const char* MessageLog()
{
    const char* log = std::getenv("KVR_MESSAGE_LOG");
    return log && *log ? log : nullptr;
}

TMessagePresenter MessagePresenter()
{
    const char* log = MessageLog();
    if (!log)
        return platform::ShowKVRMessage;
    if (std::string(log) == "-")
        return StderrMessagePresenter;
    const std::string file = log;
    return [file](int Kind, const std::string& Text, unsigned Code, const std::string& Buttons) {
        std::ofstream out(file, std::ios::app);
        char code[16];
        std::snprintf(code, sizeof code, "%08X", Code);
        // What the box would show, as UTF-8 for the scripts that read it.
        out << code << ' ' << Kind << " [" << Buttons << "] " << diag::Cp1252ToUtf8(Text) << '\n';
        return DefaultModalResult(Buttons);
    };
}

// Settings come from a regular file only; anything else there is said once, and the program
// goes on with its defaults. A write that another program's lock holds up is given up and said
// once.
std::unique_ptr<platform::SettingsStore> SettingsFile()
{
    const auto warn = [](const std::string& Text) {
        platform::prompter().messageBox(platform::FromNativePath(Text), "Warning", platform::Buttons::Ok,
                                        platform::Icon::Exclamation);
    };
    auto settings = std::make_unique<platform::IniSettingsStore>();
    if (const std::string reason = settings->unusableReason(); !reason.empty())
        warn(reason);
    settings->setNotice(warn);
    return settings;
}

} // namespace

ProgramServices::ProgramServices(const std::vector<std::string>& Words, Replacements Instead)
{
    InfoFormatter->SetMessagePresenter(Instead.Presenter ? std::move(Instead.Presenter) : MessagePresenter());
    if (Instead.Prompts)
        platform::setPrompter(std::move(Instead.Prompts));
    else if (const char* log = MessageLog())
        platform::setPrompter(std::make_unique<platform::LogPrompter>(log));
    platform::setSettingsStore(Instead.Settings ? std::move(Instead.Settings) : SettingsFile());
    FPlainMessageHook = diag::SetPlainMessageHook(platform::ShowAssertionReport);
    diag::SetCursorHook(std::make_shared<platform::QtCursorHook>());

    std::vector<const char*> switches;
    for (const std::string& word : Words)
        switches.push_back(word.c_str());
    InfoFormatter->ParseSwitches(static_cast<int>(switches.size()), switches.data());

    model::SetModelHost(&FModelHost);
}

ProgramServices::~ProgramServices()
{
    model::SetModelHost(nullptr);
    diag::SetCursorHook(nullptr);
    diag::SetPlainMessageHook(std::move(FPlainMessageHook));
    // Writes what a held lock kept back while the application still runs.
    platform::setSettingsStore(nullptr);
    platform::setPrompter(nullptr);
    InfoFormatter->SetMessagePresenter(nullptr);
}

} // namespace kvr::app
