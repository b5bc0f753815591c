#pragma once
// Velocity over lifetime: a module velocity over the normalised age in the
// emitter's space or the world's, and a speed modifier over the age that
// scales the whole velocity when positions move.

#include <cstddef>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class VelocityModule : public ParticleSystemModule
{
public:
    explicit VelocityModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // Adds the module velocity of particles [from, to) and fills the speed
    // factor when the particles keep one.
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);
    // Every particle: the distance covered since birth, in closed form.
    void UpdateProcedural(const ParticleSystemUpdateData& data, ParticleArrays& ps);
    // The displacements the module can cause within time (seconds);
    // worldToLocal carries world-space curves into the system's space.
    void CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& worldToLocal, float time) const;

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
    TransferCurve(transfer, x, "x");
    TransferCurve(transfer, y, "y");
    TransferCurve(transfer, z, "z");
    TransferCurve(transfer, speedModifier, "speedModifier");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}

class VelocityModulePropertyBindings : public ParticleModuleBindings<VelocityModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[9];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};

// The box of time times the integral range of each axis curve (time
// squared and the double integral for forces), turned by the matrix's
// rotation when the curves are in world space.
void AxisCurveBounds(const MinMaxCurve* axes[3], bool doubleIntegral, float time, bool inWorldSpace, const Matrix4x4f& worldToLocal,
                     Vector3f& boxMin, Vector3f& boxMax);
