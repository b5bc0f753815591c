#pragma once
// The vacuum's modules.
//
// VacuumModule finds the owner's VacuumToy when attached.
// VacuumParticleModule turns the power into emission: the suction system at
// the square of the power (40 % while something is held), the blowing ones
// at the square of the negative power, started and stopped only when their
// on/off state changes.
// VacuumHoseModule keeps up to three bulges travelling from bone to bone
// along the skinned hose and writes them, the air flow and the nozzle tip
// into the hose material's vectors (in the hose root bone's space).
// VacuumDissolveModule swaps a caught creature's materials for copies of
// the dissolve materials, pulls their surface toward a point behind the
// nozzle over its reach curve, switches the creature off when the curve
// ends and puts the materials back on Restore.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class GameObject;
class Material;
class ParticleSystem;
class Renderer;
class SkinnedMeshRenderer;
} // namespace VelmoEngine

namespace Game
{
class VacuumToy;

// The hose material's vector names: the bulges ("_Bulge0" to "_Bulge2",
// xyz the point, w the strength), the flow (x scroll, y level, z width)
// and the nozzle tip; and the dissolve material's pull point (w strength).
namespace VacuumShader
{
constexpr const char* kBulgePrefix = "_Bulge";
constexpr const char* kFlow = "_Flow";
constexpr const char* kNozzle = "_Nozzle";
constexpr const char* kPull = "_PullPoint";
constexpr int32_t kBulgeSlots = 3;
} // namespace VacuumShader

class VacuumModule : public BehaviourModule
{
public:
    VacuumToy* vacuum = nullptr;

    void OnAttachHook() override;
};

class VacuumParticleModule : public VacuumModule
{
public:
    VelmoEngine::ParticleSystem* suckParticles = nullptr;
    VelmoEngine::ParticleSystem* blowParticles = nullptr;
    VelmoEngine::ParticleSystem* blowParticles2 = nullptr;
    VelmoEngine::ParticleSystem* blowParticles3 = nullptr;
    float suckRate = 0.0f;
    float blowRate = 0.0f;
    float blowRate2 = 0.0f;
    bool suckPlaying = false;
    bool blowPlaying = false;

    void OnBeginHook() override;
    void OnUpdate2Hook() override { UpdateParticles(); }
    void UpdateParticles();
    static void SetPlaying(VelmoEngine::ParticleSystem* system, bool play);
};

class HoseBulge : public XentraObject
{
public:
    float speed = 0.0f;
    float level = 0.0f;
    float targetLevel = 0.0f;
    int32_t index = 0;
    int32_t startIndex = 0;
    int32_t endIndex = 0;
    int32_t direction = 1;
    VelmoEngine::Vector3 localOffset{};
    float progress = -1.0f;
    VelmoEngine::AnimationCurve* curve = nullptr;
    float curveTime = 0.0f;

    void Ctor();
    bool IsAtEnd() { return index == endIndex; }
    void Reverse();
    void SetProgress(float x);
    void SetCurve(VelmoEngine::AnimationCurve* c);
};

class VacuumHoseModule : public VacuumModule
{
public:
    VelmoEngine::Renderer* hoseRenderer = nullptr;
    VelmoEngine::Transform* rootBone = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> hoseBones;
    VelmoEngine::Material* hoseMaterial = nullptr;
    XentraArrayRef<int32_t> bulgePropertyIds;
    XentraArrayRef<VelmoEngine::Vector4> bulgeValues;
    XentraListRef<HoseBulge*> bulges;
    float flow = 0.0f;
    float scroll = 0.0f;
    int32_t nozzlePropertyId = 0;
    int32_t flowPropertyId = 0;

    void OnBeginHook() override;
    // After the vacuum's physics step, which adds and steers the bulges.
    void OnUpdate3Hook() override { UpdateHose(); }
    void UpdateHose();
    HoseBulge* AddBulge(bool fromNozzle, float targetLevel, float speed);
    int32_t BulgeCount() { return bulges ? bulges.Count() : 0; }

private:
    void StepBulge(int32_t i);
};

class MaterialSwap : public XentraObject
{
public:
    VelmoEngine::Material* match = nullptr;
    VelmoEngine::Material* replacement = nullptr;
};

class SwappedRenderer : public XentraObject
{
public:
    VelmoEngine::Renderer* renderer = nullptr;
    VelmoEngine::Material* previousMaterial = nullptr;
    VelmoEngine::Material* replacement = nullptr;
};

class VacuumDissolveModule : public BehaviourModule
{
public:
    XentraArrayRef<MaterialSwap*> materialSwaps;
    VelmoEngine::AnimationCurve* reachCurve = nullptr;
    VelmoEngine::AnimationCurve* pulseCurve = nullptr;
    XentraListRef<SwappedRenderer*> swapped;
    VelmoEngine::Transform* target = nullptr;
    float time = 0.0f;
    int32_t pullPropertyId = 0;
    float duration = 0.0f;

    // Set up when begun, before the vacuum can first catch anything.
    void OnBeginHook() override { Setup(); }
    void Setup();
    VacuumDissolveModule* Apply(VelmoEngine::GameObject* go);
    void UpdateHeld(VelmoEngine::Vector3 nozzlePosition, VelmoEngine::Vector3 nozzleForward);
    void Restore();
    MaterialSwap* FindSwap(VelmoEngine::Material* material);
};

void RegisterVacuumModuleClasses(XentraImage* image);
} // namespace Game
