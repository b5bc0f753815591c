// The text module as scripts see it: TextGenerator over the engine's
// generator and fonts (its populate cache, counts, preferred sizes, the
// settings a fixed font cannot take), the records' layouts, the types that
// refuse to cross by value, and the font's texture-rebuilt event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/TextRenderingModule.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace VE = VelmoEngine;

namespace
{
// Read from the system's font directory, so these tests need that font installed.
const char kLiberationSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The font texture-rebuilt handlers' calls.
int g_EventCalls = 0;
// Global, because the handlers are static methods with no object to count on. SetUp clears the
// counts before each test.
int g_CallbackCalls = 0;
VE::Font* g_EventFont = nullptr;

// A script class made for these tests; its two static methods become the delegates that the font's
// event and callback call.
class Handlers : public XentraObject
{
public:
    static void OnRebuilt(VE::Font* font)
    {
        ++g_EventCalls;
        g_EventFont = font;
    }
    static void OnCallback() { ++g_CallbackCalls; }
};

XentraClass* HandlersClass()
{
    // Built on the first call and kept, so the assembly is declared just once. The script runtime
    // must be running by then, which is why SetUp calls this after the base class.
    static XentraClass* klass = [] {
        xentra_declare_assembly("TextScriptingTests.dll", [](XentraImage* image) {
            XentraClassBuilder<Handlers, XentraObject>(image, "Tests", "Handlers")
                .Method("OnRebuilt", &Handlers::OnRebuilt)
                .Method("OnCallback", &Handlers::OnCallback);
        });
        // The declaration above only supplies a builder; opening the assembly by name gives the
        // image in which the class is looked up.
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "TextScriptingTests"));
        return xentra_class_from_name(image, "Tests", "Handlers");
    }();
    return klass;
}

template<class D>
D* Handler(const char* method, int parameters)
{
    // The target is null because the methods are static. The method is found by its name and
    // parameter count, so both must agree with the registration above.
    return static_cast<D*>(xentra_delegate_new(XentraClassOf<D>::Get(), nullptr, HandlersClass()->FindMethod(method, parameters)));
}

XentraString* Text(const char* s) { return xentra_string_new(s); }

class TextScriptingTest : public RenderingApiTest
{
protected:
    void RegisterClasses() override
    {
        // Before fontconfig starts: only the fixture's fonts are known.
        setenv("FONTCONFIG_FILE", VELMO_TEXT_FIXTURES "/fonts.conf", 1);
        // The base classes register first, then the font class and the text module's internal
        // calls on top of them.
        RenderingApiTest::RegisterClasses();
        TextRendering::RegisterFontClass();
        TextRendering::RegisterTextRenderingInternalCalls();
        // Loaded before the script manager wakes, so fonts get their class.
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.TextRenderingModule.dll");
    }
    void SetUp() override
    {
        RenderingApiTest::SetUp();
        // Without a device nothing below is set up, and TearDown tests the same condition before
        // it undoes it.
        if (device == nullptr)
            return;
        HandlersClass();
        g_EventCalls = g_CallbackCalls = 0;
        g_EventFont = nullptr;
        generator = xentra_new<VE::TextGenerator>();
        // RunAsInternalCall hands back the exception that was raised, so null means that the
        // constructor went through.
        ASSERT_EQ(nullptr, RunAsInternalCall([&] { generator->Ctor(); }));
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            // The event is static and would carry a handler left by a failed test into the next
            // one.
            VE::Font::fontTextureRebuilt = nullptr;
            // A test that disposes the generator itself sets the pointer to null, so that it is
            // not disposed twice here.
            if (generator)
                RunAsInternalCall([&] { generator->Dispose(); });
        }
        // Last, because disposing the generator still needs the script runtime.
        RenderingApiTest::TearDown();
    }

    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        return object;
    }

    // A dynamic font over a font file.
    VE::Font* DynamicFont(int size)
    {
        TextRendering::Font* font = New<TextRendering::Font>();
        font->SetName("Liberation Test");
        font->SetFontSize(size);
        TextRendering::FontCore& core = font->GetCore();
        // Marks the font as dynamic; BitmapFont leaves this field alone and so gets a fixed font.
        core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        std::ifstream in(kLiberationSans, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        core.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        core.m_FontNames.push_back(core::string("Liberation Sans"));
        Texture2D* texture = New<Texture2D>();
        // Small on purpose for one test: glyphs of size 200 overflow 256 by 256 and force a
        // rebuild.
        texture->InitTexture(256, 256, 1, 0, 1, -1, 0);
        font->SetTexture(texture);
        // Waking comes last, when the face, its name and the texture are all in place.
        font->AwakeAfterLoad(kDidLoadFromDisk);
        // Tests hold the script-side wrapper; the native font stays behind it.
        return static_cast<VE::Font*>(GetOrCreateManagedWrapper(font));
    }

    // A fixed (bitmap) font with one glyph.
    VE::Font* BitmapFont()
    {
        // Has no font data, just one record in the character table, and needs no texture for these
        // tests.
        TextRendering::Font* font = New<TextRendering::Font>();
        font->SetName("Grid Test");
        TextRendering::CharacterInfo a;
        a.index = 'a';
        a.vert = Rectf(0, 0, 8, -8);
        a.advance = 8;
        font->GetCore().m_CharacterRects.push_back(a);
        font->AwakeAfterLoad(kDidLoadFromDisk);
        return static_cast<VE::Font*>(GetOrCreateManagedWrapper(font));
    }

    // Fields not set here are zero: font size 0, normal style, no best fit, and horizontal
    // overflow 0, which wraps at the extents.
    static VE::TextGenerationSettings Settings(VE::Font* font)
    {
        VE::TextGenerationSettings s{};
        s.font = font;
        s.color = {1, 1, 1, 1};
        s.lineSpacing = 1;
        s.richText = true;
        s.scaleFactor = 1;
        s.extents = {200, 100};
        s.pivot = {0.5f, 0.5f};
        return s;
    }

    // The native generator behind the script object. Valid only between the constructor and
    // Dispose; tests use it to look at or empty the results without going through the script side.
    TextRendering::NativeTextGenerator& Native() { return *static_cast<TextRendering::NativeTextGenerator*>(generator->m_Ptr); }

    // An exception fails the test at once, while the returned flag is left for the caller to
    // judge, as one test expects false.
    bool Populate(const char* text, const VE::TextGenerationSettings& settings)
    {
        bool result = false;
        EXPECT_EQ(nullptr, RunAsInternalCall([&] { result = generator->Populate(Text(text), settings); }));
        return result;
    }

    VE::TextGenerator* generator = nullptr;
};

TEST_F(TextScriptingTest, EqualInputsGenerateOnceUntilInvalidated)
{
    VE::Font* font = DynamicFont(16);
    VE::TextGenerationSettings settings = Settings(font);
    ASSERT_TRUE(Populate("Hi", settings));
    // Two letters and the record for the end.
    EXPECT_EQ(3, generator->get_characterCount());
    // Emptied behind the generator's back: a new populate would fill it.
    Native().characters.clear();
    // The cases run in order, each compared with the populate before it. The character list is
    // emptied before each one, so 0 shows that the earlier result was reused and a positive count
    // shows a new generation.
    const struct
    {
        const char* what;
        const char* text;
        bool keepOverflowingLines;
        bool invalidate;
        int characters;
    } cases[] = {
        {"same text and settings", "Hi", false, false, 0},
        {"only keepOverflowingLines differs", "Hi", true, false, 0},
        {"after Invalidate", "Hi", true, true, 3},
        {"new text", "Hey", true, false, 4},
    };
    for (const auto& c : cases)
    {
        settings.keepOverflowingLines = c.keepOverflowingLines;
        if (c.invalidate)
            generator->Invalidate();
        // A reused result reports success as well.
        EXPECT_TRUE(Populate(c.text, settings)) << c.what;
        EXPECT_EQ(c.characters, generator->get_characterCount()) << c.what;
        // Emptied again, so that the next case cannot pass on characters left by this one.
        Native().characters.clear();
    }
}

// A script colour channel is clamped to 0..1 before it becomes a byte; one
// that is not a number takes the top of the range, as everywhere colours
// become bytes, instead of an undefined conversion.
TEST_F(TextScriptingTest, ColourChannelsBecomeBytesClampedAndNotANumberIsFull)
{
    VE::Font* font = DynamicFont(16);
    VE::TextGenerationSettings settings = Settings(font);
    settings.color = {std::numeric_limits<float>::quiet_NaN(), -0.5f, 2.0f, 0.5f};
    ASSERT_TRUE(Populate("Hi", settings));
    // Fatal, since the next line reads the first vertex.
    ASSERT_FALSE(Native().vertices.empty());
    const ColorRGBA32 c = Native().vertices[0].color;
    EXPECT_EQ(255, c.r);
    EXPECT_EQ(0, c.g);
    EXPECT_EQ(255, c.b);
    // 0.5 x 255 = 127.5, which rounds up to 128.
    EXPECT_EQ(128, c.a);
}

TEST_F(TextScriptingTest, CountsListsAndExtentsComeFromTheLastPopulate)
{
    VE::Font* font = DynamicFont(16);
    ASSERT_TRUE(Populate("Hello", Settings(font)));
    // The character count includes the end record; the visible count below does not.
    EXPECT_EQ(6, generator->get_characterCount());
    EXPECT_EQ(5, generator->get_visibleCharacterCount());
    EXPECT_EQ(1, generator->get_lineCount());
    XentraListRef<VE::UIVertex> vertices;
    ASSERT_EQ(nullptr, RunAsInternalCall([&] { vertices = generator->get_vertexList(); }));
    EXPECT_EQ(Native().vertexCount, vertices.Count());
    // The copy is fetched once per populate: the same list, unchanged.
    const int32_t version = vertices.Get()->version;
    ASSERT_EQ(nullptr, RunAsInternalCall([&] { vertices = generator->get_vertexList(); }));
    // A list's version changes whenever it is modified, so an equal version shows that the second
    // call did not fill it again.
    EXPECT_EQ(version, vertices.Get()->version);
    XentraListRef<VE::UILineInfo> lines;
    ASSERT_EQ(nullptr, RunAsInternalCall([&] { lines = generator->get_lineList(); }));
    ASSERT_EQ(1, lines.Count());
    EXPECT_EQ(0, lines.At(0).firstCharIndex);
    EXPECT_GT(lines.At(0).height, 0);
    XentraListRef<VE::UICharInfo> characters;
    ASSERT_EQ(nullptr, RunAsInternalCall([&] { characters = generator->get_characterList(); }));
    ASSERT_EQ(6, characters.Count());
    // The second pen stands to the right of the first, so the records are in text order.
    EXPECT_GT(characters.At(1).cursorPosition.x, characters.At(0).cursorPosition.x);
    EXPECT_GT(characters.At(0).advance, 0.0f);
    EXPECT_NEAR(200.0f, generator->get_rectExtents().width, 1e-3);
}

TEST_F(TextScriptingTest, PreferredWidthDropsWrappingAndPreferredHeightKeepsIt)
{
    VE::Font* font = DynamicFont(16);
    VE::TextGenerationSettings narrow = Settings(font);
    // Far too narrow for the text on one line and too low for it when wrapped, so both preferred
    // sizes must go beyond the extents given.
    narrow.extents = {60, 20};
    const char* text = "one two three four five";
    float oneLineWidth = 0, wrappedHeight = 0, oneLineHeight = 0;
    ASSERT_EQ(nullptr, RunAsInternalCall([&] {
        oneLineWidth = generator->GetPreferredWidth(Text(text), narrow);
        wrappedHeight = generator->GetPreferredHeight(Text(text), narrow);
        VE::TextGenerationSettings unwrapped = narrow;
        // Value 1 lets lines run past the width, so the text stays on one line and gives the
        // height to compare with.
        unwrapped.horizontalOverflow = 1;
        oneLineHeight = generator->GetPreferredHeight(Text(text), unwrapped);
    }));
    // More than the 60 given, so the width was measured without wrapping at it.
    EXPECT_GT(oneLineWidth, 60.0f);
    // More than two and a half times one line means at least three lines, so the height was
    // measured with wrapping at 60.
    EXPECT_GT(wrappedHeight, 2.5f * oneLineHeight);
    EXPECT_GT(oneLineHeight, 0.0f);
}

TEST_F(TextScriptingTest, AFixedFontLosesSizeStyleAndBestFitWithWarnings)
{
    VE::TextGenerationSettings settings = Settings(BitmapFont());
    settings.fontSize = 20;
    settings.fontStyle = VE::FontStyle::Bold;
    settings.bestFit = true;
    settings.bestFitMinSize = 4;
    settings.bestFitMaxSize = 40;
    // Drops what making the font may have logged, so the messages below belong to this populate.
    ClearCapturedLogs();
    // The engine would report the size and style it cannot give: nothing
    // reaches it.
    EXPECT_TRUE(Populate("a", settings));
    // Leaving out settings the font cannot take is a warning, not an error of the generator.
    EXPECT_EQ(0u, generator->lastError);
    EXPECT_TRUE(WasLogged("The font 'Grid Test' is not dynamic: the requested size and style are ignored."));
    EXPECT_TRUE(WasLogged("The font 'Grid Test' is not dynamic: best fit is turned off."));
    // The caller's settings are what the cache compares.
    EXPECT_EQ(20, generator->m_LastSettings.fontSize);

    ClearCapturedLogs();
    // The same requests on a dynamic font: the font is the one difference, so the missing warnings
    // are due to it.
    VE::TextGenerationSettings dynamic = settings;
    dynamic.font = DynamicFont(16);
    EXPECT_TRUE(Populate("a", dynamic));
    EXPECT_FALSE(WasLogged("is not dynamic"));
}

TEST_F(TextScriptingTest, WithoutAFontThePopulateFailsWithErrorFour)
{
    VE::Font* font = DynamicFont(16);
    // Leaves three records behind, which the failed populate below must not remove.
    ASSERT_TRUE(Populate("Hi", Settings(font)));
    VE::TextGenerationSettings none = Settings(nullptr);
    EXPECT_FALSE(Populate("Hi", none));
    // The same code that PopulateTextGenerator gives for a request without a font.
    EXPECT_EQ(4u, generator->lastError);
    // The engine's results of the last good populate stay readable.
    EXPECT_EQ(3, generator->get_characterCount());

    RunAsInternalCall([&] { generator->Dispose(); });
    // After Dispose there is no native generator to ask, so the getter raises instead of returning
    // a stale count.
    EXPECT_EQ("GetRef", Raise([&] { generator->get_characterCount(); }).message);
    // Keeps TearDown from disposing it a second time.
    generator = nullptr;
}

TEST_F(TextScriptingTest, SettingsAndGeneratorsRefuseToCrossByValue)
{
    // The null pointers do no harm, because the refusal is raised before either of them is read.
    EXPECT_EQ("Cannot marshal field 'font' of type 'TextGenerationSettings': Reference type field marshaling is not supported.",
              Raise([] { VE::TextGenerationSettings::MarshalToNative(nullptr, nullptr); }).message);
    EXPECT_EQ("Cannot marshal field 'font' of type 'TextGenerationSettings': Reference type field marshaling is not supported.",
              Raise([] { VE::TextGenerationSettings::MarshalFromNative(nullptr); }).message);
    EXPECT_EQ("Cannot marshal field 'm_LastSettings' of type 'TextGenerator'.",
              Raise([] { VE::TextGenerator::MarshalToNative(nullptr, nullptr); }).message);
    EXPECT_EQ("Cannot marshal field 'm_LastSettings' of type 'TextGenerator'.",
              Raise([] { VE::TextGenerator::MarshalFromNative(nullptr); }).message);
}

TEST_F(TextScriptingTest, ACapacityThatGivesANegativeListSizeIsRefused)
{
    // (capacity + 1) x 4 vertices and capacity + 1 characters, in the wrapping arithmetic of scripts.
    for (int32_t capacity : {-2, 2147483647})
    {
        // For -2 the sizes are -4 and -1. For 2147483647 the sum wraps to -2147483648; four times
        // that wraps to 0, which would pass for the vertices, so it is the character size that is
        // refused.
        VE::TextGenerator* refused = xentra_new<VE::TextGenerator>();
        XentraException* e = RunAsInternalCall([&] { refused->CtorWithCapacity(capacity); });
        ASSERT_NE(nullptr, e) << capacity;
        EXPECT_STREQ("System.ArgumentOutOfRangeException", xentra_object_get_class(e)->GetFullName().c_str()) << capacity;
        // The sizes are refused before a native generator is made, so there is nothing to dispose.
        EXPECT_EQ(nullptr, refused->m_Ptr) << "no native generator for a refused capacity";
    }
    // The lowest capacity that is accepted: -1 + 1 gives a size of 0 for each list.
    VE::TextGenerator* empty = xentra_new<VE::TextGenerator>();
    ASSERT_EQ(nullptr, RunAsInternalCall([&] { empty->CtorWithCapacity(-1); }));
    EXPECT_EQ(0, int32_t(empty->vertices.Get()->items->GetLength()));
    // TearDown disposes only the fixture's own generator, so this one is disposed here.
    RunAsInternalCall([&] { empty->Dispose(); });
}

TEST_F(TextScriptingTest, SettingsEqualityIgnoresOnlyKeepOverflowingLines)
{
    VE::Font* font = DynamicFont(16);
    const VE::TextGenerationSettings base = Settings(font);
    VE::TextGenerationSettings s = base;
    s.keepOverflowingLines = true;
    s.color.r += 1e-8f;
    EXPECT_TRUE(s.Equals(base));
    // Going back to the base each time leaves a single field different, so each false result
    // belongs to that field.
    s = base;
    s.pivot.x = 0.51f;
    EXPECT_FALSE(s.Equals(base));
    s = base;
    // A null font on one side compares as different and does not raise.
    s.font = nullptr;
    EXPECT_FALSE(s.Equals(base));
    s = base;
    s.textAnchor = VE::TextAnchor::LowerRight;
    EXPECT_FALSE(s.Equals(base));
}

TEST_F(TextScriptingTest, VertexDefaultsAndRecordLayouts)
{
    // Runs the type's static constructor by hand, as the default vertex read below is filled
    // there.
    VE::UIVertex::Cctor();
    const VE::UIVertex& v = VE::UIVertex::defaultVertex;
    EXPECT_EQ(-1.0f, v.normal.z);
    EXPECT_EQ(255, v.color.r);
    EXPECT_EQ(255, v.color.a);
    EXPECT_EQ(1.0f, v.tangent.x);
    EXPECT_EQ(-1.0f, v.tangent.w);
    // What the managed class reports is what the engine copies.
    EXPECT_EQ(76 + 16, XentraClassOf<VE::UIVertex>::Get()->GetInstanceSize());
    // The instance size counts 16 bytes beyond the fields. The 12 are the cursor position's two
    // floats and the advance.
    EXPECT_EQ(12 + 16, XentraClassOf<VE::UICharInfo>::Get()->GetInstanceSize());
    EXPECT_EQ(16 + 16, XentraClassOf<VE::UILineInfo>::Get()->GetInstanceSize());
}

TEST_F(TextScriptingTest, ARebuiltFontTextureRaisesTheEventOnceThenTheFontsCallback)
{
    // Large glyphs overflow the font's texture, which grows and is rebuilt.
    VE::Font* font = DynamicFont(16);
    // The event handler takes the font, the callback takes nothing; the counts given here pick the
    // matching methods.
    VE::Font::add_fontTextureRebuilt(Handler<VE::Font::FontTextureRebuiltHandler>("OnRebuilt", 1));
    font->textureRebuildCallback = Handler<VE::Font::TextureRebuildCallback>("OnCallback", 0);
    VE::TextGenerationSettings settings = Settings(font);
    // Overflow in both directions keeps all ten large glyphs in the layout, where wrapping and
    // truncation could drop some of them.
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.fontSize = 200;
    ASSERT_TRUE(Populate("ABCDEFGHIJ", settings));
    // One event for the whole populate, not one for each glyph that found no room.
    EXPECT_EQ(1, g_EventCalls);
    EXPECT_EQ(font, g_EventFont);
    EXPECT_EQ(1, g_CallbackCalls);

    // A null font reaches the handlers, then raises.
    const Raised raised = Raise([] { VE::Font::InvokeTextureRebuilt_Internal(nullptr); });
    EXPECT_EQ("System.NullReferenceException", raised.klass);
    // The event went out before the null font was used, so its count rose to 2, while the
    // callback, which belongs to a font, was not reached.
    EXPECT_EQ(2, g_EventCalls);
    EXPECT_EQ(1, g_CallbackCalls);
    // A second delegate made from the same method equals the one that was added, so it removes it.
    // With no handler left the event is null again.
    VE::Font::remove_fontTextureRebuilt(Handler<VE::Font::FontTextureRebuiltHandler>("OnRebuilt", 1));
    EXPECT_EQ(nullptr, VE::Font::fontTextureRebuilt);
}
} // namespace
