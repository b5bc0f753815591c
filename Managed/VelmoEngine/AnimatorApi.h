#pragma once
// The managed Animator as scripts see it: parameters by name and by hash id,
// triggers, layer count and weights, the per-layer state record and the name
// hash. Every member forwards to the animator runtime's internal calls.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Object.h"

class XentraImage;

namespace VelmoEngine
{
// Nine 4-byte fields, returned by value from native code.
struct AnimatorStateInfo
{
    int32_t m_Name = 0;
    int32_t m_Path = 0;
    int32_t m_FullPath = 0;
    float m_NormalizedTime = 0;
    float m_Length = 0;
    float m_Speed = 0;
    float m_SpeedMultiplier = 0;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0;
    int32_t get_nameID() { return m_Name; }
    int32_t get_tagID() { return m_Tag; }
    // The gameplay scripts' name for the same tag hash.
    int32_t get_tagHash() { return m_Tag; }
};
static_assert(sizeof(AnimatorStateInfo) == 36, "nine 4-byte fields");

class AnimationClip;

// A clip an animator's state evaluated, by instance id, and its weight.
struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0;
    AnimationClip* get_clip();
    float get_weight() { return m_Weight; }
};
static_assert(sizeof(AnimatorClipInfo) == 8, "two 4-byte fields");

class Animator : public Behaviour
{
public:
    bool GetBoolString(XentraString* name);
    bool GetBoolID(int32_t id);
    void SetBoolString(XentraString* name, bool value);
    void SetBoolID(int32_t id, bool value);
    // Float parameters (a blend tree's speed, say) by name and by id.
    float GetFloatString(XentraString* name);
    float GetFloatID(int32_t id);
    void SetFloatString(XentraString* name, float value);
    void SetFloatID(int32_t id, float value);
    void SetIntegerString(XentraString* name, int32_t value);
    void SetIntegerID(int32_t id, int32_t value);
    void SetTriggerString(XentraString* name);
    void SetTriggerID(int32_t id);
    void ResetTriggerString(XentraString* name);
    void ResetTriggerID(int32_t id);
    int32_t get_layerCount();
    void SetLayerWeight(int32_t layer, float weight);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layer);
    AnimatorStateInfo GetNextAnimatorStateInfo(int32_t layer);
    bool get_hasBoundPlayables();
    static int32_t StringToHash(XentraString* name);
};

// Adds the Animator classes to the animation module's image.
void RegisterAnimatorApiClasses(XentraImage* image);
} // namespace VelmoEngine
