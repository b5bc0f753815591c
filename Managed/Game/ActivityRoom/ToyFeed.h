#pragma once
// The toy character's feed step.
//
// FeedStep lets the child feed the grown head with the play area's two
// popping toys: while a toy circles the character, or is held within two
// units of the head, a stream of puffs flows between it and the mouth and
// its gauge on the head rises at a rate set by the toy's angle round the
// character; a toy away lets its gauge sink at one a second. The head
// grows a stage each time both gauges are full; the mouth stream flows
// while a gauge holds anything, the head chews while the second toy is
// near, and the feed sounds start and stop with the first and last near
// toy. At the head's last stage, settled, the step is done (ended early,
// it jumps the head there) and the hosts cheer.
//
// PuffStream: one toy's puffs, an emitter stretched across the gap between
// the toy and the mouth; bursting when the toy comes near, idle puffs by
// the distance while it is away.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class ParticleSystem;
class Transform;
}

namespace Game
{
class PoppingToy;
class PooledSoundSource;

class PuffStream : public XentraObject
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::ParticleSystem* particles = nullptr;
    VelmoEngine::AnimationCurve* puffCurve = nullptr;
    bool emitting = true;
    bool active = true;
    float baseRate = 0.0f;
    float nextPuffTime = 0.0f;

    static PuffStream* New(VelmoEngine::Transform* target, VelmoEngine::ParticleSystem* particles, VelmoEngine::AnimationCurve* puffCurve);
    void SetActive(bool value);
    // True when the stream has just started emitting.
    bool SetEmitting(bool value);
    void Update(VelmoEngine::Vector3 mouth);
};

class FeedStep : public ToyActivityStep
{
public:
    VelmoEngine::AnimationCurve* feedRateCurve = nullptr;
    VelmoEngine::AnimationCurve* chewCurve = nullptr;
    VelmoEngine::AnimationCurve* streamCurve = nullptr;
    VelmoEngine::AnimationCurve* puffCurve = nullptr;
    bool nearA = false;
    bool nearB = false;
    PoppingToy* toyB = nullptr;
    PoppingToy* toyA = nullptr;
    float fillB = 0.0f;
    float fillA = 0.0f;
    VelmoEngine::ParticleSystem* stream = nullptr;
    float streamBaseRate = 0.0f;
    XentraArrayRef<PuffStream*> puffStreams;
    bool feeding = false;
    PooledSoundSource* feedLoop = nullptr;

    void OnBeginHook() override;
    void OnEnterState1() override;
    void OnUpdateHook() override;
    void OnEnterState2() override;
    void OnActivityEnded() override;

    void UpdateFeed();
    bool IsNear(PoppingToy* toy);
    float AngleOf(PoppingToy* toy);

private:
    void UpdateStream(VelmoEngine::Vector3 mouth, VelmoEngine::Quaternion rotation);
};

void RegisterToyFeedClasses(XentraImage* image);
} // namespace Game
