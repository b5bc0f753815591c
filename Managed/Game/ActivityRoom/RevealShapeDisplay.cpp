/*
 * Drives a skinned figure's blend shapes, vertical stretch, visibility and one material value from
 * a handful of timers. Callers mostly just store a wish, in requestedMode or a timer set to 0 or
 * to a delay, and UpdateDisplay acts on it in the next frame: mode change first, then the delay,
 * the fades, the stretch and last the material. OnInitHook has to run before that, since it reads
 * the curve ends and the rest values that the steps compare with and build on.
 */
#include "Managed/Game/ActivityRoom/RevealShapeDisplay.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector3;

const char* const RevealShapeDisplay::kHeightPropertyName = "_RevealHeight";

namespace
{
namespace reveal_shape_display_local
{
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(curve, t); }
} // namespace reveal_shape_display_local

// Advances a running timer; past the curve's end it stops (-1) and the
// answer is true.
bool StepTimer(float& timer, float dt, float end)
{
    // With end 0.5, a timer at 0.48 and a step of 0.03 reaches 0.51 and stops; a timer that lands
    // exactly on 0.5 runs one frame more.
    timer += dt;
    if (timer <= end)
        return false;
    timer = -1.0f;
    return true;
}
} // namespace

void RevealShapeDisplay::Ctor()
{
    appearTimer = fadeInTimer = fadeOutTimer = showTimer = hideTimer = -1.0f;
    revealMode = 3;
}

// Only bodyTransform is required here and raises when missing; the renderer and the two height
// marks may be left out.
void RevealShapeDisplay::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    skinnedRenderers = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::SkinnedMeshRenderer>(get_gameObject());
    if (!Object::op_Implicit(bodyTransform))
        RaiseNullReference();
    // Taken before any stretch is applied. StepStretch adds to this value, so reading the scale
    // later could take a half-played stretch for the rest.
    restLocalScale = bodyTransform->get_localScale();
    fadeInEnd = CurveGetEndTime(fadeInCurve);
    fadeOutEnd = CurveGetEndTime(fadeOutCurve);
    hideEnd = CurveGetEndTime(hideCurve);
    showEnd = CurveGetEndTime(showCurve);
    propertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kHeightPropertyName));
    if (Object::op_Implicit(renderer))
    {
        material = renderer->get_material();
        restValue = material->GetFloatID(propertyId);
    }
    // The height at this moment becomes the upper mark. The same transform is read again each
    // frame in ApplyHeightValue, so its later movement is measured from here.
    if (Object::op_Implicit(heightReference))
        highY = heightReference->get_position().y;
    if (Object::op_Implicit(lowReference))
        lowY = lowReference->get_position().y;
    ApplyMode(requestedMode, kSettledFadeTime);
    // The meshes stay off until the appearance delay has run out or Show is called.
    SetRenderersEnabled(false);
}

// Moves the shape in use to previousMode, which the fade-out works on, and starts the fade-in of
// the new one. Going from 2 to 3 fades shape 1 out and shape 2 in; from 0 to 2 only a fade-in
// starts, as mode 0 has no shape. Both mode fields get the same value, so UpdateDisplay does not
// take the change for a new request.
void RevealShapeDisplay::ApplyMode(int32_t mode, float fadeInStart)
{
    previousMode = currentMode;
    if (previousMode != 0)
        fadeOutTimer = 0.0f;
    if (mode != 0)
        fadeInTimer = fadeInStart;
    currentMode = requestedMode = mode;
}

void RevealShapeDisplay::SetMode(int32_t mode) { ApplyMode(mode, 0.0f); }

// Turns a weight of 0 to 1 into percent and a mode into an index one lower: mode 3 at 0.4 sets
// shape 2 to 40. Mode 0 would give index -1 and is turned away.
void RevealShapeDisplay::SetShapeWeight(int32_t mode, float weight)
{
    if (mode - 1 < 0)
        return;
    for (uint32_t i = 0; i < skinnedRenderers.Length(); ++i)
        skinnedRenderers.Data()[i]->SetBlendShapeWeight(mode - 1, weight * 100.0f);
}

void RevealShapeDisplay::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    UpdateDisplay();
}

void RevealShapeDisplay::UpdateDisplay()
{
    // Show, Hide and Configure write just the field, so their mode change begins here and not
    // inside the call.
    if (requestedMode != currentMode)
        SetMode(requestedMode);
    const float dt = VelmoEngine::Time::get_deltaTime();
    // Unlike the other timers this one counts down. A delay of 0 ends in the first frame with a
    // positive step, while a negative one reads as off and switches nothing on.
    if (appearTimer >= 0.0f)
    {
        appearTimer -= dt;
        if (appearTimer < 0.0f)
        {
            SetRenderersEnabled(true);
            SoundPlay(appearSound, 0.0f, -1.0f, -1.0f);
        }
    }
    // A step of 0 still samples the curves: a waiting fade holds its starting weight, and the
    // settled first fade, already past its end, finishes at once.
    StepFades(appearTimer >= 0.0f ? 0.0f : dt);
    StepStretch();
    ApplyHeightValue();
}

// The weight is written before the end test, so the last write is sampled past the curve's end and
// the shape does not stop just short of its final weight.
void RevealShapeDisplay::StepFades(float dt)
{
    if (fadeInTimer >= 0.0f)
    {
        fadeInTimer += dt;
        SetShapeWeight(currentMode, reveal_shape_display_local::Sample(fadeInCurve, fadeInTimer));
        if (fadeInTimer > fadeInEnd)
            fadeInTimer = -1.0f;
    }
    if (fadeOutTimer >= 0.0f)
    {
        fadeOutTimer += dt;
        SetShapeWeight(previousMode, reveal_shape_display_local::Sample(fadeOutCurve, fadeOutTimer));
        if (fadeOutTimer > fadeOutEnd)
            fadeOutTimer = -1.0f;
    }
}

// Reads the frame time itself, so the stretch also runs while the appearance delay holds the
// fades. The curve is added to the height: rest 1 and sample -0.25 give 0.75.
void RevealShapeDisplay::StepStretch()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (hideTimer >= 0.0f)
    {
        // Worked out before StepTimer, which sets the timer to -1 at the end and would lose the
        // time to sample.
        const float t = hideTimer + dt;
        bodyTransform->set_localScale(Vector3{restLocalScale.x, restLocalScale.y + reveal_shape_display_local::Sample(hideCurve, t), restLocalScale.z});
        if (StepTimer(hideTimer, dt, hideEnd))
            SetVisible(false);
    }
    if (showTimer >= 0.0f)
    {
        const float t = showTimer + dt;
        bodyTransform->set_localScale(Vector3{restLocalScale.x, restLocalScale.y + reveal_shape_display_local::Sample(showCurve, t), restLocalScale.z});
        StepTimer(showTimer, dt, showEnd);
    }
}

// Gives restValue with the reference at the low mark and 0 at the high one. With marks at 0 and 4,
// a rest of 2 and the reference at 1, the share is 1 - 0.25 = 0.75 and the value 1.5.
void RevealShapeDisplay::ApplyHeightValue()
{
    if (!Object::op_Implicit(material))
        return;
    float value = restValue;
    // Marks at one height would divide by zero: the value stays at its rest.
    if (Object::op_Implicit(heightReference) && highY != lowY)
        value = VelmoEngine::Mathf::Lerp(0.0f, restValue, 1.0f - (heightReference->get_position().y - lowY) / (highY - lowY));
    material->SetFloatID(propertyId, value);
    if (Object::op_Implicit(colorSource))
        material->set_color(colorSource->get_color());
}

// The figure stays visible while hideCurve plays; StepStretch switches it off when the curve is
// over.
void RevealShapeDisplay::Hide()
{
    requestedMode = 6;
    SoundPlay(hideSound, 0.0f, -1.0f, -1.0f);
    hideTimer = 0.0f;
}

// Turns the figure on at once, without the appearance delay, and asks for the mode last given to
// Configure as its second argument, or 3 by default.
void RevealShapeDisplay::Show()
{
    requestedMode = revealMode;
    SoundPlay(showSound, 0.0f, -1.0f, -1.0f);
    showTimer = 0.0f;
    SetVisible(true);
}

// The first mode is shown now, the second kept for Show. Calling it again starts the delay afresh.
void RevealShapeDisplay::Configure(int32_t mode, int32_t value)
{
    requestedMode = mode;
    revealMode = value;
    appearTimer = appearDelay;
}

void RevealShapeDisplay::SetVisible(bool visible)
{
    if (Object::op_Implicit(extraObject))
        extraObject->get_gameObject()->SetActive(visible);
    SetRenderersEnabled(visible);
}

void RevealShapeDisplay::SetRenderersEnabled(bool enabled)
{
    for (uint32_t i = 0; i < skinnedRenderers.Length(); ++i)
        skinnedRenderers.Data()[i]->set_enabled(enabled);
    if (Object::op_Implicit(renderer))
        renderer->set_enabled(enabled);
}

// Fields marked hidden are run-time state, set by the constructor, by OnInitHook or while running,
// and are kept out of the saved data.
void RegisterRevealShapeDisplayClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RevealShapeDisplay, ModularBehaviour>(image, "", "RevealShapeDisplay")
        .Field("bodyTransform", &RevealShapeDisplay::bodyTransform)
        .Field("renderer", &RevealShapeDisplay::renderer)
        .Field("skinnedRenderers", &RevealShapeDisplay::skinnedRenderers, hidden)
        .Field("extraObject", &RevealShapeDisplay::extraObject)
        .Field("fadeInCurve", &RevealShapeDisplay::fadeInCurve)
        .Field("fadeOutCurve", &RevealShapeDisplay::fadeOutCurve)
        .Field("hideCurve", &RevealShapeDisplay::hideCurve)
        .Field("showCurve", &RevealShapeDisplay::showCurve)
        .Field("requestedMode", &RevealShapeDisplay::requestedMode)
        .Field("appearDelay", &RevealShapeDisplay::appearDelay)
        .Field("appearTimer", &RevealShapeDisplay::appearTimer, hidden)
        .Field("fadeInTimer", &RevealShapeDisplay::fadeInTimer, hidden)
        .Field("fadeOutTimer", &RevealShapeDisplay::fadeOutTimer, hidden)
        .Field("showTimer", &RevealShapeDisplay::showTimer, hidden)
        .Field("hideTimer", &RevealShapeDisplay::hideTimer, hidden)
        .Field("currentMode", &RevealShapeDisplay::currentMode, hidden)
        .Field("previousMode", &RevealShapeDisplay::previousMode, hidden)
        .Field("revealMode", &RevealShapeDisplay::revealMode)
        .Field("restLocalScale", &RevealShapeDisplay::restLocalScale, hidden)
        .Field("propertyId", &RevealShapeDisplay::propertyId, hidden)
        .Field("material", &RevealShapeDisplay::material, hidden)
        .Field("restValue", &RevealShapeDisplay::restValue, hidden)
        .Field("heightReference", &RevealShapeDisplay::heightReference)
        .Field("lowReference", &RevealShapeDisplay::lowReference)
        .Field("highY", &RevealShapeDisplay::highY, hidden)
        .Field("lowY", &RevealShapeDisplay::lowY, hidden)
        .Field("colorSource", &RevealShapeDisplay::colorSource)
        .Field("appearSound", &RevealShapeDisplay::appearSound)
        .Field("showSound", &RevealShapeDisplay::showSound)
        .Field("hideSound", &RevealShapeDisplay::hideSound)
        .Field("fadeInEnd", &RevealShapeDisplay::fadeInEnd, hidden)
        .Field("fadeOutEnd", &RevealShapeDisplay::fadeOutEnd, hidden)
        .Field("hideEnd", &RevealShapeDisplay::hideEnd, hidden)
        .Field("showEnd", &RevealShapeDisplay::showEnd, hidden)
        .Constructor(&RevealShapeDisplay::Ctor)
        .Method("OnInitHook", &RevealShapeDisplay::OnInitHook, slot)
        .Method("OnUpdateHook", &RevealShapeDisplay::OnUpdateHook, slot)
        .Method("SetMode", &RevealShapeDisplay::SetMode)
        .Method("SetShapeWeight", &RevealShapeDisplay::SetShapeWeight)
        .Method("UpdateDisplay", &RevealShapeDisplay::UpdateDisplay)
        .Method("Hide", &RevealShapeDisplay::Hide)
        .Method("Show", &RevealShapeDisplay::Show)
        .Method("Configure", &RevealShapeDisplay::Configure)
        .Method("SetVisible", &RevealShapeDisplay::SetVisible)
        .Method("SetRenderersEnabled", &RevealShapeDisplay::SetRenderersEnabled);
}
} // namespace Game
