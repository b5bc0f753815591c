#pragma once
// The creature box's attention module and its swarm.
//
// Two attention sides, each with a fixed world point and a five-second
// timer that a touched stretch handle keeps refreshed; the gaze reads them.
// Every creature in the box is a follower: the followers orbit the box in
// its plane, keep apart, shy away from the fingers on the box and from the
// moving grab handles, swirl towards the active side, sink slowly and weave
// in depth before and behind the box.

#include <cstdint>

#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Component;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class CreatureAttentionModule;

class CreatureFollower : public XentraObject
{
public:
    float phase = 0.0f;
    VelmoEngine::Component* body = nullptr;
    VelmoEngine::Transform* bodyTransform = nullptr;
    CreatureBox* box = nullptr;
    CreatureAttentionModule* attention = nullptr;
    VelmoEngine::Vector3 position = {};
    VelmoEngine::Vector3 velocity = {};
    float depth = 0.0f;

    static CreatureFollower* New(VelmoEngine::Component* creature, CreatureBox* box, CreatureAttentionModule* attention);
    VelmoEngine::Component* GetBody() { return body; }
    void Step();
    void Steer();
    void Move();
    void OnRemoved() {}

private:
    VelmoEngine::Vector2 Flock();
    bool AttentionPull(VelmoEngine::Vector2* pull);
    VelmoEngine::Vector2 AvoidHandles();
};

class CreatureAttentionModule : public CreatureModule
{
public:
    static constexpr float kAttentionTime = 5.0f;

    VelmoEngine::Vector2 orbitRadii{2.8f, 3.2f};
    VelmoEngine::Vector2 depthOffsets{0.1f, -0.1f};
    VelmoEngine::AnimationCurve* repelCurve = nullptr;
    bool followersSink = true;
    VelmoEngine::Transform* pointA = nullptr;
    VelmoEngine::Transform* pointB = nullptr;
    bool sideATouched = false;
    bool sideBTouched = false;
    float lastTouchTime = 0.0f;
    VelmoEngine::Vector3 pointAPosition = {};
    VelmoEngine::Vector3 pointBPosition = {};
    XentraListRef<CreatureFollower*> followers;
    float sideATimer = 0.0f;
    float sideBTimer = 0.0f;

    void Ctor();
    float GetInnerRadius() { return orbitRadii.x; }
    float GetOuterRadius() { return orbitRadii.y; }
    bool IsSideAActive() { return sideATimer > 0.0f || sideATouched; }
    bool IsSideBActive() { return sideBTimer > 0.0f || sideBTouched; }
    float GetAttentionLevel();
    void AddFollower(VelmoEngine::Component* creature);
    void RemoveFollower(VelmoEngine::Component* creature);
    void ReportTouchedSide(bool sideA);
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnCreatureAdded(SlimeMonster* slime) override;
    void OnCreatureRemoved(SlimeMonster* slime) override;
};

void RegisterBoxAttentionClasses(XentraImage* image);
} // namespace Game
