/*
 * Runs a game of call and answer: the singer rests, performs the round's rhythm, listens to the
 * child's taps, judges them and, after the last round, sends rewards flying along their paths. One
 * state and its clock stateTime steer it; in each frame UpdateScale poses the body, StepState does
 * the state's work and CheckTransition decides whether to move on. Touch callbacks mostly note the
 * finger in heldTouch and touchSeen, which the next update reads. Begin has to run before the
 * first update, as it creates the players, the recorder and the answer pattern that the states
 * use.
 */
#include "Managed/Game/ActivityRoom/RhythmEchoSinger.h"

#include <algorithm>
#include <cfloat>

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/Rhythm.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/SingerModules.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::ParticleSystem;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
namespace rhythm_echo_singer_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Eval(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace rhythm_echo_singer_local
// Adds one squash curve onto a scale that may already hold others. The amount scales both parts,
// so 0 adds no squash and 0.5 half of it.
void AddCurve(Vector3& scale, Vector2Curve* curve, float t, float amount = 1.0f)
{
    const VelmoEngine::Vector2 v = Required(curve)->Evaluate(t, 1.0f);
    AddSquashStretch(scale, v.x * amount, v.y * amount);
}
namespace rhythm_echo_singer_local
{
LevelSoundLibrary* Sounds() { return LevelSoundLibraryGet(); }
} // namespace rhythm_echo_singer_local
// Takes the sound as a member of the library, so the library is looked up when the sound is due;
// without one, null is passed on.
void PlayOnce(OneShotSoundAsset* LevelSoundLibrary::*role)
{
    LevelSoundLibrary* library = rhythm_echo_singer_local::Sounds();
    SoundPlay(library ? library->*role : nullptr, 0.0f, -1.0f, -1.0f);
}
// Called anew in each frame the loop should sound. The caller has to store the returned handle and
// hand it in the next time.
PooledSoundSource* KeepLoop(LoopSoundAsset* LevelSoundLibrary::*role, PooledSoundSource* handle)
{
    LevelSoundLibrary* library = rhythm_echo_singer_local::Sounds();
    return SoundPlayLoop(library ? library->*role : nullptr, handle, 0.0f);
}
} // namespace

// A timer at -1 is off; 0 or more is the time since its motion began.
void RhythmPadModule::Ctor() { pressTimer = releaseTimer = lowerTimer = raiseTimer = -1.0f; }

// Reads the pad's resting place once. UpdatePad builds each pose from these values and not from
// the last pose, so no error adds up, and touches are tested against these bounds even after the
// pad has moved.
void RhythmPadModule::OnBeginHook()
{
    padBounds = Required(padRenderer)->get_bounds();
    pressEnd = CurveGetEndTime(Required(pressCurve));
    releaseEnd = CurveGetEndTime(Required(releaseCurve));
    initialLocalRotation = Required(padTransform)->get_localRotation();
    initialLocalPosition = padTransform->get_localPosition();
}

void RhythmPadModule::OnUpdateHook() { UpdatePad(rhythm_echo_singer_local::Dt()); }

// Combines two independent motions: a turn about the up axis for press and release, and a shift
// along z for lowering and raising. Within each pair the first one tested wins, press over release
// and raise over lower.
void RhythmPadModule::UpdatePad(float dt)
{
    float angle = 0.0f;
    if (pressTimer >= 0.0f)
    {
        pressTimer += dt;
        // The angle is kept so that the release starts from where the press got to: at 20 degrees
        // a release sample of 0.5 gives 10.
        angle = pressAngle = rhythm_echo_singer_local::Eval(pressCurve, pressTimer);
        // Both conditions are needed. A short tap still plays the whole press, and a finger held
        // longer keeps the pad turned until it is lifted.
        if (pressTimer > pressEnd && !pressingTouch)
        {
            pressTimer = -1.0f;
            releaseTimer = 0.0f;
        }
    }
    else if (releaseTimer >= 0.0f)
    {
        releaseTimer += dt;
        angle = pressAngle * rhythm_echo_singer_local::Eval(releaseCurve, releaseTimer);
        if (releaseTimer > releaseEnd)
        {
            pressAngle = 0.0f;
            releaseTimer = -1.0f;
        }
    }
    Transform* t = Required(padTransform);
    t->set_localRotation(initialLocalRotation * VelmoEngine::Quaternion::AngleAxis(angle, Vector3::get_up()));
    Vector3 position = initialLocalPosition;
    // Scales the depth that lowering last reached, so a raise begun halfway starts from there: a
    // depth of -2 and a sample of 0.25 give -0.5. The timer is not stopped at the curve's end,
    // because IsTouchOnPad reads it as the sign that the pad is up.
    if (raiseTimer >= 0.0f)
    {
        raiseTimer += dt;
        position.z += lowerOffset * rhythm_echo_singer_local::Eval(raiseCurve, raiseTimer);
    }
    else if (lowerTimer >= 0.0f)
    {
        lowerTimer += dt;
        lowerOffset = rhythm_echo_singer_local::Eval(lowerCurve, lowerTimer);
        position.z += lowerOffset;
    }
    t->set_localPosition(position);
}

// Expects a touch that IsTouchOnPad has accepted. Turning the release off lets a new press begin
// while the pad is still swinging back.
void RhythmPadModule::Press(TouchRecord* touch)
{
    pressingTouch = touch;
    pressTimer = 0.0f;
    releaseTimer = -1.0f;
    PlayOnce(&LevelSoundLibrary::singerPad);
}

// Looks at the phase of the pad's own touch, so lifting another finger does not let go of the pad.
void RhythmPadModule::ReleaseIfEnded()
{
    if (pressingTouch && pressingTouch->phase == TouchRecord::kEnded)
        pressingTouch = nullptr;
}

// Accepts a touch only after a raise has begun and while no other finger holds the pad. The
// distance is taken to the nearest point of the bounds: it is 0 inside them, and a touch less than
// 3 units outside still counts.
bool RhythmPadModule::IsTouchOnPad(TouchRecord* touch)
{
    if (raiseTimer < 0.0f || pressingTouch || !touch)
        return false;
    const Vector3 point = TouchToWorldPointAtZ(touch, padBounds.center.z);
    return Vector3::Distance(padBounds.ClosestPoint(point), point) < 3.0f;
}

void RhythmPadModule::Lower(bool animated)
{
    lowerTimer = 0.0f;
    raiseTimer = -1.0f;
    if (animated)
        return;
    // Jumps to the end of the curve and poses the pad right away, so it is down without waiting
    // for its next update.
    lowerTimer = CurveGetEndTime(Required(lowerCurve));
    UpdatePad(rhythm_echo_singer_local::Dt());
}

// With all timers off the next update puts the pad back at its initial position, but it takes no
// touch until it is raised again.
void RhythmPadModule::ResetAnimation()
{
    pressTimer = releaseTimer = lowerTimer = raiseTimer = -1.0f;
    lowerOffset = 0.0f;
    pressAngle = 0.0f;
}

void RhythmEchoSinger::Ctor()
{
    RoomCharacter::Ctor();
    pulseTimer = -1.0f;
    restDuration = singDelay = turnDelay = judgeDelay = judgeTime = nextRoundDelay = 1.0f;
    bonusRewards = true;
    touchSeen = true;
    turnTimer = tapSquashTimer = failSquashTimer = rewardSquashTimer = -1.0f;
    // No release yet: the time since it comes out hugely negative, so the wait in kListening
    // cannot run out before a finger has been lifted.
    lastReleaseTime = FLT_MAX;
}

void RhythmEchoSinger::OnInitHook()
{
    RoomCharacter::OnInitHook();
    GetOrAddModule(bodyModule);
    GetOrAddModule(faceModule);
    GetOrAddModule(pad);
}

// Prepares what lasts through all shows; the progress of a single show is set in OnShown.
void RhythmEchoSinger::Begin()
{
    RoomCharacter::Begin();
    // Read before the first squash, since UpdateScale starts from this value in each frame.
    baseScale = Required(body)->get_localScale();
    answer = RhythmPattern::New();
    singer = xentra_new<RhythmPlayer>();
    echoPlayer = xentra_new<RhythmPlayer>();
    recorder = xentra_new<RhythmRecorder>();
    if (!singer || !echoPlayer || !recorder)
        xentra_raise_out_of_memory();
    // The callbacks are given by name, so renaming either method means changing the text here and
    // in the registration below.
    singer->onBeat = BeatCallback::Create(this, "OnSingBeat");
    echoPlayer->onBeat = BeatCallback::Create(this, "OnEchoBeat");
    tapSquashDuration = Required(tapSquashCurve)->get_Duration();
    failSquashDuration = Required(failSquashCurve)->get_Duration();
    pulseDuration = Required(pulseCurve)->get_Duration();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    RoomEffectSet* effects = Required(content->effectSet);
    // Both names stand for one particle system, so the pad's notes and the singer's move and
    // recolour the same emitter.
    padParticles = noteParticles = effects->noteParticles;
    // The longer of the two motions counts, so neither is cut off: a path of 1.5 s and a squash of
    // 2 s give 2.
    rewardDuration = std::max(CurveGetEndTime(Required(rewardPathCurve)), Required(rewardItemSquashCurve)->get_Duration());
    rewardStore = effects->rewardStore;
    if (stepModule)
        if (ActivityBehaviour* activity = stepModule->Activity())
            activity->SetHighlightRenderers(excludedRenderers);
    for (int32_t i = 0; rewardItems && i < rewardItems.Count(); ++i)
    {
        RewardPathItem* reward = Required(rewardItems.At(i));
        reward->item = rewardStore ? rewardStore->GetById(reward->rewardId) : nullptr;
        // Without a parent, the item's local scale set in FlyRewards is also its scale in the
        // world, and no other object's motion is added to its path.
        if (Object::op_Implicit(reward->item))
            Transform::Of(reward->item->get_transform())->set_parent(nullptr);
    }
}

// Asking for the current state changes nothing, so its clock runs on. A real change restarts the
// clock, and as CheckTransition runs after the clock's step, the new state's first StepState sees
// exactly 0.
void RhythmEchoSinger::SetState(int32_t s)
{
    if (s == state)
        return;
    stateTime = 0.0f;
    state = s;
}

// Null once the last round is passed: with 3 rounds, round 3 has no rhythm. Code that needs one
// wraps the call in Required; the note effects do without.
RhythmPattern* RhythmEchoSinger::CurrentRhythm()
{
    return round >= 0 && static_cast<uint32_t>(round) < rounds.Length() ? rounds.At(round) : nullptr;
}

// Runs at each show and before each new round. judgeTimer matters most: it only ever grows in
// kJudging, so a value left over would end the next judgement at once. State, pulse and startle
// are left alone.
void RhythmEchoSinger::ResetTimers()
{
    turnTimer = -1.0f;
    lastReleaseTime = FLT_MAX;
    judgeTimer = 0.0f;
    failSquashTimer = -1.0f;
    restTime = 0.0f;
    rewardSquashTimer = -1.0f;
    tapSquashTimer = -1.0f;
}

// Puts the modules back to their resting look and gives each reward item the rotation kept in its
// record, which StartReward fills.
void RhythmEchoSinger::ResetPresentation()
{
    Required(faceModule)->Reset();
    Required(pad)->ResetAnimation();
    Required(bodyModule)->Reset();
    for (int32_t i = 0; rewardItems && i < rewardItems.Count(); ++i)
        if (RewardPathItem* reward = rewardItems.At(i); reward && Object::op_Implicit(reward->item))
            Transform::Of(reward->item->get_transform())->set_localRotation(reward->rotation);
    pulseTimer = -1.0f;
}

void RhythmEchoSinger::OnShown()
{
    get_gameObject()->SetActive(true);
    round = 0;
    finished = false;
    Required(pad)->Lower(false);
    ResetTimers();
    // A turn left listening (passed, then hidden) keeps no tap for this
    // show's first turn.
    if (recorder)
        recorder->Stop();
    rewardIndex = 0;
    // Set directly, so stateTime is not restarted. Resting goes by restTime instead, and leaving
    // it through SetState starts the clock anew.
    state = kResting;
    // One update by hand poses the body before the frame is seen. The pulse is started after it,
    // so it begins with the next update.
    OnUpdateHook();
    pulseTimer = 0.0f;
    if (Object::op_Implicit(noteParticles))
        noteParticles->get_gameObject()->SetActive(true);
}

void RhythmEchoSinger::OnHidden()
{
    get_gameObject()->SetActive(false);
    if (Object::op_Implicit(noteParticles))
        noteParticles->get_gameObject()->SetActive(false);
    // A finger still down at this point must not startle the singer in the next show.
    heldTouch = nullptr;
}

// Ends the turn early, going straight to kJudging, when the last taps fit the song just sung;
// extra taps before them do no harm. Before the first song there is no pattern to compare with and
// the answer is false.
bool RhythmEchoSinger::TryFinishAnswer()
{
    RhythmPattern* rhythm = singer ? singer->pattern : nullptr;
    if (!answer || !rhythm || !answer->MatchesReference(rhythm))
        return false;
    SetState(kJudging);
    return true;
}

// The order matters: the pose uses the state the frame began with, and transitions see the results
// of this frame's step. touchSeen is set last, so a touch that began since the last update counts
// as new in exactly one.
void RhythmEchoSinger::OnUpdateHook()
{
    RoomCharacter::OnUpdateHook();
    const float dt = rhythm_echo_singer_local::Dt();
    UpdateScale(dt);
    StepState(dt);
    stateTime += dt;
    CheckTransition(dt);
    touchSeen = true;
}

// Starts from baseScale and adds the squashes of all effects that are running, so several can
// overlap. The pulse comes last because it multiplies the sum and so scales all of them together.
void RhythmEchoSinger::UpdateScale(float dt)
{
    Vector3 scale = baseScale;
    if (tapSquashTimer >= 0.0f)
    {
        tapSquashTimer += dt;
        AddCurve(scale, tapSquashCurve, tapSquashTimer);
        if (tapSquashTimer > tapSquashDuration)
            tapSquashTimer = -1.0f;
    }
    // The share of the rest done, from 0 to 1: 0.5 s of 2 s gives 0.25. A duration of 0 is not
    // divided by and counts as full after any rest. restTime is not cleared on waking, so the
    // resting squash stays at its full value through the song and the answer.
    const float rest = restDuration > 0.0f ? Mathf::Clamp01(restTime / restDuration) : (restTime > 0.0f ? 1.0f : 0.0f);
    AddCurve(scale, restSquashCurve, rest);
    if (state == kJudging)
        AddCurve(scale, judgeSquashCurve, stateTime);
    // The range test rests on the numeric order of the states; a state put between these two would
    // breathe as well.
    if (state >= kResting && state <= kSinging)
        // Sampled at the game clock, the breath grows with the rest; the
        // clock scaled by the rest would race through the curve while the
        // rest builds up.
        AddCurve(scale, breathCurve, VelmoEngine::Time::get_time(), rest);
    // Started by a wrong answer and played only while reacting; ResetTimers turns it off before
    // the next try.
    if (state == kReacting && failSquashTimer >= 0.0f)
    {
        failSquashTimer += dt;
        AddCurve(scale, failSquashCurve, failSquashTimer);
    }
    if (state == kRewarding && rewardSquashTimer >= 0.0f)
    {
        rewardSquashTimer += dt;
        AddCurve(scale, rewardSquashCurve, rewardSquashTimer);
    }
    if (pulseTimer >= 0.0f)
    {
        pulseTimer += dt;
        const Vector3 pulse = Required(pulseCurve)->EvaluateAsVector3(pulseTimer, 1.0f);
        scale = Vector3{scale.x * pulse.x, scale.y * pulse.y, scale.z * pulse.z};
        if (pulseTimer >= pulseDuration)
            pulseTimer = -1.0f;
    }
    Required(body)->set_localScale(scale);
}

// Does the work of the current state but does not change it; what it leaves in timers, players and
// the recorder is what CheckTransition goes by.
void RhythmEchoSinger::StepState(float dt)
{
    switch (state)
    {
    case kResting:
        // While startled, the rest is held at 0, so waking afterwards takes the whole restDuration
        // again. A finger that stays down startles the singer anew each time the 3 s are over.
        if (startleTimer >= 0.0f)
        {
            startleTimer -= dt;
            restTime = 0.0f;
            break;
        }
        restTime += dt;
        restLoop = KeepLoop(&LevelSoundLibrary::singerRestLoop, restLoop);
        if (heldTouch)
        {
            startleTimer = 3.0f;
            PlayOnce(&LevelSoundLibrary::singerStartle);
        }
        break;
    case kReady:
        // A touch starts the song at once, otherwise it begins after half a second. A round needs
        // at least one beat: an empty rhythm does not play, and the singer would stay in kReady.
        if (heldTouch || stateTime > 0.5f)
        {
            LevelSoundLibrary* library = rhythm_echo_singer_local::Sounds();
            singer->Play(Required(CurrentRhythm()), library ? library->singerBeat : nullptr, false);
        }
        break;
    case kSinging:
        singLoop = KeepLoop(&LevelSoundLibrary::singerSingLoop, singLoop);
        // The song's clock stands still during the delay, so with a singDelay of 1 a beat at 0.4
        // sounds about 1.4 s into the state.
        if (stateTime > singDelay)
            singer->Tick();
        break;
    case kListening:
    {
        // The first frame of the turn clears the old answer and starts the recording; the clock
        // moves from the second frame on.
        if (!recorder->IsRecording())
            recorder->Begin(answer);
        else
            recorder->Tick();
        // Recorded after the clock's step, so the tap gets this frame's time. The finger on the
        // singer's body is what counts, once per touch however long it is held.
        if (heldTouch && !touchSeen)
            recorder->AddTap();
        // A rhythm that already fits ends the turn 0.25 s after the finger is lifted, while an
        // unfinished one leaves 2 s for the next tap. Without any tap the turn has no time limit.
        const float wait = answer->MatchesReference(Required(singer->pattern)) ? 0.25f : 2.0f;
        if (!heldTouch && recorder->HasTaps() && VelmoEngine::Time::get_time() - lastReleaseTime > wait)
            recorder->Stop();
        break;
    }
    case kJudging:
        if (stateTime < judgeDelay)
        {
            if (stateTime > 0.4f)
                waitLoop = KeepLoop(&LevelSoundLibrary::singerWaitLoop, waitLoop);
        }
        else if (!singer->IsPlaying() && !echoPlayer->IsPlaying())
            judgeTimer += dt;
        break;
    case kRewarding:
        // StartReward sets this to 0.2. The outer test lets the body wake once, in the frame where
        // the timer runs out.
        if (bodyWakeTimer > 0.0f)
        {
            bodyWakeTimer -= dt;
            if (bodyWakeTimer <= 0.0f)
                Required(bodyModule)->Wake();
        }
        FlyRewards();
        break;
    default:
        break;
    }
}

void RhythmEchoSinger::CheckSinging(float dt)
{
    // A touch just taken on the singer (not on the pad) stops the song. Its
    // startle is the one the resting singer gives a held touch: the rest
    // holds for it, and does not startle a second time on the next frame.
    if (!touchSeen && !pad->IsPressed())
    {
        singer->Stop();
        singer->elapsed = 0.0f;
        PlayOnce(&LevelSoundLibrary::singerStartle);
        startleTimer = 3.0f;
        SetState(kResting);
        restTime = 0.0f;
        recorder->Stop();
        return;
    }
    if (singer->IsPlaying())
        return;
    // The player reports its end together with its last beat, so turnDelay is counted from that
    // beat. The first frame sets the timer to 0, the later ones add to it.
    turnTimer = turnTimer < 0.0f ? 0.0f : turnTimer + dt;
    if (turnTimer <= turnDelay)
        return;
    PlayOnce(&LevelSoundLibrary::singerYourTurn);
    SetState(kListening);
    Required(bodyModule)->Wake();
    // Raising the pad is what makes it take touches; before this, IsTouchOnPad turns them all
    // away.
    pad->lowerTimer = -1.0f;
    pad->raiseTimer = 0.0f;
}

// Makes at most one change of state a frame, after StepState. The limits are compared with strict
// signs, so a time equal to its limit waits one frame more.
void RhythmEchoSinger::CheckTransition(float dt)
{
    switch (state)
    {
    case kResting:
        if (restTime > restDuration)
        {
            SetState(kReady);
            PlayOnce(&LevelSoundLibrary::singerWake);
            Required(faceModule)->Wake();
        }
        break;
    case kReady:
        if (singer->IsPlaying())
        {
            SetState(kSinging);
            PlayOnce(&LevelSoundLibrary::singerStartSinging);
        }
        break;
    case kSinging:
        CheckSinging(dt);
        break;
    case kListening:
        if (!recorder->IsRecording())
        {
            // Lowering also ends the pad's part in the turn, as it takes no new touch once
            // raiseTimer is off.
            pad->lowerTimer = 0.0f;
            pad->raiseTimer = -1.0f;
            Required(bodyModule)->Settle();
            SetState(kJudging);
        }
        break;
    case kJudging:
        if (judgeTimer > judgeTime)
        {
            RhythmPattern* rhythm = Required(CurrentRhythm());
            // Either test is enough. For a rhythm of 4 beats, 4 taps pass whatever their spacing,
            // while 5 taps pass only if the last 4 fit. The rhythm is fetched before the round is
            // counted up, after which CurrentRhythm gives the next one.
            const bool right = answer->HasSameLength(rhythm) || answer->MatchesReference(rhythm);
            SetState(kReacting);
            if (right)
            {
                ++round;
                PlayOnce(&LevelSoundLibrary::singerRight);
            }
            else
            {
                PlayOnce(&LevelSoundLibrary::singerWrong);
                failSquashTimer = 0.0f;
            }
            Required(faceModule)->SetMood(right);
        }
        break;
    case kReacting:
        if (stateTime <= nextRoundDelay)
            break;
        // A wrong answer has left the round as it was, so the same rhythm is sung again after a
        // new rest. A right one leads to the next round or, after the last, to the reward.
        if (static_cast<uint32_t>(round) < rounds.Length())
        {
            SetState(kResting);
            ResetTimers();
        }
        else
            StartReward();
        break;
    case kRewarding:
        // One flight lasts rewardDuration and 0.2 s more. As long as the store has an entry at the
        // next index, the clock goes back to 0, which also sends the items back to the start of
        // their paths.
        if (stateTime > rewardDuration + 0.2f)
        {
            ++rewardIndex;
            if (rewardStore && rewardStore->HasAt(rewardIndex))
                stateTime = 0.0f;
            else
                finished = true;
        }
        break;
    case kPausing:
        if (stateTime > 0.5f)
            SetState(kReady);
        break;
    default:
        break;
    }
}

// The change of state comes first, so that FlyRewards starts from a clock at 0 in the next update.
void RhythmEchoSinger::StartReward()
{
    SetState(kRewarding);
    rewardSquashTimer = 0.0f;
    const Vector3 at = Required(Required(faceModule)->anchor)->get_position();
    PlayRewardEffect(at.x, at.y, at.z);
    for (int32_t i = 0; rewardItems && i < rewardItems.Count(); ++i)
    {
        RewardPathItem* reward = rewardItems.At(i);
        if (!reward)
            continue;
        // Looks the item up again, so one that came into the store after Begin is used too.
        if (rewardStore)
            reward->item = rewardStore->GetById(reward->rewardId);
        if (!Object::op_Implicit(reward->item))
            continue;
        Transform* t = Transform::Of(reward->item->get_transform());
        // Must be read before the scale is set to 0 below: FlyRewards multiplies this value, and a
        // stored 0 would keep the item invisible.
        reward->scale = t->get_localScale();
        reward->rotation = t->get_localRotation();
        if (!reward->item->get_activeSelf())
        {
            // An item switched on here starts at size 0, so it does not stand at full size for a
            // frame before its flight begins.
            reward->item->SetActive(true);
            t->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
        }
    }
    if (bonusRewards)
        rewardIndex += 3;
    faceModule->StartRewardPop();
    bodyWakeTimer = 0.2f;
}

// Moves all items by the same progress, each on its own path, and stops them at 0.99, just before
// the path's end. The size is the stored scale times its curve, with the squash added on top.
// Items without an object or a path are skipped.
void RhythmEchoSinger::FlyRewards()
{
    const float p = std::min(0.99f, rhythm_echo_singer_local::Eval(rewardPathCurve, stateTime));
    for (int32_t i = 0; rewardItems && i < rewardItems.Count(); ++i)
    {
        RewardPathItem* reward = rewardItems.At(i);
        if (!reward || !Object::op_Implicit(reward->item) || !Object::op_Implicit(reward->path))
            continue;
        Transform* t = Transform::Of(reward->item->get_transform());
        t->set_position(reward->path->SplineGetPoint(p));
        Vector3 scale = reward->scale * rhythm_echo_singer_local::Eval(rewardItemScaleCurve, stateTime);
        AddCurve(scale, rewardItemSquashCurve, stateTime);
        t->set_localScale(scale);
    }
}

// The place x in the rhythm, from 0 to 1, picks colour, size and lifetime; the factor makes pad
// notes smaller and shorter than sung ones. The values are set before Emit because they apply to
// particles made afterwards. Without a gradient the last colour stays.
void RhythmEchoSinger::EmitNote(ParticleSystem* system, float x, float factor)
{
    if (!Object::op_Implicit(system))
        return;
    ParticleSystem::MainModule main = system->get_main();
    RhythmPattern* rhythm = CurrentRhythm();
    if (rhythm && rhythm->noteColours)
        main.set_startColor(ParticleSystem::MinMaxGradient::op_ImplicitColor(VelmoEngine::CurveMembers::GradientEvaluate(rhythm->noteColours, x)));
    main.set_startSizeX(ParticleSystem::MinMaxCurve::op_Implicit(rhythm_echo_singer_local::Eval(noteSizeCurve, x) * factor));
    main.set_startLifetime(ParticleSystem::MinMaxCurve::op_Implicit(rhythm_echo_singer_local::Eval(noteLifetimeCurve, x) * factor));
    system->Emit(1);
}

// Tests the pad and the body one after the other, without returning in between: a touch on the pad
// within 5 units of the body is also held by the singer, and that is what gets it recorded as a
// tap.
void RhythmEchoSinger::OnTouchBegan(TouchRecord* touch)
{
    if (!touch)
        return;
    if (pad->IsTouchOnPad(touch))
    {
        touch->claimed = true;
        pad->Press(touch);
        if (Object::op_Implicit(padParticles) && Object::op_Implicit(pad->effectPoint))
            Transform::Of(padParticles)->set_position(pad->effectPoint->get_position());
        RhythmPattern* rhythm = CurrentRhythm();
        const int32_t beats = rhythm ? rhythm->Count() : 0;
        // The taps so far give the note's place, as this one is recorded only in the next update.
        // With 4 beats the first four taps give 0, 1/3, 2/3 and 1, and the fifth starts again at
        // 0. The test keeps a one-beat rhythm from dividing by zero.
        const float x = beats > 1 ? static_cast<float>(answer->Count() % beats) / static_cast<float>(beats - 1) : 0.0f;
        EmitNote(padParticles, x, 0.75f);
        tapSquashTimer = 0.0f;
    }
    // One finger holds the singer at a time; a second one is not counted as a tap until the first
    // is lifted.
    if (heldTouch)
        return;
    if (Vector3::Distance(TouchToWorldPointAtZ(touch, 0.0f), Required(body)->get_position()) >= 5.0f)
        return;
    heldTouch = touch;
    touch->claimed = true;
    touchSeen = false;
    tapSquashTimer = 0.0f;
}

// The pad checks its own touch whichever finger was lifted. The time of release is noted only for
// the finger held by the singer, since the end of the turn is measured from it.
void RhythmEchoSinger::OnTouchEnded(TouchRecord* touch)
{
    pad->ReleaseIfEnded();
    if (touch && touch == heldTouch)
    {
        heldTouch = nullptr;
        lastReleaseTime = VelmoEngine::Time::get_time();
    }
}

// Called by the singer's player from within its Tick, after the beat has sounded; progress runs
// from 0 at the first beat to 1 at the last.
void RhythmEchoSinger::OnSingBeat(float progress)
{
    Required(faceModule)->PlayNote();
    EmitNote(noteParticles, progress, 1.0f);
    if (Object::op_Implicit(noteParticles))
        Transform::Of(noteParticles)->set_position(Required(faceModule->anchor)->get_position());
}

void RhythmEchoSinger::OnEchoBeat(float) { Required(faceModule)->PlayEcho(true); }

// Also makes the two beat callbacks known under the names Begin uses. Fields marked hidden are
// run-time state and are not saved with the scene's settings.
void RegisterRhythmEchoSingerClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<RewardPathItem, XentraObject>(image, "", "RewardPathItem", record)
        .Field("path", &RewardPathItem::path)
        .Field("rewardId", &RewardPathItem::rewardId)
        .Field("rotation", &RewardPathItem::rotation)
        .Field("scale", &RewardPathItem::scale)
        .Field("item", &RewardPathItem::item);
    XentraClassBuilder<RhythmPadModule, BehaviourModule>(image, "", "RhythmPadModule", record)
        .Field("padRenderer", &RhythmPadModule::padRenderer)
        .Field("padTransform", &RhythmPadModule::padTransform)
        .Field("effectPoint", &RhythmPadModule::effectPoint)
        .Field("pressCurve", &RhythmPadModule::pressCurve)
        .Field("releaseCurve", &RhythmPadModule::releaseCurve)
        .Field("raiseCurve", &RhythmPadModule::raiseCurve)
        .Field("lowerCurve", &RhythmPadModule::lowerCurve)
        .Field("pressTimer", &RhythmPadModule::pressTimer, hidden)
        .Field("releaseTimer", &RhythmPadModule::releaseTimer, hidden)
        .Field("pressEnd", &RhythmPadModule::pressEnd, hidden)
        .Field("releaseEnd", &RhythmPadModule::releaseEnd, hidden)
        .Field("lowerTimer", &RhythmPadModule::lowerTimer, hidden)
        .Field("raiseTimer", &RhythmPadModule::raiseTimer, hidden)
        .Field("padBounds", &RhythmPadModule::padBounds, hidden)
        .Field("pressingTouch", &RhythmPadModule::pressingTouch, hidden)
        .Field("pressAngle", &RhythmPadModule::pressAngle, hidden)
        .Field("initialLocalRotation", &RhythmPadModule::initialLocalRotation, hidden)
        .Field("initialLocalPosition", &RhythmPadModule::initialLocalPosition, hidden)
        .Field("lowerOffset", &RhythmPadModule::lowerOffset, hidden)
        .Constructor(&RhythmPadModule::Ctor)
        .Method("OnBeginHook", &RhythmPadModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &RhythmPadModule::OnUpdateHook, slot)
        .Method("Press", &RhythmPadModule::Press)
        .Method("ReleaseIfEnded", &RhythmPadModule::ReleaseIfEnded)
        .Method("IsPressed", &RhythmPadModule::IsPressed)
        .Method("ClearTouch", &RhythmPadModule::ClearTouch)
        .Method("IsTouchOnPad", &RhythmPadModule::IsTouchOnPad)
        .Method("Lower", &RhythmPadModule::Lower)
        .Method("StopLowering", &RhythmPadModule::StopLowering)
        .Method("ResetAnimation", &RhythmPadModule::ResetAnimation);
    XentraClassBuilder<RhythmEchoSinger, RoomCharacter>(image, "", "RhythmEchoSinger")
        .Field("body", &RhythmEchoSinger::body)
        .Field("bodyModule", &RhythmEchoSinger::bodyModule)
        .Field("faceModule", &RhythmEchoSinger::faceModule)
        .Field("pad", &RhythmEchoSinger::pad)
        .Field("excludedRenderers", &RhythmEchoSinger::excludedRenderers)
        .Field("pulseCurve", &RhythmEchoSinger::pulseCurve)
        .Field("pulseTimer", &RhythmEchoSinger::pulseTimer, hidden)
        .Field("pulseDuration", &RhythmEchoSinger::pulseDuration, hidden)
        .Field("restLoop", &RhythmEchoSinger::restLoop, hidden)
        .Field("waitLoop", &RhythmEchoSinger::waitLoop, hidden)
        .Field("singLoop", &RhythmEchoSinger::singLoop, hidden)
        .Field("judgeTimer", &RhythmEchoSinger::judgeTimer, hidden)
        .Field("restDuration", &RhythmEchoSinger::restDuration)
        .Field("singDelay", &RhythmEchoSinger::singDelay)
        .Field("turnDelay", &RhythmEchoSinger::turnDelay)
        .Field("judgeDelay", &RhythmEchoSinger::judgeDelay)
        .Field("judgeTime", &RhythmEchoSinger::judgeTime)
        .Field("nextRoundDelay", &RhythmEchoSinger::nextRoundDelay)
        .Field("rounds", &RhythmEchoSinger::rounds)
        .Field("noteSizeCurve", &RhythmEchoSinger::noteSizeCurve)
        .Field("noteLifetimeCurve", &RhythmEchoSinger::noteLifetimeCurve)
        .Field("tapSquashCurve", &RhythmEchoSinger::tapSquashCurve)
        .Field("restSquashCurve", &RhythmEchoSinger::restSquashCurve)
        .Field("judgeSquashCurve", &RhythmEchoSinger::judgeSquashCurve)
        .Field("breathCurve", &RhythmEchoSinger::breathCurve)
        .Field("failSquashCurve", &RhythmEchoSinger::failSquashCurve)
        .Field("rewardSquashCurve", &RhythmEchoSinger::rewardSquashCurve)
        .Field("rewardItemSquashCurve", &RhythmEchoSinger::rewardItemSquashCurve)
        .Field("rewardItemScaleCurve", &RhythmEchoSinger::rewardItemScaleCurve)
        .Field("rewardItems", &RhythmEchoSinger::rewardItems)
        .Field("rewardPathCurve", &RhythmEchoSinger::rewardPathCurve)
        .Field("rewardDuration", &RhythmEchoSinger::rewardDuration, hidden)
        .Field("rewardIndex", &RhythmEchoSinger::rewardIndex, hidden)
        .Field("bonusRewards", &RhythmEchoSinger::bonusRewards)
        .Field("bodyWakeTimer", &RhythmEchoSinger::bodyWakeTimer, hidden)
        .Field("heldTouch", &RhythmEchoSinger::heldTouch, hidden)
        .Field("finished", &RhythmEchoSinger::finished, hidden)
        .Field("baseScale", &RhythmEchoSinger::baseScale, hidden)
        .Field("padParticles", &RhythmEchoSinger::padParticles, hidden)
        .Field("noteParticles", &RhythmEchoSinger::noteParticles, hidden)
        .Field("state", &RhythmEchoSinger::state, hidden)
        .Field("stateTime", &RhythmEchoSinger::stateTime, hidden)
        .Field("singer", &RhythmEchoSinger::singer, hidden)
        .Field("echoPlayer", &RhythmEchoSinger::echoPlayer, hidden)
        .Field("recorder", &RhythmEchoSinger::recorder, hidden)
        .Field("answer", &RhythmEchoSinger::answer, hidden)
        .Field("round", &RhythmEchoSinger::round, hidden)
        .Field("turnTimer", &RhythmEchoSinger::turnTimer, hidden)
        .Field("lastReleaseTime", &RhythmEchoSinger::lastReleaseTime, hidden)
        .Field("touchSeen", &RhythmEchoSinger::touchSeen, hidden)
        .Field("restTime", &RhythmEchoSinger::restTime, hidden)
        .Field("startleTimer", &RhythmEchoSinger::startleTimer, hidden)
        .Field("tapSquashTimer", &RhythmEchoSinger::tapSquashTimer, hidden)
        .Field("failSquashTimer", &RhythmEchoSinger::failSquashTimer, hidden)
        .Field("rewardSquashTimer", &RhythmEchoSinger::rewardSquashTimer, hidden)
        .Field("tapSquashDuration", &RhythmEchoSinger::tapSquashDuration, hidden)
        .Field("failSquashDuration", &RhythmEchoSinger::failSquashDuration, hidden)
        .Field("rewardStore", &RhythmEchoSinger::rewardStore, hidden)
        .Constructor(&RhythmEchoSinger::Ctor)
        .Method("OnInitHook", &RhythmEchoSinger::OnInitHook, slot)
        .Method("Begin", &RhythmEchoSinger::Begin, slot)
        .Method("OnShown", &RhythmEchoSinger::OnShown, slot)
        .Method("OnUpdateHook", &RhythmEchoSinger::OnUpdateHook, slot)
        .Method("OnCompleted", &RhythmEchoSinger::OnCompleted, slot)
        .Method("OnHidden", &RhythmEchoSinger::OnHidden, slot)
        .Method("IsFinished", &RhythmEchoSinger::IsFinished, slot)
        .Method("OnTouchBegan", &RhythmEchoSinger::OnTouchBegan, slot)
        .Method("OnTouchEnded", &RhythmEchoSinger::OnTouchEnded, slot)
        .Method("GetState", &RhythmEchoSinger::GetState)
        .Method("SetState", &RhythmEchoSinger::SetState)
        .Method("ResetTimers", &RhythmEchoSinger::ResetTimers)
        .Method("ResetPresentation", &RhythmEchoSinger::ResetPresentation)
        .Method("TryFinishAnswer", &RhythmEchoSinger::TryFinishAnswer)
        .Method("OnSingBeat", &RhythmEchoSinger::OnSingBeat)
        .Method("OnEchoBeat", &RhythmEchoSinger::OnEchoBeat);
}
} // namespace Game
