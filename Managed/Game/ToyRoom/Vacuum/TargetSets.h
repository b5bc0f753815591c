#pragma once
// Authored target spots and the puppet's bone bindings.
//
// WeightedTargetSets holds groups of target entries; GetEntry hands out,
// from the group of an id, the first entry not yet taken (when asked) or a
// weighted random one: an entry's chance is its weight over the group's
// total, and when no entry is reached (all weights 0) one is chosen
// uniformly. PuppetBinding binds template bones to the same-named bones
// under a model and remembers the toy it was bound to. TuningAsset holds
// five authored values.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
}

namespace Game
{
class TargetEntry : public XentraObject
{
public:
    VelmoEngine::Transform* anchor = nullptr;
    int32_t kind = 0;
    int32_t spotFlags = 0;
    float spotDelay = 0.0f;
    bool taken = false;
    VelmoEngine::AnimationCurve* pathCurve = nullptr;
    VelmoEngine::Vector3 offset = {};
    VelmoEngine::Vector3 scale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 endOffset = {};
    float weight = 1.0f;

    void Ctor()
    {
        scale = {1.0f, 1.0f, 1.0f};
        weight = 1.0f;
    }
};

class TargetGroup : public XentraObject
{
public:
    int32_t groupId = 0;
    XentraArrayRef<TargetEntry*> entries;

    TargetEntry* Pick(bool preferUntaken);
};

class WeightedTargetSets : public ModularBehaviour
{
public:
    XentraArrayRef<TargetGroup*> groups;

    // The group's pick; null, drawing nothing, for an id no group has.
    TargetEntry* GetEntry(int32_t groupId, bool preferUntaken);
    void OnUpdateHook() override {}
    // Debug lines from each anchored entry to its offset point.
    void DrawTargets();
};

class PuppetBoneLink : public XentraObject
{
public:
    VelmoEngine::Transform* bone = nullptr;
    VelmoEngine::Object* templateBone = nullptr;
    VelmoEngine::Object* previousTemplate = nullptr;
    // The puppet module's state.
    VelmoEngine::Vector3 savedPosition = {};
    VelmoEngine::Quaternion savedRotation = {};
};

class PuppetBinding : public XentraObject
{
public:
    VelmoEngine::Transform* searchRoot = nullptr;
    XentraArrayRef<VelmoEngine::Object*> templateBones;
    int32_t puppetId = 0;
    VelmoEngine::Component* boundToy = nullptr;
    VelmoEngine::Component* boundToyPart = nullptr;
    float weight = 0.0f;
    float stillTimer = 0.0f;
    VelmoEngine::Vector2 boundPosition = {};
    XentraArrayRef<PuppetBoneLink*> links;
    bool animated = false;
    bool wasDynamic = false;

    // boundToyPart is the toy's game object's "Toy" component (null while
    // no class of that name is registered).
    void Bind(VelmoEngine::Component* toy);
};

class TuningAsset : public VelmoEngine::ScriptableObject
{
public:
    VelmoEngine::Object* reference = nullptr;
    int32_t count = 1;
    float scale = 1.0f;
    float delay = 0.2f;
    VelmoEngine::Vector2 range = {0.0f, 0.8f};

    void Ctor()
    {
        count = 1;
        scale = 1.0f;
        delay = 0.2f;
        range = {0.0f, 0.8f};
    }
};

void RegisterTargetSetClasses(XentraImage* image);
} // namespace Game
