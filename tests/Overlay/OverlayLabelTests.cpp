#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Overlay/OverlayControls.h"
#include "Platform/Overlay/OverlayFont.h"

namespace
{
// The lines a label breaks its text into: explicit breaks, words that no
// longer fit a several-line label, and the spaces at a text's edges kept
// (a label of one part of a row, such as " to continue", draws its
// leading space).
TEST(OverlayLabel, WrappedLinesKeepEdgeSpacesAndBreakWhereTheWidthEnds)
{
    struct Case
    {
        const char* text;
        int numberOfLines;
        double width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {" to continue", 1, 1000, {" to continue"}},
        {"birth ", 1, 1000, {"birth "}},
        {" ", 1, 1000, {" "}},
        {"Please enter your\nyear", 0, 1000, {"Please enter your", "year"}},
        {"one two three", 1, 10, {"one two three"}},
        {"one two three", 0, 10, {"one", "two", "three"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        OverlayLabel label(OverlayRect{0, 0, c.width, 100});
        label.font = OverlayFont::System(14);
        ASSERT_TRUE(label.font);
        label.numberOfLines = c.numberOfLines;
        label.setText(c.text);
        EXPECT_EQ(c.lines, label.wrappedLines());
    }
}
} // namespace
