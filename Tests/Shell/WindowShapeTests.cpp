// The window's size at the display's scale and the picture's place in a window of any size.
#include "Platform/Shell/ShellPlatform.h"

#include <gtest/gtest.h>

TEST(WindowShape, TheScaleIsTheLargestWholeFactorWithinMostOfTheUsableArea)
{
    struct Case
    {
        int width, height, usableWidth, usableHeight, factor;
    };
    const Case cases[] = {
        {320, 480, 1920, 1050, 1}, // 960 high would pass 80 % of 1050
        {480, 320, 1920, 1050, 2}, // 960 × 640
        {320, 480, 3840, 2110, 3}, // 1440 high within 1688
        {320, 480, 2560, 1200, 2}, // exactly 80 % of the height is still within
        {320, 480, 640, 480, 1},   // too small for even one: still 1
        {320, 480, 0, 0, 1},
        {480, 320, 1280, 1024, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowScaleFactor(c.width, c.height, c.usableWidth, c.usableHeight), c.factor)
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
