/*
 * Plays a reaction animation when the object is touched, returns from it through two queued clips,
 * and fades a look-at weight out and back in around it. The touch handler only starts the reaction
 * and sets two clocks: a countdown to the return clips, and the time until which further touches
 * are ignored. The per-frame update works from those clocks, so the two share no other signal. A
 * second, separate behaviour aims a focus module at an anchor taken from the room's content. The
 * last function registers both classes with the managed runtime.
 */
#include "Managed/Game/ActivityRoom/TouchFocusBehaviours.h"

#include <algorithm>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/FocusAndLook.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Animation;
using VelmoEngine::AnimationClip;
using VelmoEngine::Object;

namespace
{
namespace touch_focus_behaviours_local
{
float Now() { return VelmoEngine::Time::get_time(); }
} // namespace touch_focus_behaviours_local
// The animation calls here address clips by name, so a clip must be known to the Animation
// component under its own name.
XentraString* NameOf(AnimationClip* clip) { return Required(clip)->get_name(); }
} // namespace

void TouchAnimationPlayer::OnBeginHook()
{
    TouchHandlerBehaviour::OnBeginHook();
    if (!Object::op_Implicit(lookAtComponent))
        lookAtComponent = VelmoEngine::Generic::GetComponent<LookAtController>(static_cast<VelmoEngine::Component*>(this));
    // The field may hold another component type, so the cast is made only after the type check.
    // Without a match no weight is sent, but the animations still run.
    if (Object::op_Implicit(lookAtComponent) && xentra_object_isinst(lookAtComponent, XentraClassBinding<LookAtController>::klass))
        lookAt = static_cast<LookAtController*>(lookAtComponent);
    // The layer clip is optional and needs both references. Its layer and mixing transform are set
    // once here, before a touch can play it.
    if (Object::op_Implicit(layerAnimation) && Object::op_Implicit(layerClip))
    {
        VelmoEngine::AnimationState* state = Required(layerAnimation->get_Item(NameOf(layerClip)));
        state->set_layer(layer);
        if (Object::op_Implicit(mixingTransform))
            state->AddMixingTransformRecursive(mixingTransform);
    }
}

void TouchAnimationPlayer::OnTouchBegan(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchBegan(touch);
    // Touches during a running reaction are dropped, not queued, so the clocks below are never
    // restarted halfway.
    if (touch_focus_behaviours_local::Now() <= busyUntil)
        return;
    Required(touchAnimation)->CrossFadeLength(NameOf(reactionClip), fadeTime);
    if (Object::op_Implicit(layerAnimation) && Object::op_Implicit(layerClip))
        layerAnimation->PlayName(NameOf(layerClip));
    if (touchSound)
        SoundPlayAtScreenX(touchSound, touch, -1.0f, -1.0f);
    // With a 2 s reaction, a random 3 s and a 1.5 s first return clip, the return starts after 5 s
    // and touches count again after 6.5 s. The second return clip is not part of that time.
    pauseTimer = reactionClip->get_length() + VelmoEngine::Random::Range(1.0f, 4.0f);
    busyUntil = touch_focus_behaviours_local::Now() + pauseTimer + Required(firstReturnClip)->get_length();
}

void TouchAnimationPlayer::OnUpdateHook()
{
    TouchHandlerBehaviour::OnUpdateHook();
    UpdateIdle();
}

void TouchAnimationPlayer::UpdateIdle()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (pauseTimer > 0.0f)
    {
        pauseTimer -= dt;
        if (pauseTimer < 0.0f)
        {
            // Both clips are queued in the same frame; the second waits behind the first. Zeroing
            // the timer afterwards keeps them from being queued again until the next touch.
            Animation* animation = Required(touchAnimation);
            animation->PlayQueued(NameOf(firstReturnClip), VelmoEngine::QueueMode::CompleteOthers, VelmoEngine::PlayMode::StopSameLayer);
            animation->PlayQueued(NameOf(secondReturnClip), VelmoEngine::QueueMode::CompleteOthers, VelmoEngine::PlayMode::StopSameLayer);
            pauseTimer = 0.0f;
        }
    }
    // The controller gets the weight from before this frame's step.
    if (touch_focus_behaviours_local::Now() > busyUntil - 1.0f)
    {
        if (lookAt)
            lookAt->SetWeight(lookWeight);
        lookWeight = std::min(1.0f, lookWeight + 3.0f * dt);
    }
    else if (lookWeight > 0.0f)
    {
        if (lookAt)
            lookAt->SetWeight(lookWeight);
        lookWeight = std::max(0.0f, lookWeight - 3.0f * dt);
    }
}

void FocusOnRootAnchor::OnInitHook()
{
    MarkerBehaviour::OnInitHook();
    // Outside play mode neither the module nor the room content is requested.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    GetOrAddModule(focus);
    ActivityRoomContent* content = ActivityRoomContentRequire();
    // The anchor is fetched once and kept, and UpdateFocus relies on it, so this hook has to run
    // before OnBeginHook.
    anchor = Required(content->focusAnchor);
}

void FocusOnRootAnchor::OnBeginHook()
{
    MarkerBehaviour::OnBeginHook();
    UpdateFocus();
}

// Reads the offset on each call, so calling it again after changing focusOffset applies the new
// value.
void FocusOnRootAnchor::UpdateFocus() { Required(focus)->SetTarget(anchor, 1, focusOffset, 0.1f); }

void RegisterTouchFocusClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks state worked out at run time, such as timers and looked-up references, which must not
    // be saved with the object.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<TouchAnimationPlayer, TouchHandlerBehaviour>(image, "", "TouchAnimationPlayer")
        .Field("reactionClip", &TouchAnimationPlayer::reactionClip)
        .Field("firstReturnClip", &TouchAnimationPlayer::firstReturnClip)
        .Field("secondReturnClip", &TouchAnimationPlayer::secondReturnClip)
        .Field("fadeTime", &TouchAnimationPlayer::fadeTime)
        .Field("layerClip", &TouchAnimationPlayer::layerClip)
        .Field("mixingTransform", &TouchAnimationPlayer::mixingTransform)
        .Field("layer", &TouchAnimationPlayer::layer)
        .Field("touchSound", &TouchAnimationPlayer::touchSound)
        .Field("layerAnimation", &TouchAnimationPlayer::layerAnimation)
        .Field("lookAtComponent", &TouchAnimationPlayer::lookAtComponent)
        .Field("lookAt", &TouchAnimationPlayer::lookAt, hidden)
        .Field("pauseTimer", &TouchAnimationPlayer::pauseTimer, hidden)
        .Field("busyUntil", &TouchAnimationPlayer::busyUntil, hidden)
        .Field("lookWeight", &TouchAnimationPlayer::lookWeight, hidden)
        .Constructor(&TouchAnimationPlayer::Ctor)
        .Method("OnBeginHook", &TouchAnimationPlayer::OnBeginHook, slot)
        .Method("OnUpdateHook", &TouchAnimationPlayer::OnUpdateHook, slot)
        .Method("OnTouchBegan", &TouchAnimationPlayer::OnTouchBegan, slot)
        .Method("UpdateIdle", &TouchAnimationPlayer::UpdateIdle);
    XentraClassBuilder<FocusOnRootAnchor, MarkerBehaviour>(image, "", "FocusOnRootAnchor")
        .Field("focus", &FocusOnRootAnchor::focus)
        .Field("focusOffset", &FocusOnRootAnchor::focusOffset)
        .Field("anchor", &FocusOnRootAnchor::anchor, hidden)
        .Constructor(&FocusOnRootAnchor::Ctor)
        .Method("OnInitHook", &FocusOnRootAnchor::OnInitHook, slot)
        .Method("OnBeginHook", &FocusOnRootAnchor::OnBeginHook, slot)
        .Method("UpdateFocus", &FocusOnRootAnchor::UpdateFocus);
}
} // namespace Game
