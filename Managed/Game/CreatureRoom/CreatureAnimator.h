#pragma once
// The creature's animation controller, a module of GrabbableCreature. One
// legacy Animation plays a mood clip on the base layer and blends layer
// clips over it: pulls follow handles A-D, both hands, tickle, reactions
// chosen by the room music's track, fidgets. Held face handles relax the
// face to its rest pose, pulls tilt and nod the head, and one-shot clips
// (wake, cue, locked reactions) fade every layer out while they play.
//
// Module hooks: begin, the per-frame step in the update hook (from the
// deferred start on, once the handles are prepared), the tempo in the
// second update hook.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationClip;
class AnimationState;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class AnimatorTriggerBehaviour;
class CreatureRoomContent;
class CreatureTouchModule;
class DraggablePart;
class DraggablePartVariant;
class GrabbableCreature;
class PullRevealPart;
class RoomMusicState;
namespace Creature
{
class MusicTrack;
}

class CreatureLayer : public XentraObject
{
public:
    VelmoEngine::AnimationClip* clip = nullptr;
    int32_t layer = 0;
    float weight = 0.0f;
    float fadeTime = 0.0f;
    float minWeight = 0.0f;
    float maxWeight = 0.0f;
    bool active = false;
    VelmoEngine::AnimationState* state = nullptr;
    bool useMixing = false;
    XentraArrayRef<int32_t> mixingBones;
    // The clip's name, read once per clip (see CachedClipName).
    VelmoEngine::AnimationClip* namedClip = nullptr;
    XentraString* clipName = nullptr;
};

// The clip's name, asked of the clip again only when the clip changes: the
// name query makes a new string, and the layers and the tempo look clips up
// by name every frame. A null or destroyed clip raises the null-reference
// error.
XentraString* CachedClipName(VelmoEngine::AnimationClip* clip, VelmoEngine::AnimationClip*& named, XentraString*& name);

// A transform under the face root and its local position at begin.
class FaceRestPoint : public XentraObject
{
public:
    VelmoEngine::Transform* point = nullptr;
    VelmoEngine::Vector3 restPosition = {};
};

// What a step last wrote to a transform's rotation, to tell the rotation
// the animation gave it this frame: a head that no clip animates still
// holds the written rotation the next frame, and taking that as the
// animated one would add the nod and tilt onto themselves frame after frame.
struct WrittenRotation
{
    VelmoEngine::Quaternion written = {};
    bool wrote = false;

    bool StillHolds(VelmoEngine::Quaternion now) const
    {
        return wrote && now.x == written.x && now.y == written.y && now.z == written.z && now.w == written.w;
    }
    // The animated rotation: the one found now, or the last one while the
    // transform still holds what the step wrote over it.
    VelmoEngine::Quaternion Animated(VelmoEngine::Quaternion now, VelmoEngine::Quaternion last) const { return StillHolds(now) ? last : now; }
    void Wrote(VelmoEngine::Quaternion q)
    {
        written = q;
        wrote = true;
    }
};

class CreatureAnimator : public OwnerComponentModule<GrabbableCreature>
{
public:
    VelmoEngine::Animation* animation = nullptr;
    AnimatorTriggerBehaviour* wakeTrigger = nullptr;
    VelmoEngine::AnimationClip* moodClip0 = nullptr;
    VelmoEngine::AnimationClip* moodClip1 = nullptr;
    VelmoEngine::AnimationClip* moodClip2 = nullptr;
    VelmoEngine::AnimationClip* moodClip3 = nullptr;
    VelmoEngine::AnimationClip* wakeClip = nullptr;
    VelmoEngine::AnimationClip* happyClip = nullptr;
    VelmoEngine::AnimationClip* cueClip = nullptr;
    CreatureLayer* pullLayerA = nullptr;
    CreatureLayer* pullLayerB = nullptr;
    CreatureLayer* bothHandsLayer = nullptr;
    CreatureLayer* pullLayerC = nullptr;
    CreatureLayer* pullLayerD = nullptr;
    CreatureLayer* tickleLayer = nullptr;
    XentraArrayRef<CreatureLayer*> layers;
    CreatureLayer* reactionLayer0 = nullptr;
    CreatureLayer* reactionLayer1 = nullptr;
    CreatureLayer* reactionLayer2 = nullptr;
    VelmoEngine::Vector2 reactionInterval = {15.0f, 30.0f};
    CreatureLayer* fidgetLayer = nullptr;
    CreatureLayer* specialFidgetLayer = nullptr;
    VelmoEngine::Vector2 fidgetInterval = {5.0f, 10.0f};
    VelmoEngine::Vector2 specialFidgetEvery = {4.0f, 10.0f};
    int32_t headBoneIndex = 59;
    int32_t faceBoneIndex = 72;
    PullRevealPart* handleA = nullptr;
    PullRevealPart* handleB = nullptr;
    DraggablePartVariant* handleC = nullptr;
    DraggablePartVariant* handleD = nullptr;
    DraggablePart* nodHandle = nullptr;
    DraggablePart* faceHandleF = nullptr;
    DraggablePart* faceHandleG = nullptr;
    DraggablePart* faceHandleH = nullptr;
    DraggablePart* faceHandleI = nullptr;
    VelmoEngine::Transform* headBone = nullptr;
    VelmoEngine::Quaternion headBaseRotation = {};
    WrittenRotation headWritten;
    XentraArrayRef<FaceRestPoint*> faceRestPoints;
    float faceBlend = 0.0f;
    float headTilt = 0.0f;
    float headTiltWeight = 0.0f;
    float headNod = 0.0f;
    VelmoEngine::Quaternion nodRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Quaternion handleARotation = {};
    VelmoEngine::Quaternion handleBRotation = {};
    float handleAFollow = 0.0f;
    float handleBFollow = 0.0f;
    Creature::MusicTrack* tempoSource = nullptr;
    int32_t mood = 0;
    VelmoEngine::AnimationClip* currentMoodClip = nullptr;
    VelmoEngine::AnimationClip* namedMoodClip = nullptr;
    XentraString* moodClipName = nullptr;
    VelmoEngine::AnimationState* queuedState = nullptr;
    bool wakePending = true;
    bool waking = false;
    bool busy = false;
    float busyTimer = 0.0f;
    float lastOneShotTime = 0.0f;
    float nextFidgetTime = 0.0f;
    int32_t fidgetCount = 0;
    int32_t nextSpecialFidget = 0;
    float specialFidgetEnd = 0.0f;
    float fidgetQuiet = 0.0f;
    CreatureLayer* reactionLayer = nullptr;
    float nextReactionTime = 0.0f;
    float reactionQuiet = 0.0f;
    float reactionEnd = 0.0f;
    CreatureRoomContent* levelContent = nullptr;
    CreatureTouchModule* touchModule = nullptr;
    RoomMusicState* musicSelector = nullptr;
    float tickleTimer = 0.0f;
    bool started = false;

    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    void OnUpdate2Hook() override { ApplyTempo(); }

    void PlayHappy();
    void PlayReaction(VelmoEngine::AnimationClip* clip, bool lock);
    void PlayCue(int32_t newMood);
    void StartTickle();
    void SetMood(int32_t newMood);
    bool IsWaking() { return waking; }
    void ApplyTempo();
    static void SetLayerWeight(float weight, CreatureLayer* layer, float min, float max);

private:
    void ShareNamedLayers();
    void Step(float now, float dt);
    void StepFace(float dt);
    void StepHead(float dt);
    void StepFollow(PullRevealPart* part, float& follow, VelmoEngine::Quaternion& stored, float dt);
    void StepLayers();
    void StepIdle(float now, float dt);
    void Fidget(float now);
    void React(float now);
    void CrossFadeAll(VelmoEngine::AnimationClip* clip, float fade);
};

void RegisterCreatureAnimatorClasses(XentraImage* image);
void RegisterCreatureAnimatorFields();
} // namespace Game
