/*
 * Gives scripts the font and text layout API, with the layout itself done by engine calls looked
 * up by their managed signature. A TextGenerator populates from a string and settings, remembers
 * both, and skips the engine when the next request matches. A new layout clears three fetched
 * flags, and the list getters then refill the generator's own lists on first use. Settings are
 * adjusted for fonts that are not dynamic before they reach the engine, while the cache keeps them
 * as requested. Font adds the notifications sent when a font texture is rebuilt, first to shared
 * handlers and then to the font's own callback.
 */
#include "Managed/VelmoEngine/TextRenderingModule.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/NativeForms.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Adding or moving a field ahead of m_Ptr fails the build here instead of giving the engine a
// wrong pointer. The warning is silenced around this line because offsetof is meant for
// standard-layout types.
static_assert(offsetof(TextGenerator, m_Ptr) == 16, "the engine reads the native generator at byte 16");
#pragma GCC diagnostic pop
namespace
{
// Error word bits of a populate.
const uint32_t kErrorFontNull = 4;
// These two are separate bits and can arrive together: an error word of 3 makes PopulateAndReport
// log both messages. They come back from the engine call, whereas PopulateInternal sets
// kErrorFontNull itself.
const uint32_t kErrorSizeIgnored = 1;
const uint32_t kErrorStyleIgnored = 2;

// Compares by UTF-16 code unit, without culture or case rules. Two nulls are equal through the
// pointer test, but null and an empty string differ. Equal lengths are established before the
// memory compare, which takes a byte count: 3 characters make 6 bytes.
bool SameText(const XentraString* a, const XentraString* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->GetLength() != b->GetLength())
        return false;
    return std::memcmp(a->GetChars(), b->GetChars(), sizeof(char16_t) * static_cast<size_t>(a->GetLength())) == 0;
}


// A warning or error naming the font, logged against the context.
void LogAboutFont(bool error, Object* context, Font* font, const char* format)
{
    // The one-element array supplies the {0} in the format. If it cannot be allocated the name is
    // left out but the log call is still made; a null font leaves the element null.
    XentraArrayRef<XentraObject*> args{xentra_array_new(xentra_core_classes().object, 1)};
    if (args.Get())
        args.Data()[0] = font ? font->get_name() : nullptr;
    if (error)
        Debug::LogErrorFormat(context, xentra_string_new(format), args);
    else
        Debug::LogWarningFormat(context, xentra_string_new(format), args);
}
} // namespace

// ---- UIVertex -----------------------------------------------------------------------------------------

Color32 UIVertex::defaultColor = {255, 255, 255, 255};
Vector4 UIVertex::defaultTangent = {1.0f, 0.0f, 0.0f, -1.0f};
// The values are matched to fields by position, so reordering the fields of UIVertex silently
// changes what this initialiser means.
UIVertex UIVertex::defaultVertex = {{0, 0, 0}, {0, 0, -1}, {255, 255, 255, 255}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0, 0, -1}};

// Sets the defaults again when the runtime runs the class constructor. Colour and tangent have to
// come first, because the default vertex copies them.
void UIVertex::Cctor()
{
    defaultColor.Ctor(255, 255, 255, 255);
    defaultTangent.Ctor(1.0f, 0.0f, 0.0f, -1.0f);
    defaultVertex.position = Vector3::get_zero();
    defaultVertex.normal = Vector3::get_back();
    defaultVertex.tangent = defaultTangent;
    defaultVertex.color = defaultColor;
    defaultVertex.uv0 = defaultVertex.uv1 = defaultVertex.uv2 = defaultVertex.uv3 = Vector2::zeroVector;
}

// ---- Font ---------------------------------------------------------------------------------------------

Font::FontTextureRebuiltHandler* Font::fontTextureRebuilt = nullptr;

// The callback takes no arguments, hence the null argument array. An exception from it is
// collected by the invoke call and raised again here, so it reaches whoever caused the
// notification.
void Font::TextureRebuildCallback::Invoke()
{
    XentraException* exception = nullptr;
    xentra_delegate_invoke(this, nullptr, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

void Font::FontTextureRebuiltHandler::Invoke(Font* font)
{
    // The array holds one pointer per delegate parameter, here the font itself and not the address
    // of a variable holding it.
    void* args[] = {font};
    XentraException* exception = nullptr;
    xentra_delegate_invoke(this, args, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

Material* Font::get_material()
{
    static InternalCall<XentraObject* (*)(XentraObject*)> s_Call("VelmoEngine.Font::get_material()");
    // The cast is unchecked and relies on the engine call giving back a material or null.
    return static_cast<Material*>(s_Call(this));
}

// Takes one UTF-16 code unit, so a character that needs a surrogate pair cannot be asked for as a
// whole.
bool Font::HasCharacter(uint16_t c)
{
    static InternalCall<bool (*)(XentraObject*, uint16_t)> s_Call("VelmoEngine.Font::HasCharacter(System.Char)");
    return s_Call(this, c);
}

bool Font::get_dynamic()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.Font::get_dynamic()");
    return s_Call(this);
}

int32_t Font::get_fontSize()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Font::get_fontSize()");
    return s_Call(this);
}

void Font::add_fontTextureRebuilt(FontTextureRebuiltHandler* handler)
{
    // The final argument chooses between adding (true) and removing (false). The handler list is
    // static, so a subscriber hears about rebuilds of every font and has to look at the font it is
    // passed.
    VelmoEngineInternal::ChangeEventAtomically(fontTextureRebuilt, handler, true);
}

void Font::remove_fontTextureRebuilt(FontTextureRebuiltHandler* handler)
{
    VelmoEngineInternal::ChangeEventAtomically(fontTextureRebuilt, handler, false);
}

// Shared handlers run before the font is tested, so they are called even for a null font, which
// then raises a null reference error. An exception from a shared handler ends the method before
// the font's own callback runs.
void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    if (FontTextureRebuiltHandler* handlers = fontTextureRebuilt)
        handlers->Invoke(font);
    if (font == nullptr)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    if (font->textureRebuildCallback)
        font->textureRebuildCallback->Invoke();
}

// ---- TextGenerationSettings -----------------------------------------------------------------------------

bool TextGenerationSettings::CompareColors(Color left, Color right)
{
    // Each channel is compared with a tolerance, so rounding differences in a colour do not by
    // themselves cause a new layout.
    return Mathf::Approximately(left.r, right.r) && Mathf::Approximately(left.g, right.g) && Mathf::Approximately(left.b, right.b) &&
           Mathf::Approximately(left.a, right.a);
}

bool TextGenerationSettings::CompareVector2(Vector2 left, Vector2 right)
{
    return Mathf::Approximately(left.x, right.x) && Mathf::Approximately(left.y, right.y);
}

// Decides whether PopulateCached may keep its previous layout. Integers, flags and enums must
// match exactly, floating-point values only approximately, and fonts are compared through the
// engine's object equality rather than by pointer.
bool TextGenerationSettings::Equals(TextGenerationSettings other)
{
    return CompareColors(color, other.color) && fontSize == other.fontSize && Mathf::Approximately(scaleFactor, other.scaleFactor) &&
           bestFitMinSize == other.bestFitMinSize && bestFitMaxSize == other.bestFitMaxSize &&
           Mathf::Approximately(lineSpacing, other.lineSpacing) && fontStyle == other.fontStyle && richText == other.richText &&
           textAnchor == other.textAnchor && alignToGlyphBounds == other.alignToGlyphBounds && bestFit == other.bestFit &&
           fitExtentsToText == other.fitExtentsToText && horizontalOverflow == other.horizontalOverflow &&
           verticalOverflow == other.verticalOverflow && CompareVector2(extents, other.extents) && CompareVector2(pivot, other.pivot) &&
           Object::op_Equality(font, other.font);
}

void TextGenerationSettings::MarshalToNative(TextGenerationSettings*, void*) { RaiseNoNativeForm("font", "TextGenerationSettings"); }

// There is no return statement because the raise does not come back.
TextGenerationSettings TextGenerationSettings::MarshalFromNative(void*) { RaiseNoNativeForm("font", "TextGenerationSettings"); }

// ---- TextGenerator ------------------------------------------------------------------------------------

void TextGenerator::Ctor() { CtorWithCapacity(50); }

void TextGenerator::CtorWithCapacity(int32_t initialCapacity)
{
    // The sizes wrap as script arithmetic does; a list size that ends below
    // zero is refused as the list's own constructor refuses it.
    const int32_t characterCapacity = int32_t(uint32_t(initialCapacity) + 1u);
    // For the default of 50 this gives 51 characters and 204 vertices, four per character. A
    // capacity of 536870911 gives 536870912 characters, whose fourfold wraps to a negative number
    // and is refused; -1 gives two empty lists and is accepted.
    const int32_t vertexCapacity = int32_t(uint32_t(characterCapacity) * 4u);
    if (characterCapacity < 0 || vertexCapacity < 0)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentOutOfRangeException,
                                                               "Non-negative number required.\nParameter name: capacity"));
    // The three lists are made once and refilled later, so their capacities are only starting
    // sizes. The line list starts at 20 whatever capacity was asked for.
    vertices = xentra_list_new_of<UIVertex>(vertexCapacity);
    characters = xentra_list_new_of<UICharInfo>(characterCapacity);
    lines = xentra_list_new_of<UILineInfo>(20);
    // Runs last, so a refused capacity raises before the engine is asked to set anything up.
    Init();
}

void TextGenerator::Init()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.TextGenerator::Init()");
    s_Call(this);
}

void TextGenerator::Dispose_cpp()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.TextGenerator::Dispose_cpp()");
    s_Call(this);
}

void TextGenerator::Dispose() { Dispose_cpp(); }

// A generator nobody disposed of goes through the same engine call as one disposed of explicitly.
void TextGenerator::Finalize() { Dispose(); }

Rect TextGenerator::get_rectExtents()
{
    static InternalCall<void (*)(XentraObject*, Rect*)> s_Call("VelmoEngine.TextGenerator::INTERNAL_get_rectExtents(VelmoEngine.Rect&)");
    // The engine writes the rectangle through a pointer instead of returning it; it starts zeroed
    // so that no field is read uninitialised.
    Rect result{};
    s_Call(this, &result);
    return result;
}

int32_t TextGenerator::get_characterCount()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.TextGenerator::get_characterCount()");
    return s_Call(this);
}

int32_t TextGenerator::get_lineCount()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.TextGenerator::get_lineCount()");
    return s_Call(this);
}

// Fills a list the caller owns and leaves the generator's own list and its fetched flag alone. The
// engine side receives a plain object, so the typed list reference in this signature is what
// ensures the element type.
void TextGenerator::GetVertices(XentraListRef<UIVertex> list)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.TextGenerator::GetVerticesInternal(System.Object)");
    s_Call(this, list.list);
}

void TextGenerator::GetCharacters(XentraListRef<UICharInfo> list)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.TextGenerator::GetCharactersInternal(System.Object)");
    s_Call(this, list.list);
}

void TextGenerator::GetLines(XentraListRef<UILineInfo> list)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.TextGenerator::GetLinesInternal(System.Object)");
    s_Call(this, list.list);
}

// Fetches at most once per layout. The list returned is the generator's own, not a copy: after
// another populate, the next call here refills the same list, and a caller still holding it sees
// the new vertices.
XentraListRef<UIVertex> TextGenerator::get_vertexList()
{
    if (!verticesFetched)
    {
        GetVertices(vertices);
        // Set after the fetch, so a fetch that raises is tried again on the next call.
        verticesFetched = true;
    }
    return vertices;
}

XentraListRef<UICharInfo> TextGenerator::get_characterList()
{
    if (!charactersFetched)
    {
        GetCharacters(characters);
        charactersFetched = true;
    }
    return characters;
}

XentraListRef<UILineInfo> TextGenerator::get_lineList()
{
    if (!linesFetched)
    {
        GetLines(lines);
        linesFetched = true;
    }
    return lines;
}

// Reduces the error word to success or failure and logs nothing about it; PopulateAndReport is the
// variant that names the reason.
bool TextGenerator::Populate(XentraString* str, TextGenerationSettings settings) { return PopulateCached(str, settings) == 0; }

bool TextGenerator::PopulateAndReport(XentraString* str, TextGenerationSettings settings, Object* context)
{
    const uint32_t error = PopulateCached(str, settings);
    if (error == 0)
        return true;
    // Two independent tests, since both bits may be set. A missing font matches neither, so the
    // method then returns false without a message.
    if (error & kErrorSizeIgnored)
        LogAboutFont(true, context, settings.font, "The font '{0}' could not take the requested size: size changes need a dynamic font.");
    if (error & kErrorStyleIgnored)
        LogAboutFont(true, context, settings.font, "The font '{0}' could not take the requested style: style changes need a dynamic font.");
    return false;
}

// Measures by running a real layout with changed settings. The settings are a copy, so the
// caller's stay as they were, but the generator now holds the measuring layout and its lists
// describe that until the next populate.
float TextGenerator::GetPreferredWidth(XentraString* str, TextGenerationSettings settings)
{
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.fitExtentsToText = true;
    PopulateCached(str, settings);
    return get_rectExtents().width;
}

float TextGenerator::GetPreferredHeight(XentraString* str, TextGenerationSettings settings)
{
    // Unlike in the width measurement, the caller's horizontal overflow and extents stay in force.
    // If the horizontal value is already 1, a height request straight after a width request for
    // the same text is answered from the cache.
    settings.verticalOverflow = 1;
    settings.fitExtentsToText = true;
    PopulateCached(str, settings);
    return get_rectExtents().height;
}

// All populating and measuring goes through here. The result is an error word, with 0 for success.
uint32_t TextGenerator::PopulateCached(XentraString* str, TextGenerationSettings settings)
{
    // hasGenerated is needed because a fresh generator's null text would otherwise match a first
    // request for null. A hit returns the earlier error as well, so a failed request is not
    // retried while text and settings stay the same.
    if (hasGenerated && SameText(str, lastText) && m_LastSettings.Equals(settings))
        return lastError;
    lastText = str;
    hasGenerated = true;
    // The lists still hold the previous layout; clearing the flags makes each getter fetch again.
    verticesFetched = charactersFetched = linesFetched = false;
    // The settings are stored as requested, before validation. Were the adjusted copy stored, a
    // size of 14 on a font that is not dynamic would be compared with 0 next time, miss the cache
    // and log its warning again.
    m_LastSettings = settings;
    TextGenerationSettings s = ValidatedSettings(settings);
    // Has to start at 0, because PopulateInternal writes it only when the font is missing and
    // otherwise passes the address on to the engine. The returned flag is not used.
    uint32_t error = 0;
    PopulateInternal(str, s.font, s.color, s.fontSize, s.scaleFactor, s.lineSpacing, s.fontStyle, s.richText, s.bestFit, s.bestFitMinSize,
                     s.bestFitMaxSize, s.verticalOverflow, s.horizontalOverflow, s.fitExtentsToText, s.textAnchor, s.extents, s.pivot,
                     s.keepOverflowingLines, s.alignToGlyphBounds, &error);
    lastError = error;
    return error;
}

// Works on its own copy and returns it. Settings with a dynamic font pass unchanged; otherwise
// size, style and best fit are reset, with a warning for each group that had to change. A missing
// font gets the same resets without warnings, as there is no name to report.
TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
{
    // Tested through the engine's object conversion before the font is called, so get_dynamic is
    // reached only for a font that exists.
    const bool exists = Object::op_Implicit(settings.font);
    if (exists && settings.font->get_dynamic())
        return settings;
    // Size 0 with the normal style is what the reset produces, so such settings pass without a
    // warning.
    if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal)
    {
        if (exists)
            LogAboutFont(false, settings.font, settings.font,
                         "The font '{0}' is not dynamic: the requested size and style are ignored.");
        settings.fontSize = 0;
        settings.fontStyle = FontStyle::Normal;
    }
    if (settings.bestFit)
    {
        if (exists)
            LogAboutFont(false, settings.font, settings.font, "The font '{0}' is not dynamic: best fit is turned off.");
        settings.bestFit = false;
    }
    return settings;
}

bool TextGenerator::PopulateInternal(XentraString* str, Font* font, Color color, int32_t fontSize, float scaleFactor, float lineSpacing,
                                     FontStyle style, bool richText, bool bestFit, int32_t bestFitMinSize,
                                     int32_t bestFitMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow, bool fitExtentsToText,
                                     TextAnchor anchor, Vector2 extents, Vector2 pivot, bool keepOverflowingLines, bool alignToGlyphBounds,
                                     uint32_t* error)
{
    // Stops before the engine call, so a missing font leaves the native layout untouched.
    if (!Object::op_Implicit(font))
    {
        *error = kErrorFontNull;
        return false;
    }
    // The two vectors are split into single floats here, because the engine call takes extents and
    // pivot as four separate numbers.
    return Populate_Internal_cpp(str, font, color, fontSize, scaleFactor, lineSpacing, style, richText, bestFit,
                                 bestFitMinSize, bestFitMaxSize, verticalOverflow, horizontalOverflow, fitExtentsToText, anchor, extents.x,
                                 extents.y, pivot.x, pivot.y, keepOverflowingLines, alignToGlyphBounds, error);
}

bool TextGenerator::Populate_Internal_cpp(XentraString* str, Font* font, Color color, int32_t fontSize, float scaleFactor,
                                          float lineSpacing, FontStyle style, bool richText, bool bestFit,
                                          int32_t bestFitMinSize, int32_t bestFitMaxSize, int32_t verticalOverflow,
                                          int32_t horizontalOverflow, bool fitExtentsToText, TextAnchor anchor, float extentsX, float extentsY,
                                          float pivotX, float pivotY, bool keepOverflowingLines, bool alignToGlyphBounds, uint32_t* error)
{
    // The pointer type, the managed signature and the argument list below must agree in order and
    // type. Neighbouring parameters of one type, such as vertical before horizontal overflow, can
    // be swapped without a compiler error. The colour goes by address to match the Color& in the
    // signature.
    static InternalCall<bool (*)(XentraObject*, XentraString*, XentraObject*, Color*, int32_t, float, float, FontStyle, bool, bool, int32_t,
                                 int32_t, int32_t, int32_t, bool, TextAnchor, float, float, float, float, bool, bool, uint32_t*)>
        s_Call("VelmoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(VelmoEngine.TextGenerator,System.String,VelmoEngine.Font,"
               "VelmoEngine.Color&,System.Int32,System.Single,System.Single,VelmoEngine.FontStyle,System.Boolean,System.Boolean,"
               "System.Int32,System.Int32,System.Int32,System.Int32,System.Boolean,VelmoEngine.TextAnchor,System.Single,System.Single,"
               "System.Single,System.Single,System.Boolean,System.Boolean,System.UInt32&)");
    return s_Call(this, str, font, &color, fontSize, scaleFactor, lineSpacing, style, richText, bestFit, bestFitMinSize,
                  bestFitMaxSize, verticalOverflow, horizontalOverflow, fitExtentsToText, anchor, extentsX, extentsY, pivotX, pivotY,
                  keepOverflowingLines, alignToGlyphBounds, error);
}

// The stored settings contain a font reference and have no native form, so the generator that
// holds them has none either.
void TextGenerator::MarshalToNative(TextGenerator*, void*) { RaiseMarshalDirective("Cannot marshal field 'm_LastSettings' of type 'TextGenerator'."); }

TextGenerator* TextGenerator::MarshalFromNative(void*) { RaiseMarshalDirective("Cannot marshal field 'm_LastSettings' of type 'TextGenerator'."); }

// ---- registration ---------------------------------------------------------------------------------------

void RegisterTextRenderingModuleClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t internalStatic = 0x3;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;

    XentraClassBuilder<FontStyle>(image, ns, "FontStyle")
        .Value("Normal", FontStyle::Normal)
        .Value("Bold", FontStyle::Bold)
        .Value("Italic", FontStyle::Italic)
        .Value("BoldAndItalic", FontStyle::BoldAndItalic);
    XentraClassBuilder<TextAnchor>(image, ns, "TextAnchor")
        .Value("UpperLeft", TextAnchor::UpperLeft)
        .Value("UpperCenter", TextAnchor::UpperCenter)
        .Value("UpperRight", TextAnchor::UpperRight)
        .Value("MiddleLeft", TextAnchor::MiddleLeft)
        .Value("MiddleCenter", TextAnchor::MiddleCenter)
        .Value("MiddleRight", TextAnchor::MiddleRight)
        .Value("LowerLeft", TextAnchor::LowerLeft)
        .Value("LowerCenter", TextAnchor::LowerCenter)
        .Value("LowerRight", TextAnchor::LowerRight);

    // This and the next two classes are the element types of the lists that the TextGenerator
    // constructor creates.
    XentraClassBuilder<UIVertex>(image, ns, "UIVertex")
        .Field("position", &UIVertex::position)
        .Field("normal", &UIVertex::normal)
        .Field("color", &UIVertex::color)
        .Field("uv0", &UIVertex::uv0)
        .Field("uv1", &UIVertex::uv1)
        .Field("uv2", &UIVertex::uv2)
        .Field("uv3", &UIVertex::uv3)
        .Field("tangent", &UIVertex::tangent)
        .StaticField("defaultColor", &UIVertex::defaultColor)
        .StaticField("defaultTangent", &UIVertex::defaultTangent)
        .StaticField("defaultVertex", &UIVertex::defaultVertex)
        .Method(".cctor", &UIVertex::Cctor, cctor);
    XentraClassBuilder<UICharInfo>(image, ns, "UICharInfo")
        .Field("cursorPosition", &UICharInfo::cursorPosition)
        .Field("advance", &UICharInfo::advance);
    XentraClassBuilder<UILineInfo>(image, ns, "UILineInfo")
        .Field("firstCharIndex", &UILineInfo::firstCharIndex)
        .Field("height", &UILineInfo::height)
        .Field("top", &UILineInfo::top)
        .Field("leading", &UILineInfo::leading);

    XentraClass* font = XentraClassBuilder<Font, Object>(image, ns, "Font", sealed);
    // The delegates below are nested in this class and need its handle. Without it, registration
    // stops here: the enums and vertex structures are in place, but the settings and the generator
    // are not.
    if (!font)
        return;
    // The namespace is empty because a nested type is found through its enclosing class.
    XentraClassBuilder<Font::TextureRebuildCallback, XentraMulticastDelegate>(image, "", "TextureRebuildCallback", sealed)
        .Method("Invoke", &Font::TextureRebuildCallback::Invoke, virt)
        .NestedIn(font);
    XentraClassBuilder<Font::FontTextureRebuiltHandler, XentraMulticastDelegate>(image, "", "FontTextureRebuiltHandler", sealed)
        .Method("Invoke", &Font::FontTextureRebuiltHandler::Invoke, virt)
        .NestedIn(font);
    // Reopens the class by its handle to add members, now that the two delegate classes used by
    // its fields and event methods are registered.
    XentraClassBuilder<Font>(font)
        .Field("textureRebuildCallback", &Font::textureRebuildCallback, kXentraFieldPrivate)
        .StaticField("fontTextureRebuilt", &Font::fontTextureRebuilt, kXentraFieldPrivate)
        .Method("get_material", &Font::get_material)
        .Method("HasCharacter", &Font::HasCharacter)
        .Method("get_dynamic", &Font::get_dynamic)
        .Method("get_fontSize", &Font::get_fontSize)
        .Method("add_fontTextureRebuilt", &Font::add_fontTextureRebuilt)
        .Method("remove_fontTextureRebuilt", &Font::remove_fontTextureRebuilt)
        .Method("InvokeTextureRebuilt_Internal", &Font::InvokeTextureRebuilt_Internal, kXentraMethodPrivate);

    XentraClassBuilder<TextGenerationSettings>(image, ns, "TextGenerationSettings")
        .Field("font", &TextGenerationSettings::font)
        .Field("color", &TextGenerationSettings::color)
        .Field("fontSize", &TextGenerationSettings::fontSize)
        .Field("lineSpacing", &TextGenerationSettings::lineSpacing)
        .Field("richText", &TextGenerationSettings::richText)
        .Field("scaleFactor", &TextGenerationSettings::scaleFactor)
        .Field("fontStyle", &TextGenerationSettings::fontStyle)
        .Field("textAnchor", &TextGenerationSettings::textAnchor)
        .Field("alignToGlyphBounds", &TextGenerationSettings::alignToGlyphBounds)
        .Field("bestFit", &TextGenerationSettings::bestFit)
        .Field("bestFitMinSize", &TextGenerationSettings::bestFitMinSize)
        .Field("bestFitMaxSize", &TextGenerationSettings::bestFitMaxSize)
        .Field("fitExtentsToText", &TextGenerationSettings::fitExtentsToText)
        .Field("verticalOverflow", &TextGenerationSettings::verticalOverflow)
        .Field("horizontalOverflow", &TextGenerationSettings::horizontalOverflow)
        .Field("extents", &TextGenerationSettings::extents)
        .Field("pivot", &TextGenerationSettings::pivot)
        .Field("keepOverflowingLines", &TextGenerationSettings::keepOverflowingLines)
        .Method("CompareColors", &TextGenerationSettings::CompareColors, kXentraMethodPrivate)
        .Method("CompareVector2", &TextGenerationSettings::CompareVector2, kXentraMethodPrivate)
        .Method("Equals", &TextGenerationSettings::Equals)
        .Method("MarshalToNative", &TextGenerationSettings::MarshalToNative, internalStatic)
        .Method("MarshalFromNative", &TextGenerationSettings::MarshalFromNative, internalStatic);

    // Both constructors carry the name .ctor and are told apart by their parameters: none, or the
    // initial capacity.
    XentraClassBuilder<TextGenerator, XentraObject>(image, ns, "TextGenerator", sealed)
        .Field("m_Ptr", &TextGenerator::m_Ptr, kXentraFieldPrivate)
        .Field("lastText", &TextGenerator::lastText, kXentraFieldPrivate)
        .Field("m_LastSettings", &TextGenerator::m_LastSettings, kXentraFieldPrivate)
        .Field("hasGenerated", &TextGenerator::hasGenerated, kXentraFieldPrivate)
        .Field("lastError", &TextGenerator::lastError, kXentraFieldPrivate)
        .Field("vertices", &TextGenerator::vertices, kXentraFieldPrivate)
        .Field("characters", &TextGenerator::characters, kXentraFieldPrivate)
        .Field("lines", &TextGenerator::lines, kXentraFieldPrivate)
        .Field("verticesFetched", &TextGenerator::verticesFetched, kXentraFieldPrivate)
        .Field("charactersFetched", &TextGenerator::charactersFetched, kXentraFieldPrivate)
        .Field("linesFetched", &TextGenerator::linesFetched, kXentraFieldPrivate)
        .Method(".ctor", &TextGenerator::Ctor, ctor)
        .Method(".ctor", &TextGenerator::CtorWithCapacity, ctor)
        .Method("Init", &TextGenerator::Init, kXentraMethodPrivate)
        .Method("Dispose_cpp", &TextGenerator::Dispose_cpp, kXentraMethodPrivate)
        .Method("Dispose", &TextGenerator::Dispose)
        .Method("get_rectExtents", &TextGenerator::get_rectExtents)
        .Method("get_characterCount", &TextGenerator::get_characterCount)
        .Method("get_visibleCharacterCount", &TextGenerator::get_visibleCharacterCount)
        .Method("get_lineCount", &TextGenerator::get_lineCount)
        .Method("GetVertices", &TextGenerator::GetVertices)
        .Method("GetCharacters", &TextGenerator::GetCharacters)
        .Method("GetLines", &TextGenerator::GetLines)
        .Method("get_vertexList", &TextGenerator::get_vertexList)
        .Method("get_characterList", &TextGenerator::get_characterList)
        .Method("get_lineList", &TextGenerator::get_lineList)
        .Method("Invalidate", &TextGenerator::Invalidate)
        .Method("Populate", &TextGenerator::Populate)
        .Method("PopulateAndReport", &TextGenerator::PopulateAndReport)
        .Method("GetPreferredWidth", &TextGenerator::GetPreferredWidth)
        .Method("GetPreferredHeight", &TextGenerator::GetPreferredHeight)
        .Method("PopulateCached", &TextGenerator::PopulateCached, kXentraMethodPrivate)
        .Method("ValidatedSettings", &TextGenerator::ValidatedSettings, kXentraMethodPrivate)
        .Method("PopulateInternal", &TextGenerator::PopulateInternal, kXentraMethodPrivate)
        .Method("Populate_Internal_cpp", &TextGenerator::Populate_Internal_cpp, kXentraMethodPrivate)
        .Method("MarshalToNative", &TextGenerator::MarshalToNative, internalStatic)
        .Method("MarshalFromNative", &TextGenerator::MarshalFromNative, internalStatic);
}

void DeclareTextRenderingModuleAssembly()
{
    // Passes the registration function along without calling it; the classes come into being when
    // it is called with the assembly's image.
    xentra_declare_assembly("VelmoEngine.TextRenderingModule.dll", &RegisterTextRenderingModuleClasses);
}
} // namespace VelmoEngine
