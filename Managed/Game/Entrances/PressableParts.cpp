/*
 * Turns press, latch, show and hide requests into state flags, animation clips, sounds and a scale
 * computed on each update. The base class records the state and cross-fades clips. For presses,
 * releases and latches the derived class runs the base step first, then stores a state and a start
 * time, which UpdateScale reads until the transition's progress reaches 1. SetDown goes through
 * the virtual Press and Release, which is how a finger on a part reaches the derived transitions.
 * OnInitHook has to run first, since it fills the references and the base scale that the later
 * steps use.
 */
#include "Managed/Game/Entrances/PressableParts.h"

#include <type_traits>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// These names must match clips on the part's animation. A cross-fade to a name it does not have is
// skipped without a message.
const char* const PressablePart::kDownClipName = "Down";
const char* const PressablePart::kUnlatchClipName = "Unlatch";
const char* const PressablePart::kUpClipName = "Up";

namespace
{
namespace pressable_parts_local
{
// Passes the pointer through so that a call can be chained onto it, and raises a managed null
// reference instead of dereferencing null. Engine objects are tested with the engine's own
// conversion, other types by plain pointer.
template<class T>
T* Required(T* o)
{
    if constexpr (std::is_base_of_v<Object, T>)
    {
        if (!Object::op_Implicit(o))
            RaiseNullReference();
    }
    else if (!o)
        RaiseNullReference();
    return o;
}
} // namespace pressable_parts_local

// A missing sound manager raises an exception. The transitions call this last, so their state and
// start time are already set by then.
void PlaySound(OneShotSoundAsset* sound)
{
    GameSoundManager* manager = SingletonGetInstance<GameSoundManager>();
    if (!Object::op_Implicit(manager))
        RaiseNullReference();
    manager->PlayPooled(sound, 1.0f, -1.0f);
}
} // namespace

// ---- PressablePart ---------------------------------------------------------------

void PressablePart::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    using VelmoEngine::Generic::GetComponent;
    using VelmoEngine::Generic::GetComponentInChildren;
    partObject = get_gameObject();
    // References that are already set are kept. The collider is looked for on this object only, so
    // one that sits on a child has to be assigned beforehand.
    if (!Object::op_Implicit(partCollider))
        partCollider = GetComponent<VelmoEngine::Collider>(this);
    if (!Object::op_Implicit(partAnimation))
        partAnimation = GetComponent<VelmoEngine::Animation>(this);
    if (!Object::op_Implicit(partRenderer))
        partRenderer = GetComponent<VelmoEngine::Renderer>(this);
    // The children are searched only after the object itself, so a component on the part's own
    // object wins.
    if (!Object::op_Implicit(partAnimation))
        partAnimation = GetComponentInChildren<VelmoEngine::Animation>(this);
    if (!Object::op_Implicit(partRenderer))
        partRenderer = GetComponentInChildren<VelmoEngine::Renderer>(this);
    Transform* own = Transform::Of(this);
    visualRoot = own->get_childCount() > 0 ? own->GetChild(0) : own;
}

void PressablePart::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    if (startsHidden)
    {
        // Needs the partObject that OnInitHook stores; without it this raises.
        pressable_parts_local::Required(partObject)->SetActive(false);
        isShown = false;
    }
    else
        isShown = true;
}

void PressablePart::CrossFadeClip(const char* name) { CrossFadeIfPresent(xentra_string_new(name)); }

// The down state is recorded even when playsClips is off; only the clip is left out.
void PressablePart::Press()
{
    isDown = true;
    if (playsClips)
        CrossFadeClip(kDownClipName);
}

void PressablePart::Release()
{
    isDown = false;
    if (playsClips)
        CrossFadeClip(kUpClipName);
}

// Acts on changes only: calling SetDown(true) twice presses once, so a transition is not restarted
// and its sound is not repeated.
bool PressablePart::SetDown(bool down)
{
    if (!isDown && down)
        Press();
    else if (isDown && !down)
        Release();
    return !isShown;
}

// Sets isDown directly, without calling Press. The animate choice outlives this call through
// playsClips: after Latch(false), later presses and releases play no clips either until something
// turns them on again.
void PressablePart::Latch(bool animate)
{
    isLatched = true;
    isDown = true;
    playsClips = animate;
    if (animate)
        CrossFadeClip(kDownClipName);
}

void PressablePart::PressWithClip(XentraString* name)
{
    isLatched = true;
    isDown = true;
    // Clips are switched off so that a later press or release does not fade away from the clip
    // started here.
    playsClips = false;
    if (Object::op_Implicit(partAnimation))
        partAnimation->PlayName(name);
}

void PressablePart::Unlatch(bool animate)
{
    isLatched = false;
    isDown = false;
    // Clips come back on even without animate, which undoes an earlier Latch(false).
    playsClips = true;
    if (animate)
        CrossFadeClip(kUnlatchClipName);
    // Forgetting the finger lets a new touch pass a hit test that refuses while tracking.
    ClearTrackedTouch();
}

// Differs from Unlatch in two ways: it fades to the up clip, and playsClips follows animate
// instead of being turned on.
void PressablePart::UnlatchQuietly(bool animate)
{
    isLatched = false;
    isDown = false;
    playsClips = animate;
    if (animate)
        CrossFadeClip(kUpClipName);
    ClearTrackedTouch();
}

void PressablePart::UnlatchWithClip(XentraString* name)
{
    isLatched = false;
    playsClips = false;
    isDown = false;
    CrossFadeIfPresent(name);
    ClearTrackedTouch();
}

void PressablePart::CrossFadeIfPresent(XentraString* name)
{
    // The lookup comes first, so a missing animation or clip leaves whatever is playing untouched.
    if (Object::op_Implicit(partAnimation) && partAnimation->get_Item(name))
        partAnimation->CrossFadeLength(name, crossFadeTime);
}

void PressablePart::PlayFrom(XentraString* name, float time)
{
    if (!Object::op_Implicit(partAnimation))
        return;
    // Unlike the cross-fade, a missing clip raises here. The time is set before the clip is
    // played, so playback picks up from that point.
    pressable_parts_local::Required(partAnimation->get_Item(name))->set_time(time);
    partAnimation->PlayName(name);
}

bool PressablePart::HitTest(TouchRecord* touch, bool refuseWhenTracking, VelmoEngine::Camera* camera)
{
    if (refuseWhenTracking && trackedTouch)
        return false;
    if (!Object::op_Implicit(partCollider))
        return false;
    VelmoEngine::RaycastHit hit{};
    // The ray is tested against this part's collider alone, up to 100 units away, so objects in
    // front of the part do not block the touch.
    return partCollider->Raycast(TouchToWorldRayWithCamera(pressable_parts_local::Required(touch), camera), &hit, 100.0f);
}

// Only forgets the finger. isDown is left alone, so the caller still has to release the part.
void PressablePart::DropEndedTouch()
{
    if (trackedTouch && trackedTouch->phase == TouchRecord::kEnded)
        trackedTouch = nullptr;
}

bool PressablePart::IsOwnCollider(VelmoEngine::Collider* collider) { return Object::op_Equality(collider, partCollider); }

// ---- PopScalePart ----------------------------------------------------------------

void PopScalePart::Ctor()
{
    PressablePart::Ctor();
    pressDuration = 0.3f;
    releaseDuration = 0.2f;
    showDuration = 0.8f;
    hideDuration = 0.4f;
    pressedScale = 1.2f;
    scaleFactor = 1.0f;
}

void PopScalePart::OnInitHook()
{
    PressablePart::OnInitHook();
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    // The scale is read before a transition has altered it, because later scales are multiples of
    // it. Were it read while the transform stood at zero, the part would stay invisible.
    baseScale = currentScale = pressable_parts_local::Required(scaledTransform)->get_localScale();
    scaledObject = scaledTransform->get_gameObject();
    // An end time of zero turns the idle motion off in UpdateScale.
    idleLength = CurveGetEndTime(idleCurve);
}

// Replaces the base's start visibility: a part that does not start hidden
// keeps isShown as it is.
void PopScalePart::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    if (startsHidden)
        Hide();
}

// Restarts the clock, which cuts off a transition still running. The new one starts from its own
// fixed end value, not from the scale reached so far: a release starts from pressedScale even if
// the press was only half done.
void PopScalePart::BeginTransition(int32_t state, OneShotSoundAsset* sound)
{
    stateStartTime = Time::get_time();
    popState = state;
    PlaySound(sound);
}

void PopScalePart::Press()
{
    PressablePart::Press();
    BeginTransition(kPressing, pressSound);
}

void PopScalePart::Release()
{
    PressablePart::Release();
    BeginTransition(kReleasing, releaseSound);
}

// The base latch plays the down clip, and the press it calls plays it
// again while clips play.
void PopScalePart::Latch(bool animate)
{
    PressablePart::Latch(animate);
    // The squash and its sound run even when animate is false, which only silences the clips.
    Press();
}

void PopScalePart::Unlatch(bool animate)
{
    PressablePart::Unlatch(animate);
    // A latched part stands at pressedScale, so its shrinking starts there. The flag stays set
    // until the next Show. Unlatching therefore ends with the part hidden, not back at rest.
    hideFromPressed = true;
    BeginTransition(kHiding, hideSound);
}

// Shrinks without a sound. It starts from the resting scale, or from the pressed one if an Unlatch
// has happened since the last Show.
void PopScalePart::StartHide()
{
    stateStartTime = Time::get_time();
    popState = kHiding;
}

void PopScalePart::Show()
{
    stateStartTime = Time::get_time();
    popState = kShowing;
    pressable_parts_local::Required(scaledObject)->SetActive(true);
    pressable_parts_local::Required(partCollider)->set_enabled(true);
    // The object is active from here on but is not rescaled before the next update, so the zero
    // scale keeps it from flashing up at its old size.
    pressable_parts_local::Required(scaledTransform)->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
    hideFromPressed = false;
    PlaySound(showSound);
}

void PopScalePart::Hide()
{
    isShown = false;
    pressable_parts_local::Required(partCollider)->set_enabled(false);
    pressable_parts_local::Required(scaledObject)->SetActive(false);
    // Cancels a running transition, so a half-finished show or press does not carry on after the
    // part is hidden.
    popState = kIdle;
}

// Has an effect only while the part is idle and not latched; a latched part sits at curve time 0
// instead.
void PopScalePart::SetIdleTime(float t)
{
    idleTimeFrozen = true;
    frozenIdleTime = t;
}

bool PopScalePart::IsColliderEnabled() { return pressable_parts_local::Required(partCollider)->get_enabled(); }

void PopScalePart::OnUpdateHook()
{
    PressablePart::OnUpdateHook();
    UpdateScale();
}

void PopScalePart::UpdateScale()
{
    // Progress is capped at 1. With a duration of 0.3 s, 0.15 s after the start gives 0.5.
    auto progress = [this](float duration) { return Mathf::Min((Time::get_time() - stateStartTime) / duration, 1.0f); };
    float t = 1.0f;
    switch (popState)
    {
    case kPressing:
        t = progress(pressDuration);
        // If the curve returns 0.5 and pressedScale is 1.2, the factor is 1.1, and a base scale of
        // 2 becomes 2.2.
        scaleFactor = Mathf::Lerp(1.0f, pressedScale, CurveEvaluate(pressCurve, t));
        break;
    case kReleasing:
        t = progress(releaseDuration);
        scaleFactor = Mathf::Lerp(pressedScale, 1.0f, CurveEvaluate(releaseCurve, t));
        break;
    case kHiding:
        t = progress(hideDuration);
        // The unclamped blend lets a curve overshoot: a value of -0.1 in the second case gives
        // 1.1, a small swell before the part shrinks. Showing does the same with curve values
        // above 1.
        scaleFactor = hideFromPressed ? Mathf::LerpUnclamped(pressedScale, 0.0f, CurveEvaluate(hideFromPressedCurve, t))
                                      : Mathf::LerpUnclamped(1.0f, 0.0f, CurveEvaluate(hideCurve, t));
        break;
    case kShowing:
        t = progress(showDuration);
        scaleFactor = Mathf::LerpUnclamped(0.0f, 1.0f, CurveEvaluate(showCurve, t));
        break;
    // When idle, t stays 1 and scaleFactor keeps its last value, so a part held down remains at
    // the size its press ended on.
    default:
        break;
    }
    // Computed from the base scale each time, so rounding and idle offsets do not build up from
    // one update to the next.
    currentScale = baseScale * scaleFactor;
    if (idleLength > 0.0f && popState == kIdle)
    {
        if (isLatched)
            idleTime = 0.0f;
        else if (idleTimeFrozen)
            idleTime = frozenIdleTime;
        else
            idleTime += Time::get_deltaTime();
        // The idle offset is added equally to the three axes and is not scaled by the base: a base
        // of 2 with a curve value of 0.05 gives 2.05.
        currentScale = currentScale + Vector3{1.0f, 1.0f, 1.0f} * CurveEvaluate(idleCurve, idleTime);
    }
    pressable_parts_local::Required(scaledTransform)->set_localScale(currentScale);
    // True once a transition has run its full time, and also on idle updates, where the reset
    // below changes nothing.
    if (Mathf::Approximately(t, 1.0f))
    {
        // Tested before popState is reset, as this is the only point where a timed hide switches
        // the collider and the object off.
        if (popState == kHiding)
        {
            pressable_parts_local::Required(partCollider)->set_enabled(false);
            pressable_parts_local::Required(scaledObject)->SetActive(false);
        }
        popState = kIdle;
    }
}

// ---- registration ----------------------------------------------------------------

void RegisterPressablePartClasses(XentraImage* image)
{
    // Methods that derived classes may override carry the virtual flag; a new override has to be
    // registered with it too, under the base's name.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<PressablePart, ModularBehaviour>(image, "", "PressablePart")
        .Field("crossFadeTime", &PressablePart::crossFadeTime)
        .Field("startsHidden", &PressablePart::startsHidden)
        .Field("isShown", &PressablePart::isShown)
        .Field("isDown", &PressablePart::isDown)
        .Field("partCollider", &PressablePart::partCollider)
        .Field("partAnimation", &PressablePart::partAnimation)
        .Field("partObject", &PressablePart::partObject)
        .Field("partRenderer", &PressablePart::partRenderer)
        .Field("visualRoot", &PressablePart::visualRoot)
        .Field("isLatched", &PressablePart::isLatched)
        .Field("playsClips", &PressablePart::playsClips)
        .Field("trackedTouch", &PressablePart::trackedTouch, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Constructor(&PressablePart::Ctor)
        .Method("Latch", &PressablePart::Latch, slot)
        .Method("CrossFadeIfPresent", &PressablePart::CrossFadeIfPresent, slot)
        .Method("Unlatch", &PressablePart::Unlatch, slot)
        .Method("UnlatchWithClip", &PressablePart::UnlatchWithClip, slot)
        .Method("UnlatchWithClipAgain", &PressablePart::UnlatchWithClipAgain, slot)
        .Method("UnlatchQuietly", &PressablePart::UnlatchQuietly, slot)
        .Method("IsLatched", &PressablePart::IsLatched, slot)
        .Method("PlayFrom", &PressablePart::PlayFrom, slot)
        .Method("HitTestTouch", &PressablePart::HitTestTouch, slot)
        .Method("HitTest", &PressablePart::HitTest, slot)
        .Method("DropEndedTouch", &PressablePart::DropEndedTouch, slot)
        .Method("TrackTouch", &PressablePart::TrackTouch, slot)
        .Method("ClearTrackedTouch", &PressablePart::ClearTrackedTouch, slot)
        .Method("IsOwnCollider", &PressablePart::IsOwnCollider, slot)
        .Method("MarkShown", &PressablePart::MarkShown, slot)
        .Method("Hide", &PressablePart::Hide, slot)
        .Method("Release", &PressablePart::Release, slot)
        .Method("Press", &PressablePart::Press, slot)
        .Method("OnInitHook", &PressablePart::OnInitHook, slot)
        .Method("OnBeginHook", &PressablePart::OnBeginHook, slot)
        .Method("PressWithClip", &PressablePart::PressWithClip)
        .Method("SetDown", &PressablePart::SetDown);
    // Registered after PressablePart, which it names as its base class.
    XentraClassBuilder<PopScalePart, PressablePart>(image, "", "PopScalePart")
        .Field("pressSound", &PopScalePart::pressSound)
        .Field("releaseSound", &PopScalePart::releaseSound)
        .Field("hideSound", &PopScalePart::hideSound)
        .Field("showSound", &PopScalePart::showSound)
        .Field("pressCurve", &PopScalePart::pressCurve)
        .Field("releaseCurve", &PopScalePart::releaseCurve)
        .Field("showCurve", &PopScalePart::showCurve)
        .Field("hideCurve", &PopScalePart::hideCurve)
        .Field("hideFromPressedCurve", &PopScalePart::hideFromPressedCurve)
        .Field("idleCurve", &PopScalePart::idleCurve)
        .Field("idleTime", &PopScalePart::idleTime)
        .Field("idleLength", &PopScalePart::idleLength)
        .Field("scaledTransform", &PopScalePart::scaledTransform)
        .Field("scaledObject", &PopScalePart::scaledObject)
        .Field("stateStartTime", &PopScalePart::stateStartTime)
        .Field("pressDuration", &PopScalePart::pressDuration)
        .Field("releaseDuration", &PopScalePart::releaseDuration)
        .Field("showDuration", &PopScalePart::showDuration)
        .Field("hideDuration", &PopScalePart::hideDuration)
        .Field("pressedScale", &PopScalePart::pressedScale)
        .Field("currentScale", &PopScalePart::currentScale)
        .Field("baseScale", &PopScalePart::baseScale)
        .Field("hideFromPressed", &PopScalePart::hideFromPressed)
        .Field("popState", &PopScalePart::popState)
        .Field("idleTimeFrozen", &PopScalePart::idleTimeFrozen)
        .Field("frozenIdleTime", &PopScalePart::frozenIdleTime)
        .Field("scaleFactor", &PopScalePart::scaleFactor)
        .Constructor(&PopScalePart::Ctor)
        .Method("Latch", &PopScalePart::Latch, slot)
        .Method("Unlatch", &PopScalePart::Unlatch, slot)
        .Method("Hide", &PopScalePart::Hide, slot)
        .Method("Release", &PopScalePart::Release, slot)
        .Method("Press", &PopScalePart::Press, slot)
        .Method("OnInitHook", &PopScalePart::OnInitHook, slot)
        .Method("OnBeginHook", &PopScalePart::OnBeginHook, slot)
        .Method("OnUpdateHook", &PopScalePart::OnUpdateHook, slot)
        .Method("StartHide", &PopScalePart::StartHide)
        .Method("Show", &PopScalePart::Show)
        .Method("SetIdleTime", &PopScalePart::SetIdleTime)
        .Method("IsColliderEnabled", &PopScalePart::IsColliderEnabled)
        .Method("UpdateScale", &PopScalePart::UpdateScale);
}
} // namespace Game
