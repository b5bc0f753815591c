#pragma once
// WobblyChain: a chain of parts (a garland, a tail, a rope of beads) built
// as a nested hierarchy, laid out flat under one root at start. Each frame
// every joint is pulled toward where its predecessor carries it: snapping
// and turning with it in rigid mode, or trailing at speeds along the chain,
// pointing its up axis at its predecessor and squashing with the gap in
// lagging mode. An optional floor keeps the joints above a height.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class ChainSegment : public XentraObject
{
public:
    VelmoEngine::Transform* parent = nullptr;
    VelmoEngine::Transform* joint = nullptr;
    VelmoEngine::Vector3 localOffset{};
    VelmoEngine::Vector3 restPosition{};
    VelmoEngine::Quaternion relativeRotation{};
    VelmoEngine::Quaternion restRotation{};
    VelmoEngine::Vector3 restScale{};
    float restLength = 0.0f;
    bool rigid = false;
};

class WobblyChain : public ModularBehaviour
{
public:
    VelmoEngine::Transform* chainRoot = nullptr;
    VelmoEngine::Transform* chainAnchor = nullptr;
    VelmoEngine::AnimationCurve* positionBlendCurve = nullptr;
    VelmoEngine::AnimationCurve* rotationBlendCurve = nullptr;
    VelmoEngine::Transform* floorMarker = nullptr;
    bool lagging = false;
    VelmoEngine::AnimationCurve* rotationSpeedCurve = nullptr;
    VelmoEngine::AnimationCurve* positionSpeedCurve = nullptr;
    float floorHeight = -__builtin_inff();
    XentraArrayRef<ChainSegment*> segments;
    XentraListRef<VelmoEngine::Transform*> rigidParents;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    static void FlattenChain(VelmoEngine::Transform* first, VelmoEngine::Transform* root);
    bool IsRigidParent(VelmoEngine::Transform* t);
    // Where joint i lies along the chain: 0 for a chain of one joint.
    float Fraction(int32_t i);
    // 1.2 touching the parent, 0.9 at one and a half rest lengths or more;
    // a segment of no rest length stays at 1.2.
    static float Squash(float distance, float restLength);
};

void RegisterWobblyChainClasses(XentraImage* image);
} // namespace Game
