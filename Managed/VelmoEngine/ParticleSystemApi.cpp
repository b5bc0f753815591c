/*
 * Carries script calls on particle systems into the engine and describes the managed classes to
 * the runtime. A module accessor first tests its system pointer, then calls through a
 * function-local call object tied to one signature string; numbers come back as return values,
 * while curves, gradients and bursts come back through the address of a zeroed local. Records stay
 * plain values on the script's side until a call passes their address. Registration depends on
 * order: the system class is created first, its nested types attach to it, and its own members are
 * added last.
 */
#include "Managed/VelmoEngine/ParticleSystemApi.h"

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Material.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Gives the enclosing function its own s_Call. As a function-local static it is constructed on the
// first pass through that function and reused afterwards, and the name can repeat in each binding
// without clashing. Nothing here compares Type with the signature text, so the two have to be kept
// in step by hand.
#define VELMO_PARTICLE_CALL(Type, Signature) static InternalCall<Type> s_Call(Signature)
// Joins adjacent string literals, so the arguments must be literals and further parameters must
// bring their own leading comma. "ShapeModule", "SetRadius" and ",System.Single" give
// "VelmoEngine.ParticleSystem/ShapeModule::SetRadius(VelmoEngine.ParticleSystem,System.Single)".
// The system is always the first parameter.
#define VELMO_MODULE(Module, Member, Parameters) "VelmoEngine.ParticleSystem/" Module "::" Member "(VelmoEngine.ParticleSystem" Parameters ")"

typedef ParticleSystem::MinMaxCurve Curve;
typedef ParticleSystem::MinMaxGradient Colors;
// One pointer type serves both directions: a getter's engine function fills the record behind the
// pointer, a setter's reads it. The managed signature shows the pointer as a trailing &.
typedef void (*CurveCall)(XentraObject*, Curve*);
typedef void (*ColorsCall)(XentraObject*, Colors*);
typedef float (*FloatGet)(XentraObject*);
typedef void (*FloatSet)(XentraObject*, float);
typedef bool (*BoolGet)(XentraObject*);

// Callers such as GetBursts and SetCollider run straight on after their check with no return of
// their own, so raising has to leave the function; the attribute states that.
[[noreturn]] void RaiseNullReference(const char* message)
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, message));
}

// Setters and the curve and gradient getters need a live system; an
// accessor a script made itself has none.
ParticleSystem* RequireSystem(ParticleSystem* system)
{
    // Tests through op_Implicit, the object's own bool conversion, rather than comparing the
    // pointer with null. HasSystem uses the same test, so both helpers agree on what counts as a
    // missing system.
    if (!Object::op_Implicit(system))
        RaiseNullReference("Do not create your own module instances, get them from a ParticleSystem instance");
    return system;
}

// The getters of plain numbers answer 0 or false without a system.
bool HasSystem(ParticleSystem* system) { return Object::op_Implicit(system); }

// The text is the parameter name put into the exception and may differ from the C++ one: "go" is
// reported for gameObject. Callers use the tested argument right after this and depend on the
// raise to leave them.
void RaiseArgumentNull(const char* parameter) { xentra_raise_exception(xentra_get_exception_argument_null(parameter)); }

// F is deduced from the caller's s_Call. RequireSystem runs while the arguments are evaluated, so
// a missing system raises before the engine is entered.
template<class F>
Curve ReadCurve(InternalCall<F>& call, ParticleSystem* system)
{
    // Zeroed so that a field the engine leaves unwritten reads as 0 or null instead of stack
    // contents.
    Curve value = {};
    call(RequireSystem(system), &value);
    return value;
}

// value is a local copy, so its address is good just for the length of the call, and whatever the
// engine might write there does not reach the script's record.
template<class F>
void WriteCurve(InternalCall<F>& call, ParticleSystem* system, Curve value)
{
    call(RequireSystem(system), &value);
}

// The returned record is a copy, but the gradient pointers in it are shared with whoever else
// holds those objects. Editing the copy's colours changes nothing in the system until the record
// goes to a setter.
template<class F>
Colors ReadColors(InternalCall<F>& call, ParticleSystem* system)
{
    Colors value = {};
    call(RequireSystem(system), &value);
    return value;
}

// Gradients travel as pointers inside the record and null ones are passed on as they are; no field
// is checked against m_Mode before the call.
template<class F>
void WriteColors(InternalCall<F>& call, ParticleSystem* system, Colors value)
{
    call(RequireSystem(system), &value);
}

// The conditional skips the engine call without a system. A result of 0 can therefore mean either
// a missing system or a stored zero, and a caller that must tell them apart has to test the system
// itself.
template<class F>
float ReadFloat(InternalCall<F>& call, ParticleSystem* system)
{
    return HasSystem(system) ? call(system) : 0.0f;
}

// The number crosses by value and is not range-checked here: a negative value or not a number goes
// to the engine as given.
template<class F>
void WriteFloat(InternalCall<F>& call, ParticleSystem* system, float value)
{
    call(RequireSystem(system), value);
}
} // namespace

// ---- records --------------------------------------------------------------------------------------------

Color32 ParticleSystem::Particle::GetCurrentColor(ParticleSystem* system)
{
    // The particle crosses by address, with this as the second argument, so the engine is given
    // the caller's own copy, including changes made through its setters. The system is passed on
    // without the accessor checks.
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, Particle*, Color32*),
                        "VelmoEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor(VelmoEngine.ParticleSystem,"
                        "VelmoEngine.ParticleSystem/Particle&,VelmoEngine.Color32&)");
    // Starts with all channels at 0, alpha included, which is what the caller gets if the call
    // leaves it unwritten.
    Color32 color = {};
    s_Call(system, this, &color);
    return color;
}

// Value and flag must change together. Writing m_Particle.m_Position alone would leave
// m_PositionSet false, and the new position would not be marked as an override.
void ParticleSystem::EmitParams::set_position(Vector3 value)
{
    m_Particle.m_Position = value;
    m_PositionSet = true;
}

// Raises its own flag and leaves the others as they were, so overrides can be set in any order and
// an unset one stays unset.
void ParticleSystem::EmitParams::set_velocity(Vector3 value)
{
    m_Particle.m_Velocity = value;
    m_VelocitySet = true;
}

// A zero vector still counts as an override, since the flag records that a value was given, not
// what it was. No setter lowers this flag again; dropping the override takes a fresh record.
void ParticleSystem::EmitParams::set_axisOfRotation(Vector3 value)
{
    m_Particle.m_AxisOfRotation = value;
    m_AxisOfRotationSet = true;
}

// Resets the whole record first, which selects mode 0, nulls both curves and zeroes the multiplier
// and the lower constant. For 5 the result holds m_ConstantMax 5 and m_ConstantMin 0.
void ParticleSystem::MinMaxCurve::CtorConstant(float constant)
{
    *this = MinMaxCurve{};
    // A single constant lives in the upper field, the one get_constant and set_constant use. It
    // has to follow the reset, which would wipe it.
    m_ConstantMax = constant;
}

// Lets a script pass a plain number where a curve is expected. The local needs no initialiser
// because CtorConstant assigns the whole record before anything reads it.
ParticleSystem::MinMaxCurve ParticleSystem::MinMaxCurve::op_Implicit(float constant)
{
    MinMaxCurve value;
    value.CtorConstant(constant);
    return value;
}

// The reset leaves mode 0 and both gradient pointers null, so get_gradient on a value built from a
// colour gives null. The argument goes to the upper colour, which get_color reads.
void ParticleSystem::MinMaxGradient::CtorColor(Color color)
{
    *this = MinMaxGradient{};
    // Set explicitly because the reset leaves alpha at 0; the lower colour becomes opaque black
    // rather than clear black.
    m_ColorMin = Color{0.0f, 0.0f, 0.0f, 1.0f};
    m_ColorMax = color;
}

// Stores the pointer without copying the gradient, so later edits to that object show through this
// record. A null gradient is stored too, and the mode is still 1.
void ParticleSystem::MinMaxGradient::CtorGradient(Gradient* gradient)
{
    *this = MinMaxGradient{};
    // Has to come after the reset, which puts the mode back to 0, a plain colour.
    m_Mode = 1;
    m_GradientMax = gradient;
    // Both colours get a defined value although mode 1 takes its colour from the gradient:
    // get_color on such a record answers opaque black.
    m_ColorMin = m_ColorMax = Color{0.0f, 0.0f, 0.0f, 1.0f};
}

// Has its own C++ name so that its address can be taken without a cast when it is registered.
// Scripts see this and op_ImplicitGradient as two op_Implicit overloads, told apart by parameter
// type.
ParticleSystem::MinMaxGradient ParticleSystem::MinMaxGradient::op_ImplicitColor(Color color)
{
    MinMaxGradient value;
    value.CtorColor(color);
    return value;
}

ParticleSystem::MinMaxGradient ParticleSystem::MinMaxGradient::op_ImplicitGradient(Gradient* gradient)
{
    MinMaxGradient value;
    value.CtorGradient(gradient);
    return value;
}

// ---- emission -------------------------------------------------------------------------------------------

ParticleSystem::MinMaxCurve ParticleSystem::EmissionModule::get_rateOverTime()
{
    // Hands out a copy. A script that edits it, for instance with set_constant, must give it back
    // through set_rateOverTime before the system sees the change.
    VELMO_PARTICLE_CALL(CurveCall, VELMO_MODULE("EmissionModule", "GetRateOverTime", ",VelmoEngine.ParticleSystem/MinMaxCurve&"));
    return ReadCurve(s_Call, m_ParticleSystem);
}

void ParticleSystem::EmissionModule::set_rateOverTime(MinMaxCurve value)
{
    // The whole record goes over, with mode, multiplier and both ends. To change one field, read
    // the current curve, edit it and write it back; a record built from a number replaces the rest
    // with the defaults of CtorConstant.
    VELMO_PARTICLE_CALL(CurveCall, VELMO_MODULE("EmissionModule", "SetRateOverTime", ",VelmoEngine.ParticleSystem/MinMaxCurve&"));
    WriteCurve(s_Call, m_ParticleSystem, value);
}

float ParticleSystem::EmissionModule::get_rateOverTimeMultiplier()
{
    // Uses an engine entry of its own instead of reading m_CurveMultiplier out of the curve, so no
    // record crosses. Without a system it answers 0 where get_rateOverTime raises.
    VELMO_PARTICLE_CALL(FloatGet, VELMO_MODULE("EmissionModule", "GetRateOverTimeMultiplier", ""));
    return ReadFloat(s_Call, m_ParticleSystem);
}

void ParticleSystem::EmissionModule::set_rateOverTimeMultiplier(float value)
{
    // Raises without a system although the matching getter does not, so a script that reads,
    // scales and writes back gets its error at the write.
    VELMO_PARTICLE_CALL(FloatSet, VELMO_MODULE("EmissionModule", "SetRateOverTimeMultiplier", ",System.Single"));
    WriteFloat(s_Call, m_ParticleSystem, value);
}

float ParticleSystem::EmissionModule::get_rateOverDistanceMultiplier()
{
    VELMO_PARTICLE_CALL(FloatGet, VELMO_MODULE("EmissionModule", "GetRateOverDistanceMultiplier", ""));
    return ReadFloat(s_Call, m_ParticleSystem);
}

int32_t ParticleSystem::EmissionModule::get_burstCount()
{
    // The 0 for a missing system also bounds the loop in GetBursts, which then makes no engine
    // call of its own.
    VELMO_PARTICLE_CALL(int32_t (*)(XentraObject*), VELMO_MODULE("EmissionModule", "GetBurstCount", ""));
    return HasSystem(m_ParticleSystem) ? s_Call(m_ParticleSystem) : 0;
}

int32_t ParticleSystem::EmissionModule::GetBursts(XentraArrayRef<Burst> bursts)
{
    // This entry fills one burst by index, so reading 3 bursts costs four engine calls: one for
    // the count and one for each burst.
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, int32_t, Burst*),
                        VELMO_MODULE("EmissionModule", "INTERNAL_CALL_GetBurst", ",System.Int32,VelmoEngine.ParticleSystem/Burst&"));
    // Doubles as the system check: the count is above 0 only if HasSystem passed, which is why the
    // loop uses m_ParticleSystem directly.
    const int32_t count = get_burstCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // Tested inside the loop, so a null array is accepted while there is nothing to store:
        // with no bursts the result is 0, with 3 the first pass raises.
        if (!bursts)
            RaiseNullReference("");
        // Fetched into a fresh zeroed local and stored after the call, so nothing carries over
        // from the previous burst and the engine is not given an address inside the array.
        Burst burst = {};
        s_Call(m_ParticleSystem, i, &burst);
        bursts.At(i) = burst;
    }
    // The system's count, not the array's length. With 3 bursts and an array of 8 the result is 3,
    // and elements 3 to 7 keep what they held.
    return count;
}

void ParticleSystem::ForceOverLifetimeModule::set_x(MinMaxCurve value)
{
    // A number reaches this as a curve through op_Implicit: 2 arrives as mode 0 with m_ConstantMax
    // 2 and null curve pointers.
    VELMO_PARTICLE_CALL(CurveCall, VELMO_MODULE("ForceOverLifetimeModule", "SetX", ",VelmoEngine.ParticleSystem/MinMaxCurve&"));
    WriteCurve(s_Call, m_ParticleSystem, value);
}

// ---- main -----------------------------------------------------------------------------------------------

void ParticleSystem::MainModule::set_startLifetime(MinMaxCurve value)
{
    VELMO_PARTICLE_CALL(CurveCall, VELMO_MODULE("MainModule", "SetStartLifetime", ",VelmoEngine.ParticleSystem/MinMaxCurve&"));
    WriteCurve(s_Call, m_ParticleSystem, value);
}

ParticleSystem::MinMaxCurve ParticleSystem::MainModule::get_startSpeed()
{
    VELMO_PARTICLE_CALL(CurveCall, VELMO_MODULE("MainModule", "GetStartSpeed", ",VelmoEngine.ParticleSystem/MinMaxCurve&"));
    return ReadCurve(s_Call, m_ParticleSystem);
}

void ParticleSystem::MainModule::set_startSpeed(MinMaxCurve value)
{
    VELMO_PARTICLE_CALL(CurveCall, VELMO_MODULE("MainModule", "SetStartSpeed", ",VelmoEngine.ParticleSystem/MinMaxCurve&"));
    WriteCurve(s_Call, m_ParticleSystem, value);
}

float ParticleSystem::MainModule::get_startSpeedMultiplier()
{
    // The engine answers this directly; the curve's mode and constants play no part here, so it
    // need not equal what get_startSpeed's constants show.
    VELMO_PARTICLE_CALL(FloatGet, VELMO_MODULE("MainModule", "GetStartSpeedMultiplier", ""));
    return ReadFloat(s_Call, m_ParticleSystem);
}

void ParticleSystem::MainModule::set_startSpeedMultiplier(float value)
{
    VELMO_PARTICLE_CALL(FloatSet, VELMO_MODULE("MainModule", "SetStartSpeedMultiplier", ",System.Single"));
    WriteFloat(s_Call, m_ParticleSystem, value);
}

ParticleSystem::MinMaxCurve ParticleSystem::MainModule::get_startSizeX()
{
    VELMO_PARTICLE_CALL(CurveCall, VELMO_MODULE("MainModule", "GetStartSizeX", ",VelmoEngine.ParticleSystem/MinMaxCurve&"));
    return ReadCurve(s_Call, m_ParticleSystem);
}

void ParticleSystem::MainModule::set_startSizeX(MinMaxCurve value)
{
    VELMO_PARTICLE_CALL(CurveCall, VELMO_MODULE("MainModule", "SetStartSizeX", ",VelmoEngine.ParticleSystem/MinMaxCurve&"));
    WriteCurve(s_Call, m_ParticleSystem, value);
}

float ParticleSystem::MainModule::get_startSizeXMultiplier()
{
    VELMO_PARTICLE_CALL(FloatGet, VELMO_MODULE("MainModule", "GetStartSizeXMultiplier", ""));
    return ReadFloat(s_Call, m_ParticleSystem);
}

void ParticleSystem::MainModule::set_startSizeXMultiplier(float value)
{
    VELMO_PARTICLE_CALL(FloatSet, VELMO_MODULE("MainModule", "SetStartSizeXMultiplier", ",System.Single"));
    WriteFloat(s_Call, m_ParticleSystem, value);
}

ParticleSystem::MinMaxGradient ParticleSystem::MainModule::get_startColor()
{
    // Which fields carry the value depends on m_Mode: get_color suits mode 0, get_gradient mode 1.
    // Neither getter tests the mode, so reading the wrong one gives a leftover or null instead of
    // an error.
    VELMO_PARTICLE_CALL(ColorsCall, VELMO_MODULE("MainModule", "GetStartColor", ",VelmoEngine.ParticleSystem/MinMaxGradient&"));
    return ReadColors(s_Call, m_ParticleSystem);
}

void ParticleSystem::MainModule::set_startColor(MinMaxGradient value)
{
    // A colour assigned by a script is converted first: red arrives as mode 0 with red in
    // m_ColorMax and opaque black in m_ColorMin.
    VELMO_PARTICLE_CALL(ColorsCall, VELMO_MODULE("MainModule", "SetStartColor", ",VelmoEngine.ParticleSystem/MinMaxGradient&"));
    WriteColors(s_Call, m_ParticleSystem, value);
}

void ParticleSystem::MainModule::set_playOnAwake(bool value)
{
    // The shared write helpers cover curves, gradients and floats, so the system check is written
    // out in the call itself.
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, bool), VELMO_MODULE("MainModule", "SetPlayOnAwake", ",System.Boolean"));
    s_Call(RequireSystem(m_ParticleSystem), value);
}

void ParticleSystem::MainModule::set_stopAction(ParticleSystemStopAction value)
{
    // The enum crosses as its int32_t base type, and a value outside the named ones is forwarded
    // without a check.
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, ParticleSystemStopAction),
                        VELMO_MODULE("MainModule", "SetStopAction", ",VelmoEngine.ParticleSystemStopAction"));
    s_Call(RequireSystem(m_ParticleSystem), value);
}

// ---- shape, sub-emitters, trails, trigger ---------------------------------------------------------------

bool ParticleSystem::ShapeModule::get_enabled()
{
    // && keeps the engine from being called without a system and turns that case into false, so
    // such an accessor looks the same as a disabled shape.
    VELMO_PARTICLE_CALL(BoolGet, VELMO_MODULE("ShapeModule", "GetEnabled", ""));
    return HasSystem(m_ParticleSystem) && s_Call(m_ParticleSystem);
}

float ParticleSystem::ShapeModule::get_radius()
{
    VELMO_PARTICLE_CALL(FloatGet, VELMO_MODULE("ShapeModule", "GetRadius", ""));
    return ReadFloat(s_Call, m_ParticleSystem);
}

void ParticleSystem::ShapeModule::set_radius(float value)
{
    VELMO_PARTICLE_CALL(FloatSet, VELMO_MODULE("ShapeModule", "SetRadius", ",System.Single"));
    WriteFloat(s_Call, m_ParticleSystem, value);
}

int32_t ParticleSystem::SubEmittersModule::get_subEmittersCount()
{
    // Without a system the 0 makes a loop over the sub-emitters run no passes, so it never reaches
    // GetSubEmitterSystem, which would raise.
    VELMO_PARTICLE_CALL(int32_t (*)(XentraObject*), VELMO_MODULE("SubEmittersModule", "GetSubEmittersCount", ""));
    return HasSystem(m_ParticleSystem) ? s_Call(m_ParticleSystem) : 0;
}

ParticleSystem* ParticleSystem::SubEmittersModule::GetSubEmitterSystem(int32_t index)
{
    // index is passed on without a range check here; get_subEmittersCount gives the number to loop
    // over.
    VELMO_PARTICLE_CALL(XentraObject* (*)(XentraObject*, int32_t), VELMO_MODULE("SubEmittersModule", "GetSubEmitterSystem", ",System.Int32"));
    // Raises where the count getter answers 0, so a null result never means that the accessor had
    // no system.
    if (!HasSystem(m_ParticleSystem))
        RaiseNullReference("");
    // static_cast makes no run-time type check. It relies on the engine keeping to the signature
    // and returning a particle system; null stays null.
    return static_cast<ParticleSystem*>(s_Call(m_ParticleSystem, index));
}

bool ParticleSystem::TrailModule::get_enabled()
{
    VELMO_PARTICLE_CALL(BoolGet, VELMO_MODULE("TrailModule", "GetEnabled", ""));
    return HasSystem(m_ParticleSystem) && s_Call(m_ParticleSystem);
}

ParticleSystem::MinMaxGradient ParticleSystem::TrailModule::get_colorOverTrail()
{
    VELMO_PARTICLE_CALL(ColorsCall, VELMO_MODULE("TrailModule", "GetColorOverTrail", ",VelmoEngine.ParticleSystem/MinMaxGradient&"));
    return ReadColors(s_Call, m_ParticleSystem);
}

void ParticleSystem::TrailModule::set_colorOverTrail(MinMaxGradient value)
{
    // As with the start colour, the record replaces the value as a whole, so a script that wants
    // to alter one colour starts from get_colorOverTrail.
    VELMO_PARTICLE_CALL(ColorsCall, VELMO_MODULE("TrailModule", "SetColorOverTrail", ",VelmoEngine.ParticleSystem/MinMaxGradient&"));
    WriteColors(s_Call, m_ParticleSystem, value);
}

void ParticleSystem::TriggerModule::SetCollider(int32_t index, Component* collider)
{
    // Any Component fits this signature. Neither a null collider nor the component's actual type
    // is tested before the call.
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, int32_t, XentraObject*),
                        VELMO_MODULE("TriggerModule", "SetCollider", ",System.Int32,VelmoEngine.Component"));
    // Comes before the engine call, so without a system neither index nor collider is looked at.
    if (!HasSystem(m_ParticleSystem))
        RaiseNullReference("");
    s_Call(m_ParticleSystem, index, collider);
}

// ---- the system -----------------------------------------------------------------------------------------

bool ParticleSystem::get_isPlaying()
{
    // The system's own members pass this straight on. The liveness checks belong to the accessors,
    // which hold a pointer that may have been left null.
    VELMO_PARTICLE_CALL(BoolGet, "VelmoEngine.ParticleSystem::get_isPlaying()");
    return s_Call(this);
}

bool ParticleSystem::get_isStopped()
{
    // Asks the engine instead of negating get_isPlaying. The two are separate answers, so do not
    // derive one from the other.
    VELMO_PARTICLE_CALL(BoolGet, "VelmoEngine.ParticleSystem::get_isStopped()");
    return s_Call(this);
}

void ParticleSystem::Play(bool withChildren)
{
    // Both script overloads of Play end here; PlayAll supplies true for withChildren.
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, bool), "VelmoEngine.ParticleSystem::Play(System.Boolean)");
    s_Call(this, withChildren);
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior)
{
    // The three Stop overloads meet here. The shorter ones fill in StopEmitting, so
    // StopEmittingAndClear has to be asked for by name.
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, bool, ParticleSystemStopBehavior),
                        "VelmoEngine.ParticleSystem::Stop(System.Boolean,VelmoEngine.ParticleSystemStopBehavior)");
    s_Call(this, withChildren, stopBehavior);
}

void ParticleSystem::Emit(int32_t count)
{
    // In this form the system is written out as the first managed parameter. Instance signatures
    // such as Play(System.Boolean) leave it out, yet the C++ pointer type starts with the object
    // in both cases.
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, int32_t), "VelmoEngine.ParticleSystem::INTERNAL_CALL_Emit(VelmoEngine.ParticleSystem,System.Int32)");
    s_Call(this, count);
}

void ParticleSystem::EmitWith(EmitParams emitParams, int32_t count)
{
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, EmitParams*, int32_t),
                        "VelmoEngine.ParticleSystem::Internal_Emit(VelmoEngine.ParticleSystem/EmitParams&,System.Int32)");
    // emitParams is this function's own copy, so the engine gets the address of that and the
    // script's record can be reused for the next emission unchanged.
    s_Call(this, &emitParams, count);
}

Material* ParticleSystemRenderer::get_trailMaterial()
{
    VELMO_PARTICLE_CALL(XentraObject* (*)(XentraObject*), "VelmoEngine.ParticleSystemRenderer::get_trailMaterial()");
    // The cast down from XentraObject needs the complete Material type, hence the Material.h
    // include; the class header only forward-declares it.
    return static_cast<Material*>(s_Call(this));
}

void ParticleSystemRenderer::set_trailMaterial(Material* value)
{
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, XentraObject*), "VelmoEngine.ParticleSystemRenderer::set_trailMaterial(VelmoEngine.Material)");
    s_Call(this, value);
}

// ---- collision events and trigger particles -------------------------------------------------------------

Component* ParticleCollisionEvent::get_colliderComponent()
{
    // Takes just the stored ID and no object, unlike the other calls here. The component is looked
    // up again on each use, so a caller that needs it repeatedly should keep the result.
    VELMO_PARTICLE_CALL(XentraObject* (*)(int32_t), "VelmoEngine.ParticleCollisionEvent::InstanceIDToColliderComponent(System.Int32)");
    return static_cast<Component*>(s_Call(m_ColliderInstanceID));
}

int32_t ParticleSystemExtensionsImpl::GetCollisionEvents(ParticleSystem* system, GameObject* gameObject, XentraObject* list)
{
    // The list crosses as System.Object, so its element type is not checked at this level.
    // ParticlePhysicsExtensions supplies that guarantee with its typed list references.
    VELMO_PARTICLE_CALL(int32_t (*)(XentraObject*, XentraObject*, XentraObject*),
                        "VelmoEngine.ParticleSystemExtensionsImpl::GetCollisionEvents(VelmoEngine.ParticleSystem,VelmoEngine.GameObject,System.Object)");
    return s_Call(system, gameObject, list);
}

int32_t ParticleSystemExtensionsImpl::GetTriggerParticles(ParticleSystem* system, int32_t type, XentraObject* list)
{
    VELMO_PARTICLE_CALL(int32_t (*)(XentraObject*, int32_t, XentraObject*),
                        "VelmoEngine.ParticleSystemExtensionsImpl::GetTriggerParticles(VelmoEngine.ParticleSystem,System.Int32,System.Object)");
    return s_Call(system, type, list);
}

void ParticleSystemExtensionsImpl::SetTriggerParticles(ParticleSystem* system, int32_t type, XentraObject* list, int32_t offset, int32_t count)
{
    // offset and count are forwarded without being compared with the list's length; a caller
    // passing a part of the list has to keep them within it.
    VELMO_PARTICLE_CALL(void (*)(XentraObject*, int32_t, XentraObject*, int32_t, int32_t),
                        "VelmoEngine.ParticleSystemExtensionsImpl::SetTriggerParticles(VelmoEngine.ParticleSystem,System.Int32,System.Object,"
                        "System.Int32,System.Int32)");
    s_Call(system, type, list, offset, count);
}

int32_t ParticlePhysicsExtensions::ParticleSystemGetCollisionEvents(ParticleSystem* system, GameObject* gameObject,
                                                                   XentraListRef<ParticleCollisionEvent> collisionEvents)
{
    // Tested before the list, so with both missing the exception names "go". The test is for a
    // live object, while the list below is tested just for presence.
    if (!Object::op_Implicit(gameObject))
        RaiseArgumentNull("go");
    if (!collisionEvents)
        RaiseArgumentNull("collisionEvents");
    return ParticleSystemExtensionsImpl::GetCollisionEvents(system, gameObject, collisionEvents.Get());
}

int32_t ParticlePhysicsExtensions::ParticleSystemGetTriggerParticles(ParticleSystem* system, int32_t type,
                                                                    XentraListRef<ParticleSystem::Particle> particles)
{
    if (!particles)
        RaiseArgumentNull("particles");
    // type is forwarded as a plain number without a check, and the engine's result goes back
    // unchanged.
    return ParticleSystemExtensionsImpl::GetTriggerParticles(system, type, particles.Get());
}

void ParticlePhysicsExtensions::ParticleSystemSetTriggerParticles(ParticleSystem* system, int32_t type,
                                                                 XentraListRef<ParticleSystem::Particle> particles)
{
    if (!particles)
        RaiseArgumentNull("particles");
    // Hands over the whole list: 12 particles go as offset 0 and count 12. Count() has to come
    // after the null check because it needs a list to ask.
    ParticleSystemExtensionsImpl::SetTriggerParticles(system, type, particles.Get(), 0, particles.Count());
}

// ---- registration ---------------------------------------------------------------------------------------

namespace
{
// An accessor: a nested value type holding its system.
template<class Module>
XentraClassBuilder<Module> ModuleClass(XentraImage* image, XentraClass* system, const char* name)
{
    // The chain ends by converting to the class pointer, and a second builder is then opened on
    // that class so the caller can add its own methods. The constructor is private: scripts are
    // meant to obtain accessors from members such as get_main, which build them in C++ without it.
    XentraClass* klass = XentraClassBuilder<Module>(image, "", name, kXentraTypeAttrNestedPublic | kXentraTypeAttrSealed)
                             .NestedIn(system)
                             .Field("m_ParticleSystem", &Module::m_ParticleSystem, kXentraFieldPrivate)
                             .Method(".ctor", &Module::Ctor, kXentraMethodPrivate | kXentraMethodSpecialName);
    return XentraClassBuilder<Module>(klass);
}

// Order matters among the records: MinMaxCurve comes before Burst and Particle before EmitParams,
// so an embedded type is already registered when the record containing it is described.
void RegisterRecords(XentraImage* image, XentraClass* system)
{
    typedef ParticleSystem::Particle P;
    typedef ParticleSystem::EmitParams E;
    typedef ParticleSystem::Burst B;
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint32_t nestedSealed = kXentraTypeAttrNestedPublic | kXentraTypeAttrSealed;

    // Each field is tied to its C++ member by pointer, so a field added to the struct must be
    // added here as well or the managed description will lack it. Private fields are listed too,
    // since they are part of the record's layout.
    XentraClassBuilder<Curve>(image, "", "MinMaxCurve", nestedSealed)
        .NestedIn(system)
        .Field("m_Mode", &Curve::m_Mode, kXentraFieldPrivate)
        .Field("m_CurveMultiplier", &Curve::m_CurveMultiplier, kXentraFieldPrivate)
        .Field("m_CurveMin", &Curve::m_CurveMin, kXentraFieldPrivate)
        .Field("m_CurveMax", &Curve::m_CurveMax, kXentraFieldPrivate)
        .Field("m_ConstantMin", &Curve::m_ConstantMin, kXentraFieldPrivate)
        .Field("m_ConstantMax", &Curve::m_ConstantMax, kXentraFieldPrivate)
        .Method(".ctor", &Curve::CtorConstant, ctor)
        .Method("op_Implicit", &Curve::op_Implicit)
        .Method("get_mode", &Curve::get_mode)
        .Method("set_curveMultiplier", &Curve::set_curveMultiplier)
        .Method("get_constantMin", &Curve::get_constantMin)
        .Method("set_constantMin", &Curve::set_constantMin)
        .Method("get_constantMax", &Curve::get_constantMax)
        .Method("set_constantMax", &Curve::set_constantMax)
        .Method("get_constant", &Curve::get_constant)
        .Method("set_constant", &Curve::set_constant);
    // The two constructors, like the two conversions, share a managed name and differ in parameter
    // type, Color or Gradient. Distinct C++ names keep the member pointers unambiguous.
    XentraClassBuilder<Colors>(image, "", "MinMaxGradient", nestedSealed)
        .NestedIn(system)
        .Field("m_Mode", &Colors::m_Mode, kXentraFieldPrivate)
        .Field("m_GradientMin", &Colors::m_GradientMin, kXentraFieldPrivate)
        .Field("m_GradientMax", &Colors::m_GradientMax, kXentraFieldPrivate)
        .Field("m_ColorMin", &Colors::m_ColorMin, kXentraFieldPrivate)
        .Field("m_ColorMax", &Colors::m_ColorMax, kXentraFieldPrivate)
        .Method(".ctor", &Colors::CtorColor, ctor)
        .Method(".ctor", &Colors::CtorGradient, ctor)
        .Method("op_Implicit", &Colors::op_ImplicitColor)
        .Method("op_Implicit", &Colors::op_ImplicitGradient)
        .Method("get_color", &Colors::get_color)
        .Method("set_color", &Colors::set_color)
        .Method("get_gradient", &Colors::get_gradient);
    // Scripts get no direct access to m_Count; they see it through the two count getters, which
    // turn its constants into integers.
    XentraClassBuilder<B>(image, "", "Burst", nestedSealed)
        .NestedIn(system)
        .Field("m_Time", &B::m_Time, kXentraFieldPrivate)
        .Field("m_Count", &B::m_Count, kXentraFieldPrivate)
        .Field("m_RepeatCount", &B::m_RepeatCount, kXentraFieldPrivate)
        .Field("m_RepeatInterval", &B::m_RepeatInterval, kXentraFieldPrivate)
        .Method("get_minCount", &B::get_minCount)
        .Method("get_maxCount", &B::get_maxCount);
    XentraClassBuilder<P>(image, "", "Particle", nestedSealed)
        .NestedIn(system)
        .Field("m_Position", &P::m_Position, kXentraFieldPrivate)
        .Field("m_Velocity", &P::m_Velocity, kXentraFieldPrivate)
        .Field("m_AnimatedVelocity", &P::m_AnimatedVelocity, kXentraFieldPrivate)
        .Field("m_EmitterVelocity", &P::m_EmitterVelocity, kXentraFieldPrivate)
        .Field("m_AxisOfRotation", &P::m_AxisOfRotation, kXentraFieldPrivate)
        .Field("m_Rotation", &P::m_Rotation, kXentraFieldPrivate)
        .Field("m_AngularVelocity", &P::m_AngularVelocity, kXentraFieldPrivate)
        .Field("m_StartSize", &P::m_StartSize, kXentraFieldPrivate)
        .Field("m_StartColor", &P::m_StartColor, kXentraFieldPrivate)
        .Field("m_RandomSeed", &P::m_RandomSeed, kXentraFieldPrivate)
        .Field("m_RemainingLifetime", &P::m_RemainingLifetime, kXentraFieldPrivate)
        .Field("m_StartLifetime", &P::m_StartLifetime, kXentraFieldPrivate)
        .Field("m_Accumulator0", &P::m_Accumulator0, kXentraFieldPrivate)
        .Field("m_Accumulator1", &P::m_Accumulator1, kXentraFieldPrivate)
        .Method("get_position", &P::get_position)
        .Method("set_position", &P::set_position)
        .Method("set_velocity", &P::set_velocity)
        .Method("set_axisOfRotation", &P::set_axisOfRotation)
        .Method("GetCurrentColor", &P::GetCurrentColor);
    // The flags are private, so scripts raise them through the setters. set_applyShapeToPosition
    // is the one that can also lower its flag.
    XentraClassBuilder<E>(image, "", "EmitParams", nestedSealed)
        .NestedIn(system)
        .Field("m_Particle", &E::m_Particle, kXentraFieldPrivate)
        .Field("m_PositionSet", &E::m_PositionSet, kXentraFieldPrivate)
        .Field("m_VelocitySet", &E::m_VelocitySet, kXentraFieldPrivate)
        .Field("m_AxisOfRotationSet", &E::m_AxisOfRotationSet, kXentraFieldPrivate)
        .Field("m_RotationSet", &E::m_RotationSet, kXentraFieldPrivate)
        .Field("m_AngularVelocitySet", &E::m_AngularVelocitySet, kXentraFieldPrivate)
        .Field("m_StartSizeSet", &E::m_StartSizeSet, kXentraFieldPrivate)
        .Field("m_StartColorSet", &E::m_StartColorSet, kXentraFieldPrivate)
        .Field("m_RandomSeedSet", &E::m_RandomSeedSet, kXentraFieldPrivate)
        .Field("m_StartLifetimeSet", &E::m_StartLifetimeSet, kXentraFieldPrivate)
        .Field("m_ApplyShapeToPosition", &E::m_ApplyShapeToPosition, kXentraFieldPrivate)
        .Method("set_position", &E::set_position)
        .Method("set_velocity", &E::set_velocity)
        .Method("set_axisOfRotation", &E::set_axisOfRotation)
        .Method("set_applyShapeToPosition", &E::set_applyShapeToPosition);
}

// Runs after RegisterRecords because the accessor methods take and return curves, gradients and
// bursts.
void RegisterModules(XentraImage* image, XentraClass* system)
{
    typedef ParticleSystem::EmissionModule Em;
    typedef ParticleSystem::MainModule Main;
    typedef ParticleSystem::ShapeModule Shape;
    typedef ParticleSystem::SubEmittersModule Sub;
    typedef ParticleSystem::TrailModule Trail;
    // The get_ and set_ names are what managed property access compiles to, so renaming one of
    // these strings breaks scripts that use the property even though the C++ still builds.
    ModuleClass<Em>(image, system, "EmissionModule")
        .Method("get_rateOverTime", &Em::get_rateOverTime)
        .Method("set_rateOverTime", &Em::set_rateOverTime)
        .Method("get_rateOverTimeMultiplier", &Em::get_rateOverTimeMultiplier)
        .Method("set_rateOverTimeMultiplier", &Em::set_rateOverTimeMultiplier)
        .Method("get_rateOverDistanceMultiplier", &Em::get_rateOverDistanceMultiplier)
        .Method("get_burstCount", &Em::get_burstCount)
        .Method("GetBursts", &Em::GetBursts);
    ModuleClass<ParticleSystem::ForceOverLifetimeModule>(image, system, "ForceOverLifetimeModule")
        .Method("set_x", &ParticleSystem::ForceOverLifetimeModule::set_x);
    ModuleClass<Main>(image, system, "MainModule")
        .Method("set_startLifetime", &Main::set_startLifetime)
        .Method("get_startSpeed", &Main::get_startSpeed)
        .Method("set_startSpeed", &Main::set_startSpeed)
        .Method("get_startSpeedMultiplier", &Main::get_startSpeedMultiplier)
        .Method("set_startSpeedMultiplier", &Main::set_startSpeedMultiplier)
        .Method("get_startSizeX", &Main::get_startSizeX)
        .Method("set_startSizeX", &Main::set_startSizeX)
        .Method("get_startSizeXMultiplier", &Main::get_startSizeXMultiplier)
        .Method("set_startSizeXMultiplier", &Main::set_startSizeXMultiplier)
        .Method("get_startColor", &Main::get_startColor)
        .Method("set_startColor", &Main::set_startColor)
        .Method("set_playOnAwake", &Main::set_playOnAwake)
        .Method("set_stopAction", &Main::set_stopAction);
    ModuleClass<Shape>(image, system, "ShapeModule")
        .Method("get_enabled", &Shape::get_enabled)
        .Method("get_radius", &Shape::get_radius)
        .Method("set_radius", &Shape::set_radius);
    ModuleClass<Sub>(image, system, "SubEmittersModule")
        .Method("get_subEmittersCount", &Sub::get_subEmittersCount)
        .Method("GetSubEmitterSystem", &Sub::GetSubEmitterSystem);
    ModuleClass<Trail>(image, system, "TrailModule")
        .Method("get_enabled", &Trail::get_enabled)
        .Method("get_colorOverTrail", &Trail::get_colorOverTrail)
        .Method("set_colorOverTrail", &Trail::set_colorOverTrail);
    ModuleClass<ParticleSystem::TriggerModule>(image, system, "TriggerModule").Method("SetCollider", &ParticleSystem::TriggerModule::SetCollider);
}
} // namespace

void RegisterParticleSystemModuleClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    // Sealed together with abstract is how managed metadata expresses a static class: it can be
    // neither derived from nor instantiated.
    const uint32_t staticClass = sealed | kXentraTypeAttrAbstract;
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;

    // The numbers are taken from the C++ enumerators, so both sides share them; the names are
    // separate strings and must be updated by hand.
    XentraClassBuilder<ParticleSystemStopBehavior>(image, ns, "ParticleSystemStopBehavior")
        .Value("StopEmittingAndClear", ParticleSystemStopBehavior::StopEmittingAndClear)
        .Value("StopEmitting", ParticleSystemStopBehavior::StopEmitting);
    XentraClassBuilder<ParticleSystemStopAction>(image, ns, "ParticleSystemStopAction")
        .Value("None", ParticleSystemStopAction::None)
        .Value("Disable", ParticleSystemStopAction::Disable)
        .Value("Destroy", ParticleSystemStopAction::Destroy)
        .Value("Callback", ParticleSystemStopAction::Callback);

    // The nested records first: the system's members take and return them.
    XentraClass* system = XentraClassBuilder<ParticleSystem, Component>(image, ns, "ParticleSystem", sealed);
    // Without the class there is nothing to nest the records in, so everything after this point is
    // skipped, the renderer and list classes included. The two enums are already registered by
    // then.
    if (!system)
        return;
    RegisterRecords(image, system);
    RegisterModules(image, system);
    // Reopens the class created above instead of making a second one. PlayAll, StopWith, StopAll
    // and EmitWith are C++ names only; scripts see them as overloads of Play, Stop and Emit.
    XentraClassBuilder<ParticleSystem>(system)
        .Method(".ctor", &ParticleSystem::Ctor, ctor)
        .Method("get_isPlaying", &ParticleSystem::get_isPlaying)
        .Method("get_isStopped", &ParticleSystem::get_isStopped)
        .Method("Play", &ParticleSystem::Play)
        .Method("Play", &ParticleSystem::PlayAll)
        .Method("Stop", &ParticleSystem::Stop)
        .Method("Stop", &ParticleSystem::StopWith)
        .Method("Stop", &ParticleSystem::StopAll)
        .Method("Emit", &ParticleSystem::Emit)
        .Method("Emit", &ParticleSystem::EmitWith)
        .Method("get_main", &ParticleSystem::get_main)
        .Method("get_emission", &ParticleSystem::get_emission)
        .Method("get_shape", &ParticleSystem::get_shape)
        .Method("get_forceOverLifetime", &ParticleSystem::get_forceOverLifetime)
        .Method("get_trigger", &ParticleSystem::get_trigger)
        .Method("get_subEmitters", &ParticleSystem::get_subEmitters)
        .Method("get_trails", &ParticleSystem::get_trails);

    XentraClassBuilder<ParticleSystemRenderer, Renderer>(image, ns, "ParticleSystemRenderer", sealed)
        .Method("get_trailMaterial", &ParticleSystemRenderer::get_trailMaterial)
        .Method("set_trailMaterial", &ParticleSystemRenderer::set_trailMaterial);

    XentraClassBuilder<ParticleCollisionEvent>(image, ns, "ParticleCollisionEvent")
        .Field("m_Intersection", &ParticleCollisionEvent::m_Intersection, kXentraFieldPrivate)
        .Field("m_Normal", &ParticleCollisionEvent::m_Normal, kXentraFieldPrivate)
        .Field("m_Velocity", &ParticleCollisionEvent::m_Velocity, kXentraFieldPrivate)
        .Field("m_ColliderInstanceID", &ParticleCollisionEvent::m_ColliderInstanceID, kXentraFieldPrivate)
        .Method("get_intersection", &ParticleCollisionEvent::get_intersection)
        .Method("get_normal", &ParticleCollisionEvent::get_normal)
        .Method("get_velocity", &ParticleCollisionEvent::get_velocity)
        .Method("get_colliderComponent", &ParticleCollisionEvent::get_colliderComponent);
    // Holds the raw engine calls and does no argument checks; the three methods of the class
    // registered next test their lists and then forward to these.
    XentraClassBuilder<ParticleSystemExtensionsImpl, XentraObject>(image, ns, "ParticleSystemExtensionsImpl", staticClass)
        .Method("GetCollisionEvents", &ParticleSystemExtensionsImpl::GetCollisionEvents)
        .Method("GetTriggerParticles", &ParticleSystemExtensionsImpl::GetTriggerParticles)
        .Method("SetTriggerParticles", &ParticleSystemExtensionsImpl::SetTriggerParticles);
    XentraClassBuilder<ParticlePhysicsExtensions, XentraObject>(image, ns, "ParticlePhysicsExtensions", staticClass)
        .Method("ParticleSystemGetCollisionEvents", &ParticlePhysicsExtensions::ParticleSystemGetCollisionEvents)
        .Method("ParticleSystemGetTriggerParticles", &ParticlePhysicsExtensions::ParticleSystemGetTriggerParticles)
        .Method("ParticleSystemSetTriggerParticles", &ParticlePhysicsExtensions::ParticleSystemSetTriggerParticles);
}

void DeclareParticleSystemModuleAssembly()
{
    // Passes the registration function by address along with the assembly name. This body
    // registers no class itself; that happens when the function is called with an image.
    xentra_declare_assembly("VelmoEngine.ParticleSystemModule.dll", &RegisterParticleSystemModuleClasses);
}
} // namespace VelmoEngine
