#pragma once
// Fonts of the overlay's text through FreeType. Font files are registered
// for the process under the face's PostScript name and the file's own name
// without extension; a font is then made by name at a point size.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class OverlayFont
{
public:
    struct Glyph
    {
        int width = 0, height = 0; // coverage bitmap, pixels
        int left = 0, top = 0;     // bitmap origin relative to the pen (top: above the baseline)
        double advance = 0;        // pixels
        std::vector<uint8_t> coverage;
    };

    // False with the reason when the file cannot be read or is no font.
    static bool RegisterFontFile(const std::string& path, std::string& error);
    static bool IsRegistered(const std::string& name);
    // Null when no font of the name is registered.
    static std::shared_ptr<OverlayFont> Named(const std::string& name, double pointSize);
    // The system's sans-serif font; null when the system has none.
    static std::shared_ptr<OverlayFont> System(double pointSize);

    ~OverlayFont();
    OverlayFont(const OverlayFont&) = delete;
    OverlayFont& operator=(const OverlayFont&) = delete;

    const std::string& name() const { return m_Name; }
    double pointSize() const { return m_PointSize; }
    // Points.
    double ascender() const;
    double descender() const; // negative below the baseline
    double lineHeight() const;
    double MeasureWidth(const std::string& utf8) const;
    // A glyph rendered for a pixel scale (cached); null for a code point the
    // face cannot render.
    const Glyph* GlyphFor(uint32_t codePoint, double scale) const;

private:
    struct Face;
    OverlayFont(std::shared_ptr<Face> face, const std::string& name, double pointSize);
    void UseScale(double scale) const;

    std::shared_ptr<Face> m_Face;
    std::string m_Name;
    double m_PointSize;
    mutable double m_Scale = 0;
    mutable std::map<uint32_t, Glyph> m_Glyphs;
};

// The next code point of UTF-8 text at 'pos' (advanced); U+FFFD for a bad byte.
uint32_t OverlayNextCodePoint(const std::string& text, size_t& pos);
