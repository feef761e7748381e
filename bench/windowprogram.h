#pragma once
// What the benchmarks that open the main window set up: the program's own services (app/
// programservices.h), so that whatever the program installs before its windows (the wait
// cursor's hook, the assertion report, the diagnostic switches, the data model's host) is
// measured with them; only the settings are kept in memory and the prompts and numbered messages
// answered from a script, as nobody is at the screen. And the wait for the windows to come up on
// a window system.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <initializer_list>
#include <memory>

#include "app/programservices.h"
#include "diagnostics/kvrinfoformat.h"
#include "platform/prompter.h"
#include "platform/settingsstore.h"

namespace kvr::bench {

class WindowProgram {
public:
    WindowProgram() : FServices({QCoreApplication::applicationFilePath().toStdString()}, Scripted()) {}

    // Recorded and answered from a script; the numbered messages go to standard error, each
    // answered with its default button.
    platform::ScriptedPrompter* Prompts = nullptr;

private:
    app::ProgramServices::Replacements Scripted()
    {
        auto scripted = std::make_unique<platform::ScriptedPrompter>();
        Prompts = scripted.get();
        return {std::make_unique<platform::MemorySettingsStore>(), std::move(scripted), StderrMessagePresenter};
    }

    app::ProgramServices FServices;
};

// On a window system the windows come up as it maps them, with the window manager's frames and
// moves: a measurement begins once they are exposed and that has passed.
inline void WaitForWindows(std::initializer_list<const QWidget*> Windows)
{
    QElapsedTimer waited;
    waited.start();
    for (const QWidget* window : Windows)
        while ((window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace kvr::bench
