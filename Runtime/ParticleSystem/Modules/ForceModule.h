#pragma once
// Force over lifetime: an acceleration over the normalised age, in the
// emitter's space or the world's, added to the particles' own velocity.
// Random modes draw per particle, or afresh on every update.

#include <cstddef>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ForceModule : public ParticleSystemModule
{
public:
    explicit ForceModule(MemLabelId label);
    // Every setting to its default; the per-update generator is left alone.
    void Reset();
    void SeedRandom(uint32_t seed) { random.Seed(seed); }
    // velocity of particles [from, to) += dt M F.
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);
    // Every particle: the velocity and distance the force gave since birth.
    void UpdateProcedural(const ParticleSystemUpdateData& data, ParticleArrays& ps);
    void CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& worldToLocal, float time) const;

    static const char* GetTypeString() { return "ForceModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    // The per-update fractions (randomizePerFrame).
    ModuleRandom4 random;
};

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferCurve(transfer, x, "x");
    TransferCurve(transfer, y, "y");
    TransferCurve(transfer, z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}

class ForceModulePropertyBindings : public ParticleModuleBindings<ForceModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[8];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
