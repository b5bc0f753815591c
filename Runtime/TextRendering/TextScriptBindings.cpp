// The thirteen internal calls of Font and TextGenerator. A TextGenerator's
// managed object keeps its native record in its first field (m_Ptr, byte
// 16); a Font wrapper keeps its engine object at byte 16.

#include "Runtime/TextRendering/TextScriptBindings.h"

#include <algorithm>
#include <cstring>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

namespace TextRendering
{
namespace
{
// The script classes handled here keep their native pointer at the same offset, so a single
// constant serves Font wrappers and TextGenerator objects alike. It counts bytes from the start of
// the managed object and has to change together with the managed field layout.
const int kNativePointerOffset = 16;

// Returns a reference to the slot itself, so the same helper reads the pointer, stores it in Init
// and clears it in Dispose. The object must not be null; callers test that first.
void*& PointerField(ScriptingObjectPtr object)
{
    // The cast to char* makes the offset count bytes.
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + kNativePointerOffset);
}

Font* SelfFont(ScriptingObjectPtr self)
{
    // The slot holds an untyped pointer that is read as an Object*, and the dynamic_cast then
    // yields null for an engine object that is not a Font. A null self, an empty slot and a wrong
    // type therefore all end in the same exception.
    Font* font = self ? dynamic_cast<Font*>(static_cast<Object*>(PointerField(self))) : nullptr;
    if (font == nullptr)
        ThrowNullReferenceForUnassigned();
    return font;
}

// The lenient counterpart of SelfFont: a null wrapper, an empty slot or an object of another type
// gives null instead of raising, so Populate can pass on a missing font and have it reported
// through its error word.
Font* FontArgument(ScriptingObjectPtr wrapper)
{
    return wrapper ? dynamic_cast<Font*>(static_cast<Object*>(PointerField(wrapper))) : nullptr;
}

// The record is a plain struct with no virtual functions, so its type cannot be checked at run
// time; only null is caught. That covers a generator before Init as well as one already disposed.
NativeTextGenerator* SelfGenerator(ScriptingObjectPtr self)
{
    NativeTextGenerator* generator = self ? static_cast<NativeTextGenerator*>(PointerField(self)) : nullptr;
    if (generator == nullptr)
        RaiseNullReferenceException("GetRef");
    return generator;
}

XentraList* CheckedList(ScriptingObjectPtr list)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    return static_cast<XentraList*>(list);
}

ScriptingObjectPtr Font_get_material(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(SelfFont(self)->GetMaterial());
}

bool Font_HasCharacter(ScriptingObjectPtr self, uint16_t c)
{
    return SelfFont(self)->GetCore().HasCharacter(c);
}

bool Font_get_dynamic(ScriptingObjectPtr self)
{
    return SelfFont(self)->IsDynamic();
}

int32_t Font_get_fontSize(ScriptingObjectPtr self)
{
    return SelfFont(self)->GetFontSize();
}

void TextGenerator_Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // The record is owned by the managed object from here until Dispose_cpp deletes it, under the
    // same memory label.
    PointerField(self) = VELMO_NEW(NativeTextGenerator, kMemDynamicArray);
}

void TextGenerator_Dispose_cpp(ScriptingObjectPtr self)
{
    // Disposing twice, or disposing a generator that was never initialised, does nothing.
    if (self == nullptr || PointerField(self) == nullptr)
        return;
    VELMO_DELETE(static_cast<NativeTextGenerator*>(PointerField(self)), kMemDynamicArray);
    // Clearing the slot makes a later Dispose return early and makes any other generator call
    // raise instead of reaching the freed record.
    PointerField(self) = nullptr;
}

// A channel that is not a number takes the top of the range, as the other
// colour-to-byte conversions of the engine give it.
uint8_t ColorByte(float v)
{
    // The argument order matters: std::min returns its first argument when the comparison with a
    // NaN is false, so a NaN becomes 1 and ends as 255. Swapping the arguments would let the NaN
    // through.
    v = std::max(0.0f, std::min(1.0f, v));
    // Adding a half rounds to nearest, as the cast truncates: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

bool TextGenerator_Populate(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font, const float* color,
                            int32_t fontSize, float scaleFactor, float lineSpacing, int32_t fontStyle, bool richText,
                            bool bestFit, int32_t bestFitMinSize, int32_t bestFitMaxSize, int32_t verticalOverflow,
                            int32_t horizontalOverflow, bool fitExtentsToText, int32_t anchor, float extentsX, float extentsY,
                            float pivotX, float pivotY, bool keepOverflowingLines, bool alignToGlyphBounds, uint32_t* error)
{
    NativeTextGenerator* generator = SelfGenerator(self);
    TextGenerationRequest request;
    // The request points straight at the string's characters and makes no copy here. A null string
    // becomes a null pointer with length 0.
    request.text = text ? reinterpret_cast<const uint16_t*>(ScriptingStringGetChars(text)) : nullptr;
    request.length = text ? ScriptingStringGetLength(text) : 0;
    request.font = FontArgument(font);
    // The colour arrives as four floats in the order red, green, blue, alpha; a null pointer means
    // opaque white.
    request.color = color ? ColorRGBA32(ColorByte(color[0]), ColorByte(color[1]), ColorByte(color[2]), ColorByte(color[3]))
                          : ColorRGBA32(255, 255, 255, 255);
    request.fontSize = fontSize;
    request.scaleFactor = scaleFactor;
    request.lineSpacing = lineSpacing;
    request.fontStyle = fontStyle;
    request.richText = richText;
    request.bestFit = bestFit;
    request.bestFitMinSize = bestFitMinSize;
    request.bestFitMaxSize = bestFitMaxSize;
    request.verticalOverflow = verticalOverflow;
    request.horizontalOverflow = horizontalOverflow;
    request.fitExtentsToText = fitExtentsToText;
    request.anchor = anchor;
    request.extents = Vector2f(extentsX, extentsY);
    request.pivot = Vector2f(pivotX, pivotY);
    request.keepOverflowingLines = keepOverflowingLines;
    request.alignToGlyphBounds = alignToGlyphBounds;
    uint32_t word = 0;
    const bool generated = PopulateTextGenerator(*generator, request, word);
    // The word is written whether or not generation succeeded, and a caller may pass null if it
    // does not want it.
    if (error)
        *error = word;
    return generated;
}

void TextGenerator_get_rectExtents(ScriptingObjectPtr self, float* rect)
{
    // The generator is resolved before the output pointer is tested, so a bad self raises even
    // when rect is null.
    NativeTextGenerator* generator = SelfGenerator(self);
    if (rect == nullptr)
        return;
    rect[0] = 0.0f;
    rect[1] = 0.0f;
    rect[2] = generator->extentsWidth;
    rect[3] = generator->extentsHeight;
}

void TextGenerator_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    NativeTextGenerator* generator = SelfGenerator(self);
    // The element size is the stride of the raw copy, so the list's element type must have the
    // same 76-byte layout: four vertices copy 304 bytes.
    FillScriptingList(CheckedList(list), generator->vertices.data(), static_cast<int32_t>(generator->vertices.size()),
                      sizeof(UIVertex));
}

int32_t TextGenerator_get_characterCount(ScriptingObjectPtr self)
{
    NativeTextGenerator* generator = SelfGenerator(self);
    // Reports 0 until the generated flag is set, whatever the array holds. The list call below
    // copies by array size and does not consult the flag.
    return generator->generated ? static_cast<int32_t>(generator->characters.size()) : 0;
}

void TextGenerator_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    NativeTextGenerator* generator = SelfGenerator(self);
    FillScriptingList(CheckedList(list), generator->characters.data(), static_cast<int32_t>(generator->characters.size()),
                      sizeof(UICharInfo));
}

int32_t TextGenerator_get_lineCount(ScriptingObjectPtr self)
{
    NativeTextGenerator* generator = SelfGenerator(self);
    return generator->generated ? static_cast<int32_t>(generator->lines.size()) : 0;
}

void TextGenerator_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    NativeTextGenerator* generator = SelfGenerator(self);
    FillScriptingList(CheckedList(list), generator->lines.data(), static_cast<int32_t>(generator->lines.size()),
                      sizeof(UILineInfo));
}

typedef InternalCallBinding Binding;

// The casts to const void* erase the signatures, so the compiler cannot notice a parameter list
// that no longer matches the managed declaration; change both together. Registration, the count
// and the name lookup all read this table, so a new call needs only a new row.
const Binding kTextScriptBindings[] = {
    {"VelmoEngine.Font::get_material", reinterpret_cast<const void*>(&Font_get_material)},
    {"VelmoEngine.Font::HasCharacter", reinterpret_cast<const void*>(&Font_HasCharacter)},
    {"VelmoEngine.Font::get_dynamic", reinterpret_cast<const void*>(&Font_get_dynamic)},
    {"VelmoEngine.Font::get_fontSize", reinterpret_cast<const void*>(&Font_get_fontSize)},
    {"VelmoEngine.TextGenerator::Init", reinterpret_cast<const void*>(&TextGenerator_Init)},
    {"VelmoEngine.TextGenerator::Dispose_cpp", reinterpret_cast<const void*>(&TextGenerator_Dispose_cpp)},
    {"VelmoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", reinterpret_cast<const void*>(&TextGenerator_Populate)},
    {"VelmoEngine.TextGenerator::INTERNAL_get_rectExtents", reinterpret_cast<const void*>(&TextGenerator_get_rectExtents)},
    {"VelmoEngine.TextGenerator::GetVerticesInternal", reinterpret_cast<const void*>(&TextGenerator_GetVerticesInternal)},
    {"VelmoEngine.TextGenerator::get_characterCount", reinterpret_cast<const void*>(&TextGenerator_get_characterCount)},
    {"VelmoEngine.TextGenerator::GetCharactersInternal", reinterpret_cast<const void*>(&TextGenerator_GetCharactersInternal)},
    {"VelmoEngine.TextGenerator::get_lineCount", reinterpret_cast<const void*>(&TextGenerator_get_lineCount)},
    {"VelmoEngine.TextGenerator::GetLinesInternal", reinterpret_cast<const void*>(&TextGenerator_GetLinesInternal)},
};
} // namespace

bool FillScriptingList(XentraList* list, const void* data, int32_t count, int32_t elementSize)
{
    if (list == nullptr || count < 0)
        return false;
    XentraArray* items = list->items;
    // A longer array is kept: with room for 8 and a count of 5, the same array stays and only the
    // size becomes 5. A list without an array gets one even for a count of 0.
    if (items == nullptr || static_cast<int32_t>(ScriptingArrayLength(items)) < count)
    {
        items = xentra_array_new(xentra_list_get_element_class(list), count);
        // The new array is attached only after this test, so a failed allocation leaves the list's
        // items, size and version as they were. Old elements need no copying, since the whole
        // counted range is overwritten below.
        if (items == nullptr)
            return false;
        list->items = items;
    }
    // An empty source may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count > 0)
        memcpy(ScriptingArrayElementPtr(items, 0, elementSize), data, static_cast<size_t>(count) * elementSize);
    list->size = count;
    // Raising the version lets a managed enumerator already running over the list detect that its
    // contents changed.
    ++list->version;
    return true;
}

void RegisterTextRenderingInternalCalls()
{
    for (const Binding& b : kTextScriptBindings)
        xentra_register_internal_call(b.name, b.function);
}

InternalCallTable GetTextRenderingInternalCallTable() { return MakeInternalCallTable(kTextScriptBindings); }

int GetTextRenderingInternalCallCount()
{
    return static_cast<int>(sizeof(kTextScriptBindings) / sizeof(kTextScriptBindings[0]));
}

const char* GetTextRenderingInternalCallName(int index)
{
    // Valid indices run from 0 to the count minus one; with thirteen rows, 12 gives the last name,
    // while 13 and -1 give null.
    return index >= 0 && index < GetTextRenderingInternalCallCount() ? kTextScriptBindings[index].name : nullptr;
}
} // namespace TextRendering
