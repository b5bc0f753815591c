#include "Runtime/GI/Enlighten/GIEnvironment.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/RenderSettings.h"

float GIGammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

float GILinearToGamma(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.4166667f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}

namespace
{
void FillFace(float* buffer, int32_t resolution, int face, const float rgba[4])
{
    float* t = buffer + static_cast<size_t>(face) * resolution * resolution * 4;
    for (int32_t i = 0; i < resolution * resolution; ++i, t += 4)
        std::copy(rgba, rgba + 4, t);
}

// A colour through the 8-bit face image: clamped, rounded to a byte, then
// converted with intensity 1 as gamma.
void EightBitFaceColour(const ColorRGBAf& c, float out[4])
{
    const float in[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k)
    {
        const int b = static_cast<int>(std::min(1.0f, std::max(0.0f, in[k])) * 255.0f + 0.5f);
        out[k] = GIGammaToLinear(b / 255.0f);
    }
    out[3] = 1.0f;
}
}

bool RenderGIEnvironment(int32_t resolution, float* buffer)
{
    if (buffer == nullptr || resolution <= 0)
        return false;
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return false;
    if (settings->m_AmbientMode == kAmbientTrilight)
    {
        float equator[4], sky[4], ground[4];
        EightBitFaceColour(settings->m_AmbientEquatorColor, equator);
        EightBitFaceColour(settings->m_AmbientSkyColor, sky);
        EightBitFaceColour(settings->m_AmbientGroundColor, ground);
        const float* faces[6] = {equator, equator, sky, ground, equator, equator};
        for (int f = 0; f < 6; ++f)
            FillFace(buffer, resolution, f, faces[f]);
        return true;
    }
    const ColorRGBAf& c = settings->m_AmbientSkyColor;
    const float flat[4] = {GIGammaToLinear(c.r), GIGammaToLinear(c.g), GIGammaToLinear(c.b), c.a};
    for (int f = 0; f < 6; ++f)
        FillFace(buffer, resolution, f, flat);
    return true;
}
