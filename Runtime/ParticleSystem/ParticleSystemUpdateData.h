#pragma once
// The record one update job of a system works on: the system, its settings
// and state, and the resolved sub-emitters grouped by kind. Allocated per
// job under the temporary job label and released by the job.

#include <cstdint>

class ParticleSystem;
class ParticleModuleSet;
struct ParticleSystemSettings;
struct ParticleRuntimeState;

enum SubEmitterKind
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2
};

struct SubEmitterSlot
{
    ParticleSystem* system;
    int32_t properties; // inherit bits: 0 colour, 1 size, 2 rotation, 3 lifetime
};

struct ParticleSystemUpdateData
{
    ParticleSystem* system = nullptr;
    const ParticleSystemSettings* settings = nullptr;
    ParticleRuntimeState* state = nullptr;
    ParticleModuleSet* modules = nullptr;
    // The flat table: birth entries, then collision, then death.
    SubEmitterSlot* subEmitters = nullptr;
    int64_t subEmitterCount = 0;
    SubEmitterSlot* birth = nullptr;
    int64_t birthCount = 0;
    SubEmitterSlot* collision = nullptr;
    int64_t collisionCount = 0;
    SubEmitterSlot* death = nullptr;
    int64_t deathCount = 0;
    // Per-update data of the collision and external-forces modules.
    void* collisionData = nullptr;
    void* externalForcesData = nullptr;
    // The update's frame time remaining after the current step (the
    // catch-up of world-space emission).
    float catchUp = 0.0f;
    float cycleTime = 0.0f;

    void Init(ParticleSystem& system);
    // Builds the sub-emitter table (temporary job label).
    void CollectSubEmitters();
    void Release();
};
