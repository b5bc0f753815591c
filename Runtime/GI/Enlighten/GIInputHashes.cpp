/*
 * Reduces the inputs of the sky and of each light to 128-bit values that can be compared to detect
 * a change. Each function feeds its fields one after another into a running hash, so the order and
 * byte size of the fields are part of the result. Materials, the sun direction and the ambient
 * settings build up to EnvironmentInputHash, which follows the same choice of source as
 * RenderGIEnvironment; LightGIStateHash does the same job for one light. A field that starts to
 * affect the GI input has to be added here, or its changes go unnoticed.
 */
#include "Runtime/GI/Enlighten/GIInputHashes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/FloatToInt.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/VelmoPropertySheet.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Saturated past the int32 range (a light far out), NaN as 0.
int32_t Quantise(float v)
{
    // In steps of a thousandth: 1.2346 becomes 1235.1 and is cut to 1235, so tiny jitter in a
    // transform mostly leaves the hash as it was.
    return TruncateToInt32Saturated(v * 1000.0f + 0.5f);
}

// Hashes the raw bytes of the value on top of what h already holds. T must be free of padding and
// pointers, and floats compare by bits, so 0 and -0 count as different.
template<class T>
void HashValue(Hash128& h, const T& value)
{
    SpookyHash128(&value, sizeof(T), h);
}

// The text of the name goes in, not its index; a name without text adds zero bytes.
void HashName(Hash128& h, int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    const char* text = name.GetName();
    SpookyHash128(text ? text : "", text ? std::strlen(text) : 0, h);
}

// Must give the same vector as SetSkyboxMainLight in GIEnvironment.cpp, including (0, 0, -1) when
// there is no sun, since that is the direction the sky is drawn with.
Vector3f SunDirection()
{
    Vector3f direction(0, 0, -1);
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (Light* sun = settings ? settings->GetSun() : nullptr)
        if (GameObject* go = sun->GetGameObjectPtr())
            if (Transform* t = go->QueryComponent<Transform>())
                direction = t->TransformDirection(direction);
    return direction;
}
}

Hash128 QuantisedVectorHash(const float v[3])
{
    const int32_t q[3] = {Quantise(v[0]), Quantise(v[1]), Quantise(v[2])};
    Hash128 h;
    SpookyHash128(q, sizeof(q), h);
    return h;
}

Hash128 QuantisedMatrixHash(const float m[16])
{
    int32_t q[16];
    for (int i = 0; i < 16; ++i)
        q[i] = Quantise(m[i]);
    Hash128 h;
    SpookyHash128(q, sizeof(q), h);
    return h;
}

Hash128 CombineHashes(const Hash128& a, const Hash128& b, const Hash128& c)
{
    // The first hash is the starting state and the others are mixed into it, so swapping two
    // arguments changes the result.
    Hash128 h = a;
    HashValue(h, b);
    HashValue(h, c);
    return h;
}

Hash128 MaterialInputHash(const Material* material)
{
    if (material == nullptr)
        return Hash128();
    const VelmoPropertySheet& saved = material->GetSavedProperties();
    std::vector<Hash128> entries;
    entries.reserve(saved.m_TexEnvs.size() + saved.m_Floats.size() + saved.m_Colors.size());
    for (const auto& t : saved.m_TexEnvs)
    {
        // Each property gets a hash of its own that starts with its name, so two properties that
        // exchange their values still give a different set of entries.
        Hash128 e;
        HashName(e, t.first);
        HashValue(e, t.second.m_Scale);
        HashValue(e, t.second.m_Offset);
        // The sampling of the texture counts, not the texture itself.
        if (const Texture* texture = dynamic_pptr_cast<Texture>(Object::IDToPointer(t.second.m_Texture.instanceID)))
        {
            const GLTextureSettings& s = texture->GetSettings();
            HashValue(e, s.m_WrapU);
            HashValue(e, s.m_WrapV);
            HashValue(e, s.m_WrapW);
            HashValue(e, s.m_FilterMode);
        }
        entries.push_back(e);
    }
    for (const auto& f : saved.m_Floats)
    {
        Hash128 e;
        HashName(e, f.first);
        HashValue(e, f.second);
        entries.push_back(e);
    }
    for (const auto& c : saved.m_Colors)
    {
        Hash128 e;
        HashName(e, c.first);
        HashValue(e, c.second);
        entries.push_back(e);
    }
    // Sorting the entry hashes removes the storage order: properties stored as A, B or as B, A end
    // in the same list.
    std::sort(entries.begin(), entries.end());
    // An empty list is hashed too: no properties is a value of its own.
    static const Hash128 kNoEntry;
    Hash128 h;
    // With no entries the length is 0 and kNoEntry only supplies a valid pointer, as data() of an
    // empty vector may be null.
    SpookyHash128(entries.empty() ? &kNoEntry : entries.data(), entries.size() * sizeof(Hash128), h);
    HashValue(h, material->GetLightmapFlags());
    const core::string& keywords = material->GetShaderKeywords();
    SpookyHash128(keywords.c_str(), keywords.size(), h);
    // Colour space and albedo boost are project settings rather than material data, but the meta
    // pass output depends on both, so a change in either must change the hash.
    HashValue(h, static_cast<int32_t>(GetActiveColorSpace()));
    const GISettings* gi = GetGISettings();
    HashValue(h, gi ? gi->m_AlbedoBoost : 1.0f);
    return h;
}

Hash128 SkyboxInputHash(const Material* material)
{
    const Vector3f sun = SunDirection();
    const float direction[3] = {sun.x, sun.y, sun.z};
    // The middle hash is a constant, so only the material and the quantised sun direction make the
    // result vary.
    return CombineHashes(MaterialInputHash(material), Hash128(), QuantisedVectorHash(direction));
}

Hash128 SkyboxEnvironmentHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    Hash128 h = SkyboxInputHash(settings ? settings->GetSkyboxMaterial() : nullptr);
    // The intensity belongs here because ConvertTexel scales captured skies by it. The other
    // ambient modes do not use it, and EnvironmentInputHash leaves it out for them.
    HashValue(h, settings ? settings->m_AmbientIntensity : 0.0f);
    return h;
}

ColorRGBAf GammaToLinearColor(const ColorRGBAf& c)
{
    return ColorRGBAf(GIGammaToLinear(c.r), GIGammaToLinear(c.g), GIGammaToLinear(c.b), c.a);
}

Hash128 EnvironmentInputHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return Hash128();
    Hash128 h;
    // The same test as in RenderGIEnvironment: skybox mode without a material falls through to the
    // sky colour.
    if (settings->m_AmbientMode == kAmbientSkybox && settings->GetSkyboxMaterial() != nullptr)
        h = SkyboxEnvironmentHash();
    else if (settings->m_AmbientMode == kAmbientTrilight)
    {
        HashValue(h, GammaToLinearColor(settings->m_AmbientSkyColor));
        HashValue(h, GammaToLinearColor(settings->m_AmbientEquatorColor));
        HashValue(h, GammaToLinearColor(settings->m_AmbientGroundColor));
    }
    else
    {
        const ColorRGBAf& sky = settings->m_AmbientSkyColor;
        // A black sky adds nothing, so only the mode and the constant below make up its hash.
        if (sky.r != 0 || sky.g != 0 || sky.b != 0)
            HashValue(h, GammaToLinearColor(sky));
    }
    // The mode goes in last for every branch, so equal colours under different modes still hash
    // differently.
    HashValue(h, static_cast<int32_t>(settings->m_AmbientMode));
    HashValue(h, static_cast<uint32_t>(0x0C02D526u));
    return h;
}

Hash128 LightGIStateHash(Light& light)
{
    // Has to run before the light data is read, because the matrix hashed below comes from that
    // data.
    light.UpdateTransformData();
    const SharedLightData& d = light.GetLightData();
    Hash128 h;
    HashValue(h, d.m_Type);
    Matrix4x4f m = d.m_LightToWorld;
    if (d.m_Type == kLightDirectional)
    {
        // Where a directional light stands does not matter.
        m.Get(0, 3) = 0, m.Get(1, 3) = 0, m.Get(2, 3) = 0, m.Get(3, 3) = 1;
    }
    // Only the matrix is quantised; the range, colour and intensities below go in bit for bit, so
    // their smallest change counts.
    HashValue(h, QuantisedMatrixHash(m.GetPtr()));
    HashValue(h, d.m_Type == kLightArea ? d.m_AreaRange : d.m_Range);
    HashValue(h, d.m_SpotAngle);
    HashValue(h, d.m_Color);
    HashValue(h, d.m_Intensity);
    HashValue(h, d.m_BounceIntensity);
    HashValue(h, d.m_Shadows.m_Type);
    HashValue(h, d.m_ColorTemperature);
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    // Each flag becomes a single byte of 0 or 1, and missing graphics settings count as both flags
    // off.
    HashValue(h, static_cast<uint8_t>(graphics && graphics->m_LightsUseLinearIntensity));
    HashValue(h, static_cast<uint8_t>(graphics && graphics->m_LightsUseColorTemperature));
    const uint32_t zero4 = 0;
    const uint64_t zero8 = 0;
    // Sixteen constant zero bytes end the hash. They are the same for every light but still shape
    // the value.
    HashValue(h, zero4);
    HashValue(h, zero4);
    HashValue(h, zero8);
    return h;
}
