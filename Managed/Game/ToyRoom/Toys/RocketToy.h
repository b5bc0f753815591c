#pragma once
// A toy rocket lit by a tap: its fuse burns for a second while it shakes
// and its loop swells, then it thrusts for eight seconds (lift along the
// mean of the world's up and its nose, a righting torque off surfaces its
// nose points at, the exhaust pushing what is behind it, flames, a glow
// rising on its material) and sets off the toys it bumps into; it then
// cools for eight seconds and ends with a short rattle.
//
// Phases: idle, fuse, thrust, cooling (never two of these at once) and the
// rattle, which a new fuse may overlap.

#include <cstdint>

#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/VelmoEngine/Physics2DApi.h"

namespace VelmoEngine
{
class Material;
class ParticleSystem;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class PooledSoundSource;

class RocketToy : public Toy
{
public:
    VelmoEngine::Transform* exhaust = nullptr;
    VelmoEngine::Renderer* glowRenderer = nullptr;
    VelmoEngine::LayerMask pushLayers = {0};
    VelmoEngine::ParticleSystem* flameParticlesA = nullptr;
    VelmoEngine::ParticleSystem* flameParticlesB = nullptr;
    VelmoEngine::AnimationCurve* fuseVolumeCurve = nullptr;
    VelmoEngine::Vector3 baseLocalPosition = {};
    bool fuseLit = false;
    float fuseTime = 0.0f;
    bool thrusting = false;
    float thrustTime = 0.0f;
    bool cooling = false;
    float coolTime = 0.0f;
    bool settling = false;
    float settleTime = 0.0f;
    int32_t glowPropertyId = 0;
    float glow = 0.0f;
    VelmoEngine::ContactFilter2D rayFilter = {};
    XentraArrayRef<VelmoEngine::RaycastHit2D> rayHits;
    XentraArrayRef<VelmoEngine::Collider2D*> pushHits;
    PooledSoundSource* loopHandle = nullptr;
    float tiltTime = 0.0f;
    float shake = 0.0f;
    VelmoEngine::Material* glowMaterial = nullptr;

    static constexpr float kFuseTime = 1.0f;
    static constexpr float kBurnTime = 8.0f;
    static constexpr float kCoolTime = 8.0f;
    static constexpr float kLift = 7500.0f;
    // 1500 in the degree measure the room's figures are made in; the body
    // takes torque in the solver's radian measure (1500 given as it stands
    // tumbles the rocket over).
    static constexpr float kRightingTorque = 26.179938f; // 1500 x pi / 180
    static constexpr float kExhaustPush = 2000.0f;

    void Ctor();
    void OnInitHook() override;
    void OnUpdateHook() override;
    void OnDragEnd(TouchDragController* handler) override;
    void OnCollisionEnter2D(VelmoEngine::Collision2D* collision) override;
    void Activate(bool immediate) override { Ignite(); }
    void OnLaunched() override { Ignite(); }
    void OnStored() override { ResetState(); }

    // Lights the fuse unless it burns, the engine thrusts or the rocket cools.
    void Ignite();
    void ResetState();
    void SetFlames(bool on);
    bool RayHitsOther(XentraArrayRef<VelmoEngine::RaycastHit2D> hits, int32_t count);
    float GetBurnProgress() { return thrustTime * 0.125f; }
    void UpdateRocket();

    // The thrust's forces, worked out and given in every physics step.
    void PhysicsStep();

private:
    void Thrust(float dt);
};

void RegisterRocketToyClasses(XentraImage* image);
} // namespace Game
