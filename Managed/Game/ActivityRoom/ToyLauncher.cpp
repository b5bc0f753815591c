/*
 * Moves the character's body and throws the floating toy out on a beat. BeatCue counts time and
 * calls its callbacks; the launcher adds OnCue there, and a cue leads to LaunchNext only when the
 * launcher and the toy are ready. LaunchNext starts effects by setting their timers to 0, and
 * OnUpdateHook plays them: the squash, the slot bumps and, through Tilt, the lean. A timer below 0
 * is idle. The rotation is built anew each frame on the pose kept by the begin hook, so tilts do
 * not add up.
 */
#include "Managed/Game/ActivityRoom/ToyLauncher.h"

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/GrowingHead.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
namespace toy_launcher_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
Vector2 Sample(Vector2Curve* curve, float t) { return Required(curve)->Evaluate(t, 1.0f); }
} // namespace toy_launcher_local
} // namespace

// ---- the beat cue ------------------------------------------------------------------------

void BeatCue::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // An interval of 0 or less switches the cue off; without this test it would fire on each
    // frame.
    if (interval <= 0.0f)
        return;
    timer += toy_launcher_local::Dt();
    if (timer < interval)
        return;
    // The remainder is kept so that the beat does not drift: with an interval of 0.5, a timer at
    // 0.48 and a frame of 0.04 s give 0.52, which fires and leaves 0.02. One update fires at most
    // one beat, so after a long frame the surplus is worked off in the following updates.
    timer -= interval;
    // A handler may remove itself: walk a copy.
    const int32_t count = callbacks ? callbacks.Count() : 0;
    // The index is held below both the starting count and the live count: entries past the
    // starting count wait for the next beat, and a list that shrinks during the walk is not read
    // past its end.
    for (int32_t i = 0; i < count && i < callbacks.Count(); ++i)
        if (EventCallbackDelegate* callback = callbacks.At(i))
            callback->Invoke();
}

void BeatCue::AddCallback(EventCallbackDelegate* callback)
{
    // The list is made with the first callback; until then it is null, which the update and
    // RemoveCallback both allow for.
    if (!callbacks)
        callbacks = NewList<EventCallbackDelegate*>();
    ListAdd(callbacks, callback);
}

void BeatCue::RemoveCallback(EventCallbackDelegate* callback)
{
    if (callbacks)
        ListRemove(callbacks, callback);
}

// ---- the launcher ------------------------------------------------------------------------

void TiltLauncherModule::Ctor()
{
    // -1 marks both effects as idle. A start value of 0 would play the squash and the lean as soon
    // as the character appears.
    squashTimer = leanTimer = -1.0f;
    settleSpeed = 1.0f;
    heldRotation = restRotation = Quaternion::get_identity();
}

void TiltLauncherModule::OnBeginHook()
{
    OwnerComponentModule2<ToyActivity>::OnBeginHook();
    CacheOwnerComponent();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    playArea = Required(content->playArea);
    DraggableToy* extra = playArea->extraToy;
    // The room's extra toy is used only if it exists and is a FloatingToy. Otherwise floatingToy
    // stays null and the toys list empty: OnCue then launches nothing, and LaunchNext returns at
    // once.
    floatingToy = Object::op_Implicit(extra) && xentra_object_isinst(extra, XentraClassBinding<FloatingToy>::klass)
                      ? static_cast<FloatingToy*>(extra)
                      : nullptr;
    launchPuff = content->launchPuff;
    // The curve lengths are read once here; a curve exchanged later would still be cut off at the
    // old length.
    bumpDuration = Required(bumpCurve)->GetDuration();
    squashDuration = Required(squashCurve)->GetDuration();
    leanDuration = Required(leanCurve)->GetDuration();
    settleEndTime = CurveGetEndTime(settleCurve);
    // The tilt and the leans turn the character about the pose it was set
    // up in: a character placed turned in its room keeps facing that way
    // instead of snapping to the world's axes on its first frame.
    restRotation = Required(ownerTransform)->get_rotation();
    toys = NewList<FloatingToy*>();
    if (floatingToy)
    {
        // The toy stays hidden until it is launched.
        floatingToy->get_gameObject()->SetActive(false);
        ListAdd(toys, floatingToy);
    }
    // The handler is bound by name, so the text must match the name under which OnCue is
    // registered below. It is kept in a field because OnTeardownHook needs the same delegate to
    // remove it.
    cueHandler = EventCallbackDelegate::Create(this, "OnCue");
    Required(cueSource)->AddCallback(cueHandler);
}

void TiltLauncherModule::OnTeardownHook()
{
    // The cue source can be destroyed before the launcher, and the handler is null if the begin
    // hook never ran; in both cases there is nothing to remove.
    if (Object::op_Implicit(cueSource) && cueHandler)
        cueSource->RemoveCallback(cueHandler);
    OwnerComponentModule2<ToyActivity>::OnTeardownHook();
}

void TiltLauncherModule::OnCue()
{
    // A beat launches only when launching is on, the delay has run below 0, the play area reports
    // all its toys shown and the floating toy is parked. A beat that fails a test is dropped, not
    // saved up, and the next one asks again.
    if (launching && launchDelay < 0.0f && Required(playArea)->AllShown() && floatingToy && floatingToy->IsParked())
        LaunchNext();
}

// Each call starts the 1.5 s delay again. Only the call with slots also turns launching on;
// without them launching stays as it was and SetLaunching has to turn it on. Slot launches begin
// at index 1, so three slots are used in the order 1, 2, 0.
void TiltLauncherModule::StartLaunching(bool slotsToo)
{
    fromSlots = slotsToo;
    launchDelay = 1.5f;
    if (slotsToo)
    {
        launching = true;
        nextSlot = 1;
    }
}

void TiltLauncherModule::SetLaunching(bool on, bool sendAway)
{
    launching = on;
    // Turning launching off leaves a toy already in flight alone unless sendAway is set; then its
    // touch is released as well.
    if (sendAway && floatingToy)
        floatingToy->ReleaseTouch();
}

void TiltLauncherModule::HideToy()
{
    if (floatingToy)
        floatingToy->get_gameObject()->SetActive(false);
    // Launching is turned off along with the toy, so the next beat does not start a launch with a
    // hidden toy.
    launching = false;
    nextSlot = 0;
}

// The axis is the direction turned a quarter in the ground plane, so the lean runs along the
// direction and not sideways: (0, 0, 1) gives the axis (1, 0, 0). Height is left out. A startTime
// above 0 enters the lean part-way, and a negative one leaves it idle.
void TiltLauncherModule::StartLean(Vector3 direction, float startTime)
{
    leanAxis = Vector3{direction.z, 0.0f, -direction.x};
    leanTimer = startTime;
}

FloatingToy* TiltLauncherModule::CurrentToy() { return toys && toys.Count() > 0 ? toys.At(toyIndex) : nullptr; }

void TiltLauncherModule::LaunchNext()
{
    if (!toys || toys.Count() == 0)
        return;
    // Wraps round the list; with a single toy the index stays 0.
    toyIndex = (toyIndex + 1) % toys.Count();
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    Transform* point = nullptr;
    float speed = 1.0f;
    if (fromSlots && slots && slots.Length() > 0)
    {
        // The modulo is needed although nextSlot is wrapped below: StartLaunching sets it to 1
        // without looking at the number of slots, and with one slot 1 % 1 leads back to index 0.
        LaunchSlot* slot = Required(slots.Data()[nextSlot % slots.Length()]);
        const Vector3 d = Required(slot->launchPoint)->get_position() - ownerTransform->get_position();
        StartLean(d, 0.0f);
        slot->bumpTimer = 0.0f;
        // The third value follows the slot's z offset from the character: 0.5 at an offset of 0 or
        // less, 0.75 at 0.5 and 1 from an offset of 1 upwards. The last one gives each slot its
        // own pitch.
        SoundPlay(library ? library->slotLaunch : nullptr, 0.0f, Mathf::Lerp(0.5f, 1.0f, d.z), PitchFromSemitones(slot->semitones));
        nextSlot = (nextSlot + 1) % static_cast<int32_t>(slots.Length());
        point = slot->launchPoint;
        speed = 3.0f;
    }
    else
    {
        // The default launch squashes the character instead of leaning it, and the toy leaves at
        // speed 1 where a slot gives it 3.
        point = Required(Required(Required(component)->points)->firstPoints)->launchPoint;
        squashTimer = 0.0f;
        SoundPlay(library ? library->defaultLaunch : nullptr, 0.0f, -1.0f, -1.0f);
    }
    if (Object::op_Implicit(launchPuff))
    {
        // The puff stands 0.6 units in front of the launch point, along the way the toy leaves.
        Transform::Of(launchPuff)->set_position(Required(point)->get_position() + point->get_forward() * 0.6f);
        launchPuff->PlayAll();
    }
    Required(CurrentToy())->Launch(Required(point)->get_position(), point->get_forward() * speed);
}

// Returns the turn to put on top of the rest pose: the follow of a held head or the settling after
// it, with a running lean over either. With none of them active it is the identity.
Quaternion TiltLauncherModule::Tilt(float dt)
{
    GrowingHeadModule* head = Required(component)->head;
    const bool held = head && head->HoldsTouch();
    // Acts only on the change. Taking hold stops a settling in progress, and letting go starts one
    // from time 0.
    if (held != headHeld)
    {
        headHeld = held;
        settleTimer = held ? -1.0f : 0.0f;
    }
    Quaternion r = Quaternion::get_identity();
    if (held)
    {
        // The body follows a tenth of the head's rotation, so a head turned by 30 degrees turns
        // the body by about 3. The last value is kept as the pose that settling starts from.
        r = Quaternion::Lerp(Quaternion::get_identity(), Required(head->headTransform)->get_rotation(), 0.1f);
        heldRotation = r;
    }
    else if (settleTimer >= 0.0f)
    {
        settleTimer += dt * settleSpeed;
        // The curve says how much of the held pose is left: 1 is all of it, 0 is upright. The
        // unclamped blend lets a value below 0 swing past upright to the other side, which a
        // clamped one would cut off.
        r = Quaternion::LerpUnclamped(Quaternion::get_identity(), heldRotation,
                                      VelmoEngine::CurveMembers::Evaluate(Required(settleCurve), settleTimer));
        if (settleTimer > settleEndTime)
            settleTimer = -1.0f;
    }
    if (leanTimer >= 0.0f)
    {
        leanTimer += dt;
        // Sampled before the timer is set back to -1, so the last frame still uses a time on the
        // lean's own scale.
        const Vector2 ab = toy_launcher_local::Sample(leanCurve, leanTimer);
        if (leanTimer > leanDuration)
            leanTimer = -1.0f;
        // Multiplied on the left, so the lean acts on the result of holding or settling and its
        // axis is not turned by it.
        r = Quaternion::AngleAxis(ab.x, leanAxis) * Quaternion::AngleAxis(ab.y, Vector3::get_forward()) * r;
    }
    return r;
}

void TiltLauncherModule::OnUpdateHook()
{
    OwnerComponentModule2<ToyActivity>::OnUpdateHook();
    const float dt = toy_launcher_local::Dt();
    // Counts down until it is below 0 and then stays there, which is the value OnCue tests for.
    if (launchDelay >= 0.0f)
        launchDelay -= dt;
    if (squashTimer >= 0.0f)
    {
        squashTimer += dt;
        // squash keeps its last sample after the timer goes idle, so the end of the curve decides
        // the shape the character rests in.
        squash = toy_launcher_local::Sample(squashCurve, squashTimer);
        if (squashTimer > squashDuration)
            squashTimer = -1.0f;
    }
    // The rest pose is applied first and the tilt after it, so the tilt's axes do not turn with
    // the way the character was placed.
    Required(ownerTransform)->set_rotation(Tilt(dt) * restRotation);
    for (uint32_t i = 0; slots && i < slots.Length(); ++i)
    {
        LaunchSlot* slot = slots.Data()[i];
        // Only slots whose bump is running are touched; an empty entry in the array is passed
        // over.
        if (!slot || slot->bumpTimer < 0.0f)
            continue;
        slot->bumpTimer += dt;
        if (slot->bumpTimer > bumpDuration)
            slot->bumpTimer = -1.0f;
        // Starts from plain scale on each frame, so the bump is not added to the previous frame's
        // stretch.
        Vector3 scale{1.0f, 1.0f, 1.0f};
        const Vector2 bump = toy_launcher_local::Sample(bumpCurve, slot->bumpTimer);
        AddSquashStretch(scale, bump.x, bump.y);
        Required(slot->bumpTarget)->set_localScale(scale);
    }
}

// Registers the cue and the slot before the launcher, whose fields refer to both. The slots, the
// cue source, the curves and settleSpeed are left open to be set from outside; timers, cached
// durations and toy references are hidden, since OnBeginHook and the updates fill them at run
// time.
void RegisterToyLauncherClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<BeatCue, ModularBehaviour>(image, "", "BeatCue")
        .Field("interval", &BeatCue::interval)
        .Field("timer", &BeatCue::timer, hidden)
        .Field("callbacks", &BeatCue::callbacks, hidden)
        .Constructor(&BeatCue::Ctor)
        .Method("OnUpdateHook", &BeatCue::OnUpdateHook, slot)
        .Method("AddCallback", &BeatCue::AddCallback)
        .Method("RemoveCallback", &BeatCue::RemoveCallback);
    XentraClassBuilder<LaunchSlot, XentraObject>(image, "", "LaunchSlot", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("launchPoint", &LaunchSlot::launchPoint)
        .Field("bumpTarget", &LaunchSlot::bumpTarget)
        .Field("semitones", &LaunchSlot::semitones)
        .Field("bumpTimer", &LaunchSlot::bumpTimer, hidden)
        .Constructor(&LaunchSlot::Ctor);
    XentraClassBuilder<TiltLauncherModule, OwnerComponentModule2<ToyActivity>>(image, "", "TiltLauncherModule",
                                                                              kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("slots", &TiltLauncherModule::slots)
        .Field("cueSource", &TiltLauncherModule::cueSource)
        .Field("launchPuff", &TiltLauncherModule::launchPuff, hidden)
        .Field("squashCurve", &TiltLauncherModule::squashCurve)
        .Field("squash", &TiltLauncherModule::squash, hidden)
        .Field("squashTimer", &TiltLauncherModule::squashTimer, hidden)
        .Field("squashDuration", &TiltLauncherModule::squashDuration, hidden)
        .Field("bumpCurve", &TiltLauncherModule::bumpCurve)
        .Field("leanCurve", &TiltLauncherModule::leanCurve)
        .Field("bumpDuration", &TiltLauncherModule::bumpDuration, hidden)
        .Field("leanTimer", &TiltLauncherModule::leanTimer, hidden)
        .Field("leanDuration", &TiltLauncherModule::leanDuration, hidden)
        .Field("leanAxis", &TiltLauncherModule::leanAxis, hidden)
        .Field("settleCurve", &TiltLauncherModule::settleCurve)
        .Field("settleEndTime", &TiltLauncherModule::settleEndTime, hidden)
        .Field("settleSpeed", &TiltLauncherModule::settleSpeed)
        .Field("launching", &TiltLauncherModule::launching, hidden)
        .Field("fromSlots", &TiltLauncherModule::fromSlots, hidden)
        .Field("nextSlot", &TiltLauncherModule::nextSlot, hidden)
        .Field("launchDelay", &TiltLauncherModule::launchDelay, hidden)
        .Field("toys", &TiltLauncherModule::toys, hidden)
        .Field("floatingToy", &TiltLauncherModule::floatingToy, hidden)
        .Field("playArea", &TiltLauncherModule::playArea, hidden)
        .Field("toyIndex", &TiltLauncherModule::toyIndex, hidden)
        .Field("heldRotation", &TiltLauncherModule::heldRotation, hidden)
        .Field("headHeld", &TiltLauncherModule::headHeld, hidden)
        .Field("settleTimer", &TiltLauncherModule::settleTimer, hidden)
        .Field("restRotation", &TiltLauncherModule::restRotation, hidden)
        .Field("cueHandler", &TiltLauncherModule::cueHandler, hidden)
        .Constructor(&TiltLauncherModule::Ctor)
        .Method("OnBeginHook", &TiltLauncherModule::OnBeginHook, slot)
        .Method("OnTeardownHook", &TiltLauncherModule::OnTeardownHook, slot)
        .Method("OnUpdateHook", &TiltLauncherModule::OnUpdateHook, slot)
        .Method("OnCue", &TiltLauncherModule::OnCue)
        .Method("StartLaunching", &TiltLauncherModule::StartLaunching)
        .Method("SetLaunching", &TiltLauncherModule::SetLaunching)
        .Method("HideToy", &TiltLauncherModule::HideToy)
        .Method("StartLean", &TiltLauncherModule::StartLean)
        .Method("CurrentToy", &TiltLauncherModule::CurrentToy)
        .Method("LaunchNext", &TiltLauncherModule::LaunchNext);
}
} // namespace Game
