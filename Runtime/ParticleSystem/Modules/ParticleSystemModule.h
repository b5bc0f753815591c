#pragma once
// The base of the 22 particle modules: the "enabled" flag, transferred first
// by every module as a bool followed by alignment to 4 bytes. Module
// behaviour is reached through ordinary member functions that the core
// calls at fixed points of an update (the protocol of the module Parts);
// the only virtual operations are the destructors.
//
// Shared by every module: the per-particle random offsets (one table, so
// that no two quantities share a stream), the clamps every transfer applies
// after each field, and the property-binding helpers.

#include <cstdint>

#include "Runtime/Math/Float4.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticlePropertyTable.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/Serialize/TransferFlags.h"

class ParticleArrays;
class ParticleSystem;
struct ParticleSystemSettings;
struct ParticleRuntimeState;
struct ParticleSystemUpdateData;

class IParticleSystemProperties
{
public:
    virtual ~IParticleSystemProperties() = default;
};

class ParticleSystemModule : public IParticleSystemProperties
{
public:
    ParticleSystemModule() : enabled(false) {}

    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool enabled;
};

// A module-space 4-lane random generator seeded with 0 in every lane (x 0,
// y 1, z 1812433254, w 1900727103) until the system's seed is applied.
struct ModuleRandom4
{
    simd::XorShift128x4 state;
    ModuleRandom4() { state.SeedLanes(simd::int4(0)); }
    void Seed(uint32_t seed) { state.Seed(seed); }
    simd::float4 NextFloat() { return state.NextFloat(); }
};

// The offsets added to a particle's random seed for the values it keeps for
// life: the first output of the generator of seed + offset. Several outputs
// of one stream serve the three axes of one quantity.
namespace ParticleRandomOffset
{
const uint32_t kRotationDirection = 0xFF2BB1A4u; // main, rotation and rotation by speed
const uint32_t kGravity = 0xE2B7C3C3u;
const uint32_t kStartSpeed = 0x96AA4DE3u;
const uint32_t kColor = 1494990940u; // colour over lifetime and trails
const uint32_t kColorBySpeed = 1089181156u;
const uint32_t kCustomDataVector = 1940387771u; // + 4 stream + component
const uint32_t kCustomDataColor = 1940387770u;  // - stream
const uint32_t kInheritVelocity = 3401255u;
const uint32_t kForce = 0x12460F3Bu;    // three outputs
const uint32_t kVelocity = 0xE0FBD834u; // three outputs
const uint32_t kSpeedModifier = 0xBA821F34u;
const uint32_t kRotation = 0x6AED452Eu;
const uint32_t kRotationBySpeed = 0xDEC4AEA1u;
const uint32_t kSize = 0x8D2C8431u;
const uint32_t kSizeBySpeed = 0xF3857F6Fu;
const uint32_t kNoiseStrength = 0x3EDCBA94u;
const uint32_t kNoisePosition = 0xB77CE39Au;
const uint32_t kNoiseRotation = 0xA92BEDCBu;
const uint32_t kNoiseSize = 0x38683AAFu;
const uint32_t kLightRange = 0xAAA0982Au;
const uint32_t kLightIntensity = 0x5B5B290Au;
const uint32_t kTrailLifetime = 884714267u;
const uint32_t kTrailWidth = 2327835488u;
const uint32_t kSubEmitterDelay = 0x34BFA39Au;
const uint32_t kUVFrame = 0x13740583u;
const uint32_t kUVStartFrame = 0x56B3DBB0u;
const uint32_t kUVRow = 0xAF502044u;
} // namespace ParticleRandomOffset

// ---- clamps applied after each transferred field

// Not-a-number (damaged data) becomes the low end.
inline float ClampParticleFloat(float v, float lo, float hi) { return v >= lo ? (v > hi ? hi : v) : lo; }
inline int32_t ClampParticleInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

const float kParticleUnbounded = 3.4028235e38f;

template<class TransferFunction>
void TransferClamped(TransferFunction& transfer, float& value, const char* name, float lo, float hi)
{
    transfer.Transfer(value, name);
    value = ClampParticleFloat(value, lo, hi);
}

template<class TransferFunction>
void TransferClamped(TransferFunction& transfer, int32_t& value, const char* name, int32_t lo, int32_t hi)
{
    transfer.Transfer(value, name);
    value = ClampParticleInt(value, lo, hi);
}

// A value source under its name, then both constants within [lo, hi] and
// the fast forms rebuilt.
template<class TransferFunction>
void TransferClamped(TransferFunction& transfer, MinMaxCurve& curve, const char* name, float lo, float hi)
{
    transfer.Transfer(curve, name);
    curve.ClampScalars(lo, hi);
}

// A value source without clamp: its fast forms rebuilt after every pass.
template<class TransferFunction>
void TransferCurve(TransferFunction& transfer, MinMaxCurve& curve, const char* name)
{
    transfer.Transfer(curve, name);
    curve.UpdateOptimized();
}

// ---- shared helpers of the module updates

class Matrix3x3f;
// The matrix that carries a module's vectors (in world space or local to
// the emitter) into the simulation space:
// - spaces differ, world simulation: the emitter's local-to-world rotation;
// - spaces differ, local simulation: the world-to-simulation matrix's
//   columns scaled by the system's scale;
// - both world: the diagonal of the system's scale; both local: identity.
void CalculateModuleSpaceMatrix(bool worldSimulation, bool moduleInWorld, const ParticleRuntimeState& state, Matrix3x3f& out);

// Maps the range [x, y] onto [0, 1]: scale 1 / (y - x), offset -x scale;
// a range narrower than 1e-9 gives scale x and offset -x x.
inline void RangeToUnitScaleOffset(float x, float y, float& scale, float& offset)
{
    const float d = y - x;
    scale = (d > 1e-9f || d < -1e-9f) ? 1.0f / d : x;
    offset = -x * scale;
}

// ---- property bindings

// One animatable value as the bindings see it: where it lives and how a
// write is clamped.
struct ParticleProperty
{
    enum Kind : uint8_t
    {
        kNone,
        kBool,
        kFloat,
        kInt,
        kScalar,
        kMinScalar,
        kFloatNonZero, // a bool field written as "value != 0"
        kComponent     // a vector component; the whole vector is clamped
    };
    Kind kind = kNone;
    void* target = nullptr;
    float lo = -kParticleUnbounded;
    float hi = kParticleUnbounded;
    float* vector = nullptr;
    int components = 0;

    static ParticleProperty None() { return ParticleProperty(); }
    static ParticleProperty Bool(bool& b) { return Make(kBool, &b, 0, 0); }
    static ParticleProperty NonZero(bool& b) { return Make(kFloatNonZero, &b, 0, 0); }
    static ParticleProperty Float(float& f, float lo = -kParticleUnbounded, float hi = kParticleUnbounded) { return Make(kFloat, &f, lo, hi); }
    static ParticleProperty Int(int32_t& i, float lo, float hi) { return Make(kInt, &i, lo, hi); }
    static ParticleProperty Scalar(MinMaxCurve& c, float lo = -kParticleUnbounded, float hi = kParticleUnbounded) { return Make(kScalar, &c, lo, hi); }
    static ParticleProperty MinScalar(MinMaxCurve& c, float lo = -kParticleUnbounded, float hi = kParticleUnbounded) { return Make(kMinScalar, &c, lo, hi); }
    // index 0 the scalar, 1 the minScalar.
    static ParticleProperty CurvePart(MinMaxCurve& c, int index, float lo = -kParticleUnbounded, float hi = kParticleUnbounded)
    {
        return index == 0 ? Scalar(c, lo, hi) : MinScalar(c, lo, hi);
    }
    static ParticleProperty Component(float* v, int n, int index, float lo, float hi)
    {
        ParticleProperty p = Make(kComponent, v + index, lo, hi);
        p.vector = v;
        p.components = n;
        return p;
    }
    // Channel 0-3 of minColor (index 0-3) or maxColor (4-7), unclamped.
    static ParticleProperty ColorChannel(MinMaxGradient& g, int index);

private:
    static ParticleProperty Make(Kind kind, void* target, float lo, float hi)
    {
        ParticleProperty p;
        p.kind = kind;
        p.target = target;
        p.lo = lo;
        p.hi = hi;
        return p;
    }
};

float GetParticleProperty(const ParticleProperty& property);
// The common layout: index 0 the enabled flag, then the scalar and the
// minScalar of each curve in turn; None past them.
ParticleProperty EnabledAndCurves(bool& enabled, MinMaxCurve* const* curves, int count, int index, float lo = -kParticleUnbounded,
                                  float hi = kParticleUnbounded);
// Waits for the system's jobs, then writes with the property's clamps.
void SetParticleProperty(ParticleSystem& system, const ParticleProperty& property, float value);

struct ParticlePropertyName
{
    const char* name;
    bool isBool;
};

// The stateless bindings of one module: the derived class gives its name
// table (kNames, in index order) and Resolve (index -> property, None for an
// unknown index).
template<class Derived>
class ParticleModuleBindings : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyTable& table) override
    {
        int index = 0;
        for (const ParticlePropertyName& n : Derived::kNames)
            table.Add(n.name, this, n.isBool ? kParticlePropertyBool : kParticlePropertyFloat, index++);
    }
    float GetPropertyValue(ParticleSystem& system, int index) override { return GetParticleProperty(Derived::Resolve(system, index)); }
    void SetPropertyValue(ParticleSystem& system, int index, float value) override
    {
        SetParticleProperty(system, Derived::Resolve(system, index), value);
    }
};

// The 21 module bindings objects (every module but the sub-emitters) in
// their registration order, for ParticleSystemPropertyBinding.
enum { kParticleModuleBindingsCount = 21 };
IParticleSystemModulePropertyBindings* const* GetParticleModuleBindings();
// Registers every module's properties into the table and sorts it.
void RegisterParticleModuleProperties(ParticlePropertyTable& table);
