/*
 * Runs a lid that must shake before it opens. A touch on the lid or a full press of its button
 * starts a timer, and that timer drives the shake, the loop sound, the pop and finally the
 * opening, after which ShakingLid behaves as the SlidingPairDial it derives from.
 * PressButtonModule animates the button and calls back into the lid through Press.
 * HeightMaterialFloat, which fades a material value by height, and ChildPrefabFiller, which fills
 * a container's children with clones, work on their own.
 */
#include "Managed/Game/Effects/ShakingLid.h"

#include <cmath>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

const char* const kHeightFadeProperty = "_HeightFade";

namespace
{
// Gives null when the slot holds no live object, and callers then pass a null sound. The cast is
// unchecked, so slot 7 must hold a RoomAudioSet7.
RoomAudioSet7* ArrivalSounds()
{
    RoomAudioSet* set = SoundBankCache::roomSets[7];
    return Object::op_Implicit(set) ? static_cast<RoomAudioSet7*>(set) : nullptr;
}

OneShotSoundAsset* PopSound() { return SoundBankCache::shared ? SoundBankCache::shared->lidPopSound : nullptr; }
} // namespace

// ---- PressButtonModule --------------------------------------------------------------

void PressButtonModule::OnAttachHook()
{
    // The module's update casts this on to ShakingLid, so the owner has to be one.
    lid = static_cast<SlidingPairDial*>(owner);
    Transform* t = Required(buttonTransform);
    // Read once, so the button must be in its released position when the module is attached; each
    // frame's offset is measured from here.
    restPosition = t->get_localPosition();
    pressPlane.Ctor(t->get_forward(), t->get_position());
    colourId = VelmoEngine::Shader::PropertyToID(xentra_string_new("_Color"));
}

bool PressButtonModule::HitTest(TouchRecord* touch)
{
    // A touch claimed elsewhere can press the button only in its began phase. An unclaimed one is
    // tested in any phase, so a finger that slides onto the button counts too.
    if (touch->claimed && touch->phase != TouchRecord::kBegan)
        return false;
    return TouchHitsCollider(touch, Required(collider), 100.0f);
}

void PressButtonModule::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* touch = touches.At(i);
        // One finger holds the button at a time; while heldTouch is set, other touches are passed
        // over.
        if (heldTouch || !HitTest(touch))
            continue;
        touch->claimed = true;
        heldTouch = touch;
        pressed = true;
        releaseSoundPending = true;
        RoomAudioSet7* sounds = ArrivalSounds();
        SoundPlayAtWorldPosition(sounds ? sounds->buttonPressSound : nullptr, buttonTransform->get_position(), -1.0f, -1.0f);
        HandToSwipeNavigator(touch);
    }
    // Only the hold is cleared here. The pressed flag stays set, so a tap shorter than the travel
    // still pushes the button all the way in.
    if (heldTouch && heldTouch->phase == TouchRecord::kEnded)
        heldTouch = nullptr;
}

// Moves two 0 to 1 ramps, glow and pressAmount, by dt / pressTime a frame. With a pressTime of
// 0.25 and frames of 0.05 seconds each step is 0.2, so a full press takes five frames. pressTime
// must not be zero.
void PressButtonModule::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    const float dt = VelmoEngine::Time::get_deltaTime(), s = pressTime;
    ShakingLid* shakingLid = static_cast<ShakingLid*>(Required(lid));
    const bool lidShaking = shakingLid->IsShaking();
    if (pressed || lidShaking)
        glow = Mathf::Clamp01(glow + dt / s);
    else if (!heldTouch && pressAmount < 0.01f)
        glow = Mathf::Clamp01(glow - dt / s);
    if (pressed || heldTouch)
    {
        pressAmount = Mathf::Clamp01(pressAmount + dt / s);
        // The lid is told only when the button reaches the end of its travel. The flag is cleared
        // with it, so holding the button down does not call Press again.
        if (pressAmount >= 1.0f && pressed)
        {
            pressed = false;
            shakingLid->Press();
        }
    }
    else if (pressAmount > 0.0f)
    {
        pressAmount = Mathf::Clamp01(pressAmount - dt / s);
        // Played on the first frame of the way back, once per press; the flag is set again by the
        // next touch that presses.
        if (releaseSoundPending)
        {
            releaseSoundPending = false;
            RoomAudioSet7* sounds = ArrivalSounds();
            SoundPlayAtWorldPosition(sounds ? sounds->buttonReleaseSound : nullptr, Required(buttonTransform)->get_position(), -1.0f, -1.0f);
        }
    }
    // At a curve value of 1 the button sits 0.14 units along negative z of its parent's space, at
    // 0.5 half of that, 0.07.
    Required(buttonTransform)->set_localPosition(restPosition + Vector3{0.0f, 0.0f, 1.0f} * (-0.14f * CurveEvaluate(pressCurve, pressAmount)));
    // get_material gives this renderer its own instance, so the colour does not spread to other
    // objects that share the material.
    VelmoEngine::Material* own = Required(buttonRenderer)->get_material();
    // The curve is applied twice, which strengthens its shape: a curve that squares its input
    // turns 0.5 into 0.25 and then 0.0625.
    const float shaped = CurveEvaluate(glowCurve, CurveEvaluate(glowCurve, glow));
    Required(own)->SetColorID(colourId, VelmoEngine::CurveMembers::GradientEvaluate(Required(glowGradient), shaped));
}

// ---- ShakingLid ---------------------------------------------------------------------

Vector3 ShakingLid::LidPosition() { return Transform::Of(this)->get_position(); }

void ShakingLid::OnBeginHook()
{
    SlidingPairDial::OnBeginHook();
    // The shake lasts as long as this curve, whose last key sets the moment of opening. SetOpen
    // copies the length too, so it relies on this having run.
    sequenceLength = CurveGetEndTime(sequenceCurve);
    GetOrAddModule(button);
}

void ShakingLid::OnUpdateHook()
{
    if (opened)
    {
        SlidingPairDial::OnUpdateHook();
        return;
    }
    // Until the lid is open the dial's own update is bypassed and the base of both is called
    // directly, so the dial's code does not move the parts while they shake.
    ModularBehaviour::OnUpdateHook();
    // A negative timer means the sequence has not been started.
    if (timer < 0.0f)
        return;
    timer += VelmoEngine::Time::get_deltaTime();
    // The curve scales the radius of the random offset: a value of 1 allows up to 0.02 units.
    // Offsets are added to the start positions and not to the present ones, so the parts do not
    // drift.
    const float a = CurveEvaluate(shakeCurve, timer) * 0.02f;
    Required(partA)->set_localPosition(startA + VelmoEngine::Random::get_insideUnitSphere() * a);
    Required(partB)->set_localPosition(startB + VelmoEngine::Random::get_insideUnitSphere() * a);
    const float pitch = CurveEvaluate(loopPitchCurve, timer);
    const float volume = CurveEvaluate(loopVolumeCurve, timer);
    if (volume > 0.0f)
    {
        RoomAudioSet7* sounds = ArrivalSounds();
        // The handle from the last frame goes in and the returned one is kept, so later frames
        // refer to the same loop. At zero volume the call is left out.
        loopHandle = SoundPlayLoopFadedAtWorldPosition(sounds ? sounds->lidShakeLoop : nullptr, loopHandle, LidPosition(), volume, pitch);
    }
    // Runs once, on the first frame at or past popTime. Clearing shaking lets the button's glow
    // fade while the rest of the sequence plays on. popTime should not lie after the end of
    // sequenceCurve, since opening ends this branch.
    if (timer >= popTime && !popPlayed)
    {
        SoundPlayAtWorldPosition(PopSound(), LidPosition(), -1.0f, -1.0f);
        popPlayed = true;
        shaking = false;
        VelmoEngine::Debug::Log("ShakingLid: pop", this);
    }
    if (timer >= sequenceLength)
    {
        // Takes out the last random offset, so the dial starts from the exact closed position.
        partA->set_localPosition(startA);
        partB->set_localPosition(startB);
        opened = true;
        VelmoEngine::Debug::Log("ShakingLid: opened", this);
        OpenFully();
    }
}

void ShakingLid::HandleTouches(XentraList* touches)
{
    // The button goes first, so a touch it takes is already marked as claimed when the dial looks
    // at it.
    Required(button)->OnTouches(touches);
    SlidingPairDial::HandleTouches(touches);
}

// Before opening, a touch on the lid only starts the shake. It is marked as claimed and handed to
// the swipe navigator, and the false result tells the caller that no drag begins.
bool ShakingLid::ClaimTouch(TouchRecord* touch)
{
    if (opened)
        return SlidingPairDial::ClaimTouch(touch);
    StartShake();
    touch->claimed = true;
    HandToSwipeNavigator(touch);
    return false;
}

void ShakingLid::StartShake()
{
    // A started or finished sequence is not restarted, so repeated touches and presses during the
    // shake change nothing.
    if (timer >= 0.0f)
        return;
    // The same sound is heard twice in a run: here at the start and again at popTime.
    SoundPlayAtWorldPosition(PopSound(), LidPosition(), -1.0f, -1.0f);
    timer = 0.0f;
    shaking = true;
    VelmoEngine::Debug::Log("ShakingLid: shaking", this);
}

// Called by the button at full travel. Before opening it starts the shake; afterwards it sends the
// lid to the open end.
void ShakingLid::Press()
{
    if (opened)
        OpenFully();
    else
        StartShake();
}

void ShakingLid::OpenFully()
{
    isOn = true;
    // The upper end of the drag range is the open position.
    value = dragRange.y;
}

// Skips the sequence and marks the lid as opened without sound. It works one way only, as false is
// ignored, and it leaves isOn and value alone.
void ShakingLid::SetOpen(bool flag)
{
    if (!flag)
        return;
    // Puts the timer at the end so that GetSequenceValue gives the curve's final value.
    timer = sequenceLength;
    opened = popPlayed = true;
}

void ShakingLid::SetValue(float newValue)
{
    // The dial takes the value first, then the lid counts as opened whatever the value was, even
    // the lowest one.
    SlidingPairDial::SetValue(newValue);
    SetOpen(true);
}

float ShakingLid::GetSequenceValue() { return CurveEvaluate(sequenceCurve, timer); }

// ---- HeightMaterialFloat ----------------------------------------------------------------

void HeightMaterialFloat::Setup()
{
    propertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kHeightFadeProperty));
    // Measured once, so moving the anchors later does not change the scale of the fade.
    distance = Vector3::Distance(Required(anchorTop)->get_position(), Required(anchorBottom)->get_position());
    if (Required(material)->HasPropertyID(propertyId))
        savedValue = material->GetFloatID(propertyId);
}

// Gives 0 at or above the top anchor and 1 at full depth. Only height counts for the follower, but
// the anchors' distance is taken in all three axes. With the bottom 4 straight below the top, a
// follower 3 below gives 0.75; with the bottom also 3 to the side the distance is 5, and a
// follower level with it gives 0.8.
float HeightMaterialFloat::Depth()
{
    const float below = Required(anchorTop)->get_position().y - Required(follower)->get_position().y;
    // Anchors together: level with the top (and above it) is the top value,
    // anything below is the full depth.
    if (distance == 0.0f)
        return below > 0.0f ? 1.0f : 0.0f;
    return Mathf::Clamp01(below / distance);
}

void HeightMaterialFloat::Step()
{
    if (!Required(material)->HasPropertyID(propertyId))
        return;
    // With 1 at the top and 0 at depth, a depth of 0.75 writes 0.25.
    material->SetFloatID(propertyId, Mathf::Lerp(valueAtTop, valueAtDepth, Depth()));
}

void HeightMaterialFloat::Restore()
{
    // Step writes to the assigned material itself, so the value found at the start is put back.
    // The material may be gone by then, hence the check. Running on both disable and destroy just
    // writes the same value twice.
    if (Object::op_Implicit(material) && material->HasPropertyID(propertyId))
        material->SetFloatID(propertyId, savedValue);
}

// ---- ChildPrefabFiller ------------------------------------------------------------------

void ChildPrefabFiller::Fill()
{
    VelmoEngine::Component* original = Required(prefab);
    Transform* parent = Required(container);
    // Clones go under the children and not under the container, so the count does not grow while
    // the loop runs.
    for (int32_t i = 0; i < parent->get_childCount(); ++i)
    {
        Transform* child = parent->GetChild(i);
        VelmoEngine::Component* clone = VelmoEngine::Generic::Instantiate<VelmoEngine::Component>(original, child, false);
        Transform* t = Transform::Of(clone);
        // Scale and position are reset so each clone sits exactly on its child; the rotation is
        // left as instantiated.
        t->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
        t->set_localPosition(Vector3{0.0f, 0.0f, 0.0f});
    }
}

void ChildPrefabFiller::DrawChildren()
{
    Transform* parent = Required(container);
    for (int32_t i = 0; i < parent->get_childCount(); ++i)
    {
        Transform* child = Required(parent->GetChild(i));
        VelmoEngine::Gizmos::set_color(VelmoEngine::Color::get_blue());
        // The box takes its size from the child's local scale, so scaling a child in the editor
        // resizes its outline.
        VelmoEngine::Gizmos::DrawWireCube(child->get_position(), child->get_localScale());
    }
}

void RegisterShakingLidClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<PressButtonModule, BehaviourModule>(image, "", "PressButtonModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("collider", &PressButtonModule::collider)
        .Field("buttonTransform", &PressButtonModule::buttonTransform)
        .Field("buttonRenderer", &PressButtonModule::buttonRenderer)
        .Field("glowGradient", &PressButtonModule::glowGradient)
        .Field("glowCurve", &PressButtonModule::glowCurve)
        .Field("pressCurve", &PressButtonModule::pressCurve)
        .Field("lid", &PressButtonModule::lid, state)
        .Field("pressPlane", &PressButtonModule::pressPlane, state)
        .Field("heldTouch", &PressButtonModule::heldTouch, state)
        .Field("pressed", &PressButtonModule::pressed, state)
        .Field("releaseSoundPending", &PressButtonModule::releaseSoundPending, state)
        .Field("pressAmount", &PressButtonModule::pressAmount, state)
        .Field("glow", &PressButtonModule::glow, state)
        .Field("restPosition", &PressButtonModule::restPosition, state)
        .Field("colourId", &PressButtonModule::colourId, state)
        .Field("pressTime", &PressButtonModule::pressTime)
        .Method("OnAttachHook", &PressButtonModule::OnAttachHook, slot)
        .Method("OnUpdateHook", &PressButtonModule::OnUpdateHook, slot)
        .Method("OnTouches", &PressButtonModule::OnTouches)
        .Method("HitTest", &PressButtonModule::HitTest);
    XentraClassBuilder<ShakingLid, SlidingPairDial>(image, "", "ShakingLid")
        .Field("button", &ShakingLid::button)
        .Field("sequenceCurve", &ShakingLid::sequenceCurve)
        .Field("shakeCurve", &ShakingLid::shakeCurve)
        .Field("popTime", &ShakingLid::popTime)
        .Field("loopVolumeCurve", &ShakingLid::loopVolumeCurve)
        .Field("loopPitchCurve", &ShakingLid::loopPitchCurve)
        .Field("opened", &ShakingLid::opened, state)
        .Field("popPlayed", &ShakingLid::popPlayed, state)
        .Field("timer", &ShakingLid::timer, state)
        .Field("sequenceLength", &ShakingLid::sequenceLength, state)
        .Field("shaking", &ShakingLid::shaking, state)
        .Field("loopHandle", &ShakingLid::loopHandle, state)
        .Method("OnBeginHook", &ShakingLid::OnBeginHook, slot)
        .Method("OnUpdateHook", &ShakingLid::OnUpdateHook, slot)
        .Method("HandleTouches", &ShakingLid::HandleTouches, slot)
        .Method("ClaimTouch", &ShakingLid::ClaimTouch, slot)
        .Method("OpenFully", &ShakingLid::OpenFully, slot)
        .Method("StartShake", &ShakingLid::StartShake)
        .Method("Press", &ShakingLid::Press)
        .Method("SetOpen", &ShakingLid::SetOpen)
        .Method("SetValue", &ShakingLid::SetValue)
        .Method("GetSequenceValue", &ShakingLid::GetSequenceValue)
        .Method("GetSequenceValueAgain", &ShakingLid::GetSequenceValueAgain)
        .Method("IsShaking", &ShakingLid::IsShaking);
    // Start has to come before Update, since Setup finds the property id and the distance that
    // Step uses. Restore serves two messages.
    XentraClassBuilder<HeightMaterialFloat, VelmoEngine::MonoBehaviour>(image, "", "HeightMaterialFloat")
        .Field("follower", &HeightMaterialFloat::follower)
        .Field("anchorTop", &HeightMaterialFloat::anchorTop)
        .Field("anchorBottom", &HeightMaterialFloat::anchorBottom)
        .Field("distance", &HeightMaterialFloat::distance, state)
        .Field("material", &HeightMaterialFloat::material)
        .Field("savedValue", &HeightMaterialFloat::savedValue, state)
        .Field("valueAtTop", &HeightMaterialFloat::valueAtTop)
        .Field("valueAtDepth", &HeightMaterialFloat::valueAtDepth)
        .Field("propertyId", &HeightMaterialFloat::propertyId, state)
        .Method("Start", &HeightMaterialFloat::Setup, kXentraMethodPrivate)
        .Method("Update", &HeightMaterialFloat::Step, kXentraMethodPrivate)
        .Method("OnDisable", &HeightMaterialFloat::Restore, kXentraMethodPrivate)
        .Method("OnDestroy", &HeightMaterialFloat::Restore, kXentraMethodPrivate)
        .Method("Depth", &HeightMaterialFloat::Depth);
    XentraClassBuilder<ChildPrefabFiller, VelmoEngine::MonoBehaviour>(image, "", "ChildPrefabFiller")
        .Field("prefab", &ChildPrefabFiller::prefab)
        .Field("container", &ChildPrefabFiller::container)
        .Method("Start", &ChildPrefabFiller::Fill, kXentraMethodPrivate)
        .Method("OnDrawGizmos", &ChildPrefabFiller::DrawChildren, kXentraMethodPrivate);
}
} // namespace Game
