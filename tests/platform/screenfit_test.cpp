/*
 * Checks two placement helpers. FitIntoArea takes a stored rectangle as 64-bit values, grows it to
 * a minimum size, cuts it to the available area and shifts it inside. PlaceClearOf moves a window
 * off a control it would cover: to its right, left, below or above. It may shorten the window down
 * to a minimum height.
 */
#include "platform/screenfit.h"

#include <gtest/gtest.h>

#include <climits>

using kvr::platform::FitIntoArea;

namespace {

// The 64-bit position and size let stored values beyond the 32-bit range be given, such as a span
// from INT32_MIN to INT32_MAX.
struct FitCase {
    const char* What;
    std::int64_t Left, Top, Width, Height;
    QSize Minimum;
    QRect Area;
    QRect Expected;
};

const QRect FullHD(0, 0, 1920, 1080);
// 1024 x 768 with a 32-pixel panel at the top.
const QRect Small(0, 32, 1024, 736);

TEST(ScreenFit, StoredRectanglesLandWithinTheAvailableArea)
{
    // A left edge of 1915 is pulled back to 1920 - 952 = 968. Negative extents grow to the minimum
    // and go to the bottom right: 1024 - 635 = 389 and 768 - 537 = 231. A minimum wider than the
    // area is cut to its 1024.
    const FitCase cases[] = {
        {"fits already", 100, 50, 952, 676, {635, 537}, FullHD, {100, 50, 952, 676}},
        {"left edge beyond the right edge", 1915, 100, 952, 676, {635, 537}, FullHD, {968, 100, 952, 676}},
        {"top edge beyond the bottom edge", 100, 1075, 952, 676, {635, 537}, FullHD, {100, 404, 952, 676}},
        {"partly off both edges", 1910, 1070, 952, 676, {635, 537}, FullHD, {968, 404, 952, 676}},
        {"left of and above the area", -500, -20, 952, 676, {635, 537}, Small, {0, 32, 952, 676}},
        {"20000 x 20000", 0, 0, 20000, 20000, {635, 537}, Small, Small},
        {"the full integer range", INT32_MIN, INT32_MIN, std::int64_t{INT32_MAX} - INT32_MIN,
         std::int64_t{INT32_MAX} - INT32_MIN, {635, 537}, Small, Small},
        {"negative extents", INT32_MAX, INT32_MAX, -5, -5, {635, 537}, Small, {389, 231, 635, 537}},
        {"smaller than the minimum", 10, 40, 100, 100, {635, 537}, Small, {10, 40, 635, 537}},
        {"minimum larger than the area", 0, 0, 1428, 1014, {953, 806}, Small, {0, 32, 1024, 736}},
        {"minimum wider than the area", 300, 40, 900, 500, {1089, 400}, Small, {0, 40, 1024, 500}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QRect fitted = FitIntoArea(c.Left, c.Top, c.Width, c.Height, c.Minimum, c.Area);
        EXPECT_EQ(fitted, c.Expected);
        // The result lies wholly inside the area, whatever the input.
        EXPECT_TRUE(c.Area.contains(fitted));
    }
}

// A window brought up over the control it serves goes beside it: right, left, below, above, the
// first with room, lower down to its minimum below or above; a window clear of it, or with no
// room anywhere, stays.
TEST(ScreenFit, AWindowGoesBesideTheControlItWouldCover)
{
    struct Case {
        const char* What;
        QRect Window, Keep, Expected;
        int MinimumHeight = 400;
    };
    const QRect area(0, 0, 1000, 700);
    // "held within the area's height" goes right of the control at 750 and moves up from 500 to
    // 700 - 400 = 300. "lower below a wide row" is cut to 700 - 420 = 280, above the minimum of
    // 200. In the last case, below leaves only 130, so the window goes above, at 550 - 400 = 150.
    const Case cases[] = {
        {"clear of it", {600, 100, 250, 400}, {100, 100, 300, 300}, {600, 100, 250, 400}},
        {"right of it", {150, 100, 250, 400}, {100, 100, 300, 300}, {400, 100, 250, 400}},
        {"no room on the right", {650, 250, 250, 400}, {500, 300, 400, 100}, {250, 250, 250, 400}},
        {"held within the area's height", {700, 500, 250, 400}, {500, 600, 250, 20}, {750, 300, 250, 400}},
        {"a wide row: below it", {100, 50, 250, 400}, {0, 100, 1000, 20}, {100, 120, 250, 400}},
        {"a wide row near the bottom: above it", {100, 300, 250, 400}, {0, 650, 1000, 20}, {100, 250, 250, 400}},
        {"no room anywhere", {100, 100, 250, 400}, {0, 0, 1000, 600}, {100, 100, 250, 400}},
        {"lower below a wide row", {100, 50, 250, 400}, {0, 400, 1000, 20}, {100, 420, 250, 280}, 200},
        {"no lower than the minimum", {100, 250, 250, 400}, {0, 550, 1000, 20}, {100, 150, 250, 400}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(kvr::platform::PlaceClearOf(c.Window, c.Keep, area, c.MinimumHeight), c.Expected);
    }
}

} // namespace
