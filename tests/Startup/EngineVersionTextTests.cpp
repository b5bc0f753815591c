/*
 * Pins the full version text to 3042.7.5k2 plus twelve lowercase hex digits in parentheses,
 * identical from both getters.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Runtime/Misc/Startup/EngineInitialization.h"

TEST(EngineVersionText, IsTheVersionAndTwelveHexDigits)
{
    const std::string text = GetFullEngineVersionText();
    EXPECT_TRUE(std::regex_match(text, std::regex("3042\\.7\\.5k2 \\([0-9a-f]{12}\\)"))) << text;
    EXPECT_EQ(text, GetEngineVersionWithChangeset());
}
