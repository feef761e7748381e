/*
 * Draws the common frame of printed report pages and fits text into it. PageFrame holds the print
 * host, the printer and the project it works on; PrepareSection must run before a section's pages,
 * since it sets the orientation, the print title and FUnit, which DrawPageFrame uses for every
 * coordinate. One unit is 1/2000 of the shorter page side, and the frame and title block are
 * placed in units from the page's right and bottom edges. Texts in the title block are shrunk by
 * DrawFitted when they would cross the next rule.
 */
#include "reports/pageframe.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/canvas.h"
#include "model/device.h"
#include "model/project.h"
#include "platform/makercontact.h"
#include "reports/printhost.h"

namespace kvr::reports {

// Five maker address lines followed by the support mail line fill the title block's address
// column.
const std::array<std::string, 6> TitleBlockAddress{
    platform::MakerAddressLines[0], platform::MakerAddressLines[1], platform::MakerAddressLines[2],
    platform::MakerAddressLines[3], platform::MakerAddressLines[4], std::string("E-mail: ") + platform::SupportMailAddress,
};

namespace {

// The name of a file without its folder.
std::string WithoutFolder(const std::string& Path)
{
    // Both slash kinds count as folder separators; a name without one is returned whole.
    const std::size_t at = Path.find_last_of("/\\");
    return at == std::string::npos ? Path : Path.substr(at + 1);
}

} // namespace

namespace {

// Draws with the canvas's font made just small enough for Text to take at most Room pixels, and
// puts the font back; a text that fits is drawn as it is.
template <typename Draw>
void DrawFitted(gfx::Canvas& Canvas, int Room, std::string_view Text, Draw&& draw)
{
    const int width = Canvas.TextWidth(Text);
    // A fitting text, a non-positive room or a text with no width is drawn at the current size.
    if (width <= Room || Room <= 0 || width <= 0) {
        draw();
        return;
    }
    // Scaled by the overflow first, then a pixel at a time for what rounding leaves over.
    const int kept = Canvas.font().height;
    const int sign = kept > 0 ? 1 : -1;
    // A negative height keeps its sign while the size shrinks; a height of 0 is taken as 11
    // pixels.
    const int full = kept != 0 ? std::abs(kept) : 11; // 0 is the default em of 11 pixels
    // A 20-pixel font with 150 pixels of room and a width of 300 starts at 10, then drops a pixel
    // at a time while the text is still too wide, stopping at 1.
    int size = std::max(1, static_cast<int>(static_cast<long long>(full) * Room / width));
    Canvas.font().height = sign * size;
    while (size > 1 && Canvas.TextWidth(Text) > Room)
        Canvas.font().height = sign * --size;
    draw();
    Canvas.font().height = kept;
}

} // namespace

void FitTextOut(gfx::Canvas& Canvas, int X, int Y, int Right, std::string_view Text)
{
    // The room is the distance from X to the right limit.
    DrawFitted(Canvas, Right - X, Text, [&] { Canvas.TextOut(X, Y, Text); });
}

void FitTextRect(gfx::Canvas& Canvas, const gfx::Rect& Cell, int X, int Y, std::string_view Text)
{
    // The room runs from X to the cell's right edge.
    DrawFitted(Canvas, Cell.right - X, Text, [&] { Canvas.TextRect(Cell, X, Y, Text); });
}

float PageUnit(int PageWidth, int PageHeight)
{
    // A 4960-pixel-wide page has 2.48 pixels per unit.
    return static_cast<float>(std::min(PageWidth, PageHeight) * 0.0005);
}

PageFrame::PageFrame(PrintHost& Host_, platform::Printer& Printer_, std::function<void()> EventPump)
    : Host(Host_), Printer(Printer_), FEventPump(std::move(EventPump))
{
    // Without a host project FProject keeps its initial value and the page texts fall back to
    // empty names.
    if (model::TProject* project = Host.Project())
        FProject = project->Outgoing();
}

model::TDevice* PageFrame::Device() const
{
    model::TProject* project = Project();
    // No project means no device.
    return project != nullptr ? project->Device(FDevice) : nullptr;
}

void PageFrame::ProcessMessages() const
{
    if (FEventPump)
        FEventPump();
}

void PageFrame::PrepareSection(platform::PrinterOrientation Orientation, const std::string& SectionWord, int DeviceIndex)
{
    model::TProject* project = Project();
    // A negative index or a missing project titles the job "Global information".
    model::TDevice* device = DeviceIndex >= 0 && project != nullptr ? project->Device(DeviceIndex) : nullptr;
    const std::string devicePart = device != nullptr ? device->GetName() : "Global information";
    Printer.SetOrientation(Orientation);
    // The unit is taken after the orientation is set, because width and height swap with it.
    FUnit = PageUnit(Printer.PageWidth(), Printer.PageHeight());
    const std::string projectName = project != nullptr ? project->GetName() : std::string();
    Printer.SetTitle(projectName + " - " + devicePart + " - " + SectionWord);
    Printer.Canvas().setBackgroundMode(gfx::BackgroundMode::Transparent);
}

void PageFrame::DrawPageFrame(const std::string& SectionTitle, int DeviceIndex)
{
    gfx::Canvas& c = Printer.Canvas();
    const int W = Printer.PageWidth();
    const int H = Printer.PageHeight();
    const double u = FUnit;
    auto X = [&](double fromRight) { return Trunc(W - fromRight * u); };
    auto Y = [&](double fromBottom) { return Trunc(H - fromBottom * u); };
    auto line = [&](int x1, int y1, int x2, int y2) {
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };

    c.pen().color = gfx::clBlack;
    c.pen().width = 1;
    c.pen().style = gfx::PenStyle::Solid;
    c.brush().color = gfx::clWhite;
    c.brush().style = gfx::BrushStyle::Solid;

    // The outer frame runs from 200 units below the top to 10 units from the right and 5 from the
    // bottom, starting at the left edge.
    c.Rectangle(0, Trunc(200 * u), X(10), Y(5));
    // The title block spans 960 to 10 units from the right and 155 to 5 from the bottom; the
    // divider at 480 splits it into a left and a right half.
    c.MoveTo(X(960), Y(5));
    c.LineTo(X(960), Y(155));
    c.LineTo(X(10), Y(155));
    line(X(480), Y(155), X(480), Y(5));
    line(X(480), Y(105), X(10), Y(105));
    line(X(960), Y(55), X(10), Y(55));
    line(X(960), Y(30), X(480), Y(30));
    // This short rule divides the Name and Date fields between the 30 and 55 unit lines.
    line(X(720), Y(30), X(720), Y(55));
    c.Polygon({{X(950), Y(145)}, {X(930), Y(125)}, {X(950), Y(105)}});
    c.Polygon({{X(940), Y(125)}, {X(920), Y(105)}, {X(940), Y(85)}});

    // Each text of the title block ends before the rule on its right: the middle divider, the
    // Name / Date divider or the frame's right edge.
    model::TProject* project = Project();
    // The address lines use an 18-unit font and step down 15 units from 150.
    c.font().height = Trunc(18 * u);
    for (std::size_t i = 0; i < TitleBlockAddress.size(); ++i)
        FitTextOut(c, X(900), Y(150 - 15.0 * static_cast<double>(i)), X(482), TitleBlockAddress[i]);
    FitTextOut(c, X(950), Y(50), X(722), "Name:   " + (project != nullptr ? project->GetUserName() : std::string()));
    FitTextOut(c, X(950), Y(25), X(482), "File:   " + WithoutFolder(Host.ProjectFileName()));
    FitTextOut(c, X(710), Y(50), X(482), "Date:   " + Host.Today());

    // The project, device and section texts use a 30-unit font in the right half.
    c.font().height = Trunc(30 * u);
    FitTextOut(c, X(460), Y(135), X(12), project != nullptr ? project->GetName() : std::string());
    std::string deviceText = "Global Information";
    if (DeviceIndex >= 0) {
        // The device name comes from the frame's own FDevice; a missing device leaves the line
        // empty.
        const model::TDevice* device = Device();
        deviceText = device != nullptr ? device->GetName() : std::string();
    }
    FitTextOut(c, X(460), Y(85), X(12), deviceText);
    // After the section title a fold mark is drawn at mid-page, on the left edge for portrait
    // pages and on the top edge for landscape ones.
    FitTextOut(c, X(460), Y(40), X(12), SectionTitle);

    // Fold mark on the edge that is bound.
    if (Printer.Orientation() == platform::PrinterOrientation::Landscape)
        line(W / 2, Trunc(50 * u), W / 2, Trunc(150 * u));
    else
        line(Trunc(50 * u), H / 2, Trunc(150 * u), H / 2);
}

} // namespace kvr::reports
