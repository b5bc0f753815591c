/*
 * Serves laid-out text in two forms and ties the text system into the engine's lifecycle.
 * GetTextMesh looks for an entry with the same text and settings, or runs a TextMeshGenerator and
 * stores its mesh, rectangle and cursor positions in a cache shared by the whole module; the
 * cursor functions later read those entries without a new layout. PopulateTextGenerator keeps
 * nothing in that cache: it fills a caller's arrays, repeating the layout at different sizes when
 * a best fit is wanted, and then moves the result into the caller's box. Initialisation hooks up
 * the callbacks that age or clear the cache, and cleanup undoes them before it frees the shared
 * state.
 */
#include "Runtime/TextRendering/TextRenderingModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToInt.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/TextRendering/Font.h"

namespace TextRendering
{
namespace
{
// Position, colour and the first texture coordinates.
const uint32_t kTextMeshChannels = 13;
// Four vertices for each of 16382 characters and the closing newline, which keeps the highest
// index within 16 bits.
const size_t kMaxTextMeshVertices = 65532;
const int kCacheLifetimeFrames = 5;

std::vector<CachedTextMesh*>* s_Cache = nullptr;
TextRenderingModule* s_Module = nullptr;
StaticMeshVertexFormat s_TextVertexFormat;
// Held as an instance ID and resolved again on each use, so no font pointer is kept between calls.
int32_t s_DefaultFontID = 0;

// Created on first use. AgeTextMeshCache and the two query functions below test s_Cache themselves
// and so do not create an empty cache.
std::vector<CachedTextMesh*>& Cache()
{
    if (s_Cache == nullptr)
        s_Cache = new std::vector<CachedTextMesh*>();
    return *s_Cache;
}

int32_t ModuleCurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the frame is 0, so entries stamped meanwhile show no age.
    return time ? time->GetFrameCount() : 0;
}

Font* DefaultFont()
{
    if (Font* font = dynamic_pptr_cast<Font>(DereferenceInstanceID(s_DefaultFontID)))
        return font;
    Font* font = GetBuiltinDefaultFont();
    s_DefaultFontID = font ? font->GetInstanceID() : 0;
    return font;
}

bool SameColor(ColorRGBA32 a, ColorRGBA32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool Matches(const CachedTextMesh& entry, const uint16_t* text, int length, int32_t fontID, int anchor, int alignment,
             bool richText, bool pixelCorrect, ColorRGBA32 color, float wrapWidth, float tabSize, float lineSpacing,
             float pixelsPerPoint, int fontSize, int fontStyle)
{
    if (entry.fontInstanceId != fontID)
        return false;
    // An anchor of 9 accepts an entry with any anchor and alignment.
    if (anchor != 9 && (entry.anchor != anchor || entry.alignment != alignment))
        return false;
    // The lengths are compared before the bytes, so memcmp stays within both buffers, and a length
    // of 0 skips it because the text may be null then. The floats must be equal exactly.
    return entry.wrapWidth == wrapWidth && entry.tabSize == tabSize && entry.lineSpacing == lineSpacing &&
           entry.text.size() == static_cast<size_t>(length) &&
           (length == 0 || memcmp(entry.text.data(), text, static_cast<size_t>(length) * sizeof(uint16_t)) == 0) &&
           entry.fontSize == fontSize && entry.pixelsPerPoint == pixelsPerPoint && entry.fontStyle == fontStyle &&
           entry.richText == richText && entry.pixelCorrect == pixelCorrect && SameColor(entry.color, color);
}

// The entry owns its mesh. The caller still has to take the pointer out of the cache.
void DestroyEntry(CachedTextMesh* entry)
{
    if (entry->mesh)
        DestroyObject(entry->mesh);
    delete entry;
}

Mesh* CreateTextMesh()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    mesh->SetHideFlags(61);
    mesh->SetMeshUsageFlags(8);
    return mesh;
}

// The laid-out text into the entry's mesh: vertices (at most 65532), one
// submesh per material, bounds from the text rectangle.
void FillMesh(Mesh& mesh, const dynamic_array<UIVertex>& vertices, size_t vertexCount, TextMeshGenerator& generator,
              const Rectf& rect)
{
    mesh.Clear(false);
    // Capped so that the mesh's 16-bit indices can reach each vertex.
    const uint32_t count = static_cast<uint32_t>(std::min(vertexCount, kMaxTextMeshVertices));
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    positions.resize_uninitialized(count);
    colors.resize_uninitialized(count);
    uvs.resize_uninitialized(count);
    // The layout interleaves its vertex data while the mesh takes one array per channel, so the
    // vertices are split up first.
    for (uint32_t i = 0; i < count; ++i)
    {
        positions[i] = vertices[i].position;
        colors[i] = vertices[i].color;
        uvs[i] = vertices[i].uv0;
    }
    mesh.ResizeVertices(count, kTextMeshChannels);
    mesh.SetVertices(positions.data(), count);
    mesh.SetColors32(colors.data(), count);
    mesh.SetUVs(0, &uvs.data()->x, 2, count);
    // Submesh m belongs to material m, so a list without triangles keeps its submesh and merely
    // gets no indices.
    const int materials = generator.GetMaterialCount();
    mesh.SetSubMeshCount(materials, false);
    for (int m = 0; m < materials; ++m)
    {
        const dynamic_array<uint16_t>& indices = generator.GetIndices(m);
        if (!indices.empty())
            mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), m, 0,
                            Mesh::kIndices16Bit | Mesh::kIndicesNoBounds, 0);
    }
    // The mesh takes a centre and half sizes: a rectangle at (-20, 0) of 40 by 27 gives centre (0,
    // 13.5) and half sizes (20, 13.5).
    mesh.SetLocalAABB(AABB(Vector3f(rect.x + rect.width / 2.0f, rect.y + rect.height / 2.0f, 0.0f),
                           Vector3f(rect.width / 2.0f, rect.height / 2.0f, 0.0f)));
    mesh.UploadMeshData(false);
}
} // namespace

// ---------------------------------------------------------------- cache
CachedTextMesh* TextRenderingModule::GetTextMesh(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                                 bool richText, bool pixelCorrect, ColorRGBA32 color, float wrapWidth,
                                                 float tabSize, float lineSpacing, float pixelsPerPoint, int fontSize,
                                                 int fontStyle)
{
    // The entry returned stays the cache's property. Ageing or clearing deletes it, so a caller
    // must not hold the pointer across either. Null comes back only when there is no default font
    // to fall back on.
    if (font == nullptr)
        font = DefaultFont();
    if (font == nullptr)
        return nullptr;
    // A negative length, or a length without text, is treated as empty text.
    if (length < 0 || (length > 0 && text == nullptr))
        length = 0;
    // Kept for the warning below, since the next lines overwrite the values.
    const int requestedSize = fontSize;
    const int requestedStyle = fontStyle;
    // A font that is not dynamic has one size and style. Clearing both lets requests that differ
    // only in these share one entry.
    if (!font->IsDynamic())
        fontSize = fontStyle = 0;
    // Capped before the search, so sizes above the limit find the same entry.
    fontSize = std::min(fontSize, static_cast<int>(kMaxFontSize));
    // Alignment 3 takes the column of the anchor: anchor 5 gives 5 % 3 = 2, right. With an anchor
    // outside 0 to 8 it stays 3, and the generator then shifts no line.
    if (anchor >= 0 && anchor <= 8 && alignment == 3)
        alignment = anchor % 3;
    const int32_t fontID = font->GetInstanceID();
    for (CachedTextMesh* entry : Cache())
    {
        if (Matches(*entry, text, length, fontID, anchor, alignment, richText, pixelCorrect, color, wrapWidth, tabSize,
                    lineSpacing, pixelsPerPoint, fontSize, fontStyle))
        {
            // A hit renews the entry's lifetime.
            entry->lastUsedFrame = ModuleCurrentFrame();
            return entry;
        }
    }
    // Reached on a miss, so text that stays cached does not repeat the warning every frame.
    if (!font->IsDynamic() && (requestedSize != 0 || requestedStyle != 0))
        WarningString("Font size and style overrides are only supported for dynamic fonts.");

    CachedTextMesh* entry = new CachedTextMesh();
    entry->fontInstanceId = fontID;
    // The wildcard 9 is stored as 0, so a later request with anchor 0 and the same alignment can
    // find this entry.
    entry->anchor = anchor == 9 ? 0 : anchor;
    entry->alignment = alignment;
    entry->pixelCorrect = pixelCorrect;
    entry->wrapWidth = wrapWidth;
    entry->lineSpacing = lineSpacing;
    entry->tabSize = tabSize;
    entry->richText = richText;
    entry->fontSize = fontSize;
    entry->pixelsPerPoint = pixelsPerPoint;
    entry->fontStyle = fontStyle;
    entry->color = color;
    // A copy of its own: later searches compare against it when the caller's buffer may be gone.
    entry->text.assign(text, text + length);

    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    // Four vertices per character and four for the closing newline, exactly what Prepare needs to
    // keep the whole text: 10 characters make 44. The generator holds a reference to this array,
    // so it has to outlive the generator.
    vertices.resize_initialized(static_cast<size_t>(length) * 4 + 4);
    TextGeneratorSettings settings;
    settings.text = text;
    settings.textLength = length;
    settings.font = &font->GetCore();
    settings.color = color;
    settings.fontSize = fontSize;
    settings.maxWidth = wrapWidth;
    settings.maxHeight = FLT_MAX;
    settings.richText = richText;
    settings.fontStyle = fontStyle;
    settings.lineSpacing = lineSpacing;
    settings.pixelsPerPoint = pixelsPerPoint;
    settings.alignment = alignment;
    // The layout uses whole spaces, so 4.5 sets the same stops as 4, yet the two are cached apart
    // because the search compares the float.
    settings.tabSize = static_cast<int>(tabSize);
    settings.pixelCorrect = pixelCorrect;
    TextMeshGenerator generator(settings, vertices);
    generator.GetWritableIndices(0).reserve(static_cast<size_t>(length) * 6);
    generator.Prepare();
    // The result is not needed: with no height limit no line is dropped, and a split word is still
    // drawn.
    generator.Run();
    // Taken before FillMesh, which derives the mesh bounds from it.
    entry->rect = generator.TextRect();
    entry->mesh = CreateTextMesh();
    FillMesh(*entry->mesh, vertices, generator.GetVertexCount(), generator, entry->rect);
    entry->cursorPositions = generator.GetCursorPositions();
    entry->lastUsedFrame = ModuleCurrentFrame();
    // Added last, when the entry is complete. Should the font texture change during Prepare and
    // clear the cache, this entry is not in it yet and survives.
    Cache().push_back(entry);
    return entry;
}

Vector2f GetCachedMeshAnchorPoint(const CachedTextMesh& mesh, const Rectf& rect)
{
    // The text's height is passed but not its width: horizontal alignment is already in the
    // vertices, whose lines start, centre or end at x = 0.
    return GetAnchorPointRounded(mesh.anchor, mesh.rect.height, rect.x, rect.y, rect.width, rect.height, mesh.pixelCorrect);
}

Vector2f TextRenderingModule::GetCursorPosition(const CachedTextMesh& mesh, const Rectf& rect, int index)
{
    if (mesh.cursorPositions.empty())
        return GetCachedMeshAnchorPoint(mesh, rect);
    if (index < 0)
        index = 0;
    // The index counts UTF-16 units, markup included. The text's length itself is allowed and
    // means the cursor after the last character.
    index = std::min(index, static_cast<int>(mesh.text.size()));
    // Text beyond the generator's limit has no positions. 4 * 16383 + 4 = 65536 is the first value
    // over, so such an index falls back to 16382, the closing newline.
    if (4ll * index + 4 > 65535)
        index = kMaxGeneratorCharacters;
    // The positions actually stored have the last word.
    index = std::min(index, static_cast<int>(mesh.cursorPositions.size()) - 1);
    const Vector2f anchor = GetCachedMeshAnchorPoint(mesh, rect);
    const Vector2f& p = mesh.cursorPositions[static_cast<size_t>(index)];
    return Vector2f(p.x + anchor.x, p.y + anchor.y);
}

// A binary search in reading order, first by line and then by x within the line. It relies on
// positions running downwards by line and rightwards along it. The cursor nearest to the point
// wins: with positions at 0, 10 and 20 an x of 14 lies between the midpoints 5 and 15 and gives 1.
int TextRenderingModule::GetCursorIndexAtPosition(const CachedTextMesh& mesh, const Rectf& rect, const Vector2f& point)
{
    const int count = static_cast<int>(mesh.cursorPositions.size());
    if (count == 0)
        return 0;
    const Vector2f anchor = GetCachedMeshAnchorPoint(mesh, rect);
    Font* font = dynamic_pptr_cast<Font>(DereferenceInstanceID(mesh.fontInstanceId));
    // The height of one line, scaled as the layout scales it. If the font is gone it stays 0, and
    // the search then goes by y alone.
    float h = font ? font->GetLineSpacing() : 0.0f;
    if (font && mesh.fontSize != 0 && font->GetFontSize() != 0)
        h *= std::min(mesh.fontSize, static_cast<int>(kMaxFontSize)) / static_cast<float>(font->GetFontSize());
    if (mesh.pixelCorrect)
        h = std::floor(h + 0.5f);
    const float px = point.x - anchor.x;
    const float py = point.y - anchor.y;
    const dynamic_array<Vector2f>& p = mesh.cursorPositions;
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        // The point lies a full line height or more below this position's top, so the answer comes
        // later. With height 27 and top 0 that starts at y = 27.
        if (py - h >= p[mid].y)
        {
            lo = mid + 1;
            continue;
        }
        if (py < p[mid].y)
        {
            hi = mid - 1;
            continue;
        }
        const bool nextOnLine = mid + 1 < count && p[mid + 1].y == p[mid].y;
        // The last position on a line gets a far neighbour, so a click well to the right of the
        // text still lands at the end of that line.
        const float nextX = nextOnLine ? p[mid + 1].x : 10000.0f;
        if (px > (p[mid].x + nextX) / 2.0f)
        {
            lo = mid + 1;
            continue;
        }
        float previousX = 0.0f;
        // Likewise the first position of a later line gets a far neighbour on its left, so a point
        // before the line's start selects that start.
        if (lo + hi >= 2 && mid > 0)
            previousX = p[mid - 1].y == p[mid].y ? p[mid - 1].x : -10000.0f;
        else if (mid > 0)
            previousX = p[0].x;
        if (px >= (p[mid].x + previousX) / 2.0f)
            return mid;
        hi = mid - 1;
    }
    // No position claimed the point, for instance one in the gap between two lines: hi is the last
    // position before it. Above or left of all the text hi is -1, and the first position is
    // returned.
    return std::max(hi, 0);
}

// Each entry is destroyed before its pointer is popped. Entries that GetTextMesh returned earlier
// are invalid afterwards.
void TextRenderingModule::ClearTextMeshCache()
{
    std::vector<CachedTextMesh*>& cache = Cache();
    while (!cache.empty())
    {
        DestroyEntry(cache.back());
        cache.pop_back();
    }
}

int TextRenderingModule::GetCharacterIndexAtWidth(Font* font, const uint16_t* text, int length, int size, int style,
                                                  float width)
{
    // A null font gives -1.
    return font ? font->GetCore().GetCharacterIndexAtWidth(text, length, size, style, width) : -1;
}

void AgeTextMeshCache()
{
    if (s_Cache == nullptr)
        return;
    const int32_t frame = ModuleCurrentFrame();
    std::vector<CachedTextMesh*>& cache = *s_Cache;
    // Goes backwards, because erasing shifts the later entries down and would make a forward loop
    // skip one. The decrement inside the test lets the unsigned index stop cleanly at 0 and copes
    // with an empty cache.
    for (size_t i = cache.size(); i-- > 0;)
    {
        // An entry last used in frame 10 survives frame 15 and goes in frame 16.
        if (frame - cache[i]->lastUsedFrame > kCacheLifetimeFrames)
        {
            DestroyEntry(cache[i]);
            cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

size_t GetTextMeshCacheSize()
{
    return s_Cache ? s_Cache->size() : 0;
}

// Entries move down when older ones expire, so an index holds only until the next ageing or
// clearing. An index past the end gives null.
const CachedTextMesh* GetTextMeshCacheEntry(size_t index)
{
    return s_Cache && index < s_Cache->size() ? (*s_Cache)[index] : nullptr;
}

// ---------------------------------------------------------------- script generator
NativeTextGenerator::NativeTextGenerator()
    : vertices(kMemDynamicArray), characters(kMemDynamicArray), lines(kMemDynamicArray)
{
}

namespace
{
// Counts the UTF-8 bytes the text would take. The result is at least the number of UTF-16 units,
// as each unit adds 1 to 3 bytes and a surrogate pair adds 4 for two. An 'a' followed by U+00E9
// counts 1 + 2 = 3.
int Utf8Length(const uint16_t* text, int length)
{
    int bytes = 0;
    for (int i = 0; i < length; ++i)
    {
        const uint16_t c = text[i];
        // Units below 0x80 take one byte, below 0x800 two, and the rest three unless they open a
        // surrogate pair.
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length)
        {
            bytes += 4;
            // The second half of the pair is already counted in the four bytes.
            ++i;
        }
        else
            bytes += 3;
    }
    return bytes;
}

// A script's size times its scale factor, rounded down and capped; products
// that no int holds saturate (not a number gives 0).
int ScaledFontSize(int size, float scaleFactor)
{
    // Size 15 at scale 1.5 is 22.5 and becomes 22.
    return std::min(TruncateToInt32Saturated(std::floor(static_cast<float>(size) * scaleFactor)), static_cast<int>(kMaxFontSize));
}

struct PassResult
{
    bool fitted = false;
    Rectf rect;
    size_t vertexCount = 0;
};

// Lays the text out once at trialSize. Each pass overwrites the vertices, positions, advances and
// lines, so what remains afterwards belongs to the last pass; the error bits alone add up over the
// passes.
PassResult RunPass(NativeTextGenerator& out, const TextGenerationRequest& r, int baseSize, int trialSize, int alignment,
                   float maxWidth, float maxHeight, uint32_t& error, dynamic_array<Vector2f>& positions,
                   dynamic_array<float>& advances, dynamic_array<TextLineRecord>& lines)
{
    // The byte count is never below the character count, so the buffer does not shorten the text.
    // The surplus is cut off by the caller.
    out.vertices.resize_initialized(static_cast<size_t>(Utf8Length(r.text, r.length)) * 4 + 4);
    TextGeneratorSettings s;
    s.text = r.text;
    s.textLength = r.length;
    s.font = &r.font->GetCore();
    s.color = r.color;
    s.fontSize = baseSize;
    s.maxWidth = maxWidth;
    s.maxHeight = maxHeight;
    s.richText = r.richText;
    s.fontStyle = r.fontStyle;
    s.scaleFactor = r.scaleFactor;
    s.lineSpacing = r.lineSpacing;
    s.pixelsPerPoint = 1.0f;
    // The trial size reaches the generator as a ratio, so sizes set by markup shrink along with
    // the base: base 20 and trial 15 give 0.75, and a tag's size is scaled by 0.75 too. A base of
    // 0 leaves the font's own size in force.
    s.sizeRatio = baseSize != 0 ? static_cast<float>(trialSize) / static_cast<float>(baseSize) : 1.0f;
    s.alignment = alignment;
    s.tabSize = 4;
    s.pixelCorrect = true;
    s.keepOverflowingLines = r.keepOverflowingLines;
    s.alignToGlyphBounds = r.alignToGlyphBounds;
    TextMeshGenerator generator(s, out.vertices);
    generator.Prepare();
    PassResult result;
    result.fitted = generator.Run();
    result.rect = generator.TextRect();
    result.vertexCount = generator.GetVertexCount();
    error |= static_cast<uint32_t>(generator.GetErrorFlags());
    // Copied out, because the generator ends with this function.
    positions = generator.GetCursorPositions();
    advances = generator.GetAdvances();
    lines = generator.GetLines();
    return result;
}
} // namespace

bool PopulateTextGenerator(NativeTextGenerator& out, const TextGenerationRequest& r, uint32_t& error)
{
    error = 0;
    // Stays false until the whole result is in place, so an early return does not pass off older
    // data as new.
    out.generated = false;
    if (r.font == nullptr)
    {
        error = 4;
        return false;
    }
    int alignment = 0;
    // The anchors form three rows of three, and the column sets the alignment. An anchor outside 0
    // to 8 aligns left.
    if (r.anchor == 1 || r.anchor == 4 || r.anchor == 7)
        alignment = 1;
    else if (r.anchor == 2 || r.anchor == 5 || r.anchor == 8)
        alignment = 2;
    // The margin absorbs rounding: a line that adds up to 100.00005 still fits a box of 100.
    const float width = r.extents.x * r.scaleFactor + 0.0001f;
    const float height = r.extents.y * r.scaleFactor + 0.0001f;
    // An overflow of 1 lifts the limit in that direction, so no word wraps or no line is cut.
    const float maxWidth = r.horizontalOverflow == 1 ? FLT_MAX : width;
    const float maxHeight = r.verticalOverflow == 1 ? FLT_MAX : height;
    // With both directions free, size does not decide whether the text fits, so a search would
    // have nothing to go by.
    const bool bestFit = r.bestFit && !(r.horizontalOverflow == 1 && r.verticalOverflow == 1);
    int size = r.fontSize;
    // A font that is not dynamic keeps 0 here, and the generator then falls back on the font's
    // size.
    if (size == 0 && r.font->IsDynamic())
        size = r.font->GetFontSize();
    const int requested = ScaledFontSize(size, r.scaleFactor);
    // 64 bits: the search's steps stay exact for any sizes a script gives.
    int64_t low = ScaledFontSize(r.bestFitMinSize, r.scaleFactor);
    // The upper bound is taken from at least the minimum size, even if the caller's maximum is
    // smaller.
    int64_t high = ScaledFontSize(std::max(r.bestFitMinSize, r.bestFitMaxSize), r.scaleFactor);
    // std::clamp needs its bounds in order, hence the inner max.
    const int base = bestFit ? static_cast<int>(std::clamp<int64_t>(requested, low, std::max(low, high))) : requested;
    int trial = base;
    dynamic_array<Vector2f> positions(kMemDynamicArray);
    dynamic_array<float> advances(kMemDynamicArray);
    dynamic_array<TextLineRecord> lines(kMemDynamicArray);
    // The first pass uses the base size; without best fit it is the only one.
    PassResult pass = RunPass(out, r, base, trial, alignment, maxWidth, maxHeight, error, positions, advances, lines);
    // Looks for the largest size that fits. From 10 to 20 with 14 requested: 14 fits, 17 does not,
    // 15 fits, 16 does not, which leaves 15. The closing pass runs at that size, so the arrays
    // hold the chosen layout. If nothing fits, the minimum is laid out.
    while (bestFit && low < high)
    {
        if (pass.fitted)
            low = trial;
        else
            high = static_cast<int64_t>(trial) - 1;
        // Rounded up, so that low = trial makes progress. Rounded down, a range of 15 to 16 would
        // try 15 for ever.
        trial = static_cast<int>((low + high + 1) / 2);
        pass = RunPass(out, r, base, trial, alignment, maxWidth, maxHeight, error, positions, advances, lines);
    }
    out.fontSizeUsedForBestFit = trial;
    // A free direction may take its extent from the text instead of the box.
    const float W = r.horizontalOverflow == 1 && r.fitExtentsToText ? pass.rect.width : width;
    const float H = r.verticalOverflow == 1 && r.fitExtentsToText ? pass.rect.height : height;
    float ox = 0.0f;
    float oy = 0.0f;
    if (r.anchor >= 0 && r.anchor <= 8)
    {
        const int column = r.anchor % 3;
        const int row = r.anchor / 3;
        // Moves x = 0, which the layout made the left edge, centre or right edge of each line, to
        // the same place in the box.
        ox = column == 0 ? 0.0f : (column == 1 ? W / 2.0f : W);
        // Subtracting the rectangle's y accounts for text that does not start at 0. A text 40 high
        // from y = 0 in a box of 100 is moved by 0, 30 or 60 for the top, middle and bottom rows.
        oy = row == 0 ? -pass.rect.y : (row == 1 ? (H - pass.rect.height) / 2.0f - pass.rect.y : H - (pass.rect.y + pass.rect.height));
    }
    // Makes the pivot the origin and rounds to whole units: a box 200 wide with pivot 0.5 moves
    // left by 100.
    ox = std::floor(ox - r.pivot.x * W + 0.5f);
    // The pivot's y counts from the bottom while the offset is still y-down, hence 1 - y.
    oy = std::floor(oy - (1.0f - r.pivot.y) * H + 0.5f);
    for (UIVertex& v : out.vertices)
    {
        v.position.x += ox;
        // Layout is y-down and the output y-up, so the sign changes after the offset is added. The
        // cursors and line tops below get the same treatment and have to stay in step with this.
        v.position.y = -(v.position.y + oy);
    }
    // After truncation there are fewer positions than characters, so the output follows the
    // positions and not the request's length.
    out.characters.resize_uninitialized(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
    {
        out.characters[i].cursorPos = Vector2f(positions[i].x + ox, -(positions[i].y + oy));
        out.characters[i].charWidth = i < advances.size() ? advances[i] : 0.0f;
    }
    out.lines.resize_uninitialized(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        out.lines[i].startCharIdx = lines[i].firstCharIndex;
        out.lines[i].height = lines[i].height;
        out.lines[i].topY = -(lines[i].top + oy);
        out.lines[i].leading = lines[i].leading;
    }
    out.vertexCount = static_cast<int32_t>(std::min(pass.vertexCount, out.vertices.size()));
    // Drops the surplus from the byte-based buffer size; the closing newline's quad stays in the
    // count.
    out.vertices.resize_uninitialized(static_cast<size_t>(out.vertexCount));
    out.extentsWidth = W;
    out.extentsHeight = H;
    out.generated = true;
    return true;
}

// ---------------------------------------------------------------- lifecycle
namespace
{
// The module is null after cleanup, so a late call does nothing.
void ClearCacheCallback()
{
    if (s_Module)
        s_Module->ClearTextMeshCache();
}

// A font texture changed: glyph rectangles moved under every cached mesh.
void OnFontTextureChanged()
{
    // The uvs in the cached meshes point at the old places, so the meshes are discarded and built
    // again on the next request.
    ClearCacheCallback();
}

void EmptyModuleStep() {}
} // namespace

void TextRenderingModuleInitialize()
{
    // The module is created once; a repeated call keeps the existing one, and with it pointers
    // already handed out.
    if (s_Module == nullptr)
        s_Module = VELMO_NEW(TextRenderingModule, kMemFont);
    SetTextRenderingInterface(s_Module);
    GetPlayerLoopCallbacks().textRenderingUpdate = &AgeTextMeshCache;
    CallbackArray& cleanupBegin = GetEngineCallbacks().cleanupAllObjectsBegin;
    // Tested first, so that a repeated call does not register the callback twice.
    if (!cleanupBegin.IsRegistered(&ClearCacheCallback))
        cleanupBegin.Register(&ClearCacheCallback);
    GfxDeviceSetupCallbacks.Register(&RebuildAllDynamicFontTextures);
    GfxDeviceCleanupCallbacks.Register(&ClearCacheCallback);
    SetFontTextureChangedCallback(&OnFontTextureChanged);
    // The same channels as FillMesh writes; the two must change together.
    RegisterStaticMeshVertexFormat(s_TextVertexFormat, kTextMeshChannels);
}

void TextRenderingModuleCleanup()
{
    // The callbacks go first, so that none of them can reach the module while it is being deleted.
    GfxDeviceSetupCallbacks.Unregister(&RebuildAllDynamicFontTextures);
    GfxDeviceCleanupCallbacks.Unregister(&ClearCacheCallback);
    GetEngineCallbacks().cleanupAllObjectsBegin.Unregister(&ClearCacheCallback);
    // Cleared only if it is still this module's function; a handler installed by someone else
    // stays.
    if (GetPlayerLoopCallbacks().textRenderingUpdate == &AgeTextMeshCache)
        GetPlayerLoopCallbacks().textRenderingUpdate = nullptr;
    SetFontTextureChangedCallback(nullptr);
    if (s_Module)
    {
        // The entries have to be destroyed while the vector still exists, since deleting the
        // vector alone would leave their meshes behind.
        s_Module->ClearTextMeshCache();
        VELMO_DELETE(s_Module, kMemFont);
    }
    s_Module = nullptr;
    SetTextRenderingInterface(nullptr);
    // Must follow the clearing above, which goes through Cache() and would create a new vector if
    // this one were gone.
    delete s_Cache;
    s_Cache = nullptr;
    // Forgotten as well, so that after a new initialisation the default font is looked up afresh.
    s_DefaultFontID = 0;
}

// Only registers the functions; the work happens when the engine invokes these callbacks.
void RegisterTextRenderingModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&TextRenderingModuleInitialize);
    callbacks.cleanup.Register(&TextRenderingModuleCleanup);
    callbacks.reserved.Register(&EmptyModuleStep);
}

void RegisterTextRenderingClasses()
{
    Font::RegisterClass();
}
} // namespace TextRendering
