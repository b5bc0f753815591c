/*
 * Opens FreeType faces for fonts and turns characters into grey bitmaps with their metrics. A
 * glyph request tries one font name after another, and each name goes through the font's own face
 * map, the maps of its fallback fonts and then the system registry, which scans the files the
 * platform names and keeps hits and misses alike. Static variables hold the library, its memory
 * record, the registry, the fallback names and a bitmap for pixel conversion. InitializeFontSystem
 * has to run before a face can be opened; after CleanupFontSystem the library pointer is null, so
 * opening gives null and closing does nothing.
 */
#include "Runtime/TextRendering/FontFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "Platform/Fonts/SystemFonts.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Word.h"

namespace TextRendering
{
namespace
{
// An entry with an empty path stands for a font that was searched for and not found, so hits and
// misses share one map.
struct SystemFontEntry
{
    core::string path;
    int32_t index = 0;
};

struct SystemFontRegistry
{
    std::map<FontFaceKey, SystemFontEntry> fonts;
    // Files already walked by ScanFontFile, so that a second key leading to the same file does not
    // open all its faces again.
    std::set<core::string> scannedPaths;
};

// Null whenever no face can be opened. Cleanup clears it under the face list lock, so code that
// opens or closes faces tests it inside that lock.
FT_Library s_Library = nullptr;
// FreeType keeps a pointer to this record and frees through it, so it has to outlive the library.
FT_Memory s_Memory = nullptr;
// Says that start-up has run, even when it failed; whether the library is usable is told by
// s_Library alone.
bool s_LibraryCreated = false;
// One buffer reused by each glyph that needs conversion, so a later conversion overwrites the
// pixels of the one before.
FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapUsed = false;
SystemFontRegistry* s_Registry = nullptr;
dynamic_array<core::string>* s_FallbackNames = nullptr;

// The library's face list is shared: faces are opened on the main thread and
// closed wherever their font is deleted (the batch-delete thread), so opening
// and closing go under one lock. Closing the library closes every face it
// still has, so a face closed after it is left alone.
Mutex& FaceListMutex()
{
    static Mutex mutex;
    return mutex;
}

FT_Face OpenFace(const char* path, long index)
{
    Mutex::AutoLock lock(FaceListMutex());
    FT_Face face = nullptr;
    if (s_Library == nullptr || FT_New_Face(s_Library, path, index, &face) != 0)
        return nullptr;
    return face;
}

// FreeType reads from the caller's bytes for as long as the face is open and makes no copy, so
// they must stay in place until CloseFace. Index 0 means that only the first face of a collection
// is opened.
FT_Face OpenMemoryFace(const FT_Byte* bytes, FT_Long length)
{
    Mutex::AutoLock lock(FaceListMutex());
    FT_Face face = nullptr;
    if (s_Library == nullptr || FT_New_Memory_Face(s_Library, bytes, length, 0, &face) != 0)
        return nullptr;
    return face;
}

// Null is accepted because LoadSystemFace can store a null face in a font's map.
void CloseFace(FT_Face face)
{
    Mutex::AutoLock lock(FaceListMutex());
    if (face != nullptr && s_Library != nullptr)
        FT_Done_Face(face);
}


void* FontAlloc(FT_Memory, long size)
{
    return VELMO_MALLOC_ALIGNED(kMemFont, static_cast<size_t>(size), 16);
}

void FontFree(FT_Memory, void* block)
{
    VELMO_FREE(kMemFont, block);
}

// FreeType also passes the old size, which is not needed here; the alignment has to stay the 16
// that FontAlloc uses.
void* FontRealloc(FT_Memory, long, long newSize, void* block)
{
    return VELMO_REALLOC_ALIGNED(kMemFont, block, static_cast<size_t>(newSize), 16);
}

int StyleBitsOfFace(FT_Face face)
{
    int style = 0;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= kStyleBold;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= kStyleItalic;
    return style;
}

SystemFontRegistry& Registry()
{
    if (s_Registry == nullptr)
        s_Registry = VELMO_NEW(SystemFontRegistry, kMemFont);
    return *s_Registry;
}

// The emplace leaves an existing entry alone, so recording a miss cannot wipe out a font that was
// found.
void RememberMissing(const FontFaceKey& key)
{
    Registry().fonts.emplace(key, SystemFontEntry());
}

// Registers every scalable face of the file under its family and style.
void ScanFontFile(const core::string& path)
{
    SystemFontRegistry& registry = Registry();
    // The real count is known only once a face is open, so the loop starts with room for index 0.
    // For a collection of four, the first pass raises the count to 4 and the loop goes on to index
    // 3.
    long faceCount = 1;
    for (long i = 0; i < faceCount; ++i)
    {
        FT_Face face = OpenFace(path.c_str(), i);
        if (face == nullptr)
            break;
        faceCount = face->num_faces;
        if (face->family_name != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE))
        {
            FontFaceKey key{core::string(face->family_name), StyleBitsOfFace(face)};
            // The first face registered for a family and style wins; a later duplicate is ignored.
            registry.fonts.emplace(key, SystemFontEntry{path, static_cast<int32_t>(i)});
        }
        CloseFace(face);
    }
}

// The registry's answer for the key, asking the platform once.
SystemFontEntry LookUpSystemFont(const FontFaceKey& key)
{
    SystemFontRegistry& registry = Registry();
    auto found = registry.fonts.find(key);
    // This may be a remembered miss, so callers have to test the path for being empty.
    if (found != registry.fonts.end())
        return found->second;
    const FontDescription match =
        FindSystemFont(key.name, (key.style & kStyleBold) != 0, (key.style & kStyleItalic) ? kSystemFontTraitItalic : 0);
    if (match.filePath.empty())
    {
        RememberMissing(key);
        return SystemFontEntry();
    }
    const bool scanned = registry.scannedPaths.count(match.filePath) != 0;
    // The path is marked even if the scan registered nothing, so an unreadable file is tried once
    // and not on each lookup.
    if (!scanned)
    {
        ScanFontFile(match.filePath);
        registry.scannedPaths.insert(match.filePath);
    }
    if (key.name == match.familyName)
    {
        // Only a fresh scan can have added the key. If the file had been scanned earlier, the
        // search at the top would already have found it.
        if (!scanned)
        {
            auto entry = registry.fonts.find(key);
            if (entry != registry.fonts.end())
                return entry->second;
        }
        RememberMissing(key);
        return SystemFontEntry();
    }
    // The system matched another family: alias the key through it.
    FontFaceKey alias{match.familyName, (match.italic ? kStyleItalic : 0) | (match.bold ? kStyleBold : 0)};
    // The alias carries the style of the match, not the requested one. If a bold request is
    // answered with a plain font of another family, the plain entry of that family is looked up.
    auto aliased = registry.fonts.find(alias);
    if (aliased != registry.fonts.end() && !aliased->second.path.empty())
    {
        // Stored under the requested key as well, so the next request ends at the first search
        // without asking the platform.
        registry.fonts[key] = aliased->second;
        return aliased->second;
    }
    RememberMissing(alias);
    RememberMissing(key);
    return SystemFontEntry();
}

// Opens the registered file for this font and gives the face to the font's own map, from which
// CloseFontFaces later closes it.
FontFaceHandle LoadSystemFace(FontCore& core, const FontFaceKey& key)
{
    const SystemFontEntry entry = LookUpSystemFont(key);
    if (entry.path.empty() || s_Library == nullptr)
        return nullptr;
    FT_Face face = OpenFace(entry.path.c_str(), entry.index);
    // A null from a failed open is stored too, so FindFace answers later requests from the map and
    // does not retry the file.
    core.m_Faces[key] = face;
    return face;
}

FontFaceHandle FindFaceWithGlyph(FontCore& core, const FontFaceKey& key, uint16_t ch)
{
    FontFaceHandle face = FindFace(core, key);
    // Character index 0 is FreeType's answer for a character the face lacks.
    if (face != nullptr && FT_Get_Char_Index(face, ch) != 0)
        return face;
    // A plain face is better than none: RenderGlyph adds the missing weight or slant through its
    // transform.
    if (key.style != 0)
    {
        face = FindFace(core, FontFaceKey{key.name, 0});
        if (face != nullptr && FT_Get_Char_Index(face, ch) != 0)
            return face;
    }
    return nullptr;
}

// Removes the first occurrence of the word; true when it was there.
bool StripWord(core::string& name, const char* word)
{
    const size_t at = name.find(word);
    if (at == core::string::npos)
        return false;
    name.erase(at, strlen(word));
    return true;
}

// Takes ascent and line spacing from the face at the font's own size. A face without scalable
// units leaves both as they were.
void SetMetricsFromFace(FontCore& core, FT_Face face)
{
    // The clamp keeps a negative font size from turning into a huge unsigned one. A height of 0
    // tells FreeType to use the same value as the width.
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(std::max(core.GetOwner().GetFontSize(), 0)), 0);
    if (face->units_per_EM == 0 || face->size == nullptr)
        return;
    // Pixels per font unit. At 16 pixels per em and 2048 units this is 1/128, so an ascender of
    // 1854 units becomes about 14.5 pixels.
    const float perEM = static_cast<float>(face->size->metrics.y_ppem) / static_cast<float>(face->units_per_EM);
    core.m_Ascent = static_cast<float>(face->ascender) * perEM;
    core.GetOwner().SetLineSpacing(static_cast<float>(face->height) * perEM);
}

// Asks for the plain style only. The search can open a system face and leave it in the font's map.
FT_Face FirstFaceOf(FontCore& core, const dynamic_array<core::string>& names)
{
    for (const core::string& name : names)
        if (FT_Face face = FindFace(core, FontFaceKey{name, 0}))
            return face;
    return nullptr;
}
} // namespace

// Builds the library on a caller-supplied memory record, which is why it uses FT_New_Library. On
// failure both statics are null again, so IsFontSystemReady reports false and nothing is left to
// free.
int CreateFontLibrary()
{
    s_Memory = static_cast<FT_Memory>(VELMO_MALLOC_ALIGNED(kMemFont, sizeof(FT_MemoryRec_), 16));
    if (s_Memory == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return 7;
    }
    s_Memory->user = nullptr;
    s_Memory->alloc = &FontAlloc;
    s_Memory->free = &FontFree;
    s_Memory->realloc = &FontRealloc;
    const FT_Error error = FT_New_Library(s_Memory, &s_Library);
    if (error != 0)
    {
        VELMO_FREE(kMemFont, s_Memory);
        s_Memory = nullptr;
        s_Library = nullptr;
        return error;
    }
    // FT_New_Library starts with no modules. Without this step there would be no font drivers to
    // open a face and no rasteriser to render it.
    FT_Add_Default_Modules(s_Library);
    return 0;
}

void InitializeFontSystem()
{
    GetSystemFallbackFontNames();
    if (CreateFontLibrary() != 0)
        ErrorString("Could not initialize FreeType");
    s_LibraryCreated = true;
    TypeTreeReader::RegisterRenamedField("CharacterInfo", "width", "advance");
}

// The order matters. The conversion bitmap needs a live library to be freed, and the library frees
// its faces through the memory record, so that record goes after it. Every pointer is cleared, so
// a second call finds nothing to do.
void CleanupFontSystem()
{
    if (s_ConversionBitmapUsed && s_Library)
        FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
    s_ConversionBitmapUsed = false;
    {
        // A CloseFace on another thread either finishes before the library goes or finds the
        // pointer null afterwards.
        Mutex::AutoLock lock(FaceListMutex());
        if (s_LibraryCreated && s_Library)
            FT_Done_Library(s_Library);
        s_Library = nullptr;
    }
    if (s_Memory)
        VELMO_FREE(kMemFont, s_Memory);
    s_Memory = nullptr;
    s_LibraryCreated = false;
    if (s_Registry)
        VELMO_DELETE(s_Registry, kMemFont);
    s_Registry = nullptr;
    if (s_FallbackNames)
        VELMO_DELETE(s_FallbackNames, kMemFont);
    s_FallbackNames = nullptr;
}

bool IsFontSystemReady()
{
    return s_Library != nullptr;
}

// The order of the list is the order of the search: fixed names, then the platform's own, then one
// final name tried after all the others.
const dynamic_array<core::string>& GetSystemFallbackFontNames()
{
    if (s_FallbackNames == nullptr)
    {
        s_FallbackNames = VELMO_NEW(dynamic_array<core::string>, kMemFont, kMemFont);
        static const char* const kFixed[] = {"Arial",          "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif",
                                             "Microsoft YaHei", "Gulim",            "Malgun Gothic",  "MS Gothic",
                                             "Nirmala UI"};
        for (const char* name : kFixed)
            s_FallbackNames->push_back(core::string(name));
        // The platform's list ends with a null pointer, and a null list adds nothing.
        for (const char* const* platform = GetPlatformFallbackFontNames(); platform && *platform; ++platform)
            s_FallbackNames->push_back(core::string(*platform));
        s_FallbackNames->push_back(core::string("LastResort"));
    }
    return *s_FallbackNames;
}

int32_t GetFontLoadFlags(int renderingMode)
{
    switch (renderingMode)
    {
    case 0:
    case 3: return FT_LOAD_NO_HINTING;
    case 1: return FT_LOAD_DEFAULT;
    // The mono target also holds a render mode in bits 16 to 19, which RenderGlyph takes out
    // again. The other modes leave those bits zero, which means normal grey rendering.
    case 2: return FT_LOAD_TARGET_MONO;
    default:
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

// Opens the stored bytes if the font has no face yet, then fills in the vertical metrics if they
// are unset. A second call opens nothing new while the map has entries.
void LoadFacesFromFontData(FontCore& core)
{
    if (!core.m_FontData.empty() && core.m_Faces.empty() && s_Library != nullptr)
    {
        const FT_Byte* bytes = reinterpret_cast<const FT_Byte*>(core.m_FontData.data());
        const FT_Long length = static_cast<FT_Long>(core.m_FontData.size());
        FT_Face face = OpenMemoryFace(bytes, length);
        if (face == nullptr)
        {
            ErrorStringWithInstanceID("Failed to load font from memory", core.GetOwner().GetInstanceID());
        }
        else
        {
            core::string family(face->family_name ? face->family_name : "Unreadeable font name.");
            // The file's own family goes to the front, so a search by the first name reaches this
            // face before any system font.
            if (core.m_FontNames.empty() || core.m_FontNames[0] != family)
                core.m_FontNames.insert(core.m_FontNames.begin(), family);
            const int style = StyleBitsOfFace(face);
            core.m_Faces[FontFaceKey{family, style}] = face;
            // The plain key gets a face of its own because CloseFontFaces closes each map entry;
            // one pointer under two keys would be closed twice.
            if (style != 0)
            {
                // A plain-style search finds the styled file too.
                if (FT_Face plain = OpenMemoryFace(bytes, length))
                    core.m_Faces[FontFaceKey{family, 0}] = plain;
            }
        }
    }
    // A non-zero ascent counts as metrics already known, and these are kept.
    if (core.m_Ascent != 0.0f)
        return;
    FT_Face metrics = FirstFaceOf(core, core.m_FontNames);
    if (metrics == nullptr)
        metrics = FirstFaceOf(core, GetSystemFallbackFontNames());
    if (metrics != nullptr)
    {
        SetMetricsFromFace(core, metrics);
        return;
    }
    // With no usable face at all, the metrics are copied from the built-in font, unless this is
    // that font itself.
    Font* builtin = GetBuiltinDefaultFont();
    if (builtin != nullptr && &builtin->GetCore() != &core)
    {
        core.m_Ascent = builtin->GetAscent();
        core.GetOwner().SetLineSpacing(builtin->GetLineSpacing());
    }
}

bool ReadFontFamilyName(const void* bytes, size_t length, core::string& family)
{
    if (bytes == nullptr || length == 0)
        return false;
    FT_Face face = OpenMemoryFace(static_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(length));
    if (face == nullptr)
        return false;
    // The name belongs to the face, so it is taken before the face is closed.
    family = face->family_name ? face->family_name : "Unreadeable font name.";
    CloseFace(face);
    return true;
}

// Faces opened from m_FontData read those bytes, so this has to run before the data is released or
// replaced. Clearing the map also lets LoadFacesFromFontData open them afresh.
void CloseFontFaces(FontCore& core)
{
    for (auto& entry : core.m_Faces)
        CloseFace(entry.second);
    core.m_Faces.clear();
}

FontFaceHandle FindFace(FontCore& core, const FontFaceKey& key)
{
    auto own = core.m_Faces.find(key);
    if (own != core.m_Faces.end())
        return own->second;
    // Only faces already open in a fallback font are considered, and its own fallbacks are not
    // followed, so fonts that name each other cannot cause an endless search. A face found here
    // still belongs to the other font.
    for (const PPtr<Font>& fallback : core.m_FallbackFonts)
    {
        Font* font = fallback.Dereference();
        if (font == nullptr || &font->GetCore() == &core)
            continue;
        auto theirs = font->GetCore().m_Faces.find(key);
        if (theirs != font->GetCore().m_Faces.end())
            return theirs->second;
    }
    return LoadSystemFace(core, key);
}

// Tries each of the font's names as written, then with style words moved into the style bits, and
// after that the system fallback names.
FontFaceHandle FindFaceForCharacter(FontCore& core, int style, uint16_t ch)
{
    for (size_t i = 0; i < core.m_FontNames.size(); ++i)
    {
        const core::string name = core.m_FontNames[i];
        if (FontFaceHandle face = FindFaceWithGlyph(core, FontFaceKey{name, style}, ch))
            return face;
        core::string shortened = name;
        int shortenedStyle = style;
        // "Arial Bold Italic" asked for in plain style becomes "Arial" with both bits set, which
        // matches the way ScanFontFile registers faces by family and style.
        if (StripWord(shortened, " Bold"))
            shortenedStyle |= kStyleBold;
        if (StripWord(shortened, " Italic"))
            shortenedStyle |= kStyleItalic;
        if (FontFaceHandle face = FindFaceWithGlyph(core, FontFaceKey{shortened, shortenedStyle}, ch))
            return face;
    }
    for (const core::string& name : GetSystemFallbackFontNames())
        if (FontFaceHandle face = FindFaceWithGlyph(core, FontFaceKey{name, style}, ch))
            return face;
    return nullptr;
}

bool RenderGlyph(FontCore& core, uint16_t ch, int size, float scale, int style, RenderedGlyph& out)
{
    // Cleared first, so every early return leaves an empty record.
    out = RenderedGlyph();
    if (s_Library == nullptr || scale <= 0.0f)
        return false;
    if (size == 0)
        size = core.GetOwner().GetFontSize();
    // Sizes and scales from outside can make any size: rasterising a huge
    // glyph would take gigabytes, and past the 26.6 range (either sign) its
    // size cannot be given at all.
    const float pixels = static_cast<float>(size) * scale;
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well. Size 100 at scale 50 gives 5000 pixels and is refused too.
    if (!(pixels > 0.0f && pixels <= static_cast<float>(kMaxGlyphPixels)))
    {
        ErrorStringWithInstanceID(FormatString("A glyph of font '%s' at size %d and scale %g would be %g pixels; glyphs are made "
                                               "above 0 and up to %d pixels.",
                                               core.GetOwner().GetName(), size, scale, pixels, kMaxGlyphPixels)
                                      .c_str(),
                                  core.GetOwner().GetInstanceID());
        return false;
    }
    FT_Face face = FindFaceForCharacter(core, style, ch);
    if (face == nullptr)
    {
        Font* builtin = GetBuiltinDefaultFont();
        if (builtin != nullptr && &builtin->GetCore() != &core)
            face = FindFaceForCharacter(builtin->GetCore(), style, ch);
        if (face == nullptr)
            return false;
    }

    FT_Matrix matrix;
    // Widens by 0x14000 / 0x10000 = 1.25 to imitate bold, only if the face is not bold itself.
    matrix.xx = (style & kStyleBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD) ? 0x14000 : 0x10000;
    // A slant of 0x4000 / 0x10000 = 0.25 moves a point 16 pixels above the baseline 4 pixels to
    // the right.
    matrix.xy = (style & kStyleItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // The transform stays on the face until it is replaced, so it is set even when it is the
    // identity; otherwise an earlier slanted glyph would affect this one.
    FT_Set_Transform(face, &matrix, nullptr);
    // The size is in 1/64 points, and at 72 dpi a point is one pixel: size 16 at scale 2 gives
    // 2048, or 32 pixels.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(static_cast<float>(size) * scale * 64.0f), 72, 72);

    const FT_UInt glyph = FT_Get_Char_Index(face, ch);
    if (glyph == 0)
        return false;
    const int32_t loadFlags = GetFontLoadFlags(core.m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyph, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    // A glyph loaded from an embedded bitmap strike is already pixels; only other formats need
    // rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>((loadFlags >> 16) & 15)) != 0)
        return false;

    const FT_Bitmap* bitmap = &slot->bitmap;
    // Callers get one byte per pixel, while a mono bitmap packs eight pixels into a byte.
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!s_ConversionBitmapUsed)
        {
            FT_Bitmap_Init(&s_ConversionBitmap);
            s_ConversionBitmapUsed = true;
        }
        // Rows are padded to a multiple of 4 bytes, so a width of 13 gives a pitch of 16.
        if (FT_Bitmap_Convert(s_Library, bitmap, &s_ConversionBitmap, 4) != 0)
            return false;
        // Converted values run from 0 to num_grays - 1 and are stretched to 0-255. Two levels give
        // a factor of 255; four give 85, so 2 becomes 170. The test for more than one level avoids
        // a division by zero.
        if (s_ConversionBitmap.num_grays != 256 && s_ConversionBitmap.num_grays > 1)
        {
            // Only each row's pixels: the padding after them is left unwritten
            // by the conversion and may hold anything.
            const float factor = 255.0f / static_cast<float>(s_ConversionBitmap.num_grays - 1);
            const size_t pitch = static_cast<size_t>(std::abs(s_ConversionBitmap.pitch));
            for (size_t row = 0; row < s_ConversionBitmap.rows; ++row)
            {
                uint8_t* pixels = s_ConversionBitmap.buffer + row * pitch;
                for (size_t i = 0; i < s_ConversionBitmap.width; ++i)
                    pixels[i] = static_cast<uint8_t>(pixels[i] * factor);
            }
        }
        bitmap = &s_ConversionBitmap;
    }

    // Position and advance are divided by the scale to return to unscaled units, while width, rows
    // and pitch stay in bitmap pixels. At scale 2, a bitmap 20 pixels wide gives a rectangle 10
    // wide.
    const float k = 1.0f / scale;
    out.width = static_cast<int>(bitmap->width);
    out.rows = static_cast<int>(bitmap->rows);
    out.pitch = std::abs(bitmap->pitch);
    // FreeType measures the top upwards from the baseline and the rows run down from it, hence the
    // negative height.
    out.vert = Rectf(slot->bitmap_left * k, slot->bitmap_top * k, out.width * k, -out.rows * k);
    // The advance is in 1/64 pixels and is rounded to a whole unit: 1180 at scale 2 is about 9.2
    // and becomes 9.
    out.advance = std::floor(k * static_cast<float>(slot->metrics.horiAdvance) / 64.0f + 0.5f);
    // A space has no pixels but still succeeds with its advance. The buffer belongs to the face's
    // glyph slot or to the shared conversion bitmap, so the pixels have to be used before the next
    // glyph is rendered.
    out.bitmap = out.width * out.rows != 0 ? bitmap->buffer : nullptr;
    return true;
}
} // namespace TextRendering
