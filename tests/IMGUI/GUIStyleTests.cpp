/*
 * Checks the native GUIStyle record directly, with no managed runtime: the values its constructor
 * leaves, what copy construction and assignment carry over, and the order in which its fields are
 * transferred. The first two tests read the members themselves. The third builds a type tree from
 * a live instance and compares the names found under its root.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace
{
TEST(GUIStyle, DefaultsOfANewStyle)
{
    GUIStyle style;
    EXPECT_TRUE(style.m_Name.empty());
    EXPECT_TRUE(style.m_RichText);
    EXPECT_TRUE(style.m_StretchWidth);
    EXPECT_FALSE(style.m_WordWrap);
    EXPECT_FALSE(style.m_StretchHeight);
    for (const GUIStyleState& state : style.m_States)
    {
        EXPECT_EQ(0, state.m_Background);
        EXPECT_EQ(0.0f, state.m_TextColor.r);
        EXPECT_EQ(1.0f, state.m_TextColor.a);
    }
    for (const RectOffset& offset : style.m_Offsets)
        EXPECT_EQ(0, offset.left + offset.right + offset.top + offset.bottom);
    EXPECT_EQ(0.0f, style.offsetPair[0]);
}

TEST(GUIStyle, ACopyOwnsItsNameAndCarriesEveryField)
{
    GUIStyle style;
    style.m_Name = "button";
    style.m_States[kGUIStateHover].m_TextColor.g = 0.5f;
    style.m_Offsets[kGUIOffsetPadding].left = 4;
    style.offsetPair[1] = 3.0f;
    style.m_FontSize = 12;
    GUIStyle copy(style);
    // Changing the source after the copy is what proves separate storage: if the two shared the
    // name, the copy would now read "changed".
    style.m_Name = "changed";
    EXPECT_STREQ("button", copy.m_Name.c_str());
    EXPECT_EQ(0.5f, copy.m_States[kGUIStateHover].m_TextColor.g);
    EXPECT_EQ(4, copy.m_Offsets[kGUIOffsetPadding].left);
    EXPECT_EQ(3.0f, copy.offsetPair[1]);
    EXPECT_EQ(12, copy.m_FontSize);
    GUIStyle assigned;
    assigned = copy;
    EXPECT_STREQ("button", assigned.m_Name.c_str());
}

TEST(GUIStyle, TheSerializedOrderIsNotTheDeclarationOrder)
{
    GUIStyle style;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, &style, sizeof(style));
    builder.TransferRoot(style, "GUIStyle");
    std::vector<std::string> names;
    // Walks only the root's direct children, so fields nested inside a state or an offset never
    // enter the list. Adding, dropping or reordering a transferred field changes the names and
    // fails the comparison.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        names.push_back(it.Name());
    const std::vector<std::string> expected = {
        "m_Name",      "m_Normal",   "m_Hover",        "m_Active",       "m_Focused",         "m_OnNormal",
        "m_OnHover",   "m_OnActive", "m_OnFocused",    "m_Border",       "m_Margin",          "m_Padding",
        "m_Overflow",  "m_Font",     "m_FontSize",     "m_FontStyle",    "m_Alignment",       "m_WordWrap",
        "m_RichText",  "m_TextClipping", "m_ImagePosition", "m_ContentOffset", "m_FixedWidth", "m_FixedHeight",
        "m_StretchWidth", "m_StretchHeight"};
    EXPECT_EQ(expected, names);
}
} // namespace
