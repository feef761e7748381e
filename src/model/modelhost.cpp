/*
 * Holds the host the data model reports through, with a built-in console host as fallback. The
 * console host prints every message, warning and error box to standard error and ignores progress,
 * the report folder and tree captions. Host() always has a host to return, because the pointer
 * starts at the console host and SetModelHost turns null back into it. ShowError formats the
 * model's error text and hands it to whichever host is installed.
 */
#include "model/modelhost.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "diagnostics/codepage.h"

namespace kvr::model {

std::uint64_t ProgramVersion = DefaultProgramVersion;
TTraceCallback TraceCallback;

namespace {

class ConsoleHost final : public ModelHost {
public:
    void ShowErrorBox(const std::string& text) override { Print(text); }
    void ShowMessage(const std::string& text, const std::string&) override { Print(text); }
    void ShowWarning(const std::string& text) override { Print(text); }
    void SetProgress(int) override {}
    std::uint32_t CurrentTime() override { return static_cast<std::uint32_t>(std::time(nullptr)); }
    std::string UserName() override
    {
        // An unset USER and an empty one both give the empty name.
        if (const char* name = std::getenv("USER"); name != nullptr && *name != 0)
            return name;
        return {};
    }
    ReportPlace ReportFolder() override { return {}; }
    void SetTreeNodeText(void*, const std::string&) override {}

private:
    // Messages are stored text; the terminal reads UTF-8.
    static void Print(const std::string& text) { std::fprintf(stderr, "%s\n", diag::Cp1252ToUtf8(text).c_str()); }
};

ConsoleHost consoleHost;
ModelHost* currentHost = &consoleHost;

} // namespace

void SetModelHost(ModelHost* host) { currentHost = host != nullptr ? host : &consoleHost; }

ModelHost& Host() { return *currentHost; }

void ShowError(const std::string& className, const std::string& operation, const std::string& message)
{
    std::string text = "Error: " + className + "->" + operation + ": " + message + "!";
    // A text longer than 255 bytes loses its tail, and the closing "!" with it.
    if (text.size() > 255)
        text.resize(255);
    Host().ShowErrorBox(text);
}

} // namespace kvr::model
