#pragma once
// The data tool's font writer: a dynamic font from a TrueType or OpenType
// file, with the glyph texture and material it draws through.
//
//   "font": {"file": "Face.ttf"}      a file beside the description, or an
//                                     installed font ("/usr/share/fonts/...")
//           "size": 16                the font size (1 to 500)
//           "renderingMode": 0        0 smooth unhinted, 1 hinted, 2 mono,
//                                     3 OS default
//           "padding": 1  "spacing": 0  pixels around and between glyphs
//           "names": ["Family"]       the font names; the face's family
//                                     when left out
//           "fallbacks": [{"pathID": N}]  fonts searched after this one
//
// The bytes go to "m_FontData", "m_ConvertCase" becomes -2 (dynamic) and
// "m_Ascent" 0 (computed from the face when the font wakes). Beside the
// font the builder makes a readable 256 x 256 Alpha8 texture and a material
// of the built-in font shader showing it, named in "m_Texture" and
// "m_DefaultMaterial" (at the path IDs those fields give, else the font's
// path ID + 1 and + 2). Bitmap fonts are plain "fields"; older versions are
// "storedTree" objects.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "Runtime/Serialize/SerializeTypes.h"

class Object;
class Material;
class Texture2D;

// The name the built-in font shader's description gives.
extern const char kFontShaderName[];

struct FontWriteContext
{
    std::string descriptionFolder;
    // A reference to a font of the build: its instance id, or false with the
    // reason.
    std::function<bool(const nlohmann::ordered_json&, SInt32&, std::string&)> resolveFont;
};

// Checks the keys and values of a "font" object before any object exists.
bool CheckFontDescription(const nlohmann::ordered_json& source, std::string& error);
bool WriteFontFromDescription(Object& font, const nlohmann::ordered_json& source, const FontWriteContext& context,
                              std::string& error);
// The glyph texture's starting image: 256 x 256 Alpha8, readable, clear.
bool PrepareFontTexture(Texture2D& texture, std::string& error);
