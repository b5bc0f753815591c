/*
 * Translates light data into the state shaders read: built-in vectors and matrices, light
 * keywords, the _LightTexture0 binding and the scissor rectangle. The forward additive and forward
 * base paths share the matrix, keyword and texture helpers and write the same main-light
 * built-ins, so whichever ran last before a draw decides what it sees. The vertex-lit path scales
 * copies of the light records and passes them to a routine that moves them into view space, which
 * needs the view matrix to be set beforehand. The base path and the vertex-lit path also share the
 * lightColor array.
 */
#include "Runtime/Camera/LightShaderSetup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Resolved again by each start of the name table.
FastPropertyName s_LightTexture0("_LightTexture0");

const FastPropertyName& LightTexture0() { return s_LightTexture0; }

void SetTexture(ShaderPassContext& context, const TextureBindingInfo& b)
{
    TextureSamplingInfo info;
    info.textureID = static_cast<int32_t>(b.textureID);
    info.samplingTextureID = static_cast<int32_t>(b.textureID);
    info.dimension = b.properties[0] != 0 ? b.properties[0] : 2;
    info.dataWidth = info.gpuWidth = b.width;
    info.dataHeight = info.gpuHeight = b.height;
    info.texelSizeX = b.texelSizeX;
    info.texelSizeY = b.texelSizeY;
    context.properties.SetTexture(TexturePropertyName(LightTexture0().index), &info);
}

Vector4f ColorOf(const VertexLightData& v, float m)
{
    // Slots 8 to 11 hold the colour; the fourth component is scaled too, whereas
    // SetupVertexLitPass fixes it at 1.
    return Vector4f(v.slots[8] * m, v.slots[9] * m, v.slots[10] * m, v.slots[11] * m);
}
}

void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context)
{
    ShaderKeywordSet& k = context.keywords;
    // Clears the whole group first so that a previous light's keyword cannot remain beside the new
    // one. The loop depends on the light keywords being contiguous between these two values.
    for (int bit = kKeywordSpot; bit <= kKeywordPointCookie; ++bit)
        k.Disable(bit);
    switch (light.m_Type)
    {
    // Spots have one keyword with or without a cookie, because SetLightTextureAndColor binds a
    // default cookie when the light has none.
    case kLightSpot: k.Enable(kKeywordSpot); break;
    case kLightDirectional: k.Enable(light.m_HasCookie ? kKeywordDirectionalCookie : kKeywordDirectional); break;
    case kLightPoint: k.Enable(light.m_HasCookie ? kKeywordPointCookie : kKeywordPoint); break;
    default: break;
    }
}

// The result is in and out: a directional light without a cookie leaves it untouched, so callers
// pass in the current built-in matrix instead of an uninitialized one.
void CalculateWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    const Matrix4x4f& W = light.m_WorldToLight;
    const float range = light.GetEffectiveRange();
    // A zero range gives a zero scale, which collapses positions onto the light's origin instead
    // of producing infinities.
    const float inv = range != 0.0f ? 1.0f / range : 0.0f;
    Matrix4x4f s;
    switch (light.m_Type)
    {
    case kLightPoint:
        // Light space is measured in ranges: with a range of 10, a point 5 units away ends up at
        // length 0.5, and length 1 is the edge of the light.
        s.SetScale(Vector3f(inv, inv, inv));
        out = s * W;
        break;
    case kLightSpot:
    {
        s.SetScale(Vector3f(inv, inv, inv));
        Matrix4x4f p(Matrix4x4f::kIdentity);
        // Makes w equal to 2 z / m_SpotCotangent, so dividing by w gives 0.5 where x = z /
        // m_SpotCotangent. With a cotangent of 2 and z = 4, w is 4 and x = 2 yields 0.5. The range
        // scale affects x and w alike and cancels out.
        p.Get(3, 2) = 2.0f / light.m_SpotCotangent;
        p.Get(3, 3) = 0.0f;
        out = p * s * W;
        break;
    }
    case kLightDirectional:
        if (light.m_HasCookie)
        {
            const float c = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 0.0f;
            Matrix4x4f t;
            // Applied after the scale, so the half is in cookie units: with a cookie size of 10, x
            // from -5 to 5 maps to 0 to 1. Depth is scaled to zero because the cookie does not
            // vary along the light's direction.
            t.SetTranslate(Vector3f(0.5f, 0.5f, 0));
            s.SetScale(Vector3f(c, c, 0));
            out = t * s * W;
        }
        break;
    default:
        break;
    }
}

void SetLightTextureAndColor(const SharedLightData& light, ShaderPassContext& context, const TextureBindingInfo& cookie,
                             const TextureBindingInfo& defaultSpotCookie, const TextureBindingInfo& defaultPointAttenuation,
                             float multiplier)
{
    SetBuiltinVector(GetLightingBuiltins().lightColor0, ColorOf(light.m_VertexLightData, multiplier));
    // A cookie has to be both flagged on the light and have a texture id; otherwise point and spot
    // lights fall back to their default texture.
    const bool hasCookie = light.m_HasCookie && cookie.textureID != 0;
    switch (light.m_Type)
    {
    case kLightPoint: SetTexture(context, hasCookie ? cookie : defaultPointAttenuation); break;
    // A directional light has no default texture, so without a cookie the _LightTexture0 property
    // keeps its former value.
    case kLightDirectional:
        if (hasCookie)
            SetTexture(context, cookie);
        break;
    case kLightSpot: SetTexture(context, hasCookie ? cookie : defaultSpotCookie); break;
    default: break;
    }
}

void SetupForwardAddLight(const SharedLightData& light, ShaderPassContext& context, const TextureBindingInfo& cookie,
                          const TextureBindingInfo& defaultSpotCookie, const TextureBindingInfo& defaultPointAttenuation,
                          float multiplier)
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    // The fourth component tells the two cases apart: 0 with a direction towards the light, 1 with
    // a world position.
    if (light.m_Type == kLightDirectional)
    {
        const Vector3f f = light.GetForward();
        SetBuiltinVector(b.worldSpaceLightPos0, Vector4f(-f.x, -f.y, -f.z, 0));
    }
    else
    {
        const Vector3f p = light.GetPosition();
        SetBuiltinVector(b.worldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1));
    }
    // Starts from the current value because CalculateWorldToLightMatrix writes nothing for a
    // directional light without a cookie.
    Matrix4x4f worldToLight = GetBuiltinMatrix(b.worldToLight);
    CalculateWorldToLightMatrix(light, worldToLight);
    SetBuiltinMatrix(b.worldToLight, worldToLight);
    SetLightKeywords(light, context);
    SetLightTextureAndColor(light, context, cookie, defaultSpotCookie, defaultPointAttenuation, multiplier);
}

void SetupForwardBaseLights(const ObjectLightList& list, ShaderPassContext& context,
                            const TextureBindingInfo& defaultSpotCookie, const TextureBindingInfo& defaultPointAttenuation)
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const ObjectLightListHeader& h = *list.header;
    const int V = h.vertexLightCount;
    const float fp = h.pixelFade, fv = h.vertexFade;
    float posX[4], posY[4], posZ[4], atten[4];
    Vector4f colors[4];
    // Four slots are always filled, since the values go out as one vector per coordinate; vertex
    // lights past the fourth are not used here.
    for (int i = 0; i < 4; ++i)
    {
        if (i < V)
        {
            const SharedLightData& d = *list.GetVertexLight(i)->lightData;
            const Vector3f p = d.GetPosition();
            const float r = d.GetEffectiveRange();
            posX[i] = p.x, posY[i] = p.y, posZ[i] = p.z;
            // Scales squared distance so that the product reaches 25 at the light's range: a range
            // of 5 gives 1, a range of 10 gives 0.25.
            atten[i] = 25.0f / (r * r);
            float factor = 1.0f;
            // The first light takes the complement of pixelFade and the last takes vertexFade.
            // With three lights, fp = 0.75 and fv = 0.5, the factors are 0.25, 1 and 0.5. A single
            // light gets only one of them: 1 - fp, or fv when fp is exactly 1.
            if (i == 0 && fp != 1.0f)
                factor = 1.0f - fp;
            else if (i == V - 1)
                factor = fv;
            colors[i] = ColorOf(d.m_VertexLightData, list.GetVertexOcclusion(i) * factor);
        }
        else
        {
            // Black colour makes an unused slot contribute nothing, whatever its position and
            // attenuation.
            posX[i] = posY[i] = posZ[i] = 0.0f;
            atten[i] = 1.0f;
            colors[i] = Vector4f(0, 0, 0, 0);
        }
    }
    // Without vertex lights the vectors keep their old values, and the disabled keyword is what
    // tells shaders not to use them.
    if (V >= 1)
    {
        SetBuiltinVector(b.lightPosX0, Vector4f(posX[0], posX[1], posX[2], posX[3]));
        SetBuiltinVector(b.lightPosY0, Vector4f(posY[0], posY[1], posY[2], posY[3]));
        SetBuiltinVector(b.lightPosZ0, Vector4f(posZ[0], posZ[1], posZ[2], posZ[3]));
        SetBuiltinVector(b.lightAtten0, Vector4f(atten[0], atten[1], atten[2], atten[3]));
        for (int i = 0; i < 4; ++i)
            SetBuiltinVector(b.lightColor[i], colors[i]);
        context.keywords.Enable(kKeywordVertexLightOn);
    }
    else
        context.keywords.Disable(kKeywordVertexLightOn);

    if (const ActiveLight* main = h.mainLight)
    {
        const SharedLightData& d = *main->lightData;
        const Vector3f f = d.GetForward();
        // The fourth component is 0 whatever the light's type, so this path expects the main light
        // to be directional.
        SetBuiltinVector(b.worldSpaceLightPos0, Vector4f(-f.x, -f.y, -f.z, 0));
        Matrix4x4f worldToLight = GetBuiltinMatrix(b.worldToLight);
        CalculateWorldToLightMatrix(d, worldToLight);
        SetBuiltinMatrix(b.worldToLight, worldToLight);
        SetLightKeywords(d, context);
        // Occlusion enters only as a multiplier on the colour.
        SetLightTextureAndColor(d, context, main->cookieBinding, defaultSpotCookie, defaultPointAttenuation,
                                h.mainLightOcclusion);
    }
    else
    {
        SetBuiltinVector(b.worldSpaceLightPos0, Vector4f(0, 0, 0, 0));
        // Black removes the main light's contribution; the world-to-light matrix, light keywords
        // and texture are left as they were.
        SetBuiltinVector(b.lightColor0, Vector4f(0, 0, 0, 0));
    }
}

void SetupVertexLitPass(const ObjectLightList& list, ShaderPassContext& context)
{
    // Local copies, because the scaling below must not reach the light data shared with other
    // objects and passes.
    VertexLightData records[8];
    // Eight is the number of light slots; entries past it are dropped.
    const int n = std::min(list.header->vertexLightCount, 8);
    for (int i = 0; i < n; ++i)
    {
        const ActiveLight& light = *list.GetVertexLight(i);
        records[i] = light.lightData->m_VertexLightData;
        // Unlike the forward base path, the fade here belongs to each light: a fade of 0.5 with an
        // occlusion of 0.5 leaves a quarter of the colour.
        const float m = light.fade * list.GetVertexOcclusion(i);
        records[i].slots[8] *= m;
        records[i].slots[9] *= m;
        records[i].slots[10] *= m;
        records[i].slots[11] = 1.0f;
    }
    SetupVertexLitLights(n, records, context);
}

void SetupVertexLitLights(int count, const VertexLightData* lights, ShaderPassContext& context)
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const Matrix4x4f V = GetBuiltinMatrix(b.matrixV);
    // Applies only the 3x3 part of the view matrix, which is right for directions; positions add
    // the translation column themselves.
    auto rotate = [&V](const float* v) {
        return Vector3f(V.Get(0, 0) * v[0] + V.Get(0, 1) * v[1] + V.Get(0, 2) * v[2],
                        V.Get(1, 0) * v[0] + V.Get(1, 1) * v[1] + V.Get(1, 2) * v[2],
                        V.Get(2, 0) * v[0] + V.Get(2, 1) * v[1] + V.Get(2, 2) * v[2]);
    };
    // Guards the eight-slot arrays against direct callers; a negative count acts as zero. The
    // array passed in must hold at least as many records as the clamped count.
    count = std::clamp(count, 0, 8);
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < count; ++i)
    {
        const float* s = lights[i].slots;
        const int type = lights[i].GetType();
        SetBuiltinVector(b.lightColor[i], Vector4f(s[8], s[9], s[10], s[11]));
        if (type == kLightDirectional)
        {
            // For a directional light the first three slots hold the direction it shines in, so
            // the negated vector points towards the light.
            const Vector3f d = rotate(s);
            SetBuiltinVector(b.lightPosition[i], Vector4f(-d.x, -d.y, -d.z, 0));
        }
        else
        {
            const Vector3f p = rotate(s);
            SetBuiltinVector(b.lightPosition[i], Vector4f(p.x + V.Get(0, 3), p.y + V.Get(1, 3), p.z + V.Get(2, 3), 1));
            anyLocal = true;
        }
        const float range = s[12];
        const float angle = s[14];
        // The angle, not the type, decides whether the record is treated as a spot. It is the full
        // cone angle in degrees.
        if (angle > 0.0f)
        {
            anySpot = true;
            const Vector3f d = rotate(s + 4);
            SetBuiltinVector(b.spotDirection[i], Vector4f(-d.x, -d.y, -d.z, 0));
            const float a = angle / 360.0f * 2.0f * 3.1415927f;
            // These are the cosines at the cone's edge and halfway to it. For 60 degrees, c2 = cos
            // 30 = 0.866 and c4 = cos 15 = 0.966, so the factor is about 10, and (cosine - c2) *
            // factor rises from 0 at the edge to 1 at 15 degrees off the axis.
            const float c2 = std::cos(a / 2.0f), c4 = std::cos(a / 4.0f);
            // For very small angles both cosines round to 1, and the test avoids dividing by zero.
            const float factor = c4 != c2 ? 1.0f / (c4 - c2) : 1.0f;
            SetBuiltinVector(b.lightAtten[i], Vector4f(c2, factor, s[13], range * range));
        }
        else
        {
            SetBuiltinVector(b.spotDirection[i], Vector4f(0, 0, 1, 0));
            // With the same (cosine - x) * y form, -1 and 1 give at least 1 for any cosine from 0
            // up, so the cone term does not darken a light that is no spot.
            SetBuiltinVector(b.lightAtten[i], Vector4f(-1, 1, s[13], range * range));
        }
    }
    for (int i = count; i < 8; ++i)
    {
        SetBuiltinVector(b.lightColor[i], Vector4f(0, 0, 0, 0));
        // Unused slots get black and a direction of unit length, so normalizing the position does
        // not divide by zero.
        SetBuiltinVector(b.lightPosition[i], Vector4f(0, 0, 1, 0));
    }
    SetBuiltinVector(b.vertexLightParams, Vector4f(static_cast<float>(count), 0, 1, 0));
    ShaderKeywordSet& k = context.keywords;
    for (int bit = kKeywordSpot; bit <= kKeywordPointCookie; ++bit)
        k.Disable(bit);
    // One keyword stands for the whole set and spot takes precedence: one spot among three point
    // lights enables only the spot keyword. With directional lights alone, none of the group stays
    // on.
    if (anySpot)
        k.Enable(kKeywordSpot);
    else if (anyLocal)
        k.Enable(kKeywordPoint);
}

namespace
{
// The light rectangle is x, y, width and height as fractions of the viewport: {0.25, 0.5, 0.5,
// 0.5} in an 800 x 600 viewport becomes 200, 300, 400, 300 before the optional viewport offset.
RectInt LightRectInPixels(const float* r, const Rectf& viewport, bool addViewportOffset)
{
    Rectf pixels(r[0] * viewport.width, r[1] * viewport.height, r[2] * viewport.width, r[3] * viewport.height);
    if (addViewportOffset)
        pixels.x += viewport.x, pixels.y += viewport.y;
    return RectfToRectInt(pixels);
}

bool IsEmptyRect(const RectInt& r) { return r.width <= 0 || r.height <= 0; }
} // namespace

RectInt SetLightScissorRect(const float rects[2][4], bool useCurrentEye, int currentEye, const Rectf& viewport,
                            bool addViewportOffset, int stereoWidth, GfxDevice& device)
{
    const int stereoMode = device.GetSinglePassStereoMode();
    if (stereoMode == 0)
    {
        // The second rectangle is used only when the caller asks for the current eye and that eye
        // is 1; otherwise the first one applies.
        const RectInt rect = LightRectInPixels(rects[useCurrentEye && currentEye == 1 ? 1 : 0], viewport, addViewportOffset);
        device.SetScissorRect(rect);
        return rect;
    }
    // Both eyes draw at once: the scissor covers either eye's rectangle.
    RectInt rect;
    // The loop counts on a default RectInt being empty, so that the first eye with a visible area
    // replaces it instead of being merged with the origin.
    for (int eye = 0; eye < 2; ++eye)
    {
        const RectInt r = LightRectInPixels(rects[eye], viewport, addViewportOffset);
        // An eye that does not see the light must not stretch the union towards its empty
        // rectangle.
        if (IsEmptyRect(r))
            continue;
        if (IsEmptyRect(rect))
        {
            rect = r;
            continue;
        }
        // Right and bottom edges are compared, not sizes: (100, 50, 200, 100) and (120, 40, 200,
        // 100) join into (100, 40, 220, 110).
        const int x0 = std::min(rect.x, r.x), y0 = std::min(rect.y, r.y);
        const int x1 = std::max(rect.GetXMax(), r.GetXMax()), y1 = std::max(rect.GetYMax(), r.GetYMax());
        rect = RectInt(x0, y0, x1 - x0, y1 - y0);
    }
    // In this mode the joined rectangle moves right by half of stereoWidth, 1024 pixels for a
    // width of 2048, and by at least one pixel. The returned rectangle includes the shift.
    if (stereoMode == 1)
        rect.x += std::max(1, stereoWidth / 2);
    device.GetSinglePassStereoSupport().GetImpl().SetScissorRect(rect);
    return rect;
}

// The rectangle is read only when switching on, and it goes to the device as given, without the
// stereo handling of SetLightScissorRect.
void EnableLightScissor(bool on, const RectInt& rect, GfxDevice& device)
{
    if (on)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

TextureBindingInfo GetDefaultSpotCookieBinding()
{
    TextureBindingInfo b;
    RenderSettings* settings = GetRenderSettingsPtr();
    // Covers both missing render settings and settings without a spot cookie; the white texture
    // then stands in, which leaves the light's colour unchanged when multiplied.
    Texture* cookie = settings ? settings->GetSpotCookie() : nullptr;
    FillTextureBindingInfo(b, cookie ? cookie : GetBuiltinWhiteTexture(), false);
    return b;
}

TextureBindingInfo GetDefaultPointAttenuationBinding()
{
    TextureBindingInfo b;
    // Meant for point lights without a cookie, which still sample _LightTexture0.
    FillTextureBindingInfo(b, GetBuiltinAttenuationTexture(), false);
    return b;
}
