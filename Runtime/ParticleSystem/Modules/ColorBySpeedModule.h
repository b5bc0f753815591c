#pragma once
// Colour by speed, applied to the colours of a draw.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    explicit ColorBySpeedModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void Update(const ParticleArrays& ps, uint32_t* colors, size_t count) const;
    void ApplySingle(const ParticleArrays& ps, size_t index, uint32_t& color) const;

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
}
