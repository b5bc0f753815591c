/*
 * Runs the lever-driven car and its companions as per-frame hooks that start from the lever angle
 * of the current elevator room. ElevatorCar::Step integrates that angle into a travelled position,
 * decides whether a stop has been reached, and then lets a separate displayed position chase the
 * travelled one. The displayed value and the one before it are what the rest sees: the range
 * events compare the two to find crossings, and the dial reads the current one. The end stops are
 * measured in OnBeginHook, so a stop requested earlier is stored and applied there. Registration
 * at the end gives the managed runtime these classes, and the dial needs it to find its source by
 * interface.
 */
#include "Managed/Game/Elevator/ElevatorCar.h"

#include "Managed/Game/Core/RequiredObject.h"

#include <cfloat>
#include <cmath>
#include <type_traits>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Elevator/DragHandle.h"
#include "Managed/Game/Elevator/ElevatorRoom.h"
#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Vector3;

namespace
{

// |lever deflection| of the elevator room's lever, signed.
float LeverDeflection()
{
    // The room is looked up on each call, so neither the car nor the rattle keeps a lever pointer
    // that could outlive a room. A missing room raises a null reference instead of reading as a
    // lever at rest.
    ElevatorRoomContent* room = ElevatorRoomView();
    if (!room)
        RaiseNullReference();
    return Required(room->lever)->GetNormalizedAngle();
}

// Callers test the result for null and then pass a null sound on, so a missing sound set does not
// stop the movement code.
RoomAudioSet6* ElevatorSounds() { return SoundBankCache::roomSet6(); }
} // namespace

// ---- range events and rattle ------------------------------------------------

void ElevatorRangeEvents::OnAttachHook()
{
    BehaviourModule::OnAttachHook();
    // The isinst test is what makes the static_cast in OnUpdateHook valid. On an owner of another
    // class elevator stays null, and OnUpdateHook raises.
    elevator = owner && xentra_object_isinst(owner, XentraClassBinding<ElevatorCar>::klass) ? owner : nullptr;
}

void ElevatorRangeEvents::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    if (!elevator || !events)
        RaiseNullReference();
    ElevatorCar* car = static_cast<ElevatorCar*>(elevator);
    // Both values come from the car's last Step, and they use the displayed height, not the
    // travelled one. Spring lag and strain offset therefore count, and a value can lie outside 0
    // to 1 while the car strains against a stop.
    const float now = car->GetNormalizedPosition();
    const float before = car->GetPreviousNormalizedPosition();
    for (uint32_t i = 0; i < events.Length(); ++i)
    {
        ElevatorEvent* e = Required(events.At(static_cast<int32_t>(i)));
        // The tests below read -1 and 1 as the two sides of the range and 0 as inside it.
        // Comparing sides instead of testing only the current value keeps a fast car from missing
        // a narrow range.
        const int32_t was = RangeSide(e->rangeStart, e->rangeEnd, before);
        const int32_t is = RangeSide(e->rangeStart, e->rangeEnd, now);
        // Entering counts from either side, and so does jumping right across. For a range of 0.4
        // to 0.6, a move from 0.3 to 0.7 gives was -1 and is 1, so start and then end fire in the
        // same update and stay does not.
        if ((was == -1 && is >= 0) || (was == 1 && is <= 0))
            Required(e->start)->Invoke(now);
        // Needs both samples inside, so the update that enters the range fires start without stay.
        if (was == 0 && is == 0)
            Required(e->stay)->Invoke(now);
        if ((is == 1 && was <= 0) || (was >= 0 && is == -1))
            Required(e->end)->Invoke(now);
    }
}

void ElevatorRattle::OnBeginHook()
{
    BehaviourModule::OnBeginHook();
    for (uint32_t i = 0; i < targets.Length(); ++i)
    {
        RattleTarget* t = Required(targets.At(static_cast<int32_t>(i)));
        // The rest position is captured once, before OnUpdateHook starts to move the transform.
        // Taken later, it would include a random offset.
        t->restPosition = Required(t->transform)->get_localPosition();
    }
}

void ElevatorRattle::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    const float m = std::fabs(LeverDeflection());
    rattleTarget = CurveEvaluate(rattleCurve, m);
    // Moves by at most 10 per second, so the shaking swells and fades rather than switching. At a
    // 0.02 s frame the step is 0.2, and going from 0 to 1 takes five frames.
    rattle = Mathf::MoveTowards(rattle, rattleTarget, Time::get_deltaTime() * 10.0f);
    for (uint32_t i = 0; i < targets.Length(); ++i)
    {
        RattleTarget* t = Required(targets.At(static_cast<int32_t>(i)));
        // Each frame starts again from the rest position, so offsets do not add up and the target
        // cannot drift. Once rattle is back to 0, this same write puts the transform exactly at
        // rest.
        Vector3 p = t->restPosition;
        if (rattle > 0.0f)
            p = p + VelmoEngine::Random::get_insideUnitSphere() * rattle * t->amplitude;
        Required(t->transform)->set_localPosition(p);
    }
    // This return comes after the loop above, because the targets must still be put back to rest
    // on the frame where rattle reaches 0. The sound loop is simply no longer refreshed from then
    // on.
    if (rattle <= 0.0f)
        return;
    RoomAudioSet6* sounds = ElevatorSounds();
    rattleLoop = SoundPlayLoopFaded(sounds ? sounds->rattleLoopSound : nullptr, rattleLoop, 0.0f, rattle, -FLT_MAX);
}

void ElevatorRattleHost::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    GetOrAddModule(rattle);
}

// ---- ElevatorCar -------------------------------------------------------------

void ElevatorCar::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    GetOrAddModule(rangeEvents);
}

void ElevatorCar::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // Bounds are the negated marker heights: a lower marker at y 0 and an upper one at y -40 give
    // 0 and 40. Step needs lowerBound below upperBound, so the lower marker must have the greater
    // local y. The normalised position divides by their difference, so the two must not be equal.
    // It runs from 1 at lowerBound to 0 at upperBound.
    lowerBound = -Required(lowerMarker)->get_localPosition().y;
    upperBound = -Required(upperMarker)->get_localPosition().y;
    // All three start equal, so the spring has no gap to close and the range events see no
    // movement from a default of 0.
    position = displayedPosition = previousDisplayedPosition = Required(car)->get_localPosition().y;
    started = true;
    // Applies a stop that SetRequestedStop stored before the bounds were known. It has to follow
    // the two bound assignments. With the default state 2 the car keeps the height it was placed
    // at.
    SnapToStop(stopState);
}

void ElevatorCar::SetRequestedStop(int32_t stop)
{
    stopState = stop;
    // Before OnBeginHook both bounds are still 0, so snapping then would put the car at the wrong
    // height. The request is only remembered until started is set.
    if (started)
        SnapToStop(stop);
}

// Places the car without travel, thump or chime. Setting stopState together with the position is
// what keeps the next Step from treating the car as a new arrival.
void ElevatorCar::SnapToStop(int32_t stop)
{
    Vector3 local = Required(car)->get_localPosition();
    // 1 selects the upper bound and 0 the lower one. Any other value keeps the present local
    // height, which still becomes the new travelled and displayed position.
    const float height = stop == 1 ? upperBound : (stop == 0 ? lowerBound : local.y);
    stopState = stop;
    // Both speeds are cleared, as leftover travel or spring velocity would carry the car off the
    // height just set. previousDisplayedPosition is not touched, so until the next Step the
    // previous and current values span the jump.
    speed = displayVelocity = 0.0f;
    position = displayedPosition = height;
    local.y = height;
    car->set_localPosition(local);
}

// Shared by arrivals and by long straining against a stop. It needs at least one entry in
// burstPoints and a burstEmitter.
void ElevatorCar::PlayBurst()
{
    const int32_t index = VelmoEngine::Random::RangeInt(0, static_cast<int32_t>(burstPoints.Length()));
    VelmoEngine::Transform* point = Required(burstPoints.At(index));
    // The emitter is placed and turned before the particle systems are started, so the burst
    // belongs to the point chosen now and not to the previous one.
    Required(burstEmitter)->set_position(point->get_position());
    burstEmitter->set_rotation(point->get_rotation());
    int32_t played = 0;
    for (uint32_t i = 0; i < burstParticles.Length(); ++i)
        played += PlayParticles(burstParticles.At(static_cast<int32_t>(i)), true) ? 1 : 0;
    VelmoEngine::Debug::Log(("ElevatorCar: burst at point " + std::to_string(index) + ", " + std::to_string(played) + " particle systems played").c_str(),
                            this);
}

// Uses the current room and no state of a car, which is why it can be static. It raises a null
// reference when there is no room.
void ElevatorCar::NotifyRoomDoors()
{
    ElevatorRoomContent* room = ElevatorRoomView();
    if (!room)
        RaiseNullReference();
    Required(room->lowerDoor)->Refresh();
    Required(room->upperDoor)->Refresh();
}

// Each point is tested before drawing, since gizmos can be drawn while the array is still being
// filled in.
void ElevatorCar::OnDrawGizmos()
{
    VelmoEngine::Gizmos::set_color(VelmoEngine::Color::get_green());
    for (uint32_t i = 0; i < burstPoints.Length(); ++i)
        if (VelmoEngine::Transform* p = burstPoints.At(static_cast<int32_t>(i)); Object::op_Implicit(p))
            VelmoEngine::Gizmos::DrawWireSphere(p->get_position(), 0.5f);
}

void ElevatorCar::Arrive()
{
    // Step has already clamped position to one of the bounds, so being above lowerBound can only
    // mean the upper stop.
    stopState = position > lowerBound ? 1 : 0;
    PlayBurst();
    // Uses the speed the car still had on reaching the stop, so Step must call this before it
    // zeroes speed. At a speed of 60 the impact is 0.8, and that feeds both the shake and the
    // thump volume curves.
    const float impact = std::fabs(speed) / 75.0f;
    ElevatorRoomContent* room = ElevatorRoomView();
    if (!room)
        RaiseNullReference();
    Required(room->viewRig)->StartShake(0.5f, 100.0f, CurveEvaluate(impactShakeCurve, impact) * 0.15f);
    RoomAudioSet6* sounds = ElevatorSounds();
    SoundPlay(sounds ? sounds->arrivalThumpSound : nullptr, 0.0f, CurveEvaluate(impactVolumeCurve, impact), -1.0f);
    // Limits the chime to one in more than 2 s, so a car bouncing on and off a stop thumps each
    // time but does not chime each time. lastChimeTime starts at -10, which lets an arrival right
    // after time 0 chime.
    const bool chime = Time::get_time() - lastChimeTime > 2.0f;
    if (chime)
    {
        SoundPlay(SoundBankCache::shared ? SoundBankCache::shared->elevatorChimeSound : nullptr, 0.0f, -1.0f, -1.0f);
        lastChimeTime = Time::get_time();
    }
    VelmoEngine::Debug::Log(("ElevatorCar: arrived at stop " + std::to_string(stopState) + ", impact " + std::to_string(impact) +
                             (chime ? ", chime" : ", no chime"))
                                .c_str(),
                            this);
}

// Detects changes by comparing this step's lever magnitude with the last one, so Step must call it
// before storing m in previousLeverMagnitude. The push threshold (0.25) lies above the release
// threshold (0.1), so small movements around either one do not alternate the two sounds.
void ElevatorCar::PlayLeverSounds(float m, bool arrived)
{
    RoomAudioSet6* sounds = ElevatorSounds();
    const float p = previousLeverMagnitude;
    if (m > 0.25f && p < 0.25f)
    {
        // The floor of 0.25 keeps a gentle push audible even where the motor curve is near zero.
        SoundPlay(sounds ? sounds->leverPushedSound : nullptr, 0.0f, Mathf::Max(0.25f, CurveEvaluate(motorVolumeCurveA, m)), -1.0f);
        return;
    }
    if (!(m < 0.1f && p > 0.1f))
        return;
    // Hard means the lever fell from above 0.9 to below 0.1 within a single step, such as 0.95 to
    // 0.05. A release that passes through 0.5 on the way is an ordinary one. Reaching a stop in
    // the same step also rules it out, since Arrive has just played its thump.
    const bool hardRelease = !arrived && p > 0.9f;
    // The sudden stop sound needs something to stop: a car between stops, or one pushed past its
    // stop by strain. With position 40 and a displayed 44, the gap of 4 exceeds 1.6. The gap is
    // still there at release because the spring runs later in Step.
    if (hardRelease && (stopState == 2 || std::fabs(position - displayedPosition) > 1.6f))
        SoundPlay(sounds ? sounds->suddenStopSound : nullptr, 0.0f, Mathf::Max(0.25f, CurveEvaluate(motorVolumeCurveA, speed)) * 0.8f, -1.0f);
    else
        SoundPlay(sounds ? sounds->leverReleasedSound : nullptr, 0.0f, Mathf::Max(0.25f, CurveEvaluate(motorVolumeCurveA, p)), -1.0f);
}

// Advances the car by one frame. position is the travelled height, kept within the bounds, while
// displayedPosition trails it and may pass them. The order matters: arrival needs the speed before
// it is cleared, strain needs the stop state just decided, and the spring needs the strain offset.
void ElevatorCar::Step()
{
    const float dt = Time::get_deltaTime();
    // 1. input
    const float lever = LeverDeflection();
    const float m = std::fabs(lever);
    // The curve is evaluated on the magnitude and the sign put back afterwards, so one curve
    // serves both directions.
    const float drive = CurveEvaluate(driveCurve, m) * Mathf::Sign(lever);
    // 2. speed
    if (drive != 0.0f)
    {
        // The limit scales with the drive, so easing the lever cuts speed at once: at speed 75, a
        // drive of 0.2 clamps it to 15. With no drive the branch below brakes gradually instead,
        // taking 0.3 s from 75 to 0, and its Max stops the braking from reversing the car.
        const float limit = std::fabs(drive) * 75.0f;
        speed = Mathf::Clamp(speed + drive * dt * 100.0f, -limit, limit);
    }
    else if (speed != 0.0f)
        speed = Mathf::Sign(speed) * Mathf::Max(0.0f, std::fabs(speed) - 250.0f * dt);
    // 3, 4. travel and stops
    position += speed * dt;
    bool arrived = false;
    if (position > lowerBound && position < upperBound)
    {
        // The margin of 0.01 keeps the old stop state while the car is barely off its stop, so a
        // tiny slip out and back is not a new arrival. With a drive of 0.2 and a 0.02 s frame the
        // first step moves 0.008 and still counts as stopped.
        if (position > lowerBound + 0.01f && position < upperBound - 0.01f)
        {
            stopState = 2;
            humAmount = Mathf::MoveTowards(humAmount, 0.1f, dt * 10.0f);
        }
    }
    else
    {
        position = Mathf::Clamp(position, lowerBound, upperBound);
        // A resting car sits exactly on its bound and comes through this branch every step. The
        // state test lets the arrival effects play only on the step that ends a journey.
        if (stopState != 0 && stopState != 1)
        {
            Arrive();
            arrived = true;
        }
        // Cleared on every step at a stop, so pushing on against the bound cannot build up speed.
        speed = 0.0f;
        humAmount = Mathf::MoveTowards(humAmount, 0.1f, dt * 10.0f);
    }
    RoomAudioSet6* sounds = ElevatorSounds();
    // 5. motor loops
    if (lever != 0.0f || strainTime > 0.0f)
    {
        // The handle returned is stored and handed back on the next call, so the same loop is
        // updated. strainTime here is still last step's value, which keeps the motor loops going
        // for one more update when the lever returns to 0 out of a strain.
        motorLoopA = SoundPlayLoopFaded(sounds ? sounds->motorLoopASound : nullptr, motorLoopA, 0.0f, CurveEvaluate(motorVolumeCurveA, m),
                                        CurveEvaluate(motorPitchCurveA, m));
        motorLoopB = SoundPlayLoopFaded(sounds ? sounds->motorLoopBSound : nullptr, motorLoopB, 0.0f, CurveEvaluate(motorVolumeCurveB, m),
                                        CurveEvaluate(motorPitchCurveB, m));
    }
    // 6. strain
    if (stopState <= 1 && std::fabs(drive) > 0.9f)
        strainTime += dt;
    else
        strainTime = 0.0f;
    const float strain = CurveEvaluate(strainCurve, strainTime);
    // The offset goes into the spring's target only, never into position. A strain of 0.5 with the
    // lever pushed up aims the shown car 4 units past its stop, and it springs back once
    // strainTime resets.
    const float strainOffset = strain * Mathf::Sign(drive) * 8.0f;
    // 7. hum
    const float hum = std::sin(Time::get_time() * 3.14159265f * 2.0f * 5.0f);
    // 8. strain sound and bursts
    if (strainTime > 0.0f)
    {
        strainLoop = SoundPlayLoopFaded(sounds ? sounds->strainLoopSound : nullptr, strainLoop, 0.0f, CurveEvaluate(strainVolumeCurve, strain),
                                        CurveEvaluate(strainPitchCurve, strain));
        // The timer restarts from 0 instead of keeping the remainder, so bursts fall on whole
        // frames: an interval of 0.5 with 0.03 s frames gives one every 17 steps, or 0.51 s. With
        // the default interval of 0 every straining step bursts.
        strainBurstTimer += dt;
        if (strainBurstTimer >= strainBurstInterval)
        {
            strainBurstTimer = 0.0f;
            PlayBurst();
        }
    }
    else
        strainBurstTimer = 0.0f;
    // 9. lever sounds
    PlayLeverSounds(m, arrived);
    // 10. display spring
    const float target = position + strainOffset;
    // Min caps the loss at the whole velocity. Without it, a frame longer than 0.05 s at the
    // default damping of 20 would turn the velocity round.
    displayVelocity -= displayVelocity * Mathf::Min(1.0f, dt * springDamping);
    displayVelocity += (target - displayedPosition) * springStiffness * dt;
    // Saved just before the change, so the pair describes exactly this step's movement for the
    // range events.
    previousDisplayedPosition = displayedPosition;
    // No frame may shift the shown car by more than 10 units, which contains the spring on a very
    // long frame. Normally, a gap of 1 from rest with a 0.02 s frame gives velocity 2 and a move
    // of 0.04.
    displayedPosition += Mathf::Clamp(displayVelocity * dt, -10.0f, 10.0f);
    // 11. the car
    Vector3 local = Required(car)->get_localPosition();
    // The 5 Hz hum is added to the transform alone, so the spring, the range events and the dial
    // do not pick it up. Scaling by the drive makes it vanish with the lever at rest.
    local.y = displayedPosition + std::fabs(drive) * hum * humAmount;
    car->set_localPosition(local);
    // 12.
    previousLeverMagnitude = m;
}

// ---- ElevatorDial ------------------------------------------------------------

VelmoEngine::Component* FindDialSource(VelmoEngine::GameObject* gameObject)
{
    return VelmoEngine::Generic::FirstComponentImplementing<IDialValueSource>(gameObject);
}

float DialSourceValue(VelmoEngine::Component* source)
{
    // The car answers directly: the reflected call boxes its answer, an
    // allocation on every frame the dial reads it.
    if (auto* car = VelmoEngine::Generic::As<ElevatorCar>(Required(source)))
        return car->GetDialValue();
    // The native ElevatorCar does not derive from IDialValueSource, and other sources need not
    // either, so there is no virtual call to make. The method is found by name with no parameters
    // and must return a float, as the result is unboxed as one.
    const XentraMethod* method = FindMethodInHierarchy(Required(source)->GetClass(), "GetDialValue", 0);
    if (!method)
        RaiseNullReference();
    XentraException* raised = nullptr;
    XentraObject* boxed = xentra_runtime_invoke(method, source, nullptr, &raised);
    // The invoke hands a managed exception back through raised. Raising it again lets it reach the
    // caller as it would from a direct call, before the empty result is looked at.
    if (raised)
        xentra_raise_exception(raised);
    if (!boxed)
        RaiseNullReference();
    return *static_cast<float*>(xentra_object_unbox(boxed));
}

void ElevatorDial::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    source = FindDialSource(Required(sourceObject));
    VelmoEngine::Debug::Log((std::string("ElevatorDial: ") + (source ? "reads " + NameOf(source) : std::string("no value source"))).c_str(), this);
    if (!source)
    {
        // Without a source the dial rests at the middle value. SourceValue then keeps returning
        // targetValue, so OnUpdateHook goes on running the spring and the jitter around it.
        targetValue = displayedValue = 0.5f;
        return;
    }
    // Starting the displayed value at the source's value leaves the spring no gap, so the needle
    // does not sweep across the dial at the start.
    targetValue = displayedValue = DialSourceValue(source);
    Required(needle)->set_localRotation(VelmoEngine::Quaternion::Euler(0.0f, 0.0f, Mathf::LerpUnclamped(-66.0f, 66.0f, targetValue)));
}

float ElevatorDial::SourceValue() { return source ? DialSourceValue(source) : targetValue; }

void ElevatorDial::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = Time::get_deltaTime();
    targetValue = SourceValue();
    // With the default stiffness and damping of 10 the spring is more than critically damped, so
    // the needle creeps to its value without swinging past. A gap of 0.5 with a 0.02 s frame adds
    // 0.1 to the velocity and moves the value by 0.002.
    velocity -= velocity * damping * dt;
    velocity += (targetValue - displayedValue) * stiffness * dt;
    displayedValue += velocity * dt;
    // A curve result of 0 gives 66°, 0.5 gives 0° and 1 gives -66°. The unclamped lerp lets
    // results beyond 0 to 1 carry the needle past the ends, for instance 1.1 to -79.2°. Jitter is
    // added to the angle only, so it does not feed back into the spring.
    const float angle = Mathf::LerpUnclamped(66.0f, -66.0f, CurveEvaluate(displayCurve, displayedValue)) +
                        VelmoEngine::Random::get_value() * CurveEvaluate(jitterCurve, displayedValue) * 8.0f;
    Required(needle)->set_localRotation(VelmoEngine::Quaternion::Euler(0.0f, 0.0f, angle));
}

void RegisterElevatorCarClasses(XentraImage* image)
{
    // Marks values worked out at run time, so they are not serialized and start from the defaults
    // in the class. Fields registered without it are the ones set up as data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Registered before ElevatorCar, whose builder passes this interface's klass to Implements.
    XentraClassBuilder<IDialValueSource, XentraObject>(image, "", "IDialValueSource",
                                                       kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
        .Method("GetDialValue", &IDialValueSource::GetDialValue, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract);
    XentraClassBuilder<ElevatorFloatEvent, VelmoEngine::Events::VelmoEvent1<float> >(image, "", "ElevatorFloatEvent",
                                                                                      kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<ElevatorEvent, XentraObject>(image, "", "ElevatorEvent", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("label", &ElevatorEvent::label)
        .Field("rangeStart", &ElevatorEvent::rangeStart)
        .Field("rangeEnd", &ElevatorEvent::rangeEnd)
        .Field("start", &ElevatorEvent::start)
        .Field("stay", &ElevatorEvent::stay)
        .Field("end", &ElevatorEvent::end);
    XentraClassBuilder<ElevatorRangeEvents, BehaviourModule>(image, "", "ElevatorRangeEvents", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("events", &ElevatorRangeEvents::events)
        .Field("elevator", &ElevatorRangeEvents::elevator, state)
        .Method("OnAttachHook", &ElevatorRangeEvents::OnAttachHook, slot)
        .Method("OnUpdateHook", &ElevatorRangeEvents::OnUpdateHook, slot);
    XentraClassBuilder<RattleTarget, XentraObject>(image, "", "RattleTarget", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("transform", &RattleTarget::transform)
        .Field("amplitude", &RattleTarget::amplitude)
        .Field("restPosition", &RattleTarget::restPosition, state);
    XentraClassBuilder<ElevatorRattle, BehaviourModule>(image, "", "ElevatorRattle", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("rattleCurve", &ElevatorRattle::rattleCurve)
        .Field("targets", &ElevatorRattle::targets)
        .Field("rattle", &ElevatorRattle::rattle, state)
        .Field("rattleTarget", &ElevatorRattle::rattleTarget, state)
        .Field("rattleLoop", &ElevatorRattle::rattleLoop, state)
        .Method("OnBeginHook", &ElevatorRattle::OnBeginHook, slot)
        .Method("OnUpdateHook", &ElevatorRattle::OnUpdateHook, slot);
    XentraClassBuilder<ElevatorRattleHost, ModularBehaviour>(image, "", "ElevatorRattleHost")
        .Field("rattle", &ElevatorRattleHost::rattle)
        .Method("OnInitHook", &ElevatorRattleHost::OnInitHook, slot);
    // Implements is what lets FindDialSource discover the car, since the native class has no such
    // base. GetDialValue is registered as virtual under the interface method's exact name, which
    // is also the name DialSourceValue looks up.
    XentraClassBuilder<ElevatorCar, ModularBehaviour>(image, "", "ElevatorCar")
        .Implements(XentraClassBinding<IDialValueSource>::klass)
        .Field("car", &ElevatorCar::car)
        .Field("lowerMarker", &ElevatorCar::lowerMarker)
        .Field("upperMarker", &ElevatorCar::upperMarker)
        .Field("springStiffness", &ElevatorCar::springStiffness)
        .Field("springDamping", &ElevatorCar::springDamping)
        .Field("driveCurve", &ElevatorCar::driveCurve)
        .Field("strainCurve", &ElevatorCar::strainCurve)
        .Field("impactShakeCurve", &ElevatorCar::impactShakeCurve)
        .Field("impactVolumeCurve", &ElevatorCar::impactVolumeCurve)
        .Field("motorVolumeCurveA", &ElevatorCar::motorVolumeCurveA)
        .Field("motorPitchCurveA", &ElevatorCar::motorPitchCurveA)
        .Field("motorVolumeCurveB", &ElevatorCar::motorVolumeCurveB)
        .Field("motorPitchCurveB", &ElevatorCar::motorPitchCurveB)
        .Field("strainVolumeCurve", &ElevatorCar::strainVolumeCurve)
        .Field("strainPitchCurve", &ElevatorCar::strainPitchCurve)
        .Field("burstEmitter", &ElevatorCar::burstEmitter)
        .Field("burstParticles", &ElevatorCar::burstParticles)
        .Field("strainBurstInterval", &ElevatorCar::strainBurstInterval)
        .Field("strainBurstTimer", &ElevatorCar::strainBurstTimer, state)
        .Field("burstPoints", &ElevatorCar::burstPoints)
        .Field("rangeEvents", &ElevatorCar::rangeEvents)
        .Field("speed", &ElevatorCar::speed, state)
        .Field("displayVelocity", &ElevatorCar::displayVelocity, state)
        .Field("position", &ElevatorCar::position, state)
        .Field("displayedPosition", &ElevatorCar::displayedPosition, state)
        .Field("previousDisplayedPosition", &ElevatorCar::previousDisplayedPosition, state)
        .Field("lowerBound", &ElevatorCar::lowerBound, state)
        .Field("upperBound", &ElevatorCar::upperBound, state)
        .Field("humAmount", &ElevatorCar::humAmount, state)
        .Field("stopState", &ElevatorCar::stopState, state)
        .Field("strainTime", &ElevatorCar::strainTime, state)
        .Field("previousLeverMagnitude", &ElevatorCar::previousLeverMagnitude, state)
        .Field("started", &ElevatorCar::started, state)
        .Field("motorLoopA", &ElevatorCar::motorLoopA, state)
        .Field("motorLoopB", &ElevatorCar::motorLoopB, state)
        .Field("strainLoop", &ElevatorCar::strainLoop, state)
        .Field("lastChimeTime", &ElevatorCar::lastChimeTime, state)
        .Method("OnInitHook", &ElevatorCar::OnInitHook, slot)
        .Method("OnBeginHook", &ElevatorCar::OnBeginHook, slot)
        .Method("OnUpdateHook", &ElevatorCar::OnUpdateHook, slot)
        .Method("SetRequestedStop", &ElevatorCar::SetRequestedStop)
        .Method("SnapToStop", &ElevatorCar::SnapToStop)
        .Method("GetSpeed", &ElevatorCar::GetSpeed)
        .Method("GetNormalizedSpeed", &ElevatorCar::GetNormalizedSpeed)
        .Method("GetSpan", &ElevatorCar::GetSpan)
        .Method("GetDisplayedPosition", &ElevatorCar::GetDisplayedPosition)
        .Method("GetPreviousDisplayedPosition", &ElevatorCar::GetPreviousDisplayedPosition)
        .Method("GetNormalizedPosition", &ElevatorCar::GetNormalizedPosition)
        .Method("GetPreviousNormalizedPosition", &ElevatorCar::GetPreviousNormalizedPosition)
        .Method("GetDialValue", &ElevatorCar::GetDialValue, slot)
        .Method("PlayBurst", &ElevatorCar::PlayBurst)
        .Method("NotifyRoomDoors", &ElevatorCar::NotifyRoomDoors)
        .Method("OnDrawGizmos", &ElevatorCar::OnDrawGizmos, kXentraMethodPrivate);
    // source is kept as run-time state because OnDeferredStartHook finds it from sourceObject, the
    // reference that is set up as data.
    XentraClassBuilder<ElevatorDial, ModularBehaviour>(image, "", "ElevatorDial")
        .Field("needle", &ElevatorDial::needle)
        .Field("sourceObject", &ElevatorDial::sourceObject)
        .Field("source", &ElevatorDial::source, state)
        .Field("displayCurve", &ElevatorDial::displayCurve)
        .Field("jitterCurve", &ElevatorDial::jitterCurve)
        .Field("stiffness", &ElevatorDial::stiffness)
        .Field("damping", &ElevatorDial::damping)
        .Field("targetValue", &ElevatorDial::targetValue, state)
        .Field("displayedValue", &ElevatorDial::displayedValue, state)
        .Field("velocity", &ElevatorDial::velocity, state)
        .Method("OnDeferredStartHook", &ElevatorDial::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &ElevatorDial::OnUpdateHook, slot);
}
} // namespace Game
