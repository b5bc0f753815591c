// Texture sheet frames: where each particle stands in its animation, one
// value in [0, 1) per particle that the renderer multiplies by its frame
// count. One loop per combination of the two curves' kinds and of the
// single-row family, chosen once per call.

#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"

using simd::float4;

namespace
{
// The largest float below 1: a frame value never reaches the next frame
// count, whatever the sum gave (a tiny negative sum, a huge cycles).
const float kBelowOne = 0.99999994f;

// floor through a saturated 32-bit truncation, then the fraction.
float4 FrameFraction(const float4& x)
{
    const float4 t = simd::ToFloat(simd::SaturateToInt(x));
    const float4 floorX = simd::Select(simd::CompareGreater(t, x), t - float4(1.0f), t);
    return x - floorX;
}

float4 Bounded(const float4& v)
{
    const float4 finite = simd::CompareEqual(v, v);
    return simd::And(finite, simd::Clamp(v, float4(0.0f), float4(kBelowOne)));
}

float4 FloorOf(const float4& x) { return x - FrameFraction(x); }

struct RowSettings
{
    float rowLength;
    float tiles;      // tilesY
    float fixedStart; // the start of rowIndex's row
    bool randomRow;
};

template<bool Row, class FrameCurve, class StartCurve>
void FrameLoop(const ParticleArrays& ps, float* frames, size_t count, float cycles, const RowSettings& row, const FrameCurve& T,
               const StartCurve& S)
{
    const float4 zero(0.0f), c(cycles), L(row.rowLength);
    for (size_t i = 0; i < count; i += 4)
    {
        const simd::int4 seeds = simd::Load(&ps.randomSeed[i]);
        const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
        const float4 p = FrameFraction(S(zero, ParticleRandom::Value4(seeds, ParticleRandomOffset::kUVStartFrame)) +
                                  c * T(t, ParticleRandom::Value4(seeds, ParticleRandomOffset::kUVFrame)));
        if constexpr (Row)
        {
            float4 start(row.fixedStart);
            if (row.randomRow)
                start = FloorOf(float4(row.tiles) * ParticleRandom::Value4(seeds, ParticleRandomOffset::kUVRow)) * L;
            const float4 end = start + L;
            simd::Store(frames + i, Bounded(start + (end - start) * p));
        }
        else
            simd::Store(frames + i, Bounded(p));
    }
}

float Scalar(const float4& v) { return v[0]; }
} // namespace

void UVModule::EvaluateFrames(const ParticleArrays& ps, float* frames, size_t count) const
{
    const size_t padded = (count + 3) & ~size_t(3);
    const bool rowFamily = mode == kUVModeGrid && animationType == kUVSingleRow;
    RowSettings row = {};
    row.tiles = float(tilesY);
    row.rowLength = float(tilesX) * (1.0f / (float(tilesX) * float(tilesY)));
    row.randomRow = randomRow;
    const int k = ClampParticleInt(rowIndex, 0, tilesY - 1);
    row.fixedStart = Scalar(FloorOf(float4(row.tiles * (row.rowLength * float(k))))) * row.rowLength;
    // Both constant: one value for every particle (unless rows are random).
    if (frameOverTime.minMaxState == kCurveFixedValue && startFrame.minMaxState == kCurveFixedValue && !(rowFamily && randomRow))
    {
        const float4 p = FrameFraction(float4(startFrame.scalar + cycles * frameOverTime.scalar));
        const float4 v = rowFamily ? Bounded(float4(row.fixedStart) + (float4(row.fixedStart + row.rowLength) - float4(row.fixedStart)) * p)
                                   : Bounded(p);
        for (size_t i = 0; i < padded; i += 4)
            simd::Store(frames + i, v);
        return;
    }
    curvevariant::Visit(frameOverTime, [&](const auto& T) {
        curvevariant::Visit(startFrame, [&](const auto& S) {
            if (rowFamily)
                FrameLoop<true>(ps, frames, padded, cycles, row, T, S);
            else
                FrameLoop<false>(ps, frames, padded, cycles, row, T, S);
        });
    });
}
