/*
 * Overlays a JSON object on the settings a RenderTexture already has. The current values are
 * copied into locals, keys that are present replace their local, and the setters run once all
 * checks have passed, so a refused description leaves the texture as it was. ReadInt and ReadBool
 * handle one key per call and count an absent key as success.
 */
#include "Tools/velmo-data/RenderTextureWriter.h"

#include "Runtime/Graphics/RenderTexture.h"

using json = nlohmann::ordered_json;

namespace
{
// An integer value of the description, checked against [low, high].
bool ReadInt(const json& source, const char* key, int low, int high, int& value, std::string& error)
{
    auto it = source.find(key);
    if (it == source.end())
        return true;
    // The type test comes first because get would throw on a text value. A value written as 2.0
    // parses as floating point and is refused, though 2 is accepted.
    if (!it->is_number_integer() || it->get<long long>() < low || it->get<long long>() > high)
    {
        error = std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    value = it->get<int>();
    return true;
}

bool ReadBool(const json& source, const char* key, bool& value, std::string& error)
{
    auto it = source.find(key);
    if (it == source.end())
        return true;
    // The assignment binds tighter than the comma, so the message is stored first and the function
    // then returns false.
    if (!it->is_boolean())
        return error = std::string("\"") + key + "\" must be true or false", false;
    value = it->get<bool>();
    return true;
}
} // namespace

bool WriteRenderTextureFromDescription(RenderTexture& texture, const json& source, std::string& error)
{
    if (!source.is_object())
        return error = "\"texture\" must be an object", false;
    static const char* const kKeys[] = {"width", "height", "format", "depth", "dimension", "volumeDepth",
                                        "antiAliasing", "mips", "generateMips", "sRGB", "dynamicScale", "bindMS"};
    // The readers pass over absent keys, so without this check a misspelt "widht" would silently
    // leave the width unchanged.
    for (auto it = source.begin(); it != source.end(); ++it)
    {
        bool known = false;
        for (const char* key : kKeys)
            known = known || it.key() == key;
        if (!known)
            return error = "a render texture's \"texture\" has no \"" + it.key() + "\"", false;
    }
    const RenderTextureDesc& d = texture.GetDesc();
    int width = d.m_Width, height = d.m_Height, format = d.m_ColorFormat, dimension = d.m_Dimension;
    // A depthBits of -1 means the key was not given; ReadInt cannot produce it, as its lower bound
    // here is 0.
    int volumeDepth = d.m_VolumeDepth, samples = d.m_AntiAliasing, depthBits = -1;
    const uint32_t flags = d.m_CreationFlags;
    bool mips = (flags & kRTMipMap) != 0, generateMips = (flags & kRTAutoGenerateMips) != 0;
    bool sRGB = (flags & kRTSRGB) != 0, dynamicScale = (flags & kRTDynamicallyScalable) != 0;
    bool bindMS = d.m_BindMS != 0;
    const int kLargest = 1 << 16;
    if (!ReadInt(source, "width", 1, kLargest, width, error) || !ReadInt(source, "height", 1, kLargest, height, error) ||
        !ReadInt(source, "format", 0, kRTFormatCount - 1, format, error) ||
        !ReadInt(source, "depth", 0, 24, depthBits, error) ||
        !ReadInt(source, "dimension", kTexDim2D, kTexDimCubeArray, dimension, error) ||
        !ReadInt(source, "volumeDepth", 1, kLargest, volumeDepth, error) ||
        !ReadInt(source, "antiAliasing", 1, 8, samples, error) || !ReadBool(source, "mips", mips, error) ||
        !ReadBool(source, "generateMips", generateMips, error) || !ReadBool(source, "sRGB", sRGB, error) ||
        !ReadBool(source, "dynamicScale", dynamicScale, error) || !ReadBool(source, "bindMS", bindMS, error))
        return false;
    // ReadInt tested just the range: a depth of 8 or an antiAliasing of 3 gets this far and is
    // refused here.
    if (depthBits != -1 && depthBits != 0 && depthBits != 16 && depthBits != 24)
        return error = "\"depth\" must be 0, 16 or 24", false;
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
        return error = "\"antiAliasing\" must be 1, 2, 4 or 8", false;
    // Uses the merged values, so giving "dimension": 4 alone is refused when the texture already
    // has bindMS set.
    if (bindMS && dimension != kTexDim2D)
        return error = "\"bindMS\" is for 2D render textures only", false;
    texture.SetWidth(width);
    texture.SetHeight(height);
    texture.SetColorFormat(format);
    if (depthBits != -1)
        texture.SetDepthBits(depthBits);
    texture.SetDimension(dimension);
    texture.SetVolumeDepth(volumeDepth);
    texture.SetAntiAliasing(samples);
    texture.SetMipMap(mips);
    texture.SetAutoGenerateMips(generateMips);
    texture.SetSRGBReadWrite(sRGB);
    texture.SetUseDynamicScale(dynamicScale);
    texture.SetBindTextureMS(bindMS);
    return true;
}
