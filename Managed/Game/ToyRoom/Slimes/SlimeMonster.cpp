/*
 * Drives one slime in the toy room: it reaches for nearby toys, tears off held ones that are
 * pulled too far, and reacts to suction, touch and impacts. The start hooks gather modules, room
 * services and a first arm, and the update hook then steps reaching, suction and tugging while the
 * slime is awake. Vacuum, touch and collision callbacks arrive between updates and leave state in
 * the suction record, flags and timers that the next update reads. Modules get the events through
 * a listener list. The two functions at the end register the classes with the runtime, declaration
 * before fields.
 */
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"

#include <cfloat>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeGaze.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModel.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"
#include "Managed/Game/ToyRoom/Slimes/Tentacle.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Rigidbody2D;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

// Starts at -1 because OnBeginHook increments before use, so the first slime gets number 0.
int32_t SlimeMonster::monsterCounter = -1;
// One array shared by all slimes and overwritten by each reach query, so its contents mean
// something just within a single StepReach pass.
XentraArrayRef<VelmoEngine::Collider2D*> SlimeMonster::overlapBuffer;
VelmoEngine::ContactFilter2D SlimeMonster::reachFilter = {};

namespace
{
// The reach query's radius and the seconds the room stays awake.
constexpr float kReachRadius = 1.5f;
// Measured from the manager's lastActivityTime, so activity noted there wakes all the slimes of
// that manager that are not resting.
constexpr float kAwakeSeconds = 2.0f;

// The marker class is looked up by name in the image that holds SlimeMonster. A name with no class
// gives false, while a null object raises.
bool HasMarker(VelmoEngine::GameObject* go, const char* name)
{
    XentraClass* marker = xentra_class_from_name(XentraClassBinding<SlimeMonster>::klass->GetImage(), "", name);
    return marker && Object::op_Implicit(Required(go)->GetComponent(xentra_class_get_type_object(marker)));
}

Vector3 Flat(Vector2 v) { return Vector3{v.x, v.y, 0.0f}; }
} // namespace

void SlimeMonster::Ctor()
{
    // One slot is enough, since SpawnImpactEffects reads just the first contact.
    contactBuffer = XentraArrayRef<VelmoEngine::ContactPoint2D>{xentra_array_new(XentraClassOf<VelmoEngine::ContactPoint2D>::Get(), 1)};
    if (!contactBuffer)
        xentra_raise_out_of_memory();
    // Negative means no impact animation is running. OnCollisionEnter2D starts one by moving the
    // timer to 0, and does so just from a negative value.
    impactTimer = -1.0f;
    tearTime = 0.5f;
}

// ---- set-up ------------------------------------------------------------------------------

void SlimeMonster::OnInitHook()
{
    MarkerBehaviour::OnInitHook();
    mainCollider = Generic::GetComponentInChildren<VelmoEngine::Collider2D>(static_cast<VelmoEngine::Component*>(this));
    body = Generic::GetComponentInChildren<VelmoEngine::Rigidbody2D>(static_cast<VelmoEngine::Component*>(this));
    dragBehaviour = Generic::GetComponentInChildren<SlimeDragComponent>(static_cast<VelmoEngine::Component*>(this));
    // Looked up on this object alone, unlike the three above, which may sit on a child. A slime
    // may lack the joint, so Stow tests it before use.
    stickJoint = Generic::GetComponent<VelmoEngine::FrictionJoint2D>(static_cast<VelmoEngine::Component*>(this));
    // Module order is the order every hook reaches them in.
    GetOrAddModule(skinModule);
    GetOrAddModule(voiceModule);
    GetOrAddModule(gazeModule);
    GetOrAddModule(touchModule);
    GetOrAddModule(stickModule);
    GetOrAddModule(faceModule);
    GetOrAddModule(morphModule);
    GetOrAddModule(modelModule);
}

// The order matters here: the renderers must be found before the shadow is created, and the arm
// list, factory and start angle must be set before TakeFreeTentacle uses them. Managed slimes join
// the manager once their own toy is linked.
void SlimeMonster::OnBeginHook()
{
    MarkerBehaviour::OnBeginHook();
    // Both records live as long as the slime and are handed to the listeners by pointer, so a
    // module sees the values current at the time of each event.
    suctionRecord = xentra_new<SuctionRecord>();
    tugRecord = xentra_new<TugRecord>();
    if (!suctionRecord || !tugRecord)
        xentra_raise_out_of_memory();
    suctionRecord->Ctor();
    // The length of the skin's suction curve decides how long the slime must be sucked before it
    // is consumed.
    suctionDuration = CurveGetEndTime(Required(skinModule)->suctionCurve);
    tearTime = 0.5f;
    baseGravityScale = Required(body)->get_gravityScale();
    soundEntry = Required(ToyRoomSounds())->TakeKindEntry(Required(voiceModule)->voiceKind);
    // Keeps the module order, so events reach the listeners in the order set up by OnInitHook.
    // Modules that are not SlimeMonsterModule are left out.
    listeners = NewList<SlimeMonsterModule*>();
    for (int32_t i = 0; i < modules.Count(); ++i)
        if (auto* m = Generic::As<SlimeMonsterModule>(modules.At(i)))
            ListAdd(listeners, m);
    ++monsterCounter;
    // Successive slimes cycle through offsets 0, 1, 2, 3 and then 0 again, so neighbours sound
    // different. Kinds 3 and 2 replace this with fixed offsets, but still use up a number.
    pitchOffset = monsterCounter % 4;
    if (kind == 3)
        pitchOffset = 8;
    if (kind == 2)
        pitchOffset = -2;
    renderers = Generic::GetComponentsInChildren<VelmoEngine::Renderer>(get_gameObject());
    CreateDropShadow();
    ToyRoomContent* room = Required(ToyRoomView());
    impactEffects = room->impactEffects;
    impactParticles = room->impactParticles;
    tentacleFactory = room->tentacleFactory;
    // With the room its first arm would give it, the items beside the list
    // (the cluster rebuild reads every member's arms).
    tentacles = NewList<Tentacle*>(kArmListRoom);
    armAngle = VelmoEngine::Random::Range(0.0f, 360.0f);
    Required(faceModule)->InstanceMaterials(Transform::Of(this));
    TakeFreeTentacle();
    slimeManager = room->slimeManager;
    if (!overlapBuffer || overlapBuffer.Length() == 0)
    {
        overlapBuffer = XentraArrayRef<VelmoEngine::Collider2D*>{xentra_array_new(XentraClassBinding<VelmoEngine::Collider2D>::klass, 20)};
        if (!overlapBuffer)
            xentra_raise_out_of_memory();
    }
    toyTuning = room->toyTuning;
    ownToy = Required(Generic::GetComponent<Toy>(static_cast<VelmoEngine::Component*>(this)));
    // The back link is how other slimes recognise this toy as a slime: CanReach and StepReach test
    // toy->slime before asking IsBusy.
    ownToy->slime = this;
    if (!notManaged)
        Required(slimeManager)->AddSlime(this);
    // The filter is static, so each slime that begins resets it for all of them. Without a touch
    // behaviour in the room it stays at its default value.
    reachFilter = VelmoEngine::ContactFilter2D{};
    if (Object::op_Implicit(room->touchBehaviour))
        reachFilter.SetLayerMask(room->touchBehaviour->dragLayers);
}

void SlimeMonster::OnDeferredStartHook()
{
    MarkerBehaviour::OnDeferredStartHook();
    ApplyAppearance();
}

// Can be called again after the kind or colours change. It updates the arms already in the list,
// while arms taken later get their material in TakeFreeTentacle.
void SlimeMonster::ApplyAppearance()
{
    baseGravityScale = Required(body)->get_gravityScale();
    Required(skinModule)->ApplyKeywords();
    Required(modelModule)->SaveMountRest();
    Required(faceModule)->SetColours(colourA, colourB);
    for (int32_t i = 0; i < tentacles.Count(); ++i)
        tentacles.At(i)->SetMaterial(Required(tentacleFactory)->GetKindMaterial(kind));
    if (Object::op_Implicit(ownToy))
        ownToy->CacheChildComponents();
}

void SlimeMonster::OnEnabled()
{
    // Before OnBeginHook has run slimeManager is unset, so an early enable does nothing here and
    // OnBeginHook does the adding. Later enables go through this line.
    if (Object::op_Implicit(slimeManager) && !notManaged)
        slimeManager->AddSlime(this);
}

void SlimeMonster::CreateDropShadow()
{
    dropShadow = DropShadowSpawn(get_gameObject(), 0, Vector3::oneVector, 0.01f);
    // A spawn that yields no shadow is accepted, and for that reason the other users of dropShadow
    // test it first.
    if (!dropShadow)
        return;
    dropShadow->SetRenderers(renderers);
    dropShadow->SetFloorHeight(false, 0.01f);
}

// Leaves freeTentacle pointing at an arm that holds nothing: the first idle one in the list, or
// else a new one from the factory. StepReach raises if freeTentacle is null, so this must run
// again after the list is emptied.
void SlimeMonster::TakeFreeTentacle()
{
    freeTentacle = nullptr;
    for (int32_t i = 0; i < tentacles.Count(); ++i)
        if (!tentacles.At(i)->isHolding)
        {
            freeTentacle = tentacles.At(i);
            return;
        }
    TentacleFactory* factory = Required(tentacleFactory);
    Tentacle* s = factory->TakeTentacle();
    s->owner = this;
    s->SetMaterial(factory->GetKindMaterial(kind));
    ListAdd(tentacles, s);
    Transform* pivot = Required(Transform::Of(Required(Required(skinModule)->skinRenderer))->get_parent());
    Transform* arm = Transform::Of(s);
    arm->SetParent(pivot, true);
    // Counted after the add, so the first arm has n = 1 and rolls by armAngle alone. With n = 2
    // the share is 1/5, which adds 72 degrees.
    const int32_t n = tentacles.Count();
    Vector3 at = pivot->get_position();
    // Moves the arm's root slightly off the pivot along z, so that the two do not share the same
    // depth.
    at.z -= 0.1f;
    // Each new arm rolls a fifth of a turn further, the sixth and later a whole one.
    const float roll = armAngle + 360.0f * Mathf::Clamp01(static_cast<float>(n - 1) / 5.0f);
    arm->SetPositionAndRotation(at, Quaternion::AngleAxis(90.0f, Vector3::upVector) * arm->get_rotation() * Quaternion::AngleAxis(roll, Vector3::rightVector));
    arm->set_localScale(Vector3::oneVector);
    freeTentacle = s;
}

// ---- events --------------------------------------------------------------------------------

#define SLIME_BROADCAST(call)                                   \
    do                                                          \
    {                                                           \
        if (!listeners)                                         \
            return;                                             \
        for (int32_t i = 0; i < listeners.Count(); ++i)         \
            Required(listeners.At(i))->call;                    \
    } while (false)

// Before OnBeginHook has built the listener list these events are dropped silently. Once it
// exists, a null entry raises.
void SlimeMonster::BeginSuck() { SLIME_BROADCAST(BeginSuck(suctionRecord)); }
void SlimeMonster::UpdateSuck() { SLIME_BROADCAST(UpdateSuck(suctionRecord)); }
void SlimeMonster::EndSuck() { SLIME_BROADCAST(EndSuck(suctionRecord)); }
void SlimeMonster::BeginTug() { SLIME_BROADCAST(BeginTug(tugRecord)); }
void SlimeMonster::UpdateTug() { SLIME_BROADCAST(UpdateTug(tugRecord)); }
void SlimeMonster::EndTug() { SLIME_BROADCAST(EndTug(tugRecord)); }
void SlimeMonster::BeginHover(Toy* toy) { SLIME_BROADCAST(BeginHover(toy)); }
void SlimeMonster::UpdateHover(Toy* toy) { SLIME_BROADCAST(UpdateHover(toy)); }
void SlimeMonster::EndHover(Toy* toy) { SLIME_BROADCAST(EndHover(toy)); }

// Position and flag are stored before the broadcast, so they hold even when there are no listeners
// yet. While resting is set IsAwake is false, which stops reaching, tugging and the suction check
// in OnUpdateHook.
void SlimeMonster::PlaceAt(bool onRest, Vector3 position)
{
    Transform::Of(this)->set_position(position);
    resting = onRest;
    SLIME_BROADCAST(SetResting(onRest));
}

#undef SLIME_BROADCAST

// ---- services ------------------------------------------------------------------------------

void SlimeMonster::SetCluster(SlimeCluster* newCluster)
{
    // The cluster is stored on the slime, on its toy and on each arm, and these copies must agree.
    // Change it through this method rather than by writing the field.
    cluster = newCluster;
    Required(ownToy)->cluster = newCluster;
    // The list test lets the manager assign a cluster before OnBeginHook has created the arms.
    for (int32_t i = 0; tentacles && i < tentacles.Count(); ++i)
    {
        // A missing arm raises as the managed call on it would.
        Tentacle* arm = tentacles.At(i);
        if (!arm)
            RaiseNullReference();
        arm->SetCluster(newCluster);
    }
}

void SlimeMonster::GrabToy(Toy* toy, bool animated) { Required(slimeManager)->Grab(this, toy, animated); }

XentraList* SlimeMonster::GetOwnToyHolders() { return Required(ownToy)->holdingTentacles.Get(); }

// Returns the first arm holding the transform, or null if there is none. A null transform raises
// instead of counting as not held.
Tentacle* SlimeMonster::FindTentacleHolding(Transform* t)
{
    Required(t);
    for (int32_t i = 0; i < tentacles.Count(); ++i)
        if (tentacles.At(i)->IsHoldingTransform(t))
            return tentacles.At(i);
    return nullptr;
}

bool SlimeMonster::IsHoldingTransform(Transform* t)
{
    for (int32_t i = 0; i < tentacles.Count(); ++i)
        if (tentacles.At(i)->IsHoldingTransform(t))
            return true;
    return false;
}

// Busy means the player has this slime in hand, either directly by a long touch or through a toy
// that one of its arms holds. Other slimes ask this in CanReach, ShouldReach and StepReach.
bool SlimeMonster::IsBusy()
{
    if (Required(touchModule)->IsHeldLong())
        return true;
    for (int32_t i = 0; tentacles && i < tentacles.Count(); ++i)
        if (tentacles.At(i)->IsHeldToyHeldByPlayer())
            return true;
    return false;
}

// Cuts the holds in both directions: BreakFree is called on the slime's own toy, then each arm
// drops what it holds.
void SlimeMonster::ReleaseAll()
{
    Toy* own = Required(ownToy);
    own->BreakFree();
    // Written after BreakFree so that the toy ends up with the same cluster as the slime, whatever
    // the call left there.
    own->cluster = cluster;
    for (int32_t i = 0; i < tentacles.Count(); ++i)
    {
        Tentacle* t = tentacles.At(i);
        if (Toy* held = t->GetHeldToy(); Object::op_Implicit(held))
            held->RemoveHold(this, t, false);
    }
}

// Expected once per frame while the vacuum pulls. The first call starts the suction at time 0 and
// sends BeginSuck, and later calls add the frame time and send UpdateSuck.
void SlimeMonster::UpdateHeld(Vector3 nozzlePoint, Vector3 nozzleDirection)
{
    SuctionRecord* r = Required(suctionRecord);
    // Tells StepSuctionEnd that the pull is still on. That step clears it again, so a frame
    // without this call counts as let go.
    suckedThisFrame = true;
    r->nozzlePoint = nozzlePoint;
    r->nozzleDirection = nozzleDirection;
    // A negative time means no suction is running, the value StepSuctionEnd restores when one
    // ends.
    if (r->suctionTime < 0.0f)
    {
        r->suctionTime = 0.0f;
        BeginSuck();
        return;
    }
    r->suctionTime += Time::get_deltaTime();
    // Share of the full suction time: with a duration of 2 seconds, 0.5 seconds of pull gives
    // 0.25. The last step may go slightly past 1.
    r->suctionAmount = r->suctionTime / suctionDuration;
    UpdateSuck();
}

// Takes the slime out of physics and swaps its arms for one new arm, so it keeps none of the toys
// its old arms were holding. TakeOut is the counterpart.
void SlimeMonster::Stow()
{
    Required(body)->set_simulated(false);
    if (Object::op_Implicit(stickJoint))
        stickJoint->set_enabled(false);
    if (dropShadow)
        dropShadow->PinPosition();
    // The arms are drawn into the nozzle of the room's first vacuum (put
    // away where they are in a room without one).
    ToyRoomContent* room = ToyRoomView();
    Transform* nozzle = room && Object::op_Implicit(room->vacuumA) ? room->vacuumA->nozzle : nullptr;
    for (int32_t i = 0; i < tentacles.Count(); ++i)
        tentacles.At(i)->Retract(nozzle);
    // With the list empty, TakeFreeTentacle below cannot pick a retracting arm. It takes a new one
    // from the factory, which counts as the first arm again and rolls by armAngle alone.
    ListClear(tentacles);
    freeTentacle = nullptr;
    TakeFreeTentacle();
}

void SlimeMonster::TakeOut()
{
    Rigidbody2D* b = Required(body);
    b->set_simulated(true);
    // Out of the box at rest: the body kept the motion it had when stowed.
    b->set_velocity(Vector2{0.0f, 0.0f});
    b->set_angularVelocity(0.0f);
    b->set_bodyType(VelmoEngine::RigidbodyType2D::Dynamic);
    Required(mainCollider)->set_enabled(true);
    // A kind change still waiting on its delay is applied at once, so the slime comes out in its
    // new form.
    if (morphModule && morphModule->morphDelay > 0.0f)
        morphModule->Apply(morphModule->pendingKind);
    // The shadow pinned when stowed goes back to the pool before a new one
    // is spawned, so a trip through the box leaves no stale shadow behind.
    if (dropShadow)
    {
        dropShadow->Release();
        dropShadow = nullptr;
    }
    CreateDropShadow();
}

// ---- the room's drag handling ----------------------------------------------------------------

bool SlimeMonster::IsTouchInside(TouchRecord* touch) { return Required(touchModule)->IsInside(touch); }

void SlimeMonster::OnTouchBegan(TouchDragController* handle)
{
    Required(touchModule)->AddTouch(handle);
    ToyRoomAudioSet* sounds = Required(ToyRoomSounds());
    // Three semitones above the slime's own offset, so a slime with offset 2 plays at 5. The
    // release sound in OnTouchEnded uses one semitone, giving 3.
    SoundPlay(sounds->slimeTouchSound, 0.0f, -1.0f, PitchFromSemitones(pitchOffset + 3));
    SoundPlay(soundEntry ? soundEntry->sound : nullptr, 0.0f, -1.0f, -1.0f);
}

void SlimeMonster::OnTouchEnded(TouchDragController* handle)
{
    Required(touchModule)->RemoveTouch(handle);
    SoundPlay(Required(ToyRoomSounds())->slimeUntouchSound, 0.0f, -1.0f, PitchFromSemitones(pitchOffset + 1));
    Required(modelModule)->greetSoundPlayed = false;
}

SlimeMonster* SlimeMonster::GetTouchOwner()
{
    Required(touchModule);
    return this;
}

Vector3 SlimeMonster::BlendTowardCentre(Vector3 v) { return Required(touchModule)->BlendTowardCentre(v); }

// ---- per frame -------------------------------------------------------------------------------

bool SlimeMonster::IsAwake() { return !resting && Time::get_time() - Required(slimeManager)->lastActivityTime < kAwakeSeconds; }

// Filters candidates for StepReach: null toys, the slime itself, and slimes that are dragged or
// busy are refused. Dragged toys that are not slimes may still pass.
bool SlimeMonster::CanReach(Toy* toy)
{
    if (!Object::op_Implicit(toy))
        return false;
    // The overlap query also finds the slime's own collider, so it has to be ruled out by object
    // identity.
    if (toy->get_gameObject()->GetInstanceID() == get_gameObject()->GetInstanceID())
        return false;
    if (Object::op_Implicit(toy->slime) && (toy->isDragged || toy->slime->IsBusy()))
        return false;
    return Required(slimeManager)->CanUseSlime(toy) && toy->CanBeGrabbed();
}

// Decides whether the free arm stretches toward the chosen toy. A slime without a cluster does not
// reach, and otherwise the player must be holding either the toy or this slime.
bool SlimeMonster::ShouldReach(Toy* toy)
{
    if (!cluster)
        return false;
    if (toy->isDragged || (Object::op_Implicit(toy->slime) && toy->slime->IsBusy()))
        return true;
    return Required(touchModule)->IsHeldLong();
}

void SlimeMonster::OnUpdateHook()
{
    MarkerBehaviour::OnUpdateHook();
    Rigidbody2D* b = Required(body);
    // Kind 3 changes its gravity with the total mass of its cluster. The scale is computed from
    // the stored base, so the factor does not build up from frame to frame. A simulated slime of
    // this kind must have a cluster.
    if (kind == 3 && b->get_simulated())
        b->set_gravityScale(baseGravityScale * CurveEvaluate(gravityByMass, Required(cluster)->totalMass));
    if (IsAwake())
    {
        StepReach();
        StepSuctionEnd();
        if (Required(touchModule)->IsHeldLong())
            StepTug();
    }
    // Outside the awake test, so an impact animation runs to its end even when the room has gone
    // quiet or the slime rests.
    StepImpactAnimation();
}

// Finds the best toy in range and stretches the free arm toward it while the player holds one of
// the two. When that holding ends and the tip has arrived, the toy is grabbed.
void SlimeMonster::StepReach()
{
    const Vector3 at = Transform::Of(this)->get_position();
    // The shared buffer caps the result at 20 colliders, and any beyond that are not considered
    // this frame.
    const int32_t n = VelmoEngine::Physics2D::OverlapCircleWithFilter(Vector2{at.x, at.y}, kReachRadius, reachFilter, overlapBuffer.Get());
    Toy* best = nullptr;
    float bestScore = FLT_MAX;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(overlapBuffer.Length()); ++i)
    {
        VelmoEngine::Collider2D* c = overlapBuffer.At(i);
        Transform* ct = Transform::Of(c);
        const Vector3 d = ct->get_position() - at;
        // Squared distance to the collider's transform, not to its edge. It is used just for
        // ranking, so no root is needed.
        const float d2 = d.x * d.x + d.y * d.y;
        if (IsHoldingTransform(ct))
            continue;
        Toy* toy = Required(toyTuning)->GetToyOfSlime(c);
        if (!CanReach(toy))
            continue;
        // Every priority candidate beats every plain one: the farthest
        // priority candidate wins, the nearest plain one.
        const bool priority = toy->isDragged || (Object::op_Implicit(toy->slime) && toy->slime->IsBusy()) || (toy == targetToy && targetIsPriority);
        // The lowest score wins. Plain toys at squared distances 0.5 and 0.8 score the same
        // numbers, so 0.5 wins. Priority toys at 1 and 2 score -1 and -2, so the one at 2 wins and
        // also beats both plain ones.
        const float score = priority ? -d2 : Mathf::Max(0.0f, d2);
        // Strictly less, so on equal scores the collider found first is kept.
        if (score < bestScore)
        {
            best = toy;
            bestScore = score;
        }
    }
    VelmoEngine::Collider2D* reach = nullptr;
    bool isSlime = false;
    if (best && ShouldReach(best))
    {
        // Remembered for the next frame: a toy the player has just let go of still ranks as
        // priority through targetToy, so a nearer plain toy does not displace it before the grab
        // below.
        targetIsPriority = best->isDragged || (Object::op_Implicit(best->slime) && best->slime->IsBusy());
        targetToy = best;
        reach = Generic::As<VelmoEngine::Collider2D>(best->mainChildComponent);
        isSlime = Object::op_Implicit(best->slime);
        // Both toys are told, each with the other as its partner.
        best->HoverOver(ownToy);
        Required(ownToy)->HoverOver(best);
    }
    else if (best)
    {
        Tentacle* free = Required(freeTentacle);
        // Reached when the player has let go: the toy is still the best candidate but ShouldReach
        // is now false. It is grabbed if the tip has arrived and it is the same toy the arm was
        // reaching for.
        if (Required(free->tip)->IsArrived() && Object::op_Implicit(targetToy) && targetToy == best)
            GrabToy(targetToy, true);
        // Cleared whether or not the grab happened, so the chance lasts for one such frame. When
        // there is no candidate at all, targetToy stays as it was.
        targetToy = nullptr;
    }
    const float timeout = cluster && cluster->IsAnySlimeHeld() ? 0.5f : 0.0f;
    // Called each awake frame, with a null collider when there is nothing to reach for.
    Required(freeTentacle)->Reach(reach, isSlime, timeout);
}

// Closes a suction that was broken off or has run its full time. With a duration of 1.2, a pull
// that stops at 0.4 just sends EndSuck, while one that gets to 1.25 also consumes the slime.
void SlimeMonster::StepSuctionEnd()
{
    SuctionRecord* r = Required(suctionRecord);
    const float t = r->suctionTime;
    const float d = suctionDuration;
    if ((!suckedThisFrame && (t >= d || t > 0.0f)) || (suckedThisFrame && t >= d))
    {
        // Sent before the time is reset, so the listeners can still read how far the suction got.
        EndSuck();
        r->suctionTime = -1.0f;
        if (t >= d)
            Consume();
    }
    suckedThisFrame = false;
}

void SlimeMonster::Consume()
{
    // Holds are undone before the manager removes the slime, so no arm keeps a toy belonging to a
    // slime that is gone.
    ReleaseAll();
    Required(slimeManager)->RemoveSlime(this);
}

// Follows the most stretched arm while the player holds the slime. An arm stretched beyond 1.3 for
// longer than tearTime loses its toy, and a shorter pull only lengthens the arm.
void SlimeMonster::StepTug()
{
    TugRecord* rec = Required(tugRecord);
    Tentacle* best = nullptr;
    // Starting at 1 means an arm must be stretched beyond its normal length to count as tugged.
    float bestRatio = 1.0f;
    for (int32_t i = 0; i < tentacles.Count(); ++i)
    {
        Tentacle* t = tentacles.At(i);
        if (!t->IsPulled())
            continue;
        const float r = t->GetStretch();
        if (r > bestRatio)
        {
            best = t;
            bestRatio = r;
        }
    }
    if (!best)
    {
        tugTimer = 0.0f;
        if (Object::op_Implicit(tugTentacle))
        {
            tugTentacle->RestoreJoint();
            tugTentacle = nullptr;
        }
        if (rec->tugActive)
        {
            rec->tugActive = false;
            // Sent before the toy and amount are cleared, so listeners can see which toy the tug
            // was about.
            EndTug();
            rec->tugToy = nullptr;
            rec->tugAmount = 0.0f;
        }
        return;
    }
    // When another arm takes the lead, the previous one gets its joint back, since just one arm at
    // a time is tracked in tugTentacle.
    if (best != tugTentacle && Object::op_Implicit(tugTentacle))
        tugTentacle->RestoreJoint();
    tugTentacle = best;
    bool dropped = false;
    // The timer counts unbroken time above this ratio, and falling to 1.3 or below resets it.
    if (bestRatio > 1.3f)
    {
        tugTimer += Time::get_deltaTime();
        if (tugTimer > tearTime)
        {
            best->GetHeldToy()->RemoveHold(this, best, true);
            dropped = true;
        }
    }
    else
        tugTimer = 0.0f;
    // Progress toward tearing: with tearTime at 0.5, a timer of 0.25 gives 0.5.
    rec->tugAmount = tugTimer / tearTime;
    rec->tugPull = bestRatio;
    // The arm was just told to drop its toy, so its held toy must not be read or the arm
    // lengthened. If no other arm is pulled, the next pass sends EndTug.
    if (dropped)
        return;
    rec->tugToy = best->GetHeldToy();
    if (rec->tugActive)
    {
        UpdateTug();
        Required(voiceModule)->PlayStretch(rec);
    }
    else
    {
        rec->tugActive = true;
        rec->tugAmount = 0.0f;
        BeginTug();
    }
    best->Lengthen(Time::get_deltaTime());
}

// Moves the timer toward 1 by a share of what is left: at 0.02 seconds per frame the share is 0.2,
// so it goes 0, 0.2, 0.36. It would only creep up on 1, so above 0.999 it is set back to idle.
void SlimeMonster::StepImpactAnimation()
{
    if (kind != 2 || impactTimer < 0.0f)
        return;
    float t = Mathf::Lerp(impactTimer, 1.0f, Mathf::Clamp01(Time::get_deltaTime() * 10.0f));
    if (t > 0.999f)
        t = -1.0f;
    impactTimer = t;
    impactValue = CurveEvaluate(Required(impactCurve), t);
}

// ---- collisions ------------------------------------------------------------------------------

void SlimeMonster::OnCollisionEnter2D(VelmoEngine::Collision2D* collision)
{
    Vector2 v = Required(collision)->get_relativeVelocity();
    // This is the squared speed, and the limits below are squared too: 0.5 is about 0.7 units per
    // second, 50 about 7, and 200 about 14.
    const float b = v.get_sqrMagnitude();
    VelmoEngine::GameObject* other = Required(collision->get_gameObject());
    if (b > 2.5f && other->get_layer() != get_gameObject()->get_layer())
        Required(faceModule)->SetSkinDown(Flat(v.get_normalized()));
    // Kind 2 shakes the camera when it hits something without a rigidbody, such as fixed scenery.
    // A squared speed of 50 gives a push of 0.25 along the impact direction.
    if (kind == 2 && !Object::op_Implicit(Required(collision->get_collider())->get_attachedRigidbody()))
    {
        WorldRoot* root = GameRootGet<WorldRoot>();
        VelmoEngine::Camera* camera = root ? root->mainCamera : nullptr;
        CameraRig* rig = Object::op_Implicit(camera) ? Generic::GetComponent<CameraRig>(static_cast<VelmoEngine::Component*>(camera)) : nullptr;
        if (Object::op_Implicit(rig))
        {
            const Vector2 push = v.get_normalized() * Mathf::Lerp(0.0f, 1.0f, b / 200.0f);
            rig->AddImpulse(push.x, push.y, 0.0f);
        }
    }
    if (b > 0.5f)
    {
        const float s = Mathf::Min(b / 200.0f, 1.0f);
        Required(modelModule)->StartGreeting();
        // Sticking belongs to kind 1 and needs a simulated body, so a stowed slime does not stick.
        if (Required(body)->get_simulated() && kind == 1)
            Required(stickModule)->OnCollision(collision);
        Required(faceModule)->Impact(s);
        Required(skinModule)->Kick(Flat(v * -0.005f));
    }
    // effectLayers is a bit mask: layer 3 is tested with 1 << 3, which is 8.
    if (b > 50.0f && Object::op_Implicit(slimeManager) && (slimeManager->effectLayers.get_value() & (1 << other->get_layer())) != 0)
        SpawnImpactEffects(collision, b);
    // A hit during a running animation does not restart it.
    if (impactTimer < 0.0f)
        impactTimer = 0.0f;
    PlayImpactSound(collision);
}

void SlimeMonster::SpawnImpactEffects(VelmoEngine::Collision2D* collision, float b)
{
    // Without a contact there is no point or normal to place the effects by, so none are spawned.
    if (collision->GetContacts(contactBuffer.Get()) < 1)
        return;
    const Vector2 p = contactBuffer.At(0).get_point();
    const Vector2 normal = contactBuffer.At(0).get_normal();
    const int32_t layer = collision->get_gameObject()->get_layer();
    const Vector2 mark = p + normal * 0.1f;
    Required(impactEffects)->Spawn(collision->get_transform(), layer, Flat(mark), Flat(normal), kind == 2 ? 0.8f : 0.6f);
    const int32_t k = VelmoEngine::Random::RangeInt(4, 6);
    VelmoEngine::ParticleSystem::EmitParams emit{};
    VelmoEngine::ParticleSystem* particles = Required(impactParticles);
    for (int32_t i = 0; i < k; ++i)
    {
        const float dx = VelmoEngine::Random::Range(-0.2f, 0.2f);
        const float dy = VelmoEngine::Random::Range(-0.2f, 0.2f);
        emit.set_position(Vector3{p.x + dx, p.y + dy, 0.0f});
        // Particles fly along the contact normal, faster for harder hits: a squared speed of 50
        // gives 1, and from 250 on it stays at 5. The random part below spreads them.
        const Vector2 speed = normal * Mathf::Min(b * 0.02f, 5.0f);
        const float vx = VelmoEngine::Random::Range(-2.0f, 2.0f);
        const float vy = VelmoEngine::Random::Range(-2.0f, 2.0f);
        emit.set_velocity(Vector3{speed.x + vx, speed.y + vy, 0.0f});
        particles->EmitWith(emit, 1);
    }
}

void SlimeMonster::PlayImpactSound(VelmoEngine::Collision2D* collision)
{
    VelmoEngine::Collider2D* otherCollider = Required(collision)->get_collider();
    if (Object::op_Implicit(otherCollider) && HasMarker(otherCollider->get_gameObject(), "MarkerA"))
        return;
    // Plain speed here, not the squared value used in OnCollisionEnter2D, so the thresholds and
    // the volume curve are in units per second.
    const float u = collision->get_relativeVelocity().get_magnitude();
    XentraArrayRef<float> thresholds = impactSpeedThresholds;
    if (!thresholds)
        RaiseNullReference();
    ToyRoomAudioSet* sounds = Required(ToyRoomSounds());
    // Needs two thresholds in rising order. With 3 and 8, a speed of 5 plays the medium sound, 9
    // the hard one, and exactly 3 still the soft one.
    OneShotSoundAsset* sound = u > thresholds.At(1) ? sounds->impactSoundHard : u > thresholds.At(0) ? sounds->impactSoundMedium : sounds->impactSoundSoft;
    if (!Object::op_Implicit(sound))
        return;
    const float volume = CurveEvaluate(Required(impactSoundVolume), u) * sound->GetVolumeVariation() * 2.0f;
    // The volume curve can mute slow contacts by returning 0, which keeps a slime that barely
    // touches something quiet.
    if (volume <= 0.0f)
        return;
    SoundPlay(sound, 0.0f, volume, PitchFromSemitones(pitchOffset));
}

// ---- registration ----------------------------------------------------------------------------

void DeclareSlimeMonsterClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<SuctionRecord, XentraObject>(image, "", "SuctionRecord")
        .Field("nozzlePoint", &SuctionRecord::nozzlePoint)
        .Field("nozzleDirection", &SuctionRecord::nozzleDirection)
        .Field("suctionTime", &SuctionRecord::suctionTime)
        .Field("suctionAmount", &SuctionRecord::suctionAmount)
        .Constructor(&SuctionRecord::Ctor);
    // Declared here without fields; RegisterSlimeMonsterFields adds them to the same class later.
    XentraClassBuilder<TugRecord, XentraObject>(image, "", "TugRecord");
    using M = SlimeMonster;
    XentraClassBuilder<M, MarkerBehaviour>(image, "", "SlimeMonster")
        .Implements(XentraClassBinding<DragPointFilter>::klass)
        .Implements(XentraClassBinding<IVacuumHeldHandler>::klass)
        .StaticField("monsterCounter", &M::monsterCounter, kXentraFieldPrivate)
        .StaticField("overlapBuffer", &M::overlapBuffer, kXentraFieldPrivate)
        .StaticField("reachFilter", &M::reachFilter, kXentraFieldPrivate)
        .Constructor(&M::Ctor)
        .Method("OnInitHook", &M::OnInitHook, slot)
        .Method("OnBeginHook", &M::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &M::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &M::OnUpdateHook, slot)
        .Method("FilterDragPoint", &M::FilterDragPoint, slot)
        .Method("OnEnable", &M::OnEnabled, kXentraMethodPrivate)
        .Method("OnCollisionEnter2D", &M::OnCollisionEnter2D, kXentraMethodPrivate);
    SetDragPointFilterCall<M>();
}

void RegisterSlimeMonsterFields()
{
    // Marks runtime state that is rebuilt by the hooks and not saved. Fields registered without
    // it, such as kind, the modules and the curves, keep their serialized values, so a new field
    // needs the right choice.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<TugRecord, XentraObject>(XentraClassBinding<TugRecord>::klass)
        .Field("tugActive", &TugRecord::tugActive)
        .Field("tugAmount", &TugRecord::tugAmount)
        .Field("tugPull", &TugRecord::tugPull)
        .Field("tugToy", &TugRecord::tugToy);
    using M = SlimeMonster;
    // Works on the class already bound by DeclareSlimeMonsterClasses, so that function must have
    // run first.
    XentraClassBuilder<M, MarkerBehaviour>(XentraClassBinding<M>::klass)
        .Field("body", &M::body, state)
        .Field("mainCollider", &M::mainCollider, state)
        .Field("dragBehaviour", &M::dragBehaviour, state)
        .Field("stickJoint", &M::stickJoint, state)
        .Field("dropShadow", &M::dropShadow, state)
        .Field("cluster", &M::cluster, state)
        .Field("rebuildPlace", &M::rebuildPlace, state)
        .Field("notManaged", &M::notManaged)
        .Field("kind", &M::kind)
        .Field("tentacleFactory", &M::tentacleFactory, state)
        .Field("slimeManager", &M::slimeManager, state)
        .Field("toyTuning", &M::toyTuning, state)
        .Field("targetToy", &M::targetToy, state)
        .Field("targetIsPriority", &M::targetIsPriority, state)
        .Field("ownToy", &M::ownToy, state)
        .Field("freeTentacle", &M::freeTentacle, state)
        .Field("tugTentacle", &M::tugTentacle, state)
        .Field("tugTimer", &M::tugTimer, state)
        .Field("renderers", &M::renderers, state)
        .Field("impactEffects", &M::impactEffects, state)
        .Field("impactParticles", &M::impactParticles, state)
        .Field("contactBuffer", &M::contactBuffer, state)
        .Field("listeners", &M::listeners, state)
        .Field("modelModule", &M::modelModule)
        .Field("skinModule", &M::skinModule)
        .Field("voiceModule", &M::voiceModule)
        .Field("gazeModule", &M::gazeModule)
        .Field("touchModule", &M::touchModule)
        .Field("stickModule", &M::stickModule)
        .Field("faceModule", &M::faceModule)
        .Field("morphModule", &M::morphModule)
        .Field("colourA", &M::colourA)
        .Field("colourB", &M::colourB)
        .Field("gravityByMass", &M::gravityByMass)
        .Field("impactCurve", &M::impactCurve)
        .Field("impactSoundVolume", &M::impactSoundVolume)
        .Field("impactSpeedThresholds", &M::impactSpeedThresholds)
        .Field("pitchOffset", &M::pitchOffset, state)
        .Field("tentacles", &M::tentacles, state)
        .Field("soundEntry", &M::soundEntry, state)
        .Field("armAngle", &M::armAngle, state)
        .Field("suctionRecord", &M::suctionRecord, state)
        .Field("suckedThisFrame", &M::suckedThisFrame, state)
        .Field("suctionDuration", &M::suctionDuration, state)
        .Field("tugRecord", &M::tugRecord, state)
        .Field("tearTime", &M::tearTime, state)
        .Field("baseGravityScale", &M::baseGravityScale, state)
        .Field("resting", &M::resting, state)
        .Field("impactTimer", &M::impactTimer, state)
        .Field("impactValue", &M::impactValue, state)
        .Method("ApplyAppearance", &M::ApplyAppearance)
        .Method("TakeFreeTentacle", &M::TakeFreeTentacle)
        .Method("SetCluster", &M::SetCluster)
        .Method("GetToy", &M::GetToy)
        .Method("IsResting", &M::IsResting)
        .Method("IsBusy", &M::IsBusy)
        .Method("ReleaseAll", &M::ReleaseAll)
        .Method("UpdateHeld", &M::UpdateHeld, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("PlaceAt", &M::PlaceAt)
        .Method("Stow", &M::Stow)
        .Method("TakeOut", &M::TakeOut)
        .Method("IsTouchInside", &M::IsTouchInside)
        .Method("OnTouchBegan", &M::OnTouchBegan)
        .Method("OnTouchEnded", &M::OnTouchEnded)
        .Method("GetTouchOwner", &M::GetTouchOwner)
        .Method("BlendTowardCentre", &M::BlendTowardCentre)
        .Method("IsAwake", &M::IsAwake)
        .Method("CanReach", &M::CanReach)
        .Method("ShouldReach", &M::ShouldReach);
}
} // namespace Game
