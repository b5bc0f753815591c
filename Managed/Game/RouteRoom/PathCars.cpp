/*
 * Lets a finger bring a car to its track, where the path wound on the car passes to the track.
 * PathCarManager takes cars from a pool, finds out which of them are held and gives crashed ones
 * back. A held car that comes over its idle track joins it: physics steps take length off the
 * car's PathDriver and advance the track's PathDriver, which carries the car as its rider until
 * the path is used up. Markers come from a second pool and follow a car for the length of their
 * fade curve. A car is filled by SpawnCar, started by OnSpawned and cleared by Despawn.
 */
#include "Managed/Game/RouteRoom/PathCars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/RouteRoom/CarDispenser.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

namespace
{
// A free car hit at this relative speed or less stays whole; anything above it crashes the car,
// apart from the landing allowed by kFloorGrace.
constexpr float kCrashSpeed = 3.0f;
// Seconds after releaseTime in which touching the floor counts as a landing, however hard it is.
constexpr float kFloorGrace = 0.5f;
// Path length wound per second: a fixed step of 0.02 s moves 0.1.
constexpr float kWindSpeed = 5.0f;
// The distances wound off a car and onto its track are summed in a
// different order: the track can end a rounding short of its length.
constexpr float kEndSlack = 0.001f;
// New clones and the crash effect are made here, far below the origin, until something places
// them.
const Vector3 kPoolPlace{0.0f, -666.0f, 0.0f};

void LogLine(const char* line, Object* context) { VelmoEngine::Debug::Log(line, context); }

namespace path_cars_local
{
int32_t PropertyId(const char* name) { return VelmoEngine::Shader::PropertyToID(xentra_string_new(name)); }
} // namespace path_cars_local

Transform* NodeTransform(PathNodeRef* node) { return Required(Required(node)->transform); }

PathCarManager* CarManager() { return SingletonGetInstance<PathCarManager>(); }

// A missing asset is simply silent, so callers may pass a sound field that was not set.
void PlayOneShot(OneShotSoundAsset* sound, float volume)
{
    if (sound)
        SoundPlay(sound, 0.0f, volume, -1.0f);
}
} // namespace

// ---- PathDriver -------------------------------------------------------------------

void PathDriver::Ctor()
{
    PathMover::Ctor();
    speedSetting = 4.0f;
    speedFactor = 1.0f;
    placesTransform = true;
    modelScale = {1.0f, 1.0f, 1.0f};
    // Makes a new driver idle from the start: in frame 0 the difference is 0 - (-100) = 100, well
    // over the 3 that IsIdle asks for.
    lastMovedFrame = -100;
}

void PathDriver::OnInitHook()
{
    PathMover::OnInitHook();
    // Remembers the scale the model came with, which ResetMotion puts back; without a model the
    // ones from Ctor stay.
    if (Object::op_Implicit(model))
        modelScale = model->get_localScale();
}

void PathDriver::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // The path step goes first so that the rider is moved below to the place reached in this
    // frame. Cars have placesTransform off, because physics or the track that carries them moves
    // them.
    if (placesTransform)
        PathStep();
    // This asks only whether a rider was ever set. A destroyed rider still passes, and op_Implicit
    // catches it in the next test.
    if (!rider)
        return;
    // A rider back in the pool or one whose path has ended here goes free.
    if (!Object::op_Implicit(rider) || !rider->get_gameObject()->get_activeInHierarchy() || (rider->IsAtStart() && position >= length - kEndSlack))
    {
        // Only a rider whose own path has run out is logged; one destroyed or taken away part way
        // is dropped without a line.
        if (Object::op_Implicit(rider) && rider->IsAtStart())
        {
            char line[96];
            std::snprintf(line, sizeof line, "PathDriver: a car rode to the end of its track at %.2f s", Time::get_time());
            LogLine(line, this);
        }
        LetRiderGo();
        return;
    }
    // Join made this body kinematic, so MovePosition carries it along and forces do not pull it
    // off the track.
    if (Object::op_Implicit(rider->body))
        rider->body->MovePosition(Transform::Of(this)->get_position());
}

void PathDriver::OnMoved(float moved)
{
    PathMover::OnMoved(moved);
    lastMovedFrame = Time::get_frameCount();
}

// A driver that moved in frame 100 still counts as moving in frame 103 and is idle from frame 104.
// The margin bridges frames that pass without a physics step, which would otherwise make a moving
// track look free.
bool PathDriver::IsIdle() { return Time::get_frameCount() - lastMovedFrame > 3; }

// The other node must be strictly higher than this one, and then only the horizontal distance
// counts; the height between them has no upper limit. With a radius of 2, factor 1 reaches 2 units
// and factor 10.5 reaches 21.
bool PathDriver::IsNear(PathNodeRef* other, float factor)
{
    const Vector3 a = NodeTransform(other)->get_position();
    const Vector3 b = NodeTransform(node)->get_position();
    if (a.y <= b.y)
        return false;
    Vector2 flat{a.x - b.x, a.z - b.z};
    return flat.get_magnitude() < node->radius * factor;
}

bool PathDriver::CanJoin(PathNodeRef* other)
{
    // A negative dot product means that the two up axes are more than 90 degrees apart: the car
    // has to be turned over against the track before it can join. PhysicsStep turns a held car
    // that way.
    return IsNear(other, 1.0f) && Vector3::Dot(NodeTransform(other)->get_up(), NodeTransform(node)->get_up()) < 0.0f;
}

void PathDriver::ResetMotion()
{
    if (Object::op_Implicit(body))
    {
        body->set_velocity(Vector3::zeroVector);
        body->set_angularVelocity(Vector3::zeroVector);
    }
    // The factor can slow the driver but not speed it up: a setting of 4 gives 2 with factor 0.5
    // and stays 4 with factor 1.5.
    speed = Mathf::Min(speedSetting * speedFactor, speedSetting);
    if (Object::op_Implicit(model))
        model->set_localScale(modelScale);
}

void PathDriver::CopyLookFrom(PathDriver* other)
{
    // Both drivers need an appearance, and a missing one raises. Its values are copied into this
    // driver's own record, so a later change to one does not show on the other. The renderers are
    // optional and are matched pair by pair.
    Required(other);
    Required(appearance)->color = Required(other->appearance)->color;
    appearance->valueA = other->appearance->valueA;
    appearance->valueB = other->appearance->valueB;
    if (Object::op_Implicit(firstRenderer) && Object::op_Implicit(other->firstRenderer))
        firstRenderer->set_sharedMaterial(other->firstRenderer->get_sharedMaterial());
    if (Object::op_Implicit(secondRenderer) && Object::op_Implicit(other->secondRenderer))
        secondRenderer->set_sharedMaterial(other->secondRenderer->get_sharedMaterial());
}

void PathDriver::Join(PathDriver* riding)
{
    // Joining again with the same rider must not wind the track back to zero, so it ends here.
    if (rider == riding)
        return;
    // The former rider gets its free body back before the field is overwritten; afterwards nothing
    // here could reach it. The track then starts empty, with both positions at 0. The new rider
    // must not be null, since its body is read directly.
    LetRiderGo();
    rider = riding;
    position = 0.0f;
    stepPosition = 0.0f;
    if (Object::op_Implicit(riding->body))
        riding->body->set_isKinematic(true);
}

void PathDriver::LetRiderGo()
{
    if (!rider)
        return;
    // Let go where it stands: the carrying moves gave its body the track's
    // speed, which would fling it off the end, and a finger still on it
    // would pull it back across the room on its spring.
    if (PathCarManager* m = CarManager(); Object::op_Implicit(m))
        m->LetFingersGoOf(rider->get_gameObject());
    // The body is made dynamic before ResetMotion, so that the zero velocities are set on a body
    // that physics moves again. The rider field is cleared last because the steps above still use
    // it.
    if (Object::op_Implicit(rider->body))
        rider->body->set_isKinematic(false);
    rider->ResetMotion();
    rider = nullptr;
}

float PathDriver::AdvanceWithDirection(int32_t directionValue, float distance)
{
    // The direction is only stored; the sign of the move comes from distance alone, and a positive
    // distance winds towards 0.
    direction = directionValue;
    const float before = position;
    // The clamp can cut the step short, and the caller gets the length really moved: from position
    // 0.05 a distance of 0.1 ends at 0 and returns 0.05.
    position = Mathf::Clamp(position - distance, 0.0f, length);
    const float moved = position - before;
    // A step that moved nothing must not count as movement, or a driver at its end would never
    // become idle.
    if (moved != 0.0f)
        OnMoved(moved);
    return std::fabs(moved);
}

Color PathDriver::PathColour() { return Required(appearance)->color; }

// ---- PathCar ----------------------------------------------------------------------

void PathCar::Ctor()
{
    dragFactor = 0.5f;
    angularDragFactor = 0.8f;
    // Keeps a car that has not left a dispenser out of the landing grace: at time 0 the difference
    // is already 10 s.
    releaseTime = -10.0f;
}

// Clones are filled while still inactive, before their own hooks run: the
// parts are fetched on first need as well as at initialisation.
void PathCar::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    carBody = Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(this));
    pathDriver = Generic::GetComponent<PathDriver>(static_cast<VelmoEngine::Component*>(this));
    carCollider = Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    // The raised position lies 3.5 units above the rest position in the parent's space.
    // UpdateVisuals moves the part between the two, and Despawn returns it to rest.
    if (VelmoEngine::Application::get_isPlaying() && Object::op_Implicit(topPart))
    {
        topRestPosition = topPart->get_localPosition();
        topRaisedPosition = topRestPosition + Vector3::upVector * 3.5f;
    }
}

void PathCar::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    BeginCar();
}

void PathCar::BeginCar()
{
    // Reads the manager anew each time, since this runs at the first update, on a spawn that still
    // lacks a manager and on each despawn.
    manager = CarManager();
    dragFactor = 0.5f;
    angularDragFactor = 0.8f;
}

void PathCar::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    UpdateVisuals();
}

void PathCar::OnSpawned()
{
    // carBody doubles as the sign that the parts have been fetched.
    if (!carBody)
        OnInitHook();
    if (!manager)
        BeginCar();
    // The bounds give the shadow its size; a car without a collider gets a unit cube instead.
    const Vector3 size = Object::op_Implicit(carCollider) ? carCollider->get_bounds().get_size() : Vector3::oneVector;
    dropShadow = DropShadowSpawn(get_gameObject(), 0, size, 0.01f);
    if (dropShadow)
    {
        // The shadow follows the car's first renderer (none: its size). The
        // array is the car's own, made once, so that a spawn from the pool
        // makes no new one.
        if (!shadowRenderers)
        {
            // The search starts at the driver's object and goes down its children. With no
            // renderer found the array has length 0 rather than being null, so the search is not
            // repeated on the next spawn.
            VelmoEngine::Renderer* first = Generic::GetComponentInChildren<VelmoEngine::Renderer>(Required(pathDriver));
            const bool found = Object::op_Implicit(first);
            shadowRenderers = XentraArrayRef<VelmoEngine::Renderer*>{xentra_array_new(XentraClassBinding<VelmoEngine::Renderer>::klass, found ? 1 : 0)};
            if (found)
                shadowRenderers.At(0) = first;
        }
        dropShadow->SetRenderers(shadowRenderers);
        // The shadow is drawn at the height of the floor node, when the manager has one.
        if (manager && manager->floorReference)
            dropShadow->SetFloorHeight(true, NodeTransform(manager->floorReference->node)->get_position().y);
    }
    // A reused car must not go on with the winding of its last trip.
    onPath = false;
    joinedPath = false;
}

void PathCar::OnGrabbed()
{
    isHeld = true;
    // A held car is damped ten times as strongly, with drag 5 and angular drag 8 at the usual
    // factors, so it does not swing about under the finger. OnDropped restores 0.5 and 0.8.
    carBody->set_drag(dragFactor * 10.0f);
    carBody->set_angularDrag(angularDragFactor * 10.0f);
    if (dispenser)
    {
        // The first grab takes the car out of its dispenser. It also starts the landing grace that
        // OnCollisionEnter checks, and from here on IsBusy no longer protects the car once it is
        // let go.
        dispenser->ReleaseCar();
        dispenser = nullptr;
        releaseTime = Time::get_time();
    }
    // Once for each trip: later grabs are silent until Despawn clears the flag.
    if (!releaseSoundPlayed)
    {
        releaseSoundPlayed = true;
        PlayOneShot(manager ? manager->releaseSound : nullptr, -1.0f);
        char line[80];
        std::snprintf(line, sizeof line, "PathCar: car %d out of its dispenser at %.2f s", id, Time::get_time());
        LogLine(line, this);
    }
}

void PathCar::OnDropped()
{
    isHeld = false;
    // A car let go at a speed of 5 or less makes no sound. At 8 the volume passed on is 8 * 0.5 =
    // 4 plus the asset's own volume.
    const float speed = carBody->get_velocity().get_magnitude();
    // Louder the faster it lands, over the landing sound's own volume.
    if (speed > 5.0f && manager && manager->landingSound)
        PlayOneShot(manager->landingSound, speed * 0.5f + manager->landingSound->volume);
    carBody->set_drag(dragFactor);
    carBody->set_angularDrag(angularDragFactor);
}

// SpawnCar passes over busy cars when it makes room, so a car does not vanish from under a finger
// or out of a dispenser.
bool PathCar::IsBusy() { return crashed || isHeld || dispenser != nullptr; }

Color PathCar::GetColour()
{
    PathDriver* driver = Required(pathDriver);
    // The colour fades from the path's colour at a normalized position of 1 to white at 0. A
    // driver without length counts as full, which avoids dividing by zero.
    const float t = driver->length > 0.0f ? driver->GetNormalizedPosition() : 1.0f;
    return Color::Lerp(Color{1.0f, 1.0f, 1.0f, 1.0f}, driver->PathColour(), t);
}

void PathCar::CopyFrom(PathCar* templateCar)
{
    if (!carBody)
        OnInitHook();
    PathDriver* own = Required(pathDriver);
    // The template's own hooks may not have run yet, so its driver is looked up when the field is
    // still empty.
    PathDriver* from = Required(Required(templateCar)->pathDriver ? templateCar->pathDriver
                                                                  : Generic::GetComponent<PathDriver>(static_cast<VelmoEngine::Component*>(templateCar)));
    own->CopyLookFrom(from);
    own->ResetMotion();
    // The car carries its track's whole path: it starts at the path's end.
    own->placesTransform = false;
    // The path object is shared with the template and not copied. PhysicsStep compares these
    // references to see whether the track already carries this path.
    own->path = from->path;
    own->length = own->path ? own->path->ComputeLength() : 0.0f;
    own->position = own->length;
    // Both positions are set alike, so no distance is left over from the car's last use.
    own->stepPosition = own->length;
    own->segmentIndex = 0;
    id = templateCar->id;
}

void PathCar::RefreshJoinState()
{
    // While some path is left, the join is armed again, so a car the track has let go can join
    // once more. Join ignores a car that is already riding; once the path is used up, the flag
    // stays set.
    if (pathDriver && !pathDriver->IsAtStart())
        joinedPath = false;
}

void PathCar::Crash()
{
    if (crashed)
        return;
    // Set before PlayCrash, so a second call ends at the test above.
    crashed = true;
    char line[80];
    std::snprintf(line, sizeof line, "PathCar: car %d crashed to make room at %.2f s", id, Time::get_time());
    LogLine(line, this);
    // PlayCrash ignores a car that is not in use, so it has to run before Deactivate clears inUse.
    Required(manager)->PlayCrash(this);
    Deactivate();
}

void PathCar::ReleaseMarker()
{
    if (!marker)
        return;
    // The field is emptied before Detach runs, so a further call during the release finds no
    // marker and the marker goes back only once.
    PathCarMarker* held = marker;
    marker = nullptr;
    held->Detach();
}

void PathCar::Deactivate()
{
    inUse = false;
    get_gameObject()->SetActive(false);
}

void PathCar::Despawn()
{
    // Clears what the last trip left behind, since the pool hands out the same object again: a
    // leftover crashed flag would stop PhysicsStep, and a leftover releaseSoundPlayed would
    // silence the next release.
    BeginCar();
    inUse = false;
    crashed = false;
    releaseSoundPlayed = false;
    onPath = false;
    isHeld = false;
    if (dispenser)
    {
        // A car that goes back while still in its dispenser has to free that place too, or the
        // dispenser would go on holding a pooled car.
        dispenser->ReleaseCar();
        dispenser = nullptr;
    }
    get_gameObject()->SetActive(false);
    if (Object::op_Implicit(topPart))
        topPart->set_localPosition(topRestPosition);
    ReleaseMarker();
    if (dropShadow)
        DropShadow::LetGo(dropShadow, true);
}

void PathCar::PhysicsStep()
{
    // Runs on the fixed physics step. The first part turns a held car and lets it join; the second
    // winds its path and also runs when the car is no longer held.
    if (!inUse || crashed || !trackDriver || !pathDriver)
        return;
    const float step = Time::get_fixedDeltaTime();
    PathNodeRef* carNode = pathDriver->node;
    if (isHeld && carNode)
    {
        Quaternion target = Quaternion::identityQuaternion;
        // The look is worked out from 10.5 radii away, but the turn at the end of this block
        // applies only within one radius.
        if (trackDriver->IsNear(carNode, 10.5f))
        {
            Vector3 flat = NodeTransform(trackDriver->node)->get_position() - lookTarget;
            flat.y = 0.0f;
            // The half turn about the right axis puts the car upside down, which is the pose
            // CanJoin asks for.
            const Quaternion look = Quaternion::LookRotation(flat, Vector3::upVector) * Quaternion::AngleAxis(180.0f, Vector3::rightVector);
            // u is the horizontal distance between lookTarget and the track, measured against 1.5
            // radii. The weight falls smoothly from 1 to 0: with radius 2 and distance 1.5, u is
            // 0.5 and the weight 1 - (0.75 - 0.25) = 0.5. From distance 3 on it is 0, and the
            // target is the rotation the car already has.
            const float u = Mathf::Clamp01(flat.get_magnitude() / (trackDriver->node->radius * 1.5f));
            const float weight = 1.0f - (3.0f * u * u - 2.0f * u * u * u);
            target = Quaternion::Slerp(carBody->get_rotation(), look, weight);
        }
        // A car with nothing left to wind cannot join, and neither can one whose track has moved
        // in the last 3 frames.
        if (!pathDriver->IsAtStart() && trackDriver->IsIdle())
        {
            if (trackDriver->CanJoin(carNode))
            {
                // Only a request: UpdateVisuals takes the marker from its pool in the next frame
                // update.
                markerRequested = true;
                if (!joinedPath)
                {
                    joinedPath = true;
                    // RefreshJoinState keeps arming joinedPath, so this place is reached again
                    // during one ride; the test keeps the line to real changes of rider.
                    if (trackDriver->rider != pathDriver)
                    {
                        char line[96];
                        std::snprintf(line, sizeof line, "PathCar: car %d joins its track at %.2f s", id, Time::get_time());
                        LogLine(line, this);
                    }
                    trackDriver->Join(pathDriver);
                }
                // Stays set until the car is spawned or despawned, so the winding goes on after
                // the finger has left.
                onPath = true;
            }
            // One radius lies within the 10.5 tested above, so target holds the blended look here
            // and not the identity. A step of 0.02 s goes 0.6 of the way towards it.
            if (trackDriver->IsNear(carNode, 1.0f))
                carBody->MoveRotation(Quaternion::Lerp(carBody->get_rotation(), target, step * 30.0f));
        }
    }
    if (!pathDriver->IsAtStart() && onPath)
    {
        // d is the length really taken off the car, which is less than a full step at the very
        // end, and the track is advanced by the same amount. The path itself is passed only when
        // the track does not carry it for this rider yet.
        const float d = pathDriver->AdvanceWithDirection(0, step * kWindSpeed);
        // The track takes the car's path when it stands free, and keeps
        // carrying this car while it rides it.
        if (trackDriver->IsIdle() || trackDriver->rider == pathDriver)
            trackDriver->SetPathAndAdvance(trackDriver->rider == pathDriver && trackDriver->path == pathDriver->path ? nullptr : pathDriver->path, d);
    }
}

void PathCar::UpdateVisuals()
{
    // One marker at a time. The request is dropped below whether or not it was met, so PhysicsStep
    // has to renew it for another marker to appear.
    if (markerRequested && !marker && manager)
        marker = manager->SpawnMarker(this);
    markerRequested = false;
    // The top part rises as the path runs out: at a normalized position of 0.25 it stands 0.75 of
    // the way up, which is 2.625 of the 3.5 units.
    if (onPath && Object::op_Implicit(topPart) && pathDriver && pathDriver->length > 0.0f)
        topPart->set_localPosition(Vector3::LerpUnclamped(topRestPosition, topRaisedPosition, 1.0f - pathDriver->GetNormalizedPosition()));
}

// A crash plays its own sound, not the impact sound as well.
void PathCar::OnCollisionEnter(VelmoEngine::Collision* collision)
{
    const float relative = collision->get_relativeVelocity().get_magnitude();
    // A car that is held, still in its dispenser or already crashed cannot crash here; the hit is
    // only heard.
    if (dispenser || isHeld || crashed)
    {
        PlayImpact(relative);
        return;
    }
    // A car released at 10.0 s that hits the floor at 10.3 s with speed 8 has landed; the same hit
    // at 10.6 s crashes it. Only the manager's floor collider counts, so hitting something else in
    // that time can still crash the car.
    if (manager && Time::get_time() - releaseTime < kFloorGrace && Object::op_Implicit(manager->floorCollider) &&
        Object::op_Equality(collision->get_collider(), manager->floorCollider))
    {
        char line[112];
        std::snprintf(line, sizeof line, "PathCar: car %d landed at %.2f s, %.2f s out of its dispenser, relative speed %.2f", id,
                      Time::get_time(), Time::get_time() - releaseTime, relative);
        LogLine(line, this);
        PlayImpact(relative);
        return;
    }
    if (relative <= kCrashSpeed)
        return;
    // The flag and the log line come before PlayCrash, which gives the car back to the pool.
    crashed = true;
    VelmoEngine::Collider* other = collision->get_collider();
    // The collider may already be destroyed, and its name must not be read then.
    const core::string otherName = Object::op_Implicit(other) ? xentra_string_to_utf8(other->get_name()) : core::string("nothing");
    char line[160];
    std::snprintf(line, sizeof line, "PathCar: car %d crashed at %.2f s, relative speed %.2f, into %s", id, Time::get_time(), relative,
                  otherName.c_str());
    LogLine(line, this);
    Required(manager)->PlayCrash(this);
    PlayOneShot(manager->crashSound, -1.0f);
}

void PathCar::PlayImpact(float relativeSpeed)
{
    OneShotSoundAsset* sound = manager ? manager->impactSound : nullptr;
    if (!sound)
        return;
    // The curve turns the relative speed into a volume, and the sound's own variation scales it.
    SoundPlay(sound, 0.0f, CurveEvaluate(impactVolumeCurve, relativeSpeed) * sound->GetVolumeVariation(), -1.0f);
}

// ---- PathCarMarker ----------------------------------------------------------------

void PathCarMarker::Awake()
{
    if (!Object::op_Implicit(markerRenderer))
        markerRenderer = Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    // The material is kept for the writes in Attach and UpdateMarker. Being set, it also tells
    // Attach that this method has run.
    material = Required(markerRenderer)->get_material();
    colourId = path_cars_local::PropertyId("_Color");
    heightId = path_cars_local::PropertyId("_Height");
    fadeId = path_cars_local::PropertyId("_Fade");
    scrollId = path_cars_local::PropertyId("_Scroll");
    scrollSpeedId = path_cars_local::PropertyId("_ScrollSpeed");
    // The scroll speed comes from the material, so it is tuned there and not in a field. The fade
    // starts at 0 until the first UpdateMarker writes the curve's value.
    scrollSpeed = material->GetFloatID(scrollSpeedId);
    material->SetFloatID(fadeId, 0.0f);
}

void PathCarMarker::Start()
{
    if (PathCarManager* m = CarManager())
        floorReference = m->floorReference;
    // The marker lives as long as its fade curve. Without a curve the duration is 0, and the first
    // update gives the marker back.
    duration = fadeCurve ? CurveGetEndTime(fadeCurve) : 0.0f;
}

void PathCarMarker::Update()
{
    if (car)
        UpdateMarker(Time::get_deltaTime());
}

void PathCarMarker::Attach(PathCar* target)
{
    timer = 0.0f;
    car = Required(target);
    carDriver = target->pathDriver;
    // A marker may be attached before the engine has called Awake and Start on it, so both are run
    // by hand when their results are missing. The material has to exist before the colour is set
    // below.
    if (!material)
        Awake();
    if (duration <= 0.0f)
        Start();
    Color colour = Required(carDriver)->PathColour();
    // The path's own alpha is ignored; the visibility goes through the fade value instead.
    colour.a = 1.0f;
    material->SetColorID(colourId, colour);
    get_gameObject()->SetActive(true);
    clampOnce = true;
    // Placed at once, so the marker does not show where its last car left it.
    Transform::Of(this)->set_position(Required(target->markerAnchor)->get_position());
}

void PathCarMarker::Detach()
{
    // Normally reached through PathCar::ReleaseMarker, which has already emptied the car's
    // reference. Clearing car also stops Update from running the marker while it is in the pool.
    inUseValue = 0;
    if (PathCarManager* m = CarManager())
        m->ReleaseMarker(this);
    car = nullptr;
    carDriver = nullptr;
}

void PathCarMarker::OnReleased() { get_gameObject()->SetActive(false); }

void PathCarMarker::UpdateMarker(float dt)
{
    timer += dt;
    if (timer >= duration)
    {
        timer = -1.0f;
        // This leads to Detach, which sets car to null, so the method has to return before the
        // code below uses it.
        car->ReleaseMarker();
        return;
    }
    Vector3 p = Required(car->markerAnchor)->get_position();
    Transform* floor = NodeTransform(Required(floorReference)->node);
    const float floorY = floor->get_position().y;
    if (clampOnce)
    {
        // The limit is applied in the floor's own space, so it still holds for a floor that is
        // moved or turned. With radius 2 the limit is 1.8, and a local offset of (3, 0) is drawn
        // in to (1.8, 0); the local height stays.
        Vector3 q = floor->InverseTransformPoint(p);
        const float limit = floorReference->node->radius * 0.9f;
        Vector2 flat{q.x, q.z};
        if (flat.get_magnitude() > limit)
        {
            // The first clamp clears the flag, and later frames follow the anchor directly until
            // Attach sets it again.
            clampOnce = false;
            const Vector2 clamped = Vector2::ClampMagnitude(flat, limit);
            q.x = clamped.x;
            q.z = clamped.y;
            p = floor->TransformPoint(q);
        }
    }
    Transform::Of(this)->set_position(p);
    fade = CurveEvaluate(fadeCurve, timer);
    // The height above the floor, scaled by the curve, plus a fixed 2.5: at 4 units up and a curve
    // value of 0.5 the shader gets 4.5.
    material->SetFloatID(heightId, (p.y - floorY) * CurveEvaluate(heightCurve, timer) + 2.5f);
    material->SetFloatID(fadeId, fade);
    const float scroll = Time::get_time() * scrollSpeed;
    // Only the fraction is passed on, so 3.3 becomes 0.3. The value stays between 0 and 1 and
    // keeps its precision however long the game runs.
    material->SetFloatID(scrollId, scroll - std::floor(scroll));
}

// ---- PathCarManager ---------------------------------------------------------------

void PathCarManager::Awake()
{
    // The instance is set outside play mode as well; the pools and the crash effect are made only
    // while playing, which is why other methods test for a missing pool.
    SetInstance();
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    // The factories name their methods by string, so these names must match the ones registered
    // for CreateCar and CreateMarker below.
    carPool = ObjectPool<PathCar>::New(5, kMaxCars, PoolFactory::Create(this, "CreateCar"));
    markerPool = ObjectPool<PathCarMarker>::New(5, 10, PoolFactory::Create(this, "CreateMarker"));
    if (Object::op_Implicit(crashEffectPrefab))
        crashEffect = Generic::CastTo<VelmoEngine::ParticleSystem>(Object::Instantiate(crashEffectPrefab, kPoolPlace, Quaternion::identityQuaternion));
}

void PathCarManager::Start()
{
    // An unset list and empty entries are passed over. A template whose own hooks have not run
    // gets its driver here.
    for (uint32_t i = 0; templates && i < templates.Length(); ++i)
        if (PathCar* t = templates.At(static_cast<int32_t>(i)); Object::op_Implicit(t) && !t->pathDriver)
            t->pathDriver = Generic::GetComponent<PathDriver>(static_cast<VelmoEngine::Component*>(t));
}

void PathCarManager::Update()
{
    UpdateHolds();
    UpdateCars();
}

XentraObject* PathCarManager::CreateCar()
{
    return Object::Instantiate(Required(carPrefab), kPoolPlace, Quaternion::identityQuaternion);
}

XentraObject* PathCarManager::CreateMarker()
{
    return Object::Instantiate(Required(markerPrefab), kPoolPlace, Quaternion::identityQuaternion);
}

PathCar* PathCarManager::FindTemplateCar(int32_t id)
{
    // Searches the singleton's templates and not those of the object it is called on. The first
    // match wins when an id occurs twice; without a manager, a list or a match the result is null.
    PathCarManager* m = CarManager();
    if (!m || !m->templates)
        return nullptr;
    for (uint32_t i = 0; i < m->templates.Length(); ++i)
        if (PathCar* t = m->templates.At(static_cast<int32_t>(i)); Object::op_Implicit(t) && t->id == id)
            return t;
    return nullptr;
}

PathCar* PathCarManager::SpawnCar(PathCar* templateCar)
{
    PathCar* car = Required(carPool)->Get();
    car->CopyFrom(templateCar);
    car->trackDriver = templateCar->trackDriver;
    // A template without a curve leaves the car the one it already has.
    car->impactVolumeCurve = templateCar->impactVolumeCurve ? templateCar->impactVolumeCurve : car->impactVolumeCurve;
    ++spawnCount;
    // A crash takes its car out of the active list: the next one visited
    // then stands where it stood.
    XentraListRef<PathCar*> active{carPool->GetInUseItems()};
    // Added back to the count below to tell how many cars were out before the crashes.
    int32_t crashedNow = 0;
    // Only the excess is visited: with a limit of 8 and 10 cars active, the first two in the list
    // are looked at. A busy car uses up its visit without crashing, so more cars than the limit
    // may stay out.
    for (int32_t visits = active.Count() - kMaxCars, i = 0; visits > 0 && i < active.Count(); --visits)
    {
        PathCar* old = active.At(i);
        if (old == car || old->IsBusy())
        {
            ++i;
            continue;
        }
        old->Crash();
        ++crashedNow;
    }
    // A log line costs managed garbage (its strings and argument list): a
    // spawn is logged only when it goes beyond the pool's nominal size.
    if (active.Count() + crashedNow > kMaxCars)
    {
        char line[128];
        std::snprintf(line, sizeof line, "PathCarManager: car %d out at %.2f s (spawn %d), %d cars out, %d crashed for room", templateCar->id,
                      Time::get_time(), spawnCount, carPool->GetInUseCount(), crashedNow);
        LogLine(line, this);
    }
    // Nothing here places the car or calls OnSpawned; both are left to the caller.
    return car;
}

PathCarMarker* PathCarManager::SpawnMarker(PathCar* car)
{
    PathCarMarker* marker = Required(markerPool)->Get();
    // With no usable marker nothing is attached, and the car may ask again in a later step.
    if (Object::op_Implicit(marker))
        marker->Attach(car);
    return marker;
}

void PathCarManager::UpdateCars()
{
    if (!carPool)
        return;
    XentraListRef<PathCar*> active{carPool->GetInUseItems()};
    for (int32_t i = 0; i < active.Count(); ++i)
        active.At(i)->RefreshJoinState();
}

// The drag service tells nobody what it holds: a car under one of its
// trackers is held, and let go when no tracker holds it.
void PathCarManager::UpdateHolds()
{
    if (!carPool || !Object::op_Implicit(dragHandler))
        return;
    XentraListRef<PathCar*> active{carPool->GetInUseItems()};
    XentraListRef<DragTracker*> trackers = dragHandler->trackers;
    for (int32_t i = 0; i < active.Count(); ++i)
    {
        PathCar* car = active.At(i);
        // A crashed car takes no more grabs or drops, even with a finger still on it.
        if (!car->inUse || car->crashed)
            continue;
        VelmoEngine::GameObject* object = car->get_gameObject();
        DragTracker* holder = nullptr;
        // The first active tracker on the car is enough: it alone is kept above the floor, even
        // when a second finger holds the car as well.
        for (int32_t k = 0; trackers && k < trackers.Count() && !holder; ++k)
            if (trackers.At(k)->IsActive() && Object::op_Equality(trackers.At(k)->GetDraggedObject(), object))
                holder = trackers.At(k);
        const bool held = holder != nullptr;
        if (held)
            KeepAboveFloor(holder, car);
        // OnGrabbed and OnDropped each flip isHeld, so they run once at a change and not in each
        // frame.
        if (held && !car->isHeld)
            car->OnGrabbed();
        else if (!held && car->isHeld)
            car->OnDropped();
    }
}

// A finger below the floor's horizon points at the drag plane under the
// floor, and the drag spring would pull the car down into the floor and
// through it: the car is held on the floor instead.
void PathCarManager::KeepAboveFloor(DragTracker* tracker, PathCar* car)
{
    if (!floorReference || !floorReference->node || !Object::op_Implicit(floorReference->node->transform))
        return;
    const float top = NodeTransform(floorReference->node)->get_position().y;
    const float half = Object::op_Implicit(car->carCollider) ? car->carCollider->get_bounds().get_extents().y : 0.0f;
    // With the floor at height 1 and a car 0.8 high, the target is kept at 1.4 or more, so the car
    // rests on the floor rather than in it. Without a collider only the floor's height counts.
    tracker->targetPoint.y = std::max(tracker->targetPoint.y, top + half);
}

void PathCarManager::LetFingersGoOf(VelmoEngine::GameObject* car)
{
    if (!Object::op_Implicit(dragHandler) || !dragHandler->trackers)
        return;
    XentraListRef<DragTracker*> trackers = dragHandler->trackers;
    // Goes through all trackers, since more than one finger may hold the same car. isHeld is left
    // alone here; UpdateHolds calls OnDropped once it finds no active tracker on the car.
    for (int32_t k = 0; k < trackers.Count(); ++k)
        if (trackers.At(k)->IsActive() && Object::op_Equality(trackers.At(k)->GetDraggedObject(), car))
            trackers.At(k)->End();
}

void PathCarManager::PlayCrash(PathCar* car)
{
    // Both kinds of crash come through here, the collision and the one that makes room. A car no
    // longer in use is passed over, so it is not counted or released twice.
    if (!car || !car->inUse)
        return;
    ++crashCount;
    if (Object::op_Implicit(crashEffect))
    {
        Transform* at = Transform::Of(car);
        // Place and colour are read from the car before Release hands it back, as its state may be
        // reset after that. One effect serves all crashes, so a new crash moves it away from the
        // last one.
        Transform::Of(crashEffect)->SetPositionAndRotation(at->get_position(), at->get_rotation());
        crashEffect->get_main().set_startColor(VelmoEngine::ParticleSystem::MinMaxGradient::op_ImplicitColor(car->GetColour()));
        crashEffect->Play(true);
    }
    carPool->Release(car);
    char line[96];
    std::snprintf(line, sizeof line, "PathCarManager: a crash, %d cars out, %d crashes", carPool->GetInUseCount(), crashCount);
    LogLine(line, this);
}

void PathCarManager::ReleaseMarker(PathCarMarker* marker)
{
    if (markerPool && marker)
        markerPool->Release(marker);
}

void RegisterPathCarClasses(XentraImage* image)
{
    // Fields marked with state are private and not serialized: they hold what a run works out,
    // while the others can be set up in the scene or prefab.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<PathNodeRef, XentraObject>(image, "", "PathNodeRef", record)
        .Field("transform", &PathNodeRef::transform)
        .Field("radius", &PathNodeRef::radius)
        .Constructor(&PathNodeRef::Ctor);
    XentraClassBuilder<PathDriver, PathMover>(image, "", "PathDriver")
        .Field("node", &PathDriver::node)
        .Field("body", &PathDriver::body)
        .Field("model", &PathDriver::model)
        .Field("firstRenderer", &PathDriver::firstRenderer)
        .Field("secondRenderer", &PathDriver::secondRenderer)
        .Field("speed", &PathDriver::speed, state)
        .Field("speedSetting", &PathDriver::speedSetting)
        .Field("speedFactor", &PathDriver::speedFactor)
        .Field("placesTransform", &PathDriver::placesTransform)
        .Field("modelScale", &PathDriver::modelScale, state)
        .Field("lastMovedFrame", &PathDriver::lastMovedFrame, state)
        .Field("rider", &PathDriver::rider, state)
        .Field("direction", &PathDriver::direction, state)
        .Constructor(&PathDriver::Ctor)
        .Method("OnInitHook", &PathDriver::OnInitHook, slot)
        .Method("OnUpdateHook", &PathDriver::OnUpdateHook, slot)
        .Method("OnMoved", &PathDriver::OnMoved, slot)
        .Method("IsIdle", &PathDriver::IsIdle)
        .Method("IsNear", &PathDriver::IsNear)
        .Method("CanJoin", &PathDriver::CanJoin)
        .Method("ResetMotion", &PathDriver::ResetMotion)
        .Method("CopyLookFrom", &PathDriver::CopyLookFrom)
        .Method("Join", &PathDriver::Join)
        .Method("IsAtStart", &PathDriver::IsAtStart)
        .Method("AdvanceWithDirection", &PathDriver::AdvanceWithDirection);
    // PhysicsStep is bound under the name FixedUpdate, which is what puts it on the physics step;
    // no code here calls it directly.
    XentraClassBuilder<PathCar, ModularBehaviour>(image, "", "PathCar")
        .Implements(PoolItemInterface())
        .Field("carBody", &PathCar::carBody, state)
        .Field("isHeld", &PathCar::isHeld, state)
        .Field("pathDriver", &PathCar::pathDriver, state)
        .Field("manager", &PathCar::manager, state)
        .Field("dropShadow", &PathCar::dropShadow, state)
        .Field("carCollider", &PathCar::carCollider, state)
        .Field("markerAnchor", &PathCar::markerAnchor)
        .Field("topPart", &PathCar::topPart)
        .Field("trackDriver", &PathCar::trackDriver)
        .Field("dispenser", &PathCar::dispenser, state)
        .Field("impactVolumeCurve", &PathCar::impactVolumeCurve)
        .Field("dragFactor", &PathCar::dragFactor, state)
        .Field("angularDragFactor", &PathCar::angularDragFactor, state)
        .Field("lookTarget", &PathCar::lookTarget)
        .Field("joinedPath", &PathCar::joinedPath, state)
        .Field("inUse", &PathCar::inUse, state)
        .Field("crashed", &PathCar::crashed, state)
        .Field("releaseSoundPlayed", &PathCar::releaseSoundPlayed, state)
        .Field("releaseTime", &PathCar::releaseTime, state)
        .Field("markerRequested", &PathCar::markerRequested, state)
        .Field("onPath", &PathCar::onPath, state)
        .Field("marker", &PathCar::marker, state)
        .Field("topRestPosition", &PathCar::topRestPosition, state)
        .Field("topRaisedPosition", &PathCar::topRaisedPosition, state)
        .Field("id", &PathCar::id)
        .Field("shadowRenderers", &PathCar::shadowRenderers, state)
        .Constructor(&PathCar::Ctor)
        .Method("OnInitHook", &PathCar::OnInitHook, slot)
        .Method("OnBeginHook", &PathCar::OnBeginHook, slot)
        .Method("OnUpdateHook", &PathCar::OnUpdateHook, slot)
        .Method("FixedUpdate", &PathCar::PhysicsStep, kXentraMethodPrivate)
        .Method("OnCollisionEnter", &PathCar::OnCollisionEnter, kXentraMethodPrivate)
        .Method("OnSpawned", &PathCar::OnSpawned)
        .Method("OnGrabbed", &PathCar::OnGrabbed)
        .Method("OnDropped", &PathCar::OnDropped)
        .Method("IsBusy", &PathCar::IsBusy)
        .Method("Crash", &PathCar::Crash)
        .Method("Despawn", &PathCar::Despawn)
        .Method("OnReleased", &PathCar::OnReleased, slot)
        .Method("OnFirstUpdate", &PathCar::OnFirstUpdate, slot)
        .Method("OnTaken", &PathCar::OnTaken, slot)
        .Method("IsInUse", &PathCar::IsInUse, slot);
    // Each closed generic type is its own class, so the pool is registered once for cars and once
    // for markers.
    ObjectPool<PathCar>::RegisterClass(image, "ObjectPool`1<PathCar>");
    XentraClassBuilder<PathCarMarker, VelmoEngine::MonoBehaviour>(image, "", "PathCarMarker")
        .Implements(PoolItemInterface())
        .Field("markerRenderer", &PathCarMarker::markerRenderer)
        .Field("car", &PathCarMarker::car, state)
        .Field("carDriver", &PathCarMarker::carDriver, state)
        .Field("fadeCurve", &PathCarMarker::fadeCurve)
        .Field("heightCurve", &PathCarMarker::heightCurve)
        .Field("timer", &PathCarMarker::timer, state)
        .Field("duration", &PathCarMarker::duration, state)
        .Field("floorReference", &PathCarMarker::floorReference, state)
        .Field("inUseValue", &PathCarMarker::inUseValue, state)
        .Field("material", &PathCarMarker::material, state)
        .Field("fade", &PathCarMarker::fade, state)
        .Field("scrollSpeed", &PathCarMarker::scrollSpeed, state)
        .Field("clampOnce", &PathCarMarker::clampOnce, state)
        .Constructor(&PathCarMarker::Ctor)
        .Method("Awake", &PathCarMarker::Awake, kXentraMethodPrivate)
        .Method("Start", &PathCarMarker::Start, kXentraMethodPrivate)
        .Method("Update", &PathCarMarker::Update, kXentraMethodPrivate)
        .Method("OnReleased", &PathCarMarker::OnReleased, slot)
        .Method("OnFirstUpdate", &PathCarMarker::OnFirstUpdate, slot)
        .Method("OnTaken", &PathCarMarker::OnTaken, slot)
        .Method("IsInUse", &PathCarMarker::IsInUse, slot);
    ObjectPool<PathCarMarker>::RegisterClass(image, "ObjectPool`1<PathCarMarker>");
    // The manager's base class is registered just ahead of the manager that derives from it.
    Singleton<PathCarManager>::RegisterClass(image, "Singleton`1<PathCarManager>");
    XentraClassBuilder<PathCarManager, Singleton<PathCarManager> >(image, "", "PathCarManager")
        .Field("carPool", &PathCarManager::carPool, state)
        .Field("carPrefab", &PathCarManager::carPrefab)
        .Field("markerPool", &PathCarManager::markerPool, state)
        .Field("markerPrefab", &PathCarManager::markerPrefab)
        .Field("crashEffect", &PathCarManager::crashEffect, state)
        .Field("templates", &PathCarManager::templates)
        .Field("crashEffectPrefab", &PathCarManager::crashEffectPrefab)
        .Field("floorReference", &PathCarManager::floorReference)
        .Field("floorCollider", &PathCarManager::floorCollider)
        .Field("dragHandler", &PathCarManager::dragHandler)
        .Field("releaseSound", &PathCarManager::releaseSound)
        .Field("landingSound", &PathCarManager::landingSound)
        .Field("impactSound", &PathCarManager::impactSound)
        .Field("crashSound", &PathCarManager::crashSound)
        .Field("spawnCount", &PathCarManager::spawnCount, state)
        .Field("crashCount", &PathCarManager::crashCount, state)
        .Method("Awake", &PathCarManager::Awake, kXentraMethodPrivate)
        .Method("Start", &PathCarManager::Start, kXentraMethodPrivate)
        .Method("Update", &PathCarManager::Update, kXentraMethodPrivate)
        .Method("CreateCar", &PathCarManager::CreateCar)
        .Method("CreateMarker", &PathCarManager::CreateMarker)
        .Method("SpawnCar", &PathCarManager::SpawnCar)
        .Method("SpawnMarker", &PathCarManager::SpawnMarker)
        .Method("UpdateCars", &PathCarManager::UpdateCars)
        .Method("PlayCrash", &PathCarManager::PlayCrash)
        .Method("ReleaseMarker", &PathCarManager::ReleaseMarker);
    // The dispenser's classes are registered along with the cars, so a caller of this function
    // gets both.
    RegisterCarDispenserClasses(image);
}
} // namespace Game
