#pragma once
// What the benchmarks that open the main window set up as the program does: settings kept in
// memory, prompts answered from a script (and recorded), the data model's host; and the wait
// for the windows to come up on a window system.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <initializer_list>
#include <memory>

#include "app/qtmodelhost.h"
#include "model/modelhost.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/settingsstore.h"

namespace kvr::bench {

class WindowProgram {
public:
    WindowProgram()
    {
        platform::setSettingsStore(std::make_unique<platform::MemorySettingsStore>());
        auto scripted = std::make_unique<platform::ScriptedPrompter>();
        Prompts = scripted.get();
        platform::setPrompter(std::move(scripted));
        model::SetModelHost(&Host);
    }
    ~WindowProgram()
    {
        model::SetModelHost(nullptr);
        platform::setPrompter(nullptr);
    }
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    platform::ScriptedPrompter* Prompts = nullptr;
    app::QtModelHost Host;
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
