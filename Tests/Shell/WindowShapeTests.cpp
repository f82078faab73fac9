// The window's size at the display's scale and the picture's place in a window of any size.
#include "Platform/Shell/ShellPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(WindowShape, TheScaleIsTheLargestQuarterStepWithinMostOfTheUsableArea)
{
    struct Case
    {
        int width, height, usableWidth, usableHeight;
        double scale;
    };
    const Case cases[] = {
        {320, 480, 1920, 1080, 1.75}, // 560 × 840: 2 would pass 85 % of 1080 (918)
        {480, 320, 1920, 1080, 2.75}, // 1320 × 880
        {320, 480, 1280, 1024, 1.75}, // 840 high within 870
        {480, 320, 1280, 1024, 2.25}, // 1080 wide within 1088
        {320, 480, 2560, 1600, 2.75}, // 1320 high within 1360
        {320, 480, 3840, 2110, 3.5},
        {320, 480, 2560, 960, 1.5},   // 85 % of the height is 1.7 × 480: down to the step below
        {320, 480, 3000, 2400, 4.25}, // 2040 high is exactly 85 %: still within
        {320, 480, 640, 480, 0.75},   // 408 high: below one, the window would not fit the display
        {320, 480, 200, 100, 0.85 * 100 / 480}, // too small for a step: the exact fit
        {320, 480, 0, 0, 1.0},        // the display's area unknown
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(WindowScale(c.width, c.height, c.usableWidth, c.usableHeight), c.scale)
            << c.width << "x" << c.height << " on " << c.usableWidth << "x" << c.usableHeight;
}

TEST(WindowShape, ThePictureIsTheLargestOfItsAspectThatFitsCentredBetweenBands)
{
    struct Case
    {
        int frameWidth, frameHeight, windowWidth, windowHeight;
        ShellPictureRect picture;
    };
    const Case cases[] = {
        {320, 480, 320, 480, {0, 0, 320, 480}},  // the same shape: no bands
        {320, 480, 640, 960, {0, 0, 640, 960}},  // twice the size
        {320, 480, 900, 600, {250, 0, 400, 600}}, // bands left and right
        {320, 480, 700, 500, {183, 0, 333, 500}}, // 333.3 rounds down; the odd pixel goes right
        {480, 320, 700, 500, {0, 16, 700, 467}},  // bands above and below; 466.7 rounds up
        {480, 320, 320, 480, {0, 133, 320, 213}},
        {1280, 720, 1, 1000, {0, 499, 1, 1}},     // never less than a pixel
        {320, 480, 0, 480, {0, 0, 0, 0}},         // a window of no size shows nothing
        {0, 480, 320, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const ShellPictureRect p = FitPicture(c.frameWidth, c.frameHeight, c.windowWidth, c.windowHeight);
        EXPECT_EQ(p.x, c.picture.x) << c.frameWidth << "x" << c.frameHeight << " in " << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(p.y, c.picture.y) << c.frameWidth << "x" << c.frameHeight << " in " << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(p.width, c.picture.width) << c.frameWidth << "x" << c.frameHeight << " in " << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(p.height, c.picture.height) << c.frameWidth << "x" << c.frameHeight << " in " << c.windowWidth << "x" << c.windowHeight;
    }
}

TEST(WindowShape, AWindowAskedLargerThanTheDisplayShrinksToItsShapeWithin)
{
    struct Case
    {
        int width, height, usableWidth, usableHeight, fittedWidth, fittedHeight;
    };
    const Case cases[] = {
        {480, 720, 1280, 1024, 480, 720}, // fits: kept
        {480, 720, 400, 300, 200, 300},   // too high
        {3000, 200, 1280, 1024, 1280, 85}, // too wide
        {5000, 5000, 1, 1, 1, 1},
        {480, 720, 0, 0, 480, 720},       // the display's area unknown: kept
    };
    for (const Case& c : cases)
    {
        int width = c.width, height = c.height;
        FitWindowSize(width, height, c.usableWidth, c.usableHeight);
        EXPECT_EQ(width, c.fittedWidth) << c.width << "x" << c.height << " on " << c.usableWidth << "x" << c.usableHeight;
        EXPECT_EQ(height, c.fittedHeight) << c.width << "x" << c.height << " on " << c.usableWidth << "x" << c.usableHeight;
    }
}

// A display named but unreachable must not end on SDL's invisible drivers.
TEST(WindowShape, OnlyTheNamedDisplaysDriversAreTriedAndSDLsOwnChoiceStays)
{
    const char* kept = getenv("SDL_VIDEODRIVER");
    const std::string saved = kept != nullptr ? kept : "";
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(WindowVideoDrivers(":63", nullptr), "x11");
    EXPECT_EQ(WindowVideoDrivers(nullptr, "wayland-0"), "wayland");
    EXPECT_EQ(WindowVideoDrivers(":0", "wayland-0"), "x11,wayland");
    EXPECT_EQ(WindowVideoDrivers("", ""), "");
    setenv("SDL_VIDEODRIVER", "wayland", 1);
    EXPECT_EQ(WindowVideoDrivers(":0", nullptr), "");
    if (kept != nullptr)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    for (const char* hidden : {"offscreen", "dummy", "evdev", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(IsVisibleVideoDriver(hidden)) << (hidden != nullptr ? hidden : "null");
    for (const char* shown : {"x11", "wayland", "KMSDRM"})
        EXPECT_TRUE(IsVisibleVideoDriver(shown)) << shown;
}
