#pragma once
// The colour source of particle settings: a fixed colour, a gradient over
// the normalised age, a random pick between two colours or two gradients,
// or a gradient sampled at the particle's random value. Gradients are
// created when a mode needs them and kept until destruction.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/OptimizedGradient.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

enum ColorSourceMode : uint16_t
{
    kColorFixed = 0,
    kColorGradient = 1,
    kColorRandomBetweenColors = 2,
    kColorRandomBetweenGradients = 3,
    kColorRandomGradientSample = 4
};

// The byte interpolation of particle colours: c0 + (((c1 - c0) q + 128) >> 8)
// with q = the random value times 255, truncated.
uint32_t LerpColorBytes(uint32_t c0, uint32_t c1, float random);
// The same with the fraction f (0-255) given: one step short of c1 at 255.
uint32_t LerpColorBytesBy(uint32_t c0, uint32_t c1, int f);
// Channel products of packed colours: the batch form (a b + 128 +
// ((a b + 128) >> 8)) >> 8 (a b / 255 rounded) and the single-particle form
// (a (b + 1)) >> 8; both keep a channel at 255 and clear it at 0.
uint32_t MultiplyColorBytes(uint32_t a, uint32_t b);
uint32_t MultiplyColorBytesSingle(uint32_t a, uint32_t b);
// A gradient at a time, packed, blended or stepped whatever its own mode.
uint32_t GradientColorAt(const Gradient* gradient, float t, bool fixed);
// A constant colour packed; a channel that is not a number counts as 0.
uint32_t PackColor(const ColorRGBAf& c);

class MinMaxGradient
{
public:
    explicit MinMaxGradient(MemLabelId label = kMemParticles);
    ~MinMaxGradient();
    MinMaxGradient(const MinMaxGradient&) = delete;
    MinMaxGradient& operator=(const MinMaxGradient&) = delete;
    void CopyFrom(const MinMaxGradient& other);

    // Both colours opaque white, existing gradients back to the default,
    // then the mode.
    void Reset(int mode);
    // Stores the mode, creating the gradients it needs.
    void SetMode(int mode);
    int GetMode() const { return minMaxState; }
    Gradient& EnsureMaxGradient();
    Gradient& EnsureMinGradient();
    const Gradient* GetMaxGradient() const { return m_MaxGradient; }
    const Gradient* GetMinGradient() const { return m_MinGradient; }
    // Modes 1 and 4: the max gradient's table into out[0]; mode 3 also the
    // min gradient's into out[1]; other modes leave them.
    void BuildOptimizedGradients(OptimizedGradient out[2]) const;
    // One colour at normalised age t for random value r (packed RGBA).
    uint32_t Evaluate(float t, float r) const;
    // Four colours: modes 1 and 3 sample each gradient blended, or stepped
    // where its side is fixed; mode 4 samples the gradient at the random
    // value in its own mode.
    void Evaluate4(const simd::float4& times, const simd::float4& randoms, bool minFixed, bool maxFixed, uint32_t out[4]) const;
    // The variant of the gradients' own modes.
    void Evaluate4(const simd::float4& times, const simd::float4& randoms, uint32_t out[4]) const;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    ColorRGBAf minColor;
    ColorRGBAf maxColor;
    uint16_t minMaxState;

private:
    // The colour as the first data form kept it: four bytes in one word.
    struct PackedColor
    {
        uint32_t rgba;
        static const char* GetTypeString() { return "ColorRGBA"; }
        static bool MightContainPPtr() { return false; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
    };
    template<class TransferFunction> void TransferPacked(TransferFunction& transfer, ColorRGBAf& color, const char* name);
    Gradient* EnsureGradient(Gradient*& g);

    MemLabelId m_Label;
    Gradient* m_MinGradient;
    Gradient* m_MaxGradient;
};

template<class TransferFunction>
void MinMaxGradient::TransferPacked(TransferFunction& transfer, ColorRGBAf& color, const char* name)
{
    PackedColor packed = {0xFFFFFFFFu};
    transfer.Transfer(packed, name);
    if (!transfer.DidReadLastProperty())
        return;
    if (transfer.ConvertEndianess())
        SwapEndianBytes(packed.rgba);
    color = ColorRGBA32::FromUInt32(packed.rgba).ToColorRGBAf();
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    if (transfer.IsReading() && minMaxState > kColorRandomGradientSample)
        minMaxState = kColorFixed; // damaged data: a mode the reads know
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        TransferPacked(transfer, minColor, "minColor");
        TransferPacked(transfer, maxColor, "maxColor");
    }
    else
    {
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
    }
    const bool usesMax = minMaxState == kColorGradient || minMaxState == kColorRandomBetweenGradients || minMaxState == kColorRandomGradientSample;
    const bool usesMin = minMaxState == kColorRandomBetweenGradients;
    Gradient maxTemp, minTemp;
    transfer.Transfer(usesMax ? EnsureMaxGradient() : maxTemp, "maxGradient");
    transfer.Transfer(usesMin ? EnsureMinGradient() : minTemp, "minGradient");
}
