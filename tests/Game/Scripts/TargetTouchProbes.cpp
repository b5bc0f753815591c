// Probes of the target-touch pieces in the first room: a challenge target in
// front of the camera, driven by a handler that holds touches the way the
// level door button does.
#include <cmath>
#include <cstring>
#include <string>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/ReachKit/ReachKitCore.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Props/BeatMaterial.h"
#include "Managed/Game/Props/BlobMask.h"
#include "Managed/Game/Shared/GameConstants.h"
#include "Managed/Game/Props/TouchInstrument.h"
#include "Managed/Game/TargetTouch/CelebrationProp.h"
#include "Managed/Game/TargetTouch/InstrumentRoomController.h"
#include "Managed/Game/TargetTouch/ChallengeTarget.h"
#include "Managed/Game/TargetTouch/LookAroundHead.h"
#include "Managed/Game/TargetTouch/TargetTouchLevelContent.h"
#include "Managed/Game/TargetTouch/TargetTouchNames.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Four probe behaviours exercise the target-touch pieces and report through ProbeLine, plus a
// function that registers them with the scripting runtime. Three of them build their own object
// five units in front of the touch camera in the deferred start hook; the last builds nothing and
// watches the running level found through TargetTouchView. After that, each update hook compares
// the current time with the time stored at the end of the previous frame and logs when a fixed
// mark is crossed or a watched value changes. The touch handlers run apart from the update hooks
// and share state with them through the probes' fields.
class ChallengeTargetProbe : public ModularBehaviour
{
public:
    ChallengeTarget* target = nullptr;
    // The touch being followed from its accepted start to its end; null means the handler is
    // looking for a new one.
    TouchRecord* held = nullptr;
    // Handler events in the order they happened, each with a leading space, so a clean press reads
    // " begin complete".
    std::string heard;
    float lastTime = 0.0f;
    // Time of the first frame on which the scale was seen at 1 or more; -1 until then, and never
    // overwritten afterwards.
    float grownAt = -1.0f;

    void Note(const char* what) { heard += what; }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Transform* camera = Transform::Of(TouchInputCamera());
        // Created inactive and switched on below, once both the collider and the target component
        // are on it.
        VelmoEngine::GameObject* go = NewProbeObject("Target", false);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(camera->get_position() + camera->get_forward() * 5.0f);
        t->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        target = VelmoEngine::Generic::AddComponent<ChallengeTarget>(go);
        go->SetActive(true);
        target->Appear();
        // Logged straight after Appear, so the scale and the collider flag are those at the start
        // of the appearance, before any frame has passed.
        ProbeLine("target appeared scale %.2f collider %d", t->get_localScale().x, target->targetCollider->get_enabled() ? 1 : 0);
        // Registered last because OnTouches uses target without a null check.
        TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), 2147483646);
    }

    void OnTouches(XentraList*)
    {
        // With nothing held the handler looks for a touch that has just begun; with one held it
        // ignores others until that one ends.
        if (!held)
        {
            TouchRecord* touch = TouchInputFindTouch(TouchRecord::kBegan, false);
            if (!touch)
                return;
            // A touch that begins off the target is noted but neither claimed nor kept, so sliding
            // onto the target later does not start a hold.
            if (!target->IsTouchOnTarget(touch, 1, nullptr))
            {
                Note(" miss");
                return;
            }
            // Claimed only after the hit test has passed, which leaves a missed touch free for
            // other handlers.
            touch->claimed = true;
            held = touch;
            // The target is given the touch before the hold begins. The return below leaves the
            // first UpdateHold to the next call.
            target->TakeTouch(touch);
            target->BeginHold(0, true);
            Note(" begin");
            return;
        }
        // Tested on the ending call too, so where the finger lifts decides between completing and
        // cancelling, whatever happened in between.
        const bool inside = target->IsTouchOnTarget(held, 0, nullptr);
        if (held->phase != TouchRecord::kEnded)
        {
            // Runs for each phase except the ended one, also while the finger is outside; the
            // target is told which through the argument.
            target->UpdateHold(inside);
            return;
        }
        if (inside)
        {
            target->CompleteHold(0);
            Note(" complete");
        }
        else
        {
            target->CancelHold(0);
            Note(" cancel");
        }
        // The touch is cleared after the hold has been completed or cancelled, and on both paths,
        // so that the next press starts from nothing held.
        target->ClearTouch();
        held = nullptr;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!target)
            return;
        const float now = VelmoEngine::Time::get_time();
        // True on the one frame that crosses the mark: with lastTime 3.54 and now 3.56, at(3.55)
        // holds, and on the next frame lastTime is 3.56 and it fails. While target is null
        // lastTime stays 0, so marks already behind would all fire on the first frame with a
        // target.
        auto at = [&](float when) { return lastTime < when && now >= when; };
        // Read once at the top, so the lines below report the scale as it was before this frame's
        // SetBeatPhase call.
        const float scale = Transform::Of(target)->get_localScale().x;
        if (grownAt < 0.0f && scale >= 1.0f)
            grownAt = now;
        if (at(3.55f))
            ProbeLine("target pressed scale %.2f holding %d touch %d", scale, target->IsHolding() ? 1 : 0, target->GetCurrentTouch() ? 1 : 0);
        if (at(4.5f))
        {
            // "early" needs full scale to be reached before 3.5 seconds; a target that never grew
            // keeps grownAt at -1 and reads "late" as well.
            ProbeLine("target grown %s heard%s result %d", grownAt > 0.0f && grownAt < 3.5f ? "early" : "late", heard.c_str(),
                      target->GetLastResult());
            // Set after the line above is logged; the reading at 4.55 then shows the scale 0.05
            // seconds into the beat.
            target->SetBeatPhase(0.0f);
        }
        if (at(4.55f))
            ProbeLine("target beat scale %.2f", scale);
        // Must stay the last statement: updated earlier, lastTime would equal now and no mark
        // would ever be crossed.
        lastTime = now;
    }
};

namespace
{
// The clips under the names on a new Animation of the object.
VelmoEngine::Animation* AnimationWithClips(VelmoEngine::GameObject* go, XentraArrayRef<VelmoEngine::AnimationClip*> clips,
                                           std::initializer_list<const char*> names)
{
    VelmoEngine::Animation* animation = VelmoEngine::Generic::AddComponent<VelmoEngine::Animation>(go);
    // Clips and names are paired by position, so the array needs at least as many clips as there
    // are names, in the same order.
    int32_t i = 0;
    for (const char* name : names)
        animation->AddClipWhole(clips.At(i++), xentra_string_new(name));
    return animation;
}

// A straight line from (0, 0) to (1, 1): both tangents equal the slope between the keys, so the
// curve gives back its input, 0.25 for 0.25.
VelmoEngine::AnimationCurve* Rising()
{
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, 2)};
    keys.At(0).CtorWithTangents(0.0f, 0.0f, 1.0f, 1.0f);
    keys.At(1).CtorWithTangents(1.0f, 1.0f, 1.0f, 1.0f);
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}

// Degrees in (-180, 180].
float Signed(float degrees) { return degrees > 180.0f ? degrees - 360.0f : degrees; }
} // namespace

// A head in front of the camera with empty clips (its introduction is over
// at once) and a straight look curve: a drag of half the screen width to
// the right turns it 5 degrees to the left; after the lift it drifts back.
// A finger put down while the parents' page is open is not followed.
class LookAroundHeadProbe : public ModularBehaviour
{
public:
    // No code in this class assigns it, so it must be filled before the start hook runs, with
    // three clips in the order intro, idle, rest.
    XentraArrayRef<VelmoEngine::AnimationClip*> clips;
    LookAroundHead* head = nullptr;
    // The record itself is kept, not a copy of its flag, so a claim made after the touch began is
    // still seen when it is logged.
    TouchRecord* seen = nullptr;
    float lastTime = 0.0f;
    // Counts only the frames on which the head exists, because the update hook returns before the
    // increment otherwise.
    int32_t frames = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Transform* camera = Transform::Of(TouchInputCamera());
        // The clips are added while the object is active; the head waits
        // inactive for its fields.
        VelmoEngine::GameObject* go = NewProbeObject("Head", true);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(camera->get_position() + camera->get_forward() * 5.0f);
        VelmoEngine::GameObject* skull = NewProbeObject("Skull", true);
        Transform::Of(skull->get_transform())->SetParent(t, false);
        // The skull rests at 30 degrees rather than 0, and the update hook takes the 30 off again,
        // so a logged yaw of 0 means the head has kept its rest pose.
        Transform::Of(skull->get_transform())->set_localRotation(VelmoEngine::Quaternion::Euler(0.0f, 30.0f, 0.0f));
        AnimationWithClips(go, clips, {TargetTouchNames::kHeadIntroClip, TargetTouchNames::kHeadIdleClip, TargetTouchNames::kHeadRestClip});
        go->SetActive(false);
        head = VelmoEngine::Generic::AddComponent<LookAroundHead>(go);
        head->headTransform = Transform::Of(skull->get_transform());
        head->lookCurve = Rising();
        go->SetActive(true);
        // A later handler sees the head's touches as claimed.
        TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), 1);
    }

    void OnTouches(XentraList* touches)
    {
        // When several touches begin in the same call the last in the list is kept; calls without
        // a new touch leave the earlier record in place.
        XentraListRef<TouchRecord*> list{touches};
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.At(i)->phase == TouchRecord::kBegan)
                seen = list.At(i);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!head)
            return;
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        // Rounded to tenths, with no negative zero.
        const float yaw = std::round((Signed(head->headTransform->get_localEulerAngles().y) - 30.0f) * 10.0f) / 10.0f + 0.0f;
        // No rest angle is taken off here, as the skull starts with no pitch: an angle of 358
        // degrees is logged as -2.0.
        const float pitch = std::round(Signed(head->headTransform->get_localEulerAngles().x) * 10.0f) / 10.0f + 0.0f;
        // The third frame with a head is early enough to show the yaw before any drag, and whether
        // the empty introduction has already ended.
        if (++frames == 3)
            ProbeLine("head first yaw %.2f ready %d", yaw, head->IsReady() ? 1 : 0);
        if (at(4.6f))
            ProbeLine("head turned yaw %.1f pitch %.1f following %d claimed %d", yaw, pitch, head->HasTouches() ? 1 : 0,
                      seen && seen->claimed ? 1 : 0);
        // While a framework page is open a new finger is not followed.
        if (at(5.0f) || at(5.4f))
            ReachKitCore::Instance()->GetNative()->parentsPageOpen = now < 5.2f;
        // Falls between the two flag changes: the frame crossing 5.0 raises the flag because now
        // is still below 5.2, and the one crossing 5.4 lowers it. This relies on frames much
        // shorter than 0.2 seconds.
        if (at(5.3f))
            ProbeLine("head with a page open following %d", head->HasTouches() ? 1 : 0);
        // By now the page flag is down again, so the yaw shows how far the head has drifted back
        // with no finger on it.
        if (at(6.5f))
            ProbeLine("head back yaw %.1f following %d", yaw, head->HasTouches() ? 1 : 0);
        lastTime = now;
    }
};

// A prop with one part whose projected point lies 0.05 viewport units right
// of a finger at the screen's centre; a straight curve falling from 1 to 0:
// target 0.5, push toward 0.15; after the closing clip the push eases off.
class CelebrationPropProbe : public ModularBehaviour
{
public:
    // Filled from outside before the start hook, with three clips in the order appear, idle,
    // close.
    XentraArrayRef<VelmoEngine::AnimationClip*> clips;
    CelebrationProp* prop = nullptr;
    float lastTime = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::Camera* camera = TouchInputCamera();
        Transform* eye = Transform::Of(camera);
        VelmoEngine::GameObject* go = NewProbeObject("Prop", true);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(eye->get_position() + eye->get_forward() * 5.0f);
        // Facing as the camera does, at the same depth of 5 that is used for the aim point below.
        t->set_rotation(eye->get_rotation());
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        AnimationWithClips(go, clips, {TargetTouchNames::kPropAppearClip, TargetTouchNames::kPropIdleClip, TargetTouchNames::kPropCloseClip});
        go->SetActive(false);
        VelmoEngine::GameObject* part = NewProbeObject("Part", true);
        Transform* pt = Transform::Of(part->get_transform());
        pt->SetParent(t, true);
        // Added before the part is placed, since the placement reads partOffset from the
        // component; the object is still inactive, so the fields below are set before it starts.
        prop = VelmoEngine::Generic::AddComponent<CelebrationProp>(go);
        const Vector3 aim = camera->ViewportToWorldPoint(Vector3{0.55f, 0.5f, 5.0f});
        // The offset is subtracted so that the part's position plus partOffset lands on the aim
        // point. With an offset of (0.2, 0.1) the part would sit 0.2 left of and 0.1 below it.
        pt->set_position(aim - Vector3{prop->partOffset.x, prop->partOffset.y, 0.0f});
        prop->anchor = t;
        prop->parts = NewArray<Transform*>(1);
        prop->parts.At(0) = pt;
        XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, 2)};
        // Value 1 at 0 and 0 at 1, with both tangents at -1 to keep the fall straight: 0.25 gives
        // 0.75.
        keys.At(0).CtorWithTangents(0.0f, 1.0f, -1.0f, -1.0f);
        keys.At(1).CtorWithTangents(1.0f, 0.0f, -1.0f, -1.0f);
        prop->pushCurve = xentra_new<VelmoEngine::AnimationCurve>();
        VelmoEngine::CurveMembers::CtorWithKeys(prop->pushCurve, keys);
        go->SetActive(true);
        // Asks the prop directly for two distances, so these values do not depend on the scripted
        // finger.
        ProbeLine("prop target at 0.05 %.2f at 0.2 %.2f", prop->TargetAt(0.05f), prop->TargetAt(0.2f));
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // The item list is null until the prop has made it, and the lines below read its first
        // entry.
        if (!prop || !prop->pushItems)
            return;
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        if (at(5.0f))
        {
            // Logged before PlayClosing, so the numbers belong to the pressed state.
            ProbeLine("prop pressed target %.2f push %.3f tracked %d", prop->pushItems.At(0)->target, prop->pushItems.At(0)->push,
                      prop->trackedTouches.Count());
            prop->PlayClosing();
        }
        // One and a half seconds after the closing began, time for the push to ease off.
        if (at(6.5f))
            ProbeLine("prop closed push %.3f tracked %d pushing %d", prop->pushItems.At(0)->push, prop->trackedTouches.Count(),
                      prop->pushingEnabled ? 1 : 0);
        lastTime = now;
    }
};

// The target-touch level as it plays: each state it enters with the time,
// the head's yaw after the drag, the beat phase's wraps, the hold on the
// target, the activity mode and the touch dispatch after the win.
class TargetTouchLevelProbe : public ModularBehaviour
{
public:
    // Starts at a value different from state 0, so the first state met is logged too. The other
    // last and was fields likewise hold the previous frame's value, to log changes only.
    int32_t lastState = -1;
    float lastPhase = 0.0f;
    int32_t wraps = 0;
    float lastTime = 0.0f;
    float firstWrap = -1.0f;
    bool wasHolding = false;
    bool wasShown = false;
    int32_t wasPlayed = 0;
    int32_t lastBeats = 0;
    // One flag per chime, for at most eight; the loop in WatchInstrument is capped to match.
    bool sounding[8] = {};

    // Whether the level's beat reset is among the music sequence's callbacks.
    static bool BeatSubscribed(TargetTouchLevelContent* level)
    {
        XentraDelegate* callback = level->musicSequence ? level->musicSequence->callback : nullptr;
        // The removal serves as a search: it hands back the same delegate when beatReset is not in
        // it, and another one, or null if it was the sole entry, when it is. The result is not
        // stored, so the sequence keeps its callbacks.
        return callback && level->beatReset && VelmoEngineInternal::RemoveLastOccurrence(callback, level->beatReset) != callback;
    }
    static float Float(BeatMaterialModule* beat, int k, const char* name)
    {
        return beat->materialInstances.At(k)->GetFloat(xentra_string_new(name));
    }

    // The chimes and the beat machine under them.
    void WatchInstrument(TargetTouchLevelContent* level, float now)
    {
        // The type is checked before the static cast; a level with another kind of view controller
        // is simply not watched.
        if (!xentra_object_isinst(level->viewController, XentraClassBinding<InstrumentRoomController>::klass))
            return;
        auto* controller = static_cast<InstrumentRoomController*>(level->viewController);
        TouchInstrument* instrument = controller->instrument;
        BeatMaterialModule* beat = controller->beatModule;
        const int32_t keys = static_cast<int32_t>(instrument->keys.Length());
        // Fires both when the instrument is shown and when it is hidden, since only the change is
        // tested.
        if (controller->shown != wasShown)
        {
            int32_t active = 0;
            for (int32_t i = 0; i < keys; ++i)
                active += instrument->keys.At(i)->keyObject->get_activeSelf() ? 1 : 0;
            // The copies value is 1 when the first lamp's renderer draws with the module's own
            // first material instance rather than another material.
            ProbeLine("level instrument shown at %.2f in state %d keys %d active %d body %d machine on %d copies %d", now, level->state, keys, active,
                      instrument->bodyRenderer->get_enabled() ? 1 : 0, beat->component->isOn ? 1 : 0,
                      controller->lampRenderers.At(0)->get_sharedMaterial() == beat->materialInstances.At(0) ? 1 : 0);
            wasShown = controller->shown;
            // Read every frame: the level's gate and the playing flag make no
            // managed garbage.
            const int64_t before = xentra_gc_get_used_size();
            // Counts the reads with both flags on: 1000 if they stay on throughout, 0 if either is
            // off.
            int32_t open = 0;
            for (int i = 0; i < 1000; ++i)
                open += BeatFlagOf(beat->gateSource) && BeatFlagOf(beat->playingSource) ? 1 : 0;
            // Taken before the log line is built, so the strings made for logging are not counted
            // as growth. A collection during the loop would give a negative number, which is
            // printed instead of "none".
            const int64_t growth = xentra_gc_get_used_size() - before;
            ProbeLine("level machine flag reads open %d heap growth %s", open, growth == 0 ? "none" : std::to_string(growth).c_str());
        }
        for (int32_t i = 0; i < keys && i < 8; ++i)
        {
            InstrumentKey* key = instrument->keys.At(i);
            // A chime counts as sounding by its key's volume; whether the audio source really
            // plays is logged beside it.
            const bool nowSounding = key->volume > 0.0f;
            if (nowSounding && !sounding[i])
                ProbeLine("level chime %d sounds at %.2f pan %.2f playing %d reactions %d", i, now, key->source->get_panStereo(),
                          key->source->get_isPlaying() ? 1 : 0, instrument->listener->reactions);
            // Stored each frame, silent ones included, so a chime that falls silent and is struck
            // again is logged a second time.
            sounding[i] = nowSounding;
        }
        const int32_t played = controller->playedTouches.Count();
        // The finger resting on the fourth chime, then lifted.
        if (played != wasPlayed)
        {
            // Must start empty, because each pass appends at strlen and offers snprintf only the
            // space left. Four entries such as "[0.25 1.00 0.50]" take 67 characters with their
            // separators.
            char lamps[160] = "";
            for (int k = 0; k < 4; ++k)
                snprintf(lamps + strlen(lamps), sizeof lamps - strlen(lamps), "%s[%.2f %.2f %.2f]", k ? " " : "",
                         Float(beat, k, Names::kBeatLevelProperty), Float(beat, k, Names::kBeatResponseAProperty),
                         Float(beat, k, Names::kBeatResponseCProperty));
            // The shared value compares the progress of the first and fourth lamp exactly, which
            // holds when both were given the same float.
            ProbeLine("level machine touches %d at %.2f head following %d on %d speed %.2f lever %.2f progress %.2f shared %d lamps %s", played, now,
                      level->head->HasTouches() ? 1 : 0, beat->component->isOn ? 1 : 0, beat->speedFactor, beat->leverLevels.At(0),
                      beat->progress, Float(beat, 0, Names::kBeatProgressProperty) == Float(beat, 3, Names::kBeatProgressProperty) ? 1 : 0, lamps);
            wasPlayed = played;
        }
        // If the count rises by more than one within a frame, one line is logged, with the latest
        // count.
        if (beat->beatCount != lastBeats)
        {
            ProbeLine("level machine beat %d at %.2f progress %.2f", beat->beatCount, now, beat->progress);
            lastBeats = beat->beatCount;
        }
    }

    // Where the main camera shows each blob the mask is fed (window pixels,
    // top left origin) and its radius there, on the frames kept as
    // screenshots while the blobs rest on the ledge.
    void WatchBlobs()
    {
        const int32_t frame = VelmoEngine::Time::get_frameCount();
        // Lets through frames 240, 270, 300, 330 and 360.
        if (frame < 240 || frame > 360 || frame % 30 != 0)
            return;
        BlobRoomParts* parts = BlobRoomView();
        BlobMaskRenderer* renderer = VelmoEngine::Generic::FindObjectOfType<BlobMaskRenderer>();
        // A frame on which any of these is absent is passed over, not made up for later.
        if (!parts || !VelmoEngine::Object::op_Implicit(parts->mainCamera) || !renderer || !renderer->blobPositions)
            return;
        VelmoEngine::Camera* camera = parts->mainCamera;
        const float height = static_cast<float>(VelmoEngine::Screen::get_height());
        std::string text;
        for (int32_t i = 0; i < renderer->blobPositions.Count(); ++i)
        {
            const VelmoEngine::Vector4 b = renderer->blobPositions.At(i);
            const VelmoEngine::Vector3 centre = camera->WorldToScreenPoint(VelmoEngine::Vector3{b.x, b.y, b.z});
            // The w component holds the squared radius, hence the root: 0.25 puts this point 0.5
            // units above the centre. The height between the two projected points is the radius in
            // pixels.
            const VelmoEngine::Vector3 edge = camera->WorldToScreenPoint(VelmoEngine::Vector3{b.x, b.y + std::sqrt(b.w), b.z});
            char one[64];
            // Screen points count up from the bottom, so y is flipped for a top left origin: 700
            // in a window 768 high becomes 68.
            snprintf(one, sizeof one, "%s%.0f %.0f %.0f", i ? " " : "", centre.x, height - centre.y, std::fabs(edge.y - centre.y));
            text += one;
        }
        ProbeLine("level blobs in frame %d screen %d x %d at %s", frame, VelmoEngine::Screen::get_width(), VelmoEngine::Screen::get_height(),
                  text.c_str());
        // How much of the level's display quad is left to draw.
        const VelmoEngine::Vector3 scale = Transform::Of(parts->displayRenderer)->get_localScale();
        // A ratio of areas: a quad shrunk to half its base width and half its base height is
        // logged as 0.250.
        ProbeLine("level blob display in frame %d covers %.3f of its quad", frame,
                  scale.x * scale.y / (renderer->displayBaseScale.x * renderer->displayBaseScale.y));
    }

    // A second into play: the level record the music follows and the
    // volumes its tracks reached.
    float playingSince = -1.0f;
    bool musicReported = false;
    void WatchMusic(TargetTouchLevelContent* level, float now)
    {
        // Only the first entry into state 1 is stored; leaving the state within the following
        // second does not stop the report.
        if (level->state == 1 && playingSince < 0.0f)
            playingSince = now;
        if (musicReported || playingSince < 0.0f || now - playingSince < 1.0f)
            return;
        // Set before the report is put together, which limits it to one for the life of the probe.
        musicReported = true;
        LevelRecord* current = LevelLoader::GetCurrentLevel();
        MusicManager* music = SingletonGetInstance<MusicManager>();
        std::string volumes;
        int count = 0;
        if (music && music->tracks)
            for (int32_t i = 0; i < music->tracks.Count(); ++i)
            {
                MusicTrack* track = music->tracks.At(i);
                // Tracks without a clip or a source are left out of both the count and the list,
                // so the count can be below the manager's number of tracks.
                if (!VelmoEngine::Object::op_Implicit(track->clip) || !VelmoEngine::Object::op_Implicit(track->source))
                    continue;
                char one[48];
                // Current volume before the slash, the volume the track is heading for after it.
                snprintf(one, sizeof one, " %.2f/%.2f", track->source->get_volume(), track->targetVolume);
                volumes += one;
                ++count;
            }
        // Without a current level the line reads "none" with volume -1.00. The temporary string
        // behind the name lives until the call has returned.
        ProbeLine("level music current %s volume %.2f tracks %d%s",
                  VelmoEngine::Object::op_Implicit(current) ? Utf8(current->get_name()).c_str() : "none",
                  VelmoEngine::Object::op_Implicit(current) ? current->musicVolume : -1.0f, count, volumes.c_str());
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // Until a level exists nothing is watched and lastTime stays as it was, so the stored
        // values begin with the level's first frame.
        TargetTouchLevelContent* level = TargetTouchView();
        if (!level)
            return;
        const float now = VelmoEngine::Time::get_time();
        WatchBlobs();
        WatchInstrument(level, now);
        WatchMusic(level, now);
        if (level->state != lastState)
        {
            TouchInputManager* touch = SingletonGetInstance<TouchInputManager>();
            LevelLoader* loader = SingletonGetInstance<LevelLoader>();
            // Either manager may be absent; its flags are then logged as 0.
            ProbeLine("level state %d at %.2f activity %d dispatch %d pending %d beat subscribed %d", level->state, now, level->activityEntered,
                      touch && touch->dispatchEnabled ? 1 : 0, loader && loader->HasPendingLevel() ? 1 : 0, BeatSubscribed(level) ? 1 : 0);
            lastState = level->state;
        }
        // The phase climbs and starts over, so a value below the last frame's marks a new beat, as
        // in 0.95 followed by 0.02.
        if (level->beatPhase < lastPhase)
        {
            if (++wraps == 1)
                firstWrap = now;
            // Three wraps span two periods, hence the division by 2: wraps at 2.0, 2.5 and 3.0
            // give 0.50. Averaging over two softens the error of whole frames.
            if (wraps == 3)
                ProbeLine("level beat wraps every %.2f", (now - firstWrap) / 2.0f);
        }
        // Updated on each frame, not only on a wrap, because the test needs the phase of the frame
        // just before.
        lastPhase = level->beatPhase;
        ChallengeTarget* target = level->target;
        if (target->IsHolding() != wasHolding)
        {
            // The result is read on the frame the change is noticed, so a line for the end of a
            // hold carries the outcome known by then.
            ProbeLine("level hold %s at %.2f result %d", target->IsHolding() ? "begins" : "ends", now, target->GetLastResult());
            wasHolding = target->IsHolding();
        }
        auto at = [&](float when) { return lastTime < when && now >= when; };
        if (at(2.8f))
        {
            // No rest angle is subtracted for the level's own head. An angle of 354.96 becomes
            // -5.04 and rounds to -5.0; adding 0.0f turns a negative zero into plain zero.
            const float yaw = std::round(Signed(level->head->headTransform->get_localEulerAngles().y) * 10.0f) / 10.0f + 0.0f;
            ProbeLine("level head yaw %.1f following %d", yaw, level->head->HasTouches() ? 1 : 0);
        }
        lastTime = now;
    }
};

// The fields named here are those that refer to runtime objects; the numbers, the flags and the
// text in heard are left out. A new field of that kind belongs in this list too.
void RegisterTargetTouchProbes(XentraImage* image)
{
    // Needs no fields or methods: it stores only plain values between frames and fetches the level
    // anew each time.
    XentraClassBuilder<TargetTouchLevelProbe, ModularBehaviour>(image, "GameTests", "TargetTouchLevelProbe");
    XentraClassBuilder<LookAroundHeadProbe, ModularBehaviour>(image, "GameTests", "LookAroundHeadProbe")
        .Field("clips", &LookAroundHeadProbe::clips)
        .Field("head", &LookAroundHeadProbe::head, kXentraFieldPrivate)
        .Field("seen", &LookAroundHeadProbe::seen, kXentraFieldPrivate)
        .Method("OnTouches", &LookAroundHeadProbe::OnTouches);
    XentraClassBuilder<CelebrationPropProbe, ModularBehaviour>(image, "GameTests", "CelebrationPropProbe")
        .Field("clips", &CelebrationPropProbe::clips)
        .Field("prop", &CelebrationPropProbe::prop, kXentraFieldPrivate);
    // OnTouches must be registered under the very name passed to TouchHandlerDelegate::Create in
    // the start hook, so the two have to be renamed together; the same goes for
    // LookAroundHeadProbe.
    XentraClassBuilder<ChallengeTargetProbe, ModularBehaviour>(image, "GameTests", "ChallengeTargetProbe")
        .Field("target", &ChallengeTargetProbe::target, kXentraFieldPrivate)
        .Field("held", &ChallengeTargetProbe::held, kXentraFieldPrivate)
        .Method("OnTouches", &ChallengeTargetProbe::OnTouches);
}
} // namespace GameTests
