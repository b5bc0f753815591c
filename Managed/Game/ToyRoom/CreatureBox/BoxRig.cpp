/*
 * Moves the creature box's body, the parts that hang from it and its eyes. UpdateRig shifts the
 * body by how far the grab point has travelled and by the eased look offset, and then steps each
 * rig entry so that its key trails a rest point carried by a source transform. The stretch handles
 * share those entries: a finger's pull, or the spring after it lets go, writes an entry's
 * stretchOffset, and the entry adds it when it next places its key. The latest grabbed handle with
 * a preset also drives the slimes' preset, the particle effects and the attention module's touch
 * marks. The gaze prefers a dragged grab handle and falls back on a random creature in the box
 * while attention is active. Entries must be set up before anything steps them, because their
 * anchors and start poses are measured then.
 */
#include "Managed/Game/ToyRoom/CreatureBox/BoxRig.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxAnimator.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxAttention.h"

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/TransformHelpers.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxModules.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeGaze.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModel.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The smoothing of one step never goes past that of a 1/15 s frame.
constexpr float kLongestStep = 1.0f / 15.0f;

// Mirrored moves, pulls and spring motion stay in the x-y plane through this, so they cannot push
// a part nearer or farther in depth.
Vector3 Flat(Vector3 v) { return Vector3{v.x, v.y, 0.0f}; }
} // namespace

// ---- the rig -----------------------------------------------------------------------------

MirrorRecord* MirrorRecord::New(Transform* target, Transform* source)
{
    MirrorRecord* m = xentra_new<MirrorRecord>();
    if (!m)
        xentra_raise_out_of_memory();
    // The start poses are read here once, so a record has to be made while both transforms still
    // stand at rest. Step later measures the source's travel from its start position.
    m->target = target;
    m->source = Required(source);
    m->sourceStartPosition = source->get_position();
    m->sourceStartRotation = source->get_rotation();
    m->targetStartLocalPosition = Required(target)->get_localPosition();
    return m;
}

void RigEntry::Ctor()
{
    // The distance and angle limits are off unless positive: Step tests for more than 0, so both 0
    // and the default -1 mean no limit.
    follow = 10.0f;
    aimFollow = 2.0f;
    maxDistance = -1.0f;
    maxAngle = -1.0f;
}

// The anchor is stored in the source's space, so the rest point moves, turns and scales with the
// source.
Vector3 RigEntry::RestPoint() { return Required(source)->TransformPoint(localAnchor); }

void RigEntry::Step(float s)
{
    // The rest pose is where the key would sit if it were fixed to its source. The key does not
    // take it directly: its place, its aim point and its rotation each trail it at their own rate,
    // which gives the part its lag.
    const Vector3 rest = RestPoint();
    const Quaternion w = source->get_rotation() * rotationOffset;
    // The aim point chases a spot one unit in front of the rest point. With the default aimFollow
    // of 2 against a follow of 10 it lags behind the position, so the part turns later than it
    // moves.
    current = Vector3::Lerp(current, rest + w * Vector3::forwardVector, s * aimFollow);
    // This looks from the last step's position, since the new one is stored only further down.
    const Quaternion look = Quaternion::LookRotation(current - position, Vector3::upVector);
    Quaternion r = Quaternion::Lerp(rotation, look, s * 10.0f);
    Vector3 p = Vector3::Lerp(position, rest, s * follow);
    // The leash is measured from the rest point and keeps the direction: with maxDistance 0.5, a
    // point 0.8 away is put 0.5 away on the same line.
    if (maxDistance > 0.0f)
        p = rest + Vector3::ClampMagnitude(p - rest, maxDistance);
    // The old place has to be kept before it is overwritten: StretchHandle::OnTouchEnded divides
    // the difference of the two by the frame time to get the fling.
    previousPosition = position;
    position = p;
    if (maxAngle > 0.0f)
    {
        // Within the limit the lerp's factor passes 1 and keeps r.
        const float angle = Quaternion::Angle(w, r);
        // The division is reached only with an angle above a positive limit, so it is never by
        // zero. With an angle of 40 degrees and a limit of 30 the factor is 0.75, which turns r
        // back towards w by a quarter of the gap.
        if (angle > maxAngle)
            r = Quaternion::Lerp(w, r, maxAngle / angle);
    }
    rotation = r;
    Vector3 m{};
    if (mirror)
        m = Flat(Required(mirror->source)->get_position() - mirror->sourceStartPosition);
    // The mirrored travel and the stretch go only to the transform, never into position. They
    // therefore do not build up from step to step, and a pull is measured from the unstretched
    // place.
    Required(key)->SetPositionAndRotation(position + m + stretchOffset, rotation);
    if (!mirror)
        return;
    // The animated bone's scale is copied to the key's child. The grandchildren below take local
    // place, rotation and scale from their bones but keep their own starting z, so the animation
    // cannot change their depth order.
    Required(mirror->target)->set_localScale(mirror->source->get_localScale());
    for (int32_t j = 0; j < childMirrors.Count(); ++j)
    {
        MirrorRecord* c = childMirrors.At(j);
        Transform* t = Required(c->target);
        const Vector3 l = Required(c->source)->get_localPosition();
        t->set_localPosition(Vector3{l.x, l.y, c->targetStartLocalPosition.z});
        t->set_localRotation(c->source->get_localRotation());
        t->set_localScale(c->source->get_localScale());
    }
}

// Measures the entry so that its first step changes nothing: the anchor gives back the key's
// present position, the source's rotation times rotationOffset gives back its present rotation,
// and the aim point lies one unit ahead, just where Step looks for it.
void BoxLookReachModule::SetUpEntry(RigEntry* entry, Transform* skeleton)
{
    Transform* key = Required(Required(entry)->key);
    Transform* source = Required(entry->source);
    entry->position = entry->previousPosition = entry->startPosition = key->get_position();
    entry->rotation = entry->startRotation = entry->startPose = key->get_rotation();
    entry->localAnchor = source->InverseTransformPoint(entry->position);
    entry->rotationOffset = Quaternion::Inverse(source->get_rotation()) * entry->rotation;
    entry->current = entry->position + key->get_forward();
    entry->childMirrors = NewList<MirrorRecord*>();
    // An entry that leaves here, or below when no bone has the child's name, keeps no mirror. Step
    // then places its key and stops before the copying.
    if (!skeleton || key->get_childCount() == 0)
        return;
    Transform* child = key->GetChild(0);
    Transform* found = TransformFindDescendantByName(skeleton, child->get_name());
    if (!found)
        return;
    entry->mirror = MirrorRecord::New(child, found);
    ListAdd(mirrorRecords, entry->mirror);
    // Children are paired by index and not by name, up to the shorter of the two lists, so their
    // order under the key's child and under the bone must agree.
    for (int32_t j = 0; j < found->get_childCount() && j < child->get_childCount(); ++j)
        ListAdd(entry->childMirrors, MirrorRecord::New(child->GetChild(j), found->GetChild(j)));
}

void BoxLookReachModule::OnBeginHook()
{
    CreatureModule::OnBeginHook();
    mirrorRecords = NewList<MirrorRecord*>();
    if (!rigEntries)
        RaiseNullReference();
    // An empty rig is refused at once because the first entry has a second role: its source is the
    // body that UpdateRig moves.
    if (rigEntries.Length() == 0)
        RaiseIndexOutOfRange();
    // The keys mirror the same-named bones under the animator of the box's
    // animator module.
    Transform* skeleton = Transform::Of(Required(Required(Box()->animatorModule)->animator)->get_transform());
    for (uint32_t i = 0; i < rigEntries.Length(); ++i)
        SetUpEntry(rigEntries.Data()[i], skeleton);
    body = Required(rigEntries.Data()[0]->source);
    // The body and the grab point are recorded together at rest. UpdateRig works from these starts
    // every time, so its result does not drift.
    bodyStart = body->get_position();
    grabStart = Required(Box()->grabModule)->GetGrabPoint();
    grabOffset = bodyStart - grabStart;
}

void BoxLookReachModule::UpdateRig()
{
    const Vector3 d = Required(Box()->grabModule)->GetGrabPoint() - grabStart;
    // Upward travel is held much tighter than downward, 0.25 against 5, and sideways travel is
    // even at 1 each way. The z part is not limited and still counts in the length used below.
    Vector3 e{SoftClamp(d.x, -1.0f, 1.0f, 0.5f), SoftClamp(d.y, -5.0f, 0.25f, 0.5f), d.z};
    // The direction of the pull is kept while offsetCurve turns its length into the distance the
    // body moves: a limited pull of length 2 for which the curve gives 0.6 shifts the body by 0.6.
    const Vector3 v = bodyStart + lookOffset + e.get_normalized() * CurveEvaluate(offsetCurve, e.get_magnitude());
    // The body moves before the entries step, so any entry hung from it chases this frame's place.
    // Depth stays at the starting z.
    Required(body)->set_position(Vector3{v.x, v.y, bodyStart.z});
    const float dt = Time::get_deltaTime();
    quietTime += dt;
    // A frame of 0.5 s would give the look offset a factor of 5; limited to 1/15 s it gets about
    // 0.67 and cannot overshoot. quietTime above takes the full time, since it measures a real
    // pause.
    const float s = Mathf::Min(dt, kLongestStep);
    lookOffset = Vector3::Lerp(lookOffset, lookTarget, s * 10.0f);
    for (uint32_t i = 0; i < rigEntries.Length(); ++i)
        Required(rigEntries.Data()[i])->Step(s);
}

// Turns a touch into a look target for the body and plays the matching sound. UpdateRig eases
// lookOffset to the target, so nothing jumps here.
void BoxLookReachModule::OnTouch(TouchRecord* touch)
{
    VelmoEngine::Ray ray = TouchToWorldRay(Required(touch));
    VelmoEngine::Plane plane = {};
    plane.Ctor(Vector3::forwardVector, Required(ownerTransform)->get_position());
    float distance = 0.0f;
    plane.Raycast(ray, &distance);
    // Measured from the body's start and not from where it is now, otherwise the body's own lean
    // would alter the target that causes it.
    Vector3 v = ray.GetPoint(distance) - bodyStart;
    // The curve gives a ceiling for the length and not the length itself. A touch 4 units off with
    // a curve value of 1.5 yields a target 1.5 long, while a touch already shorter than its
    // ceiling is used as it is.
    lookTarget = Vector3::ClampMagnitude(v, CurveEvaluate(touchCurve, v.get_magnitude()));
    BoxStretchHandlesModule* handles = Required(Box()->stretchHandlesModule);
    ToyRoomAudioSet* sounds = ToyRoomSounds();
    // The touch sound needs a pause of more than 0.3 s and a touch that has nothing to do with a
    // stretch handle. A handle's own touch is already claimed and fails the hit test, so IsAnyHeld
    // is asked as well.
    if (quietTime > 0.3f && !handles->IsAnyHeld() && !handles->AnyHandleHit(touch))
    {
        SoundPlay(Required(sounds)->touchSound, 0.0f, -1.0f, -1.0f);
        endSoundPending = true;
        quietTime = 0.0f;
    }
    // The box hears every held finger every frame: a hold that has played
    // its sound waits the same 0.3 s as any other touch, or the sound would
    // start again each frame for as long as the lobe is held.
    else if (quietTime > 0.3f)
    {
        SoundPlay(Required(sounds)->holdTouchSound, 0.0f, -1.0f, -1.0f);
        holdSoundPlayed = holdContinues = true;
        quietTime = 0.0f;
    }
    CountPulledHandles(handles);
}

// Runs for each OnTouch call, whichever finger that call is for, as long as the handle is held.
// The part numbers run against the handle numbers: handle 1 is part 2, handle 2 is part 1 and
// handle 3 is part 0.
void BoxLookReachModule::CountPulledHandles(BoxStretchHandlesModule* handles)
{
    if (handles->IsHandle3Held())
    {
        AnalyticsIncrementCounter(12);
        CollectibleRecordPartProgress(0, true, false);
    }
    if (handles->IsHandle1Held())
    {
        AnalyticsIncrementCounter(14);
        CollectibleRecordPartProgress(2, true, false);
    }
    if (handles->IsHandle2Held())
    {
        AnalyticsIncrementCounter(13);
        CollectibleRecordPartProgress(1, true, false);
    }
}

void BoxLookReachModule::OnRelease()
{
    // A zero target lets the body ease back to where the grab point alone would put it.
    lookTarget = Vector3{};
    ToyRoomAudioSet* sounds = ToyRoomSounds();
    // At most one sound is played per release. A pending touch end goes first and leaves the
    // hold's marks untouched for a later release.
    if (endSoundPending)
    {
        SoundPlay(Required(sounds)->releaseSound, 0.0f, -1.0f, -1.0f);
        endSoundPending = false;
    }
    else if (holdSoundPlayed)
    {
        SoundPlay(Required(sounds)->holdReleaseSound, 0.0f, -1.0f, -1.0f);
        holdSoundPlayed = holdContinues;
        holdContinues = false;
    }
}

// Compares keys only, so it works before the entries are set up. The first match wins, empty slots
// are skipped, and a missing array or an unknown key gives null.
RigEntry* BoxLookReachModule::FindEntry(Transform* key)
{
    for (uint32_t i = 0; rigEntries && i < rigEntries.Length(); ++i)
    {
        RigEntry* e = rigEntries.Data()[i];
        if (e && Object::op_Equality(e->key, key))
            return e;
    }
    return nullptr;
}

// ---- stretch handles ---------------------------------------------------------------------

StretchHandle* StretchHandle::New(BoxStretchHandlesModule* module, RigEntry* entry)
{
    StretchHandle* h = xentra_new<StretchHandle>();
    if (!h)
        xentra_raise_out_of_memory();
    h->module = module;
    // A handle cannot work without a rig entry, since its pull reaches the screen through the
    // entry's stretchOffset. A key that the rig does not know therefore raises here, at set-up.
    h->entry = Required(entry);
    h->transform = entry->key;
    h->touches = NewList<TouchRecord*>();
    // The spring is far below critical damping, which for a stiffness of 400 would be 2 *
    // sqrt(400) = 40, so a released part swings several times before it settles.
    h->stiffness = 400.0f;
    h->damping = 10.0f;
    h->pullScale = 1.0f;
    return h;
}

bool StretchHandle::IsHeld() { return Required(touches.Get())->size > 0; }

bool StretchHandle::Holds(TouchRecord* touch) { return ListContains(touches, touch); }

bool StretchHandle::IsNear(float x, float y)
{
    // The distance is taken from the key as it is drawn, stretch included, and ignores z. A part
    // still swinging is caught where it is seen.
    const Vector3 p = Required(transform)->get_position();
    const float dx = x - p.x, dy = y - p.y;
    return Mathf::Sqrt(dx * dx + dy * dy) < 0.5f;
}

// True only for touches that nobody has claimed. A handle's own finger fails this test after the
// grab, so use Holds to ask about it.
bool StretchHandle::HitTest(TouchRecord* touch)
{
    const Vector3 p = TouchToWorldPointAtZ(Required(touch), 0.0f);
    return IsNear(p.x, p.y) && !touch->claimed;
}

void StretchHandle::OnTouchBegan(TouchRecord* touch)
{
    if (!HitTest(touch))
        return;
    // The module offers a touch to its handles in array order. Claiming it makes the later ones
    // miss, so where two overlap the first takes the finger even if the other is nearer.
    touch->claimed = true;
    ListAdd(touches, touch);
}

// Pulls the part towards the finger and adds a wobble once the finger is beyond the stretch
// threshold. With two fingers on one handle each call eases towards its own finger, so the part
// settles between them.
void StretchHandle::OnTouchMoved(TouchRecord* touch)
{
    if (!Holds(touch))
        return;
    const float dt = Time::get_deltaTime();
    // The finger is projected at the entry's own depth, so that the difference below is a true
    // distance in the part's plane.
    const Vector3 p = TouchToWorldPointAtZ(touch, entry->position.z);
    Vector3 d = Flat(p - entry->position);
    const float m = d.get_magnitude();
    // The limit depends on how far the finger is: at 3 units, a curve value of 1.2 and a pullScale
    // of 0.5 let the part go 0.6 towards it.
    offset = Vector3::Lerp(offset, Vector3::ClampMagnitude(d, CurveEvaluate(module->pullLimitCurve, m) * pullScale), dt * 10.0f);
    const float rate = CurveEvaluate(module->wobbleRateCurve, m);
    grabBlend = Mathf::Lerp(grabBlend, m > module->stretchThreshold ? 1.0f : 0.0f, dt * 10.0f);
    // The phase is summed up rather than worked out from the time, so a change of rate alters the
    // wobble's speed without a jump.
    wobblePhase += rate * (dt * grabBlend);
    // The wobble runs along the pull and is added only to the entry, not to offset, or it would
    // feed into the next frame's easing. With rate 2, grabBlend 0.5 and a curve value of 1 it adds
    // 0.2.
    entry->stretchOffset = offset + d.get_normalized() * (rate * grabBlend * 0.2f * CurveEvaluate(module->wobbleCurve, wobblePhase));
}

void StretchHandle::OnTouchEnded(TouchRecord* touch)
{
    if (!Holds(touch))
        return;
    ListRemove(touches, touch);
    // The spring starts from the offset last shown, wobble included, so the part does not jump
    // when it is let go.
    offset = entry->stretchOffset;
    // A frame without elapsed time keeps the last velocity: the fling
    // would be infinite.
    const float dt = Time::get_deltaTime();
    if (dt <= 0.0f)
        return;
    // The throw is the rig's own speed over its last step plus a kick towards the aim point,
    // turned by 2 to 10 degrees to either side so that no two releases swing alike.
    const Vector3 fling = (entry->position - entry->previousPosition) / dt;
    const float degrees = VelmoEngine::Random::Range(2.0f, 10.0f);
    const Quaternion spin = Quaternion::AngleAxis(degrees * RandomSignBiased(), Vector3::forwardVector);
    velocity = fling + spin * (entry->current - Required(transform)->get_position());
}

void StretchHandle::Step()
{
    // While any finger remains, OnTouchMoved owns the offset. The velocity set by an earlier
    // release waits until the last finger has gone.
    if (IsHeld())
        return;
    const float dt = Mathf::Min(kLongestStep, Time::get_deltaTime());
    // The spring pulls the drawn key to its rest point, so it also works against the rig's lag and
    // the mirrored motion and not only against the stretch.
    const Vector3 rest = entry->RestPoint() - Required(transform)->get_position();
    // The damping share is capped at 1 so that it can stop the velocity but never reverse it. The
    // spring's share is held down by the limited frame time.
    velocity = velocity - velocity * Mathf::Min(1.0f, dt * damping) + Flat(rest) * (dt * stiffness);
    // With the longest step of 1/15 s, a speed of 30 moves the part by at most 2 units in one
    // step.
    velocity = Vector3::ClampMagnitude(velocity, 30.0f);
    offset = Flat(offset + velocity * dt);
    entry->stretchOffset = offset;
}

float StretchHandle::LastGrabTime()
{
    if (!IsHeld())
        return -1.0f;
    // New touches are added at the end, so the last one is the newest grab. The -1 for a free
    // handle matches the starting value in PickPresetHandle, which such a handle therefore cannot
    // beat.
    return touches.At(touches.Count() - 1)->startTime;
}

void BoxStretchHandlesModule::OnBeginHook()
{
    CreatureModule::OnBeginHook();
    BoxLookReachModule* rig = Required(Box()->lookReachModule);
    Transform* keys[4] = {handleKey1, handleKey2, handleKey3, handleKey4};
    handles = XentraArrayRef<StretchHandle*>{xentra_array_new(XentraClassBinding<StretchHandle>::klass, 4)};
    if (!handles)
        xentra_raise_out_of_memory();
    // The keys' order fixes which handle is which: the first three get named fields, and the
    // fourth is reached only through the array and pulls half as far.
    for (int i = 0; i < 4; ++i)
        handles.Data()[i] = StretchHandle::New(this, rig->FindEntry(keys[i]));
    handle1 = handles.Data()[0];
    handle2 = handles.Data()[1];
    handle3 = handles.Data()[2];
    handles.Data()[3]->pullScale = 0.5f;
    // The wobble begins where the pull limit curve ends: if its last key is at 2, a finger more
    // than 2 units away sets it going.
    stretchThreshold = CurveGetEndTime(pullLimitCurve);
    for (int i = 0; i < 4; ++i)
    {
        StretchHandle* h = handles.Data()[i];
        // A handle without a record is given no preset. It can still be pulled, but
        // PickPresetHandle passes over a presetId of 0, so it starts no effects.
        if (HandlePresetRecord* record = FindPresetRecord(h->transform))
        {
            h->presetId = record->presetId;
            h->side = record->side;
        }
    }
}

void BoxStretchHandlesModule::OnTouchBegan(TouchRecord* touch)
{
    for (uint32_t i = 0; i < handles.Length(); ++i)
        handles.Data()[i]->OnTouchBegan(touch);
}

void BoxStretchHandlesModule::OnTouchMoved(TouchRecord* touch)
{
    for (uint32_t i = 0; i < handles.Length(); ++i)
        handles.Data()[i]->OnTouchMoved(touch);
}

void BoxStretchHandlesModule::OnTouchEnded(TouchRecord* touch)
{
    for (uint32_t i = 0; i < handles.Length(); ++i)
        handles.Data()[i]->OnTouchEnded(touch);
}

bool BoxStretchHandlesModule::IsHandle1Held() { return Required(handle1)->IsHeld(); }
bool BoxStretchHandlesModule::IsHandle2Held() { return Required(handle2)->IsHeld(); }
bool BoxStretchHandlesModule::IsHandle3Held() { return Required(handle3)->IsHeld(); }

// Looks at the three named handles only; the fourth does not count here, though it does in
// IsMultiHeld and the two tests below.
bool BoxStretchHandlesModule::IsAnyHeld() { return IsHandle1Held() || IsHandle2Held() || IsHandle3Held(); }

// Counts handles and not fingers, so two fingers on the same handle are not a multiple hold.
bool BoxStretchHandlesModule::IsMultiHeld()
{
    int32_t held = 0;
    for (uint32_t i = 0; i < Required(handles.Get())->GetLength(); ++i)
        held += handles.Data()[i]->IsHeld() ? 1 : 0;
    return held > 1;
}

bool BoxStretchHandlesModule::AnyHandleHit(TouchRecord* touch)
{
    for (uint32_t i = 0; i < Required(handles.Get())->GetLength(); ++i)
        if (handles.Data()[i]->HitTest(touch))
            return true;
    return false;
}

bool BoxStretchHandlesModule::AnyHandleHolds(TouchRecord* touch)
{
    for (uint32_t i = 0; i < Required(handles.Get())->GetLength(); ++i)
        if (handles.Data()[i]->Holds(touch))
            return true;
    return false;
}

HandlePresetRecord* BoxStretchHandlesModule::FindPresetRecord(Transform* key)
{
    for (uint32_t i = 0; presetRecords && i < presetRecords.Length(); ++i)
    {
        HandlePresetRecord* r = presetRecords.Data()[i];
        if (r && Object::op_Equality(r->key, key))
            return r;
    }
    return nullptr;
}

// Besides choosing, this advances every handle's spring, so it must run exactly once per update: a
// second call would make the parts swing at double speed. The newest grab wins; with grabs begun
// at 4.0 and 6.5 the second is picked, and once it is let go the first takes over again.
StretchHandle* BoxStretchHandlesModule::PickPresetHandle()
{
    StretchHandle* picked = nullptr;
    float best = -1.0f;
    for (uint32_t i = 0; i < handles.Length(); ++i)
    {
        StretchHandle* h = handles.Data()[i];
        // This stands before the preset test so that handles without a preset swing back too.
        h->Step();
        if (h->presetId == 0)
            continue;
        const float t = h->LastGrabTime();
        if (t > best)
        {
            best = t;
            picked = h;
        }
    }
    return picked;
}

void BoxStretchHandlesModule::OnUpdateHook()
{
    CreatureModule::OnUpdateHook();
    StretchHandle* h = PickPresetHandle();
    ToyRoomContent* room = Required(ToyRoomView());
    const float now = Time::get_time();
    if (!h)
    {
        // Forgetting the handle makes the next grab count as a change, even of the same handle, so
        // the colour and the start time are set anew.
        activeHandle = nullptr;
        // The half second runs from when the handle became active and not from its release. After
        // a hold of 0.2 s the stream goes on for another 0.3 s; after a longer hold than 0.5 s it
        // stops at once.
        if (now - activeSince > 0.5f)
            Required(room->boxStream)->StopAll();
        return;
    }
    DriveEffects(h);
}

void BoxStretchHandlesModule::DriveEffects(StretchHandle* h)
{
    ToyRoomContent* room = Required(ToyRoomView());
    const float now = Time::get_time();
    CreatureBox* box = Box();
    CreatureAttentionModule* attention = Required(box->attentionModule);
    // Both marks are written every time, so moving from one side to the other clears the old one.
    // Any side other than 1 counts as side B.
    attention->sideATouched = h->side == 1;
    attention->sideBTouched = h->side != 1;
    attention->lastTouchTime = now;
    box->ApplyPresetToAll(h->presetId);
    HandlePresetRecord* record = Required(FindPresetRecord(h->transform));
    SlimeKind* kind = Required(Required(box->slimeManager)->FindKind(record->presetId));
    VelmoEngine::ParticleSystem* stream = Required(room->boxStream);
    Transform* effect = Required(record->effectPoint);
    Transform* streamTransform = Transform::Of(stream->get_transform());
    streamTransform->SetPositionAndRotation(effect->get_position(), Quaternion::LookRotationForward(effect->get_forward()));
    // This runs on each update of a hold, so the stream is started only when it is not yet
    // playing.
    if (!stream->get_isPlaying())
        stream->PlayAll();
    VelmoEngine::ParticleSystem* bursts = Required(room->boxBursts);
    // The colours are set only on a change of handle. activeSince restarts with them, so the wait
    // before the bursts begins again for each new handle.
    if (h != activeHandle)
    {
        activeHandle = h;
        activeSince = now;
        const auto colour = VelmoEngine::ParticleSystem::MinMaxGradient::op_ImplicitColor(Required(kind->prototype)->colourA);
        stream->get_main().set_startColor(colour);
        bursts->get_main().set_startColor(colour);
    }
    // A negative interval stops the bursts for good: nothing resets the
    // countdown.
    if (now - activeSince > 0.5f && burstCountdown >= 0.0f)
    {
        burstCountdown -= Time::get_deltaTime();
        if (burstCountdown < 0.0f)
        {
            burstCountdown = CurveEvaluate(burstIntervalCurve, now - burstCountdown);
            bursts->Emit(1);
        }
    }
}

// ---- gaze --------------------------------------------------------------------------------

void BoxGazeModule::Ctor()
{
    pupilScale = 0.3f;
    interestOffset = Vector3{0.0f, -0.5f, 0.0f};
}

void BoxGazeModule::AddEyePair(Transform* eye, Transform* pupil)
{
    // The list is made with the first pair and may be missing altogether, which is why UpdateEyes
    // tests for it.
    if (!eyePairs)
        eyePairs = NewList<EyeFollower*>();
    ListAdd(eyePairs, EyeFollower::New(eye, pupil, true, true, pupilScale, 5.0f));
}

void BoxGazeModule::SetUpEyes()
{
    CreatureModule::OnAttachHook();
    // Outside play the module is attached without eyes, and eyePairs stays empty.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    Transform* box = Required(ownerTransform);
    Transform* found[6];
    for (int i = 0; i < 6; ++i)
        found[i] = TransformFindDescendantByName(box, xentra_string_new(kEyeNames[i]));
    // The names come in pairs, an eye followed by its pupil, so six names make three pairs. Their
    // order in kEyeNames matters.
    for (int i = 0; i < 6; i += 2)
        AddEyePair(found[i], found[i + 1]);
}

void BoxGazeModule::OnUpdate2Hook()
{
    CreatureModule::OnUpdate2Hook();
    Vector3 target{};
    const bool has = GetLookTarget(&target);
    UpdateEyes(has, target);
}

bool BoxGazeModule::GetLookTarget(Vector3* target)
{
    *target = Vector3{};
    // The interest timers stand still while a touch holds the gaze, because InterestTarget is not
    // called then. After a long drag its last sighting may be too old, and the creature is
    // dropped.
    if (TouchTarget(target) || InterestTarget(target))
        return true;
    return NoTarget(target);
}

void BoxGazeModule::UpdateEyes(bool hasTarget, Vector3 target)
{
    for (int32_t i = 0; eyePairs && i < eyePairs.Count(); ++i)
        eyePairs.At(i)->LookAt(hasTarget, target.x, target.y);
}

bool BoxGazeModule::NoTarget(Vector3* target)
{
    *target = Vector3{};
    return false;
}

VelmoEngine::Component* BoxGazeModule::PickRandomCreature()
{
    CreatureBox* box = Box();
    if (!box->HasAny())
        return nullptr;
    // The upper bound is taken as exclusive, since an index equal to Count() would lie past the
    // end. The empty box is turned away above.
    return box->contents.At(VelmoEngine::Random::RangeInt(0, box->Count()));
}

// A drag has to last more than 0.2 s before the eyes follow it, and they stay on the handle for up
// to 2 s after it is let go. A tap of 0.1 s is forgotten in the next frame, before it could count.
bool BoxGazeModule::TouchTarget(Vector3* target)
{
    Transform* r = Required(Box()->grabModule)->GetLeadHandleTransform();
    const float now = Time::get_time();
    if (r)
    {
        // The start is noted only when there was no target, so passing from one handle to another
        // does not make the eyes wait again.
        if (!touchTarget)
            touchTargetSince = now;
        touchTargetSeen = now;
        touchTarget = r;
    }
    // A let-go drag is still looked at in this frame while the window holds.
    if (touchTarget && now - touchTargetSince > 0.2f && now - touchTargetSeen < 2.0f)
    {
        *target = touchTarget->get_position();
        return true;
    }
    // Reached only when the window above does not hold, so a released target lives until its 2 s
    // are over. A handle still held in its first 0.2 s is kept and goes on ageing.
    if (!r)
        touchTarget = nullptr;
    return NoTarget(target);
}

bool BoxGazeModule::AttentionActive()
{
    CreatureAttentionModule* attention = Required(Box()->attentionModule);
    return attention->IsSideAActive() || attention->IsSideBActive();
}

bool BoxGazeModule::InterestTarget(Vector3* target)
{
    CreatureBox* box = Box();
    if (!box->HasAny())
        return NoTarget(target);
    const float now = Time::get_time();
    if (AttentionActive())
    {
        // A new creature is chosen every 5 s while attention lasts. interestSince is left alone on
        // these changes, so only the first one waits the half second and the gaze then moves on
        // without a gap.
        if (!interestTarget || now - interestPicked > 5.0f)
        {
            if (!interestTarget)
                interestSince = now;
            interestTarget = PickRandomCreature();
            interestPicked = now;
        }
        attentionSeen = now;
    }
    // With attention from 10.0 to 17.0 the eyes look from just after 10.5 until 17.5. The half
    // second at the end also bridges short breaks in attention.
    if (interestTarget && now - interestSince > 0.5f && now - attentionSeen < 0.5f)
    {
        *target = Transform::Of(interestTarget)->get_position() + interestOffset;
        return true;
    }
    // Dropping the creature makes the next spell of attention choose afresh and wait its half
    // second again.
    if (interestTarget && now - attentionSeen > 0.5f)
        interestTarget = nullptr;
    return NoTarget(target);
}

// ---- registration ----------------------------------------------------------------------------

void RegisterBoxRigClasses(XentraImage* image)
{
    // Fields with these flags hold running state and are not serialized; those registered without
    // them are the values set up from outside. The registered names are plain strings, so renaming
    // a member does not rename its field.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClass* listener = XentraClassBinding<ICreatureBoxListener>::klass;
    XentraClassBuilder<MirrorRecord, XentraObject>(image, "", "MirrorRecord")
        .Field("target", &MirrorRecord::target)
        .Field("source", &MirrorRecord::source)
        .Field("sourceStartPosition", &MirrorRecord::sourceStartPosition)
        .Field("sourceStartRotation", &MirrorRecord::sourceStartRotation)
        .Field("targetStartLocalPosition", &MirrorRecord::targetStartLocalPosition);
    using E = RigEntry;
    XentraClassBuilder<E, XentraObject>(image, "", "RigEntry", serializable)
        .Field("key", &E::key)
        .Field("source", &E::source)
        .Field("follow", &E::follow)
        .Field("aimFollow", &E::aimFollow)
        .Field("maxDistance", &E::maxDistance)
        .Field("maxAngle", &E::maxAngle)
        .Field("startRotation", &E::startRotation, state)
        .Field("localAnchor", &E::localAnchor, state)
        .Field("current", &E::current, state)
        .Field("rotationOffset", &E::rotationOffset, state)
        .Field("position", &E::position, state)
        .Field("rotation", &E::rotation, state)
        .Field("previousPosition", &E::previousPosition, state)
        .Field("startPosition", &E::startPosition, state)
        .Field("startPose", &E::startPose, state)
        .Field("mirror", &E::mirror, state)
        .Field("childMirrors", &E::childMirrors, state)
        .Field("stretchOffset", &E::stretchOffset, state)
        .Constructor(&E::Ctor)
        .Method("RestPoint", &E::RestPoint);
    using L = BoxLookReachModule;
    // Both this module and the stretch module are registered as box listeners, since they react to
    // touches. The gaze module is not: it asks the other modules instead.
    XentraClassBuilder<L, CreatureModule>(image, "", "BoxLookReachModule", serializable)
        .Implements(listener)
        .Field("rigEntries", &L::rigEntries)
        .Field("mirrorRecords", &L::mirrorRecords, state)
        .Field("offsetCurve", &L::offsetCurve)
        .Field("touchCurve", &L::touchCurve)
        .Field("body", &L::body, state)
        .Field("bodyStart", &L::bodyStart, state)
        .Field("grabOffset", &L::grabOffset, state)
        .Field("grabStart", &L::grabStart, state)
        .Field("lookOffset", &L::lookOffset, state)
        .Field("lookTarget", &L::lookTarget, state)
        .Field("quietTime", &L::quietTime, state)
        .Field("endSoundPending", &L::endSoundPending, state)
        .Field("holdSoundPlayed", &L::holdSoundPlayed, state)
        .Field("holdContinues", &L::holdContinues, state)
        .Method("OnBeginHook", &L::OnBeginHook, slot)
        .Method("OnUpdate2Hook", &L::OnUpdate2Hook, slot)
        .Method("OnTouchBegan", &L::OnTouchBegan, slot)
        .Method("OnTouchMoved", &L::OnTouchMoved, slot)
        .Method("OnTouchEnded", &L::OnTouchEnded, slot)
        .Method("UpdateRig", &L::UpdateRig)
        .Method("OnTouch", &L::OnTouch)
        .Method("OnRelease", &L::OnRelease)
        .Method("FindEntry", &L::FindEntry);
    XentraClassBuilder<HandlePresetRecord, XentraObject>(image, "", "HandlePresetRecord", serializable)
        .Field("key", &HandlePresetRecord::key)
        .Field("presetId", &HandlePresetRecord::presetId)
        .Field("side", &HandlePresetRecord::side)
        .Field("effectPoint", &HandlePresetRecord::effectPoint);
    // The module and its handles name each other: the module stands first.
    XentraClassBuilder<BoxStretchHandlesModule, CreatureModule>(image, "", "BoxStretchHandlesModule", serializable);
    using H = StretchHandle;
    XentraClassBuilder<H, XentraObject>(image, "", "StretchHandle")
        .Field("module", &H::module)
        .Field("entry", &H::entry)
        .Field("transform", &H::transform)
        .Field("touches", &H::touches)
        .Field("offset", &H::offset)
        .Field("velocity", &H::velocity)
        .Field("stiffness", &H::stiffness)
        .Field("damping", &H::damping)
        .Field("grabBlend", &H::grabBlend)
        .Field("wobblePhase", &H::wobblePhase)
        .Field("pullScale", &H::pullScale)
        .Field("presetId", &H::presetId)
        .Field("side", &H::side)
        .Method("IsHeld", &H::IsHeld)
        .Method("Holds", &H::Holds)
        .Method("IsNear", &H::IsNear)
        .Method("HitTest", &H::HitTest)
        .Method("OnTouchBegan", &H::OnTouchBegan)
        .Method("OnTouchMoved", &H::OnTouchMoved)
        .Method("OnTouchEnded", &H::OnTouchEnded)
        .Method("Step", &H::Step)
        .Method("LastGrabTime", &H::LastGrabTime)
        .Method("GetTransform", &H::GetTransform);
    using Z = BoxGazeModule;
    XentraClassBuilder<Z, CreatureModule>(image, "", "BoxGazeModule", serializable)
        .Field("pupilScale", &Z::pupilScale)
        .Field("eyePairs", &Z::eyePairs, state)
        .Field("touchTarget", &Z::touchTarget, state)
        .Field("touchTargetSince", &Z::touchTargetSince, state)
        .Field("touchTargetSeen", &Z::touchTargetSeen, state)
        .Field("interestOffset", &Z::interestOffset)
        .Field("interestTarget", &Z::interestTarget, state)
        .Field("interestSince", &Z::interestSince, state)
        .Field("interestPicked", &Z::interestPicked, state)
        .Field("attentionSeen", &Z::attentionSeen, state)
        .Constructor(&Z::Ctor)
        .Method("OnAttachHook", &Z::OnAttachHook, slot)
        .Method("OnUpdate2Hook", &Z::OnUpdate2Hook, slot)
        .Method("SetUpEyes", &Z::SetUpEyes)
        .Method("AddEyePair", &Z::AddEyePair)
        .Method("UpdateEyes", &Z::UpdateEyes)
        .Method("PickRandomCreature", &Z::PickRandomCreature);
    using S = BoxStretchHandlesModule;
    // Takes up the class made above in place of making a second one, and fills it in now that
    // StretchHandle exists for its handle fields.
    XentraClassBuilder<S, CreatureModule>(XentraClassBinding<S>::klass)
        .Implements(listener)
        .Field("handleKey1", &S::handleKey1)
        .Field("handleKey2", &S::handleKey2)
        .Field("handleKey3", &S::handleKey3)
        .Field("handleKey4", &S::handleKey4)
        .Field("presetRecords", &S::presetRecords)
        .Field("pullLimitCurve", &S::pullLimitCurve)
        .Field("wobbleCurve", &S::wobbleCurve)
        .Field("wobbleRateCurve", &S::wobbleRateCurve)
        .Field("stretchThreshold", &S::stretchThreshold, state)
        .Field("burstIntervalCurve", &S::burstIntervalCurve)
        .Field("handle1", &S::handle1, state)
        .Field("handle2", &S::handle2, state)
        .Field("handle3", &S::handle3, state)
        .Field("handles", &S::handles, state)
        .Field("activeSince", &S::activeSince, state)
        .Field("activeHandle", &S::activeHandle, state)
        .Field("burstCountdown", &S::burstCountdown, state)
        .Method("OnBeginHook", &S::OnBeginHook, slot)
        .Method("OnUpdateHook", &S::OnUpdateHook, slot)
        .Method("OnTouchBegan", &S::OnTouchBegan, slot)
        .Method("OnTouchMoved", &S::OnTouchMoved, slot)
        .Method("OnTouchEnded", &S::OnTouchEnded, slot)
        .Method("IsAnyHeld", &S::IsAnyHeld)
        .Method("IsMultiHeld", &S::IsMultiHeld)
        .Method("IsHandle1Held", &S::IsHandle1Held)
        .Method("IsHandle2Held", &S::IsHandle2Held)
        .Method("IsHandle3Held", &S::IsHandle3Held)
        .Method("AnyHandleHit", &S::AnyHandleHit)
        .Method("AnyHandleHolds", &S::AnyHandleHolds)
        .Method("FindPresetRecord", &S::FindPresetRecord);
}
} // namespace Game
