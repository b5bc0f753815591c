// What scripts and animation clips reach of a particle system: the
// animation binding over the property table, and the internal calls,
// called here as the native functions they are (the managed classes come
// later), with wrappers made by hand.
#include <cmath>
#include <cstring>

#include "Runtime/ParticleSystem/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"

namespace
{
// A managed wrapper as the runtime lays it out: header, then the native
// pointer at offset 16.
struct FakeWrapper
{
    // Two pointers of 8 bytes each put native at offset 16 on a 64-bit build. A member added
    // before it would move the pointer the internal calls read.
    void* header[2] = {nullptr, nullptr};
    void* native = nullptr;
    explicit FakeWrapper(void* object) : native(object) {}
    // Hands out the wrapper's own address, so the wrapper has to stay alive as long as the value
    // from Get is in use. The wrapper does not own the native object.
    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(this); }
};

// Looks a native function up by its full script name and casts the address to F. Nothing checks
// the cast, so F has to repeat the native signature exactly; a name that is not found is reported
// with its text.
template<class F>
F Call(const char* member)
{
    const void* f = FindParticleSystemInternalCall(member);
    EXPECT_NE(nullptr, f) << member;
    return reinterpret_cast<F>(const_cast<void*>(f));
}

// The rest of the curve stays zero, including the lower constant and the curve pointers. A test
// that changes the mode afterwards sets the further fields itself, as the not-a-number test does
// with minConstant.
MonoMinMaxCurve Constant(float v)
{
    MonoMinMaxCurve c = {};
    c.mode = kCurveFixedValue;
    c.maxConstant = v;
    return c;
}

// These signatures stand in for the managed declarations: the system comes as its wrapper, a curve
// by pointer and a plain value as a float.
typedef void (*SetCurve)(ScriptingObjectPtr, const MonoMinMaxCurve*);
typedef void (*SetFloat)(ScriptingObjectPtr, float);
typedef float (*GetFloat)(ScriptingObjectPtr);
} // namespace

TEST_F(ParticleTest, TheAnimationBindingBindsNamesByTheirKey)
{
    ParticleSystem& system = MakeSystem();
    ParticleSystemPropertyBinding binding;
    AnimationGenericBinding bound = {};
    ASSERT_TRUE(binding.GenerateBinding("ClampVelocityModule.enabled", 0, bound));
    EXPECT_EQ(uint32_t(ParticlePropertyKey("ClampVelocityModule.enabled")), bound.attribute);
    EXPECT_NE(nullptr, binding.GetValueType(bound));
    AnimationBoundCurve curve = {};
    curve.targetObject = &system;
    // The key is unsigned and boundValue is signed; the cast keeps the 32 bits, so a key with its
    // top bit set still finds its property.
    curve.boundValue = int32_t(bound.attribute);
    system.GetModules().clampVelocity.enabled = true;
    EXPECT_EQ(1.0f, binding.GetFloatValue(curve));
    // A flag is animated as a float. 0.0005 is above zero and still switches it off, while -1
    // switches it on, so the rule is neither "not zero" nor "positive": values close to zero count
    // as false.
    binding.SetFloatValue(curve, 0.0005f);
    EXPECT_FALSE(system.GetModules().clampVelocity.enabled);
    binding.SetFloatValue(curve, -1.0f);
    EXPECT_TRUE(system.GetModules().clampVelocity.enabled);
    // A name no module registers: no binding, the key still stored.
    AnimationGenericBinding missing = {};
    EXPECT_FALSE(binding.GenerateBinding("ClampVelocityModule.x", 0, missing));
    EXPECT_EQ(uint32_t(ParticlePropertyKey("ClampVelocityModule.x")), missing.attribute);
    curve.boundValue = int32_t(missing.attribute);
    EXPECT_EQ(0.0f, binding.GetFloatValue(curve));
    // There is nothing to compare after this write. A key without a property has to be ignored,
    // and getting past the line is the check.
    binding.SetFloatValue(curve, 5.0f);
    // The main module's start size through its curve scalar.
    ASSERT_TRUE(binding.GenerateBinding("InitialModule.startSize.scalar", 0, bound));
    curve.boundValue = int32_t(bound.attribute);
    binding.SetFloatValue(curve, 2.5f);
    EXPECT_EQ(2.5f, system.GetModules().initial.startSize.scalar);
}

TEST_F(ParticleTest, FortyThreeInternalCallsAreBound)
{
    // An assertion that stops the test, because the names below are read by index: 0 and 42 are
    // the first and last of 43 entries, and 43 is one past the end, which answers null.
    ASSERT_EQ(43, GetParticleSystemInternalCallCount());
    EXPECT_STREQ("VelmoEngine.ParticleSystem/MainModule::SetStartLifetime", GetParticleSystemInternalCallName(0));
    EXPECT_STREQ("VelmoEngine.ParticleSystemExtensionsImpl::SetTriggerParticles", GetParticleSystemInternalCallName(42));
    EXPECT_EQ(nullptr, GetParticleSystemInternalCallName(43));
}

TEST_F(ParticleTest, ModuleSettersClampWhatScriptsGive)
{
    ParticleSystem& system = MakeSystem();
    FakeWrapper wrapper(&system);
    ScriptingObjectPtr s = wrapper.Get();
    const MonoMinMaxCurve zero = Constant(0.0f), negative = Constant(-5.0f);
    Call<SetCurve>("VelmoEngine.ParticleSystem/MainModule::SetStartLifetime")(s, &zero);
    // A lifetime of 0 is raised to 0.0001, which keeps the inverse of the lifetime finite.
    EXPECT_EQ(0.0001f, system.GetModules().initial.startLifetime.scalar);
    Call<SetCurve>("VelmoEngine.ParticleSystem/EmissionModule::SetRateOverTime")(s, &negative);
    EXPECT_EQ(0.0f, system.GetModules().emission.rateOverTime.scalar);
    // The multiplier setter ends in the same scalar as the curve setter above and has the same
    // floor of 0.
    Call<SetFloat>("VelmoEngine.ParticleSystem/EmissionModule::SetRateOverTimeMultiplier")(s, -3.0f);
    EXPECT_EQ(0.0f, system.GetModules().emission.rateOverTime.scalar);
    Call<SetFloat>("VelmoEngine.ParticleSystem/ShapeModule::SetRadius")(s, 0.0f);
    EXPECT_EQ(0.01f, system.GetModules().shape.radius.value);
    EXPECT_EQ(0.01f, Call<GetFloat>("VelmoEngine.ParticleSystem/ShapeModule::GetRadius")(s));
    // Read after the whole run of setters, so it shows that script changes mark the system, not
    // which of them did.
    EXPECT_TRUE(system.GetState().proceduralInvalid);
    // Plain getters of a module value without a system answer 0.
    EXPECT_EQ(0.0f, Call<GetFloat>("VelmoEngine.ParticleSystem/ShapeModule::GetRadius")(nullptr));

    typedef void (*SetCollider)(ScriptingObjectPtr, int32_t, ScriptingObjectPtr);
    // The slot stores a reference by instance ID, so a transform serves here as well as a collider
    // would. Index 9 is past the last slot and lands in slot 5.
    FakeWrapper collider(system.GetGameObject().QueryComponent<Transform>());
    Call<SetCollider>("VelmoEngine.ParticleSystem/TriggerModule::SetCollider")(s, 9, collider.Get());
    EXPECT_EQ(system.GetGameObject().QueryComponent<Transform>()->GetInstanceID(), system.GetModules().trigger.collisionShapes[5].GetInstanceID());

    // A curve mode without a curve is stored as one key of value 1.
    MonoMinMaxCurve keyless = {};
    // The mode asks for a curve while the zeroed struct carries none. The setter has to make one
    // up, or later evaluation would have no key to read.
    keyless.mode = kCurveScaledCurve;
    keyless.curveMultiplier = 3.0f;
    Call<SetCurve>("VelmoEngine.ParticleSystem/MainModule::SetStartSpeed")(s, &keyless);
    const AnimationCurve* curve = system.GetModules().initial.startSpeed.GetMaxCurve();
    ASSERT_NE(nullptr, curve);
    ASSERT_EQ(1, curve->GetKeyCount());
    EXPECT_EQ(1.0f, curve->GetKey(0).value);
}

// Not-a-number from a script takes the low end, as the module's own clamps
// do: a radius of NaN would place every particle nowhere.
TEST_F(ParticleTest, SettersTakeTheLowEndForNotANumber)
{
    ParticleSystem& system = MakeSystem();
    // With no emission over time, the particles counted below can come only from Emit.
    system.GetModules().emission.rateOverTime.Reset(kCurveFixedValue, 0.0f);
    FakeWrapper wrapper(&system);
    ScriptingObjectPtr s = wrapper.Get();
    MonoMinMaxCurve nan = Constant(std::nanf(""));
    // In this mode the lower constant is used too, so both ends of the range have to pass the
    // clamp.
    nan.mode = kCurveRandomBetweenValues;
    nan.minConstant = std::nanf("");
    Call<SetCurve>("VelmoEngine.ParticleSystem/MainModule::SetStartLifetime")(s, &nan);
    EXPECT_EQ(0.0001f, system.GetModules().initial.startLifetime.scalar);
    EXPECT_EQ(0.0001f, system.GetModules().initial.startLifetime.minScalar);
    Call<SetFloat>("VelmoEngine.ParticleSystem/ShapeModule::SetRadius")(s, std::nanf(""));
    EXPECT_EQ(0.01f, system.GetModules().shape.radius.value);
    system.Emit(5);
    ASSERT_EQ(5u, system.GetParticleCount());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(std::isfinite(system.GetParticles().position[0][i])) << i;
    // The lifetime was clamped to 0.0001 s, so steps of 0.1 s end all five particles. Comparisons
    // with not-a-number are false, and a lifetime left as one might never count as over.
    for (int step = 0; step < 3; ++step)
        system.Simulate(0, 0.1f);
    EXPECT_EQ(0u, system.GetParticleCount());
}

TEST_F(ParticleTest, BurstsAndTrailMaterialsReadSafely)
{
    ParticleSystem& system = MakeSystem();
    FakeWrapper wrapper(&system);
    typedef void (*GetBurst)(ScriptingObjectPtr, int32_t, MonoBurst*);
    GetBurst getBurst = Call<GetBurst>("VelmoEngine.ParticleSystem/EmissionModule::INTERNAL_CALL_GetBurst");
    MonoBurst burst;
    // Filled with a pattern that is not zero, so a zero read back must have been written by the
    // call.
    std::memset(&burst, 0x7F, sizeof(burst));
    getBurst(wrapper.Get(), 0, &burst); // no bursts: all zero
    EXPECT_EQ(0.0f, burst.time);
    EXPECT_EQ(0, burst.cycleCount);
    EmissionModule& emission = system.GetModules().emission;
    emission.burstCount = 2;
    emission.bursts[1].time = 0.5f;
    emission.bursts[1].cycleCount = 4;
    // Two bursts are in use, so index 7 is held to index 1. The native count of 4 comes back as 3:
    // the value scripts see is one lower than the stored one.
    getBurst(wrapper.Get(), 7, &burst); // past the end: the last one
    EXPECT_EQ(0.5f, burst.time);
    EXPECT_EQ(3, burst.cycleCount);
    std::memset(&burst, 0x7F, sizeof(burst));
    // A negative index is held to 0, the first burst, whose time was left at its default of 0.
    getBurst(wrapper.Get(), -1, &burst);
    EXPECT_EQ(0.0f, burst.time);

    ParticleSystemRenderer& r = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    // The trail material is the second slot. With one material the getter finds no slot and
    // answers null, and the setter grows the list to two even for a null material.
    r.SetMaterialCount(1);
    FakeWrapper rendererWrapper(&r);
    typedef ScriptingObjectPtr (*GetMaterial)(ScriptingObjectPtr);
    typedef void (*SetMaterial)(ScriptingObjectPtr, ScriptingObjectPtr);
    EXPECT_EQ(nullptr, Call<GetMaterial>("VelmoEngine.ParticleSystemRenderer::get_trailMaterial")(rendererWrapper.Get()));
    Call<SetMaterial>("VelmoEngine.ParticleSystemRenderer::set_trailMaterial")(rendererWrapper.Get(), nullptr);
    EXPECT_EQ(2, r.GetMaterialCount());
}

// A script's particle gets its start colour tinted by the colour and the
// colour-by-speed modules, each only while enabled.
TEST_F(ParticleTest, CurrentColourTakesTheColourAndSpeedModules)
{
    ParticleSystem& system = MakeSystem();
    FakeWrapper wrapper(&system);
    typedef void (*GetColor)(ScriptingObjectPtr, const ParticleRecord*, uint32_t*);
    GetColor getColor = Call<GetColor>("VelmoEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor");
    ParticleRecord p = {};
    // White leaves the product of the tints unchanged, so the result shows the module colours
    // themselves.
    p.startColor = 0xFFFFFFFFu;
    p.velocity = Vector3f(0, 0, 4);
    p.startLifetime = p.remainingLifetime = 2.0f;
    ParticleModuleSet& m = system.GetModules();
    m.color.gradient.SetMode(0);
    m.color.gradient.maxColor = ColorRGBAf(1, 0, 1, 1);
    m.colorBySpeed.gradient.SetMode(0);
    m.colorBySpeed.gradient.maxColor = ColorRGBAf(1, 1, 0, 1);
    const struct
    {
        bool color, bySpeed;
        // Red is the lowest byte. The colour module's (1, 0, 1, 1) clears green and gives
        // 0xFFFF00FF, the speed module's (1, 1, 0, 1) clears blue and gives 0xFF00FFFF, and the
        // product of both keeps red and alpha: 0xFF0000FF.
        uint32_t expected; // bytes r, g, b, a
    } cases[] = {
        {false, false, 0xFFFFFFFFu},
        {true, false, 0xFFFF00FFu},
        {false, true, 0xFF00FFFFu},
        {true, true, 0xFF0000FFu},
    };
    for (const auto& c : cases)
    {
        m.color.enabled = c.color;
        m.colorBySpeed.enabled = c.bySpeed;
        // Reset for every case, so a call that wrote nothing would show as 0 and not as the
        // previous colour.
        uint32_t out = 0;
        getColor(wrapper.Get(), &p, &out);
        EXPECT_EQ(c.expected, out) << c.color << c.bySpeed;
    }
}
