#pragma once
// Force over lifetime.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class ForceModule : public ParticleSystemModule
{
public:
    explicit ForceModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void SeedRandom(uint32_t seed) { random.Seed(seed); }
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);
    void UpdateProcedural(const ParticleSystemUpdateData& data, ParticleArrays& ps);
    void CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, float maxLifetime) const;

    static const char* GetTypeString() { return "ForceModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    ModuleRandom4 random;
    bool inWorldSpace;
    bool randomizePerFrame;
};

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
