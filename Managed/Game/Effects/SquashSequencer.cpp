/*
 * Runs a row of parts through squashes written as hand-stepped coroutines, each an object whose
 * MoveNext switches on a step counter. Start copies the preset, gives the parts one shared
 * material copy, records the rest scales and pose, and launches the idle loop. A tap that hits the
 * collider stops all running coroutines and starts the tap reaction, which runs the drop alongside
 * itself, then hands over to the rise and a fresh idle loop. The routines share no locks or flags:
 * they work together through the sequencer's fields, and the order of stops and starts keeps two
 * of them from writing the same transform for long.
 */
#include "Managed/Game/Effects/SquashSequencer.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraKeptStrings.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// Takes x as the low end and y as the high end, so a range of (2, 5) gives a wait somewhere from 2
// to 5 seconds. Equal ends give a fixed value.
float Draw(Vector2 range) { return VelmoEngine::Random::Range(range.x, range.y); }

// Only builds the iterator and ties it to its sequencer. The routine's work begins at step 0, when
// MoveNext is first called, so extra inputs such as initialDelay can still be set on the returned
// object.
template<class T>
T* NewRoutine(SquashSequencer* sequencer)
{
    T* r = xentra_new<T>();
    if (!r)
        xentra_raise_out_of_memory();
    r->sequencer = sequencer;
    return r;
}
} // namespace

// ---- SequencerPreset ----------------------------------------------------------------

void SequencerPreset::ApplyTo(SquashSequencer* s)
{
    // Overwrites the sequencer's own settings without merging. The reaction curve, the parts and
    // the drop and fade switches are not in the preset, so those keep the values set on the
    // sequencer itself.
    if (!s)
        RaiseNullReference();
    s->idleWaitRange = idleWaitRange;
    s->recoverDurationRange = recoverDurationRange;
    s->idleSquashDurationRange = idleSquashDurationRange;
    s->idlePauseRange = idlePauseRange;
    s->squashCurveA = squashCurveA;
    s->squashCurveB = squashCurveB;
    s->reactionDuration = reactionDuration;
    s->dropDuration = dropDuration;
    s->riseDuration = riseDuration;
    s->dropCurve = dropCurve;
    s->riseCurve = riseCurve;
    s->reactionHoldRange = reactionHoldRange;
    // Curves and material are copied as pointers, so at this point the sequencer still shares them
    // with the preset. Start replaces the material with a copy afterwards.
    s->material = material;
}

// ---- the coroutines -----------------------------------------------------------------

void SquashRoutine::Reset() { RaiseNotSupported(); }

// Leaves the wait object in current for the engine to pick up. It does not suspend by itself: the
// caller must also set the next step and return true.
void SquashRoutine::Wait(float seconds)
{
    VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
    if (!wait)
        xentra_raise_out_of_memory();
    wait->CtorWithSeconds(seconds);
    current = wait;
}

// Draws one frame and yields. The caller sets duration (above zero) and clears progress
// beforehand, and tests progress > 1 on the next resume, since the result here is true on every
// call. With a duration of 1 s and frames of 0.3 s, progress runs 0.3, 0.6, 0.9, 1.2: four frames
// are drawn, the last with the curve read at 1.2.
bool SquashRoutine::SquashFrame(XentraArrayRef<Vector3> bases, VelmoEngine::AnimationCurve* curve)
{
    progress += VelmoEngine::Time::get_deltaTime() / duration;
    XentraArrayRef<Transform*> parts = sequencer->parts;
    if (!parts)
        RaiseNullReference();
    for (int32_t i = 0; i < static_cast<int32_t>(parts.Length()); ++i)
    {
        // Scales from the stored base and not from the part's present scale, so frames do not
        // compound. Only height changes: base (1, 2, 1) with a curve value of 0.5 gives (1, 1, 1).
        // The bases array needs an entry for each part.
        const Vector3 base = bases.At(i);
        Required(parts.At(i))->set_localScale(Vector3{base.x, base.y * CurveEvaluate(curve, progress), base.z});
    }
    current = nullptr;
    return true;
}

// Cycles wait, squash on curve B, pause, recovery on curve A, and has no end of its own; it runs
// until it is stopped or disposed.
bool SquashIdleLoop::MoveNext()
{
    SquashSequencer* s = Required(sequencer);
    // A break leaves only the switch, so the loop runs the next step within the same call. A
    // return true hands control back to the engine until the next resume.
    for (;;)
    {
        switch (step)
        {
        case 0:
            Wait(initialDelay);
            step = 1;
            return true;
        case 1:
            Wait(Draw(s->idleWaitRange));
            step = 2;
            return true;
        case 2:
            duration = Draw(s->idleSquashDurationRange);
            progress = 0.0f;
            step = 3;
            break;
        case 3:
            // The step is advanced before the frame is drawn, because the call returns straight
            // away and the next resume must land on the end check.
            step = 4;
            return SquashFrame(s->partScales, s->squashCurveB);
        case 4:
            step = progress > 1.0f ? 5 : 3;
            break;
        case 5:
            Wait(Draw(s->idlePauseRange));
            step = 6;
            return true;
        case 6:
            duration = Draw(s->recoverDurationRange);
            progress = 0.0f;
            step = 7;
            break;
        case 7:
            step = 8;
            return SquashFrame(s->partScales, s->squashCurveA);
        case 8:
            // Goes back to step 1, not 0, so the initial delay is spent once while the random idle
            // wait is drawn anew for each cycle.
            step = progress > 1.0f ? 1 : 7;
            break;
        default:
            return false;
        }
    }
}

// Runs the reaction squash, a random hold, then the recovery squash. The drop, the rise and the
// next idle loop are separate coroutines started from here.
bool SquashTapReaction::MoveNext()
{
    SquashSequencer* s = Required(sequencer);
    for (;;)
    {
        switch (step)
        {
        case 0:
        {
            // The collider stays disabled through the reaction and the hold, and is enabled again
            // in step 4 as the recovery begins.
            Required(s->collider)->set_enabled(false);
            const int32_t n = static_cast<int32_t>(s->parts.Length());
            // A tap can land in the middle of another squash, so the reaction works from the
            // scales as they are now. A part of rest height 1 caught at 0.8 goes to 0.4 where the
            // reaction curve reads 0.5.
            capturedScales = XentraArrayRef<Vector3>{xentra_array_new(XentraClassOf<Vector3>::Get(), n)};
            for (int32_t i = 0; i < n; ++i)
                capturedScales.At(i) = Required(s->parts.At(i))->get_localScale();
            // Started by name because step 4 stops it by the same name.
            if (s->dropEnabled)
                s->StartCoroutine(xentra_string_intern("DropRoutine"));
            duration = s->reactionDuration;
            progress = 0.0f;
            step = 1;
            break;
        }
        case 1:
            step = 2;
            return SquashFrame(capturedScales, s->reactionCurve);
        case 2:
            step = progress > 1.0f ? 3 : 1;
            break;
        case 3:
            Wait(Draw(s->reactionHoldRange));
            step = 4;
            return true;
        case 4:
            // The recovery time is drawn once and used twice: as the length of the squash below
            // and as the initial delay of the new idle loop. If 0.5 is drawn, the loop sits out
            // those 0.5 s before its own idle wait, so the two do not scale the parts together.
            duration = Draw(s->recoverDurationRange);
            Required(s->collider)->set_enabled(true);
            s->StartCoroutine(s->IdleLoop(duration));
            if (s->dropEnabled)
            {
                // The drop must be stopped before the rise starts, as both set the position,
                // rotation and fade. A drop longer than the reaction plus the hold is cut short
                // here: with 0.4 s and 1 s, it has about 1.4 s to run.
                s->StopCoroutine(xentra_string_intern("DropRoutine"));
                s->StartCoroutine(s->RiseRoutine());
            }
            progress = 0.0f;
            step = 5;
            break;
        case 5:
            step = 6;
            // Recovery uses the rest scales recorded in Start, not the captured ones, so repeated
            // taps cannot shift the row's normal size.
            return SquashFrame(s->partScales, s->squashCurveA);
        case 6:
            if (progress > 1.0f)
            {
                // Step -1 matches no case, so a further MoveNext falls to the default and returns
                // false. Dispose uses the same value.
                step = -1;
                return false;
            }
            step = 5;
            break;
        default:
            return false;
        }
    }
}

bool SquashDropRoutine::MoveNext()
{
    SquashSequencer* s = Required(sequencer);
    Transform* own = Transform::Of(s);
    for (;;)
    {
        switch (step)
        {
        case 0:
        {
            // The start pose is read live and not taken from the rest pose, since a tap during the
            // rise can begin a new drop partway up.
            startPosition = own->get_localPosition();
            startRotation = own->get_localRotation();
            const float x = VelmoEngine::Random::Range(-1.0f, 1.0f);
            // One random x sets both the sideways drift and the turn, so they go together: x = 0.5
            // gives an offset of (0.5, -1, 0) and a turn of 35 degrees about z.
            dropOffset = Vector3{x, -1.0f, 0.0f};
            turn = Quaternion::Euler(0.0f, 0.0f, 70.0f * x);
            // Fading starts from the present value, which avoids a jump when a rise was
            // interrupted. Without fading the 1 is only a placeholder, as step 1 then leaves the
            // material alone.
            startValue = s->fadeMaterial ? s->GetVisibility() : 1.0f;
            progress = 0.0f;
            step = 1;
            break;
        }
        case 1:
        {
            progress += VelmoEngine::Time::get_deltaTime() / s->dropDuration;
            if (s->fadeMaterial)
                s->SetVisibility(VelmoEngine::Mathf::Lerp(startValue, 0.0f, progress));
            const float k = CurveEvaluate(s->dropCurve, progress);
            // The goal is measured from the rest position, so drops begun from a half-finished
            // rise still end at the same depth. The curve shapes the movement, while the fade
            // above follows plain progress.
            own->set_localPosition(Vector3::Lerp(startPosition, s->restPosition + dropOffset, k));
            own->set_localRotation(Quaternion::Lerp(startRotation, startRotation * turn, k));
            current = nullptr;
            step = 2;
            return true;
        }
        case 2:
            if (progress > 1.0f)
            {
                step = -1;
                return false;
            }
            step = 1;
            break;
        default:
            return false;
        }
    }
}

bool SquashRiseRoutine::MoveNext()
{
    SquashSequencer* s = Required(sequencer);
    Transform* own = Transform::Of(s);
    for (;;)
    {
        switch (step)
        {
        case 0:
            // The rotation is reset before the first frame because step 1 reads the up direction
            // from it to place the row.
            own->set_localRotation(s->restRotation);
            progress = 0.0f;
            step = 1;
            break;
        case 1:
            progress += VelmoEngine::Time::get_deltaTime() / s->riseDuration;
            if (s->fadeMaterial)
                s->SetVisibility(VelmoEngine::Mathf::Lerp(0.0f, 1.0f, progress));
            // Comes up along the up axis from one unit below rest, whatever sideways drift the
            // drop had. With up at (0, 1, 0) and a curve value of 0.25, the row is 0.75 below its
            // rest position.
            own->set_localPosition(Vector3::Lerp(s->restPosition - own->get_up(), s->restPosition, CurveEvaluate(s->riseCurve, progress)));
            current = nullptr;
            step = 2;
            return true;
        case 2:
            if (progress > 1.0f)
            {
                step = -1;
                return false;
            }
            step = 1;
            break;
        default:
            return false;
        }
    }
}

// ---- SquashSequencer ----------------------------------------------------------------

void SquashSequencer::Ctor()
{
    // The class declaration gives these two fields the same defaults, so a change to one place
    // needs the other as well.
    dropEnabled = true;
    fadeMaterial = true;
}

void SquashSequencer::Start()
{
    // The preset has to be applied before the material is copied below, as it replaces the
    // material field.
    if (Object::op_Implicit(preset))
        preset->ApplyTo(this);
    collider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    VelmoEngine::Material* copy = xentra_new<VelmoEngine::Material>();
    if (!copy)
        xentra_raise_out_of_memory();
    // The fade writes to a material property, so the sequencer works on its own copy and leaves
    // the source asset unchanged.
    copy->CtorWithMaterial(Required(material));
    material = copy;
    if (!parts)
        RaiseNullReference();
    const int32_t n = static_cast<int32_t>(parts.Length());
    partScales = XentraArrayRef<Vector3>{xentra_array_new(XentraClassOf<Vector3>::Get(), n)};
    for (int32_t i = 0; i < n; ++i)
    {
        Transform* part = Required(parts.At(i));
        partScales.At(i) = part->get_localScale();
        VelmoEngine::Renderer* renderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(part));
        // All the parts get the same copy, which lets one property write fade the whole row.
        Required(renderer)->set_material(material);
    }
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(6));
    // The rest pose is recorded only after this call. That is fine for the idle loop, which never
    // reads it; the drop and the rise do.
    StartCoroutine(IdleLoop(0.0f));
    Transform* own = Transform::Of(this);
    restPosition = own->get_localPosition();
    restRotation = own->get_localRotation();
}

XentraIEnumerator* SquashSequencer::IdleLoop(float initialDelay)
{
    SquashIdleLoop* r = NewRoutine<SquashIdleLoop>(this);
    r->initialDelay = initialDelay;
    return r;
}

XentraIEnumerator* SquashSequencer::TapReaction() { return NewRoutine<SquashTapReaction>(this); }
XentraIEnumerator* SquashSequencer::DropRoutine() { return NewRoutine<SquashDropRoutine>(this); }
XentraIEnumerator* SquashSequencer::RiseRoutine() { return NewRoutine<SquashRiseRoutine>(this); }

// Reacts to the first unclaimed touch that has just begun and whose ray meets the collider's
// bounds, then returns, so one batch of touches starts at most one reaction.
void SquashSequencer::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* touch = touches.At(i);
        if (touch->claimed || touch->phase != TouchRecord::kBegan)
            continue;
        if (!Required(collider)->get_bounds().IntersectRay(TouchToWorldRay(touch)))
            continue;
        SharedSoundSet* shared = SoundBankCache::shared;
        SoundPlayAtScreenX(Object::op_Implicit(shared) ? shared->tapSound : nullptr, touch, -1.0f, -1.0f);
        // Stops the idle loop, or a recovery and rise still under way, before they can compete
        // with the reaction over scale and position. The reverse order would stop the new reaction
        // too.
        StopAllCoroutines();
        StartCoroutine(TapReaction());
        return;
    }
}

// Once Start has run, this reaches the private copy and so every part at once. The drop takes the
// value down to 0 and the rise brings it from 0 to 1.
void SquashSequencer::SetVisibility(float value) { Required(material)->SetFloat(xentra_string_intern(kVisibilityProperty), value); }
float SquashSequencer::GetVisibility() { return Required(material)->GetFloat(xentra_string_intern(kVisibilityProperty)); }

void RegisterSquashSequencerClasses(XentraImage* image)
{
    // Marks values that Start works out afresh, such as the rest pose and the collider, so they
    // are kept out of serialized data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t hidden = kXentraFieldPrivate;
    XentraClassBuilder<SquashSequencer, VelmoEngine::MonoBehaviour> sequencer(image, "", "SquashSequencer");
    XentraClassBuilder<SequencerPreset, VelmoEngine::ScriptableObject>(image, "", "SequencerPreset")
        .Field("idleWaitRange", &SequencerPreset::idleWaitRange)
        .Field("recoverDurationRange", &SequencerPreset::recoverDurationRange)
        .Field("idleSquashDurationRange", &SequencerPreset::idleSquashDurationRange)
        .Field("idlePauseRange", &SequencerPreset::idlePauseRange)
        .Field("squashCurveA", &SequencerPreset::squashCurveA)
        .Field("squashCurveB", &SequencerPreset::squashCurveB)
        .Field("reactionDuration", &SequencerPreset::reactionDuration)
        .Field("dropDuration", &SequencerPreset::dropDuration)
        .Field("riseDuration", &SequencerPreset::riseDuration)
        .Field("dropCurve", &SequencerPreset::dropCurve)
        .Field("riseCurve", &SequencerPreset::riseCurve)
        .Field("reactionHoldRange", &SequencerPreset::reactionHoldRange)
        .Field("material", &SequencerPreset::material)
        .Method("ApplyTo", &SequencerPreset::ApplyTo);
    // The base routine is registered ahead of the four built on it and carries their common
    // fields, so each of those lists only what it adds.
    XentraClassBuilder<SquashRoutine, XentraIEnumerator>(image, "", "SquashRoutine")
        .Field("sequencer", &SquashRoutine::sequencer, hidden)
        .Field("current", &SquashRoutine::current, hidden)
        .Field("disposing", &SquashRoutine::disposing, hidden)
        .Field("step", &SquashRoutine::step, hidden)
        .Field("duration", &SquashRoutine::duration, hidden)
        .Field("progress", &SquashRoutine::progress, hidden)
        .Method("Dispose", &SquashRoutine::Dispose);
    XentraClassBuilder<SquashIdleLoop, SquashRoutine>(image, "", "SquashIdleLoop").Field("initialDelay", &SquashIdleLoop::initialDelay, hidden);
    XentraClassBuilder<SquashTapReaction, SquashRoutine>(image, "", "SquashTapReaction")
        .Field("capturedScales", &SquashTapReaction::capturedScales, hidden);
    XentraClassBuilder<SquashDropRoutine, SquashRoutine>(image, "", "SquashDropRoutine")
        .Field("startPosition", &SquashDropRoutine::startPosition, hidden)
        .Field("startRotation", &SquashDropRoutine::startRotation, hidden)
        .Field("dropOffset", &SquashDropRoutine::dropOffset, hidden)
        .Field("turn", &SquashDropRoutine::turn, hidden)
        .Field("startValue", &SquashDropRoutine::startValue, hidden);
    XentraClassBuilder<SquashRiseRoutine, SquashRoutine>(image, "", "SquashRiseRoutine");
    // The names DropRoutine and OnTouches are also used as strings in the tap reaction and in
    // Start, so renaming either method means changing both places.
    sequencer.Constructor(&SquashSequencer::Ctor)
        .Field("preset", &SquashSequencer::preset)
        .Field("idleWaitRange", &SquashSequencer::idleWaitRange)
        .Field("recoverDurationRange", &SquashSequencer::recoverDurationRange)
        .Field("idleSquashDurationRange", &SquashSequencer::idleSquashDurationRange)
        .Field("idlePauseRange", &SquashSequencer::idlePauseRange)
        .Field("squashCurveA", &SquashSequencer::squashCurveA)
        .Field("squashCurveB", &SquashSequencer::squashCurveB)
        .Field("reactionDuration", &SquashSequencer::reactionDuration)
        .Field("reactionCurve", &SquashSequencer::reactionCurve)
        .Field("dropEnabled", &SquashSequencer::dropEnabled)
        .Field("dropDuration", &SquashSequencer::dropDuration)
        .Field("riseDuration", &SquashSequencer::riseDuration)
        .Field("dropCurve", &SquashSequencer::dropCurve)
        .Field("riseCurve", &SquashSequencer::riseCurve)
        .Field("reactionHoldRange", &SquashSequencer::reactionHoldRange)
        .Field("parts", &SquashSequencer::parts)
        .Field("fadeMaterial", &SquashSequencer::fadeMaterial)
        .Field("material", &SquashSequencer::material)
        .Field("partScales", &SquashSequencer::partScales, state)
        .Field("restPosition", &SquashSequencer::restPosition, state)
        .Field("restRotation", &SquashSequencer::restRotation, state)
        .Field("collider", &SquashSequencer::collider, state)
        .Method("Start", &SquashSequencer::Start, kXentraMethodPrivate)
        .Method("IdleLoop", &SquashSequencer::IdleLoop)
        .Method("TapReaction", &SquashSequencer::TapReaction)
        .Method("DropRoutine", &SquashSequencer::DropRoutine)
        .Method("RiseRoutine", &SquashSequencer::RiseRoutine)
        .Method("OnTouches", &SquashSequencer::OnTouches);
}
} // namespace Game
