#pragma once
// Noise: moves, turns and scales particles with the curl of three
// gradient-noise potentials sampled at their positions. The settings live
// here; the evaluation in job batches is NoiseEvaluation.cpp.

#include <cstddef>
#include <cstdint>

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class NoiseModule;

// One batch job of the noise update.
struct NoiseBatch
{
    const NoiseModule* module;
    ParticleArrays* particles;
    uint64_t first;
    uint64_t end;
    float offsetX, offsetY, offsetZ;
    float stepTimes[4];
};

class NoiseModule : public ParticleSystemModule
{
public:
    enum { kMaxBatchSize = 500 };
    explicit NoiseModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void ResetScrollOffset() { scrollOffset = 0.0f; }
    // Particles [from, to): advances the scroll on full updates (first),
    // then the batches of the settings' variant.
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt, bool first,
                float playbackTime);
    // currentSize of [from, to) scaled by the latest noise; sizeWritten: a
    // size module wrote currentSize in this pass.
    void UpdateSize(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, bool sizeWritten);
    // Cuts [begin, end) into batches of at most 500 and runs them (inline
    // for one); returns the number of batches.
    int ScheduleBatches(ParticleArrays& ps, const ParticleSystemSettings& settings, size_t begin, size_t end, const simd::float4& stepTimes);
    void ApplyClamps();

    static const char* GetTypeString() { return "NoiseModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    float frequency;
    bool separateAxes;
    bool damping;
    int32_t octaves;
    float octaveMultiplier;
    float octaveScale;
    int32_t quality;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;
    // Runtime only: how far the field has scrolled.
    float scrollOffset;
};

template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    const float lo = -100000.0f, hi = 100000.0f;
    ParticleSystemModule::Transfer(transfer);
    TransferClamped(transfer, strength, "strength", lo, hi);
    TransferClamped(transfer, strengthY, "strengthY", lo, hi);
    TransferClamped(transfer, strengthZ, "strengthZ", lo, hi);
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    TransferClamped(transfer, frequency, "frequency", 0.0001f, 100000.0f);
    transfer.Transfer(damping, "damping");
    transfer.Align();
    TransferClamped(transfer, octaves, "octaves", 1, 4);
    TransferClamped(transfer, octaveMultiplier, "octaveMultiplier", 0.0f, 1.0f);
    TransferClamped(transfer, octaveScale, "octaveScale", 1.0f, 4.0f);
    TransferClamped(transfer, quality, "quality", 0, 2);
    TransferClamped(transfer, scrollSpeed, "scrollSpeed", lo, hi);
    TransferClamped(transfer, remap, "remap", lo, hi);
    TransferClamped(transfer, remapY, "remapY", lo, hi);
    TransferClamped(transfer, remapZ, "remapZ", lo, hi);
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
    TransferCurve(transfer, positionAmount, "positionAmount");
    TransferCurve(transfer, rotationAmount, "rotationAmount");
    TransferCurve(transfer, sizeAmount, "sizeAmount");
}

class NoiseModulePropertyBindings : public ParticleModuleBindings<NoiseModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[25];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};

// The batches of n particles: their count (0 for n <= 0) and the stride,
// a multiple of 4 of at most 500; the last batch holds the rest.
int NoiseBatchLayout(int64_t n, int& stride);

// Gradient noise of one, two and three dimensions on the improved-noise
// lattice: (d1, d2), the derivatives along the first two coordinates, for
// four points at frequency f.
struct NoiseDerivatives
{
    simd::float4 d1, d2;
};
NoiseDerivatives GradientNoiseDerivatives1D(const simd::float4& c1, const simd::float4& f);
NoiseDerivatives GradientNoiseDerivatives2D(const simd::float4& c1, const simd::float4& c2, const simd::float4& f);
NoiseDerivatives GradientNoiseDerivatives3D(const simd::float4& c1, const simd::float4& c2, const simd::float4& c3, const simd::float4& f);
// The weighted mean of octaves, each at octaveScale times the frequency of
// the one before and octaveMultiplier times its weight.
NoiseDerivatives FractalNoiseDerivatives(int dimension, const simd::float4 c[3], const simd::float4& f, int octaves, float octaveScale,
                                         float octaveMultiplier);
