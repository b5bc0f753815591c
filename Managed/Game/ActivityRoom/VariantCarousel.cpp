/*
 * Runs a spinning machine that offers activities as variants, delivers the chosen one and takes
 * the machine back afterwards. State 1 waits for Show, 2 spins and selects, 3 launches and stays
 * until the activity is over, and 4 returns to 2. Each OnUpdateHook resets workingScale to the
 * initial scale, lets the state's update change it, and has UpdateGlowAndBump write it to the
 * body, so that order matters. SetUp must come before all of this, as it caches materials, poses
 * and curve lengths. A timer below 0 is off.
 */
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/ActivityRoom/ShowcaseFigure.h"

#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/LayeredMusic.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/FlagSaveAccess.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Vector3;

// Static, so the choice outlives a single machine and a later one starts on the same variant. 0
// means nothing has been chosen yet.
int32_t VariantCarousel::currentVariantId = 0;
// While true, ConsumeAutoStart keeps answering yes; Show clears it.
bool VariantCarousel::autoStartAllowed = false;
const char* const VariantCarousel::kGlowPropertyName = "_Glow";

namespace
{
namespace variant_carousel_local
{
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(curve, t); }
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
} // namespace variant_carousel_local
const Vector3 kOne{1.0f, 1.0f, 1.0f};


// Counts a running timer on; past the end it stops (-1). False once off.
bool Advance(float& timer, float end)
{
    if (timer < 0.0f)
        return false;
    timer += variant_carousel_local::Dt();
    if (timer > end)
        timer = -1.0f;
    // Also true in the call that switches the timer off, so the caller still writes the value it
    // sampled just before.
    return true;
}
} // namespace

void VariantCarouselEntry::Ctor()
{
    propertyValue = 1.0f;
    scale = 1.0f;
}

// An entry has no id of its own; it is known by its activity's id, which also serves as its
// completion flag.
int32_t VariantCarouselEntry::ActivityId() { return Required(activity)->activityId; }

void VariantCarousel::Ctor()
{
    dragSensitivity = spinFactor = grabImpulse = 20.0f;
    state = 1;
    // All of these must start at -1, because 0 would already count as running.
    blendTimer = pauseTimer = bumpTimer = pulseTimer = glowFadeTimer = glowOnTimer = glowOffTimer = -1.0f;
    launchTimer = returnTimer = fadeTimer = -1.0f;
    spinVelocity = Vector3{500.0f, 500.0f, 0.0f};
    directionSign = 1.0f;
    clickDistance = 10.0f;
    glowPropertyId = -1;
    // The selection's speed factor goes from 0.5 while slowFirstSpin is set, to 1 after the first
    // change, to this value after later ones.
    spinUpFactor = 2.0f;
    speedFactor = 1.0f;
    autoPresentOnSelect = true;
}

// A missing list and an index outside it both raise a null reference instead of reading past the
// end.
VariantCarouselEntry* VariantCarousel::Entry(int32_t index)
{
    if (!variants || index < 0 || index >= variants.Count())
        RaiseNullReference();
    return variants.At(index);
}

// SetUp creates the fade material and flags it against unloading, so it has to be destroyed here
// or it would stay behind.
void VariantCarousel::OnTeardownHook()
{
    ModularBehaviour::OnTeardownHook();
    if (Object::op_Implicit(fadeMaterial))
        Object::Destroy(fadeMaterial);
}

void VariantCarousel::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    SetUp();
}

// Caches what the updates need, picks the starting variant and leaves the machine in state 1. The
// lengths are read from the curves once, so a curve changed later would not move the end of its
// phase.
void VariantCarousel::SetUp()
{
    // The handler is bound by name, so the string must match the method name registered at the
    // end.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(3) + 10);
    ActivityRoomContent* content = ActivityRoomContentRequire();
    flagAccess = content->flagAccess;
    materialA = Required(skinnedMeshA)->get_material();
    materialB = Required(skinnedMeshB)->get_material();
    glowPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kGlowPropertyName));
    blendLength = CurveGetEndTime(blendInCurve);
    launchLength = CurveGetEndTime(launchPositionCurve);
    returnLength = CurveGetEndTime(returnPositionCurve);
    bumpLength = CurveGetEndTime(bumpCurve);

    Required(body);
    initialScale = body->get_localScale();
    homePosition = body->get_position();
    homeRotation = body->get_rotation();
    // The body's first child carries the wobble and the launch tilt, while the body itself carries
    // the spin and the position; kept apart, the rotations don't disturb each other.
    innerPart = Required(body->GetChild(0));
    innerRestRotation = innerPart->get_localRotation();
    launchPose = Quaternion::Euler(-90.0f, 0.0f, 0.0f);

    fadeMaterial = xentra_new<VelmoEngine::Material>();
    if (Object::op_Implicit(fadeShader))
        fadeMaterial->CtorWithShader(fadeShader);
    else
    {
        // Still fades, in the machine's own look.
        VelmoEngine::Debug::LogError("VariantCarousel: no fade shader; the fade uses a copy of the machine's material", this);
        fadeMaterial->CtorWithMaterial(materialA);
    }
    fadeMaterial->set_renderQueue(kFadeQueue);
    // Only this behaviour holds the material until a fade starts: the level
    // load's sweep of unused assets must not take it. It goes with the machine.
    fadeMaterial->set_hideFlags(VelmoEngine::HideFlags::DontUnloadUnusedAsset);
    state = 1;
    spinVelocity = Vector3{1.0f, 1.0f, 0.0f} * 500.0f;
    // The direction is normalized first, so each axis gets about 15 * 0.707 = 10.6. UpdateSpin
    // turns by the y part, which makes this the idle speed until the first grab replaces it.
    restSpin = spinVelocity.get_normalized() * 15.0f;
    pulseLength = CurveGetEndTime(pulseCurve);
    // Starting at the end makes a single UpdateBlend call write the finished look; as soon as the
    // time passes blendLength, the timer is switched off. With no variants it is switched off
    // directly.
    blendTimer = blendLength;
    UpdateBlend();

    if (Object::op_Implicit(content->floorReference))
        floorPoint = content->floorReference->get_position();
    for (int32_t i = 0; i < Count(); ++i)
    {
        VariantCarouselEntry* v = Entry(i);
        VelmoEngine::AudioClip* clip = Object::op_Implicit(v->loopSound) ? v->loopSound->GetClip(0) : nullptr;
        // Without a clip the length is 0, and OnUpdateHook then skips the loop for this variant,
        // since its play time is not below 0.
        v->loopLength = Object::op_Implicit(clip) ? clip->get_length() : 0.0f;
        v->completed = Required(flagAccess)->IsFlagSet(v->ActivityId()) ? 1.0f : 0.0f;
        v->propertyId = VelmoEngine::Shader::PropertyToID(v->propertyName);
        v->effect = content->effectSet ? content->effectSet->GetVariantEffect(v->ActivityId()) : nullptr;
    }
    if (currentVariantId == 0 && Count() > 0)
    {
        // From a random variant on, the first one not completed.
        const int32_t start = VelmoEngine::Random::RangeInt(0, Count());
        for (int32_t k = 0; k < Count(); ++k)
        {
            VariantCarouselEntry* v = Entry((start + k) % Count());
            // The id is stored before the test, so when all are completed the last one tried
            // remains. With 5 variants and start 3 the order is 3, 4, 0, 1, 2, and 2 is kept.
            currentVariantId = v->ActivityId();
            if (v->completed == 0.0f)
                break;
        }
    }
    // Gives -1 when the remembered id belongs to no entry here; index and selection position then
    // keep their values.
    const int32_t index = FindVariantIndex(currentVariantId);
    if (currentVariantId != 0 && index >= 0)
    {
        currentIndex = previousIndex = index;
        // The middle of the variant's slot, so that the next update finds the same index again and
        // starts no blend. For index 2 of 4 it is 2.5 / 4 = 0.625, and 0.625 / 0.25 = 2.5 is cut
        // to 2.
        selectionPosition = (static_cast<float>(index) + 0.5f) / static_cast<float>(Count());
        ApplyVariantImmediately();
    }
    if (Count() > 0 && !IsCurrentCompleted())
    {
        // An uncompleted variant stays in view longer: the selection moves at half speed until the
        // first change.
        speedFactor = 0.5f;
        slowFirstSpin = true;
    }
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    VelmoEngine::AudioClip* loop = library && Object::op_Implicit(library->carouselVariantLoop) ? library->carouselVariantLoop->GetClip(0) : nullptr;
    libraryLoopLength = Object::op_Implicit(loop) ? loop->get_length() : 0.0f;
}

void VariantCarousel::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    PrepareRoom();
}

// Switches all activities off, then chooses how the room opens: straight into the figure's
// presentation with the machine hidden, or with the machine on stage. If Show has already run, the
// state is no longer 1 and the rest is skipped.
void VariantCarousel::PrepareRoom()
{
    for (int32_t i = 0; i < Count(); ++i)
        Required(Entry(i)->activity)->get_gameObject()->SetActive(false);
    if (state != 1)
        return;
    ActivityRoomContent* content = ActivityRoomContentGet();
    ShowcaseFigure* figure = content ? content->showcaseFigure : nullptr;
    // Asked before the figure is tested, so a one-time start request is used up even in a room
    // that has no figure.
    const bool autoStart = ConsumeAutoStart();
    if (autoStart && Object::op_Implicit(figure))
    {
        figure->StartPresentation();
        get_gameObject()->SetActive(false);
        return;
    }
    // The figure's end hands the stage over; a room without a figure (the
    // probe rooms) hands it over at once.
    if (Object::op_Implicit(figure))
        figure->SnapToEnd();
    const bool completed = Count() > 0 && IsCurrentCompleted();
    SetGlow(completed ? 1.0f : 0.0f);
    // The selection rests on an uncompleted variant for 2 s before moving on, and on a completed
    // one for 1 s.
    pauseTimer = completed ? 1.0f : 2.0f;
    if (!Object::op_Implicit(figure))
        Show(false);
}

// The two sources differ: autoStartAllowed is left set for later calls, while startOnce is cleared
// by the call that uses it.
bool VariantCarousel::ConsumeAutoStart()
{
    if (autoStartAllowed)
        return true;
    if (ActivityRoomContent::startOnce)
    {
        ActivityRoomContent::startOnce = false;
        return true;
    }
    return false;
}

Vector3 VariantCarousel::BodyDepthPoint(TouchRecord* touch) { return TouchToWorldPointAtZ(touch, body->get_position().z); }

// Generous for small fingers: the touch is projected to the collider's depth and may land up to 2
// units outside its bounds, or within 1 unit of the floor point. A touch 1.5 units beside the box
// still counts.
bool VariantCarousel::HitTest(TouchRecord* touch)
{
    const VelmoEngine::Bounds bounds = Required(touchCollider)->get_bounds();
    const Vector3 point = TouchToWorldPointAtZ(touch, bounds.center.z);
    VelmoEngine::Bounds b = bounds;
    if (Vector3::Distance(point, b.ClosestPoint(point)) <= 2.0f)
        return true;
    return Vector3::Distance(point, floorPoint) <= 1.0f;
}

// One finger at a time: while a touch is held, new ones are ignored until it ends. After a
// confirm, confirming shuts out all touches until StartReturn clears it.
void VariantCarousel::OnTouches(XentraList* list)
{
    if (confirming || state == 1)
        return;
    XentraListRef<TouchRecord*> touches{list};
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    if (heldTouch)
    {
        if (heldTouch->phase != TouchRecord::kEnded)
            return;
        // A swipe that counts as both vertical and horizontal is taken as a spin and doesn't
        // confirm. While the pulse runs, nothing confirms.
        const bool confirms = pulseTimer < 0.0f && (TouchIsTap(heldTouch) || (TouchIsVerticalSwipe(heldTouch) && !TouchIsHorizontalSwipe(heldTouch)));
        if (confirms)
            Confirm();
        else
            SoundPlay(library ? library->carouselRelease : nullptr, 0.0f, -1.0f, -1.0f);
        heldTouch = nullptr;
        pauseTimer = 0.5f;
        return;
    }
    if (TouchRecord* t = FindBeganTouch(touches, [this](TouchRecord* r) { return HitTest(r); }))
    {
        SoundPlay(library ? library->carouselGrab : nullptr, 0.0f, -1.0f, -1.0f);
        t->claimed = true;
        heldTouch = t;
        // From the first grab on, the idle spin is grabImpulse, 20 by default, in place of the
        // slower starting speed.
        restSpin = Vector3::upVector * grabImpulse;
        lastTouchPoint = BodyDepthPoint(t);
        // Ends the pause at once, so the selection can follow the finger.
        pauseTimer = -1.0f;
    }
}

// Turns the machine and moves the selection from one speed, rawSpin.y. The finger sets it while
// held; otherwise it eases back to the idle spin. The click sounds, the spin loop and the body's
// turn use the same value, so they stay in step.
void VariantCarousel::UpdateSpin()
{
    const float dt = variant_carousel_local::Dt();
    if (heldTouch)
    {
        const Vector3 point = BodyDepthPoint(heldTouch);
        const Vector3 v = (point - lastTouchPoint) * dragSensitivity;
        // Finger movement becomes a turn about the axis across it, so sideways movement ends up in
        // y. With the default sensitivity of 20, moving 0.5 units to the right in a frame gives y
        // = 10.
        rawSpin = Vector3{-v.y, v.x, v.z};
        directionSign = Mathf::Sign(-v.y);
        spinVelocity = Vector3::Lerp(spinVelocity, rawSpin, dt);
        lastTouchPoint = point;
        // A touch that still counts as a tap doesn't change the selection speed; once it is a real
        // drag, dragged keeps the full spinFactor in use until StartReturn clears it.
        if (!TouchIsTap(heldTouch))
        {
            speedFactor = 1.0f;
            dragged = true;
        }
    }
    else
    {
        // Two easings in a row: rawSpin follows spinVelocity, which itself follows the idle spin.
        // A released machine therefore slows down smoothly.
        rawSpin = Vector3::Lerp(rawSpin, spinVelocity, dt * 2.0f);
        spinVelocity = Vector3::Lerp(spinVelocity, restSpin * directionSign, dt * 3.0f);
    }
    const float s = rawSpin.y;
    const int32_t count = Count();
    // The selection stands still during a blend, and the pause doesn't count down then either.
    // Each variant is thus fully shown before the next can be chosen, which UpdateBlend relies on.
    if (blendTimer < 0.0f)
    {
        if (pauseTimer > 0.0f)
            pauseTimer -= dt;
        else if (pulseTimer < 0.0f)
        {
            const float p = selectionPosition + dt * s * (dragged ? spinFactor : spinFactor * speedFactor);
            // Wraps into one round in both directions: 1.2 becomes 0.2 and -0.1 becomes 0.9.
            selectionPosition = p - std::floor(p);
        }
    }
    if (count > 0)
    {
        // The upper limit is needed because a tiny negative position can round to exactly 1 when
        // wrapped, which would give an index equal to count.
        const int32_t index = std::min(static_cast<int32_t>(selectionPosition / (1.0f / static_cast<float>(count))), count - 1);
        if (index != currentIndex)
            SelectVariant(index);
    }
    // SelectVariant may just have started a blend, so this test comes after it. The blend brings
    // its own mix of the two scales; outside a blend the current variant's scale is applied here.
    if (blendTimer >= 0.0f)
        UpdateBlend();
    else if (count > 0)
        workingScale = workingScale * Current()->scale;

    body->set_position(homePosition + Vector3{0.0f, variant_carousel_local::Sample(bobCurve, bobTime) * bobWeight, 0.0f});
    bobTime += dt;
    // The bob and the wobble fade out while a finger holds the machine and come back after
    // release.
    bobWeight = Mathf::Lerp(bobWeight, heldTouch ? 0.0f : 1.0f, dt * 5.0f);
    body->RotateSelf(Vector3{0.0f, s * dt, 0.0f});

    LevelSoundLibrary* library = LevelSoundLibraryGet();
    if (std::fabs(s) > 0.1f)
    {
        // Clicks follow the distance turned, not time. At a speed of 200 the count drops by 20 a
        // second, so the 10 units last half a second; at 50 they last two seconds.
        clickDistance -= std::fabs(s) * 0.1f * dt;
        if (clickDistance < 0.0f)
        {
            clickCount += static_cast<int32_t>(Mathf::Sign(s));
            // A negative count gives a negative remainder: the pitch goes down.
            SoundPlay(library ? library->carouselClick : nullptr, 0.0f, -1.0f, PitchFromSemitones(clickCount % 8));
            bumpTimer = 0.0f;
            clickDistance = 10.0f;
        }
    }
    // The loop plays above a speed of 5, and both its values rise up to a speed of 200. At 100
    // they are halfway, 0.8 and 1.15.
    if (std::fabs(s) > 5.0f)
        spinLoopHandle = SoundPlayLoopFaded(library ? library->carouselSpinLoop : nullptr, spinLoopHandle, 0.0f,
                                            Mathf::Lerp(0.5f, 1.1f, std::fabs(s) / 200.0f), Mathf::Lerp(1.0f, 1.3f, std::fabs(s) / 200.0f));
    // Built from the rest rotation each time instead of added to the last one, so the wobble can't
    // drift.
    if (wobbleCurves)
        innerPart->set_localRotation(innerRestRotation *
                                     Quaternion::EulerVector(wobbleCurves->Evaluate(VelmoEngine::Time::get_time(), 1.0f) * bobWeight));
}

bool VariantCarousel::IsCurrentCompleted() { return Current()->completed != 0.0f; }

void VariantCarousel::SetGlow(float value)
{
    if (materialB)
        materialB->SetFloatID(glowPropertyId, value);
}

// Makes an entry current and starts the blend from the old one. The glow, the effect and the
// selection speed are adjusted here too, so a change of variant should go through this method
// unless it is meant to be immediate.
void VariantCarousel::SelectVariant(int32_t index)
{
    previousIndex = currentIndex;
    currentIndex = index;
    blendTimer = 0.0f;
    VariantCarouselEntry* current = Current();
    VariantCarouselEntry* previous = Entry(previousIndex);
    currentVariantId = current->ActivityId();
    const bool completed = current->completed != 0.0f;
    // The glow changes when the completion differs between the two, or when a completed variant
    // isn't yet near full glow. Between two uncompleted variants it is left alone.
    if ((completed && materialB->GetFloatID(glowPropertyId) < 0.95f) || previous->completed != current->completed)
    {
        // Read back from the material, so a fade-out that interrupts a fade-in starts from the
        // brightness actually shown. Starting one of the two timers stops the other.
        glowValue = materialB->GetFloatID(glowPropertyId);
        (completed ? glowOnTimer : glowOffTimer) = 0.0f;
        (completed ? glowOffTimer : glowOnTimer) = -1.0f;
    }
    if (autoPresentOnSelect)
        PlayVariantEffect(homePosition, VelmoEngine::Transform::Of(skinnedMeshA)->get_rotation());
    if (slowFirstSpin)
    {
        speedFactor = 1.0f;
        slowFirstSpin = false;
    }
    else
        speedFactor = spinUpFactor;
}

// Both meshes get the same weight, so their shapes stay matched.
void VariantCarousel::SetBlendWeight(int32_t shape, float weight)
{
    skinnedMeshA->SetBlendShapeWeight(shape, weight);
    skinnedMeshB->SetBlendShapeWeight(shape, weight);
}

// Mixes shape, scale, colours and material properties from the previous to the current variant.
// One value, the blend-in curve, drives all but the outgoing shape and the squash.
void VariantCarousel::UpdateBlend()
{
    if (Count() == 0)
    {
        blendTimer = -1.0f;
        return;
    }
    blendTimer += variant_carousel_local::Dt();
    const float t = blendTimer;
    for (int32_t i = 0; i < Count(); ++i)
    {
        const int32_t shape = Entry(i)->blendShapeIndex;
        if (shape < 0)
            continue;
        // Shapes of other entries aren't touched, so they must already be at 0. That holds as long
        // as a blend finishes before the next selection. When both indices are equal, this first
        // case wins and the shape is blended in.
        if (i == currentIndex)
            SetBlendWeight(shape, variant_carousel_local::Sample(blendInCurve, t) * 100.0f);
        else if (i == previousIndex)
            SetBlendWeight(shape, variant_carousel_local::Sample(blendOutCurve, t) * 100.0f);
    }
    VariantCarouselEntry* current = Current();
    VariantCarouselEntry* previous = Entry(previousIndex);
    const float d = variant_carousel_local::Sample(blendInCurve, t);
    const float squash = blendLength > 0.0f ? variant_carousel_local::Sample(squashCurve, t / blendLength) : 0.0f;
    // Scale is mixed without clamping, so a curve that overshoots 1 makes the machine overshoot
    // its size.
    workingScale = workingScale * (squash + Mathf::LerpUnclamped(previous->scale, current->scale, d));
    materialA->set_color(Color::Lerp(previous->colorA, current->colorA, d));
    materialA->SetFloatID(previous->propertyId, Mathf::Lerp(previous->propertyValue, 0.0f, d));
    // Written after the previous variant's property, so if both use the same property, the
    // incoming value is the one that stays.
    materialA->SetFloatID(current->propertyId, Mathf::Lerp(0.0f, current->propertyValue, d));
    materialB->set_color(Color::Lerp(previous->colorB, current->colorB, d));
    if (t > blendLength)
        blendTimer = -1.0f;
}

// Sets the current look without a blend and clears the shape weights of all other entries, which
// also tidies up after a blend that was cut short.
void VariantCarousel::ApplyVariantImmediately()
{
    for (int32_t i = 0; i < Count(); ++i)
    {
        VariantCarouselEntry* v = Entry(i);
        if (v->blendShapeIndex >= 0)
            SetBlendWeight(v->blendShapeIndex, i == currentIndex ? 100.0f : 0.0f);
        materialA->SetFloatID(v->propertyId, i == currentIndex ? v->propertyValue : 0.0f);
    }
    materialA->set_color(Current()->colorA);
    materialB->set_color(Current()->colorB);
}

// Moves the variant's effect to the given pose before playing it. The loop sound's clock restarts
// even when there is no effect, and OnUpdateHook then plays the sound for the length of its clip.
void VariantCarousel::PlayVariantEffect(Vector3 position, Quaternion rotation)
{
    VelmoEngine::Component* effect = Current()->effect;
    if (Object::op_Implicit(effect))
    {
        VelmoEngine::Transform* t = VelmoEngine::Transform::Of(effect);
        t->set_position(position);
        t->set_rotation(rotation);
        PlayEffect(effect);
    }
    variantLoopPlaying = true;
    variantLoopTime = 0.0f;
}

// The time comes from the glow-on timer, so this loop sounds during a glow-on and stops being
// renewed once the clip's length is reached. Without a clip that length is 0 and nothing plays.
void VariantCarousel::PlayVariantLoop(float time)
{
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    if (time < libraryLoopLength && library)
        libraryLoopHandle = SoundPlayLoop(library->carouselVariantLoop, libraryLoopHandle, 0.0f);
}

// Brings the machine on stage. It acts in state 1 alone, so repeated calls do nothing.
void VariantCarousel::Show(bool presentEffect)
{
    if (state != 1)
        return;
    autoStartAllowed = false;
    state = 2;
    VelmoEngine::Transform* parent = body->get_parent();
    // Home is read again here, because the parent may have moved since SetUp.
    homePosition = parent ? parent->get_position() : body->get_position();
    get_gameObject()->SetActive(true);
    body->set_localScale(initialScale * (Count() > 0 ? Current()->scale : 1.0f));
    if (presentEffect)
        PlayVariantEffect(homePosition, VelmoEngine::Transform::Of(skinnedMeshA)->get_rotation());
    if (Count() > 0 && IsCurrentCompleted())
    {
        glowValue = 1.0f;
        SetGlow(1.0f);
    }
    // Runs a full update right away, so the machine's position, scale and glow are current when it
    // appears. The state is already 2, so this goes through UpdateSpin.
    OnUpdateHook();
}

// Starts the launch; the movement itself is done by UpdateLaunch in later updates. A completed
// variant also fades its glow, starting from full.
void VariantCarousel::Confirm()
{
    confirming = true;
    launchTimer = 0.0f;
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    if (library)
    {
        SoundPlay(library->carouselConfirmA, 0.0f, -1.0f, -1.0f);
        SoundPlay(library->carouselConfirmB, 0.0f, -1.0f, -1.0f);
    }
    if (IsCurrentCompleted())
    {
        glowFadeTimer = 0.0f;
        glowValue = 1.0f;
    }
    state = 3;
}

// Answers from the moment of the confirm on, earlier than the deliveredActivity field, which is
// filled when the launch ends.
ActivityBehaviour* VariantCarousel::GetDeliveredActivity() { return state == 3 && Count() > 0 ? Current()->activity : nullptr; }

void VariantCarousel::ApplyActivityHighlight() { Required(deliveredActivity)->ApplyHighlight(); }

// Needs a finished launch, since deliveredActivity is empty before that. The activity is told
// while its object is still active. Setting dismissed lets UpdateLaunch drift the body toward the
// figure.
void VariantCarousel::DismissActivity(float a, float b)
{
    ActivityBehaviour* activity = Required(deliveredActivity);
    activity->OnActivityDismissed(a, b);
    activity->get_gameObject()->SetActive(false);
    dismissed = true;
}

void VariantCarousel::RefreshCompleted()
{
    for (int32_t i = 0; i < Count(); ++i)
        Entry(i)->completed = Required(flagAccess)->IsFlagSet(Entry(i)->ActivityId()) ? 1.0f : 0.0f;
}

// Puts the machine back after an activity, shows the delivered variant and moves on to an
// uncompleted one if there is any. It sets up the end of the return and of the fade and then runs
// one update to finish both.
void VariantCarousel::StartReturn(Vector3 newHome)
{
    if (Count() == 0)
    {
        VelmoEngine::Debug::LogError("VariantCarousel: no variants to return to", this);
        return;
    }
    dismissed = confirming = false;
    state = 4;
    homePosition = newHome;
    body->set_position(homePosition);
    body->set_rotation(homeRotation);
    innerPart->set_localRotation(launchPose);
    StartFade(1.0f);
    // StartFade has just set this to 0; moved to the end, the next update with time passed
    // restores the normal material and keeps the body visible. returnTimer below is treated the
    // same way.
    fadeTimer = fadeLength;
    returnTimer = returnLength;
    if (LayeredMusicBehaviour* music = ActivityRoomContentRequire()->music)
        music->ClearStepList();
    // Must come before the search, because the activity just played may have become completed.
    RefreshCompleted();

    const int32_t count = Count();
    pauseTimer = 0.5f;
    // Looked up before the update below, which clears deliveredActivity when the return ends. If
    // it isn't found, the current index is kept.
    const int32_t delivered = deliveredActivity ? FindVariantIndex(deliveredActivity->activityId) : -1;
    currentIndex = previousIndex = delivered >= 0 ? delivered : currentIndex;
    selectionPosition = (static_cast<float>(currentIndex) + 0.5f) / static_cast<float>(count);
    SetGlow(1.0f);
    glowFadeTimer = glowOnTimer = glowOffTimer = blendTimer = -1.0f;
    ApplyVariantImmediately();
    directionSign = VelmoEngine::Random::Range(0.0f, 1.0f) < 0.5f ? -1.0f : 1.0f;

    // One round from a random start; the draw can equal the count, so it wraps.
    int32_t found = -1;
    const int32_t start = VelmoEngine::Random::RangeInt(0, count + 1) % count;
    for (int32_t k = 0; k < count && found < 0; ++k)
    {
        const int32_t i = (start + k) % count;
        if (Entry(i)->completed != 0.0f)
            continue;
        found = i;
        selectionPosition = (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        pulseTimer = -1.0f;
        // A direct neighbour is reached the straight way, others round the back. With 6 variants,
        // from 1 to 4 the target becomes 4 - 6 = -2, so the direction is negative; from 4 to 1 it
        // becomes 7, so it is positive.
        const int32_t toward = std::abs(i - currentIndex) == 1 ? i : (i > currentIndex ? i - count : i + count);
        directionSign = Mathf::Sign(static_cast<float>(toward - currentIndex));
    }
    dragged = false;
    // Off during this one update, so that a selection made within it would not play its effect;
    // the effect is started below.
    autoPresentOnSelect = false;
    OnUpdateHook();
    autoPresentOnSelect = true;
    if (found >= 0)
    {
        SelectVariant(found);
        // Set after SelectVariant, which writes both values itself and would otherwise undo the
        // slow start.
        speedFactor = 0.5f;
        slowFirstSpin = true;
    }
    else
    {
        // All variants are completed, so the machine stays on the current one and plays its effect
        // again.
        VelmoEngine::Transform* mesh = VelmoEngine::Transform::Of(skinnedMeshA);
        PlayVariantEffect(mesh->get_position(), mesh->get_rotation());
    }
}

// Target 1 fades in and 0 fades out, starting from the opposite alpha. The colour is copied from
// the mesh's own material, so the swap doesn't show as a change of colour. The body is switched on
// because a fade on an inactive object would not be seen.
void VariantCarousel::StartFade(float target)
{
    fadeColor = materialA->get_color();
    fadeTarget = target;
    fadeTimer = 0.0f;
    fadeAlpha = 1.0f - target;
    fadeCurve = target == 1.0f ? fadeInCurve : fadeOutCurve;
    fadeLength = CurveGetEndTime(fadeCurve);
    fadeMaterial->set_color(Color{fadeColor.r, fadeColor.g, fadeColor.b, fadeAlpha});
    skinnedMeshA->set_material(fadeMaterial);
    body->get_gameObject()->SetActive(true);
}

void VariantCarousel::UpdateFade()
{
    if (fadeTimer < 0.0f)
        return;
    fadeTimer += variant_carousel_local::Dt();
    fadeAlpha = variant_carousel_local::Sample(fadeCurve, fadeTimer);
    fadeMaterial->set_color(Color{fadeColor.r, fadeColor.g, fadeColor.b, fadeAlpha});
    // The end frame still writes its alpha; after that the normal material comes back, and after a
    // fade-out the body is switched off.
    if (fadeTimer <= fadeLength)
        return;
    fadeTimer = -1.0f;
    skinnedMeshA->set_material(materialA);
    body->get_gameObject()->SetActive(fadeTarget == 1.0f);
}

// Flies the machine to the activity's delivery point, shows the activity on the way and starts it
// at the end. The state stays 3 afterwards, so this keeps being called with the timer off for as
// long as the activity lasts.
void VariantCarousel::UpdateLaunch()
{
    ActivityBehaviour* activity = Required(Current()->activity);
    VelmoEngine::Transform* delivery = Required(activity->deliveryPoint);
    const float scale = Current()->scale;
    if (launchTimer < 0.0f)
    {
        // After the launch the scale must still be applied each frame, because workingScale was
        // reset to the initial one.
        workingScale = Vector3::Scale(workingScale, delivery->get_localScale()) * scale;
        ActivityRoomContent* content = ActivityRoomContentGet();
        ShowcaseFigure* figure = content ? content->showcaseFigure : nullptr;
        if (dismissed && Object::op_Implicit(figure))
        {
            const Vector3 to = VelmoEngine::Transform::Of(Required(figure->figureRenderer))->get_position();
            body->set_position(Vector3::Lerp(body->get_position(), to, variant_carousel_local::Dt() * 0.5f));
        }
        return;
    }
    // Both the old and the new time are kept, so the moment of showing is noticed in exactly one
    // frame, however long that frame is.
    const float p = launchTimer;
    const float t = p + variant_carousel_local::Dt();
    launchTimer = t;
    const float move = variant_carousel_local::Sample(launchPositionCurve, t);
    const float turn = variant_carousel_local::Sample(launchRotationCurve, t);
    body->set_position(Vector3::LerpUnclamped(homePosition, delivery->get_position(), move));
    // Starts from the present rotation, not from a stored one, so the turn adds up over the frames
    // and reaches the home rotation once the curve gets to 1.
    body->set_rotation(Quaternion::LerpUnclamped(body->get_rotation(), homeRotation, turn));
    innerPart->set_localRotation(Quaternion::LerpUnclamped(innerPart->get_localRotation(), launchPose, turn));
    workingScale = workingScale * scale;
    workingScale = Vector3::Scale(workingScale, Vector3::LerpUnclamped(kOne, delivery->get_localScale(), launchLength > 0.0f ? t / launchLength : 1.0f));
    if (launchSquash)
        workingScale = workingScale + launchSquash->EvaluateAsVector3(t, 1.0f);
    VelmoEngine::Transform* parent = VelmoEngine::Transform::Of(activity)->get_parent();
    if (p < kShowTime && t >= kShowTime)
    {
        // The machine begins to fade out in the same frame in which the activity appears, so one
        // takes over from the other.
        StartFade(0.0f);
        activity->get_gameObject()->SetActive(true);
        activity->OnActivityShown();
        if (parent)
            activityParentScale = parent->get_localScale();
    }
    // The time since showing is brought to 0 to 1 over the rest of the launch, so the pop ends
    // together with it. The parent's scale is then set to the plain value below.
    if (t > kShowTime && parent && deliveryPop)
        parent->set_localScale(initialScale + deliveryPop->EvaluateAsVector3((t - kShowTime) / (launchLength - kShowTime), 1.0f));
    if (t > launchLength)
    {
        launchTimer = -1.0f;
        activity->StartActivity();
        deliveredActivity = activity;
        if (parent)
            parent->set_localScale(initialScale);
    }
}

// Moves the machine from the activity's departure point back home. Without a departure point it
// starts at home with a scale of 1, so just the turn and the squash remain visible.
void VariantCarousel::UpdateReturn()
{
    if (returnTimer < 0.0f)
        return;
    VelmoEngine::Transform* departure = deliveredActivity ? deliveredActivity->departurePoint : nullptr;
    const Vector3 from = Object::op_Implicit(departure) ? departure->get_position() : homePosition;
    const Vector3 fromScale = Object::op_Implicit(departure) ? departure->get_localScale() : kOne;
    returnTimer += variant_carousel_local::Dt();
    const float t = returnTimer;
    const float turn = variant_carousel_local::Sample(returnRotationCurve, t);
    body->set_position(Vector3::LerpUnclamped(from, homePosition, variant_carousel_local::Sample(returnPositionCurve, t)));
    body->set_rotation(Quaternion::LerpUnclamped(Quaternion::get_identity(), homeRotation, turn));
    const Vector3 wobble = wobbleCurves ? wobbleCurves->Evaluate(VelmoEngine::Time::get_time(), 1.0f) * bobWeight : Vector3{};
    // The target includes the same wobble that UpdateSpin applies, so there is no jump when state
    // 2 takes over.
    innerPart->set_localRotation(Quaternion::LerpUnclamped(launchPose, innerRestRotation * Quaternion::EulerVector(wobble), turn));
    workingScale = Vector3::Scale(workingScale, Vector3::Lerp(fromScale, kOne, returnLength > 0.0f ? t / returnLength : 1.0f)) *
                   (Count() > 0 ? Current()->scale : 1.0f);
    if (returnSquash)
        workingScale = workingScale + returnSquash->EvaluateAsVector3(t, 1.0f);
    if (t > returnLength)
    {
        returnTimer = -1.0f;
        state = 2;
        deliveredActivity = nullptr;
    }
}

void VariantCarousel::UpdateDropShadow()
{
    VelmoEngine::GameObject* bodyObject = body->get_gameObject();
    // A shadow that now follows another object is no longer ours, so the pointer is dropped and a
    // new one is requested while the body is active.
    if (dropShadow && Object::op_Inequality(dropShadow->target, bodyObject))
        dropShadow = nullptr;
    if (dropShadow || !bodyObject->get_activeSelf())
        return;
    dropShadow = SpawnShadow(bodyObject);
}

DropShadow* VariantCarousel::SpawnShadow(VelmoEngine::GameObject* target)
{
    DropShadow* shadow = DropShadowSpawn(target, 0, Vector3{2.5f, 0.01f, 2.5f}, 0.01f);
    if (!shadow)
        return nullptr;
    ActivityRoomContent* content = ActivityRoomContentGet();
    // The shadow takes the floor reference's height where there is one; otherwise it keeps what
    // the spawn gave it.
    if (content && Object::op_Implicit(content->floorReference))
        shadow->SetFloorHeight(false, content->floorReference->get_position().y);
    shadow->StartFadeIn();
    return shadow;
}

// Adds the bump, chooses the glow and writes the final scale. It has to run last, because the
// parts of the frame before it all work on workingScale.
void VariantCarousel::UpdateGlowAndBump()
{
    if (bumpTimer >= 0.0f)
    {
        // Sampled before Advance, which may set the timer to -1.
        workingScale = workingScale + kOne * variant_carousel_local::Sample(bumpCurve, bumpTimer);
        Advance(bumpTimer, bumpLength);
    }
    bool glowing = false;
    float glow = 0.0f;
    if (pulseTimer >= 0.0f)
    {
        glow = variant_carousel_local::Sample(pulseCurve, pulseTimer);
        glowing = Advance(pulseTimer, pulseLength);
    }
    else if (glowOnTimer >= 0.0f)
    {
        glow = glowValue = variant_carousel_local::Sample(glowOnCurve, glowOnTimer);
        PlayVariantLoop(glowOnTimer);
        glowing = Advance(glowOnTimer, CurveGetEndTime(glowOnCurve));
    }
    // Not an else: a running fade-out replaces the value from above, and the fade after a confirm
    // replaces both. If none runs, the material keeps its last glow.
    if (glowOffTimer >= 0.0f)
    {
        glow = glowValue * variant_carousel_local::Sample(glowOffCurve, glowOffTimer);
        glowing = Advance(glowOffTimer, CurveGetEndTime(glowOffCurve));
    }
    if (glowFadeTimer >= 0.0f)
    {
        glow = glowValue * variant_carousel_local::Sample(glowFadeCurve, glowFadeTimer);
        glowing = Advance(glowFadeTimer, CurveGetEndTime(glowFadeCurve));
    }
    if (glowing)
        SetGlow(glow);
    body->set_localScale(workingScale);
}

// The shadow is handled even in state 1; everything else waits for Show. The states are tested in
// one chain, so a state changed inside an update takes effect in the next frame.
void VariantCarousel::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    UpdateDropShadow();
    if (state == 1)
        return;
    if (variantLoopPlaying && Count() > 0 && variantLoopTime < Current()->loopLength)
    {
        variantLoopTime += variant_carousel_local::Dt();
        variantLoopHandle = SoundPlayLoop(Current()->loopSound, variantLoopHandle, 0.0f);
    }
    workingScale = initialScale;
    if (state == 4)
        UpdateReturn();
    else if (state == 3)
        UpdateLaunch();
    else if (state == 2)
        UpdateSpin();
    // After the state's update, so a fade that UpdateLaunch starts already advances in the same
    // frame.
    UpdateFade();
    UpdateGlowAndBump();
}

// Entries without an activity are skipped instead of raising an error, and with duplicate ids the
// first one wins. Callers have to handle -1.
int32_t VariantCarousel::FindVariantIndex(int32_t activityId)
{
    for (int32_t i = 0; i < Count(); ++i)
        if (Entry(i)->activity && Entry(i)->activity->activityId == activityId)
            return i;
    return -1;
}

VariantCarouselEntry* VariantCarousel::FindEntry(int32_t activityId)
{
    const int32_t i = FindVariantIndex(activityId);
    return i >= 0 ? Entry(i) : nullptr;
}

void RegisterVariantCarouselClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<VariantCarouselEntry, XentraObject>(image, "", "VariantCarouselEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("blendShapeIndex", &VariantCarouselEntry::blendShapeIndex)
        .Field("propertyName", &VariantCarouselEntry::propertyName)
        .Field("propertyValue", &VariantCarouselEntry::propertyValue)
        .Field("propertyId", &VariantCarouselEntry::propertyId, hidden)
        .Field("effect", &VariantCarouselEntry::effect, hidden)
        .Field("colorA", &VariantCarouselEntry::colorA)
        .Field("colorB", &VariantCarouselEntry::colorB)
        .Field("completed", &VariantCarouselEntry::completed, hidden)
        .Field("scale", &VariantCarouselEntry::scale)
        .Field("activity", &VariantCarouselEntry::activity)
        .Field("loopSound", &VariantCarouselEntry::loopSound)
        .Field("loopLength", &VariantCarouselEntry::loopLength, hidden)
        .Constructor(&VariantCarouselEntry::Ctor);
    // Fields without the hidden flags are the serialized settings; the hidden ones are runtime
    // state that SetUp and the updates fill. OnTouches must stay in the list under this name,
    // because SetUp creates its touch delegate from it.
    XentraClassBuilder<VariantCarousel, ModularBehaviour>(image, "", "VariantCarousel")
        .Field("touchCollider", &VariantCarousel::touchCollider)
        .Field("skinnedMeshA", &VariantCarousel::skinnedMeshA)
        .Field("skinnedMeshB", &VariantCarousel::skinnedMeshB)
        .Field("body", &VariantCarousel::body)
        .Field("blendInCurve", &VariantCarousel::blendInCurve)
        .Field("blendOutCurve", &VariantCarousel::blendOutCurve)
        .Field("squashCurve", &VariantCarousel::squashCurve)
        .Field("bobCurve", &VariantCarousel::bobCurve)
        .Field("wobbleCurves", &VariantCarousel::wobbleCurves)
        .Field("bumpCurve", &VariantCarousel::bumpCurve)
        .Field("fadeShader", &VariantCarousel::fadeShader)
        .Field("fadeInCurve", &VariantCarousel::fadeInCurve)
        .Field("fadeOutCurve", &VariantCarousel::fadeOutCurve)
        .Field("pulseCurve", &VariantCarousel::pulseCurve)
        .Field("glowFadeCurve", &VariantCarousel::glowFadeCurve)
        .Field("glowOnCurve", &VariantCarousel::glowOnCurve)
        .Field("glowOffCurve", &VariantCarousel::glowOffCurve)
        .Field("launchSquash", &VariantCarousel::launchSquash)
        .Field("deliveryPop", &VariantCarousel::deliveryPop)
        .Field("launchPositionCurve", &VariantCarousel::launchPositionCurve)
        .Field("launchRotationCurve", &VariantCarousel::launchRotationCurve)
        .Field("returnSquash", &VariantCarousel::returnSquash)
        .Field("returnPositionCurve", &VariantCarousel::returnPositionCurve)
        .Field("returnRotationCurve", &VariantCarousel::returnRotationCurve)
        .Field("variants", &VariantCarousel::variants)
        .Field("dragSensitivity", &VariantCarousel::dragSensitivity)
        .Field("spinFactor", &VariantCarousel::spinFactor)
        .Field("grabImpulse", &VariantCarousel::grabImpulse)
        .Field("state", &VariantCarousel::state, hidden)
        .Field("heldTouch", &VariantCarousel::heldTouch, hidden)
        .Field("selectionPosition", &VariantCarousel::selectionPosition, hidden)
        .Field("previousIndex", &VariantCarousel::previousIndex, hidden)
        .Field("currentIndex", &VariantCarousel::currentIndex, hidden)
        .Field("blendTimer", &VariantCarousel::blendTimer, hidden)
        .Field("blendLength", &VariantCarousel::blendLength, hidden)
        .Field("rawSpin", &VariantCarousel::rawSpin, hidden)
        .Field("spinVelocity", &VariantCarousel::spinVelocity, hidden)
        .Field("lastTouchPoint", &VariantCarousel::lastTouchPoint, hidden)
        .Field("materialA", &VariantCarousel::materialA, hidden)
        .Field("materialB", &VariantCarousel::materialB, hidden)
        .Field("initialScale", &VariantCarousel::initialScale, hidden)
        .Field("homePosition", &VariantCarousel::homePosition, hidden)
        .Field("homeRotation", &VariantCarousel::homeRotation, hidden)
        .Field("innerPart", &VariantCarousel::innerPart, hidden)
        .Field("innerRestRotation", &VariantCarousel::innerRestRotation, hidden)
        .Field("launchPose", &VariantCarousel::launchPose, hidden)
        .Field("workingScale", &VariantCarousel::workingScale, hidden)
        .Field("restSpin", &VariantCarousel::restSpin, hidden)
        .Field("pauseTimer", &VariantCarousel::pauseTimer, hidden)
        .Field("directionSign", &VariantCarousel::directionSign, hidden)
        .Field("clickDistance", &VariantCarousel::clickDistance, hidden)
        .Field("clickCount", &VariantCarousel::clickCount, hidden)
        .Field("bobTime", &VariantCarousel::bobTime, hidden)
        .Field("bobWeight", &VariantCarousel::bobWeight, hidden)
        .Field("bumpTimer", &VariantCarousel::bumpTimer, hidden)
        .Field("bumpLength", &VariantCarousel::bumpLength, hidden)
        .Field("pulseTimer", &VariantCarousel::pulseTimer, hidden)
        .Field("pulseLength", &VariantCarousel::pulseLength, hidden)
        .Field("glowFadeTimer", &VariantCarousel::glowFadeTimer, hidden)
        .Field("glowOnTimer", &VariantCarousel::glowOnTimer, hidden)
        .Field("glowOffTimer", &VariantCarousel::glowOffTimer, hidden)
        .Field("glowValue", &VariantCarousel::glowValue, hidden)
        .Field("glowPropertyId", &VariantCarousel::glowPropertyId, hidden)
        .Field("spinUpFactor", &VariantCarousel::spinUpFactor, hidden)
        .Field("speedFactor", &VariantCarousel::speedFactor, hidden)
        .Field("dragged", &VariantCarousel::dragged, hidden)
        .Field("slowFirstSpin", &VariantCarousel::slowFirstSpin, hidden)
        .Field("autoPresentOnSelect", &VariantCarousel::autoPresentOnSelect, hidden)
        .Field("spinLoopHandle", &VariantCarousel::spinLoopHandle, hidden)
        .Field("variantLoopHandle", &VariantCarousel::variantLoopHandle, hidden)
        .Field("libraryLoopHandle", &VariantCarousel::libraryLoopHandle, hidden)
        .Field("variantLoopTime", &VariantCarousel::variantLoopTime, hidden)
        .Field("variantLoopPlaying", &VariantCarousel::variantLoopPlaying, hidden)
        .Field("libraryLoopLength", &VariantCarousel::libraryLoopLength, hidden)
        .Field("flagAccess", &VariantCarousel::flagAccess, hidden)
        .Field("floorPoint", &VariantCarousel::floorPoint, hidden)
        .Field("launchTimer", &VariantCarousel::launchTimer, hidden)
        .Field("launchLength", &VariantCarousel::launchLength, hidden)
        .Field("returnTimer", &VariantCarousel::returnTimer, hidden)
        .Field("returnLength", &VariantCarousel::returnLength, hidden)
        .Field("confirming", &VariantCarousel::confirming, hidden)
        .Field("deliveredActivity", &VariantCarousel::deliveredActivity, hidden)
        .Field("dismissed", &VariantCarousel::dismissed, hidden)
        .Field("fadeMaterial", &VariantCarousel::fadeMaterial, hidden)
        .Field("fadeTimer", &VariantCarousel::fadeTimer, hidden)
        .Field("fadeLength", &VariantCarousel::fadeLength, hidden)
        .Field("fadeTarget", &VariantCarousel::fadeTarget, hidden)
        .Field("fadeCurve", &VariantCarousel::fadeCurve, hidden)
        .Field("fadeColor", &VariantCarousel::fadeColor, hidden)
        .Field("fadeAlpha", &VariantCarousel::fadeAlpha, hidden)
        .Field("dropShadow", &VariantCarousel::dropShadow, hidden)
        .Field("activityParentScale", &VariantCarousel::activityParentScale, hidden)
        .StaticField("currentVariantId", &VariantCarousel::currentVariantId)
        .StaticField("autoStartAllowed", &VariantCarousel::autoStartAllowed)
        .Constructor(&VariantCarousel::Ctor)
        .Method("OnBeginHook", &VariantCarousel::OnBeginHook, slot)
        .Method("OnTeardownHook", &VariantCarousel::OnTeardownHook, slot)
        .Method("OnDeferredStartHook", &VariantCarousel::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &VariantCarousel::OnUpdateHook, slot)
        .Method("SetUp", &VariantCarousel::SetUp)
        .Method("PrepareRoom", &VariantCarousel::PrepareRoom)
        .Method("OnTouches", &VariantCarousel::OnTouches)
        .Method("HitTest", &VariantCarousel::HitTest)
        .Method("SelectVariant", &VariantCarousel::SelectVariant)
        .Method("UpdateSpin", &VariantCarousel::UpdateSpin)
        .Method("UpdateBlend", &VariantCarousel::UpdateBlend)
        .Method("ApplyVariantImmediately", &VariantCarousel::ApplyVariantImmediately)
        .Method("PlayVariantEffect", &VariantCarousel::PlayVariantEffect)
        .Method("PlayVariantLoop", &VariantCarousel::PlayVariantLoop)
        .Method("Show", &VariantCarousel::Show)
        .Method("Confirm", &VariantCarousel::Confirm)
        .Method("GetDeliveredActivity", &VariantCarousel::GetDeliveredActivity)
        .Method("ApplyActivityHighlight", &VariantCarousel::ApplyActivityHighlight)
        .Method("DismissActivity", &VariantCarousel::DismissActivity)
        .Method("StartReturn", &VariantCarousel::StartReturn)
        .Method("StartFade", &VariantCarousel::StartFade)
        .Method("GetCurrentIndex", &VariantCarousel::GetCurrentIndex)
        .Method("IsCurrentCompleted", &VariantCarousel::IsCurrentCompleted)
        .Method("FindVariantIndex", &VariantCarousel::FindVariantIndex)
        .Method("FindEntry", &VariantCarousel::FindEntry)
        .Method("AllowAutoStart", &VariantCarousel::AllowAutoStart)
        .Method("ConsumeAutoStart", &VariantCarousel::ConsumeAutoStart);
}
} // namespace Game
