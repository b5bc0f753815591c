/*
 * Checks the orientation arithmetic, the orientation masks of the view controllers and the
 * conversion of safe-area insets to pixels. All of it is called directly with plain numbers, and
 * orientations are the codes 1 to 4, with 0 for unknown.
 */
#include "Classes/UI/VelmoView.h"
#include "Classes/UI/VelmoViewController.h"
#include "Classes/Velmo/DisplayManager.h"

#include <gtest/gtest.h>

TEST(ViewControllers, OrientationAfterTransformAndRelativeRotations)
{
    // Column 0 holds the degrees, so the starting orientation indexes its result directly: row 90,
    // column 3 gives 2.
    const int table[4][5] = {
        // degrees, then the result from 1, 2, 3, 4
        {0, 1, 2, 3, 4}, {90, 3, 4, 2, 1}, {-90, 4, 3, 1, 2}, {180, 2, 1, 4, 3}};
    for (const auto& row : table)
        for (int from = 1; from <= 4; ++from)
            EXPECT_EQ(row[from], OrientationAfterTransform(from, row[0])) << row[0] << " from " << from;
    // A half turn is the same in either direction, so -180 must match the 180 row.
    EXPECT_EQ(2, OrientationAfterTransform(1, -180));
    EXPECT_EQ(0, OrientationAfterTransform(0, 90)); // unknown current: unchanged

    // Portrait to landscape left: content 1 becomes 4, content 2 becomes 3.
    EXPECT_EQ(4, OrientationAfterRotation(1, 1, 4));
    EXPECT_EQ(3, OrientationAfterRotation(2, 1, 4));
    EXPECT_EQ(2, OrientationAfterRotation(1, 3, 4)); // right to left is a half turn
}

TEST(ViewControllers, FixedControllersSupportOnlyTheirOrientation)
{
    // Each mask is 1 shifted left by the code, such as 1 << 3 = 8; entry 0 only fills the unused
    // index.
    const int masks[5] = {0, 2, 4, 8, 16};
    for (int code = 1; code <= 4; ++code)
    {
        VelmoFixedOrientationViewController controller(code);
        EXPECT_EQ(masks[code], controller.supportedInterfaceOrientations());
        EXPECT_EQ(code, controller.interfaceOrientation);
    }
    VelmoViewControllerBase base;
    // The base controller allows all four: 2 + 4 + 8 + 16 = 30.
    EXPECT_EQ(30, base.supportedInterfaceOrientations());
    EXPECT_TRUE(base.prefersStatusBarHidden());
}

TEST(ViewControllers, SafeAreaIsTheViewLessItsInsetsInPixelsFromTheBottomLeft)
{
    struct Case
    {
        double width, height, scale;
        ShellEdgeInsets insets;
        float expected[4];
    };
    const Case cases[] = {
        {375, 667, 2, {20, 0, 0, 0}, {0, 0, 750, 1294}},
        {375, 667, 2, {}, {0, 0, 750, 1334}},
        {812, 375, 3, {0, 44, 21, 44}, {132, 63, 2172, 1062}},
    };
    for (const Case& c : cases)
    {
        float area[4];
        // Traced for the last case: x = 44 * 3 = 132, y = 21 * 3 = 63 from the bottom inset, width
        // (812 - 88) * 3 = 2172, height (375 - 21) * 3 = 1062. A top inset alone shortens the
        // height and leaves y at 0, as in the first case.
        SafeAreaPixels(c.width, c.height, c.scale, c.insets, area);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], area[i]) << c.width << "x" << c.height << " value " << i;
    }
}
