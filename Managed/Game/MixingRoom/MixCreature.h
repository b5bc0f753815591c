#pragma once
// MixCreature: the creature the mixing machine reshapes. It assembles its
// modules and keeps itself turned toward the game camera; the work lives
// in the modules.
//
// CreatureAnchorModule gives the anchor transform of a spot kind.
// CreaturePoseModule applies a look's bone offsets to the named bones (each
// affected transform through a TransformOffsetAccumulator holding its rest
// pose), shows parts by scale, and plays a squash-and-stretch pulse each
// time a pose changes. CreatureShapeModule passes a look's shape to every
// mesh baker under the creature and rebuilds them.
//
// The skin, animator, walk, gaze and touch modules join as they are built.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Camera;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class MeshBaker;
class MixCreature;
class PoseLayer;
class SeededRandom;
class ShapeLayer;
class TransformOffsetAccumulator;
class Vector2Curve;

class CreatureAnchorModule : public OwnerComponentModule<MixCreature>
{
public:
    VelmoEngine::Transform* extraAnchor = nullptr;

    static constexpr int32_t kExtraAnchorKind = 3;

    void OnAttachHook() override { CacheOwnerComponent(); }
    VelmoEngine::Transform* GetAnchor(int32_t kind);
};

class CreaturePoseModule : public OwnerComponentModule<MixCreature>
{
public:
    VelmoEngine::AnimationCurve* pulseCurve = nullptr;
    Vector2Curve* pulseScale = nullptr;
    int32_t seed = 0;
    float pulseTime = -1.0f;
    float pulseDuration = 0.0f;
    XentraListRef<TransformOffsetAccumulator*> offsets;

    void Ctor();
    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override;
    void OnUpdateHook() override { UpdatePulse(); }
    TransformOffsetAccumulator* GetOffset(VelmoEngine::Transform* transform);
    void ResetOffsets();
    void SetPartScale(VelmoEngine::Transform* transform, VelmoEngine::Vector3 scale);
    void ApplyPoseLayer(PoseLayer* layer);
    void UpdatePulse();
};

class CreatureShapeModule : public OwnerComponentModule<MixCreature>
{
public:
    XentraArrayRef<MeshBaker*> bakers;

    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override;
    void SetBlendShape(int32_t index);
    void ApplyShapeLayer(ShapeLayer* layer, SeededRandom* random);
};

class MixCreature : public ModularBehaviour
{
public:
    CreatureAnchorModule* anchors = nullptr;
    CreaturePoseModule* pose = nullptr;
    CreatureShapeModule* shape = nullptr;
    VelmoEngine::Camera* lookTarget = nullptr;

    void OnInitHook() override { AddModules(); }
    void OnBeginHook() override { CacheLookTarget(); }
    void OnUpdate2Hook() override { FaceLookTarget(); }
    void AddModules();
    void CacheLookTarget();
    void FaceLookTarget();
};

void RegisterMixCreatureClasses(XentraImage* image);
} // namespace Game
