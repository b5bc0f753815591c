/*
 * Answers, per character, where a font's glyph lies in its texture and how far the pen advances,
 * and turns the stored font into the sorted cache those answers come from. Font::Transfer reads
 * the stored values, then AwakeAfterLoad rescales grid data, builds the cache and, for a dynamic
 * font, loads the faces and resets the texture. A query goes through MakeKey, which bends it to
 * what a fixed table can hold, and then FindCached, a small memo in front of a binary search. The
 * memo trusts its positions only while m_CacheVersion stands still, so a change to the cache has
 * to raise it. Texture changes reach the text users through one shared callback and the managed
 * side through a scripting call.
 */
#include "Runtime/TextRendering/Font.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/Utilities/Word.h"

namespace TextRendering
{
TypeRecord Font::s_TypeRecord;

namespace
{
// Resolved again by each start of the name table.
FastPropertyName s_MainTexName("_MainTex");

// A rectangle as the font stores it ("Rectf").
struct StoredRect
{
    // Bound by reference, so reading through this short-lived wrapper writes straight into the
    // record's own rectangle.
    Rectf& r;
    static const char* GetTypeString() { return "Rectf"; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 4 * sizeof(float); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};

// Holds references for the same reason as StoredRect: KerningPair keeps three flat fields, while
// the stored form nests the two characters in a pair of their own.
struct UInt16Pair
{
    uint16_t& first;
    uint16_t& second;
    static const char* GetTypeString() { return "pair"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// One entry of the old per-character kerning list of grid fonts.
struct GridKerning
{
    // The character code before m_AsciiStartOffset is taken off; TransferGridFields subtracts it
    // when matching.
    int32_t first = 0;
    // An advance in cell widths, where 1.0 is a full cell; AwakeAfterLoad turns it into pixels.
    float second = 0.0f;
    static const char* GetTypeString() { return "pair"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// A vector whose stream alignment after the elements belongs to its
// "Array" node, as the stored form has it (stored type trees mark it there).
template<class T>
struct ArrayAlignedVector
{
    dynamic_array<T>& data;
    static const char* GetTypeString() { return "vector"; }
    static bool MightContainPPtr() { return SerializeTraits<T>::MightContainPPtr(); }
    // An empty array still stores its element count, so that is the least a vector can take.
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(SInt32); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

// Lets the element type be deduced. The result only refers to the array, which must outlive it.
template<class T>
ArrayAlignedVector<T> AlignedArray(dynamic_array<T>& data)
{
    return ArrayAlignedVector<T>{data};
}

// Grid data larger than this is refused: the counts come from the file.
const int64_t kMaxGridRecords = 65536;

// Null until SetFontTextureChangedCallback is called; a change is then reported to nobody.
FontTextureChangedCallback s_TextureChangedCallback = nullptr;
// Kept as an ID rather than a pointer, so each use resolves it again and a font that has gone is
// noticed. 0 means not found yet.
int32_t s_BuiltinFontID = 0;

// Without a time manager the frame counts as 0, so glyphs can be stamped before it exists.
int32_t FontCurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFrameCount() : 0;
}
} // namespace

// ---------------------------------------------------------------- records
template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Stored unsigned but held signed: -1 is written as 4294967295 and comes back as -1, the value
    // BuildCache replaces with the record's position.
    uint32_t storedIndex = static_cast<uint32_t>(index);
    transfer.Transfer(storedIndex, "index");
    index = static_cast<int32_t>(storedIndex);
    StoredRect uvRect{uv};
    transfer.Transfer(uvRect, "uv");
    StoredRect vertRect{vert};
    transfer.Transfer(vertRect, "vert");
    // Size, style and scale are not part of the stored record. They keep their defaults, and
    // BuildCache puts the font's size in place of a 0.
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    // Older records had no advance of their own: the quad's width served.
    if (transfer.IsReading() && !transfer.IsCurrentVersion())
        advance = vert.width;
}

template<class TransferFunction>
void KerningPair::Transfer(TransferFunction& transfer)
{
    UInt16Pair pair{first, second};
    // The stored form is a map entry: the character pair is the key under "first" and the offset
    // is the value under "second".
    transfer.Transfer(pair, "first");
    transfer.Transfer(offset, "second");
}

bool FontFaceKey::operator<(const FontFaceKey& other) const
{
    // Compares the names once and falls back to the style only when they are equal, which gives
    // m_Faces one entry per name and style.
    const int c = name.compare(other.name);
    if (c != 0)
        return c < 0;
    return style < other.style;
}

// ---------------------------------------------------------------- FontCore
FontCore::FontCore(Font* owner)
    : m_KerningValues(kMemFont),
      m_Tracking(1.0f),
      m_CharacterSpacing(0),
      m_CharacterPadding(1),
      m_AsciiStartOffset(0),
      m_UseLegacyBoundsCalculation(false),
      m_ConvertCase(0),
      m_PixelScale(0.1f),
      m_CharacterRects(kMemFont),
      m_FontData(kMemFont),
      m_FontNames(kMemFont),
      m_FallbackFonts(kMemFont),
      m_DefaultStyle(0),
      m_Ascent(0.0f),
      m_Descent(0.0f),
      m_FontRenderingMode(0),
      m_TextureWidth(256),
      m_TextureHeight(256),
      m_CellIndex(0),
      m_CellSize(1),
      m_Owner(owner),
      m_TextureChanged(false)
{
    ResetPacking();
}

FontCore::~FontCore()
{
    // Faces opened from memory read m_FontData in place: they go first.
    CloseFontFaces(*this);
}

int FontCore::ConvertToCharacterIndex(uint16_t ch) const
{
    // Mode 1 folds a-z to upper case and mode 2 folds A-Z to lower case, for tables that hold one
    // case only. With mode 1 and a start offset of 32, 'a' (97) becomes 65 and then index 33. Any
    // other mode, the dynamic one included, only subtracts the offset.
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        int low = static_cast<int8_t>(ch & 0xFF);
        if (m_ConvertCase == 2 && low >= 'A' && low <= 'Z')
            low += 'a' - 'A';
        else if (m_ConvertCase == 1 && low >= 'a' && low <= 'z')
            low -= 'a' - 'A';
        return low - m_AsciiStartOffset;
    }
    return static_cast<int>(ch) - m_AsciiStartOffset;
}

int FontCore::NormalisedSize(int size) const
{
    // 0 asks for the font's own size. The cap is applied afterwards, so it also limits that size;
    // there is no lower bound.
    if (size == 0)
        size = m_Owner->GetFontSize();
    return std::min(size, static_cast<int>(kMaxFontSize));
}

// Fills just the four fields CharacterKeyLess compares. Bits are only added to the flags word,
// never cleared, so one word can gather the result of many queries; the caller has to zero it
// first. The flags pointer may be null.
CharacterInfo FontCore::MakeKey(uint16_t ch, int size, int style, int* flags, float scale) const
{
    CharacterInfo key;
    key.index = ConvertToCharacterIndex(ch);
    key.size = NormalisedSize(size);
    key.style = style;
    key.scale = scale;
    if (!IsDynamic())
    {
        // A fixed table is made for one scale: a query at another pixel
        // density still finds it.
        key.scale = 1.0f;
        // Another size is ignored, as the flag reports: the table answers at
        // its own size (its records carry it) instead of finding nothing.
        if (key.size != m_Owner->GetFontSize())
        {
            key.size = m_Owner->GetFontSize();
            if (flags)
                *flags |= kFontFlagSizeIgnored;
        }
        if (key.style != 0)
        {
            key.style = 0;
            if (flags)
                *flags |= kFontFlagStyleIgnored;
        }
    }
    return key;
}

CharacterInfo* FontCore::FindCached(const CharacterInfo& key)
{
    // The mask works because kLookupMemoSize is a power of two. Index 65 at size 16 and style 0
    // gives 2015 + 112 = 2127, which lands in slot 79. The scale is left out of the hash, so one
    // glyph at two scales shares a slot.
    LookupMemo& memo = m_LookupMemo[(static_cast<uint32_t>(key.index) * 31u + static_cast<uint32_t>(key.size) * 7u +
                                     static_cast<uint32_t>(key.style)) & (kLookupMemoSize - 1)];
    // Slots start at version 0 and the cache at 1, so an unused slot never matches. A slot taken
    // before the last insertion or clear is ignored, as its position may now belong to another
    // record.
    if (memo.version == m_CacheVersion && memo.position < m_Cache.size())
    {
        CharacterInfo& hit = m_Cache[memo.position];
        // Different keys can hash to the same slot, so the whole key is compared. The scale has to
        // match exactly, as it does in the cache order.
        if (hit.index == key.index && hit.size == key.size && hit.style == key.style && hit.scale == key.scale)
            return &hit;
    }
    auto it = std::lower_bound(m_Cache.begin(), m_Cache.end(), key,
                               [](const CharacterInfo& a, const CharacterInfo& b) { return CharacterKeyLess(a, b); });
    // The search gives the first record not less than the key; if the key is not less than it
    // either, the two are equal. A miss leaves the memo as it was.
    if (it == m_Cache.end() || CharacterKeyLess(key, *it))
        return nullptr;
    memo.version = m_CacheVersion;
    memo.position = static_cast<uint32_t>(it - m_Cache.begin());
    return &*it;
}

const CharacterInfo* FontCore::FindCharacter(uint16_t ch, int size, int style, int* flags, float scale) const
{
    // The cast is needed because a lookup updates the memo, so even a const query writes to the
    // font. The record itself is handed out as const.
    return const_cast<FontCore*>(this)->FindCached(MakeKey(ch, size, style, flags, scale));
}

void FontCore::InsertIntoCache(const CharacterInfo& record)
{
    auto it = std::lower_bound(m_Cache.begin(), m_Cache.end(), record, CharacterKeyLess);
    // The first record of a key wins: a duplicate is dropped and, as nothing moved, the version
    // stays.
    if (it != m_Cache.end() && !CharacterKeyLess(record, *it))
        return;
    // Insertion shifts later records and may reallocate the vector, so pointers returned by
    // FindCached or FindCharacter must not be kept across it. Raising the version drops the memo's
    // positions for the same reason.
    m_Cache.insert(it, record);
    ++m_CacheVersion;
}

void FontCore::BuildCache()
{
    ClearCache();
    m_Cache.reserve(m_CharacterRects.size());
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        // A reference, so the values filled in below also stay in m_CharacterRects. A later build
        // after SetFontSize therefore finds sizes already set and keeps them.
        CharacterInfo& record = m_CharacterRects[i];
        // A record without an index stands for its place in the table: the third one gets index 2.
        if (record.index == -1)
            record.index = static_cast<int32_t>(i);
        if (record.size == 0)
            record.size = m_Owner->GetFontSize();
        InsertIntoCache(record);
    }
}

void FontCore::GetCharacterRenderInfo(uint16_t ch, int size, int style, int* flags, float scale, Rectf& vert, Rectf& uv,
                                      bool& flipped) const
{
    const CharacterInfo* info = FindCharacter(ch, size, style, flags, scale);
    if (info == nullptr)
    {
        // A miss overwrites all three outputs, so values left from an earlier glyph cannot be
        // taken for this one.
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
}

bool FontCore::HasCharacterInTexture(uint16_t ch, int size, int style, int* flags, float scale)
{
    CharacterInfo* info = FindCached(MakeKey(ch, size, style, flags, scale));
    if (info == nullptr)
        return false;
    // Only a hit is stamped. The const queries go through FindCharacter and leave the frame alone.
    info->lastUsedFrame = FontCurrentFrame();
    return true;
}

bool FontCore::HasCharacter(uint16_t ch)
{
    // A dynamic font makes glyphs on demand, so every code from 32 up counts as present without
    // asking the faces. A fixed font is searched at its own size and plain style, and a hit there
    // is stamped as used.
    if (IsDynamic())
        return ch >= 32;
    return HasCharacterInTexture(ch, 0, 0, nullptr, 1.0f);
}

float FontCore::GetCharacterAdvance(uint16_t ch, int size, int style, int* flags, float scale) const
{
    const CharacterInfo* info = FindCharacter(ch, size, style, flags, scale);
    // Tracking is a factor, not an added distance. A missing glyph gives 0, which
    // GetCharacterIndexAtWidth takes as its sign of absence.
    return info ? info->advance * m_Tracking : 0.0f;
}

int FontCore::GetCharacterIndexAtWidth(const uint16_t* text, int length, int size, int style, float width)
{
    // The glyphs are made at the size and style they are measured at: a
    // dynamic font made only at its own size would report every character of
    // another size as missing.
    RequestCharacters(text, length, size, style, nullptr, 1.0f);
    // Counts the leading characters that fit. With advances of 10 each and a width of 25 the sums
    // run 10, 20, 30, so the result is 2; a sum equal to the width still fits. If all of them fit,
    // the result is the length, and for empty text it is 0.
    float sum = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const float advance = GetCharacterAdvance(text[i], size, style, nullptr, 1.0f);
        // One character without an advance makes the whole measurement fail instead of being
        // skipped.
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return length;
}

bool FontCore::GetKerning(uint16_t first, uint16_t second, float& offset) const
{
    KerningPair key;
    key.first = first;
    key.second = second;
    auto less = [](const KerningPair& a, const KerningPair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    };
    // Relies on Font::Transfer having sorted the pairs by this same order. The pair is
    // directional: (A, V) does not answer for (V, A).
    auto it = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), key, less);
    // On a miss the caller's offset is left untouched, so it may be read only after a true result.
    if (it == m_KerningValues.end() || it->first != first || it->second != second)
        return false;
    offset = it->offset;
    return true;
}

// ---------------------------------------------------------------- Font
namespace
{
// The stored float truncated toward zero; damaged values (NaN, infinities,
// beyond the int range) cannot be converted and read as 0.
int32_t StoredFontSizeToInt(float size)
{
    // Written as a negated range test because NaN fails both comparisons and so lands here too.
    // The upper bound is 2 to the power 31, as a float cannot hold the largest int exactly.
    if (!(size > -2147483648.0f && size < 2147483648.0f))
        return 0;
    return static_cast<int32_t>(size);
}
} // namespace

void Font::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Font>("Font", "TextRendering", 128, 0);
    desc.init.module = "TextRendering";
    desc.initCallback = &InitializeFontSystem;
    desc.cleanupCallback = &CleanupFontSystem;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterFontClass()
{
    Font::RegisterClass();
}

Font::Font(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_LineSpacing(0.1f), m_FontSize(0), m_Core(nullptr)
{
    // The core keeps this pointer to ask for the font size. m_Core is still null while the core's
    // constructor runs, so nothing called from there may go through the font back to its core.
    m_Core = VELMO_NEW(FontCore, label, this);
}

Font::~Font()
{
    VELMO_DELETE(m_Core, GetMemoryLabel());
}

void Font::Reset()
{
    // Only the values set below return to their defaults; glyph records, cache, kerning and font
    // data stay. Setting m_ConvertCase to 0 also means the font no longer counts as dynamic.
    NamedObject::Reset();
    m_Core->m_Tracking = 1.0f;
    m_Core->m_AsciiStartOffset = 0;
    m_Core->m_ConvertCase = 0;
    m_LineSpacing = 0.1f;
}

Material* Font::GetMaterial() const
{
    return m_DefaultMaterial.Dereference();
}

void Font::SetMaterial(Material* material)
{
    m_DefaultMaterial = PPtr<Material>(material);
}

void Font::SetTexture(Texture* texture)
{
    // Only the reference changes here; the text users are not notified.
    m_Texture = PPtr<Texture>(texture);
}

Texture* Font::GetFontTexture() const
{
    if (Texture* texture = m_Texture.Dereference())
        return texture;
    if (Material* material = m_DefaultMaterial.Dereference())
    {
        return material->GetTexture(s_MainTexName.index);
    }
    return nullptr;
}

int32_t Font::GetFontTextureInstanceID() const
{
    Texture* texture = GetFontTexture();
    // 0 stands for no texture.
    return texture ? texture->GetInstanceID() : 0;
}

// Turns the old grid description, a column count and a row count, into ordinary glyph records. It
// runs only when reading version 3 or older, after m_AsciiStartOffset, m_CharacterRects and
// m_PixelScale, because it uses or changes all three.
template<class TransferFunction>
void Font::TransferGridFields(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t countX = 0;
    int32_t countY = 0;
    dynamic_array<GridKerning> kerning(kMemTempAlloc);
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    transfer.Transfer(kerning, "m_PerCharacterKerning");
    // Multiplied in 64 bits: 65536 by 65536 would overflow 32 bits and could slip past the limit.
    const int64_t count = static_cast<int64_t>(countX) * countY;
    if (countX <= 0 || countY <= 0 || count > kMaxGridRecords)
    {
        ErrorStringWithInstanceID(FormatString("Font grid of %d x %d characters is refused (at most %d records)", countX,
                                               countY, static_cast<int>(kMaxGridRecords))
                                      .c_str(),
                                  GetInstanceID());
        // By now every grid field has been read, so the stream stands at the right place for the
        // fields that follow and the rest of the font still loads.
        return;
    }
    // A negative scale marks grid data that is not yet in pixels and carries the column count,
    // since the texture may only be looked up in AwakeAfterLoad. 16 columns are kept as -16.
    m_Core->m_PixelScale = -static_cast<float>(countX);
    m_Core->m_CharacterRects.reserve(m_Core->m_CharacterRects.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        CharacterInfo record;
        record.index = i;
        // The record limit keeps both numbers within 16 bits: even a grid of 65536 by 1 has 65535
        // as its last column.
        const uint16_t column = static_cast<uint16_t>(i % countX);
        const uint16_t row = static_cast<uint16_t>(i / countX);
        // Row 0 gets the highest y. In a grid of 16 by 8, record 17 is column 1, row 1: x is
        // 0.0625, y is 1 - 0.125 - 0.125 = 0.75, and the size is 0.0625 by 0.125.
        record.uv = Rectf(column / static_cast<float>(countX), 1.0f - row / static_cast<float>(countY) - 1.0f / countY,
                          1.0f / countX, 1.0f / countY);
        record.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        record.advance = 1.0f;
        // With a start offset of 32, an entry for character 65 sets the advance of record 33. The
        // loop does not stop at a match, so the last entry for a character wins.
        for (size_t k = 0; k < kerning.size(); ++k)
            if (kerning[k].first - m_Core->m_AsciiStartOffset == i)
                record.advance = kerning[k].second;
        m_Core->m_CharacterRects.push_back(record);
    }
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    FontCore& core = *m_Core;
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    // Version 1 stored the spacing without its base of 1.0, so a stored 0.1 becomes 1.1.
    if (transfer.IsReading() && transfer.IsOldVersion(1))
        m_LineSpacing += 1.0f;
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // Stored as a float, held as a whole number.
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kHideInEditorMask);
    // The local value is copied back only when reading, so writing a font never alters its size.
    if (transfer.IsReading())
        m_FontSize = StoredFontSizeToInt(fontSize);
    transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(core.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(core.m_Tracking, "m_Tracking");
    transfer.Transfer(core.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(core.m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(core.m_ConvertCase, "m_ConvertCase");
    // A dynamic font's glyphs are made at run time and never stored.
    dynamic_array<CharacterInfo> dropped(kMemTempAlloc);
    // m_ConvertCase has to be transferred before this, as IsDynamic() depends on it. For a dynamic
    // font, writing stores an empty list, and reading still consumes stored records to keep the
    // stream in step, then discards them.
    auto rects = AlignedArray(core.IsDynamic() ? dropped : core.m_CharacterRects);
    transfer.Transfer(rects, "m_CharacterRects");
    transfer.TransferWithTypeString(core.m_KerningValues, "m_KerningValues", "map", kHideInEditorMask);
    transfer.Transfer(core.m_PixelScale, "m_PixelScale", kHideInEditorMask);
    transfer.Align();
    auto fontData = AlignedArray(core.m_FontData);
    transfer.Transfer(fontData, "m_FontData", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(core.m_Ascent, "m_Ascent", kHideInEditorMask);
    // Versions up to 4 hold no descent, so it is derived from the two values read before: an
    // ascent of 14 and a line spacing of 18 give -4. Trying to read the field would find nothing
    // of its own there.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(4))
        core.m_Descent = core.m_Ascent - m_LineSpacing;
    else
        transfer.Transfer(core.m_Descent, "m_Descent", kHideInEditorMask);
    transfer.Transfer(core.m_DefaultStyle, "m_DefaultStyle", kHideInEditorMask);
    auto fontNames = AlignedArray(core.m_FontNames);
    transfer.Transfer(fontNames, "m_FontNames", kHideInEditorMask);
    auto fallbackFonts = AlignedArray(core.m_FallbackFonts);
    transfer.Transfer(fallbackFonts, "m_FallbackFonts", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(core.m_FontRenderingMode, "m_FontRenderingMode");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        TransferGridFields(transfer);
    transfer.Transfer(core.m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation", kHideInEditorMask);
    if (transfer.IsReading())
    {
        // The generator's binary search needs the pairs in order, once each.
        auto less = [](const KerningPair& a, const KerningPair& b) {
            return a.first != b.first ? a.first < b.first : a.second < b.second;
        };
        // The stable sort keeps equal pairs in stored order and unique keeps the first of each
        // run, so the first stored offset of a duplicate pair is the one GetKerning returns.
        std::stable_sort(core.m_KerningValues.begin(), core.m_KerningValues.end(), less);
        auto same = [](const KerningPair& a, const KerningPair& b) { return a.first == b.first && a.second == b.second; };
        // unique moves the kept pairs to the front; the resize only cuts off the leftover tail and
        // adds no elements.
        core.m_KerningValues.resize_uninitialized(
            static_cast<size_t>(std::unique(core.m_KerningValues.begin(), core.m_KerningValues.end(), same) -
                                core.m_KerningValues.begin()));
    }
}

void Font::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeAfterLoad(mode);
    FontCore& core = *m_Core;
    // The scale is positive after this block, so a second awake skips it. That matters because the
    // advances and the line spacing are divided in place and would otherwise grow again.
    if (core.m_PixelScale < 0.0f)
    {
        // Grid data: unit rectangles become pixels of the texture's width.
        Texture* texture = GetFontTexture();
        float scale = 1.0f;
        // 16 columns on a texture 256 wide give 16 / 256 = 0.0625, so a quad becomes 16 by -16
        // pixels and an advance of 1 becomes 16. Without a usable texture the scale stays 1 and
        // the unit values remain.
        if (texture && texture->GetWidth() > 0)
            scale = -core.m_PixelScale / static_cast<float>(texture->GetWidth());
        core.m_PixelScale = scale;
        for (CharacterInfo& record : core.m_CharacterRects)
        {
            record.vert = Rectf(0.0f, 0.0f, 1.0f / scale, -1.0f / scale);
            record.advance /= scale;
        }
        m_LineSpacing /= scale;
    }
    // Has to follow the rescaling, because the cache holds copies of the records.
    core.BuildCache();
    if (core.IsDynamic())
    {
        if (core.m_FontNames.empty())
        {
            ErrorStringWithInstanceID("Font does not contain font names!", GetInstanceID());
            // Leaves the list with at least one name before the faces are loaded.
            core.m_FontNames.push_back(core::string("Arial"));
        }
        LoadFacesFromFontData(core);
        core.ResetDynamicTexture();
        // Bit 0 of the mode suppresses both this callback and the notification below; the cache,
        // faces and texture are still prepared.
        if ((mode & 1) == 0)
            InvokeTextureRebuiltCallback();
    }
    if ((mode & 1) == 0)
        NotifyFontTextureChanged();
}

void Font::NotifyFontTextureChanged()
{
    // Nothing of this font is passed on, so one font's change makes the text users refresh for all
    // fonts.
    NotifyFontTextureUsers();
}

void NotifyFontTextureUsers()
{
    if (s_TextureChangedCallback)
        s_TextureChangedCallback();
}

void Font::InvokeTextureRebuiltCallback()
{
    // Until the managed text module is loaded there is no callback to run.
    static const char kAssembly[] = "VelmoEngine.TextRenderingModule.dll";
    if (GetMonoManager() == nullptr || FindScriptingAssemblyImage(kAssembly) == nullptr)
        return;
    TextRenderingModuleScriptingClasses* classes = GetTextRenderingModuleScriptingClasses();
    if (classes == nullptr || classes->font_InvokeTextureRebuilt_Internal == nullptr)
        return;
    // The managed method is called with the font's wrapper as its argument, so without a wrapper
    // the call is silently dropped, as it is for the missing pieces above.
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(this);
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(classes->font_InvokeTextureRebuilt_Internal);
    invocation.AddObject(wrapper);
    invocation.logContext = GetInstanceID();
    invocation.Invoke();
}

void SetFontTextureChangedCallback(FontTextureChangedCallback callback)
{
    // There is a single slot: a new callback replaces the earlier one, and null turns notification
    // off.
    s_TextureChangedCallback = callback;
}

Font* GetBuiltinDefaultFont()
{
    // Falls through to the resource lookup when the ID is still 0 or no longer resolves to a font.
    if (Font* font = dynamic_pptr_cast<Font>(DereferenceInstanceID(s_BuiltinFontID)))
        return font;
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    // Nothing is remembered on this path, so a call made too early does not stop a later one from
    // finding the font.
    if (resources == nullptr || !resources->IsInitialized())
        return nullptr;
    Font* font = dynamic_pptr_cast<Font>(resources->GetResource(TypeOf<Font>(), "Arial.ttf"));
    // A failed lookup stores 0, which makes the next call search again.
    s_BuiltinFontID = font ? font->GetInstanceID() : 0;
    return font;
}

IMPLEMENT_OBJECT_SERIALIZE(Font);
} // namespace TextRendering
