#pragma once
// Colour over lifetime: tints the colours of a draw with a gradient at each
// particle's normalised age. The colours stored with the particles never
// change; the renderer runs the batch form on its own copy.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/OptimizedGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

// Sampling a prepared gradient at four times: blended between the samples
// around each time, or the first sample after it.
void SampleGradientBlend4(const GradientKeyTable& g, const simd::float4& t, uint32_t out[4]);
void SampleGradientFixed4(const GradientKeyTable& g, const simd::float4& t, uint32_t out[4]);

class ColorModule : public ParticleSystemModule
{
public:
    explicit ColorModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // Multiplies colours [0, count) of a draw (count rounded up to 4 must
    // fit the buffer) by the gradient at each particle's age.
    void Update(const ParticleArrays& ps, uint32_t* colors, size_t count) const;
    // The current colour of one particle (script queries, lights, trails).
    void UpdateSingle(const ParticleRecord& particle, uint32_t& color) const;
    void ApplySingle(const ParticleArrays& ps, size_t index, uint32_t& color) const;

    static const char* GetTypeString() { return "ColorModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxGradient gradient;
};

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}

class ColorModulePropertyBindings : public ParticleModuleBindings<ColorModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[9];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};

// The batch colour pass shared by colour over lifetime and colour by speed:
// colours [0, count) of a draw times the gradient at each particle's
// position (position(ps, i) gives four positions for the group at i), with
// the particle's lifelong random value of the offset. The gradient is
// sampled once for the call and one loop is chosen by its mode.
template<class Position>
void MultiplyByGradient(const MinMaxGradient& gradient, const ParticleArrays& ps, uint32_t* colors, size_t count, uint32_t randomOffset,
                        const Position& position);
// One colour times the gradient at t with the random value r (the
// single-particle product).
void MultiplySingleByGradient(const MinMaxGradient& gradient, float t, float r, uint32_t& color);

// The normalised age of a particle record: (start - remaining) / start, 0
// without a start lifetime.
float ParticleRecordAge(const ParticleRecord& particle);
// A record of one particle with what the single-particle colour forms read.
ParticleRecord ParticleColorRecord(const ParticleArrays& ps, size_t index);

#include "Runtime/ParticleSystem/ParticleArrays.h"

namespace colorloops
{
using simd::float4;

inline void Sample(const GradientKeyTable& g, bool fixed, const float4& t, uint32_t out[4])
{
    if (fixed)
        SampleGradientFixed4(g, t, out);
    else
        SampleGradientBlend4(g, t, out);
}

inline void Multiply(uint32_t* colors, const uint32_t module[4])
{
    for (int lane = 0; lane < 4; ++lane)
        colors[lane] = MultiplyColorBytes(colors[lane], module[lane]);
}

inline float4 RandomOf(const ParticleArrays& ps, size_t i, uint32_t offset) { return ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), offset); }

inline bool IsFixed(const Gradient* g) { return g != nullptr && g->GetMode() != 0; }

// One gradient, blended or stepped.
template<bool Fixed, class Position>
void GradientLoop(const ParticleArrays& ps, uint32_t* colors, size_t count, const GradientKeyTable& g, const Position& position)
{
    alignas(16) uint32_t c[4];
    for (size_t i = 0; i < count; i += 4)
    {
        Sample(g, Fixed, position(ps, i), c);
        Multiply(colors + i, c);
    }
}

// Two gradients, each sampled in its own mode, mixed by the random value.
template<bool MinFixed, bool MaxFixed, class Position>
void TwoGradientLoop(const ParticleArrays& ps, uint32_t* colors, size_t count, const GradientKeyTable& maxTable, const GradientKeyTable& minTable,
                     uint32_t offset, const Position& position)
{
    alignas(16) uint32_t a[4], b[4], c[4];
    for (size_t i = 0; i < count; i += 4)
    {
        const float4 t = position(ps, i), r = RandomOf(ps, i, offset);
        Sample(minTable, MinFixed, t, a);
        Sample(maxTable, MaxFixed, t, b);
        for (int lane = 0; lane < 4; ++lane)
            c[lane] = LerpColorBytesBy(a[lane], b[lane], int(r[lane] * 255.0f));
        Multiply(colors + i, c);
    }
}

// One constant colour, packed once.
inline void OneColorLoop(uint32_t* colors, size_t count, uint32_t color)
{
    const uint32_t c[4] = {color, color, color, color};
    for (size_t i = 0; i < count; i += 4)
        Multiply(colors + i, c);
}

// Two constant colours, packed once, mixed by the random value.
inline void TwoColorLoop(const ParticleArrays& ps, uint32_t* colors, size_t count, uint32_t lo, uint32_t hi, uint32_t offset)
{
    alignas(16) uint32_t c[4];
    for (size_t i = 0; i < count; i += 4)
    {
        const float4 r = RandomOf(ps, i, offset);
        for (int lane = 0; lane < 4; ++lane)
            c[lane] = LerpColorBytesBy(lo, hi, int(r[lane] * 255.0f));
        Multiply(colors + i, c);
    }
}

template<class Position>
void GenericLoop(const ParticleArrays& ps, uint32_t* colors, size_t count, const MinMaxGradient& gradient, uint32_t offset, const Position& position)
{
    alignas(16) uint32_t c[4];
    for (size_t i = 0; i < count; i += 4)
    {
        gradient.Evaluate4(position(ps, i), RandomOf(ps, i, offset), false, false, c);
        Multiply(colors + i, c);
    }
}
} // namespace colorloops

template<class Position>
void MultiplyByGradient(const MinMaxGradient& gradient, const ParticleArrays& ps, uint32_t* colors, size_t count, uint32_t offset,
                        const Position& position)
{
    using namespace colorloops;
    OptimizedGradient tables[2];
    gradient.BuildOptimizedGradients(tables);
    const bool maxFixed = IsFixed(gradient.GetMaxGradient()), minFixed = IsFixed(gradient.GetMinGradient());
    if (gradient.minMaxState == kColorGradient && gradient.GetMaxGradient() != nullptr)
    {
        if (maxFixed)
            GradientLoop<true>(ps, colors, count, tables[0], position);
        else
            GradientLoop<false>(ps, colors, count, tables[0], position);
    }
    else if (gradient.minMaxState == kColorRandomBetweenGradients && gradient.GetMaxGradient() != nullptr && gradient.GetMinGradient() != nullptr)
    {
        if (minFixed)
            maxFixed ? TwoGradientLoop<true, true>(ps, colors, count, tables[0], tables[1], offset, position)
                     : TwoGradientLoop<true, false>(ps, colors, count, tables[0], tables[1], offset, position);
        else
            maxFixed ? TwoGradientLoop<false, true>(ps, colors, count, tables[0], tables[1], offset, position)
                     : TwoGradientLoop<false, false>(ps, colors, count, tables[0], tables[1], offset, position);
    }
    else if (gradient.minMaxState == kColorFixed)
        OneColorLoop(colors, count, PackColor(gradient.maxColor));
    else if (gradient.minMaxState == kColorRandomBetweenColors)
        TwoColorLoop(ps, colors, count, PackColor(gradient.minColor), PackColor(gradient.maxColor), offset);
    else
        GenericLoop(ps, colors, count, gradient, offset, position);
}
