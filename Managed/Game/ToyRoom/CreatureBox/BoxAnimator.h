#pragma once
// The creature box's animator module: drives the box's Animator from its
// stretch handles and from taps.
//
// Every frame it sets one bool per handle and two "released" bools that turn
// true only half a second after the last hold; a tap (while no handle is
// held) fires a reaction with a variant that never repeats twice running,
// and the eleventh tap of a quick series fires the series reaction instead.
// An idle trigger fires at random intervals while the box takes touches.
// Groups of renderers are shown or hidden by the local depth of the
// animated skeleton's matching parts, so parts that swing behind the box
// disappear behind it.
//
// The mixing room's creature has an animator module of the same name: the
// box's lives in a namespace of its own (managed "ToyRoom").

#include <cstdint>

#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animator;
class Component;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game::ToyRoom
{
class RendererDepthGroup : public XentraObject
{
public:
    float depthThreshold = 0.0f;
    VelmoEngine::Component* groupRoot = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> excluded;
    XentraArrayRef<VelmoEngine::Renderer*> renderers;
    XentraArrayRef<VelmoEngine::Transform*> partTransforms;
    XentraArrayRef<bool> visible;
    XentraArrayRef<bool> participating;

    bool IsParticipating(VelmoEngine::Transform* transform);
};

class CreatureAnimatorModule : public CreatureModule
{
public:
    static const char* const kIdleTrigger;
    static const char* const kTapTrigger;
    static const char* const kTapReactionTrigger;
    static const char* const kHandle1HeldBool;
    static const char* const kHandle2HeldBool;
    static const char* const kHandle3HeldBool;
    static const char* const kReleasedBool;
    static const char* const kMultiReleasedBool;
    static const char* const kTapSeriesTrigger;
    static const char* const kTapSeriesStartTrigger;
    static const char* const kTapVariantInt;

    VelmoEngine::Animator* animator = nullptr;
    XentraArrayRef<RendererDepthGroup*> depthGroups;
    float lastHeldTime = 0.0f;
    float lastMultiHeldTime = 0.0f;
    XentraListRef<int32_t> variantPool;
    int32_t lastVariant = -1;
    int32_t tapCount = 0;
    float lastTapTime = 0.0f;
    float lastIdleTime = 0.0f;
    float idleInterval = 0.0f;
    VelmoEngine::Vector2 idleIntervalRange{45.0f, 120.0f};
    VelmoEngine::Transform* animatorTransform = nullptr;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnUpdate2Hook() override;
    void OnTapped(TouchRecord* touch) override;
    int32_t PickVariant();
    void SetUpDepthGroups();
    void UpdateHandleParameters();
    void UpdateIdle();
    void UpdateDepthGroups();

private:
    BoxStretchHandlesModule* Handles();
    void SetUpDepthGroup(RendererDepthGroup* group);
};

void RegisterBoxAnimatorClasses(XentraImage* image);
} // namespace Game::ToyRoom
