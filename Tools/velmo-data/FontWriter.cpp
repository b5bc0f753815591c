/*
 * Turns a "font" description into the contents of a Font object, and makes the blank image its
 * glyphs go into. CheckFontDescription judges the JSON alone; WriteFontFromDescription runs that
 * check again, reads the font file, and only then starts to change the font. The number ranges
 * stand in both functions and have to agree, because the writer ignores the results of its own
 * second reading. PrepareFontTexture works on its own and can be called before or after the
 * others.
 */
#include "Tools/velmo-data/FontWriter.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"

using json = nlohmann::ordered_json;

// A const array at namespace scope is private to its file by default; the extern declaration in
// the header is what lets other files link to this one.
const char kFontShaderName[] = "Hidden/Font";

namespace
{
// The closing slash is part of the prefix test, so a sibling folder such as "/usr/share/fonts2/"
// does not match.
const char kInstalledFonts[] = "/usr/share/fonts/";
const int kTextureSide = 256;

// An absent key succeeds and leaves value alone, which is how the caller's default survives. The
// range is tested as long long before narrowing, so 3000000000 is refused instead of wrapping, and
// 16.0 is refused because JSON holds it as a float.
bool WholeNumber(const json& object, const char* key, int low, int high, int& value, std::string& error)
{
    auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_number_integer() || it->get<long long>() < low || it->get<long long>() > high)
    {
        error = std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    value = it->get<int>();
    return true;
}

// A file beside the description, or one of the installed package fonts; no
// path climbs out of the description's folder.
bool FontFilePath(const std::string& name, const std::string& folder, std::string& path, std::string& error)
{
    // With the folder "build", "Faces/A.ttf" becomes "build/Faces/A.ttf", while an installed font
    // keeps its absolute path. An empty name and other absolute paths end in the error.
    if (name.rfind(kInstalledFonts, 0) == 0)
        path = name;
    else if (!name.empty() && name[0] != '/')
        path = folder.empty() ? name : folder + "/" + name;
    else
    {
        error = "\"file\" names a font beside the description or an installed font under " + std::string(kInstalledFonts);
        return false;
    }
    // The two dots are looked for anywhere in the name, so "A..B.ttf" is refused as well. path is
    // already set by then and means something only when the result is true.
    if (name.find("..") != std::string::npos)
    {
        error = "the font file \"" + name + "\" must not name a parent folder";
        return false;
    }
    return true;
}

// An empty file still counts as read, so the caller has to test for missing bytes itself.
bool ReadBytes(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
} // namespace

bool CheckFontDescription(const json& source, std::string& error)
{
    if (!source.is_object())
    {
        error = "\"font\" must be an object";
        return false;
    }
    for (auto it = source.begin(); it != source.end(); ++it)
        if (it.key() != "file" && it.key() != "size" && it.key() != "renderingMode" && it.key() != "padding" &&
            it.key() != "spacing" && it.key() != "names" && it.key() != "fallbacks")
        {
            error = "unknown key \"" + it.key() + "\" in \"font\"";
            return false;
        }
    auto file = source.find("file");
    if (file == source.end() || !file->is_string())
    {
        error = "\"font\" needs the \"file\" of a TrueType or OpenType font";
        return false;
    }
    int unused = 0;
    // The chain stops at the first bad number, so error describes that one. The values are thrown
    // away here; only the verdict counts.
    if (!WholeNumber(source, "size", 1, TextRendering::kMaxFontSize, unused, error) ||
        !WholeNumber(source, "renderingMode", 0, 3, unused, error) || !WholeNumber(source, "padding", 0, 64, unused, error) ||
        !WholeNumber(source, "spacing", 0, 64, unused, error))
        return false;
    if (auto names = source.find("names"); names != source.end())
    {
        // Anything but a filled array starts as false, and the loop then walks an empty list. Once
        // strings is false the later tests are skipped, so get is called on real strings only.
        bool strings = names->is_array() && !names->empty();
        for (const json& name : strings ? *names : json::array())
            strings = strings && name.is_string() && !name.get<std::string>().empty();
        if (!strings)
        {
            error = "\"names\" must be a list of font names";
            return false;
        }
    }
    // Only the list's shape is tested here; its references need the resolver that the writer gets
    // in its context.
    if (auto fallbacks = source.find("fallbacks"); fallbacks != source.end() && !fallbacks->is_array())
    {
        error = "\"fallbacks\" must be a list of references to fonts";
        return false;
    }
    return true;
}

bool WriteFontFromDescription(Object& object, const json& source, const FontWriteContext& context, std::string& error)
{
    TextRendering::Font* font = dynamic_cast<TextRendering::Font*>(&object);
    if (!font)
    {
        error = "\"font\" describes the face of a Font object";
        return false;
    }
    // source is const, and operator[] on a const json needs the key to exist; this check
    // guarantees that for "file" below.
    if (!CheckFontDescription(source, error))
        return false;
    const std::string name = source["file"].get<std::string>();
    std::string path;
    std::vector<char> bytes;
    if (!FontFilePath(name, context.descriptionFolder, path, error))
        return false;
    if (!ReadBytes(path, bytes) || bytes.empty())
    {
        error = "the font file \"" + name + "\" cannot be read";
        return false;
    }
    // Reading the family name also proves that the bytes are a usable face, before the font is
    // touched. The name is used below when "names" is left out.
    core::string family;
    if (!TextRendering::ReadFontFamilyName(bytes.data(), bytes.size(), family))
    {
        error = "the font file \"" + name + "\" is no face FreeType opens";
        return false;
    }
    TextRendering::FontCore& core = font->GetCore();
    // These defaults stay wherever the key is absent: without "size" the font gets 16.
    int size = 16, renderingMode = 0, padding = 1, spacing = 0;
    WholeNumber(source, "size", 1, TextRendering::kMaxFontSize, size, error);
    WholeNumber(source, "renderingMode", 0, 3, renderingMode, error);
    WholeNumber(source, "padding", 0, 64, padding, error);
    WholeNumber(source, "spacing", 0, 64, spacing, error);
    font->SetFontSize(size);
    core.m_FontRenderingMode = renderingMode;
    core.m_CharacterPadding = padding;
    core.m_CharacterSpacing = spacing;
    core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    core.m_Ascent = 0.0f;
    core.m_CharacterRects.clear();
    core.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    core.m_FontNames.clear();
    if (auto names = source.find("names"); names != source.end())
        for (const json& n : *names)
            core.m_FontNames.push_back(core::string(n.get<std::string>().c_str()));
    else
        core.m_FontNames.push_back(family);
    // A failure from here on returns with the new bytes, the names and the earlier fallbacks
    // already stored in the font.
    core.m_FallbackFonts.clear();
    if (auto fallbacks = source.find("fallbacks"); fallbacks != source.end())
        for (const json& reference : *fallbacks)
        {
            SInt32 id = 0;
            if (!context.resolveFont || !context.resolveFont(reference, id, error))
                return false;
            if (id == object.GetInstanceID())
            {
                error = "a font is not its own fallback";
                return false;
            }
            // A reference that resolves to 0 points at no object and is dropped without an error.
            if (id != 0)
                core.m_FallbackFonts.push_back(PPtr<TextRendering::Font>(id));
        }
    return true;
}

bool PrepareFontTexture(Texture2D& texture, std::string& error)
{
    // Alpha8 takes one byte per texel, so the clear image is 256 * 256 = 65536 zero bytes.
    const std::vector<uint8_t> clear(static_cast<size_t>(kTextureSide) * kTextureSide, 0);
    if (!texture.InitTexture(kTextureSide, kTextureSide, kTexFormatAlpha8, kTextureInitNoFill, 1, 1, 0) ||
        !texture.AssignImageData(clear.data(), clear.size()))
    {
        error = "the font's glyph texture cannot be made";
        return false;
    }
    texture.SetIsReadable(true);
    return true;
}
