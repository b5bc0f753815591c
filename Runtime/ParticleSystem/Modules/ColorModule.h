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

// The normalised age of a particle record: (start - remaining) / start, 0
// without a start lifetime.
float ParticleRecordAge(const ParticleRecord& particle);
// A record of one particle with what the single-particle colour forms read.
ParticleRecord ParticleColorRecord(const ParticleArrays& ps, size_t index);
