#pragma once
// Parts of the creature box that move after other objects.
//
// BoxPartFollowModule leans four named parts of the box the way the grab
// handles are pulled, by a curve of how far: each part sits at its rest
// point plus the pull's direction times the curve. PositionLinks copies
// the world positions of two leaders to two followers every frame.

#include <cstdint>

#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Component;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BoxPartFollowModule;

class PartFollower : public XentraObject
{
public:
    VelmoEngine::Transform* anchorPart = nullptr;
    VelmoEngine::Transform* movingPart = nullptr;
    BoxPartFollowModule* module = nullptr;
    VelmoEngine::Vector3 restPosition = {};

    void Apply(VelmoEngine::Vector3 v);
};

class BoxPartFollowModule : public CreatureModule
{
public:
    // The four parts: an anchor and the part that leans, by name.
    static const char* const kPartNames[8];

    VelmoEngine::AnimationCurve* leanCurve = nullptr;
    XentraListRef<PartFollower*> followers;

    void Ctor();
    void OnBeginHook() override { CreatureModule::OnBeginHook(); SetUp(); }
    void OnUpdateHook() override { CreatureModule::OnUpdateHook(); Step(); }
    void OnUpdate2Hook() override;
    void AddFollower(XentraString* nameA, XentraString* nameB);
    void SetUp();
    void Step();
};

class PositionLinks : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Component* followerA = nullptr;
    VelmoEngine::Component* followerB = nullptr;
    VelmoEngine::Component* leaderA = nullptr;
    VelmoEngine::Component* leaderB = nullptr;

    void Link();
};

void RegisterBoxFollowerClasses(XentraImage* image);
} // namespace Game
