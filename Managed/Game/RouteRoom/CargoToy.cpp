/*
 * Hands out toys from a pool into slots, lets a finger drag and throw them, and turns a toy that
 * reaches the settled traveller into cargo. A toy's state number says where it is: 1 pooled, 2 in
 * a slot, 3 held, 4 let go, 5 flying into the traveller, 6 bounced off it. OnTouches starts and
 * ends grabs, collisions choose between flight, bounce and vanishing, and Return puts the toy back
 * in state 1. OnBeginHook must build the pool before OnDeferredStartHook fills the slots, and the
 * classes must be declared before they are registered.
 */
#include "Managed/Game/RouteRoom/CargoToy.h"

#include <cstdio>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/RouteRoom/RouteRoomContent.h"
#include "Managed/Game/RouteRoom/RouteTables.h"
#include "Managed/Game/RouteRoom/RouteTraveller.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Random;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Shared by all toys and kept within 0 to 4: each toss raises the grab sound of the next toy of an
// unlisted size by a semitone, and the fifth toss starts over.
int32_t CargoToy::tossCount = 0;

namespace
{
RoomAudioSet1* RouteSounds()
{
    return Required(SoundBankCache::roomSet1());
}

Vector3 SensorPoint(RouteTraveller* traveller)
{
    return Required(Required(Required(traveller)->sensor)->transform)->get_position();
}
} // namespace

// ---- PoseBurst, CargoGrabHandle ---------------------------------------------------

void PoseBurst::PlayAt(Vector3 position, Quaternion rotation, float intensity)
{
    Transform* transform = Transform::Of(this);
    transform->set_position(position);
    transform->set_rotation(rotation);
    ++playCount;
    if (Object::op_Implicit(particles))
    {
        particles->get_main().set_startSpeedMultiplier(Mathf::Clamp(intensity, 0.5f, 4.0f));
        particles->Play(true);
    }
}

bool CargoGrabHandle::IsTap()
{
    return TouchIsTap(Required(touch));
}

void CargoGrabHandle::Release()
{
    Required(dispenser)->EndGrab(this);
    // The finger no longer holds the toy: one left marked held would refuse
    // every touch from its slot once back in the pool, and block the slot.
    if (toy)
        toy->isGrabbed = false;
}

// ---- CargoToy: set-up, states, pool -----------------------------------------------

void CargoToy::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    Setup();
}

void CargoToy::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    LinkRoom();
}

void CargoToy::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    UpdateToy();
}

// Caches the components and the resting values that later states go back to. It must have run
// before the first SetState, which needs the body; the dispenser sees to that by activating the
// clone first.
void CargoToy::Setup()
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    body = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(this));
    toyCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    meshFilter = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::MeshFilter>(static_cast<VelmoEngine::Component*>(this));
    ownSensor = NewRecord<TravellerSensor>();
    ownSensor->transform = Transform::Of(this);
    ownSensor->radius = 0.5f;
    baseDrag = Required(body)->get_drag();
    baseAngularDrag = body->get_angularDrag();
    // The pop-in multiplies this scale by its curve, so it has to be read before a pop-in has
    // changed the transform.
    baseScale = Transform::Of(this)->get_localScale();
}

// Runs at the deferred start, when the room can be asked for its traveller. Until then traveller
// is null, which is why the collision handlers test it first.
void CargoToy::LinkRoom()
{
    traveller = Required(RouteRoomView())->routeTraveller;
    CargoKind* of = Required(kind);
    cargoRecord = NewRecord<CargoRecord>();
    cargoRecord->size = of->size;
    cargoRecord->tag = of->tag;
    cargoRecord->dataA = cargoDataA;
    cargoRecord->dataB = cargoDataB;
}

// May come before or after LinkRoom: with no cargo record yet only the kind is kept, and LinkRoom
// copies size and tag from it later. A kind without a look leaves the material as it is.
void CargoToy::SetKind(CargoKind* newKind)
{
    kind = Required(newKind);
    if (cargoRecord)
    {
        cargoRecord->size = kind->size;
        cargoRecord->tag = kind->tag;
    }
    if (Object::op_Implicit(kind->look))
    {
        VelmoEngine::Renderer* renderer = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
        if (Object::op_Implicit(renderer))
            renderer->set_sharedMaterial(kind->look);
    }
}

// Changes the body's physics to suit the new state. State 2 has no case of its own, so a toy in a
// slot keeps the kinematic, collision-free body that state 1 gave it, until a grab makes it
// dynamic.
void CargoToy::SetState(int32_t s)
{
    VelmoEngine::Rigidbody* rigid = Required(body);
    switch (s)
    {
    case 1:
        rigid->set_detectCollisions(false);
        rigid->set_isKinematic(true);
        rigid->set_drag(baseDrag);
        rigid->set_angularDrag(baseAngularDrag);
        break;
    case 3:
        rigid->set_detectCollisions(true);
        rigid->set_isKinematic(false);
        // The strong damping steadies the toy while Drag steers it by velocity; states 4 and 1 put
        // the resting values back.
        rigid->set_drag(5.0f);
        rigid->set_angularDrag(8.0f);
        // A toy grabbed in the middle of its pop-in skips ahead: with popInGrabTime at 0.2, a
        // timer of 0.05 jumps to 0.2, while one already at 0.25 stays. A negative timer means no
        // pop-in is running and is left alone.
        if (popTimer >= 0.0f)
            popTimer = Mathf::Max(popTimer, Required(dispenser)->popInGrabTime);
        break;
    case 4:
        rigid->set_drag(baseDrag);
        rigid->set_angularDrag(baseAngularDrag);
        break;
    case 5:
        // As a trigger the toy passes through what it meets, so nothing stops it on its way into
        // the traveller. Hide turns this off again.
        Required(toyCollider)->set_isTrigger(true);
        BeginFlight();
        break;
    case 6:
        Required(toyCollider)->set_isTrigger(true);
        Bounce();
        break;
    default:
        break;
    }
    // Written last, so BeginFlight and Bounce still run under the previous state.
    state = s;
}

void CargoToy::SetMesh(int32_t index)
{
    // Indexes past the end wrap round: index 7 with 3 meshes gives mesh 1. The count test avoids a
    // division by zero.
    const int32_t count = static_cast<int32_t>(meshes.Length());
    Required(meshFilter)->set_sharedMesh(meshes.At(count > 0 ? index % count : 0));
}

bool CargoToy::IsActive()
{
    return get_gameObject()->get_activeSelf();
}

// An inactive toy gets a random mesh before it becomes visible; FillSlot may replace it afterwards
// with the slot's own. A popTimer of 0 starts the pop-in, which UpdateToy then carries on.
void CargoToy::Show()
{
    VelmoEngine::GameObject* object = get_gameObject();
    if (!object->get_activeSelf())
    {
        Required(meshFilter)->set_sharedMesh(meshes.At(Random::RangeInt(0, static_cast<int32_t>(meshes.Length()))));
        object->SetActive(true);
    }
    if (Required(dispenser)->popIn)
        popTimer = 0.0f;
}

void CargoToy::Hide()
{
    // States 5 and 6 made the collider a trigger; left so, the toy would fall through the floor on
    // its next use.
    Required(toyCollider)->set_isTrigger(false);
    // Back in the pool the toy is as new: its next release times its quiet
    // first impacts from 0 again, not from where the last use left off.
    releaseTiming = false;
    timeSinceRelease = 0.0f;
    // The shadow is let go by clearing its target, and forgetting it here lets UpdateToy spawn a
    // new one on the next use.
    if (shadow)
    {
        shadow->target = nullptr;
        shadow = nullptr;
    }
    state = 1;
    get_gameObject()->SetActive(false);
}

// A held toy refuses further touches, so a second finger cannot take it. The ray reaches 100
// units.
bool CargoToy::HitTest(TouchRecord* touch)
{
    if (isGrabbed)
        return false;
    VelmoEngine::RaycastHit hit = {};
    return Required(toyCollider)->Raycast(TouchToWorldRay(touch), &hit, 100.0f);
}

// ---- CargoToy: grab, release, throw ------------------------------------------------

void CargoToy::OnGrabbed(CargoGrabHandle* handle)
{
    isGrabbed = true;
    grabHandle = handle;
    SetState(3);
    grabTime = Time::get_time();
    RoomAudioSet1* set = RouteSounds();
    switch (Required(kind)->size)
    {
    case 8: SoundPlay(set->grabSound8, 0.0f, -1.0f, -1.0f); break;
    case 32: SoundPlay(set->grabSound32, 0.0f, -1.0f, -1.0f); break;
    case 16: SoundPlay(set->grabSound16, 0.0f, -1.0f, -1.0f); break;
    default: SoundPlay(set->grabSoundOther, 0.0f, -1.0f, PitchFromSemitones(tossCount)); break;
    }
}

// While a handle exists its touch decides. Without one the time since the grab does, so the answer
// can turn from true to false as time passes.
bool CargoToy::WasTapped()
{
    if (grabHandle)
        return grabHandle->IsTap();
    return Time::get_time() - grabTime < TouchRecord::TapTime;
}

void CargoToy::OnReleased()
{
    RoomAudioSet1* set = RouteSounds();
    // The sideways speed, put through the curve, gives the pitch of the throw sound, and a result
    // of 0.4 or less stays silent. The body still moves with the velocity of the last Drag, since
    // an ended touch is not dragged again.
    const float p = CurveEvaluate(speedCurve, Mathf::Abs(Required(body)->get_velocity().x)) * Required(set->throwSound8)->GetPitch();
    if (p > 0.4f)
    {
        const int32_t size = Required(kind)->size;
        if (size == 8)
            SoundPlay(set->throwSound8, 0.0f, -1.0f, p);
        else if (size == 16 || size == 32)
            SoundPlay(set->throwSoundLarge, 0.0f, -1.0f, p);
    }
    isGrabbed = false;
    grabHandle = nullptr;
    // Restores the resting drag before the toss below, which the damping of a held toy would soon
    // slow down.
    SetState(4);
    // With the handle gone the tap is a matter of time alone: a quick flick
    // tosses the toy too.
    if (!WasTapped())
        return;
    // Only a tap gets here: it tosses the toy towards the traveller's sensor, while a longer hold
    // keeps the velocity the finger gave it.
    const Vector3 d = SensorPoint(traveller) - body->get_position();
    // Caps the height that feeds the upward speed, so a sensor high above does not send the toy
    // off too fast. With a height of 2 and a launchFactor of 1, y is 0.8 and the upward speed
    // about 0.8 * 8 = 6.4. A sensor below the toy gives a downward speed.
    const float y = Mathf::Min(d.y, 0.8f);
    const Vector3 axis = Vector3::Cross(Vector3{d.x, y, d.z}, Vector3::upVector);
    const float e = Random::Range(0.95f, 1.05f);
    const float f = Random::Range(0.98f, 1.01f);
    const float g = Random::Range(0.98f, 1.01f);
    const float sign = RandomSignBiased();
    // The axis lies flat and at right angles to the way to the sensor, so the toy tumbles along
    // its path, forwards or backwards by the sign.
    body->set_angularVelocity(axis * (sign * Random::Range(10.0f, 20.0f)));
    body->set_velocity(Vector3{d.x * f, y * e * 8.0f * launchFactor, d.z * g});
    tossCount = (tossCount + 1) % 5;
    releaseTiming = true;
}

// Starts the release clock for a toy let go after a long hold, for which OnReleased returned
// before setting the flag. UpdateToy calls this ahead of adding dt, so the first frame in state 4
// already counts.
void CargoToy::CheckReleaseTiming()
{
    if (!WasTapped() && !releaseTiming)
        releaseTiming = true;
}

// ---- CargoToy: the frame ----------------------------------------------------------

void CargoToy::UpdateToy()
{
    if (state == 5)
        UpdateFlight();
    else if (state == 4)
        CheckReleaseTiming();
    else if (state == 6 && FellOutOfRoom())
    {
        // A toy bounced off the moving traveller falls through everything
        // (its collider is a trigger): once out of sight below the floor it
        // goes back to the pool, which would otherwise lose it for good.
        VelmoEngine::Debug::Log("CargoToy: a bounced toy fell below the floor and goes back to the pool", this);
        Required(dispenser)->Return(this);
        return;
    }
    // UpdateFlight may just have delivered the toy and sent it back to the pool, so state and
    // activity are tested again here. If no shadow could be spawned, the next frame tries again.
    if (state != 1 && !shadow && IsActive())
    {
        shadow = DropShadowSpawn(get_gameObject(), shadowMeshId, Required(toyCollider)->get_bounds().get_size(), 0.01f);
        if (shadow)
        {
            shadow->SetRenderers(XentraArrayRef<VelmoEngine::Renderer*>());
            shadow->SetFloorHeight(false, Required(Required(RouteRoomView())->floorMarker)->get_position().y);
        }
    }
    const float dt = Time::get_deltaTime();
    if (releaseTiming)
        timeSinceRelease += dt;
    // Zero or more means the pop-in is running, -1 that it is over. The scale is written before
    // the end is tested, so the frame that passes popInEndTime still sets its size.
    if (popTimer >= 0.0f)
    {
        ToyDispenser* owner = Required(dispenser);
        popTimer += dt;
        const float k = CurveEvaluate(owner->popInCurve, popTimer);
        // The floor of 0 keeps a curve that dips below zero from turning the toy inside out.
        Transform::Of(this)->set_localScale(Vector3{Mathf::Max(baseScale.x * k, 0.0f), Mathf::Max(baseScale.y * k, 0.0f), Mathf::Max(baseScale.z * k, 0.0f)});
        if (popTimer > owner->popInEndTime)
            popTimer = -1.0f;
    }
}

// True once the top of the collider's box is under the floor marker, so the whole toy is out of
// sight and not just its centre.
bool CargoToy::FellOutOfRoom()
{
    const float floor = Required(Required(RouteRoomView())->floorMarker)->get_position().y;
    return Required(toyCollider)->get_bounds().get_max().y < floor;
}

// Prepares the flight that UpdateFlight then steps by hand. Called from SetState, after
// OnCollisionEnter has set grabbedAtImpact.
void CargoToy::BeginFlight()
{
    flightTime = 0.0f;
    // Must be read before the body turns kinematic, as from then on its velocity no longer drives
    // it.
    entryVelocity = body->get_velocity();
    body->set_isKinematic(true);
    const Vector3 t = SensorPoint(traveller);
    const Vector3 p = Transform::Of(this)->get_position();
    Vector3 d = {t.x - p.x, 0.0f, t.z - p.z};
    spinAxis = Vector3::Cross(d, Vector3::upVector);
    // A toy that barely moved still flies in at 2, and a hard throw at no more than 10.
    flightSpeed = Mathf::Clamp(entryVelocity.get_magnitude(), 2.0f, 10.0f);
    arcFlight = false;
    // A toy that hit on its own, off to the side of the sensor, hops up first; with a sensor
    // radius of 0.5, off to the side means more than 0.1 away on the flat. One pulled out of the
    // finger or already above the sensor goes straight in.
    if (!grabbedAtImpact && d.get_magnitude() > 0.2f * traveller->sensor->radius)
    {
        arcFlight = true;
        arcVelocity = Vector3::upVector * Random::Range(2.0f, 3.0f);
    }
    // Used up here, so the next flight does not take over this one's answer.
    grabbedAtImpact = false;
}

// Moves the kinematic toy towards the traveller in one of two ways: a hop under gravity that is
// drawn in more and more, or a straight line that speeds up.
void CargoToy::UpdateFlight()
{
    const float dt = Time::get_deltaTime();
    flightTime += dt;
    const Vector3 p = Transform::Of(this)->get_position();
    const Vector3 target = Transform::Of(Required(traveller))->get_position();
    Vector3 m;
    if (arcFlight)
    {
        Vector3 a = p + arcVelocity * dt;
        a = Vector3::Lerp(a, target, dt * 1.5f);
        arcVelocity.y += -10.0f * dt;
        // The step uses the velocity just lowered by gravity. It is negative while the toy rises
        // and positive once it falls, so from a start of 2.5 the pull begins after about a quarter
        // of a second and grows with the speed of the fall.
        m = Vector3::MoveTowards(a, target, -(arcVelocity.y * dt));
    }
    else
    {
        // The acceleration itself grows, from 5 at the start over 17.5 after a quarter of a second
        // to 30 after half a second.
        flightSpeed += dt * Mathf::Lerp(5.0f, 30.0f, flightTime * 2.0f);
        m = Vector3::MoveTowards(p, target, flightSpeed * dt);
    }
    // Turns 1000 degrees a second about the flat axis found at the start, about 17 degrees in a
    // frame at 60 frames a second.
    const Quaternion turned = Quaternion::op_Multiply(body->get_rotation(), Quaternion::AngleAxis(dt * 1000.0f, spinAxis));
    body->MoveRotation(turned);
    body->MovePosition(m);
    // The engine takes a kinematic body's pose from its transform at the
    // next physics step, so the transform carries the flight's pose too.
    Transform* transform = Transform::Of(this);
    transform->set_position(m);
    transform->set_rotation(turned);
    // p is the height before this frame's move, so the toy is delivered on the frame after it has
    // sunk below the anchor.
    if (traveller->GetAnchorPosition().y > p.y)
        Deliver();
}

// Into the traveller: the toy goes back to the pool, the traveller takes its
// kind and moves on by a fifth of its path.
void CargoToy::Deliver()
{
    RouteTraveller* into = traveller;
    // Returning the toy first hides it and ends its state; kind and cargoRecord are not cleared by
    // that and can still be handed over below.
    Required(dispenser)->Return(this);
    into->ReceiveCargo(kind);
    into->AddDistance(cargoRecord, false, 0.2f * into->length);
    char line[96];
    std::snprintf(line, sizeof line, "CargoToy: delivered, the traveller moves on to %.2f of %.2f", into->position, into->length);
    VelmoEngine::Debug::Log(line, into);
}

// Throws the toy up and aside. For a velocity of (3, 0, 0) the cross product is (0, 0, 3), so it
// leaves with 3 along x, 6 to 8 upwards and 1.5 to 3 along z, to either side.
void CargoToy::Bounce()
{
    const Vector3 v = body->get_velocity();
    const float sign = RandomSignBiased();
    const Vector3 spin = Vector3::Cross(v, Vector3::upVector) * (sign * Random::Range(0.5f, 1.0f));
    body->set_angularVelocity(body->get_angularVelocity() + spin * 100.0f);
    const float lift = Random::Range(6.0f, 8.0f);
    body->set_velocity(v + Vector3{spin.x, spin.y + lift, spin.z});
}

// A hit on the traveller near its sensor becomes a flight if the traveller is settled, else a
// bounce. A hit on the traveller further from the sensor falls to the second branch, where a toy
// that was let go vanishes as on other objects.
void CargoToy::OnCollisionEnter(VelmoEngine::Collision* collision)
{
    // The object hit is the other body's, not its collider's: a traveller
    // whose collider sits on a child still takes the toy.
    VelmoEngine::GameObject* other = Required(collision)->get_gameObject();
    if (traveller && other == traveller->get_gameObject() && IsNearSensor())
    {
        int32_t next;
        if (traveller->IsSettled())
        {
            grabbedAtImpact = false;
            if (grabHandle)
            {
                grabbedAtImpact = true;
                // The grab has to end before the state changes: a handle left in the dispenser's
                // list would go on dragging the toy, and lifting the finger would put it back in
                // state 4.
                grabHandle->Release();
            }
            next = 5;
        }
        else
        {
            if (grabHandle)
            {
                grabHandle->Release();
                grabHandle = nullptr;
            }
            next = 6;
        }
        SetState(next);
    }
    else if (state == 4 && VanishesOn(other))
        Vanish();
    // A toy that has just vanished has its release clock back at 0, so no impact sound is played
    // for it.
    PlayImpactSound(collision);
}

// A toy dragged down onto the floor and let go there lies on a contact that
// began while it was held, so no new contact reports its touch: the contact
// it rests on once let go counts as that touch. Without it the toy would lie
// there for good, out of the dispenser's pool and out of the finger's reach.
void CargoToy::OnCollisionStay(VelmoEngine::Collision* collision)
{
    if (state != 4)
        return;
    VelmoEngine::GameObject* other = Required(collision)->get_gameObject();
    // Resting against the traveller does not make the toy vanish; a hit on it is settled in
    // OnCollisionEnter.
    if (traveller && other == traveller->get_gameObject())
        return;
    if (VanishesOn(other))
        Vanish();
}

// Anything but a toy of the same size.
bool CargoToy::VanishesOn(VelmoEngine::GameObject* other)
{
    CargoToy* otherToy = VelmoEngine::Generic::GetComponent<CargoToy>(other);
    return !Object::op_Implicit(otherToy) || Required(otherToy->kind)->size != Required(kind)->size;
}

// Measures from the sensor to the nearest point of the toy's box, so a large toy counts as near by
// its edge, and a sensor inside the box gives 0. The caller must have checked traveller.
bool CargoToy::IsNearSensor()
{
    const Vector3 s = SensorPoint(traveller);
    VelmoEngine::Bounds bounds = Required(toyCollider)->get_bounds();
    return Vector3::Distance(s, bounds.ClosestPoint(s)) < traveller->sensor->radius;
}

void CargoToy::Vanish()
{
    char line[64];
    std::snprintf(line, sizeof line, "CargoToy: a toy of size %d vanished", Required(kind)->size);
    VelmoEngine::Debug::Log(line, this);
    if (vanishEffect)
    {
        // Read before Return makes the body kinematic: the direction turns the burst and the speed
        // sets its intensity.
        Vector3 v = Required(body)->get_velocity();
        Required(vanishEffect)->PlayAt(Transform::Of(this)->get_position(), Quaternion::LookRotationForward(v), v.get_magnitude());
    }
    Required(dispenser)->Return(this);
}

void CargoToy::PlayImpactSound(VelmoEngine::Collision* collision)
{
    // The clock stands at 0 until the toy is let go, so this silences bumps while it is held as
    // well as those in the first 0.2 seconds after.
    if (timeSinceRelease < 0.2f)
        return;
    RoomAudioSet1* set = RouteSounds();
    OneShotSoundAsset* asset = nullptr;
    switch (Required(kind)->size)
    {
    case 8: asset = set->impactSound8; break;
    case 16: asset = set->impactSound16; break;
    case 32: asset = set->impactSound32; break;
    default: return;
    }
    // Harder hits are looked up further along the same curve that gives the throw its pitch; here
    // the result sets the volume.
    const float volume = CurveEvaluate(speedCurve, collision->get_relativeVelocity().get_magnitude()) * Required(asset)->GetVolumeVariation();
    SoundPlay(asset, 0.0f, volume, -1.0f);
}

// ---- ToyDispenser -----------------------------------------------------------------

void ToyDispenser::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    freeToys = NewList<CargoToy*>();
    toysInUse = NewList<CargoToy*>();
    handles = NewList<CargoGrabHandle*>();
    popInEndTime = popInCurve ? CurveGetEndTime(popInCurve) : 0.0f;
    for (int32_t i = 0; i < poolSize; ++i)
    {
        CargoToy* toy = static_cast<CargoToy*>(Object::Instantiate(Required(toyPrefab)));
        Transform::Of(toy)->SetParent(Transform::Of(this), true);
        // Set before the clone wakes, so the toy knows its dispenser from its first hook on.
        toy->dispenser = this;
        toy->vanishEffect = vanishEffect;
        // A clone of the inactive template wakes (and sets itself up) here.
        toy->get_gameObject()->SetActive(true);
        // Needs the body that Setup found when the clone woke, so it cannot move above the
        // activation.
        toy->SetState(1);
        toy->Hide();
        ListAdd(freeToys, toy);
    }
    for (int32_t i = 0; i < static_cast<int32_t>(slots.Length()); ++i)
        Required(slots.At(i))->slotIndex = i;
}

// After every object's start: the touch manager and the room are there.
void ToyDispenser::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    // The handler is found by its name, so this string must match the one under which
    // RegisterCargoToyClasses registers the method.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(5));
    // Fills the slots at once instead of waiting out refillDelay. With fewer toys than slots the
    // last ones stay empty, and the update tries them again.
    for (int32_t i = 0; i < static_cast<int32_t>(slots.Length()); ++i)
        FillSlot(slots.At(i));
}

// Takes the toy that came back last and shows it, or gives null when the pool is empty. The toy is
// still in state 1, and the caller sets the next one.
CargoToy* ToyDispenser::TakeToy()
{
    if (freeToys.Count() == 0)
        return nullptr;
    CargoToy* toy = freeToys.At(freeToys.Count() - 1);
    ListRemove(freeToys, toy);
    ListAdd(toysInUse, toy);
    toy->Show();
    return toy;
}

// ---- ToySlot ----------------------------------------------------------------------

VelmoEngine::Transform* ToySlot::PickAnchor()
{
    if (!anchors)
        RaiseNullReference();
    return anchors.At(VelmoEngine::Random::RangeInt(0, static_cast<int32_t>(anchors.Length())));
}

// Called each frame for a filled slot: a pinned one puts its toy back on the first hold point, so
// the toy follows that point as it moves.
void ToySlot::HoldToy()
{
    if (!pinned || !toy)
        return;
    if (!holdPoints)
        RaiseNullReference();
    Transform* hold = Required(holdPoints.At(0));
    Transform::Of(toy)->SetPositionAndRotation(hold->get_position(), hold->get_rotation());
}

void ToyDispenser::FillSlot(ToySlot* slot)
{
    CargoToy* toy = TakeToy();
    if (!toy)
        return; // every toy is out; the slot fills when one comes back
    toy->SetState(2);
    // -1 keeps the random mesh from Show.
    if (slot->meshIndex != -1)
        toy->SetMesh(slot->meshIndex);
    // A slot without a kind leaves the toy with the one it already has.
    if (slot->kind)
        toy->SetKind(slot->kind);
    Transform* transform = Transform::Of(toy);
    transform->SetParent(Required(slot->PickAnchor()), false);
    // The local pose is reset after the new parent is set, so the toy sits exactly on the anchor.
    // A running pop-in writes the scale again from the toy's next update on.
    transform->set_localPosition(Vector3::zeroVector);
    transform->set_localScale(Vector3::oneVector);
    transform->set_localRotation(Quaternion::identityQuaternion);
    slot->toy = toy;
    toy->launchFactor = slot->launchFactor;
    ++dispensed;
}

// Brings a toy home from wherever it is, held or free. A second call for the same toy changes
// nothing.
void ToyDispenser::Return(CargoToy* toy)
{
    Required(toy);
    for (int32_t i = 0; i < handles.Count(); ++i)
        if (handles.At(i)->toy == toy)
            ListRemove(handles, handles.At(i--));
    // Two contacts in one physics step can both make a toy vanish. Without this test it would be
    // listed as free twice and could be handed to two slots.
    if (!ListContains(toysInUse, toy))
        return; // already back
    ListRemove(toysInUse, toy);
    Transform::Of(toy)->SetParent(Transform::Of(this), true);
    // Collisions go off and the body turns kinematic while the toy is still active; Hide then
    // deactivates it.
    toy->SetState(1);
    toy->Hide();
    ListAdd(freeToys, toy);
    ++returned;
}

// Takes the handle off the list, so OnTouches stops dragging its toy, and frees the touch from its
// owner.
void ToyDispenser::EndGrab(CargoGrabHandle* handle)
{
    ListRemove(handles, handle);
    if (handle->touch)
        handle->touch->owner = nullptr;
}

void ToyDispenser::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = Time::get_deltaTime();
    for (int32_t i = 0; i < static_cast<int32_t>(slots.Length()); ++i)
    {
        ToySlot* slot = slots.At(i);
        if (slot->toy)
        {
            slot->HoldToy();
            continue;
        }
        // Counts just while the slot is empty. The timer is cleared before the attempt, so with
        // the pool empty and a refillDelay of 0.5 the slot tries again every half second, not each
        // frame.
        slot->refillTimer += dt;
        if (slot->refillTimer >= refillDelay)
        {
            slot->refillTimer = 0.0f;
            FillSlot(slot);
        }
    }
}

// Moves the toy from its slot to the finger. The slot is emptied first, which starts its wait for
// a new toy, and the claim keeps this touch from being used for a second grab.
void ToyDispenser::Grab(TouchRecord* touch, ToySlot* slot)
{
    CargoToy* toy = slot->toy;
    slot->toy = nullptr;
    slot->refillTimer = 0.0f;
    touch->claimed = true;
    CargoGrabHandle* handle = NewRecord<CargoGrabHandle>();
    handle->touch = touch;
    handle->toy = toy;
    handle->dispenser = this;
    Transform* transform = Transform::Of(toy);
    // Detached with its world pose kept, so the toy stays where it is and no longer moves with the
    // anchor.
    transform->SetParent(nullptr, true);
    // Keeps the toy from jumping to the finger: grabbed at x 1.8 while it stands at 2.0, it keeps
    // an offset of 0.2, and with the finger at 2.8 it heads for 3.0.
    handle->grabOffset = transform->get_position() - TouchToWorldPointAtZ(touch, transform->get_position().z);
    ListAdd(handles, handle);
    toy->OnGrabbed(handle);
}

// The held toy follows the finger in its own depth plane.
void ToyDispenser::Drag(CargoGrabHandle* handle)
{
    CargoToy* toy = handle->toy;
    VelmoEngine::Rigidbody* body = Required(toy->body);
    const Vector3 p = body->get_position();
    const Vector3 target = TouchToWorldPointAtZ(handle->touch, p.z) + handle->grabOffset;
    // Steers by velocity instead of setting the position, so the toy still collides on its way and
    // has a speed to be thrown with. The factor closes the gap in about a twentieth of a second:
    // 0.1 away gives a speed of 2.
    body->set_velocity((target - p) * 20.0f);
}

// Serves running grabs first, dragging or releasing them, and then looks for new ones among
// touches that have just begun and are unclaimed.
void ToyDispenser::OnTouches(XentraList* touches)
{
    XentraListRef<TouchRecord*> list{touches};
    for (int32_t i = 0; i < handles.Count(); ++i)
    {
        CargoGrabHandle* handle = handles.At(i);
        if (handle->touch->phase != TouchRecord::kEnded)
        {
            Drag(handle);
            continue;
        }
        CargoToy* toy = handle->toy;
        // The handle leaves the list before the toy hears of the release, and the index steps back
        // so the next handle is not skipped.
        ListRemove(handles, handle);
        --i;
        toy->OnReleased();
    }
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        TouchRecord* touch = list.At(i);
        if (touch->claimed || touch->phase != TouchRecord::kBegan)
            continue;
        for (int32_t s = 0; s < static_cast<int32_t>(slots.Length()); ++s)
        {
            ToySlot* slot = slots.At(s);
            if (slot->toy && slot->toy->HitTest(touch))
            {
                Grab(touch, slot);
                // One touch takes one toy, even where two overlap under the finger.
                break;
            }
        }
    }
}

// Declared first: the traveller names the kind, and the toy, its handle and
// the dispenser name each other.
void DeclareCargoToyClasses(XentraImage* image)
{
    XentraClassBuilder<CargoKind, VelmoEngine::ScriptableObject>(image, "", "CargoKind");
    XentraClassBuilder<CargoGrabHandle, XentraObject>(image, "", "CargoGrabHandle");
    XentraClassBuilder<CargoToy, ModularBehaviour>(image, "", "CargoToy");
    XentraClassBuilder<ToyDispenser, ModularBehaviour>(image, "", "ToyDispenser");
}

// Fills in the classes declared earlier through their bindings and creates the remaining ones on
// the way. A field or method added to one of these types needs its line here as well.
void RegisterCargoToyClasses(XentraImage* image)
{
    // For values that belong to a running game; fields without these flags are the settings that
    // are stored with the object.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<CargoKind>(XentraClassBinding<CargoKind>::klass)
        .Field("size", &CargoKind::size)
        .Field("tag", &CargoKind::tag)
        .Field("look", &CargoKind::look)
        .Constructor(&CargoKind::Ctor);
    XentraClassBuilder<CargoRecord, XentraObject>(image, "", "CargoRecord", record)
        .Field("size", &CargoRecord::size)
        .Field("tag", &CargoRecord::tag)
        .Field("dataA", &CargoRecord::dataA)
        .Field("dataB", &CargoRecord::dataB);
    XentraClassBuilder<PoseBurst, VelmoEngine::MonoBehaviour>(image, "", "PoseBurst")
        .Field("particles", &PoseBurst::particles)
        .Field("playCount", &PoseBurst::playCount, state)
        .Method("PlayAt", &PoseBurst::PlayAt);
    XentraClassBuilder<CargoGrabHandle>(XentraClassBinding<CargoGrabHandle>::klass)
        .Field("touch", &CargoGrabHandle::touch)
        .Field("toy", &CargoGrabHandle::toy)
        .Field("dispenser", &CargoGrabHandle::dispenser)
        .Field("grabOffset", &CargoGrabHandle::grabOffset)
        .Method("IsTap", &CargoGrabHandle::IsTap)
        .Method("Release", &CargoGrabHandle::Release);
    XentraClassBuilder<CargoToy>(XentraClassBinding<CargoToy>::klass)
        .Field("meshes", &CargoToy::meshes)
        .Field("body", &CargoToy::body, state)
        .Field("toyCollider", &CargoToy::toyCollider, state)
        .Field("meshFilter", &CargoToy::meshFilter, state)
        .Field("traveller", &CargoToy::traveller, state)
        .Field("dispenser", &CargoToy::dispenser, state)
        .Field("vanishEffect", &CargoToy::vanishEffect, state)
        .Field("grabHandle", &CargoToy::grabHandle, state)
        .Field("shadow", &CargoToy::shadow, state)
        .Field("kind", &CargoToy::kind)
        .Field("cargoDataA", &CargoToy::cargoDataA)
        .Field("cargoDataB", &CargoToy::cargoDataB)
        .Field("shadowMeshId", &CargoToy::shadowMeshId)
        .Field("launchFactor", &CargoToy::launchFactor, state)
        .Field("speedCurve", &CargoToy::speedCurve)
        .Field("state", &CargoToy::state, state)
        .Field("cargoRecord", &CargoToy::cargoRecord, state)
        .Field("isGrabbed", &CargoToy::isGrabbed, state)
        .Field("ownSensor", &CargoToy::ownSensor, state)
        .Field("baseDrag", &CargoToy::baseDrag, state)
        .Field("baseAngularDrag", &CargoToy::baseAngularDrag, state)
        .Field("entryVelocity", &CargoToy::entryVelocity, state)
        .Field("arcFlight", &CargoToy::arcFlight, state)
        .Field("arcVelocity", &CargoToy::arcVelocity, state)
        .Field("spinAxis", &CargoToy::spinAxis, state)
        .Field("grabbedAtImpact", &CargoToy::grabbedAtImpact, state)
        .Field("flightSpeed", &CargoToy::flightSpeed, state)
        .Field("flightTime", &CargoToy::flightTime, state)
        .Field("grabTime", &CargoToy::grabTime, state)
        .Field("popTimer", &CargoToy::popTimer, state)
        .Field("baseScale", &CargoToy::baseScale, state)
        .Field("releaseTiming", &CargoToy::releaseTiming, state)
        .Field("timeSinceRelease", &CargoToy::timeSinceRelease, state)
        .StaticField("tossCount", &CargoToy::tossCount, kXentraFieldPrivate)
        .Constructor(&CargoToy::Ctor)
        .Method("OnInitHook", &CargoToy::OnInitHook, slot)
        .Method("OnDeferredStartHook", &CargoToy::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &CargoToy::OnUpdateHook, slot)
        .Method("CheckReleaseTiming", &CargoToy::CheckReleaseTiming, slot)
        .Method("BeginFlight", &CargoToy::BeginFlight, slot)
        .Method("UpdateFlight", &CargoToy::UpdateFlight, slot)
        .Method("Hide", &CargoToy::Hide, slot)
        .Method("OnPoolUpdate", &CargoToy::OnPoolUpdate, slot)
        .Method("Show", &CargoToy::Show, slot)
        .Method("IsActive", &CargoToy::IsActive, slot)
        .Method("Setup", &CargoToy::Setup)
        .Method("LinkRoom", &CargoToy::LinkRoom)
        .Method("SetKind", &CargoToy::SetKind)
        .Method("SetState", &CargoToy::SetState)
        .Method("SetMesh", &CargoToy::SetMesh)
        .Method("GetCollider", &CargoToy::GetCollider)
        .Method("GetBody", &CargoToy::GetBody)
        .Method("HitTest", &CargoToy::HitTest)
        .Method("OnGrabbed", &CargoToy::OnGrabbed)
        .Method("OnReleased", &CargoToy::OnReleased)
        .Method("WasTapped", &CargoToy::WasTapped)
        .Method("UpdateToy", &CargoToy::UpdateToy)
        .Method("Bounce", &CargoToy::Bounce)
        .Method("OnCollisionEnter", &CargoToy::OnCollisionEnter, kXentraMethodPrivate)
        .Method("OnCollisionStay", &CargoToy::OnCollisionStay, kXentraMethodPrivate)
        .Method("IsNearSensor", &CargoToy::IsNearSensor)
        .Method("Vanish", &CargoToy::Vanish)
        .Method("PlayImpactSound", &CargoToy::PlayImpactSound);
    XentraClassBuilder<ToySlot, XentraObject>(image, "", "ToySlot", record)
        .Field("anchors", &ToySlot::anchors)
        .Field("holdPoints", &ToySlot::holdPoints)
        .Field("meshIndex", &ToySlot::meshIndex)
        .Field("launchFactor", &ToySlot::launchFactor)
        .Field("pinned", &ToySlot::pinned)
        .Field("kind", &ToySlot::kind)
        .Field("toy", &ToySlot::toy, state)
        .Field("slotIndex", &ToySlot::slotIndex, state)
        .Field("refillTimer", &ToySlot::refillTimer, state)
        .Constructor(&ToySlot::Ctor)
        .Method("PickAnchor", &ToySlot::PickAnchor);
    XentraClassBuilder<ToyDispenser>(XentraClassBinding<ToyDispenser>::klass)
        .Field("slots", &ToyDispenser::slots)
        .Field("toyPrefab", &ToyDispenser::toyPrefab)
        .Field("poolSize", &ToyDispenser::poolSize)
        .Field("vanishEffect", &ToyDispenser::vanishEffect)
        .Field("popIn", &ToyDispenser::popIn)
        .Field("popInCurve", &ToyDispenser::popInCurve)
        .Field("popInEndTime", &ToyDispenser::popInEndTime, state)
        .Field("popInGrabTime", &ToyDispenser::popInGrabTime)
        .Field("refillDelay", &ToyDispenser::refillDelay)
        .Field("dragDepth", &ToyDispenser::dragDepth)
        .Field("freeToys", &ToyDispenser::freeToys, state)
        .Field("toysInUse", &ToyDispenser::toysInUse, state)
        .Field("handles", &ToyDispenser::handles, state)
        .Field("dispensed", &ToyDispenser::dispensed, state)
        .Field("returned", &ToyDispenser::returned, state)
        .Constructor(&ToyDispenser::Ctor)
        .Method("OnBeginHook", &ToyDispenser::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &ToyDispenser::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &ToyDispenser::OnUpdateHook, slot)
        .Method("OnTouches", &ToyDispenser::OnTouches)
        .Method("FillSlot", &ToyDispenser::FillSlot)
        .Method("Return", &ToyDispenser::Return)
        .Method("EndGrab", &ToyDispenser::EndGrab);
}
} // namespace Game
