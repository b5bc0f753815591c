/*
 * Runs two steps of the toy activity and the particle notifier that feeds the first. The arrival
 * step waits until an item has spent long enough at the character's head, eases the head's
 * response up and leaves the head at stage 2. The launch step times itself by that head stage,
 * throws items from the landing tray and ends once none is left to throw. In both, state 1 is the
 * running part and state 2 the finish, and the head and the tilt launcher are reached through the
 * shared activity.
 */
#include "Managed/Game/ActivityRoom/ToyStateModules.h"

#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/GrowingHead.h"
#include "Managed/Game/ActivityRoom/HandHeldItems.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ToyLauncher.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The trigger list that holds the particles that entered a collider.
constexpr int32_t kTriggerEnter = 2;
// The head's answer while the item waits over it.
constexpr float kPeekShare = 0.7f, kTremble = 0.05f, kTremblePeriod = 0.5f;

namespace toy_state_modules_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace toy_state_modules_local

// Takes a pointer to a library field rather than a sound, so callers need not have the library at
// hand. With no library, SoundPlay is handed null.
void PlayRole(OneShotSoundAsset* LevelSoundLibrary::*role, float pan = 0.0f, float pitch = -1.0f)
{
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->*role : nullptr, pan, -1.0f, pitch);
}

namespace toy_state_modules_local
{
// Fetched through the activity on each call instead of being cached, so a replaced head or
// launcher is picked up at once.
GrowingHeadModule* HeadOf(ToyActivity* character) { return Required(Required(character)->head); }
TiltLauncherModule* TiltOf(ToyActivity* character) { return Required(Required(character)->tilt); }
} // namespace toy_state_modules_local

// Brings the head out up to the given stage.
void GrowHeadTo(GrowingHeadModule* head, int32_t stage)
{
    // Does nothing when the head is already at or past the stage, so it can be called every frame.
    // It never takes the head back, and it relies on NextStage raising the stage to come to an
    // end.
    while (head->stage < stage)
        head->NextStage();
}
} // namespace

// ---- the item arrival ----------------------------------------------------------------------

void ItemArrivalStateModule::OnEnterState1()
{
    ToyActivityStep::OnEnterState1();
    PlayRole(&LevelSoundLibrary::arrivalEnter);
    toy_state_modules_local::HeadOf(activity)->ResetResponse();
    easeTime = waitTime = 0.0f;
    arrivalSoundPlayed = false;
}

// True while the current toy floats, responds by more than 0.1 and passes IsBelowAnchor for the
// head's position. The tests run in this order, so a missing toy is caught before it is used and
// the head's transform is needed only for a responding toy.
bool ItemArrivalStateModule::ItemArrived()
{
    FloatingToy* toy = toy_state_modules_local::TiltOf(activity)->CurrentToy();
    return toy_state_modules_local::Alive(toy) && toy->IsRespondingWhileFloating() &&
           toy->IsBelowAnchor(Required(toy_state_modules_local::HeadOf(activity)->headTransform)->get_position());
}

// Runs in two phases. First waitTime gathers the frames in which the item is at the head; past 1
// second, easeTime runs for another second whether or not the item stays, and then the step moves
// to state 2.
void ItemArrivalStateModule::OnUpdateState1()
{
    GrowingHeadModule* head = toy_state_modules_local::HeadOf(activity);
    if (marked)
    {
        // Cleared before Trigger, so one mark is used up once. Trigger sets done, which skips the
        // arrival test and its sound for this frame.
        marked = false;
        Trigger();
    }
    if (!done && ItemArrived())
    {
        // The item may come and go several times during the wait; the flag limits the sound to
        // once per entry into state 1.
        if (!arrivalSoundPlayed)
            PlayRole(&LevelSoundLibrary::arrivalItem);
        arrivalSoundPlayed = true;
        done = true;
    }
    if (waitTime > 1.0f)
    {
        easeTime += toy_state_modules_local::Dt();
        // The response climbs from 0.7 to 1: at an easeTime of 0.5 it is 0.85.
        head->SetResponse(Mathf::Lerp(kPeekShare, 1.0f, easeTime), kTremble, kTremblePeriod);
        if (easeTime > 1.0f)
            SetState(2);
    }
    else if (done)
    {
        // Dropping done each frame makes the item prove its presence again on the next one. The
        // wait therefore pauses while the item is away and resumes without starting over: at 0.02
        // seconds a frame, about fifty such frames fill it, in a row or not.
        done = false;
        waitTime += toy_state_modules_local::Dt();
        head->SetResponse(kPeekShare, kTremble, kTremblePeriod);
        GrowHeadTo(head, 1);
    }
}

void ItemArrivalStateModule::OnEnterState2()
{
    ToyActivityStep::OnEnterState2();
    // Done or ended from outside, the head stands out for the feeding.
    GrowingHeadModule* head = toy_state_modules_local::HeadOf(activity);
    head->ResetResponse();
    // Stage 2 is also the lowest stage at which the launch step lets its timer run.
    GrowHeadTo(head, 2);
}

// The arrival brought about by a mark rather than by the toy's position. It does nothing if done
// is already set, so the launcher's toyIndex is not put back to 0 twice for one arrival.
void ItemArrivalStateModule::Trigger()
{
    if (done)
        return;
    done = true;
    toy_state_modules_local::HeadOf(activity)->ResetResponse();
    toy_state_modules_local::TiltOf(activity)->toyIndex = 0;
    PlayRole(&LevelSoundLibrary::arrivalTrigger);
}

// ---- the timed launch ----------------------------------------------------------------------

void TimedLaunchStateModule::OnBeginHook()
{
    ToyActivityStep::OnBeginHook();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    ItemTray* tray = content->landingTray;
    // The tray may be of another class, so it is checked before the cast. With null here the step
    // still runs, but Launch counts no items and ends it.
    contentHelper = toy_state_modules_local::Alive(tray) && xentra_object_isinst(tray, XentraClassBinding<HandHeldItemTray>::klass) ? static_cast<HandHeldItemTray*>(tray)
                                                                                                          : nullptr;
    if (!contentHelper)
        VelmoEngine::Debug::LogError("TimedLaunchStateModule: the room's landing tray holds no hand-held items; nothing is thrown", Required(owner));
    playArea = content->playArea;
    effectObject = content->creatureTrio;
}

void TimedLaunchStateModule::OnUpdateState1()
{
    // Comes before the early return below, so the toy's comings and goings are followed at low
    // head stages too.
    CountRelaunches();
    const float charge = static_cast<float>(toy_state_modules_local::HeadOf(activity)->stage);
    // Below stage 2 the timer is held at 0, so a head that drops back has to wait the full time
    // again.
    if (charge < 2.0f)
    {
        timer = 0.0f;
        return;
    }
    timer += toy_state_modules_local::Dt();
    // The stage is a whole number, so above 4.5 means 5 or more. With a duration of 10, stage 5
    // launches just after 1 second, while stages 2 to 4 wait for 10.
    if ((timer > 0.1f * duration && charge > 4.5f) || timer > duration)
        Launch();
}

// Without a finger on the head, one launch ends the step, with or without an item. With a finger,
// each launch throws one item and the step goes on until the last.
void TimedLaunchStateModule::Launch()
{
    GrowingHeadModule* head = toy_state_modules_local::HeadOf(activity);
    TiltLauncherModule* tilt = toy_state_modules_local::TiltOf(activity);
    // Counted before Fire, so further down a count of 1 means that the item just thrown was the
    // last.
    const int32_t remaining = contentHelper ? contentHelper->CountInHand() : 0;
    if (!head->HoldsTouch())
    {
        if (remaining > 0)
        {
            contentHelper->Fire(1);
            PlayRole(&LevelSoundLibrary::timedLaunch);
            tilt->StartLean(Vector3{1.0f, 0.0f, 0.0f}, 0.0f);
        }
        // With nothing left in the head's hands there is nothing to wait
        // for: the step ends instead of waiting for ever.
        SetState(2);
        return;
    }
    const Vector3 p = TouchToWorldPointAtZ(head->heldTouch, 0.0f);
    // This vector is at right angles to the touch's direction in the xz plane, as their dot
    // product is zero. A touch at x 3, z 0 gives 3 along z, and one at x -3 gives the opposite
    // lean.
    tilt->StartLean(Vector3{-p.z, 0.0f, p.x}, 0.25f);
    // A finger on the head takes the launch: each one throws the next item
    // home to its creature, and the launch is armed again while one is left.
    if (remaining > 0)
    {
        contentHelper->Fire(1);
        PlayRole(&LevelSoundLibrary::timedLaunch);
    }
    // Zeroing the timer arms the next launch: with three items, the first two launches come
    // through here and the third ends the step.
    if (remaining > 1)
        timer = 0.0f;
    else
    {
        SetState(2);
        // Set after SetState because OnEnterState2 clears it. While it is set, Stop throws no
        // further item.
        launched = true;
    }
}

// Counts each change of the toy from parked to flying, comparing this frame with the last. An
// inactive toy counts as parked, so switching it on can count as a relaunch as well.
void TimedLaunchStateModule::CountRelaunches()
{
    FloatingToy* toy = toy_state_modules_local::TiltOf(activity)->CurrentToy();
    if (!toy_state_modules_local::Alive(toy))
        return;
    const bool parked = toy->IsParked() || !toy->get_gameObject()->get_activeSelf();
    if (toyWasParked && !parked)
    {
        const float pan = -Transform::Of(toy)->get_forward().x;
        // Each relaunch sounds two semitones above the one before: 0, 2, 4 and so on. The count
        // goes up after the sounds, so the first plays at the base pitch.
        const float pitch = PitchFromSemitones(2 * launchCount);
        PlayRole(&LevelSoundLibrary::timedLaunch, pan, pitch);
        PlayRole(&LevelSoundLibrary::timedLaunchEcho, pan, pitch);
        ++launchCount;
    }
    toyWasParked = parked;
}

void TimedLaunchStateModule::OnEnterState2()
{
    ToyActivityStep::OnEnterState2();
    Required(playArea)->PopBoth();
    Required(effectObject)->SetAllActive(true);
    launched = false;
    // Brings the rising pitch back to its base for the next round.
    launchCount = 0;
}

// Throws one item if the step has not finished its launches, so that ending the activity early
// still sends one off.
void TimedLaunchStateModule::Stop()
{
    if (!launched && contentHelper)
        contentHelper->Fire(1);
}

void TimedLaunchStateModule::OnActivityEnded()
{
    ToyActivityStep::OnActivityEnded();
    // In state 2 the launch is already over, so only a step cut short while running throws its
    // item here.
    if (state == 1)
        Stop();
}

// ---- the item trigger ----------------------------------------------------------------------

void ItemTriggerNotifier::Ctor()
{
    // Made once and handed to each trigger query, which saves a new list per call.
    enteredParticles = NewList<VelmoEngine::ParticleSystem::Particle>();
    ModularBehaviour::Ctor();
}

void ItemTriggerNotifier::SetUp()
{
    character = ActivityRoomContentRequire()->handRig;
    VelmoEngine::Collider* collider =
        toy_state_modules_local::Alive(character) ? VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(character)) : nullptr;
    if (!toy_state_modules_local::Alive(particles) || !toy_state_modules_local::Alive(collider))
    {
        VelmoEngine::Debug::LogError("ItemTriggerNotifier: it needs its particles and the character's collider", this);
        return;
    }
    // Puts the character's collider in slot 0 of the particles' trigger module, replacing what was
    // there. The particles are then tested against this character, which is looked up at run time.
    particles->get_trigger().SetCollider(0, collider);
}

void ItemTriggerNotifier::OnParticleTrigger()
{
    if (!toy_state_modules_local::Alive(particles) || !toy_state_modules_local::Alive(character))
        return;
    // Asks only for particles that have just entered the collider; those that stay inside or leave
    // do not mark the arrival. The count is all that matters here, so several at once still give
    // one mark.
    const int32_t n = VelmoEngine::ParticlePhysicsExtensions::ParticleSystemGetTriggerParticles(particles, kTriggerEnter, enteredParticles);
    if (n > 0 && character->itemArrivalStep)
        character->itemArrivalStep->MarkDone();
}

void RegisterToyStateModuleClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    using A = ItemArrivalStateModule;
    XentraClassBuilder<A, ToyActivityStep>(image, "", "ItemArrivalStateModule", serializable)
        .Field("easeTime", &A::easeTime, hidden)
        .Field("waitTime", &A::waitTime, hidden)
        .Field("marked", &A::marked, hidden)
        .Field("done", &A::done, hidden)
        .Field("arrivalSoundPlayed", &A::arrivalSoundPlayed, hidden)
        .Method("OnEnterState1", &A::OnEnterState1, slot)
        .Method("OnUpdateState1", &A::OnUpdateState1, slot)
        .Method("OnEnterState2", &A::OnEnterState2, slot)
        .Method("MarkDone", &A::MarkDone)
        .Method("Trigger", &A::Trigger)
        .Method("ItemArrived", &A::ItemArrived);
    using T = TimedLaunchStateModule;
    // duration is the one field open to serialization. The references are found again in
    // OnBeginHook, and the rest is running state.
    XentraClassBuilder<T, ToyActivityStep>(image, "", "TimedLaunchStateModule", serializable)
        .Field("contentHelper", &T::contentHelper, hidden)
        .Field("playArea", &T::playArea, hidden)
        .Field("effectObject", &T::effectObject, hidden)
        .Field("launched", &T::launched, hidden)
        .Field("timer", &T::timer, hidden)
        .Field("duration", &T::duration)
        .Field("launchCount", &T::launchCount, hidden)
        .Field("toyWasParked", &T::toyWasParked, hidden)
        .Constructor(&T::Ctor)
        .Method("OnBeginHook", &T::OnBeginHook, slot)
        .Method("OnUpdateState1", &T::OnUpdateState1, slot)
        .Method("OnEnterState2", &T::OnEnterState2, slot)
        .Method("OnActivityEnded", &T::OnActivityEnded, slot)
        .Method("Progress", &T::Progress)
        .Method("Stop", &T::Stop);
    XentraClassBuilder<ItemTriggerNotifier, ModularBehaviour>(image, "", "ItemTriggerNotifier")
        .Field("particles", &ItemTriggerNotifier::particles)
        .Field("character", &ItemTriggerNotifier::character, hidden)
        .Field("enteredParticles", &ItemTriggerNotifier::enteredParticles, hidden)
        .Constructor(&ItemTriggerNotifier::Ctor)
        .Method("OnDeferredStartHook", &ItemTriggerNotifier::OnDeferredStartHook, slot)
        .Method("SetUp", &ItemTriggerNotifier::SetUp)
        .Method("OnParticleTrigger", &ItemTriggerNotifier::OnParticleTrigger);
}
} // namespace Game
