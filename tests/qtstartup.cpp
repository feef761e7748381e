// Widget tests see the windows as a user sees them: the system font and the tab bars' keyboard
// focus are set up as soon as the test's application object exists.
#include <QCoreApplication>

#include "platform/application.h"
#include "platform/keyboardmenus.h"
#include "platform/screenfit.h"

namespace {

void SetUpAsTheProgram()
{
    kvr::platform::UseSystemFont();
    kvr::platform::UseKeyboardReachableTabs();
    kvr::platform::ShowKeyboardFocus();
    kvr::platform::FitWindowsToScreen();
    kvr::platform::UseKeyboardMenus();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(SetUpAsTheProgram)
