/*
 * Turns the creature's situation into animator parameters and reads the animator's state back to
 * decide what may be played next. Attaching caches the creature component and beginning finds the
 * animator and the hashes, both of which the updates and the play methods depend on. Each update
 * writes the inputs first, then derives performing and blocked from the current and next states,
 * and those flags steer the reactions and pokes that other code asks for. Reactions can also leave
 * a delayed end trigger, which later updates count down.
 */
#include "Managed/Game/MixingRoom/CreatureAnimatorModule.h"

#include <cmath>
#include <limits>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/MixingRoom/BalloonPool.h"
#include "Managed/Game/MixingRoom/CreatureLook.h"
#include "Managed/Game/MixingRoom/CreatureMaker.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/Game/MixingRoom/MixCreature.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/ValueSource.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Animator;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;

namespace
{
// Compared with the probe's world height; exactly 1.5 does not yet count as high.
constexpr float kHighAbove = 1.5f;
// In seconds, as it is counted down with the frame's delta time.
constexpr float kEndDelay = 0.6f;
// Marks the absence of a value in PickKeyed. Zero could not serve, being an ordinary reaction or
// mood number.
constexpr int32_t kNoValue = std::numeric_limits<int32_t>::min();

int32_t Hash(const char* name) { return Animator::StringToHash(xentra_string_new(name)); }
} // namespace

// Both timers start above their thresholds, so if the first update finds the creature in an idle
// state, that state's timer fires at once: 5 plus the frame time is more than 3. The timer of a
// state it is not in drops to zero in the same update.
void CreatureAnimatorModule::Ctor()
{
    idleTimerB = 5.0f;
    idleThresholdB = 3.0f;
    idleTimerA = 5.0f;
    idleThresholdA = 3.0f;
}

void CreatureAnimatorModule::OnBeginHook()
{
    OwnerComponentModule<MixCreature>::OnBeginHook();
    // The search starts at the owner's object and takes in its children, so the animator may sit
    // on a nested model.
    animator = VelmoEngine::Generic::GetComponentInChildren<Animator>(Required(owner)->get_gameObject());
    ReadHashes();
}

// Has to run before the first update: until then every id is 0 and parameter writes and state
// comparisons would use that. The first five are states and the last two tags; the rest are
// parameters.
void CreatureAnimatorModule::ReadHashes()
{
    namespace A = Mix::Anim;
    idleBState = Hash(A::kIdleBState);
    idleAState = Hash(A::kIdleAState);
    restState = Hash(A::kRestState);
    blockingStateA = Hash(A::kBlockingStateA);
    blockingStateB = Hash(A::kBlockingStateB);
    highParam = Hash(A::kHigh);
    homeParam = Hash(A::kHome);
    extraSpotParam = Hash(A::kAtExtraSpot);
    gazingParam = Hash(A::kGazing);
    queueCountParam = Hash(A::kQueueCount);
    touchedParam = Hash(A::kTouched);
    touchPatternParam = Hash(A::kTouchPattern);
    touchParam = Hash(A::kTouch);
    performingParam = Hash(A::kPerforming);
    idleAParam = Hash(A::kIdleA);
    idleBParam = Hash(A::kIdleB);
    reactionStartParam = Hash(A::kReactionStart);
    reactionEndParam = Hash(A::kReactionEnd);
    reactionParam = Hash(A::kReaction);
    reactionVariantParam = Hash(A::kReactionVariant);
    gestureParam = Hash(A::kGesture);
    gestureTriggerParam = Hash(A::kGestureTrigger);
    integerAParam = Hash(A::kIntegerA);
    integerBParam = Hash(A::kIntegerB);
    busyParam = Hash(A::kBusy);
    calmTag = Hash(A::kCalmTag);
    gestureTag = Hash(A::kGestureTag);
}

void CreatureAnimatorModule::UpdateAnimator()
{
    MixCreature* creature = Required(component);
    // The checks on component and animator here also cover UpdateTouches, UpdateStates and
    // UpdateIdleTimers, which use the animator without testing it again.
    Animator* a = Required(animator);
    const bool kind3 = Required(creature->walk)->IsAtSpotKind(3);
    const bool high = Required(heightProbe)->get_position().y > kHighAbove;
    // True only when the room view is at index 0 and no change of view is under way.
    const bool home = RoomViewChangeState() == 0 && RoomViewIndex() == 0;
    a->SetBoolID(highParam, high);
    a->SetBoolID(homeParam, home);
    a->SetBoolID(extraSpotParam, kind3);
    a->SetBoolID(gazingParam, Required(creature->gaze)->get_IsLooking());
    // Outside the mixing room no maker feeds the creature: nothing queued.
    MixRoomContent* room = MixRoomView();
    a->SetIntegerID(queueCountParam, Object::op_Implicit(room) ? Required(room->creatureMaker)->get_QueueCount() : 0);
    UpdateTouches(kind3);
    // Runs before the countdown below and refreshes performing, which PlayRecipeReaction and
    // PlayPoke read between updates.
    UpdateStates();
    // The end trigger that PlayRecipeReaction put off. With frames of 0.25 seconds, 0.6 goes to
    // 0.35, 0.10 and -0.15, so it fires on the third frame; clearing the flag makes it fire once.
    if (endPending)
    {
        endTimer -= Time::get_deltaTime();
        if (endTimer < 0.0f)
        {
            a->SetTriggerID(reactionEndParam);
            endPending = false;
        }
    }
}

// Groups touches into series. A series ends when the last touch is TapTime old or the creature
// stands at spot kind 3; the first touch of a series only chooses the pattern, and later ones also
// set the touch trigger.
void CreatureAnimatorModule::UpdateTouches(bool kind3)
{
    Animator* a = animator;
    const float t = Required(Required(component)->touch)->GetLastTouchTime();
    bool recent = true;
    // This block comes before the new touch is counted, so a touch after a pause starts again at 1
    // instead of extending the old series.
    if (kind3 || !(Time::get_time() - t < TouchRecord::TapTime))
    {
        // Withdraws a touch trigger the animator has not used yet, so it cannot start a touch
        // response after the series is over.
        if (touchCount >= 1)
            a->ResetTriggerID(touchParam);
        recent = false;
        touchCount = 0;
    }
    // An exact comparison is right here, because lastTouchSeen is a stored copy of the same value
    // and any difference means another touch. Several touches between two updates count as one.
    if (t != lastTouchSeen)
    {
        touchCount += 1;
        lastTouchSeen = t;
        if (touchCount < 2)
        {
            // Flipping the parity makes successive series begin with opposite patterns.
            touchParity = 1 - touchParity;
            a->ResetTriggerID(touchParam);
        }
        else
            a->SetTriggerID(touchParam);
    }
    a->SetBoolID(touchedParam, recent);
    // The pattern alternates with each touch. With parity 1, counts 1, 2 and 3 give 0, 1 and 0;
    // with parity 0 they give 1, 0 and 1. From the 21st touch of a series on it stays at 2.
    a->SetIntegerID(touchPatternParam, touchCount > 20 ? 2 : (touchCount + touchParity) % 2);
}

void CreatureAnimatorModule::UpdateStates()
{
    Animator* a = animator;
    VelmoEngine::AnimatorStateInfo current = a->GetCurrentAnimatorStateInfo(0);
    VelmoEngine::AnimatorStateInfo next = a->GetNextAnimatorStateInfo(0);
    const int32_t cur = current.get_nameID();
    const int32_t tag = current.get_tagHash();
    const int32_t nxt = next.get_nameID();
    // The next state counts too, so the creature is blocked from the start of a transition into a
    // blocking state, not only on arrival.
    blocked = cur == blockingStateA || cur == blockingStateB || nxt == blockingStateA || nxt == blockingStateB;
    // Defined by exclusion: a state counts as performing unless it is idle, rest or tagged calm or
    // gesture, and blocked must already be known. A new quiet state in the animator therefore
    // needs one of these tags, or it will hold back pokes and reaction starts.
    performing = cur != idleBState && cur != idleAState && cur != restState && !blocked && tag != calmTag && tag != gestureTag;
    a->SetBoolID(performingParam, performing);
    UpdateIdleTimers(cur);
}

// Each timer runs only while its own state is current and returns to zero elsewhere, so only
// unbroken time in the state counts.
void CreatureAnimatorModule::UpdateIdleTimers(int32_t current)
{
    Animator* a = animator;
    const float dt = Time::get_deltaTime();
    if (current == idleAState)
    {
        idleTimerA += dt;
        if (idleTimerA > idleThresholdA)
        {
            idleTimerA = 0.0f;
            // A fresh threshold after each firing keeps the idle variations from falling into a
            // fixed rhythm.
            idleThresholdA = VelmoEngine::Random::Range(3.0f, 5.0f);
            a->SetTriggerID(idleAParam);
        }
    }
    else
        idleTimerA = 0.0f;
    if (current == idleBState)
    {
        idleTimerB += dt;
        if (idleTimerB > idleThresholdB)
        {
            idleTimerB = 0.0f;
            idleThresholdB = VelmoEngine::Random::Range(10.0f, 20.0f);
            // On mood layer 2 the timer still restarts and draws a new threshold, but no trigger
            // is set.
            if (moodLayer != 2)
                a->SetTriggerID(idleBParam);
        }
    }
    else
        idleTimerB = 0.0f;
}

// Switches objects on when the probe's local z reaches the threshold, the threshold itself
// included: at a threshold of 2, a z of 2 is on and 1.9 is off. A null array is simply nothing to
// do.
void CreatureAnimatorModule::UpdateDepthToggles()
{
    for (uint32_t i = 0; depthToggles && i < depthToggles.Length(); ++i)
    {
        DepthToggle* toggle = Required(depthToggles.At(static_cast<int32_t>(i)));
        const bool d = Required(toggle->probe)->get_localPosition().z >= toggle->threshold;
        // SetActive is called only on a change. State starts as true, so a target is taken to be
        // active until the probe is first found below its threshold.
        if (d == toggle->state)
            continue;
        toggle->state = d;
        Required(toggle->target)->get_gameObject()->SetActive(d);
    }
}

// Looks for the key first and falls back to a random entry, so an unknown key still gives a value.
// Both ways round the source's result to the nearest integer.
int32_t CreatureAnimatorModule::PickKeyed(XentraListRef<KeyedValue*> entries, int32_t key, SeededRandom* random)
{
    int32_t value = kNoValue;
    bool found = false;
    for (int32_t i = 0; entries && i < entries.Count(); ++i)
    {
        KeyedValue* entry = Required(entries.At(i));
        if (entry->key != key)
            continue;
        value = Mathf::RoundToInt(ValueSource::Evaluate(entry->source, random, 0.0f));
        found = true;
        break;
    }
    // A matching entry whose value equals the marker is treated like a missing key and goes on to
    // the draw.
    if (found && value != kNoValue)
        return value;
    if (!entries)
        RaiseNullReference();
    const int32_t count = entries.Count();
    // A draw of 0.7 over 4 entries gives 2.8, so index 2.
    const int32_t index = static_cast<int32_t>(std::floor(Required(random)->NextDouble() * count));
    // An empty table has no entry to draw: the index error of its first
    // entry, as for the gestures, never a silent no-value reaction.
    if (index < 0 || index >= count)
        RaiseIndexOutOfRange();
    return Mathf::RoundToInt(ValueSource::Evaluate(Required(entries.At(index))->source, random, 0.0f));
}

// Works back from a value to its entry. Both ends of a range count, so 2 to 5 accepts 2 and 5.
// Entries with no source or of another kind are passed over, and where ranges overlap the earlier
// entry wins.
KeyedValue* CreatureAnimatorModule::FindAccepting(XentraListRef<KeyedValue*> entries, int32_t value)
{
    for (int32_t i = 0; entries && i < entries.Count(); ++i)
    {
        KeyedValue* entry = Required(entries.At(i));
        ValueSource* s = entry->source;
        if (!s)
            continue;
        if (s->kind == ValueSource::kRange && s->minimum <= static_cast<float>(value) && static_cast<float>(value) <= s->maximum)
            return entry;
        if (s->kind == ValueSource::kInteger && s->intValue == value)
            return entry;
    }
    return nullptr;
}

// Chooses a reaction and a mood for the layer, shows the mood through the animator's layer
// weights, then starts the reaction and ends it now or later. The reaction is drawn before the
// mood from the same generator, so swapping them would change the outcome for a given seed.
void CreatureAnimatorModule::PlayRecipeReaction(ReactionLayer* layer, SeededRandom* random)
{
    Animator* a = Required(animator);
    Required(layer);
    const bool busy = a->GetBoolID(busyParam);
    // Clears triggers left from an earlier call, so an old start, end or idle request cannot act
    // on the new reaction.
    a->ResetTriggerID(reactionStartParam);
    a->ResetTriggerID(reactionEndParam);
    a->ResetTriggerID(idleAParam);
    // While busy, the reaction number already in the animator stays; the mood and the variant
    // below are still updated.
    if (!busy)
        SetReaction(PickKeyed(reactions, layer->reactionKey, random));
    const int32_t mood = PickKeyed(moods, layer->moodKey, random);
    // PickKeyed may have drawn an entry with another key, so the layer follows the entry that
    // accepts the value, not moodKey. If none accepts it, the weights stay as they are.
    if (KeyedValue* entry = FindAccepting(moods, mood))
    {
        moodLayer = LayerForMood(entry->key);
        const int32_t layers = a->get_layerCount();
        // Layer 0 is left alone. With moodLayer 2 and three layers, layer 1 gets 0 and layer 2
        // gets 1, so two moods never blend.
        for (int32_t i = 1; i < layers; ++i)
            a->SetLayerWeight(i, i == moodLayer ? 1.0f : 0.0f);
    }
    SetReactionVariant(mood);
    if (!busy && !performing)
        a->SetTriggerID(reactionStartParam);
    // During a performance the end is put off by kEndDelay, and another call restarts the delay.
    // Otherwise the end trigger is set at once and any pending one is dropped.
    if (performing)
    {
        endTimer = kEndDelay;
        endPending = true;
    }
    else
    {
        a->SetTriggerID(reactionEndParam);
        endPending = false;
    }
}

int32_t CreatureAnimatorModule::GestureNumber(GestureEntry* entry)
{
    return VelmoEngine::SaturatingToInt32(std::trunc(ValueSource::Evaluate(Required(entry)->source, nullptr, 0.0f)));
}

void CreatureAnimatorModule::PlayRandomGesture(float probability)
{
    const float r = VelmoEngine::Random::Range(0.0f, 1.0f);
    // With a probability of 0.3, a draw of 0.45 plays nothing and one of 0.2 goes on.
    if (r > probability)
        return;
    const int32_t count = gestures ? static_cast<int32_t>(gestures.Length()) : 0;
    const int32_t pick = VelmoEngine::Random::RangeInt(0, count);
    // An empty gesture list is the index error of its first element.
    if (pick < 0 || pick >= count)
        RaiseIndexOutOfRange();
    // The number is written before the trigger, so the animator has the new gesture when it
    // reacts.
    SetGesture(GestureNumber(gestures.At(pick)));
    Required(animator)->SetTriggerID(gestureTriggerParam);
}

// A poke borrows the idle B trigger. Unlike the idle timer it ignores the mood layer, and it does
// nothing during a performance.
void CreatureAnimatorModule::PlayPoke()
{
    if (!performing)
        Required(animator)->SetTriggerID(idleBParam);
}

// Keys other than 0 and 1 keep the present layer.
int32_t CreatureAnimatorModule::LayerForMood(int32_t key)
{
    if (key == 0)
        return 1;
    if (key == 1)
        return 2;
    return moodLayer;
}

void CreatureAnimatorModule::SetReaction(int32_t v) { Required(animator)->SetIntegerID(reactionParam, v); }
void CreatureAnimatorModule::SetReactionVariant(int32_t v) { Required(animator)->SetIntegerID(reactionVariantParam, v); }
void CreatureAnimatorModule::SetGesture(int32_t v) { Required(animator)->SetIntegerID(gestureParam, v); }
void CreatureAnimatorModule::SetIntegerA(int32_t v) { Required(animator)->SetIntegerID(integerAParam, v); }
void CreatureAnimatorModule::SetIntegerB(int32_t v) { Required(animator)->SetIntegerID(integerBParam, v); }

void RegisterCreatureAnimatorModuleClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<KeyedValue, XentraObject>(image, "", "KeyedValue", serializable)
        .Field("key", &KeyedValue::key)
        .Field("source", &KeyedValue::source);
    XentraClassBuilder<GestureEntry, XentraObject>(image, "", "GestureEntry", serializable).Field("source", &GestureEntry::source);
    XentraClassBuilder<DepthToggle, XentraObject>(image, "", "DepthToggle", serializable)
        .Field("probe", &DepthToggle::probe)
        .Field("target", &DepthToggle::target)
        .Field("threshold", &DepthToggle::threshold)
        .Field("state", &DepthToggle::state)
        .Constructor(&DepthToggle::Ctor);
    using T = CreatureAnimatorModule;
    // Binding the temporary builder to a reference keeps it alive to the end of the function, so
    // the loop and the later calls can go on using it.
    auto&& b = XentraClassBuilder<T, OwnerComponentModule<MixCreature> >(image, "", "CreatureAnimatorModule", serializable);
    b.Field("animator", &T::animator, runtime)
        .Field("heightProbe", &T::heightProbe)
        .Field("reactions", &T::reactions)
        .Field("moods", &T::moods)
        .Field("gestures", &T::gestures)
        .Field("depthToggles", &T::depthToggles);
    // Paired by position with hashNames, and the loop takes its length from this array. A new hash
    // needs its entry at the same place in both, or fields are registered under wrong names.
    int32_t T::*hashes[] = {&T::idleBState, &T::idleAState, &T::restState, &T::blockingStateA, &T::blockingStateB,
                            &T::highParam, &T::homeParam, &T::extraSpotParam, &T::gazingParam, &T::queueCountParam,
                            &T::touchedParam, &T::touchPatternParam, &T::touchParam, &T::performingParam, &T::idleAParam,
                            &T::idleBParam, &T::reactionStartParam, &T::reactionEndParam, &T::reactionParam,
                            &T::reactionVariantParam, &T::gestureParam, &T::gestureTriggerParam, &T::integerAParam,
                            &T::integerBParam, &T::busyParam, &T::calmTag, &T::gestureTag};
    const char* hashNames[] = {"idleBState", "idleAState", "restState", "blockingStateA", "blockingStateB", "highParam",
                               "homeParam", "extraSpotParam", "gazingParam", "queueCountParam", "touchedParam",
                               "touchPatternParam", "touchParam", "performingParam", "idleAParam", "idleBParam",
                               "reactionStartParam", "reactionEndParam", "reactionParam", "reactionVariantParam",
                               "gestureParam", "gestureTriggerParam", "integerAParam", "integerBParam", "busyParam",
                               "calmTag", "gestureTag"};
    for (size_t i = 0; i < sizeof hashes / sizeof hashes[0]; ++i)
        b.Field(hashNames[i], hashes[i], runtime);
    // Runtime state, kept out of the saved data. The private update steps and the static pickers
    // are not registered, so they can be called from C++ only.
    b.Field("performing", &T::performing, runtime)
        .Field("blocked", &T::blocked, runtime)
        .Field("endPending", &T::endPending, runtime)
        .Field("endTimer", &T::endTimer, runtime)
        .Field("idleTimerB", &T::idleTimerB, runtime)
        .Field("idleThresholdB", &T::idleThresholdB, runtime)
        .Field("idleTimerA", &T::idleTimerA, runtime)
        .Field("idleThresholdA", &T::idleThresholdA, runtime)
        .Field("touchCount", &T::touchCount, runtime)
        .Field("lastTouchSeen", &T::lastTouchSeen, runtime)
        .Field("touchParity", &T::touchParity, runtime)
        .Field("moodLayer", &T::moodLayer, runtime)
        .Constructor(&T::Ctor)
        .Method("OnAttachHook", &T::OnAttachHook, slot)
        .Method("OnBeginHook", &T::OnBeginHook, slot)
        .Method("OnUpdateHook", &T::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &T::OnUpdate2Hook, slot)
        .Method("ReadHashes", &T::ReadHashes)
        .Method("UpdateAnimator", &T::UpdateAnimator)
        .Method("UpdateDepthToggles", &T::UpdateDepthToggles)
        .Method("PlayRecipeReaction", &T::PlayRecipeReaction)
        .Method("PlayRandomGesture", &T::PlayRandomGesture)
        .Method("PlayPoke", &T::PlayPoke)
        .Method("IsIdle", &T::IsIdle)
        .Method("IsBusy", &T::IsBusy)
        .Method("LayerForMood", &T::LayerForMood)
        .Method("SetReaction", &T::SetReaction)
        .Method("SetReactionVariant", &T::SetReactionVariant)
        .Method("SetGesture", &T::SetGesture)
        .Method("SetIntegerA", &T::SetIntegerA)
        .Method("SetIntegerB", &T::SetIntegerB);
}
} // namespace Game
