#pragma once
// Gradient noise on positions, rotations and sizes.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class NoiseModule : public ParticleSystemModule
{
public:
    explicit NoiseModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void ResetScrollOffset() { scrollOffset = 0.0f; }
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt, bool first,
                float cycleTime);
    void UpdateSize(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, bool sizeRan);

    static const char* GetTypeString() { return "NoiseModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve strength;
    MinMaxCurve sizeAmount;
    float scrollOffset;
};

template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
