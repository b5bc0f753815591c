#pragma once
// Order-2 spherical harmonics lighting: nine coefficients per colour channel,
// stored channel-major (coefficient k of channel c at c·9 + k). Coefficient
// order: constant; linear y, z, x; quadratic xy, yz, 3z²−1, xz, x²−y².

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct SphericalHarmonicsL2
{
    enum { kCoeffCount = 9, kChannelCount = 3, kFloatCount = 27 };

    float sh[kFloatCount];

    float& GetCoefficient(int channel, int k) { return sh[channel * kCoeffCount + k]; }
    float GetCoefficient(int channel, int k) const { return sh[channel * kCoeffCount + k]; }

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds the colour to the constant term of each channel, unscaled.
    void AddAmbient(const ColorRGBAf& color);
    // Adds a light arriving from the unit direction.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    // The seven shader vectors "velmo_SHAr", "velmo_SHAg", "velmo_SHAb",
    // "velmo_SHBr", "velmo_SHBg", "velmo_SHBb" and "velmo_SHC", in order.
    void GetShaderConstants(Vector4f outConstants[7]) const;
};
