/*
 * Accumulates ambient and directional light into 27 coefficients and repacks them for shaders.
 * Each Add method sums into what is already there, so SetZero has to run first on a fresh object,
 * which has no initialised coefficients; after that, lights can be added one by one and
 * GetShaderConstants called at the end.
 */
#include "Runtime/Math/SphericalHarmonics.h"

void SphericalHarmonicsL2::SetZero()
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    GetCoefficient(0, 0) += color.r;
    GetCoefficient(1, 0) += color.g;
    GetCoefficient(2, 0) += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& d, const ColorRGBAf& color)
{
    const float kNormalization = 2.956793f;
    const float x = d.x, y = d.y, z = d.z;
    const float basis[kCoeffCount] = {
        0.2820948f,
        -0.48860252f * y,
        0.48860252f * z,
        -0.48860252f * x,
        1.0925485f * x * y,
        -1.0925485f * y * z,
        0.9461747f * (z * z - 0.33333334f),
        -1.0925485f * x * z,
        0.54627424f * (x * x - y * y),
    };
    // The signs match those in basis, so they cancel in each product: a light with positive y adds
    // a positive y coefficient.
    const float weight[kCoeffCount] = {
        0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f, -0.2731371f, 0.07884789f, -0.2731371f, 0.13656855f,
    };
    const float channel[kChannelCount] = {color.r * kNormalization, color.g * kNormalization, color.b * kNormalization};
    for (int k = 0; k < kCoeffCount; ++k)
    {
        // For d = (0, 0, 1) and a channel of 1, coefficients 0, 2 and 6 gain about 0.235, 0.471
        // and 0.147.
        const float bw = basis[k] * weight[k];
        for (int c = 0; c < kChannelCount; ++c)
            GetCoefficient(c, k) += bw * channel[c];
    }
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[7]) const
{
    for (int c = 0; c < kChannelCount; ++c)
    {
        // The quadratic term 3z²−1 is split: its −1 part joins the constant in w, and its 3z² part
        // goes to the next vector group.
        out[c] = Vector4f(GetCoefficient(c, 3), GetCoefficient(c, 1), GetCoefficient(c, 2), GetCoefficient(c, 0) - GetCoefficient(c, 6));
        out[3 + c] = Vector4f(GetCoefficient(c, 4), GetCoefficient(c, 5), 3.0f * GetCoefficient(c, 6), GetCoefficient(c, 7));
    }
    out[6] = Vector4f(GetCoefficient(0, 8), GetCoefficient(1, 8), GetCoefficient(2, 8), 1.0f);
}
