/*
 * Turns a touch on one collider into a moving push sphere, and carries the impact sound and
 * spinner code beside it. The touch list enters at HandleTouches, which looks for a new finger
 * only while heldTouch is null and otherwise sends the held one to Drag or Release. Grab and Drag
 * write grabPoint as touches arrive, and PhysicsStep moves the follower there on the fixed step,
 * so the two rates meet in that one field. Start must have run before a grab, since Grab moves the
 * pushBody that Start looks up.
 */
#include "Managed/Game/Effects/GrabPicker.h"

#include <cmath>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

// ---- GrabPicker ---------------------------------------------------------------------

float GrabPicker::SwipeThreshold(float heldSeconds) { return Mathf::Clamp01(heldSeconds * 4.0f) * 0.25f; }

void GrabPicker::Start()
{
    // Outside play mode nothing is looked up or changed, so pushBody stays null there.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    pushBody = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(Required(pushSphere)));
    // Radius 0 and disabled is the idle state, the same one Release leaves behind; nothing is
    // pushed until Grab enables the sphere.
    pushSphere->set_radius(0.0f);
    pushSphere->set_enabled(false);
}

void GrabPicker::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    RegisterTouches();
}

void GrabPicker::RegisterTouches()
{
    // The handler is bound by its name, so this string must match the one
    // RegisterGrabPickerClasses gives the method.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleTouches"), TouchPriority::Entry(6));
    if (!items)
        RaiseNullReference();
    // Gives each item its link back to this picker. The picker field is not serialized, so it has
    // to be filled in at run time.
    for (uint32_t i = 0; i < items.Length(); ++i)
        Required(items.At(static_cast<int32_t>(i)))->picker = this;
}

// Casts the finger's ray against grabSurface alone, so other colliders in front of it do not block
// the touch. On a miss, point is left as it was, and Drag relies on that.
bool GrabPicker::HitPoint(TouchRecord* touch, Vector3& point)
{
    VelmoEngine::RaycastHit hit{};
    if (!Required(grabSurface)->Raycast(TouchToWorldRay(touch), &hit, 100.0f))
        return false;
    point = hit.get_point();
    return true;
}

bool GrabPicker::HitTest(TouchRecord* touch)
{
    // A throwaway point, so that testing a finger that may not be taken leaves grabPoint alone.
    Vector3 point;
    return HitPoint(touch, point);
}

void GrabPicker::HandleTouches(XentraList* list)
{
    // One finger at a time: while a touch is held, the incoming list is not read at all. The phase
    // is read through the kept pointer, so the record must stay valid until Release.
    if (heldTouch)
    {
        if (heldTouch->phase == TouchRecord::kEnded)
            Release();
        else
            Drag(heldTouch);
        return;
    }
    XentraListRef<TouchRecord*> touches{list};
    int32_t from = 0;
    while (TouchRecord* touch = FindBeganTouch(touches, [this](TouchRecord* t) { return HitTest(t); }, &from))
        Grab(touch);
}

void GrabPicker::Grab(TouchRecord* touch)
{
    // The claimed mark goes on the shared touch record, where other users of the same touch can
    // see it.
    touch->claimed = true;
    heldTouch = touch;
    Required(pushSphere)->set_enabled(true);
    if (HitPoint(touch, grabPoint))
    {
        RoomAudioSet3* sounds = SoundBankCache::roomSet3();
        SoundPlay(Object::op_Implicit(sounds) ? sounds->pickerGrabSound : nullptr, 0.0f, -1.0f, -1.0f);
    }
    // The follower and the body both jump to the point at once. After this, only the follower is
    // moved here, by PhysicsStep.
    Required(follower)->set_position(grabPoint);
    Required(pushBody)->MovePosition(grabPoint);
    holdTime = 0.0f;
}

void GrabPicker::Drag(TouchRecord* touch)
{
    // Drag can also be called from outside HandleTouches, so a touch other than the held one is
    // ignored.
    if (touch != heldTouch)
        return;
    const float dt = VelmoEngine::Time::get_deltaTime();
    // Time is added before the threshold is worked out, so the first drag is not measured against
    // a limit of 0.
    holdTime += dt;
    const Vector2 size{static_cast<float>(VelmoEngine::Screen::get_width()), static_cast<float>(VelmoEngine::Screen::get_height())};
    // Each axis is divided by its own screen size, so a move is a share of the screen whatever the
    // resolution: 100 pixels on a 1000 pixel width is 0.1.
    const Vector2 start{touch->startPosition.x / size.x, touch->startPosition.y / size.y};
    const Vector2 now{touch->position.x / size.x, touch->position.y / size.y};
    // After 0.1 s the limit is 0.4 * 0.25 = 0.1 of the screen, and from 0.25 s on it stays at
    // 0.25. A quick flick therefore becomes a swipe, while a finger that has rested can move
    // further and keep pushing.
    if (Vector2::Distance(start, now) > SwipeThreshold(holdTime))
    {
        HandToSwipeNavigator(touch);
        Release();
    }
    VelmoEngine::SphereCollider* sphere = Required(pushSphere);
    const float radius = sphere->get_radius();
    // Growing by 0.5 units a second, the sphere needs about 0.26 s to get from 0 to 0.13, so items
    // are eased aside and not struck at full size.
    sphere->set_radius(radius < kMaxRadius ? radius + dt * 0.5f : kMaxRadius);
    // If the finger slides off the surface, grabPoint keeps its last hit and the follower waits
    // there.
    HitPoint(touch, grabPoint);
}

void GrabPicker::Release()
{
    heldTouch = nullptr;
    Required(pushSphere)->set_radius(0.0f);
    pushSphere->set_enabled(false);
}

void GrabPicker::PhysicsStep()
{
    // The sphere's enabled flag doubles as the sign that a grab is on, so an idle follower is not
    // moved.
    if (Required(pushSphere)->get_enabled())
        Required(follower)->set_position(grabPoint);
    if (!items)
        RaiseNullReference();
    // The force is the step length itself: a 0.02 s step gives 0.02 downward. It is applied
    // whether or not a finger is held.
    const Vector3 push = Vector3{0.0f, -1.0f, 0.0f} * VelmoEngine::Time::get_fixedDeltaTime();
    for (uint32_t i = 0; i < items.Length(); ++i)
        Required(Required(items.At(static_cast<int32_t>(i)))->body)->AddForce(push, VelmoEngine::ForceMode::Force);
}

// ---- impacts and the spinner ------------------------------------------------------------

float ImpactSoundPlayer::ImpactVolume(float relativeSpeed) { return Mathf::Clamp01(std::fabs(relativeSpeed) * 0.1f) * 0.5f; }

void ImpactSoundPlayer::PlayImpact(VelmoEngine::Collision* collision)
{
    if (!collision)
        RaiseNullReference();
    // A relative speed of 4 gives 0.4 * 0.5 = 0.2; 10 and above give 0.5.
    const float volume = ImpactVolume(Vector3::Magnitude(collision->get_relativeVelocity()));
    // A touch without speed (a ball settling) is silent: the sound calls
    // read a volume of 0 as the asset's own, which would knock at full.
    if (!(volume > 0.0f))
        return;
    // The field holds the base set type, so the real class is checked before the cast. With no
    // set, or a set of another type, sound stays null.
    RoomAudioSet* set = soundSet;
    OneShotSoundAsset* sound = Object::op_Implicit(set) && xentra_object_isinst(set, XentraClassOf<RoomAudioSet7>::Get())
                                   ? static_cast<RoomAudioSet7*>(set)->impactSound
                                   : nullptr;
    // The sound is placed at the transform the collision reports, not at this player, which may
    // sit elsewhere when a forwarder calls.
    SoundPlayAtWorldPosition(sound, Required(collision->get_transform())->get_position(), volume, -1.0f);
}

void ImpactForwarder::OnCollisionEnter(VelmoEngine::Collision* collision) { Required(player)->PlayImpact(collision); }

void SpinnerModule::Step() { Required(spun)->RotateSelf(Vector3{0.0f, stepAngle, 0.0f}); }

void SpinnerHost::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    GetOrAddModule(spinner);
}

void RegisterGrabPickerClasses(XentraImage* image)
{
    // Marks fields that hold run-time values only: private and not saved with the object.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<PickerItem, VelmoEngine::MonoBehaviour>(image, "", "PickerItem")
        .Field("body", &PickerItem::body)
        .Field("picker", &PickerItem::picker, state);
    // PhysicsStep is published as "FixedUpdate", the name the engine calls on each physics step;
    // the C++ name can change, the string cannot.
    XentraClassBuilder<GrabPicker, ModularBehaviour>(image, "", "GrabPicker")
        .Field("items", &GrabPicker::items)
        .Field("grabSurface", &GrabPicker::grabSurface)
        .Field("follower", &GrabPicker::follower)
        .Field("pushSphere", &GrabPicker::pushSphere)
        .Field("heldTouch", &GrabPicker::heldTouch, state)
        .Field("pushBody", &GrabPicker::pushBody, state)
        .Field("grabPoint", &GrabPicker::grabPoint, state)
        .Field("holdTime", &GrabPicker::holdTime, state)
        .Method("Start", &GrabPicker::Start, kXentraMethodPrivate)
        .Method("OnBeginHook", &GrabPicker::OnBeginHook, slot)
        .Method("FixedUpdate", &GrabPicker::PhysicsStep, kXentraMethodPrivate)
        .Method("RegisterTouches", &GrabPicker::RegisterTouches)
        .Method("HandleTouches", &GrabPicker::HandleTouches)
        .Method("HitTest", &GrabPicker::HitTest)
        .Method("Grab", &GrabPicker::Grab)
        .Method("Drag", &GrabPicker::Drag)
        .Method("Release", &GrabPicker::Release);
    XentraClassBuilder<ImpactSoundPlayer, ModularBehaviour>(image, "", "ImpactSoundPlayer")
        .Field("soundSet", &ImpactSoundPlayer::soundSet)
        .Method("PlayImpact", &ImpactSoundPlayer::PlayImpact)
        .Method("SetSoundSet", &ImpactSoundPlayer::SetSoundSet);
    XentraClassBuilder<ImpactForwarder, ModularBehaviour>(image, "", "ImpactForwarder")
        .Field("player", &ImpactForwarder::player)
        .Method("OnCollisionEnter", &ImpactForwarder::OnCollisionEnter, kXentraMethodPrivate);
    XentraClassBuilder<SpinnerModule, BehaviourModule>(image, "", "SpinnerModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("spun", &SpinnerModule::spun)
        .Field("stepAngle", &SpinnerModule::stepAngle)
        .Method("OnUpdateHook", &SpinnerModule::OnUpdateHook, slot)
        .Method("Step", &SpinnerModule::Step);
    XentraClassBuilder<SpinnerHost, ModularBehaviour>(image, "", "SpinnerHost")
        .Field("spinner", &SpinnerHost::spinner)
        .Method("OnBeginHook", &SpinnerHost::OnBeginHook, slot);
    // The spawner is registered ahead of PooledSpawnerInstance, whose builder names it as its
    // base.
    PooledPropSpawner<PooledProp>::RegisterClass(image, "PooledProp");
    XentraClassBuilder<PooledSpawnerInstance, PooledPropSpawner<PooledProp>>(image, "", "PooledSpawnerInstance");
    XentraClassBuilder<EmptyModularBehaviour, ModularBehaviour>(image, "", "EmptyModularBehaviour");
    XentraClassBuilder<MarkerRecord, XentraObject>(image, "", "MarkerRecord", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
}
} // namespace Game
