// Script fields of the GUI style class: present only while the GUI module is
// registered, moved by every stream through the native style, its nine
// references remapped, and the style's after-read hook run per style.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/IMGUIInterface.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "tests/ScriptSerialization/ScriptFieldFixture.h"

namespace gui_style_row_tests
{

namespace
{
// Supplies the style class to the transfer tables while it is registered. Only GetGUIStyleClass
// gives an answer these tests depend on; the other overrides return fixed values or do nothing.
class StyleModule : public IIMGUI
{
public:
    bool CallBehaviourGUI(int, GUIObjectState&, int, int, ScriptingMethodPtr, int32_t) override { return false; }
    void RegisterBehaviour(GUIBehaviourNode&) override {}
    ScriptingClassPtr GetGUIStyleClass() override { return CoreClass("GUIStyle"); }
    int32_t GetGUITargetDisplays(ScriptingClassPtr) override { return 1; }
};

class RecordingFunctor : public GenerateIDFunctor
{
public:
    std::vector<SInt32> seen;
    SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags) override
    {
        // Null references are recorded too, as 0, so a test can check the position of each
        // reference as well as its id.
        seen.push_back(instanceID);
        // Zero stays zero, so a null reference stays null. Other ids move by 1000, which makes a
        // written-back id easy to tell from the original.
        return instanceID ? instanceID + 1000 : 0;
    }
};

class GUIStyleRowTest : public ScriptFieldTest
{
protected:
    void SetUp() override
    {
        ScriptFieldTest::SetUp();
        // The module is registered before the tables are built, because the tables take up the
        // style class only while a module is there. The base set-up has already run by then.
        SetIIMGUI(&m_Module);
        InitTransferCommandTables();
        // Both statics outlive a test, so they are reset here. Otherwise an exact count such as 3
        // would include hooks run by an earlier test.
        sf::StyleWrapper::s_AfterReads = 0;
        sf::StyleWrapper::s_Raise = false;
    }
    void TearDown() override
    {
        ScriptFieldTest::TearDown();
        // The module is a member of this fixture, so its registration must end before the fixture
        // is destroyed. Rebuilding the tables afterwards removes the style class from them as
        // well.
        SetIIMGUI(nullptr);
        InitTransferCommandTables();
    }

    sf::StyleWrapper* NewStyle() { return NewWrapper<sf::StyleWrapper>("GUIStyle"); }

    // A style with a name, colours, offsets, a font, flags and sizes.
    sf::Styled* FilledStyled(int32_t font, int32_t background)
    {
        sf::Styled* s = New<sf::Styled>("Styled");
        s->style = NewStyle();
        ::GUIStyle& v = s->style->Value();
        v.m_Name = "Panel";
        v.m_States[0].m_TextColor = ColorRGBAf(1, 0.5f, 0.25f, 1);
        // States 0 and 7 are the two ends of the eight, so both the first and the last state carry
        // a reference through the stream.
        v.m_States[0].m_Background = background;
        v.m_States[7].m_Background = background;
        v.m_Offsets[kGUIOffsetMargin].left = 3;
        v.m_Offsets[kGUIOffsetPadding].bottom = 9;
        v.m_Font = font;
        v.m_Alignment = 4;
        v.m_WordWrap = true;
        v.m_FixedHeight = 20;
        // A default style stretches its width, so false can only come from the stream and not from
        // a freshly made style.
        v.m_StretchWidth = false;
        // The null second element is deliberate: reading creates a default style in its place,
        // which ExpectFilled checks.
        s->styles = MakeArray<sf::StyleWrapper*>({NewStyle(), nullptr});
        s->styles.Data()[0]->Value().m_FontSize = 14;
        return s;
    }
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    static void ExpectFilled(sf::Styled* s, int32_t font)
    {
        ASSERT_NE(s->style, nullptr);
        const ::GUIStyle& v = s->style->Value();
        EXPECT_EQ(std::string(v.m_Name.c_str()), "Panel");
        EXPECT_EQ(v.m_States[0].m_TextColor, ColorRGBAf(1, 0.5f, 0.25f, 1));
        EXPECT_EQ(v.m_Offsets[kGUIOffsetMargin].left, 3);
        EXPECT_EQ(v.m_Offsets[kGUIOffsetPadding].bottom, 9);
        EXPECT_EQ(v.m_Font, font);
        EXPECT_EQ(v.m_Alignment, 4);
        EXPECT_TRUE(v.m_WordWrap);
        EXPECT_EQ(v.m_FixedHeight, 20.0f);
        EXPECT_FALSE(v.m_StretchWidth);
        ASSERT_EQ(s->styles.Length(), 2u);
        EXPECT_EQ(s->styles.Data()[0]->Value().m_FontSize, 14);
        ASSERT_NE(s->styles.Data()[1], nullptr) << "null elements are read as default styles";
        EXPECT_TRUE(s->styles.Data()[1]->Value().m_StretchWidth);
    }

    StyleModule m_Module;
};

// The style's words in stream order, byte-reversed: the plain writer's
// bytes as a byte-swapping writer would have made them. An empty name.
void SwapStyle(dynamic_array<UInt8>& data, size_t& at)
{
    // Reverses one word in place and moves the position past it. The position is the caller's
    // variable, so after the call it points just behind the style.
    auto swap = [&](int bytes) {
        std::reverse(data.begin() + at, data.begin() + at + bytes);
        at += static_cast<size_t>(bytes);
    };
    swap(4); // name length 0
    // A state is a background reference of a 4-byte and an 8-byte word, then four 4-byte colour
    // channels. That is 28 bytes, or 224 for all eight states. Each word is reversed by itself,
    // never the state as a whole.
    for (int state = 0; state < 8; ++state)
    {
        swap(4);
        swap(8);
        for (int c = 0; c < 4; ++c)
            swap(4);
    }
    // Four offsets (border, margin, padding, overflow) of four integers each.
    for (int word = 0; word < 16; ++word)
        swap(4);
    // The font reference, with the same 4 and 8 byte words as a background, followed by font size,
    // font style and alignment.
    swap(4);
    swap(8);
    for (int word = 0; word < 3; ++word)
        swap(4);
    // Single bytes have no byte order, so the flags and their padding are only stepped over.
    at += 4; // two flags and alignment
    // Text clipping, image position, the two parts of the content offset, fixed width and fixed
    // height.
    for (int word = 0; word < 6; ++word)
        swap(4);
    // The two stretch flags and two bytes of padding. With an empty name the style takes 348 bytes
    // in all.
    at += 4;
}
} // namespace

TEST_F(GUIStyleRowTest, StylesRoundTripThroughTheBinaryStreamsAndTheSafeReader)
{
    ScriptingObjectPtr texture = nullptr, font = nullptr;
    FieldTarget* background = NewTarget("Texture2D", &texture);
    FieldTarget* fontObject = NewTarget("Transform", &font);
    sf::Styled* source = FilledStyled(fontObject->GetInstanceID(), background->GetInstanceID());
    const dynamic_array<UInt8> data = Write(source);

    sf::Styled* read = New<sf::Styled>("Styled");
    ASSERT_TRUE(Read(read, data));
    ExpectFilled(read, fontObject->GetInstanceID());
    EXPECT_EQ(3, sf::StyleWrapper::s_AfterReads) << "the field, then each element";

    // The safe reader works from a type tree of the source, and reads the same bytes as the plain
    // reader above.
    TypeTree tree(kMemTempAlloc);
    BuildTree(source, tree);
    sf::Styled* safe = New<sf::Styled>("Styled");
    SafeRead(safe, tree, data);
    ExpectFilled(safe, fontObject->GetInstanceID());
    // The counter is not reset between the reads: 3 from the binary read plus 3 from this one.
    EXPECT_EQ(6, sf::StyleWrapper::s_AfterReads);

    // The byte-swapping reader, over a default style and an empty array.
    sf::Styled* plain = New<sf::Styled>("Styled");
    plain->style = NewStyle();
    plain->style->Value().m_FixedWidth = 12;
    // The values need bytes that differ when reversed. As an integer -2 is FF FF FF FE, so a word
    // left unswapped would read as another number, while a zero would hide the mistake.
    plain->style->Value().m_Offsets[kGUIOffsetBorder].top = -2;
    dynamic_array<UInt8> swapped = Write(plain);
    size_t at = 0;
    SwapStyle(swapped, at);
    // The position now stands on the length of the styles array, the last word to swap. It is 0
    // here, so no elements follow.
    std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
    sf::Styled* fromSwapped = New<sf::Styled>("Styled");
    ASSERT_TRUE(ReadSwapped(fromSwapped, swapped));
    EXPECT_EQ(12.0f, fromSwapped->style->Value().m_FixedWidth);
    EXPECT_EQ(-2, fromSwapped->style->Value().m_Offsets[kGUIOffsetBorder].top);
    EXPECT_TRUE(fromSwapped->style->Value().m_StretchWidth);
    EXPECT_EQ(0u, fromSwapped->styles.Length());
}

TEST_F(GUIStyleRowTest, TheStyleNodeNamesItsMembersInOrder)
{
    TypeTree tree(kMemTempAlloc);
    BuildTree(FilledStyled(0, 0), tree);
    TypeTreeIterator style = tree.Root().Children();
    while (!style.IsNull() && strcmp(style.Name(), "style") != 0)
        style = style.Next();
    // The search ends on a null iterator when no node matches, so this must hold before the node's
    // type and children are used.
    ASSERT_FALSE(style.IsNull());
    EXPECT_STREQ("GUIStyle", style.Type());
    std::vector<std::string> names, types;
    for (TypeTreeIterator child = style.Children(); !child.IsNull(); child = child.Next())
    {
        names.push_back(child.Name());
        types.push_back(child.Type());
    }
    const std::vector<std::string> expected = {"m_Name", "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover",
                                               "m_OnActive", "m_OnFocused", "m_Border", "m_Margin", "m_Padding", "m_Overflow",
                                               "m_Font", "m_FontSize", "m_FontStyle", "m_Alignment", "m_WordWrap", "m_RichText",
                                               "m_TextClipping", "m_ImagePosition", "m_ContentOffset", "m_FixedWidth",
                                               "m_FixedHeight", "m_StretchWidth", "m_StretchHeight"};
    EXPECT_EQ(expected, names);
    // Comparing the names does not stop the test on a mismatch, so the size is asserted before
    // types is indexed. Entries 17 and 25 are m_WordWrap and m_StretchHeight.
    ASSERT_EQ(expected.size(), types.size());
    EXPECT_EQ("GUIStyleState", types[1]);
    EXPECT_EQ("bool", types[17]);
    EXPECT_EQ("bool", types[25]);
    EXPECT_STREQ("PPtr<Texture2D>", style.Children().Next().Children().Type());

    // The value types carry their mark; a colour's channels also flag 1.
    auto child = [](TypeTreeIterator node, const char* name) {
        // Searches direct children only; deeper nodes are reached by nesting calls, as for
        // m_Normal, m_Background and m_FileID below.
        TypeTreeIterator c = node.Children();
        while (!c.IsNull() && strcmp(c.Name(), name) != 0)
            c = c.Next();
        return c;
    };
    // The name is a script string (its characters' array flagged 1), and
    // the style aligns once more after it.
    TypeTreeIterator name = child(style, "m_Name");
    EXPECT_EQ(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag, name.MetaFlags());
    EXPECT_EQ(kAlignBytesFlag | 1u, child(name, "Array").MetaFlags());
    TypeTreeIterator offset = child(style, "m_ContentOffset");
    EXPECT_STREQ("Vector2f", offset.Type());
    EXPECT_EQ(0x200000u, offset.MetaFlags());
    EXPECT_EQ(0x200000u, child(offset, "y").MetaFlags());
    TypeTreeIterator color = child(child(style, "m_Normal"), "m_TextColor");
    EXPECT_STREQ("ColorRGBA", color.Type());
    EXPECT_EQ(0x200000u, color.MetaFlags());
    EXPECT_EQ(0x200001u, child(color, "r").MetaFlags());
    EXPECT_EQ(0x800001u, child(child(child(style, "m_Normal"), "m_Background"), "m_FileID").MetaFlags());
}

TEST_F(GUIStyleRowTest, TheRemapperSeesEightBackgroundsThenTheFont)
{
    ScriptingObjectPtr texture = nullptr;
    FieldTarget* background = NewTarget("Texture2D", &texture);
    sf::Styled* s = New<sf::Styled>("Styled");
    s->style = NewStyle();
    ::GUIStyle& v = s->style->Value();
    const int32_t id = background->GetInstanceID();
    v.m_States[1].m_Background = id;
    // The functor does plain arithmetic on ids, so id + 2 and id + 4 need no objects of their own.
    // Distinct numbers show which slot each one came from.
    v.m_States[4].m_Background = id + 2;
    v.m_Font = id + 4;
    RecordingFunctor functor;
    PPtrRemapper remapper(kNoTransferInstructionFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    ScriptingClassPtr klass = ScriptingObjectGetClass(s);
    TransferScriptObject(remapper, s, klass, CacheOf(klass));
    // Entries 0 to 7 are the states in order, with 0 for each unset background, and entry 8 is the
    // font.
    EXPECT_EQ((std::vector<SInt32>{0, id, 0, 0, id + 2, 0, 0, 0, id + 4}), functor.seen);
    EXPECT_EQ(id + 1000, s->style->Value().m_States[1].m_Background);
    // The font was id + 4 and the functor adds 1000, so id + 1004 shows that the result was stored
    // in the native style.
    EXPECT_EQ(id + 1004, s->style->Value().m_Font);
}

TEST_F(GUIStyleRowTest, AFailingHookIsLoggedAndTheReadGoesOn)
{
    sf::Styled* source = New<sf::Styled>("Styled");
    source->styles = MakeArray<sf::StyleWrapper*>({NewStyle(), NewStyle()});
    source->styles.Data()[1]->Value().m_FontSize = 30;
    const dynamic_array<UInt8> data = Write(source);
    // Raised only after the source is written, so the failing hooks belong to the read alone.
    // SetUp turns it off again for the next test.
    sf::StyleWrapper::s_Raise = true;
    // Drops earlier messages, so the entry count below covers just this read.
    LogCapture::Clear();
    sf::Styled* read = New<sf::Styled>("Styled");
    ASSERT_TRUE(Read(read, data));
    EXPECT_EQ(3, sf::StyleWrapper::s_AfterReads) << "the null field's default, then both elements";
    // One logged error per raising hook (this fixture has no text extractor).
    EXPECT_EQ(3u, LogCapture::Entries().size());
    // The last element keeps its value although its own hook and the two before it raised.
    EXPECT_EQ(30, read->styles.Data()[1]->Value().m_FontSize);
}

TEST_F(GUIStyleRowTest, WithoutTheGUIModuleStylesAreNoEngineValue)
{
    // Undoes the registration made by SetUp. The tables must be rebuilt too, since they were built
    // with the style class in them.
    SetIIMGUI(nullptr);
    InitTransferCommandTables();
    sf::Styled* source = New<sf::Styled>("Styled");
    source->style = NewStyle();
    source->style->Value().m_FontSize = 9;
    const dynamic_array<UInt8> data = Write(source);
    sf::Styled* read = New<sf::Styled>("Styled");
    Read(read, data);
    EXPECT_EQ(0, sf::StyleWrapper::s_AfterReads);
    // The test accepts either a null field or a style without the written 9; it only rules out
    // that the native value was carried over.
    EXPECT_TRUE(read->style == nullptr || read->style->Value().m_FontSize != 9);
}

}  // namespace gui_style_row_tests
