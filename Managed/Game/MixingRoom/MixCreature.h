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
// CreatureWalkModule moves the creature between the room's spots along their
// curves whenever the room's view changes. CreatureGazeModule chooses, by
// priority every frame, what the creature looks at: the pump's labelled
// balloon, the bottle being poured, the machine after an ingredient, the
// waiting balloons, the toy the child carries. MixCreatureTouchModule
// records when a touch ray last hit the skin's bounds (it never takes the
// touch).

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/MixingRoom/LookAtModule.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Camera;
class Object;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BalloonHolder;
class BalloonPump;
class CreatureAnimatorModule;
class CreatureSkinModule;
class CreatureSpot;
class IngredientHandler;
class MeshBaker;
class MixCreature;
class MixRecipe;
class MixRoomContent;
class PourTracker;
class SpotSet;
class TouchHandlerDelegate;
class PoseLayer;
class SeededRandom;
class ShapeLayer;
class ToyHolder;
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

class CreatureWalkModule : public OwnerComponentModule<MixCreature>
{
public:
    bool enabled = false;
    SpotSet* spots = nullptr;
    VelmoEngine::Object* view = nullptr;
    CreatureAnimatorModule* animation = nullptr;
    int32_t lastViewIndex = -1;
    CreatureSpot* fromSpot = nullptr;
    CreatureSpot* toSpot = nullptr;
    float curveTime = -1.0f;
    int32_t phase = 0;
    MixRoomContent* room = nullptr;

    // The walk's end: past every curve.
    static constexpr float kFinished = -42.0f;

    void Ctor();
    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override;
    void OnUpdateHook() override { UpdateWalk(); }
    void CacheReferences();
    void UpdateWalk();
    bool IsAtSpotKind(int32_t kind);
    static int32_t SideFromFlag(bool flag) { return flag ? 2 : 1; }

private:
    bool TurnBack(int32_t v);
    void StartWalk(int32_t v);
    void Animate();
    VelmoEngine::Vector3 CurvePoint(CreatureSpot* spot, VelmoEngine::AnimationCurve* curve, float t);
    float NearestExitTime(CreatureSpot* spot);
};

class CreatureGazeModule : public LookAtModule
{
public:
    float pourerHold = 0.5f;
    float machineHoldAfterPour = 5.0f;
    float ingredientDelay = 0.5f;
    float machineHold = 5.0f;
    MixRoomContent* room = nullptr;
    ToyHolder* toyHolder = nullptr;
    BalloonHolder* holder = nullptr;
    BalloonPump* pump = nullptr;
    PourTracker* pourer = nullptr;
    MixCreature* creature = nullptr;
    bool lookingAtPourer = false;
    bool ingredientPending = false;
    float pourerTimer = 0.0f;
    float holdTimer = 0.0f;
    float delayTimer = 0.0f;
    VelmoEngine::Vector3 machineOffset{0.0f, -0.5f, 0.0f};
    VelmoEngine::Vector3 pourerOffset{0.0f, 2.0f, 0.0f};
    IngredientHandler* handler = nullptr;
    MixRecipe* subscribed = nullptr;

    void Ctor();
    void OnBeginHook() override { Begin(); }
    void OnUpdate2Hook() override { UpdateGaze(); }
    void OnTeardownHook() override { Unsubscribe(); }
    void Begin();
    void Subscribe();
    void Unsubscribe();
    void OnIngredientAdded(int32_t flag);
    void UpdateGaze();
    void ChooseTarget();
    void LookAtHeldItem(VelmoEngine::Transform* item);
    void LookAtPourer();
    void LookAtMachine(float hold);
    void LookAtQueue();
    void LookAtToy();
};

class MixCreatureTouchModule : public OwnerComponentModule<MixCreature>
{
public:
    float lastTouchTime = 0.0f;
    TouchHandlerDelegate* handler = nullptr;

    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override;
    void OnTeardownHook() override;
    void HandleTouches(XentraList* touches);
    float GetLastTouchTime() { return lastTouchTime; }
};

class MixCreature : public ModularBehaviour
{
public:
    CreatureAnchorModule* anchors = nullptr;
    CreatureSkinModule* skin = nullptr;
    CreaturePoseModule* pose = nullptr;
    CreatureAnimatorModule* animation = nullptr;
    CreatureShapeModule* shape = nullptr;
    CreatureWalkModule* walk = nullptr;
    CreatureGazeModule* gaze = nullptr;
    MixCreatureTouchModule* touch = nullptr;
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
