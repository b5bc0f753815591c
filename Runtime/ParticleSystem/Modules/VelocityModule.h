#pragma once
// Velocity over lifetime and the speed modifier.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class VelocityModule : public ParticleSystemModule
{
public:
    explicit VelocityModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);
    void UpdateProcedural(const ParticleSystemUpdateData& data, ParticleArrays& ps);
    void CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, float maxLifetime) const;

    static const char* GetTypeString() { return "VelocityModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve speedModifier;
    bool inWorldSpace;
};

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
