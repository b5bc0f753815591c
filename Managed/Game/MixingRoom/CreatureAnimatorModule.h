#pragma once
// CreatureAnimatorModule: feeds the mixing room creature's animator with its
// situation every frame (height, spot, room view, gaze, the machine's queue,
// touches), runs the two idle timers, tells whether a reaction is being
// performed, and plays recipe reactions, gestures and pokes. Parameters,
// states and tags are addressed by hashes of the names in MixConstants.h,
// computed once at begin.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Framework/ListUtility.h"

namespace VelmoEngine
{
class Animator;
class Component;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class MixCreature;
class ReactionLayer;
class SeededRandom;
class ValueSource;

class KeyedValue : public XentraObject
{
public:
    int32_t key = 0;
    ValueSource* source = nullptr;
};

class GestureEntry : public XentraObject
{
public:
    ValueSource* source = nullptr;
};

class DepthToggle : public XentraObject
{
public:
    VelmoEngine::Transform* probe = nullptr;
    VelmoEngine::Component* target = nullptr;
    float threshold = 0.0f;
    bool state = true;

    void Ctor() { state = true; }
};

class CreatureAnimatorModule : public OwnerComponentModule<MixCreature>
{
public:
    VelmoEngine::Animator* animator = nullptr;
    VelmoEngine::Transform* heightProbe = nullptr;
    XentraListRef<KeyedValue*> reactions;
    XentraListRef<KeyedValue*> moods;
    XentraArrayRef<GestureEntry*> gestures;
    XentraArrayRef<DepthToggle*> depthToggles;
    // States: idleB, idleA, rest and the two blocking ones.
    int32_t idleBState = 0;
    int32_t idleAState = 0;
    int32_t restState = 0;
    int32_t blockingStateA = 0;
    int32_t blockingStateB = 0;
    int32_t highParam = 0;
    int32_t homeParam = 0;
    int32_t extraSpotParam = 0;
    int32_t gazingParam = 0;
    int32_t queueCountParam = 0;
    int32_t touchedParam = 0;
    int32_t touchPatternParam = 0;
    int32_t touchParam = 0;
    int32_t performingParam = 0;
    int32_t idleAParam = 0;
    int32_t idleBParam = 0;
    int32_t reactionStartParam = 0;
    int32_t reactionEndParam = 0;
    int32_t reactionParam = 0;
    int32_t reactionVariantParam = 0;
    int32_t gestureParam = 0;
    int32_t gestureTriggerParam = 0;
    int32_t integerAParam = 0;
    int32_t integerBParam = 0;
    int32_t busyParam = 0;
    int32_t calmTag = 0;
    int32_t gestureTag = 0;
    bool performing = false;
    bool blocked = false;
    bool endPending = false;
    float endTimer = 0.0f;
    float idleTimerB = 5.0f;
    float idleThresholdB = 3.0f;
    float idleTimerA = 5.0f;
    float idleThresholdA = 3.0f;
    int32_t touchCount = 0;
    float lastTouchSeen = 0.0f;
    int32_t touchParity = 0;
    int32_t moodLayer = 0;

    void Ctor();
    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override;
    void OnUpdateHook() override { UpdateAnimator(); }
    void OnUpdate2Hook() override { UpdateDepthToggles(); }
    void ReadHashes();
    void UpdateAnimator();
    void UpdateDepthToggles();
    void PlayRecipeReaction(ReactionLayer* layer, SeededRandom* random);
    void PlayRandomGesture(float probability);
    void PlayPoke();
    bool IsIdle() { return !performing; }
    bool IsBusy() { return performing || blocked; }
    int32_t LayerForMood(int32_t key);
    void SetReaction(int32_t v);
    void SetReactionVariant(int32_t v);
    void SetGesture(int32_t v);
    void SetIntegerA(int32_t v);
    void SetIntegerB(int32_t v);

    // The value of the first entry with the key, else of an entry the
    // generator draws; the smallest int32 when the list is empty.
    static int32_t PickKeyed(XentraListRef<KeyedValue*> entries, int32_t key, SeededRandom* random);
    // The first entry whose source accepts the value (a range holding it, or
    // an integer equal to it), or null.
    static KeyedValue* FindAccepting(XentraListRef<KeyedValue*> entries, int32_t value);
    // A gesture entry's number: its source's value truncated toward zero,
    // converted as the runtime converts (beyond the range saturates, NaN is 0).
    static int32_t GestureNumber(GestureEntry* entry);

private:
    void UpdateTouches(bool kind3);
    void UpdateStates();
    void UpdateIdleTimers(int32_t current);
};

void RegisterCreatureAnimatorModuleClasses(XentraImage* image);
} // namespace Game
