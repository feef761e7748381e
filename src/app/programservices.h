#pragma once
// What the program installs before it builds its windows, in one place, so that whatever builds
// the windows the program's way (the program itself, the benchmarks) runs with the same: the
// numbered messages' presenter and the prompter, the settings, the hooks of the assertion
// report and of the wait cursor, the diagnostic switches and the data model's host. Each is
// taken back, in the reverse order, when the services end.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qtmodelhost.h"
#include "diagnostics/kvrinfoformat.h"
#include "platform/prompter.h"
#include "platform/settingsstore.h"

namespace kvr::app {

class ProgramServices {
public:
    // What a caller that runs without anyone at the screen puts in the place of the program's
    // own; each left empty is the program's.
    struct Replacements {
        // The settings file of the user's folders (or KVR_CONFIG_DIR).
        std::unique_ptr<platform::SettingsStore> Settings;
        // The Qt dialogs, or KVR_MESSAGE_LOG's file.
        std::unique_ptr<platform::Prompter> Prompts;
        // The message dialog, or KVR_MESSAGE_LOG's file.
        TMessagePresenter Presenter;
    };

    // Words: the command line as given, the program's name first (the diagnostic switches are
    // read from it). The application object exists already.
    explicit ProgramServices(const std::vector<std::string>& Words, Replacements Instead = {});
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

private:
    std::function<void(const std::string&)> FPlainMessageHook;
    QtModelHost FModelHost;
};

} // namespace kvr::app
