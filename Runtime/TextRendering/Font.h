#pragma once
// The font asset: either a fixed table of glyph rectangles on a prepared
// texture (a bitmap font) or, for a dynamic font, the bytes of a font file
// whose glyphs are rasterised on demand into a texture the font owns. Every
// text user asks it per character where the glyph lies in the texture,
// where its quad lies relative to the pen and how far the pen advances.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/TextRendering/RichTextMarkup.h"

class Material;
class Texture;
class Texture2D;

struct FT_FaceRec_;
typedef FT_FaceRec_* FontFaceHandle;

namespace TextRendering
{
class Font;

// Style bits of text everywhere.
enum
{
    kStyleBold = 1,
    kStyleItalic = 2
};

// Bits a query ORs into its optional flags word.
enum
{
    kFontFlagSizeIgnored = 1,
    kFontFlagStyleIgnored = 2
};

enum
{
    kDynamicFontConvertCase = -2,
    kMaxFontSize = 500
};

struct CharacterInfo
{
    int32_t index = -1;
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The cache order: index (unsigned) up, size up, style (unsigned) down,
// scale up. Inline: every glyph lookup's binary search compares with it.
inline bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return static_cast<uint32_t>(a.index) < static_cast<uint32_t>(b.index);
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return static_cast<uint32_t>(a.style) > static_cast<uint32_t>(b.style);
    return a.scale < b.scale;
}

struct KerningPair
{
    uint16_t first = 0;
    uint16_t second = 0;
    float offset = 0.0f;

    static const char* GetTypeString() { return "pair"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct FontFaceKey
{
    core::string name;
    int32_t style = 0;
    bool operator<(const FontFaceKey& other) const;
};

// One glyph from the rasteriser; the bitmap stays valid until the next call.
struct RenderedGlyph
{
    const uint8_t* bitmap = nullptr;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    Rectf vert;
    float advance = 0.0f;
};

struct PackedRect
{
    int32_t x, y, width, height;
};

struct FreeCorner
{
    int32_t x, y;
    bool operator<(const FreeCorner& o) const { return x + y != o.x + o.y ? x + y < o.x + o.y : x < o.x; }
};

// Everything of a font beside its four own fields: stored values, the
// character cache, the dynamic texture's packing state and the faces.
class FontCore
{
public:
    explicit FontCore(Font* owner);
    ~FontCore();
    FontCore(const FontCore&) = delete;
    FontCore& operator=(const FontCore&) = delete;

    Font& GetOwner() const { return *m_Owner; }
    bool IsDynamic() const { return m_ConvertCase == kDynamicFontConvertCase; }

    int ConvertToCharacterIndex(uint16_t ch) const;
    // The cached record of the key, or null (stamping nothing).
    const CharacterInfo* FindCharacter(uint16_t ch, int size, int style, int* flags, float scale) const;
    void GetCharacterRenderInfo(uint16_t ch, int size, int style, int* flags, float scale, Rectf& vert, Rectf& uv,
                                bool& flipped) const;
    bool HasCharacterInTexture(uint16_t ch, int size, int style, int* flags, float scale);
    bool HasCharacter(uint16_t ch);
    float GetCharacterAdvance(uint16_t ch, int size, int style, int* flags, float scale) const;
    int GetCharacterIndexAtWidth(const uint16_t* text, int length, int size, int style, float width);
    // The kerning offset of the pair, or false when the font has none.
    bool GetKerning(uint16_t first, uint16_t second, float& offset) const;

    // The dynamic texture.
    bool RequestCharacters(const uint16_t* chars, int count, int size, int style, const dynamic_array<FormatChange>* changes,
                           float scale);
    bool AddCharacterToTexture(uint16_t ch, int size, int style, float scale);
    bool ResetDynamicTexture();
    void GrowDynamicTexture(int glyphPixels);
    // Grows one side at a time until the area reaches needed or a side
    // passes the maximum texture size.
    void GrowToArea(uint64_t needed, int maxSize, float scale);

    void BuildCache();
    void ClearCache()
    {
        m_Cache.clear();
        ++m_CacheVersion;
    }
    size_t GetCacheSize() const { return m_Cache.size(); }
    const std::vector<CharacterInfo>& GetCache() const { return m_Cache; }

    // Stored values (the serialized names).
    dynamic_array<KerningPair> m_KerningValues;
    float m_Tracking;
    int32_t m_CharacterSpacing;
    int32_t m_CharacterPadding;
    int32_t m_AsciiStartOffset;
    bool m_UseLegacyBoundsCalculation;
    int32_t m_ConvertCase;
    float m_PixelScale;
    dynamic_array<CharacterInfo> m_CharacterRects;
    dynamic_array<char> m_FontData;
    dynamic_array<core::string> m_FontNames;
    dynamic_array<PPtr<Font>> m_FallbackFonts;
    uint32_t m_DefaultStyle;
    float m_Ascent;
    float m_Descent;
    int32_t m_FontRenderingMode;

    // Packing state of the dynamic texture.
    std::vector<PackedRect> m_PackedRects;
    std::set<FreeCorner> m_FreeCorners;
    std::set<FreeCorner>::iterator m_CornerCursor;
    uint32_t m_TextureWidth;
    uint32_t m_TextureHeight;
    uint32_t m_CellIndex;
    uint32_t m_CellSize;

    // Faces opened for this font; a null handle is a file that failed.
    std::map<FontFaceKey, FontFaceHandle> m_Faces;

private:
    struct RequestKey
    {
        int32_t index;
        int32_t size;
        int32_t style;
        float scale;
    };
    struct RequestKeyLess
    {
        bool operator()(const RequestKey& a, const RequestKey& b) const;
    };
    typedef std::set<RequestKey, RequestKeyLess> RequestSet;

    int NormalisedSize(int size) const;
    CharacterInfo MakeKey(uint16_t ch, int size, int style, int* flags, float scale) const;
    CharacterInfo* FindCached(const CharacterInfo& key);
    void InsertIntoCache(const CharacterInfo& record);
    void ResetPacking();
    bool FitsAt(const PackedRect& rect) const;
    bool FindPlace(PackedRect& rect, std::set<FreeCorner>::iterator& corner);
    void StoreGlyph(const uint8_t* pixels, int width, int height, int pitch, int x, int y);
    bool UsesImagePath() const;
    Texture2D* GetDynamicTexture() const;
    void CollectRequestKeys(const uint16_t* chars, int count, int size, int style, const dynamic_array<FormatChange>* changes,
                            float scale, RequestSet& keys, int& maxSize, double& sumSquares);
    void EstimateAndGrow(RequestSet& keys, int& maxSize, double& sumSquares, float scale);

    Font* m_Owner;
    std::vector<CharacterInfo> m_Cache;
    // The positions of recent lookups by key hash, valid while the cache
    // keeps the version they were taken at (every glyph of a layout is looked
    // up at least twice).
    struct LookupMemo
    {
        uint32_t version = 0;
        uint32_t position = 0;
    };
    enum { kLookupMemoSize = 256 };
    LookupMemo m_LookupMemo[kLookupMemoSize];
    uint32_t m_CacheVersion = 1;
    bool m_TextureChanged;
};

class Font : public NamedObject
{
    DECLARE_OBJECT_CLASS(Font, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Font(MemLabelId label, ObjectCreationMode mode);
    ~Font() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    FontCore& GetCore() { return *m_Core; }
    const FontCore& GetCore() const { return *m_Core; }

    bool IsDynamic() const { return m_Core->IsDynamic(); }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    float GetAscent() const { return m_Core->m_Ascent; }
    float GetDescent() const { return m_Core->m_Descent; }
    Material* GetMaterial() const;
    int32_t GetMaterialInstanceID() const { return m_DefaultMaterial.GetInstanceID(); }
    void SetMaterial(Material* material);
    void SetTexture(Texture* texture);
    int32_t GetStoredTextureID() const { return m_Texture.GetInstanceID(); }

    // m_Texture when it resolves, else the default material's "_MainTex",
    // else none.
    Texture* GetFontTexture() const;
    int32_t GetFontTextureInstanceID() const;

    // Glyph rectangles may have moved: the text module's caches are cleared
    // and every text mesh is made again.
    void NotifyFontTextureChanged();
    // The managed "Font.InvokeTextureRebuilt_Internal" with this font's
    // wrapper, when the managed class is loaded.
    void InvokeTextureRebuiltCallback();

    bool RequestCharacters(const uint16_t* chars, int count, int size, int style, const dynamic_array<FormatChange>* changes,
                           float scale)
    {
        return m_Core->RequestCharacters(chars, count, size, style, changes, scale);
    }

private:
    template<class TransferFunction>
    void TransferGridFields(TransferFunction& transfer);

    float m_LineSpacing;
    int32_t m_FontSize;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    FontCore* m_Core;
};

// The area the requested glyphs need at the density of the cached ones
// (2.0 per pixel without any).
uint64_t EstimateNeededTextureArea(double cachedSumSquares, uint32_t width, uint32_t height, double sumSquares);

// Resets every dynamic font's texture (results ignored), then notifies the
// text users once.
void RebuildAllDynamicFontTextures();

// What every font's NotifyFontTextureChanged runs: the text users' caches
// are cleared and their meshes made again.
void NotifyFontTextureUsers();

// The hooks the text module fills: the generator cache clear and the text
// mesh rebuild a font texture change runs.
typedef void (*FontTextureChangedCallback)();
void SetFontTextureChangedCallback(FontTextureChangedCallback callback);

// The built-in "Arial.ttf" font of the resources, or null.
Font* GetBuiltinDefaultFont();

// The nesting depth of rebuild notifications (0 outside any).
int GetFontRebuildDepth();

void RegisterFontClass();
} // namespace TextRendering
