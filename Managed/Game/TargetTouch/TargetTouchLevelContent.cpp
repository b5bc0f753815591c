/*
 * Runs the level as a state machine stepped once per update, with SetState zeroing the clock that
 * the timed steps read. Touches arrive by a second path: the handler added when play starts gives
 * a finger to the target, and the next updates read that finger back from the target to follow,
 * win or cancel the hold. The music sequence calls back to zero the beat phase, which is otherwise
 * advanced by frame time and passed to the target. The subscription made at the start must be
 * undone on leaving, while the three static options are shared by all instances.
 */
#include "Managed/Game/TargetTouch/TargetTouchLevelContent.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/TargetTouch/CelebrationProp.h"
#include "Managed/Game/TargetTouch/ChallengeTarget.h"
#include "Managed/Game/TargetTouch/LookAroundHead.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;

bool TargetTouchLevelContent::options[3] = {true, true, true};

// Gives null when there is no world root. The cast is unchecked, so roomContent7 must hold this
// type or null.
TargetTouchLevelContent* TargetTouchView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? static_cast<TargetTouchLevelContent*>(root->roomContent7) : nullptr;
}

void PairedEffect::Trigger()
{
    // Counts calls, not particle systems started: the count rises even if both parts are absent.
    ++triggers;
    for (VelmoEngine::ParticleSystem* part : {firstPart, secondPart})
        if (Object::op_Implicit(part))
            part->PlayAll();
}

// These three defaults also stand as initialisers in the header, so a change to one has to be made
// in both places.
void TargetTouchLevelContent::Ctor()
{
    LevelContentBehaviour::Ctor();
    introSoundDelay = 0.333f;
    arrivalFadeDuration = 1.0f;
    exitFadeDuration = 1.0f;
}

void TargetTouchLevelContent::InitStatics()
{
    for (bool& option : options)
        option = true;
}

// The phase stays in [0, 1) for non-negative input, and fmod keeps the overshoot instead of
// dropping it. At tempo 120 a step of 0.5 s adds 0.5; at tempo 240, phase 0.9 and a step of 0.1 s
// give 1.1, which wraps to 0.1.
float TargetTouchLevelContent::AdvanceBeat(float phase, float dt, float tempo) { return std::fmod(phase + dt * tempo / 120.0f, 1.0f); }

void TargetTouchLevelContent::OnBeginHook()
{
    LevelContentBehaviour::OnBeginHook();
    touchCamera = TouchInputCamera();
    LevelLoader* loader = Required(SingletonGetInstance<LevelLoader>());
    previousLevel = LevelLoader::GetPreviousLevel();
    SetState(kWaiting);
    PreloadLevelMusic();
    MusicManager* music = Required(SingletonGetInstance<MusicManager>());
    music->SetCutoffA(true, 1.0f);
    music->SetCutoffB(true, 0.0f);
    loader->SetTransitionDuration(arrivalFadeDuration);
    music->SetEventTrack(Required(musicSequence));
    // The delegate is kept in a field because UnsubscribeFromMusic needs it again to take this
    // subscription off the sequence.
    if (!beatReset)
        beatReset = EventCallbackDelegate::Create(this, "ResetBeatPhase");
    // Combining keeps whatever other callbacks the sequence already carries; a plain assignment
    // would drop them.
    musicSequence->callback = static_cast<EventCallbackDelegate*>(xentra_delegate_combine(musicSequence->callback, beatReset));
    startTime = VelmoEngine::Time::get_time();
}

// The music sequence outlives the level (the music manager keeps it as its
// event track): a level left subscribed would be called at every loop of the
// next rooms' music, and each visit would add one more.
void TargetTouchLevelContent::OnLeaveStarted()
{
    LevelContentBehaviour::OnLeaveStarted();
    UnsubscribeFromMusic();
}

// Takes one occurrence of beatReset off the chain and leaves other subscribers in place. The
// checks cover a level that leaves before OnBeginHook has made the delegate, or one with no
// sequence.
void TargetTouchLevelContent::UnsubscribeFromMusic()
{
    if (musicSequence && beatReset)
        musicSequence->callback = static_cast<EventCallbackDelegate*>(VelmoEngineInternal::RemoveLastOccurrence(musicSequence->callback, beatReset));
}

// The option has no effect until this runs, so code that changes options[0] must call it
// afterwards. A target without a renderer is accepted, a missing target is not.
void TargetTouchLevelContent::ApplyTargetRendererOption()
{
    VelmoEngine::Renderer* r = Required(target)->targetRenderer;
    if (Object::op_Implicit(r))
        r->set_enabled(options[0]);
}

void TargetTouchLevelContent::ApplyPropOption() { Required(celebrationProp)->SetShown(options[1]); }

void TargetTouchLevelContent::ApplyFrameworkOption()
{
    if (options[2])
        EnterFrameworkActivityMode();
    else
        LeaveFrameworkActivityMode();
}

// Does nothing while the option is off, whereas LeaveFrameworkActivityMode has no such test. That
// lets ApplyFrameworkOption leave the mode after the option has been switched off.
void TargetTouchLevelContent::EnterFrameworkActivityMode()
{
    if (options[2])
        AppFrameworkEnterActivityMode(true);
}

void TargetTouchLevelContent::LeaveFrameworkActivityMode() { AppFrameworkLeaveActivityMode(true); }

void TargetTouchLevelContent::OnUpdateHook()
{
    LevelContentBehaviour::OnUpdateHook();
    // The time before this frame's step is kept so that the playing state can tell the one frame
    // in which the clock passes a mark.
    const float before = stateTime;
    stateTime += VelmoEngine::Time::get_deltaTime();
    // Measured from startTime and not stateTime, since a state change would restart the latter and
    // delay the sound.
    if (!introSoundPlayed && VelmoEngine::Time::get_time() - startTime > introSoundDelay)
    {
        // The intro follows the player's sound preference (the music switch).
        if (WorldRoot::IsMusicEnabled() && Object::op_Implicit(levelSettings) && Object::op_Implicit(levelSettings->soundBank))
            SoundPlay(levelSettings->soundBank->startSound, 0.0f, -1.0f, -1.0f);
        // Set even when nothing was played, so turning the music on later in the level does not
        // bring a late intro sound.
        introSoundPlayed = true;
    }
    LevelLoader* loader = Required(SingletonGetInstance<LevelLoader>());
    switch (state)
    {
    case kWaiting:
        // Both conditions are needed: the arrival transition has to be over and the head has to
        // report its introduction done. Until then the touch handler is not added, so no finger
        // can reach the target.
        if (!loader->IsTransitionActive() && Required(head)->IsReady())
        {
            StartChallenge();
            ApplyLevelMusic();
            LevelRecord* level = LevelLoader::GetCurrentLevel();
            MusicManager* music = SingletonGetInstance<MusicManager>();
            if (level && Object::op_Implicit(music))
                music->SetTrackVolumesNow(level->musicVolume);
            SetState(kPlaying);
            beatRunning = true;
        }
        break;
    case kPlaying:
        UpdatePlaying();
        // True for a single frame of play. With a step of 0.02 s, going from 0.99 to 1.01 passes
        // the test, and the next frame starts at 1.01 and fails it. A win inside UpdatePlaying has
        // already changed the state and zeroed the clock, so that frame does not enter activity
        // mode.
        if (state == kPlaying && before < 1.0f && stateTime >= 1.0f)
        {
            ++activityEntered;
            EnterFrameworkActivityMode();
        }
        break;
    case kWon:
        if (stateTime > 0.5f)
            SetState(kLeaving);
        break;
    case kLeaving:
        // A transition still running holds the level here, and the request is retried on each
        // update. Moving to kGone straight after LeaveLevel keeps the exit from being started
        // twice.
        if (!loader->IsTransitionActive())
        {
            LeaveLevel();
            SetState(kGone);
        }
        break;
    default:
        break;
    }
}

void TargetTouchLevelContent::StartChallenge()
{
    Required(target)->Appear();
    // The handler is made once and reused if the challenge is started again.
    if (!handler)
        handler = TouchHandlerDelegate::Create(this, "OnTouches");
    TouchInputAddHandler(handler, kChallengePriority);
}

void TargetTouchLevelContent::UpdatePlaying()
{
    if (beatRunning)
    {
        // Between the sequence's callbacks the phase runs on frame time alone; ResetBeatPhase
        // pulls it back to zero so that small errors do not pile up.
        beatPhase = AdvanceBeat(beatPhase, VelmoEngine::Time::get_deltaTime(), Required(musicSequence)->tempo);
        Required(target)->SetBeatPhase(beatPhase);
    }
    TouchRecord* touch = target->GetCurrentTouch();
    if (!touch)
        return;
    // The hit test comes before the phase test because an ended touch needs it too: where the
    // finger lifts decides between winning and cancelling.
    const bool onTarget = target->IsTouchOnTarget(touch, 0, touchCamera);
    if (touch->phase != TouchRecord::kEnded)
    {
        // Sliding off the target does not end the hold. The target is told whether the finger is
        // over it, and the finger may come back before it lifts.
        target->UpdateHold(onTarget);
        return;
    }
    if (onTarget)
    {
        target->CompleteHold(0);
        // The state changes here, but the kWon case first runs on the next update, because the
        // switch in OnUpdateHook has already picked its case. Stopping the beat leaves the target
        // at the last phase it was given.
        SetState(kWon);
        beatRunning = false;
        LeaveFrameworkActivityMode();
        Required(celebrationEffect)->Trigger();
        Required(head)->ReturnToRest();
        Required(celebrationProp)->PlayClosing();
        TouchInputDisableDispatch();
    }
    else
        target->CancelHold(0);
    // Needed after a cancel as well as a win: a touch left in place would be handled as ended
    // again next frame, and OnTouches would refuse every new finger.
    target->ClearTouch();
}

// The state test turns fingers away once the level is won, although the handler is still
// registered. A finger that is already turning the head stays with the head, even when it passes
// over the target.
bool TargetTouchLevelContent::CanTakeTouch(TouchRecord* touch)
{
    return state == kPlaying && Required(target)->IsTouchOnTarget(touch, 1, touchCamera) && !Required(head)->IsFollowingTouch(touch);
}

void TargetTouchLevelContent::TakeTouch(TouchRecord* touch)
{
    target->TakeTouch(touch);
    target->BeginHold(0, true);
}

void TargetTouchLevelContent::OnTouches(XentraList* touches)
{
    // One finger at a time: while the target has a touch, further fingers are left unclaimed here
    // for others to use.
    if (Required(target)->GetCurrentTouch())
        return;
    XentraListRef<TouchRecord*> list{touches};
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        TouchRecord* touch = list.At(i);
        if (!CanTakeTouch(touch))
            continue;
        // Claimed before the hold begins, and the loop stops at the first match, so two fingers
        // landing together on the target give one hold.
        touch->claimed = true;
        TakeTouch(touch);
        return;
    }
}

void TargetTouchLevelContent::LeaveLevel()
{
    LevelLoader* loader = Required(SingletonGetInstance<LevelLoader>());
    // The loader still has the arrival duration from OnBeginHook, so the exit duration must be set
    // before the transition starts.
    loader->SetTransitionDuration(exitFadeDuration);
    loader->StartTransition(exitLevel, 1, Required(exitPoint)->get_position());
}

void RegisterTargetTouchLevelClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t statics = kXentraMethodPublic | kXentraMethodStatic;
    XentraClassBuilder<PairedEffect, VelmoEngine::MonoBehaviour>(image, "", "PairedEffect")
        .Field("firstPart", &PairedEffect::firstPart)
        .Field("secondPart", &PairedEffect::secondPart)
        .Field("triggers", &PairedEffect::triggers, runtime)
        .Method("Trigger", &PairedEffect::Trigger);
    // The runtime fields are marked as not serialized, so the level's own data covers just the
    // references and durations above them. ResetBeatPhase and OnTouches are also named as strings
    // where their delegates are created; renaming either means changing both places.
    XentraClassBuilder<TargetTouchLevelContent, LevelContentBehaviour>(image, "", "TargetTouchLevelContent")
        .Field("target", &TargetTouchLevelContent::target)
        .Field("celebrationProp", &TargetTouchLevelContent::celebrationProp)
        .Field("head", &TargetTouchLevelContent::head)
        .Field("spareReference", &TargetTouchLevelContent::spareReference)
        .Field("exitLevel", &TargetTouchLevelContent::exitLevel)
        .Field("celebrationEffect", &TargetTouchLevelContent::celebrationEffect)
        .Field("exitPoint", &TargetTouchLevelContent::exitPoint)
        .Field("musicSequence", &TargetTouchLevelContent::musicSequence)
        .Field("introSoundDelay", &TargetTouchLevelContent::introSoundDelay)
        .Field("arrivalFadeDuration", &TargetTouchLevelContent::arrivalFadeDuration)
        .Field("exitFadeDuration", &TargetTouchLevelContent::exitFadeDuration)
        .Field("touchCamera", &TargetTouchLevelContent::touchCamera, runtime)
        .Field("previousLevel", &TargetTouchLevelContent::previousLevel, runtime)
        .Field("state", &TargetTouchLevelContent::state, runtime)
        .Field("stateTime", &TargetTouchLevelContent::stateTime, runtime)
        .Field("startTime", &TargetTouchLevelContent::startTime, runtime)
        .Field("introSoundPlayed", &TargetTouchLevelContent::introSoundPlayed, runtime)
        .Field("beatRunning", &TargetTouchLevelContent::beatRunning, runtime)
        .Field("beatPhase", &TargetTouchLevelContent::beatPhase, runtime)
        .Field("handler", &TargetTouchLevelContent::handler, runtime)
        .Field("beatReset", &TargetTouchLevelContent::beatReset, runtime)
        .Field("activityEntered", &TargetTouchLevelContent::activityEntered, runtime)
        .Constructor(&TargetTouchLevelContent::Ctor)
        .Method("InitStatics", &TargetTouchLevelContent::InitStatics, statics)
        .Method("OnBeginHook", &TargetTouchLevelContent::OnBeginHook, slot)
        .Method("OnUpdateHook", &TargetTouchLevelContent::OnUpdateHook, slot)
        .Method("OnLeaveStarted", &TargetTouchLevelContent::OnLeaveStarted, slot)
        .Method("SetState", &TargetTouchLevelContent::SetState)
        .Method("ResetBeatPhase", &TargetTouchLevelContent::ResetBeatPhase)
        .Method("UnsubscribeFromMusic", &TargetTouchLevelContent::UnsubscribeFromMusic)
        .Method("ApplyTargetRendererOption", &TargetTouchLevelContent::ApplyTargetRendererOption)
        .Method("ApplyPropOption", &TargetTouchLevelContent::ApplyPropOption)
        .Method("ApplyFrameworkOption", &TargetTouchLevelContent::ApplyFrameworkOption, statics)
        .Method("EnterFrameworkActivityMode", &TargetTouchLevelContent::EnterFrameworkActivityMode, statics)
        .Method("LeaveFrameworkActivityMode", &TargetTouchLevelContent::LeaveFrameworkActivityMode, statics)
        .Method("OnTouches", &TargetTouchLevelContent::OnTouches)
        .Method("LeaveLevel", &TargetTouchLevelContent::LeaveLevel);
}
} // namespace Game
