/*
 * Turns a character's head with the fingers' drags, on top of a fixed rest rotation, and wraps a
 * few calls to the app framework. OnBeginHook records the rest rotation, starts the intro
 * coroutine and registers OnTouches, which maintains the list of followed touches. The coroutine
 * sets ready shortly before the intro clip ends, and from then on OnUpdateHook adds up the drags,
 * converts them to angles and eases the head towards them. ReturnToRest suspends this for
 * returnDuration while the head goes back.
 */
#include "Managed/Game/TargetTouch/LookAroundHead.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ReachKit/ReachKitCore.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/Game/TargetTouch/CelebrationProp.h"
#include "Managed/Game/TargetTouch/TargetTouchLevelContent.h"
#include "Managed/Game/TargetTouch/TargetTouchNames.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Vector3;

namespace
{
namespace look_around_head_local
{
XentraString* Name(const char* text) { return xentra_string_new(text); }
} // namespace look_around_head_local
} // namespace

bool AppFrameworkIsParentalGateShowing() { return ReachKitApi::IsParentalGateShowing(); }

// The framework's pages (promotion and parents) each raise a flag of its
// native component while on screen, from the plug-in's page messages.
bool AppFrameworkIsOverlayOpen()
{
    ReachKitCore* core = ReachKitCore::Instance();
    ReachKitNative* native = Object::op_Implicit(core) ? core->GetNative() : nullptr;
    // Without a core the native pointer is null, and the answer is that no overlay is open.
    return Object::op_Implicit(native) && (native->promoPageOpen || native->parentsPageOpen);
}

// Activity mode shows the framework's tiles for parents only (or all of
// them); leaving hides them.
void AppFrameworkEnterActivityMode(bool flag)
{
    // The tiles are touched only if the framework's core exists; otherwise the call does nothing.
    if (ReachKitCore::Instance())
        ReachKitApi::ShowTiles(false, flag);
}

void AppFrameworkLeaveActivityMode(bool flag)
{
    if (ReachKitCore::Instance())
        ReachKitApi::HideTiles(flag);
}

// ---- the introduction -------------------------------------------------------------------

bool LookAroundHeadIntro::MoveNext()
{
    // The state tells where to resume: 0 is the start, 1 is after the wait and -1 is finished.
    // Dispose also sets -1, so an intro disposed during its wait never marks the head as ready.
    if (state == 0)
    {
        VelmoEngine::Animation* animation = Required(head->headAnimation);
        introLength = Required(animation->GetClip(look_around_head_local::Name(TargetTouchNames::kHeadIntroClip)))->get_length();
        animation->PlayName(look_around_head_local::Name(TargetTouchNames::kHeadIntroClip));
        animation->CrossFadeQueuedLength(look_around_head_local::Name(TargetTouchNames::kHeadIdleClip), introLength);
        VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
        if (!wait)
            xentra_raise_out_of_memory();
        // The head becomes ready after 80 percent of the clip: with a clip of 2.5 s, following
        // starts at 2 s, while the last half second is still playing.
        wait->CtorWithSeconds(0.8f * introLength);
        current = wait;
        state = 1;
        return true;
    }
    if (state == 1)
    {
        head->ready = true;
        state = -1;
    }
    return false;
}

void LookAroundHeadIntro::Reset() { RaiseNotSupported(); }

void LookAroundHeadIntro::Dispose()
{
    disposed = true;
    state = -1;
}

// ---- the head -----------------------------------------------------------------------

void LookAroundHead::Ctor()
{
    returnDuration = 1.5f;
    maxYaw = 10.0f;
    maxPitch = 5.0f;
    followedTouches = NewList<TouchRecord*>();
    // Starts as no rotation, since the first update blends from this value.
    currentOffset = Quaternion::identityQuaternion;
}

void LookAroundHead::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    if (!followedTouches)
        followedTouches = NewList<TouchRecord*>();
    // Taken before any update writes the head's rotation; each later pose is built from it.
    restRotation = Required(headTransform)->get_localRotation();
    headAnimation = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Animation>(static_cast<VelmoEngine::Component*>(this));
    ready = false;
    // The animation must be found and ready cleared before this, because the intro reads the first
    // and later sets the second.
    StartCoroutine(StartIntro());
    if (!handler)
        handler = TouchHandlerDelegate::Create(this, "OnTouches");
    TouchInputAddHandler(handler, kTouchPriority);
}

XentraIEnumerator* LookAroundHead::StartIntro()
{
    LookAroundHeadIntro* intro = xentra_new<LookAroundHeadIntro>();
    if (!intro)
        xentra_raise_out_of_memory();
    intro->head = this;
    return intro;
}

void LookAroundHead::OnTouches(XentraList* touches)
{
    XentraListRef<TouchRecord*> list{touches};
    // At most one new touch is taken per call, and it is not tested against the head, so a drag
    // may begin anywhere that no earlier handler has claimed.
    TouchRecord* touch = TouchListFindTouch(list, TouchRecord::kBegan, false);
    if (touch && !AppFrameworkIsParentalGateShowing() && !AppFrameworkIsOverlayOpen())
    {
        touch->claimed = true;
        ListAdd(followedTouches, touch);
    }
    // Ended touches are dropped even while a gate or overlay is showing, so the list does not keep
    // fingers that have left the screen.
    for (int32_t i = followedTouches.Count() - 1; i >= 0; --i)
        if (followedTouches.At(i)->phase == TouchRecord::kEnded)
            ListRemoveAt(followedTouches, i);
}

bool LookAroundHead::IsFollowingTouch(TouchRecord* touch)
{
    // Compares the record itself, so the caller must pass the same object that the touch list
    // delivered.
    for (int32_t i = 0; i < followedTouches.Count(); ++i)
        if (followedTouches.At(i) == touch)
            return true;
    return false;
}

void LookAroundHead::ReturnToRest()
{
    Required(headAnimation)->CrossFade(look_around_head_local::Name(TargetTouchNames::kHeadRestClip), 1.0f, VelmoEngine::PlayMode::StopAll);
    // While this is set, OnUpdateHook ignores drags and eases the head to its rest pose. It clears
    // itself after returnDuration, 1.5 s by default, and following then resumes.
    returning = true;
    returnProgress = 0.0f;
}

void LookAroundHead::PlayContentPropIntro()
{
    TargetTouchLevelContent* level = TargetTouchView();
    Required(Required(level)->celebrationProp)->PlayIntro();
}

VelmoEngine::Vector2 LookAroundHead::AnglesOf(float x, float y)
{
    const float width = static_cast<float>(VelmoEngine::Screen::get_width());
    const float height = static_cast<float>(VelmoEngine::Screen::get_height());
    // The drag is taken as a share of the screen, without its sign, to sample the curve. On a
    // screen 1000 wide, an x of -250 samples at 0.25; if the curve gives 0.5 there, the yaw is
    // half of maxYaw, 5 by default.
    const float yaw = Mathf::Lerp(0.0f, maxYaw, CurveEvaluate(lookCurve, std::fabs(x / width)));
    const float pitch = Mathf::Lerp(0.0f, maxPitch, CurveEvaluate(lookCurve, std::fabs(y / height)));
    // The signs come back here: yaw follows the sign of x, while pitch takes the opposite sign of
    // y. The example above therefore ends as a yaw of -5.
    return VelmoEngine::Vector2{x < 0.0f ? -yaw : yaw, y > 0.0f ? -pitch : pitch};
}

void LookAroundHead::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (returning)
    {
        // Used purely as a timer: it reaches 1 after returnDuration seconds, and the pose itself
        // is not computed from it.
        returnProgress += dt / returnDuration;
        if (returnProgress > 1.0f)
        {
            returnProgress = 1.0f;
            returning = false;
        }
    }
    float sumX = 0.0f, sumY = 0.0f;
    // Touches made during the intro are already in the list, but their movement counts only once
    // the head is ready. Each one adds its previous position minus its current one, so a finger
    // moving right lowers x.
    if (ready && !returning)
        for (int32_t i = 0; i < followedTouches.Count(); ++i)
        {
            TouchRecord* t = followedTouches.At(i);
            sumX += t->previousPosition.x - t->position.x;
            sumY += t->previousPosition.y - t->position.y;
        }
    // The drag fades only when no finger is followed or the head is returning; a finger held still
    // keeps the head turned. At 0.02 s per frame, 16 percent of the drag goes each frame.
    if (followedTouches.Count() == 0 || returning)
    {
        dragX = Mathf::Lerp(dragX, 0.0f, dt * 8.0f);
        dragY = Mathf::Lerp(dragY, 0.0f, dt * 8.0f);
    }
    dragX += sumX;
    dragY += sumY;
    const VelmoEngine::Vector2 angles = AnglesOf(dragX, dragY);
    Quaternion target = Quaternion::identityQuaternion;
    // The slower rate belongs to the return: at 0.02 s per frame the head covers 4 percent of the
    // remaining turn, against 20 percent while following.
    float speed = 2.0f * dt;
    if (!returning)
    {
        // With pitch on the right of the product, the nod happens about the axis already turned by
        // the yaw, so the head does not tilt sideways.
        target = Quaternion::AngleAxis(angles.x, Vector3::upVector) * Quaternion::AngleAxis(angles.y, Vector3::rightVector);
        speed = 10.0f * dt;
    }
    currentOffset = Quaternion::Slerp(currentOffset, target, speed);
    // Rebuilt from the rest rotation every frame, so offsets do not accumulate and any other
    // rotation written to this transform earlier in the frame is replaced.
    Required(headTransform)->set_localRotation(restRotation * currentOffset);
}

void RegisterLookAroundHeadClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<LookAroundHeadIntro, XentraIEnumerator>(image, "", "LookAroundHeadIntro")
        .Field("state", &LookAroundHeadIntro::state, kXentraFieldPrivate)
        .Field("current", &LookAroundHeadIntro::current, kXentraFieldPrivate)
        .Field("disposed", &LookAroundHeadIntro::disposed, kXentraFieldPrivate)
        .Field("head", &LookAroundHeadIntro::head, kXentraFieldPrivate)
        .Field("introLength", &LookAroundHeadIntro::introLength, kXentraFieldPrivate)
        .Method("Dispose", &LookAroundHeadIntro::Dispose);
    // The two hooks are registered as virtual to match the base class. PlayContentPropIntro is
    // registered as static because it finds the prop through the current level and uses no head.
    XentraClassBuilder<LookAroundHead, ModularBehaviour>(image, "", "LookAroundHead")
        .Field("returnDuration", &LookAroundHead::returnDuration)
        .Field("firstReference", &LookAroundHead::firstReference)
        .Field("headTransform", &LookAroundHead::headTransform)
        .Field("secondReference", &LookAroundHead::secondReference)
        .Field("lookCurve", &LookAroundHead::lookCurve)
        .Field("maxYaw", &LookAroundHead::maxYaw)
        .Field("maxPitch", &LookAroundHead::maxPitch)
        .Field("headAnimation", &LookAroundHead::headAnimation, runtime)
        .Field("ready", &LookAroundHead::ready, runtime)
        .Field("returning", &LookAroundHead::returning, runtime)
        .Field("returnProgress", &LookAroundHead::returnProgress, runtime)
        .Field("followedTouches", &LookAroundHead::followedTouches, runtime)
        .Field("restRotation", &LookAroundHead::restRotation, runtime)
        .Field("currentOffset", &LookAroundHead::currentOffset, runtime)
        .Field("dragX", &LookAroundHead::dragX, runtime)
        .Field("dragY", &LookAroundHead::dragY, runtime)
        .Field("handler", &LookAroundHead::handler, runtime)
        .Constructor(&LookAroundHead::Ctor)
        .Method("OnBeginHook", &LookAroundHead::OnBeginHook, slot)
        .Method("OnUpdateHook", &LookAroundHead::OnUpdateHook, slot)
        .Method("OnTouches", &LookAroundHead::OnTouches)
        .Method("StartIntro", &LookAroundHead::StartIntro)
        .Method("IsReady", &LookAroundHead::IsReady)
        .Method("HasTouches", &LookAroundHead::HasTouches)
        .Method("IsFollowingTouch", &LookAroundHead::IsFollowingTouch)
        .Method("ReturnToRest", &LookAroundHead::ReturnToRest)
        .Method("PlayContentPropIntro", &LookAroundHead::PlayContentPropIntro, kXentraMethodPublic | kXentraMethodStatic);
}
} // namespace Game
