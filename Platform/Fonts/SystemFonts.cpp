/*
 * Asks fontconfig for the closest font to a family and trait bits, and accepts the answer only
 * when it carries the family asked for. The request is built, completed and matched, then the
 * matched pattern's names, file, weight and slant are taken out before the pattern is destroyed.
 */
#include "Platform/Fonts/SystemFonts.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

namespace
{
// The characters belong to the pattern and must not be freed here; a missing property gives an
// empty string.
core::string StringOf(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return core::string();
    return core::string(reinterpret_cast<const char*>(value));
}

// The match keeps the family when one of its family names is the one asked
// for (without ASCII case): fontconfig always answers with some font.
bool HasFamily(FcPattern* pattern, const char* family)
{
    FcChar8* value = nullptr;
    // A font can list several family names, so every index is tried until fontconfig reports no
    // more.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (value != nullptr && strcasecmp(reinterpret_cast<const char*>(value), family) == 0)
            return true;
    return false;
}
} // namespace

bool MatchSystemFont(const char* family, int traits, SystemFontMatch& out)
{
    out = SystemFontMatch();
    if (family == nullptr || *family == 0 || !FcInit())
        return false;
    FcPattern* request = FcPatternCreate();
    FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (traits & kSystemFontTraitBold)
        FcPatternAddInteger(request, FC_WEIGHT, FC_WEIGHT_BOLD);
    if (traits & kSystemFontTraitItalic)
        FcPatternAddInteger(request, FC_SLANT, FC_SLANT_ITALIC);
    // Both substitutions have to run before FcFontMatch: the configuration's rules first, then
    // defaults for what is still unset.
    FcConfigSubstitute(nullptr, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, request, &result);
    FcPatternDestroy(request);
    if (match == nullptr)
        return false;
    const bool found = HasFamily(match, family);
    if (found)
    {
        out.familyName = StringOf(match, FC_FAMILY);
        out.fullName = StringOf(match, FC_FULLNAME);
        out.styleName = StringOf(match, FC_STYLE);
        out.filePath = StringOf(match, FC_FILE);
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        // These describe the font found, not the request: a bold request on a family with only a
        // regular face succeeds with bold false.
        out.bold = weight >= FC_WEIGHT_BOLD;
        out.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return found;
}
