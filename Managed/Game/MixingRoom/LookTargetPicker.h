#pragma once
// LookTargetPicker: where the room's balloons and creature look. It picks at
// random one of three room targets (the default or one of two candidates)
// and answers a point toward it no farther than maxDistance from the room's
// look-target set. LookTargetSet is that set: its targets record holds the
// default target and the two candidates, in that order.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class LookTargets : public XentraObject
{
public:
    VelmoEngine::Transform* defaultTarget = nullptr;
    VelmoEngine::Transform* firstCandidate = nullptr;
    VelmoEngine::Transform* secondCandidate = nullptr;
};

class LookTargetSet : public VelmoEngine::MonoBehaviour
{
public:
    LookTargets* targets = nullptr;
};

class LookTargetPicker : public VelmoEngine::MonoBehaviour
{
public:
    enum Kind : int32_t
    {
        kNone = 0,
        kDefault = 1,
        kCandidate = 2
    };

    float maxDistance = 2.0f;
    VelmoEngine::Transform* defaultTarget = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> candidates;
    LookTargetSet* provider = nullptr;
    VelmoEngine::Vector3 basePosition{};
    VelmoEngine::Transform* currentTarget = nullptr;
    int32_t currentKind = kNone;

    void Ctor() { maxDistance = 2.0f; }
    void UpdatePicker();
    void ResolveReferences();
    void PickTarget();
    VelmoEngine::Vector3 GetLookPoint();
    VelmoEngine::Transform* FirstLiveCandidate();
    void ClearKind() { currentKind = kNone; }
    int32_t get_CurrentKind() { return currentKind; }
};

void RegisterLookTargetPickerClasses(XentraImage* image);
} // namespace Game
