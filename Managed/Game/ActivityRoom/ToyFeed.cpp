/*
 * Runs the feeding: each frame it decides which of two toys is near, moves their gauges and drives
 * particles and sounds from the result. The gauges belong to the head module; UpdateFeed copies
 * them in, changes them and writes them back, and UpdateStream scales the mouth stream by them.
 * Each toy has a PuffStream, index 0 for toyB and 1 for toyA, which acts only when its switches
 * change. Gauges rise in state 1 alone; state 2 follows once the head is final and settled, and
 * OnEnterState2 clears up.
 */
#include "Managed/Game/ActivityRoom/ToyFeed.h"

#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/GrowingHead.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/OrbitBodies.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::ParticleSystem;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
namespace toy_feed_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Now() { return VelmoEngine::Time::get_time(); }
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace toy_feed_local
// Takes the sound as a pointer to a member of the library, so callers name just the role. With no
// library, null is passed on as the sound.
void PlayRoom(OneShotSoundAsset* LevelSoundLibrary::*role)
{
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->*role : nullptr, 0.0f, -1.0f, -1.0f);
}
namespace toy_feed_local
{
GrowingHeadModule* HeadOf(ToyActivity* character) { return Required(Required(character)->head); }
} // namespace toy_feed_local
} // namespace

// ---- one toy's puffs ---------------------------------------------------------------------

PuffStream* PuffStream::New(Transform* target, ParticleSystem* particles, VelmoEngine::AnimationCurve* puffCurve)
{
    PuffStream* s = xentra_new<PuffStream>();
    // Starting with emitting true makes the first SetEmitting(false) count as a change, so the
    // rate the copy brought along is set to 0 instead of running on.
    s->emitting = s->active = true;
    s->target = target;
    s->particles = Required(particles);
    // Read while the copy still has its own rate. SetEmitting later writes 0 to the same
    // multiplier and needs this value to restore it.
    s->baseRate = particles->get_emission().get_rateOverTimeMultiplier();
    s->puffCurve = puffCurve;
    return s;
}

// A call with the current value returns at once, so UpdateFeed can call this each frame. Turning
// off stops the particles; turning on activates the game object, while playing is started in
// SetEmitting.
void PuffStream::SetActive(bool value)
{
    if (value == active)
        return;
    active = value;
    if (!value)
        particles->StopAll();
    else
        particles->get_gameObject()->SetActive(true);
}

bool PuffStream::SetEmitting(bool value)
{
    if (value == emitting)
        return false;
    emitting = value;
    // Played on both changes: at rate 0 the system gives off nothing by itself, but it keeps
    // running for the idle puffs that Update emits by hand.
    particles->PlayAll();
    if (!value)
    {
        particles->get_emission().set_rateOverTimeMultiplier(0.0f);
        return false;
    }
    particles->get_emission().set_rateOverTimeMultiplier(baseRate);
    particles->Emit(10);
    return true;
}

void PuffStream::Update(Vector3 mouth)
{
    const Vector3 at = Required(target)->get_position();
    const Vector3 d = at - mouth;
    // side is the gap turned a quarter in the ground plane, with its height kept. For a level gap
    // d = (0, 0, 2) it is (2, 0, 0), and the cross product gives (0, 4, 0) as up: the emitter
    // looks across the gap and its own x axis lies along it. Placed at the midpoint with radius 1,
    // it reaches from the mouth to the toy.
    const Vector3 side{d.z, d.y, -d.x};
    Transform::Of(particles)->SetPositionAndRotation((mouth + at) * 0.5f, Quaternion::LookRotation(side, Vector3::Cross(d, side)));
    particles->get_shape().set_radius(Vector3::Magnitude(d) * 0.5f);
    // The hand-made puffs are for a toy that is away; while emitting, the rate set in SetEmitting
    // does the work.
    if (!active || emitting || toy_feed_local::Now() <= nextPuffTime)
        return;
    const int32_t n = VelmoEngine::Random::RangeInt(1, 3);
    // The cast drops the fraction, so a low curve value can give no puff: 0.4 times 2 is 0.8 and
    // emits 0. The wait is drawn anew even then.
    particles->Emit(static_cast<int32_t>(toy_feed_local::Sample(puffCurve, Vector3::Distance(mouth, at)) * static_cast<float>(n)));
    nextPuffTime = toy_feed_local::Now() + VelmoEngine::Random::Range(0.25f, 0.75f);
}

// ---- the step ----------------------------------------------------------------------------

void FeedStep::OnBeginHook()
{
    ToyActivityStep::OnBeginHook();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    ToyPlayArea* area = Required(content->playArea);
    toyB = area->popToyB;
    toyA = area->popToyA;
    ActivityEffects3* holder = Required(Required(content->effectSet)->activity3Effects);
    stream = Required(holder->mouthStream);
    // Set before OnEnterState1 activates the game object, so the stream waits until UpdateStream
    // finds something in a gauge.
    stream->get_main().set_playOnAwake(false);
    // Kept unscaled, because UpdateStream multiplies it by a new factor each frame; scaling the
    // current rate instead would compound the factors.
    streamBaseRate = stream->get_emission().get_rateOverTimeMultiplier();
    puffStreams = NewArray<PuffStream*>(2);
    for (int32_t i = 0; i < 2; ++i)
    {
        auto* copy = static_cast<ParticleSystem*>(Object::Instantiate(Required(holder->puffPrefab)));
        // Each toy gets its own copy, since place, radius and rate differ between them. UpdateFeed
        // relies on this index order.
        puffStreams.Data()[i] = PuffStream::New(Transform::Of(Required(i == 0 ? toyB : toyA)), copy, puffCurve);
    }
}

void FeedStep::OnEnterState1() { Required(stream)->get_gameObject()->SetActive(true); }

void FeedStep::OnUpdateHook()
{
    ToyActivityStep::OnUpdateHook();
    UpdateFeed();
}

// A body circling the character is near at any distance; otherwise the toy must be less than 2
// units from the head, whatever moves it. A missing or destroyed toy is not near, which also keeps
// UpdateFeed from asking for its angle.
bool FeedStep::IsNear(PoppingToy* toy)
{
    if (!Object::op_Implicit(toy))
        return false;
    if (ListContains(Required(activity)->attachedBodies, static_cast<OrbitBodyModule*>(toy->motion)))
        return true;
    return Vector3::Distance(Transform::Of(toy)->get_position(), Required(toy_feed_local::HeadOf(activity)->headTransform)->get_position()) < 2.0f;
}

// Measures from the world z axis, seen from above, in degrees from 0 to 180. Height is ignored and
// the sign dropped, so both sides count alike: offsets (1, 0, 0) and (-1, 0, 0) give 90, and (0,
// 0, -1) gives 180.
float FeedStep::AngleOf(PoppingToy* toy)
{
    const Vector3 d = Transform::Of(toy)->get_position() - Transform::Of(Required(activity))->get_position();
    return std::fabs(std::atan2(d.x, d.z)) * 57.29578f;
}

void FeedStep::UpdateFeed()
{
    if (state == 2)
        return;
    GrowingHeadModule* head = toy_feed_local::HeadOf(activity);
    const float dt = toy_feed_local::Dt();
    // Taken from the head each frame, so a change made there is not overwritten by an old copy.
    fillA = head->fillA;
    fillB = head->fillB;
    nearB = state == 1 && IsNear(toyB);
    nearA = state == 1 && IsNear(toyA);
    const float angleB = nearB ? AngleOf(toyB) : 180.0f;
    // Rates are per second: a curve value of 0.5 gives 2 * 0.5 = 1, which fills an empty gauge in
    // one second. Away, -1 takes a gauge from 0.5 to 0.48 in a frame of 0.02 s.
    const float rateB = nearB ? 2.0f * toy_feed_local::Sample(feedRateCurve, angleB) : -1.0f;
    const float rateA = nearA ? 2.0f * toy_feed_local::Sample(feedRateCurve, AngleOf(toyA)) : -1.0f;
    // At stage 0 the gauges stand still: they neither fill nor sink.
    if (head->stage > 0)
    {
        fillB += rateB * dt;
        fillA += rateA * dt;
    }
    fillB = Mathf::Clamp01(fillB);
    fillA = Mathf::Clamp01(fillA);
    // Both results are stored first. Calling SetEmitting inside the condition would skip toyA's
    // stream on a frame in which toyB starts.
    const bool startedB = puffStreams.At(0)->SetEmitting(nearB);
    const bool startedA = puffStreams.At(1)->SetEmitting(nearA);
    if (startedB || startedA)
        stream->Emit(1);
    if (nearA || nearB)
    {
        // The flag covers both toys together, so a change from one near toy to the other without a
        // gap plays neither the start nor the stop sound.
        if (!feeding)
        {
            feeding = true;
            PlayRoom(&LevelSoundLibrary::feedStart);
        }
        LevelSoundLibrary* library = LevelSoundLibraryGet();
        feedLoop = SoundPlayLoop(library ? library->feedLoop : nullptr, feedLoop, 0.0f);
    }
    else if (feeding)
    {
        feeding = false;
        PlayRoom(&LevelSoundLibrary::feedStop);
    }
    for (int32_t i = 0; i < 2; ++i)
        puffStreams.At(i)->SetActive(head->stage > 0);
    Transform* headTransform = Required(head->headTransform);
    const Vector3 mouth = headTransform->get_position() + headTransform->get_up() * 0.5f;
    for (int32_t i = 0; i < 2; ++i)
        puffStreams.At(i)->Update(mouth);
    if (state == 1 && nearB)
    {
        // Set again on each frame with toyB near, so nothing has to be signalled when it leaves.
        // toyA has no part in the chewing.
        head->pulseAmount = toy_feed_local::Sample(chewCurve, angleB);
        head->pulseTimer = 0.05f;
    }
    // Written back before the final check: OnEnterState2 empties the head's gauges, and a later
    // write would bring the old values back.
    head->fillA = fillA;
    head->fillB = fillB;
    UpdateStream(mouth, headTransform->get_rotation());
    if (head->IsFinalAndSettled())
        SetState(2);
}

void FeedStep::UpdateStream(Vector3 mouth, Quaternion rotation)
{
    if (fillA > 0.0f || fillB > 0.0f)
    {
        if (!stream->get_isPlaying())
            stream->PlayAll();
    }
    else if (stream->get_isPlaying())
        stream->StopAll();
    const float w1 = nearB ? 1.0f : 0.25f, w2 = nearA ? 1.0f : 0.25f;
    // The average of the weighted samples picks a factor between 0.2 and 2 on the base rate. An
    // average of 1 doubles the rate; 0.25 gives 0.2 + 1.8 * 0.25 = 0.65 of it.
    stream->get_emission().set_rateOverTimeMultiplier(
        streamBaseRate * Mathf::Lerp(0.2f, 2.0f, (toy_feed_local::Sample(streamCurve, fillA) * w1 + toy_feed_local::Sample(streamCurve, fillB) * w2) * 0.5f));
    Transform::Of(stream)->SetPositionAndRotation(mouth, rotation);
}

void FeedStep::OnEnterState2()
{
    GrowingHeadModule* head = toy_feed_local::HeadOf(activity);
    // The state can be entered before the feeding is finished; the head is then brought to its
    // final form first.
    if (!head->IsFinalAndSettled())
        head->JumpToFinal();
    head->fillA = head->fillB = 0.0f;
    // UpdateFeed returns at once in state 2, so the puffs and the mouth stream have to be stopped
    // here.
    for (int32_t i = 0; puffStreams && i < 2; ++i)
        puffStreams.At(i)->SetActive(false);
    nearA = nearB = false;
    Required(stream)->StopAll();
    if (HostPair* hosts = ActivityRoomContentRequire()->hostPair)
        hosts->PlaySuccessReaction();
}

// Undoes OnEnterState1 by switching the stream's game object off, and empties the step's own
// copies of the gauges.
void FeedStep::OnActivityEnded()
{
    fillB = fillA = 0.0f;
    Required(stream)->get_gameObject()->SetActive(false);
}

void RegisterToyFeedClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<PuffStream, XentraObject>(image, "", "PuffStream")
        .Field("target", &PuffStream::target)
        .Field("particles", &PuffStream::particles)
        .Field("puffCurve", &PuffStream::puffCurve)
        .Field("emitting", &PuffStream::emitting)
        .Field("active", &PuffStream::active)
        .Field("baseRate", &PuffStream::baseRate)
        .Field("nextPuffTime", &PuffStream::nextPuffTime)
        .Method("SetActive", &PuffStream::SetActive)
        .Method("SetEmitting", &PuffStream::SetEmitting)
        .Method("Update", &PuffStream::Update);
    // The four curves are registered without the hidden flags because nothing here creates them:
    // they are sampled through Required and must be set from outside.
    XentraClassBuilder<FeedStep, ToyActivityStep>(image, "", "FeedStep", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("feedRateCurve", &FeedStep::feedRateCurve)
        .Field("chewCurve", &FeedStep::chewCurve)
        .Field("streamCurve", &FeedStep::streamCurve)
        .Field("puffCurve", &FeedStep::puffCurve)
        .Field("nearA", &FeedStep::nearA, hidden)
        .Field("nearB", &FeedStep::nearB, hidden)
        .Field("toyB", &FeedStep::toyB, hidden)
        .Field("toyA", &FeedStep::toyA, hidden)
        .Field("fillB", &FeedStep::fillB, hidden)
        .Field("fillA", &FeedStep::fillA, hidden)
        .Field("stream", &FeedStep::stream, hidden)
        .Field("streamBaseRate", &FeedStep::streamBaseRate, hidden)
        .Field("puffStreams", &FeedStep::puffStreams, hidden)
        .Field("feeding", &FeedStep::feeding, hidden)
        .Field("feedLoop", &FeedStep::feedLoop, hidden)
        .Method("OnBeginHook", &FeedStep::OnBeginHook, slot)
        .Method("OnEnterState1", &FeedStep::OnEnterState1, slot)
        .Method("OnUpdateHook", &FeedStep::OnUpdateHook, slot)
        .Method("OnEnterState2", &FeedStep::OnEnterState2, slot)
        .Method("OnActivityEnded", &FeedStep::OnActivityEnded, slot)
        .Method("UpdateFeed", &FeedStep::UpdateFeed)
        .Method("IsNear", &FeedStep::IsNear)
        .Method("AngleOf", &FeedStep::AngleOf);
}
} // namespace Game
