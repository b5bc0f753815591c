/*
 * Adapts object poses and visibility to the screen's proportions. Each AspectFollower captures its
 * scene pose at init, registers with the root's AspectTracker at deferred start and applies the
 * blend once. From then on the tracker's update calls Apply on its followers when the aspect or a
 * stored factor has changed. Apply asks the tracker for the factor, and that request also
 * refreshes the tracker's remembered aspect. ScreenClassToggle works alone, from the screen size.
 */
#include "Managed/Game/Core/ScreenRatioPlacement.h"

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;

float AspectTracker::CameraAspect()
{
    if (!Object::op_Implicit(trackedCamera))
        RaiseNullReference();
    return trackedCamera->get_aspect();
}

float AspectTracker::FactorOf(float aspect) const
{
    // True when the bounds are equal, where the division below would be by zero. Reversed bounds
    // pass through and simply flip the direction.
    if (!(aspectMax > aspectMin) && !(aspectMax < aspectMin))
        return aspect > aspectMin ? 1.0f : 0.0f;
    // With the default bounds a 16:9 camera gives (1.7778 - 1.3333) / (2.1 - 1.3333), about 0.58.
    return Mathf::Clamp((aspect - aspectMin) / (aspectMax - aspectMin), 0.0f, 1.0f);
}

void AspectTracker::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // Storing the aspect first means ComputeFactor sees no change, so with useStoredFactor on, the
    // factor saved in the scene survives the start.
    lastAspect = CameraAspect();
    factor = appliedFactor = ComputeFactor();
}

// With useStoredFactor on, the factor field is returned as it stands, unclamped, until the aspect
// changes and overwrites it. With it off, the factor is worked out anew from the last aspect.
float AspectTracker::ComputeFactor()
{
    const float aspect = CameraAspect();
    if (!Mathf::Approximately(aspect, lastAspect))
    {
        lastAspect = aspect;
        factor = FactorOf(lastAspect);
    }
    if (useStoredFactor)
        return factor;
    return FactorOf(lastAspect);
}

// Duplicates are not filtered: a follower registered twice is applied twice per change.
void AspectTracker::Register(AspectFollower* follower)
{
    if (!followers)
        followers = NewList<ModularBehaviour*>();
    ListAdd(followers, static_cast<ModularBehaviour*>(follower));
}

void AspectTracker::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (followers.Count() == 0)
        return;
    // The second half catches a stored factor edited while the aspect stays the same: moving it
    // from 0 to 0.5 differs from the applied 0, so the followers run once and then rest.
    if (Mathf::Approximately(CameraAspect(), lastAspect) && !(useStoredFactor && !Mathf::Approximately(factor, appliedFactor)))
        return;
    for (int32_t i = 0; i < followers.Count(); ++i)
    {
        AspectFollower* follower = static_cast<AspectFollower*>(followers.At(i));
        if (!follower)
            RaiseNullReference();
        follower->Apply();
    }
    // Copied after the loop because the first follower's Apply may recompute factor. Copied
    // earlier, it would hold the old value and could cause a needless second pass in stored mode.
    appliedFactor = factor;
}

// Must run before the first blend, while the transform still has its scene pose. Position and
// rotation are taken in world space, scale in local space.
void AspectPoseBlend::Capture(VelmoEngine::Transform* transform)
{
    if (!Object::op_Implicit(transform))
        RaiseNullReference();
    driven = transform;
    capturedPosition = transform->get_position();
    capturedScale = transform->get_localScale();
    capturedRotation = transform->get_rotation();
}

// Blends from the captured position, not the current one, so repeated calls do not drift: from 0
// toward 10 at 0.5 gives 5 each time. The reference is read anew on each call, so moving it shows
// at the next blend.
void AspectPoseBlend::BlendPosition(float t)
{
    if (!Object::op_Implicit(reference) || !Object::op_Implicit(driven))
        RaiseNullReference();
    driven->set_position(VelmoEngine::Vector3::Lerp(capturedPosition, reference->get_position(), t));
}

void AspectPoseBlend::BlendScale(float t)
{
    if (!Object::op_Implicit(reference) || !Object::op_Implicit(driven))
        RaiseNullReference();
    driven->set_localScale(VelmoEngine::Vector3::Lerp(capturedScale, reference->get_localScale(), t));
}

void AspectPoseBlend::BlendRotation(float t)
{
    if (!Object::op_Implicit(reference) || !Object::op_Implicit(driven))
        RaiseNullReference();
    driven->set_rotation(VelmoEngine::Quaternion::Lerp(capturedRotation, reference->get_rotation(), t));
}

// Keeps a blend that is already there, so existing settings are not replaced by defaults.
void AspectFollower::Ctor()
{
    if (!blend)
        blend = xentra_new<AspectPoseBlend>();
}

void AspectFollower::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Outside play mode no pose is captured and no tracker is looked up.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root)
        RaiseNullReference();
    // The cast is unchecked, so the root's field must hold an AspectTracker. A null one passes
    // here and raises in OnDeferredStartHook.
    tracker = static_cast<AspectTracker*>(root->aspectTracker);
    if (!blend)
        RaiseNullReference();
    blend->Capture(VelmoEngine::Transform::Of(this));
}

void AspectFollower::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    if (!Object::op_Implicit(tracker))
        RaiseNullReference();
    tracker->Register(this);
    // The tracker's update reacts only to changes, so the follower has to place itself once here.
    Apply();
}

void AspectFollower::Apply()
{
    if (!Object::op_Implicit(tracker) || !blend)
        RaiseNullReference();
    const float t = tracker->ComputeFactor();
    if (blend->blendPosition)
        blend->BlendPosition(t);
    if (blend->blendScale)
        blend->BlendScale(t);
    if (blend->blendRotation)
        blend->BlendRotation(t);
}

// Returns quietly where Apply would raise, since a follower without a reference is a normal state
// while a scene is being edited.
void AspectFollower::OnDrawGizmos()
{
    if (!drawGizmo || !blend || !Object::op_Implicit(blend->reference))
        return;
    VelmoEngine::Gizmos::set_color(VelmoEngine::Color::get_yellow());
    VelmoEngine::Gizmos::DrawLine(VelmoEngine::Transform::Of(this)->get_position(), blend->reference->get_position());
    VelmoEngine::Gizmos::DrawWireSphere(blend->reference->get_position(), 0.02f);
}

// The division is done in floats because whole numbers would give 1 for both 1024x768 and
// 1920x1080. As floats these are 1.33, class 1, and 1.78, class 2. Portrait screens are class 1.
int32_t ScreenClassToggle::ClassOf(int32_t width, int32_t height)
{
    return static_cast<float>(width) / static_cast<float>(height) < 1.4666667f ? 1 : 2;
}

void ScreenClassToggle::Start()
{
    // The result is set both ways, and a screenClass other than 1 or 2 matches no screen, so the
    // object is switched off.
    get_gameObject()->SetActive(screenClass == ClassOf(VelmoEngine::Screen::get_width(), VelmoEngine::Screen::get_height()));
}

void RegisterScreenRatioPlacementClasses(XentraImage* image)
{
    // Captured poses and tracking values are rebuilt at run time and stay out of the scene data.
    // The tracker's factor is registered without these flags because it can be set by hand.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<AspectTracker, ModularBehaviour>(image, "", "AspectTracker")
        .Field("trackedCamera", &AspectTracker::trackedCamera)
        .Field("lastAspect", &AspectTracker::lastAspect, state)
        .Field("followers", &AspectTracker::followers, state)
        .Field("aspectMin", &AspectTracker::aspectMin)
        .Field("aspectMax", &AspectTracker::aspectMax)
        .Field("useStoredFactor", &AspectTracker::useStoredFactor)
        .Field("factor", &AspectTracker::factor)
        .Field("appliedFactor", &AspectTracker::appliedFactor, state)
        .Method("OnBeginHook", &AspectTracker::OnBeginHook, slot)
        .Method("OnUpdateHook", &AspectTracker::OnUpdateHook, slot)
        .Method("ComputeFactor", &AspectTracker::ComputeFactor)
        ;
    XentraClassBuilder<AspectPoseBlend, XentraObject>(image, "", "AspectPoseBlend", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("blendPosition", &AspectPoseBlend::blendPosition)
        .Field("blendScale", &AspectPoseBlend::blendScale)
        .Field("blendRotation", &AspectPoseBlend::blendRotation)
        .Field("reference", &AspectPoseBlend::reference)
        .Field("capturedPosition", &AspectPoseBlend::capturedPosition, state)
        .Field("capturedScale", &AspectPoseBlend::capturedScale, state)
        .Field("capturedRotation", &AspectPoseBlend::capturedRotation, state)
        .Field("driven", &AspectPoseBlend::driven, state)
        .Method("Capture", &AspectPoseBlend::Capture)
        .Method("BlendPosition", &AspectPoseBlend::BlendPosition)
        .Method("BlendScale", &AspectPoseBlend::BlendScale)
        .Method("BlendRotation", &AspectPoseBlend::BlendRotation);
    // Ctor is registered as the constructor so that managed creation of a follower also gets its
    // blend object.
    XentraClassBuilder<AspectFollower, ModularBehaviour>(image, "", "AspectFollower")
        .Field("blend", &AspectFollower::blend)
        .Field("drawGizmo", &AspectFollower::drawGizmo)
        .Field("tracker", &AspectFollower::tracker, state)
        .Constructor(&AspectFollower::Ctor)
        .Method("OnInitHook", &AspectFollower::OnInitHook, slot)
        .Method("OnDeferredStartHook", &AspectFollower::OnDeferredStartHook, slot)
        .Method("Apply", &AspectFollower::Apply)
        .Method("OnDrawGizmos", &AspectFollower::OnDrawGizmos, kXentraMethodPrivate);
    XentraClassBuilder<ScreenClassToggle, VelmoEngine::MonoBehaviour>(image, "", "ScreenClassToggle")
        .Field("screenClass", &ScreenClassToggle::screenClass)
        .Method("Start", &ScreenClassToggle::Start, kXentraMethodPrivate);
}
} // namespace Game
