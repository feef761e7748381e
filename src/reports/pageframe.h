#pragma once
// The two services every printed section uses: preparing its job (orientation, page unit,
// printer title) and drawing the frame and title block of a page.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/printer.h"

namespace kvr::model {
class TProject;
class TDevice;
} // namespace kvr::model

namespace kvr::gfx {
class Canvas;
struct Rect;
} // namespace kvr::gfx

namespace kvr::reports {

class PrintHost;

// Coordinates are computed in floating point and truncated toward zero.
inline int Trunc(double Value) { return static_cast<int>(Value); }

// Text at (X, Y) that ends before Right: a text too wide for its room is printed in a font made
// just small enough, so that no cell of a list runs into the next. The font is left as it was.
void FitTextOut(gfx::Canvas& Canvas, int X, int Y, int Right, std::string_view Text);
// The same for a text drawn clipped to a cell: it ends before the cell's right edge, so the clip
// never cuts it.
void FitTextRect(gfx::Canvas& Canvas, const gfx::Rect& Cell, int X, int Y, std::string_view Text);

// The maker's address and contact lines of the title block: name, street, town, telephone, fax and
// e-mail.
extern const std::array<std::string, 6> TitleBlockAddress;

class PageFrame {
public:
    PageFrame(PrintHost& Host, platform::Printer& Printer, std::function<void()> EventPump = {});

    // Orientation and printer title of the next job; the page unit follows the page size.
    // A negative device index names a project-wide section.
    void PrepareSection(platform::PrinterOrientation Orientation, const std::string& SectionWord, int DeviceIndex);
    // The frame and title block of the current page; call it first on every page.
    void DrawPageFrame(const std::string& SectionTitle, int DeviceIndex);

    // Lets the program handle pending messages while a long section prints.
    void ProcessMessages() const;

    // The project as it was when the frame was made, each device as Delete Module would leave it
    // (TProject::Outgoing): every section prints that. Null without an open project.
    model::TProject* Project() const { return FProject.get(); }
    // The device whose sections are printed; null when there is none at FDevice.
    model::TDevice* Device() const;

    PrintHost& Host;
    platform::Printer& Printer;
    // The page unit u of the section prepared last: 2000 u across the page's shorter side.
    float FUnit = 0;
    // The device whose sections are printed.
    int FDevice = -1;

private:
    std::function<void()> FEventPump;
    std::shared_ptr<model::TProject> FProject;
};

// The page unit of a page: min(W, H) x 0.0005 held as a 32-bit float.
float PageUnit(int PageWidth, int PageHeight);

} // namespace kvr::reports
