#pragma once
// Custom per-particle data passed to shaders through vertex streams.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class CustomDataModule : public ParticleSystemModule
{
public:
    explicit CustomDataModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void CheckConsistency() {}
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);

    static const char* GetTypeString() { return "CustomDataModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t modes[2]; // per stream: 0 off, 1 vector, 2 colour
};

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
