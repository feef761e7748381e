/*
 * Works out the pixel layout of a console picture from its size, paints a console's modules into
 * it, and maps pixels back to slots and to elements within a module. ConsoleSlotAt and
 * HitTestConsoleModule invert the layout DrawConsole paints, so they agree with the picture only
 * when given the geometry of the same width and height.
 */
#include "console/consoleimage.h"

#include "console/consoleeditorstate.h"
#include "console/modulegeometry.h"
#include "console/modulepainter.h"
#include "console/moduleplacement.h"
#include "console/moduletypes.h"
#include "model/device.h"

namespace kvr::console {

namespace {

constexpr double kUpperRowShare = 0.247;
constexpr double kLowerRowShare = 0.752;
constexpr double kConsoleHeight = 5100; // an overbridge and a tall face, in face units

} // namespace

ConsoleImageGeometry ConsoleImageGeometry::Of(int width, int height)
{
    ConsoleImageGeometry g;
    g.ModuleWidthPx = width / kSlotColumns;
    g.UpperRowHeightPx = static_cast<int>(height * kUpperRowShare);
    g.LowerRowHeightPx = static_cast<int>(height * kLowerRowShare);
    // Both rows together span kConsoleHeight face units; e.g. height 1000 gives rows 247 and 752
    // px, so Scale is 999/5100, about 0.196 px per face unit.
    g.Scale = (g.LowerRowHeightPx + g.UpperRowHeightPx) / kConsoleHeight;
    return g;
}

int ConsoleSlotAt(const ConsoleImageGeometry& geometry, int x, int y, bool studioPanel)
{
    // A console with a studio panel has a single position, so every point maps to it.
    if (studioPanel)
        return kStudioPanelPosition;
    if (geometry.ModuleWidthPx <= 0 || x < 0 || y < 0)
        return -1;
    const int column = x / geometry.ModuleWidthPx;
    // Right of the ninth column there is no slot: a drop there would write an undrawn module.
    if (column >= kSlotColumns)
        return -1;
    // The upper row holds positions 10 upward and the lower row 0 upward, as DrawConsole paints
    // them; e.g. column 3 above the row boundary gives 13.
    return y < geometry.UpperRowHeightPx ? column + 10 : column;
}

int HitTestModule(double x, double y, int type, double scale)
{
    if (scale <= 0)
        return -1;
    // Pixels become face units so they compare with the element rectangles; the first rectangle
    // containing the point wins, edges included.
    const double fx = x / scale;
    const double fy = y / scale;
    const auto rects = ModuleElementRects(type);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const ElementRect& r = rects[i];
        if (r.Left <= fx && fx <= r.Right && r.Top <= fy && fy <= r.Bottom)
            return static_cast<int>(i);
    }
    return -1;
}

int HitTestConsoleModule(const ConsoleImageGeometry& geometry, int position, int x, int y, int type)
{
    if (!IsSlotPosition(position))
        return -1;
    // Moves the point to the module's own origin, the same column and row offset DrawConsole
    // paints that position at.
    const int column = IsUpperRow(position) ? position - 10 : position;
    const int top = IsUpperRow(position) ? 0 : geometry.UpperRowHeightPx;
    return HitTestModule(x - column * geometry.ModuleWidthPx, y - top, type, geometry.Scale);
}

void DrawConsole(gfx::Canvas& canvas, int width, int height, model::TDevice& device, ConsoleEditorState& state,
                 TKVRLog* log)
{
    const ConsoleImageGeometry g = ConsoleImageGeometry::Of(width, height);
    state.ModuleWidthPx = g.ModuleWidthPx;
    state.UpperRowHeightPx = g.UpperRowHeightPx;
    state.LowerRowHeightPx = g.LowerRowHeightPx;
    canvas.brush() = gfx::Brush{gfx::clWhite, gfx::BrushStyle::Solid};
    canvas.FillRect({0, 0, width, height});

    const std::uint8_t base = state.PageMode == pmAuthorisation ? kFaceAccessView : 0;
    const ModulePaintContext context{device, state.SelectedKey, log};
    const int console = state.SelectedConsole;
    const float s = static_cast<float>(g.Scale);
    const auto paint = [&](int position, int x, int y) {
        const std::uint8_t flags = base | (position == state.SelectedSlot ? kFaceSelected : 0);
        PaintModule(x, y, canvas, flags, s, ModuleSlotID(console, position), context);
    };
    if (HasStudioPanel(device, console)) {
        paint(kStudioPanelPosition, 2 * g.ModuleWidthPx, 0);
    } else {
        for (int position = 10; position <= 18; ++position)
            paint(position, (position - 10) * g.ModuleWidthPx, 0);
        for (int position = 0; position <= 8; ++position)
            paint(position, position * g.ModuleWidthPx, g.UpperRowHeightPx);
    }
    // Refreshed after painting so the selected module follows the selected slot; -1 means no slot
    // is selected and the old value is kept.
    if (state.SelectedSlot != -1)
        state.SelectedModule = ModuleEntryAt(device, console, state.SelectedSlot);
}

} // namespace kvr::console
