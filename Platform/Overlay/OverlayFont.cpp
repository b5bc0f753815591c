/*
 * Loads font files through FreeType and hands out metrics and rendered glyphs. RegisterFontFile
 * keeps a file's bytes in a process-wide map, and Named opens a face of its own over those shared
 * bytes for each font. A font has one current scale: metrics and measuring switch it to 1, drawing
 * switches it to the pixel scale, and each change empties the glyph cache. A pointer from GlyphFor
 * therefore lasts only until the font is used at another scale.
 */
#include "Platform/Overlay/OverlayFont.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Platform/Fonts/SystemFonts.h"

namespace
{
// Set up once on first use. A failure is remembered as null, which callers check.
FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

// FreeType does not copy the memory a face is opened on, so the bytes are shared and must outlive
// each face.
struct FontFile
{
    std::shared_ptr<std::vector<uint8_t>> bytes;
};

std::map<std::string, FontFile>& Registered()
{
    static std::map<std::string, FontFile> fonts;
    return fonts;
}

// "/fonts/Sans.Bold.ttf" gives "Sans.Bold": only the last extension goes.
std::string FileStem(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
} // namespace

struct OverlayFont::Face
{
    std::shared_ptr<std::vector<uint8_t>> bytes;
    FT_Face face = nullptr;
    // The destructor body runs before the members are released, so the face closes while its bytes
    // still exist.
    ~Face()
    {
        if (face != nullptr)
            FT_Done_Face(face);
    }
};

// Requires pos < text.size(). For the bytes E2 82 AC, extra is 2 and the mask 0x0F leaves 2;
// adding six bits from each following byte gives 0x82, then 0x20AC.
uint32_t OverlayNextCodePoint(const std::string& text, size_t& pos)
{
    const unsigned char c = (unsigned char)text[pos++];
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return 0xFFFD;
    uint32_t code = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i)
    {
        // The offending byte is not consumed, so C3 41 gives U+FFFD and then "A".
        if (pos >= text.size() || ((unsigned char)text[pos] & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | ((unsigned char)text[pos++] & 0x3F);
    }
    return code;
}

bool OverlayFont::RegisterFontFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "the file " + path + " cannot be read";
        return false;
    }
    std::ostringstream data;
    data << in.rdbuf();
    const std::string text = data.str();
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    FT_Face face = nullptr;
    if (Library() == nullptr || bytes->empty() ||
        FT_New_Memory_Face(Library(), bytes->data(), (FT_Long)bytes->size(), 0, &face) != 0)
    {
        error = "the file " + path + " is not a font";
        return false;
    }
    // The name belongs to the face, so it is used before the face is closed.
    const char* postScript = FT_Get_Postscript_Name(face);
    if (postScript != nullptr)
        Registered()[postScript] = FontFile{bytes};
    FT_Done_Face(face);
    Registered()[FileStem(path)] = FontFile{bytes};
    return true;
}

bool OverlayFont::IsRegistered(const std::string& name)
{
    return Registered().count(name) != 0;
}

std::shared_ptr<OverlayFont> OverlayFont::Named(const std::string& name, double pointSize)
{
    auto found = Registered().find(name);
    if (found == Registered().end() || pointSize <= 0 || Library() == nullptr)
        return nullptr;
    // Size is a setting of the face, so fonts cannot share one.
    auto face = std::make_shared<Face>();
    face->bytes = found->second.bytes;
    if (FT_New_Memory_Face(Library(), face->bytes->data(), (FT_Long)face->bytes->size(), 0, &face->face) != 0)
        return nullptr;
    std::shared_ptr<OverlayFont> font(new OverlayFont(face, name, pointSize));
    font->UseScale(1.0);
    return font;
}

std::shared_ptr<OverlayFont> OverlayFont::System(double pointSize)
{
    // Looked up once per process; an empty result is remembered too.
    static std::string path = [] {
        SystemFontMatch match;
        return MatchSystemFont("DejaVu Sans", 0, match) ? std::string(match.filePath.c_str()) : std::string();
    }();
    static const std::string kSystemName = "OverlaySystemSans";
    if (path.empty())
        return nullptr;
    if (!IsRegistered(kSystemName))
    {
        std::string error;
        if (!RegisterFontFile(path, error))
            return nullptr;
        Registered()[kSystemName] = Registered()[FileStem(path)];
    }
    return Named(kSystemName, pointSize);
}

OverlayFont::OverlayFont(std::shared_ptr<Face> face, const std::string& name, double pointSize)
    : m_Face(std::move(face)), m_Name(name), m_PointSize(pointSize)
{
}

OverlayFont::~OverlayFont() = default;

// The size is in 64ths of a point, and at 72 dpi a point is a pixel: 13 points at scale 2 give
// 1664, or 26 pixels. Cached glyphs belong to the old size and must go.
void OverlayFont::UseScale(double scale) const
{
    if (scale == m_Scale)
        return;
    m_Scale = scale;
    m_Glyphs.clear();
    FT_Set_Char_Size(m_Face->face, 0, (FT_F26Dot6)std::lround(m_PointSize * scale * 64.0), 72, 72);
}

double OverlayFont::ascender() const
{
    UseScale(1.0);
    return m_Face->face->size->metrics.ascender / 64.0;
}

double OverlayFont::descender() const
{
    UseScale(1.0);
    return m_Face->face->size->metrics.descender / 64.0;
}

double OverlayFont::lineHeight() const
{
    UseScale(1.0);
    return m_Face->face->size->metrics.height / 64.0;
}

// Sums the advances without kerning, as OverlayDrawTextLine does when it places glyphs.
double OverlayFont::MeasureWidth(const std::string& utf8) const
{
    double width = 0;
    for (size_t pos = 0; pos < utf8.size();)
        if (const Glyph* glyph = GlyphFor(OverlayNextCodePoint(utf8, pos), 1.0))
            width += glyph->advance;
    return width;
}

const OverlayFont::Glyph* OverlayFont::GlyphFor(uint32_t codePoint, double scale) const
{
    UseScale(scale);
    auto found = m_Glyphs.find(codePoint);
    if (found != m_Glyphs.end())
        return &found->second;
    FT_Face face = m_Face->face;
    // A character the face lacks gives index 0, the face's own missing-glyph shape, so null comes
    // back only when loading or rendering fails.
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    Glyph glyph;
    glyph.width = (int)slot->bitmap.width;
    glyph.height = (int)slot->bitmap.rows;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = slot->advance.x / 64.0;
    // The slot is reused by the next load, so the pixels are copied out. Rows are read by pitch,
    // which can exceed the width.
    glyph.coverage.resize((size_t)glyph.width * glyph.height);
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.coverage[(size_t)y * glyph.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    // Map entries stay in place when others are added, so earlier pointers hold while the scale
    // stays the same.
    return &m_Glyphs.emplace(codePoint, std::move(glyph)).first->second;
}
