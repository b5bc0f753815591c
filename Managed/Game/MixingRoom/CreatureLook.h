#pragma once
// CreatureLook: how the mixing room's creature looks and reacts, in five
// layers (skin, pose, a spare, shape, reaction). The creature maker blends
// partial looks authored per trait and per base rule into one, later
// layers overriding earlier ones, each blend tagged with its weight.
//
// Blending a layer into one of another kind is a programming error: the
// null reference of a failed downcast.

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Material;
class Texture;
} // namespace VelmoEngine

namespace Game
{
class ValueSource;

class LookLayer : public XentraObject
{
public:
    virtual void Blend(LookLayer* other, float weight) {}
};

class SkinLayer : public LookLayer
{
public:
    bool set = false;
    ValueSource* skinIndex = nullptr;
    float weight = 0.0f;
    VelmoEngine::Material* skinMaterial = nullptr;
    VelmoEngine::Texture* pattern = nullptr;
    int32_t shapeSetMask = 0;
    int32_t accessoryMask = 0;

    void Blend(LookLayer* other, float weight) override;
};

// One bone's offset. Copied by value when layers blend, so scaling a copy
// never changes the authored look.
class BoneOffset : public XentraObject
{
public:
    XentraString* boneName = nullptr;
    VelmoEngine::Vector3 position{};
    VelmoEngine::Vector3 eulerAngles{};
    // All zero means (1, 1, 1) when applied.
    VelmoEngine::Vector3 scale{};
    bool positionFollowsInverse = false;

    BoneOffset* Copy();
};

class PoseLayer : public LookLayer
{
public:
    bool set = false;
    ValueSource* intensity = nullptr;
    float weight = 0.0f;
    XentraArrayRef<BoneOffset*> offsets;

    void Blend(LookLayer* other, float weight) override;
};

class EmptyLayer : public LookLayer
{
};

class ShapeLayer : public LookLayer
{
public:
    bool set = false;
    float weight = 0.0f;
    ValueSource* blendWeight = nullptr;
    ValueSource* variantIndex = nullptr;

    void Blend(LookLayer* other, float weight) override;
};

class ReactionLayer : public LookLayer
{
public:
    // -1 in a blended layer keeps the key.
    int32_t reactionKey = 0;
    int32_t moodKey = 0;

    void Blend(LookLayer* other, float weight) override;
};

class CreatureLook : public XentraObject
{
public:
    SkinLayer* skin = nullptr;
    PoseLayer* pose = nullptr;
    EmptyLayer* spare = nullptr;
    ShapeLayer* shape = nullptr;
    ReactionLayer* reaction = nullptr;

    void Ctor();
    static CreatureLook* New();
    void Blend(CreatureLook* other, float weight);
};

void RegisterCreatureLookClasses(XentraImage* image);
} // namespace Game
