/*
 * Plays a prop's clips and presses its parts back under the fingers. Setup projects each part and
 * the anchor to viewport space once and registers HandleTouches with the touch input.
 * HandleTouches keeps a viewport point for each tracked finger, and UpdatePush turns the distances
 * between those points and the parts into an eased push. Setup must run before either of them,
 * since they use the camera, collider and items it fills in.
 */
#include "Managed/Game/TargetTouch/CelebrationProp.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/Game/TargetTouch/TargetTouchNames.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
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
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// Drops the depth that the camera returns in z, so distances are measured across the viewport and
// not into it.
Vector2 Flat(Vector3 v) { return Vector2{v.x, v.y}; }
namespace celebration_prop_local
{
XentraString* Name(const char* text) { return xentra_string_new(text); }
} // namespace celebration_prop_local
} // namespace

void CelebrationProp::Ctor()
{
    touchPriority = 8;
    pushRadius = 0.1f;
    pushDepth = 0.3f;
    trackedTouches = NewList<PushTouch*>();
    pushingEnabled = true;
    partOffset = Vector2{-0.25f, 1.0f};
}

void CelebrationProp::Setup()
{
    if (!trackedTouches)
        trackedTouches = NewList<PushTouch*>();
    propAnimation = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Animation>(static_cast<VelmoEngine::Component*>(this));
    WorldRoot* root = GameRootGet<WorldRoot>();
    gameCamera = root && Object::op_Implicit(root->mainCamera) ? root->mainCamera : TouchInputCamera();
    pushCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    // A negative touchPriority leaves the prop out of touch input: no handler is created or added.
    if (touchPriority >= 0)
    {
        if (!handler)
            handler = TouchHandlerDelegate::Create(this, "HandleTouches");
        TouchInputAddHandler(handler, touchPriority);
    }
    pushItems = NewArray<PushItem*>(static_cast<int32_t>(parts.Length()));
    for (uint32_t i = 0; i < parts.Length(); ++i)
    {
        PushItem* item = xentra_new<PushItem>();
        if (!item)
            xentra_raise_out_of_memory();
        item->part = Required(parts.At(static_cast<int32_t>(i)));
        // The point tested against fingers is the part's position moved by partOffset in world
        // units before projection; the default offset is 0.25 towards negative x and 1 up.
        item->viewport = Flat(Required(gameCamera)->WorldToViewportPoint(item->part->get_position() + Vector3{partOffset.x, partOffset.y, 0.0f}));
        pushItems.At(static_cast<int32_t>(i)) = item;
    }
    // Measured together with the parts' points, so that UpdatePush can correct them all by the
    // anchor's later movement on screen.
    startViewport = Flat(gameCamera->WorldToViewportPoint(Required(anchor)->get_position()));
}

void CelebrationProp::HandleTouches(XentraList* touches)
{
    if (!pushingEnabled)
        return;
    XentraListRef<TouchRecord*> list{touches};
    int32_t from = 0;
    while (TouchRecord* t = FindBeganTouchOn(list, pushCollider, nullptr, &from))
    {
        PushTouch* tracked = xentra_new<PushTouch>();
        if (!tracked)
            xentra_raise_out_of_memory();
        tracked->touch = t;
        ListAdd(trackedTouches, tracked);
        // Handlers that skip claimed touches, such as the instrument room's, will now leave this
        // one alone.
        t->claimed = true;
    }
    // Walking backwards lets an ended touch be removed without shifting the entries still to
    // visit. Touches added above are covered too, so they have a viewport point before UpdatePush
    // measures them.
    for (int32_t i = trackedTouches.Count() - 1; i >= 0; --i)
    {
        PushTouch* tracked = trackedTouches.At(i);
        const int32_t phase = tracked->touch->phase;
        if (phase == TouchRecord::kEnded)
            ListRemoveAt(trackedTouches, i);
        else if (phase == TouchRecord::kBegan || phase == TouchRecord::kHeld)
            tracked->viewport = Flat(gameCamera->ScreenToViewportPoint(Vector3{tracked->touch->position.x, tracked->touch->position.y, 0.0f}));
    }
}

float CelebrationProp::TargetAt(float distance)
{
    // With a radius of 0.1, a distance of 0.05 samples the curve at 0.5, and 0.1 or more gives 0.
    // The strict comparison also keeps a radius of 0 from reaching the division.
    return distance < pushRadius ? CurveEvaluate(pushCurve, Mathf::Clamp01(distance / pushRadius)) : 0.0f;
}

void CelebrationProp::UpdatePush()
{
    // The flag is tested here as well because HandleTouches stops updating the list once pushing
    // is off, so touches may still be in it.
    const bool touching = trackedTouches.Count() > 0 && pushingEnabled;
    const Vector2 now = Flat(gameCamera->WorldToViewportPoint(anchor->get_position()));
    // Subtracting this shift moves each stored point along with the anchor. If the anchor went
    // from x 0.5 to 0.6, the shift is -0.1 and a part stored at 0.3 is tested at 0.4.
    const Vector2 shift = startViewport - now;
    const float dt = VelmoEngine::Time::get_deltaTime();
    for (uint32_t i = 0; i < pushItems.Length(); ++i)
    {
        PushItem* item = pushItems.At(static_cast<int32_t>(i));
        const Vector2 p = item->viewport - shift;
        if (touching)
            for (int32_t k = 0; k < trackedTouches.Count(); ++k)
                item->target = TargetAt(Vector2::Distance(p, trackedTouches.At(k)->viewport));
        else
            item->target = 0.0f;
        // Covers a share of the remaining gap each frame: at 0.02 s per frame the share is 0.16,
        // so a full target with depth 0.3 gives a push of 0.048 on the first frame.
        item->push = Mathf::Lerp(item->push, pushDepth * item->target, 8.0f * dt);
        // The push is added to the local position the part has at this moment, as no rest position
        // is stored. The parts therefore need something, such as a playing clip, to write their
        // position anew each frame, or the offsets add up.
        item->part->set_localPosition(item->part->get_localPosition() + Vector3{0.0f, 0.0f, -item->push});
    }
}

void CelebrationProp::SetShown(bool shown)
{
    get_gameObject()->SetActive(shown);
    // The animation is found in Setup, so a call made before that still shows the object, just
    // without a clip.
    if (shown && Object::op_Implicit(propAnimation))
        propAnimation->PlayName(celebration_prop_local::Name(TargetTouchNames::kPropAppearClip));
}

void CelebrationProp::PlayIntro()
{
    if (!Object::op_Implicit(propAnimation))
        return;
    propAnimation->PlayName(celebration_prop_local::Name(TargetTouchNames::kPropAppearClip));
    // The idle clip waits in the queue until the appear clip has finished.
    propAnimation->PlayQueuedMode(celebration_prop_local::Name(TargetTouchNames::kPropIdleClip), VelmoEngine::QueueMode::CompleteOthers);
}

void CelebrationProp::PlayClosing()
{
    // From here the targets are 0, so pushed parts ease back while the closing clip fades in over
    // 0.2 s. Apart from the constructor, no method here turns pushing on again.
    pushingEnabled = false;
    Required(propAnimation)->CrossFade(celebration_prop_local::Name(TargetTouchNames::kPropCloseClip), 0.2f, VelmoEngine::PlayMode::StopAll);
}

void RegisterCelebrationPropClasses(XentraImage* image)
{
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<PushItem, XentraObject>(image, "", "PushItem")
        .Field("part", &PushItem::part)
        .Field("viewport", &PushItem::viewport)
        .Field("target", &PushItem::target)
        .Field("push", &PushItem::push);
    XentraClassBuilder<PushTouch, XentraObject>(image, "", "PushTouch")
        .Field("touch", &PushTouch::touch)
        .Field("viewport", &PushTouch::viewport);
    // Setup and UpdatePush are bound to the engine through the names Start and LateUpdate, so
    // those strings must stay even if the C++ methods are renamed.
    XentraClassBuilder<CelebrationProp, VelmoEngine::MonoBehaviour>(image, "", "CelebrationProp")
        .Field("anchor", &CelebrationProp::anchor)
        .Field("parts", &CelebrationProp::parts)
        .Field("pushItems", &CelebrationProp::pushItems, runtime)
        .Field("touchPriority", &CelebrationProp::touchPriority)
        .Field("pushRadius", &CelebrationProp::pushRadius)
        .Field("pushDepth", &CelebrationProp::pushDepth)
        .Field("pushCurve", &CelebrationProp::pushCurve)
        .Field("propAnimation", &CelebrationProp::propAnimation, runtime)
        .Field("trackedTouches", &CelebrationProp::trackedTouches, runtime)
        .Field("pushingEnabled", &CelebrationProp::pushingEnabled, runtime)
        .Field("gameCamera", &CelebrationProp::gameCamera, runtime)
        .Field("pushCollider", &CelebrationProp::pushCollider, runtime)
        .Field("startViewport", &CelebrationProp::startViewport, runtime)
        .Field("partOffset", &CelebrationProp::partOffset)
        .Field("handler", &CelebrationProp::handler, runtime)
        .Constructor(&CelebrationProp::Ctor)
        .Method("Start", &CelebrationProp::Setup, kXentraMethodPrivate)
        .Method("LateUpdate", &CelebrationProp::UpdatePush, kXentraMethodPrivate)
        .Method("HandleTouches", &CelebrationProp::HandleTouches)
        .Method("SetShown", &CelebrationProp::SetShown)
        .Method("PlayIntro", &CelebrationProp::PlayIntro)
        .Method("PlayClosing", &CelebrationProp::PlayClosing)
        .Method("DisablePushing", &CelebrationProp::DisablePushing);
}
} // namespace Game
