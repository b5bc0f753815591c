#pragma once
// ParticleRig: a particle effect of several systems driven together by one
// parameter (an intensity): four curves turn it into the emission input and
// the start-speed, start-size-x and shape-radius factors. Building a rig
// makes one live copy of its systems under a new root out of view; a live
// rig is moved where the effect happens and burst, or streamed step by step.
// A curve without keys counts as 1.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class ParticleEffectWrapper;

class ParticleRigEntry : public XentraObject
{
public:
    VelmoEngine::ParticleSystem* system = nullptr;
    VelmoEngine::Color tint{};
    float tintAmount = 0.0f;
    VelmoEngine::AnimationCurve* emissionCurve = nullptr;
};

class ParticleRig : public XentraObject
{
public:
    // The built rig's root name when none is given, and the child of a
    // template system that marks its anchor.
    static constexpr const char* kDefaultName = "Particle Rig";
    static constexpr const char* kAnchorName = "RigAnchor";

    XentraArrayRef<ParticleRigEntry*> entries;
    VelmoEngine::AnimationCurve* emissionFactorCurve = nullptr;
    VelmoEngine::AnimationCurve* speedFactorCurve = nullptr;
    VelmoEngine::AnimationCurve* sizeFactorCurve = nullptr;
    VelmoEngine::AnimationCurve* radiusFactorCurve = nullptr;
    VelmoEngine::Transform* root = nullptr;
    XentraArrayRef<ParticleEffectWrapper*> wrappers;

    void Build(XentraString* name, bool copyLocalPose);
    ParticleRig* Clone(XentraString* name, bool copyLocalPose);
    bool IsAnyPlaying();
    void Burst(float x);
    void StreamStep(float x);
    void BurstAt(VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation, float x);
    void StreamStepAt(VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation, float x);
    void RestartAll();
    void SetRotations(int32_t n, VelmoEngine::Quaternion rotation);
    void TintAll(float r, float g, float b, float a);
    void Refresh() {}
    // The curve at x; 1 for a curve without keys.
    static float Factor(VelmoEngine::AnimationCurve* curve, float x);
};

void RegisterParticleRigClasses(XentraImage* image);
} // namespace Game
