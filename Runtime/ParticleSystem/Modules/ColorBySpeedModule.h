#pragma once
// Colour by speed: tints the colours of a draw with a gradient read at each
// particle's speed, mapped from a speed range onto [0, 1].

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    explicit ColorBySpeedModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // Colours [0, count) of a draw, after colour over lifetime.
    void Update(const ParticleArrays& ps, uint32_t* colors, size_t count) const;
    void UpdateSingle(const ParticleRecord& particle, uint32_t& color) const;
    void ApplySingle(const ParticleArrays& ps, size_t index, uint32_t& color) const;
    void ApplyClamps();

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxGradient gradient;
    Vector2f range;
};

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
    ApplyClamps();
}

class ColorBySpeedModulePropertyBindings : public ParticleModuleBindings<ColorBySpeedModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[11];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
