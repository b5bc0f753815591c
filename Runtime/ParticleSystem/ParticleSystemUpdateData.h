#pragma once
// The record one update job of a system works on: the system, its settings
// and state, and the resolved sub-emitters grouped by kind. Allocated per
// job under the temporary job label and released by the job.

#include <cstdint>

#include "Runtime/Math/Vector3.h"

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

enum SubEmitterInherit
{
    kSubEmitterInheritColor = 1,
    kSubEmitterInheritSize = 2,
    kSubEmitterInheritRotation = 4,
    kSubEmitterInheritLifetime = 8
};

// One parent event for a sub-emitter: where and how the parent particle
// was, what the children take over, how many of them and when.
struct ParticleSubEmission
{
    Vector3f position = Vector3f(0, 0, 0); // world space
    Vector3f velocity = Vector3f(0, 0, 0);
    uint32_t color = 0xFFFFFFFFu;
    Vector3f size = Vector3f(1, 1, 1);
    Vector3f rotation = Vector3f(0, 0, 0);
    Vector3f axis = Vector3f(0, 0, 0);
    float remainingLifetime = 1.0f;
    int32_t count = 0;
    int32_t spreadCount = 0;
    int32_t properties = 0; // SubEmitterInherit bits
    float window = 0.0f;
    float emitTime = 0.0f; // normalised cycle time of the spawn
    uint32_t seed = 0;       // the parent particle's
    uint32_t randomSeed = 0; // the event's random stream
    float age = 0.0f;        // how long ago the event happened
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
    // The game time the update was scheduled at (read on the main thread).
    double gameTime = 0.0;
    // An immediate advance (a simulation) runs no update of its
    // sub-emitters: their newborns catch up to the end of its window.
    bool immediate = false;

    void Init(ParticleSystem& system);
    // Builds the sub-emitter table (temporary job label).
    void CollectSubEmitters();
    void Release();
};
