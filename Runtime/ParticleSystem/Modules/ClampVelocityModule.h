#pragma once
// The limit-velocity module: limits each particle's visible speed (as a
// whole or per axis) to a value that may vary over its life, approaching
// the limit at the rate "dampen" sets, and applies a drag that can grow
// with the particle's size and speed.

#include <cstddef>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ClampVelocityModule : public ParticleSystemModule
{
public:
    explicit ClampVelocityModule(MemLabelId label);
    // Flags, dampen and drag to their defaults; the limits are left as they
    // are (construction gives them the fixed value 1).
    void Reset();

    // Particles [first, end) four at a time (first a multiple of 4).
    void Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, ParticleArrays& ps, size_t first, size_t end,
                const simd::float4& dt) const;

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // The in-memory values back within range (after any transfer).
    void ApplyClamps();

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    MinMaxCurve drag;
    bool inWorldSpace;
    bool separateAxis;
    bool multiplyDragByParticleSize;
    bool multiplyDragByParticleVelocity;
    float dampen;

    static const uint32_t kLimitSalt = 0x13371337u;
    static const uint32_t kDragSalt = 0xA6790296u;

private:
    void LimitMagnitude(ParticleArrays& ps, size_t i, const simd::float4& factor) const;
    void LimitPerAxis(ParticleArrays& ps, size_t i, const simd::float4& factor, const float* toModule, const float* fromModule) const;
    void ApplyDrag(ParticleArrays& ps, size_t i, const simd::float4& dt) const;
};

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferNonNegativeMinMaxCurve(x, transfer, "x");
    TransferNonNegativeMinMaxCurve(y, transfer, "y");
    TransferNonNegativeMinMaxCurve(z, transfer, "z");
    TransferNonNegativeMinMaxCurve(magnitude, transfer, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
    dampen = dampen >= 0.0f ? (dampen > 1.0f ? 1.0f : dampen) : 0.0f;
    transfer.Transfer(drag, "drag");
    drag.ClampNonNegative100000();
}

#include "Runtime/ParticleSystem/ParticlePropertyTable.h"

// The module's 12 animatable properties.
class ClampVelocityModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyTable& table) override;
    float GetPropertyValue(ParticleSystem& system, int index) override;
    void SetPropertyValue(ParticleSystem& system, int index, float value) override;
};
