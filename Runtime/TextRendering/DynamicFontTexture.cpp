// The dynamic font texture: glyphs rasterised on demand are packed, one
// square cell at a time, into the font's single 8-bit texture; a full
// texture is grown from an estimate of the space the needed glyphs take,
// cleared and packed again, and every text user is told.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToInt.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/RichTextMarkup.h"
#include "Runtime/Utilities/Word.h"

namespace TextRendering
{
namespace
{
const int kAlpha8TextureFormat = 1;
const int kAlpha8UploadFormat = 61;
// Caps each texture side whatever the device allows, and also bounds the padded size of a single
// glyph.
const int kMaxDynamicTextureSize = 4096;

// Counts nested rebuild notifications: a text user told of a rebuild may request characters and
// cause another one.
int s_RebuildDepth = 0;

// The pixel size of the largest requested glyph, which sizes cells on
// growth; a product no int holds saturates.
int GlyphPixels(int maxSize, float scale)
{
    // Adding a half before the floor rounds to nearest: size 15 at scale 1.5 is 22.5 and gives 23.
    return TruncateToInt32Saturated(std::floor(static_cast<float>(maxSize) * scale + 0.5f));
}

int32_t CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFrameCount() : 0;
}

uint32_t NextPowerOfTwo(uint32_t v)
{
    // Zero gives 1 and 100 gives 128. The bound on p stops the doubling at the top bit; one more
    // shift would make p zero and the loop endless.
    uint32_t p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

int MaximumTextureSize()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int device = caps ? caps->maxTextureSize : kMaxDynamicTextureSize;
    return std::min(device, kMaxDynamicTextureSize);
}

// On these renderers a reset initialises the texture again even when its size and format already
// match.
bool DeviceRecreatesEveryReset()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return false;
    const int renderer = device->GetRenderer();
    return renderer == kGfxRendererMetal || renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}
} // namespace

int GetFontRebuildDepth()
{
    return s_RebuildDepth;
}

// Orders by character, then size, then style from high to low, then scale. Glyphs are packed in
// this order, so changing it changes the layout. Indices compare as unsigned, which puts negative
// ones last.
bool FontCore::RequestKeyLess::operator()(const RequestKey& a, const RequestKey& b) const
{
    if (a.index != b.index)
        return static_cast<uint32_t>(a.index) < static_cast<uint32_t>(b.index);
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return static_cast<uint32_t>(a.style) > static_cast<uint32_t>(b.style);
    return a.scale < b.scale;
}

// Without a device to upload to (the data tool, CPU-only runs) the glyphs go
// into the texture's own image, which is applied once per request.
bool FontCore::UsesImagePath() const
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}

Texture2D* FontCore::GetDynamicTexture() const
{
    return dynamic_pptr_cast<Texture2D>(m_Owner->GetFontTexture());
}

// Starts an empty cell whose only free corner is its origin. Rectangles and corners are relative
// to the current cell, so glyphs stored in earlier cells are not affected. The cursor must be set
// again because clearing the set invalidates it.
void FontCore::ResetPacking()
{
    m_PackedRects.clear();
    m_FreeCorners.clear();
    m_FreeCorners.insert(FreeCorner{0, 0});
    m_CornerCursor = m_FreeCorners.begin();
}

void FontCore::StoreGlyph(const uint8_t* pixels, int width, int height, int pitch, int x, int y)
{
    Texture2D* texture = GetDynamicTexture();
    if (texture == nullptr || pixels == nullptr || width <= 0 || height <= 0)
        return;
    // After a failed reset the recorded size can exceed the real texture:
    // the rows are clipped to what the texture has.
    const int realWidth = texture->GetWidth();
    const int realHeight = texture->GetHeight();
    // Only the right and bottom are clipped; a negative origin is rejected below, since the copy
    // always starts at the source's first pixel.
    const int clippedWidth = std::min(width, realWidth - x);
    const int clippedHeight = std::min(height, realHeight - y);
    if (x < 0 || y < 0 || clippedWidth <= 0 || clippedHeight <= 0)
        return;
    if (UsesImagePath())
    {
        SharedTextureData* data = texture->GetTextureData();
        if (data == nullptr || texture->GetDataFormat() != kAlpha8TextureFormat)
            return;
        uint8_t* image = GetSharedTextureLevel(*data, 0, 0);
        if (image == nullptr)
            return;
        for (int row = 0; row < clippedHeight; ++row)
            memcpy(image + static_cast<size_t>(y + row) * realWidth + x, pixels + static_cast<size_t>(row) * pitch,
                   static_cast<size_t>(clippedWidth));
        // Only the image has changed here; RequestCharacters applies it to the texture after the
        // last glyph, once for the whole request.
        m_TextureChanged = true;
        return;
    }
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    // AddCharacterToTexture has already removed row padding, so rows of full width can be uploaded
    // as they lie.
    if (clippedWidth == width)
    {
        device->UploadTextureSubData2D(texture->GetTextureID(), pixels, pitch * clippedHeight, 0, x, y, clippedWidth,
                                       clippedHeight, static_cast<GraphicsFormat>(kAlpha8UploadFormat));
        return;
    }
    // Rows cut on the right are no longer contiguous in the source: with width 10 clipped to 6,
    // four bytes must be skipped after each row, so the kept parts are copied together first.
    dynamic_array<uint8_t> tight(kMemTempAlloc);
    tight.resize_uninitialized(static_cast<size_t>(clippedWidth) * clippedHeight);
    for (int row = 0; row < clippedHeight; ++row)
        memcpy(tight.data() + static_cast<size_t>(row) * clippedWidth, pixels + static_cast<size_t>(row) * pitch,
               static_cast<size_t>(clippedWidth));
    device->UploadTextureSubData2D(texture->GetTextureID(), tight.data(), static_cast<int>(tight.size()), 0, x, y,
                                   clippedWidth, clippedHeight, static_cast<GraphicsFormat>(kAlpha8UploadFormat));
}

// Drops every glyph and leaves an empty texture of the recorded size, ready for packing from the
// first cell. Callers must request their glyphs again, because the old records are gone. Returns
// false when the size is over the limit or the texture is missing or cannot be initialised.
bool FontCore::ResetDynamicTexture()
{
    if (!IsDynamic())
        return true;
    const int maxSize = MaximumTextureSize();
    if (m_TextureWidth > static_cast<uint32_t>(maxSize) || m_TextureHeight > static_cast<uint32_t>(maxSize))
    {
        ErrorStringWithInstanceID(FormatString("Failed to update dynamic font (%s) texture; all the needed characters do not "
                                               "fit onto a single texture (max size %i). Try using less text or a smaller "
                                               "font size.",
                                               m_Owner->GetName(), maxSize)
                                      .c_str(),
                                  m_Owner->GetInstanceID());
        // Bringing the sides back to the limit lets a later request work from a legal size. This
        // exit leaves the texture, the glyph records and the packing state as they were.
        m_TextureWidth = m_TextureHeight = static_cast<uint32_t>(maxSize);
        return false;
    }
    // The records and the cache are emptied together: their texture coordinates describe a layout
    // that is about to vanish.
    m_CharacterRects.clear_dealloc();
    ClearCache();
    Texture2D* texture = GetDynamicTexture();
    if (texture == nullptr)
        return false;
    // The glyphs live in the texture's image on the image path, and on the
    // device alone otherwise: a texture reload must not replace them.
    const bool imagePath = UsesImagePath();
    if (imagePath)
        texture->SetIsReadable(true);
    else
        texture->SetIsUnreloadable(true);
    const int width = static_cast<int>(m_TextureWidth);
    const int height = static_cast<int>(m_TextureHeight);
    if (texture->GetWidth() != width || texture->GetHeight() != height || texture->GetDataFormat() != kAlpha8TextureFormat ||
        !texture->IsUploaded() || DeviceRecreatesEveryReset())
    {
        if (!texture->InitTexture(width, height, kAlpha8TextureFormat, 0, 1, -1, 0))
            return false;
        texture->Apply(false, false);
    }
    // The whole texture is zeroed even when it was kept, because packing writes only the glyphs'
    // own pixels and old ones would show through in the gaps and padding.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (imagePath)
    {
        SharedTextureData* data = texture->GetTextureData();
        if (uint8_t* image = data ? GetSharedTextureLevel(*data, 0, 0) : nullptr)
            memset(image, 0, bytes);
        texture->Apply(false, false);
    }
    else if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        // Small textures are cleared from the stack: 32 by 32 needs 1024 bytes and fits, while 64
        // by 64 needs 4096 and takes the temporary allocation.
        uint8_t small[1999];
        dynamic_array<uint8_t> large(kMemTempAlloc);
        uint8_t* zeros = small;
        if (bytes > sizeof(small))
        {
            large.resize_uninitialized(bytes);
            memset(large.data(), 0, bytes);
            zeros = large.data();
        }
        else
        {
            memset(small, 0, bytes);
        }
        device->UploadTextureSubData2D(texture->GetTextureID(), zeros, static_cast<int>(bytes), 0, 0, 0, width, height,
                                       static_cast<GraphicsFormat>(kAlpha8UploadFormat));
    }
    ResetPacking();
    m_CellIndex = 0;
    const int fontSize = m_Owner->GetFontSize();
    // The cell gets room for several glyphs a side: font size 16 asks for 128. An already larger
    // cell is kept, but no cell is wider than the texture.
    const uint32_t p = fontSize > 0 ? NextPowerOfTwo(static_cast<uint32_t>(fontSize) * 8u) : 0u;
    m_CellSize = std::min(m_TextureWidth, std::max(m_CellSize, p));
    return true;
}

// Changes only the recorded size, doubling the shorter side, or the height when both are equal:
// 256 by 256 becomes 256 by 512, then 512 by 512. The real texture and the packing follow in
// ResetDynamicTexture, which must run before more glyphs are added.
void FontCore::GrowDynamicTexture(int glyphPixels)
{
    if (m_TextureWidth < m_TextureHeight)
        m_TextureWidth *= 2;
    else
        m_TextureHeight *= 2;
    // The cell grows with the largest glyph: 24 pixels ask for 96, rounded up to 128. Without this
    // a glyph larger than the cell would fit nowhere, however large the texture became.
    const uint32_t p = glyphPixels > 0 ? NextPowerOfTwo(static_cast<uint32_t>(glyphPixels) * 4u) : 1u;
    m_CellSize = std::min(m_TextureWidth, std::max(m_CellSize, p));
}

bool FontCore::FitsAt(const PackedRect& r) const
{
    const int32_t cell = static_cast<int32_t>(m_CellSize);
    if (r.x < 0 || r.y < 0 || r.x + r.width > cell || r.y + r.height > cell)
        return false;
    // Rectangles are half-open, so neighbours that share an edge do not overlap: one at x 0 of
    // width 8 leaves x 8 free.
    for (const PackedRect& o : m_PackedRects)
        if (r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height && o.y < r.y + r.height)
            return false;
    return true;
}

// Tries the free corners from the cursor on, then once more from the first, then moves to the next
// cell. On success the corner is still in the set and the caller must erase it. Leaving a cell
// gives up whatever space it still had until the next reset.
bool FontCore::FindPlace(PackedRect& rect, std::set<FreeCorner>::iterator& corner)
{
    for (;;)
    {
        // A search that began at the first corner has seen them all; only then may the cell be
        // given up.
        const bool fromFirst = m_CornerCursor == m_FreeCorners.begin();
        for (auto it = m_CornerCursor; it != m_FreeCorners.end(); ++it)
        {
            rect.x = it->x;
            rect.y = it->y;
            if (FitsAt(rect))
            {
                corner = it;
                return true;
            }
        }
        if (!fromFirst)
        {
            m_CornerCursor = m_FreeCorners.begin();
            continue;
        }
        const uint64_t cellsAcross = m_CellSize ? m_TextureWidth / m_CellSize : 0;
        const uint64_t cellsDown = m_CellSize ? m_TextureHeight / m_CellSize : 0;
        // A 512 by 512 texture with cells of 128 has 16 cells, so index 15 is the last. A
        // rectangle larger than a cell fails in each remaining one and so ends here as well, which
        // makes the caller grow the texture.
        if (m_CellIndex + 1ull >= cellsAcross * cellsDown)
            return false;
        ++m_CellIndex;
        ResetPacking();
    }
}

// Renders one glyph, finds it a place, stores its pixels and records it. False means that it got
// no place: no record is made, though the search may have moved on to the last cell.
bool FontCore::AddCharacterToTexture(uint16_t ch, int size, int style, float scale)
{
    RenderedGlyph glyph;
    RenderGlyph(*this, ch, size, scale, static_cast<int>(style | m_DefaultStyle), glyph);

    // Wide glyphs are stored rotated so that cells fill with tall strips.
    const uint8_t* pixels = glyph.bitmap;
    int sw = glyph.width;
    int sh = glyph.rows;
    int pitch = glyph.pitch;
    bool flipped = false;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    if (pixels && glyph.width > glyph.rows)
    {
        const int w = glyph.width;
        const int h = glyph.rows;
        buffer.resize_uninitialized(static_cast<size_t>(w) * h);
        // Source column x becomes row w-1-x and source row y becomes column h-1-y. In a 3 by 2
        // glyph, pixel (0,0) lands at 2*2+1 = 5, the last byte. The record's flipped flag tells
        // users of the rotation.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                buffer[static_cast<size_t>(w - 1 - x) * h + (h - 1 - y)] = glyph.bitmap[static_cast<size_t>(y) * glyph.pitch + x];
        pixels = buffer.data();
        sw = h;
        sh = w;
        pitch = h;
        flipped = true;
    }
    else if (pixels && glyph.pitch > glyph.width)
    {
        // The bitmap's rows are padded; they are closed up because the upload is given no pitch.
        buffer.resize_uninitialized(static_cast<size_t>(glyph.width) * glyph.rows);
        for (int y = 0; y < glyph.rows; ++y)
            memcpy(buffer.data() + static_cast<size_t>(y) * glyph.width, glyph.bitmap + static_cast<size_t>(y) * glyph.pitch,
                   static_cast<size_t>(glyph.width));
        pixels = buffer.data();
        pitch = glyph.width;
    }

    const int pad = m_CharacterPadding;
    const int spacing = m_CharacterSpacing;
    // The stored padding and spacing can be any int: a glyph whose padded
    // rectangle is larger than the largest texture never fits (checked in
    // 64 bits), and the caller grows the texture until its reset reports it.
    const int64_t limit = kMaxDynamicTextureSize;
    const int64_t paddedWidth = int64_t{spacing} + sw + 2 * int64_t{pad};
    const int64_t paddedHeight = int64_t{spacing} + sh + 2 * int64_t{pad};
    if (pad < -limit || pad > limit || spacing < -limit || spacing > limit || paddedWidth > limit || paddedHeight > limit)
        return false;
    Rectf vert = glyph.vert;
    // Padding is counted in texels while the quad is in unscaled units, hence the division. With a
    // negative height the changes widen the quad on both sides: y 10 and height -8 with padding 1
    // become 11 and -10.
    const float padding = static_cast<float>(pad) / scale;
    vert.x -= padding;
    vert.y += padding;
    vert.width += 2.0f * padding;
    vert.height -= 2.0f * padding;

    // Padding counts on both sides but spacing only once, as the gap to the next glyph: a width of
    // 8 with padding 1 and spacing 1 takes 11.
    PackedRect rect{0, 0, spacing + sw + 2 * pad, spacing + sh + 2 * pad};
    std::set<FreeCorner>::iterator corner;
    if (!FindPlace(rect, corner))
        return false;
    // A free corner may lie away from its neighbours, so the rectangle slides left and then
    // towards y 0 until something blocks it, which closes gaps.
    while (rect.x > 0)
    {
        PackedRect moved = rect;
        --moved.x;
        if (!FitsAt(moved))
            break;
        rect = moved;
    }
    while (rect.y > 0)
    {
        PackedRect moved = rect;
        --moved.y;
        if (!FitsAt(moved))
            break;
        rect = moved;
    }
    m_PackedRects.push_back(rect);
    // The successor is taken before the erase, which invalidates only the erased iterator.
    // Searching on from there spares the next glyph the earlier corners, until FindPlace wraps
    // round.
    auto next = std::next(corner);
    m_FreeCorners.erase(corner);
    m_CornerCursor = next;
    const int32_t cell = static_cast<int32_t>(m_CellSize);
    // The free ends of the rectangle become new corners; one on the cell's edge could hold nothing
    // and is left out.
    if (rect.x + rect.width < cell)
        m_FreeCorners.insert(FreeCorner{rect.x + rect.width, rect.y});
    if (rect.y + rect.height < cell)
        m_FreeCorners.insert(FreeCorner{rect.x, rect.y + rect.height});

    // Cells run in rows across the texture: index 5 with cells of 128 in a width of 512 gives
    // offset 640, so the cell starts at x 128, y 128.
    const uint64_t cellOffset = static_cast<uint64_t>(m_CellIndex) * m_CellSize;
    const int X = rect.x + static_cast<int>(cellOffset % m_TextureWidth);
    const int Y = rect.y + static_cast<int>(m_CellSize * (cellOffset / m_TextureWidth));
    // A glyph without pixels stores nothing but still gets a place and a record, so its advance is
    // kept.
    if (pixels)
        StoreGlyph(pixels, sw, sh, pitch, X + pad, Y + pad);

    CharacterInfo record;
    // RequestCharacters adds the same offset to turn an index back into a character.
    record.index = static_cast<int32_t>(ch) - m_AsciiStartOffset;
    const float tw = static_cast<float>(m_TextureWidth);
    const float th = static_cast<float>(m_TextureHeight);
    // The rectangle starts at the far edge and has a negative height: Y 0, 10 rows and padding 1
    // in a height of 256 give 12/256 and -12/256. Padding is included, spacing is not. Being
    // fractions of the current size, the coordinates become invalid when the texture grows.
    record.uv = Rectf(X / tw, (Y + sh + 2 * pad) / th, (sw + 2 * pad) / tw, -(sh + 2 * pad) / th);
    record.vert = vert;
    record.advance = glyph.advance;
    record.size = size != 0 ? size : m_Owner->GetFontSize();
    record.style = style;
    record.scale = scale;
    record.lastUsedFrame = CurrentFrame();
    record.flipped = flipped;
    m_CharacterRects.push_back(record);
    InsertIntoCache(record);
    return true;
}

void FontCore::CollectRequestKeys(const uint16_t* chars, int count, int size, int style,
                                  const dynamic_array<FormatChange>* changes, float scale, RequestSet& keys, int& maxSize,
                                  double& sumSquares)
{
    TextFormatStack stack(style, 0xFFFFFFFFu, size, 0);
    // The characters this request already found in the texture, by size and
    // style (direct-mapped): a text repeats its characters, and a glyph's
    // stamp is the same however often this frame stamps it.
    struct Stamped
    {
        uint16_t character;
        bool used;
        int size, style;
    } stamped[64] = {};
    size_t next = 0;
    int i = 0;
    const int fontSize = m_Owner->GetFontSize();
    // The key's size and style, and where the next change starts: read
    // again only after changes.
    int nextStart = 0, keySize = 0, keyStyle = 0;
    auto takeFormat = [&] {
        // Without a further change the start is the largest int, so the loop does not look at the
        // changes again.
        nextStart = changes && next < changes->size() ? (*changes)[next].start : std::numeric_limits<int>::max();
        const TextFormat& top = stack.Top();
        keySize = std::min(top.size != 0 ? top.size : fontSize, static_cast<int>(kMaxFontSize));
        keyStyle = top.style;
    };
    takeFormat();
    while (i < count)
    {
        if (nextStart <= i)
        {
            while (changes && next < changes->size() && (*changes)[next].start <= i)
            {
                const FormatChange& change = (*changes)[next++];
                ApplyFormatChange(stack, change);
                // The change's own characters are markup and get no glyphs. Adjacent changes are
                // taken in one go: two of length 3 at 0 and 3 move i from 0 to 6.
                i += change.length;
            }
            takeFormat();
            if (i >= count)
                break;
        }
        const uint16_t c = chars[i];
        // A glyph already in the texture is only stamped as used this frame:
        // an overflow's estimate finds it again among this frame's glyphs.
        if (c >= 32)
        {
            // Characters 64 apart share a slot, such as 65 and 129. The later one replaces the
            // earlier, which costs only another lookup.
            Stamped& seen = stamped[c % 64];
            if (seen.used && seen.character == c && seen.size == keySize && seen.style == keyStyle)
            {
                ++i;
                continue;
            }
            if (HasCharacterInTexture(c, keySize, keyStyle, nullptr, scale))
            {
                seen = Stamped{c, true, keySize, keyStyle};
                ++i;
                continue;
            }
        }
        RequestKey key;
        key.index = ConvertToCharacterIndex(c);
        key.size = keySize;
        key.style = keyStyle;
        key.scale = scale;
        // Only a new key counts towards the sum, so repeated characters do not inflate the area
        // estimate.
        if (keys.insert(key).second)
        {
            maxSize = std::max(maxSize, key.size);
            sumSquares += static_cast<double>(key.size) * key.size;
        }
        ++i;
    }
}

// Widens the request by the glyphs already used this frame, since the coming reset wipes them and
// they must be packed again. The cache must still be filled here, so this has to run before
// ResetDynamicTexture.
void FontCore::EstimateAndGrow(RequestSet& keys, int& maxSize, double& sumSquares, float scale)
{
    const int32_t frame = CurrentFrame();
    double total = 0.0;
    for (const CharacterInfo& record : m_Cache)
    {
        // The total takes in unused glyphs too: it measures how densely the full texture was
        // packed, not what is needed next.
        total += static_cast<double>(record.size) * record.size;
        if (record.lastUsedFrame != frame)
            continue;
        RequestKey key{record.index, record.size, record.style, record.scale};
        if (keys.insert(key).second)
        {
            maxSize = std::max(maxSize, key.size);
            sumSquares += static_cast<double>(key.size) * key.size;
        }
    }
    GrowToArea(EstimateNeededTextureArea(total, m_TextureWidth, m_TextureHeight, sumSquares), maxSize, scale);
}

// Scales the needed squares by the density reached so far, plus a tenth. A hundred cached glyphs
// of size 16 in 256 by 256 give 25600/65536 = 0.390625; needing 51200 then gives 144179. With
// nothing cached a density of 2 is assumed.
uint64_t EstimateNeededTextureArea(double cachedSumSquares, uint32_t width, uint32_t height, double sumSquares)
{
    const double area = static_cast<double>(width) * height;
    const double density = cachedSumSquares > 0.0 ? cachedSumSquares / area : 2.0;
    return static_cast<uint64_t>(sumSquares / density * 1.1 + 0.5);
}

// May leave the size alone when the needed glyphs should fit once unused ones are dropped. A need
// of 144179 takes 256 by 256 through 256 by 512, which is 131072, to 512 by 512.
void FontCore::GrowToArea(uint64_t needed, int maxSize, float scale)
{
    const uint32_t limit = static_cast<uint32_t>(MaximumTextureSize());
    // Growing stops once a side passes the maximum: the reset then fails
    // with its message instead of the sides growing until they wrap.
    while (static_cast<uint64_t>(m_TextureWidth) * m_TextureHeight < needed && m_TextureWidth <= limit &&
           m_TextureHeight <= limit)
        GrowDynamicTexture(GlyphPixels(maxSize, scale));
}

// Makes sure that the texture holds the glyphs of the text. Collecting stamps those already there
// and gathers keys for the rest, which the loop packs, growing and starting over on overflow. A
// font that is not dynamic succeeds at once.
bool FontCore::RequestCharacters(const uint16_t* chars, int count, int size, int style,
                                 const dynamic_array<FormatChange>* changes, float scale)
{
    if (!IsDynamic())
        return true;
    // Glyph keys compare by scale: one that is no positive number would break
    // the cache's order.
    if (!(scale > 0.0f) || !std::isfinite(scale))
    {
        ErrorStringWithInstanceID(FormatString("Glyphs of font '%s' cannot be made at scale %g.", m_Owner->GetName(), scale).c_str(),
                                  m_Owner->GetInstanceID());
        return false;
    }
    // A texture that is missing, or that is no Texture2D, fails the request.
    if (GetDynamicTexture() == nullptr)
    {
        ResetDynamicTexture();
        return false;
    }
    RequestSet keys;
    int maxSize = 0;
    double sumSquares = 0.0;
    CollectRequestKeys(chars, count, size, style, changes, scale, keys, maxSize, sumSquares);

    bool rebuilt = false;
    bool overflowed = false;
    m_TextureChanged = false;
    // Each reset empties the texture, so packing starts again from the first key; the loop ends
    // after a pass in which every key found its place.
    for (bool pass = true; pass;)
    {
        pass = false;
        for (const RequestKey& key : keys)
        {
            const uint16_t ch = static_cast<uint16_t>((key.index + m_AsciiStartOffset) & 0xFFFF);
            if (ch < 32)
                continue;
            if (HasCharacterInTexture(ch, key.size, key.style, nullptr, scale))
                continue;
            if (AddCharacterToTexture(ch, key.size, key.style, scale))
            {
                m_TextureChanged = true;
                continue;
            }
            // The first overflow jumps to the estimated size. If that proves too small, each later
            // one doubles a single side.
            if (!overflowed)
            {
                overflowed = true;
                EstimateAndGrow(keys, maxSize, sumSquares, scale);
            }
            else
            {
                GrowDynamicTexture(GlyphPixels(maxSize, scale));
            }
            // This ends the growth for glyphs that can never fit: once a side passes the limit the
            // reset fails.
            if (!ResetDynamicTexture())
                return false;
            rebuilt = true;
            pass = true;
            break;
        }
    }
    if (m_TextureChanged && UsesImagePath())
        if (Texture2D* texture = GetDynamicTexture())
            texture->Apply(false, false);
    // Users are told only after the last pass, when the coordinates are final.
    if (rebuilt)
    {
        ++s_RebuildDepth;
        m_Owner->NotifyFontTextureChanged();
        --s_RebuildDepth;
        // Nested rebuilds skip the callback, so it runs once, after the outermost notification has
        // returned.
        if (s_RebuildDepth == 0)
            m_Owner->InvokeTextureRebuiltCallback();
    }
    return true;
}

void RebuildAllDynamicFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Font>(), fonts);
    // The fonts are only emptied here; their glyphs come back as text users request them. All
    // resets finish before the notification, so no user rebuilds against a font that is still to
    // be emptied.
    for (Object* object : fonts)
    {
        Font* font = static_cast<Font*>(object);
        if (font->IsDynamic())
            font->GetCore().ResetDynamicTexture();
    }
    // One notification for every font, dynamic ones or not: the callback
    // clears and rebuilds the text users of all of them.
    NotifyFontTextureUsers();
}
} // namespace TextRendering
