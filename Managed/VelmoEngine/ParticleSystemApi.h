/*
 * Defines the values a script holds and the thin accessors through which it reaches a particle
 * system. A script takes an accessor from a get_ member, reads or builds a record on its own side
 * and hands it back through a setter; copies of an accessor act on the same system because they
 * share its pointer. Emission overrides take another path: setters pair a value with a flag, and
 * EmitWith passes the record on. Size assertions at the end stop the build when a record grows or
 * shrinks.
 */
#pragma once
// The managed particle module ("VelmoEngine.ParticleSystemModule.dll"):
// ParticleSystem with its play, stop and emit members, the particle and
// emission records it hands to the engine by reference, the module
// accessors over the native modules, the curve, gradient and burst records,
// ParticleSystemRenderer's trail material, and the collision-event and
// trigger-particle lists. Every member that needs the engine forwards to one
// internal call; the records are laid out as the engine reads them.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Math/FloatToInt.h"

class XentraImage;

namespace VelmoEngine
{
// Enough while the header uses just pointers to Material; code that casts to or from it has to
// include the full definition.
class Material;

enum class ParticleSystemStopBehavior : int32_t
{
    // Being 0, this is what a zero-initialised behaviour means, whereas the shorter Stop overloads
    // pass StopEmitting, 1.
    StopEmittingAndClear = 0,
    StopEmitting = 1
};

// Handed unchanged to the main module, which gives the values their meaning.
enum class ParticleSystemStopAction : int32_t
{
    None = 0,
    Disable = 1,
    Destroy = 2,
    Callback = 3
};

// Declares no data members of its own. Playback state is asked from the engine on each call, so
// there is no cached copy here to keep up to date.
class ParticleSystem : public Component
{
public:
    // A copy of one particle; setters change the copy, which must be passed back, for example
    // through ParticleSystemSetTriggerParticles, to have an effect. Eight 12-byte vectors, colour,
    // seed and four floats make 96 + 4 + 4 + 16 = 120 bytes.
    struct Particle
    {
        Vector3 m_Position;
        Vector3 m_Velocity;
        Vector3 m_AnimatedVelocity;
        Vector3 m_EmitterVelocity;
        Vector3 m_AxisOfRotation;
        Vector3 m_Rotation;
        Vector3 m_AngularVelocity;
        Vector3 m_StartSize;
        Color32 m_StartColor;
        uint32_t m_RandomSeed;
        float m_RemainingLifetime;
        float m_StartLifetime;
        float m_Accumulator0;
        float m_Accumulator1;

        Vector3 get_position() { return m_Position; }
        void set_position(Vector3 value) { m_Position = value; }
        void set_velocity(Vector3 value) { m_Velocity = value; }
        void set_axisOfRotation(Vector3 value) { m_AxisOfRotation = value; }
        Color32 GetCurrentColor(ParticleSystem* system);
    };

    // Per-emission overrides: a set flag keeps the matching particle value.
    struct EmitParams
    {
        // The particle's 120 bytes and ten one-byte flags come to 130, which 4-byte alignment
        // rounds up to 132.
        Particle m_Particle;
        bool m_PositionSet;
        bool m_VelocitySet;
        bool m_AxisOfRotationSet;
        bool m_RotationSet;
        bool m_AngularVelocitySet;
        bool m_StartSizeSet;
        bool m_StartColorSet;
        bool m_RandomSeedSet;
        bool m_StartLifetimeSet;
        // Has no particle value to go with it: this flag is a switch in itself, which is why its
        // setter takes the bool directly.
        bool m_ApplyShapeToPosition;

        void set_position(Vector3 value);
        void set_velocity(Vector3 value);
        void set_axisOfRotation(Vector3 value);
        void set_applyShapeToPosition(bool value) { m_ApplyShapeToPosition = value; }
    };

    // Mode 0 constant, 1 curve, 2 random between curves, 3 random between constants.
    struct MinMaxCurve
    {
        // None of the set_ members changes the mode. Calling set_constantMin(2) on a curve built
        // from 5 stores the 2 but leaves mode 0, a plain constant.
        int32_t m_Mode;
        float m_CurveMultiplier;
        // Copying the record copies these pointers, so copies share the curve objects. They also
        // fix the layout to 8-byte pointers: with 4-byte ones the record would be 24 bytes and
        // fail its size assertion.
        AnimationCurve* m_CurveMin;
        AnimationCurve* m_CurveMax;
        float m_ConstantMin;
        float m_ConstantMax;

        void CtorConstant(float constant);
        static MinMaxCurve op_Implicit(float constant);
        int32_t get_mode() { return m_Mode; }
        void set_curveMultiplier(float value) { m_CurveMultiplier = value; }
        float get_constantMin() { return m_ConstantMin; }
        void set_constantMin(float value) { m_ConstantMin = value; }
        float get_constantMax() { return m_ConstantMax; }
        void set_constantMax(float value) { m_ConstantMax = value; }
        // Reads the same field as get_constantMax. In mode 3 with constants 2 and 5 it answers 5,
        // the upper end.
        float get_constant() { return m_ConstantMax; }
        void set_constant(float value) { m_ConstantMax = value; }
    };

    // Mode 0 colour, 1 gradient, 2 random between colours, 3 random between
    // gradients, 4 random colour of the gradient.
    struct MinMaxGradient
    {
        // Four bytes of padding follow, so the pointers start at offset 8: 4 + 4 + 16 for the
        // pointers + 32 for the colours = 56.
        int32_t m_Mode;
        Gradient* m_GradientMin;
        Gradient* m_GradientMax;
        Color m_ColorMin;
        Color m_ColorMax;

        void CtorColor(Color color);
        void CtorGradient(Gradient* gradient);
        static MinMaxGradient op_ImplicitColor(Color color);
        static MinMaxGradient op_ImplicitGradient(Gradient* gradient);
        Color get_color() { return m_ColorMax; }
        // Leaves m_Mode alone, so setting a colour on a gradient value does not turn it into a
        // colour value; build a new one with op_ImplicitColor for that.
        void set_color(Color value) { m_ColorMax = value; }
        Gradient* get_gradient() { return m_GradientMax; }
    };

    struct Burst
    {
        float m_Time;
        // Starts at offset 8 because the curve holds pointers, which leaves 4 bytes of padding
        // after m_Time: 4 + 4 + 32 + 4 + 4 = 48.
        MinMaxCurve m_Count;
        int32_t m_RepeatCount;
        float m_RepeatInterval;

        // Stored constants that no int32 holds saturate (not a number gives 0).
        int32_t get_minCount() { return TruncateToInt32Saturated(m_Count.m_ConstantMin); }
        // Looks at the constant whatever the mode of the count. A count built from the number 5
        // gives 5 here and 0 from get_minCount, as CtorConstant leaves the lower constant at 0.
        int32_t get_maxCount() { return TruncateToInt32Saturated(m_Count.m_ConstantMax); }
    };

    // The accessors: one system reference each, the settings stay native.
    struct EmissionModule
    {
        ParticleSystem* m_ParticleSystem;

        void Ctor(ParticleSystem* system) { m_ParticleSystem = system; }
        MinMaxCurve get_rateOverTime();
        void set_rateOverTime(MinMaxCurve value);
        float get_rateOverTimeMultiplier();
        void set_rateOverTimeMultiplier(float value);
        float get_rateOverDistanceMultiplier();
        int32_t get_burstCount();
        int32_t GetBursts(XentraArrayRef<Burst> bursts);
    };

    struct ForceOverLifetimeModule
    {
        ParticleSystem* m_ParticleSystem;

        void Ctor(ParticleSystem* system) { m_ParticleSystem = system; }
        void set_x(MinMaxCurve value);
    };

    struct MainModule
    {
        ParticleSystem* m_ParticleSystem;

        void Ctor(ParticleSystem* system) { m_ParticleSystem = system; }
        void set_startLifetime(MinMaxCurve value);
        MinMaxCurve get_startSpeed();
        void set_startSpeed(MinMaxCurve value);
        float get_startSpeedMultiplier();
        void set_startSpeedMultiplier(float value);
        MinMaxCurve get_startSizeX();
        void set_startSizeX(MinMaxCurve value);
        float get_startSizeXMultiplier();
        void set_startSizeXMultiplier(float value);
        MinMaxGradient get_startColor();
        void set_startColor(MinMaxGradient value);
        void set_playOnAwake(bool value);
        void set_stopAction(ParticleSystemStopAction value);
    };

    struct ShapeModule
    {
        ParticleSystem* m_ParticleSystem;

        void Ctor(ParticleSystem* system) { m_ParticleSystem = system; }
        bool get_enabled();
        float get_radius();
        void set_radius(float value);
    };

    struct SubEmittersModule
    {
        ParticleSystem* m_ParticleSystem;

        void Ctor(ParticleSystem* system) { m_ParticleSystem = system; }
        int32_t get_subEmittersCount();
        ParticleSystem* GetSubEmitterSystem(int32_t index);
    };

    struct TrailModule
    {
        ParticleSystem* m_ParticleSystem;

        void Ctor(ParticleSystem* system) { m_ParticleSystem = system; }
        bool get_enabled();
        MinMaxGradient get_colorOverTrail();
        void set_colorOverTrail(MinMaxGradient value);
    };

    struct TriggerModule
    {
        ParticleSystem* m_ParticleSystem;

        void Ctor(ParticleSystem* system) { m_ParticleSystem = system; }
        void SetCollider(int32_t index, Component* collider);
    };

    // Empty because the class has no fields to set up; it exists so that a managed constructor can
    // be registered.
    void Ctor() {}
    bool get_isPlaying();
    bool get_isStopped();
    void Play(bool withChildren);
    // Named apart from Play so that &ParticleSystem::PlayAll needs no cast at registration.
    void PlayAll() { Play(true); }
    void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior);
    void StopWith(bool withChildren) { Stop(withChildren, ParticleSystemStopBehavior::StopEmitting); }
    void StopAll() { Stop(true, ParticleSystemStopBehavior::StopEmitting); }
    void Emit(int32_t count);
    void EmitWith(EmitParams emitParams, int32_t count);

    // Brace initialisation fills m_ParticleSystem directly, so the accessors must stay aggregates
    // with that pointer as their first field. Each call builds a new accessor the size of one
    // pointer, and a setter called on that temporary still reaches the system.
    MainModule get_main() { return MainModule{this}; }
    EmissionModule get_emission() { return EmissionModule{this}; }
    ShapeModule get_shape() { return ShapeModule{this}; }
    ForceOverLifetimeModule get_forceOverLifetime() { return ForceOverLifetimeModule{this}; }
    TriggerModule get_trigger() { return TriggerModule{this}; }
    SubEmittersModule get_subEmitters() { return SubEmittersModule{this}; }
    TrailModule get_trails() { return TrailModule{this}; }
};

class ParticleSystemRenderer : public Renderer
{
public:
    Material* get_trailMaterial();
    void set_trailMaterial(Material* value);
};

// A collision of a particle with a collider, as the collision module
// recorded it.
struct ParticleCollisionEvent
{
    Vector3 m_Intersection;
    Vector3 m_Normal;
    Vector3 m_Velocity;
    // Kept as a number rather than a pointer, so the event itself does not refer to the component;
    // get_colliderComponent resolves it on demand.
    int32_t m_ColliderInstanceID;

    Vector3 get_intersection() { return m_Intersection; }
    Vector3 get_normal() { return m_Normal; }
    Vector3 get_velocity() { return m_Velocity; }
    Component* get_colliderComponent();
};

// The engine's side of the list calls; the list is passed as a plain object.
class ParticleSystemExtensionsImpl : public XentraObject
{
public:
    static int32_t GetCollisionEvents(ParticleSystem* system, GameObject* gameObject, XentraObject* list);
    static int32_t GetTriggerParticles(ParticleSystem* system, int32_t type, XentraObject* list);
    static void SetTriggerParticles(ParticleSystem* system, int32_t type, XentraObject* list, int32_t offset, int32_t count);
};

// The extension members scripts call on a system; the argument checks come
// before any engine call.
class ParticlePhysicsExtensions : public XentraObject
{
public:
    static int32_t ParticleSystemGetCollisionEvents(ParticleSystem* system, GameObject* gameObject,
                                                    XentraListRef<ParticleCollisionEvent> collisionEvents);
    static int32_t ParticleSystemGetTriggerParticles(ParticleSystem* system, int32_t type, XentraListRef<ParticleSystem::Particle> particles);
    static void ParticleSystemSetTriggerParticles(ParticleSystem* system, int32_t type, XentraListRef<ParticleSystem::Particle> particles);
};

// These assertions catch a changed size, not a changed order: swapping two floats still compiles,
// so field order has to be kept by hand.
static_assert(sizeof(ParticleSystem::Particle) == 120, "a particle crosses as 120 bytes");
static_assert(sizeof(ParticleSystem::EmitParams) == 132, "emission overrides cross as 132 bytes");
static_assert(sizeof(ParticleSystem::MinMaxCurve) == 32, "a curve value crosses as 32 bytes");
static_assert(sizeof(ParticleSystem::MinMaxGradient) == 56, "a gradient value crosses as 56 bytes");
static_assert(sizeof(ParticleSystem::Burst) == 48, "a burst crosses as 48 bytes");
static_assert(sizeof(ParticleCollisionEvent) == 40, "a collision event crosses as 40 bytes");

void RegisterParticleSystemModuleClasses(XentraImage* image);
void DeclareParticleSystemModuleAssembly();
} // namespace VelmoEngine
