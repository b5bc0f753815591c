/*
 * Turns a texture's usage mode into the four decode numbers, choosing between gamma and linear
 * variants. Two small predicates group the modes, and both functions end in neutral values for
 * modes they do not handle. The second function works an intensity into the first number.
 */
#include "Runtime/Graphics/TextureDecodeValues.h"

#include <cmath>
#include <cstring>

namespace
{
// Stored bit patterns: 5^2.2, 2^2.2 and 2.2 as the shaders expect them.
float FromBits(uint32_t bits)
{
    // memcpy reinterprets the bits without breaking aliasing rules, so the constants do not depend
    // on a platform's pow.
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
const float kFiveToGamma = FromBits(0x4209F915u);
const float kTwoToGamma = FromBits(0x4093088Du);
const float kGamma = FromBits(0x400CCCCDu);

// Follows the sRGB curve below 1 and a plain 2.2 power above it: 2.0 gives about 4.59.
float GammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}

bool IsRGBMMode(int32_t mode) { return mode == 2 || mode == 5 || mode == 9; }
bool IsDoubleLDRMode(int32_t mode) { return mode == 1 || mode == 7; }
}

Vector4f GetTextureDecodeValues(int32_t usageMode, bool linear)
{
    if (IsRGBMMode(usageMode))
        return linear ? Vector4f(kFiveToGamma, kGamma, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    if (IsDoubleLDRMode(usageMode))
        return linear ? Vector4f(kTwoToGamma, 1.0f, 0.0f, 0.0f) : Vector4f(2.0f, 1.0f, 0.0f, 0.0f);
    if (usageMode == 4)
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

Vector4f GetTextureDecodeValuesWithIntensity(int32_t usageMode, bool linearTexture, int32_t activeColorSpace,
                                             float intensity)
{
    const float i = activeColorSpace == 1 ? GammaToLinear(intensity) : intensity;
    if (usageMode == 0)
        return Vector4f(i, 1.0f, 0.0f, 0.0f);
    if (IsDoubleLDRMode(usageMode))
    {
        // Doubling must precede the conversion, which is not linear: intensity 1 gives about 4.59,
        // whereas converting first would give 2.
        const float d = 2.0f * intensity;
        return Vector4f(linearTexture ? GammaToLinear(d) : d, 1.0f, 0.0f, 0.0f);
    }
    if (IsRGBMMode(usageMode))
        return linearTexture ? Vector4f(GammaToLinear(intensity) * kFiveToGamma, kGamma, 0.0f, 1.0f)
                             : Vector4f(5.0f * i, 1.0f, 0.0f, 1.0f);
    if (usageMode == 4)
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}
