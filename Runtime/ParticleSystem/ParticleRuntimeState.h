#pragma once
// The playback state of one particle system: not serialized; its accumulated
// time, cycle position, flags of the run, the cached emitter transform, the
// bounds and the emission accumulators.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

enum ParticlePlayback
{
    kPlaybackStopped = 0,
    kPlaybackPlaying = 1,
    kPlaybackPaused = 2
};

// Emission recorded in procedural mode, resolved in closed form at the end.
struct EmissionBatch
{
    float emissionTime;
    float age;
    float firstFraction;
    float spacing;
    uint64_t count;
    uint64_t spreadCount;
};

// A force on a rigid body found by the collision module, applied after the
// update jobs.
struct ParticleColliderForce
{
    int32_t bodyInstanceID;
    Vector3f force;
    Vector3f point;
};

struct ParticleRuntimeState
{
    explicit ParticleRuntimeState(MemLabelId label)
        : emissionBatches(label), colliderForces(label)
    {
    }

    float accumulatedTime = 0.0f;
    float startDelayRemaining = 0.0f;
    int32_t playback = kPlaybackStopped;
    bool restartOnPlay = true;
    bool stopEmitting = false;
    uint32_t raycastBudget = 0;
    bool drivenByParent = false;
    bool proceduralCapable = true;
    bool proceduralInvalid = false;
    bool forceTransformRefresh = false;
    bool uses3DRotation = false;
    bool uses3DSize = false;
    bool culled = false;
    bool firstUpdate = true;
    // Part of this run's start delay has been waited (by an update or a
    // simulation): a later first update keeps what is left of it.
    bool startDelaySpent = false;
    bool scalingModeChanged = false;
    double cullTime = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;

    // The cached emitter transform.
    Matrix4x4f simulationMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f worldToSimulation = Matrix4x4f(Matrix4x4f::kIdentity);
    Quaternionf worldRotation = Quaternionf::identity();
    Matrix4x4f emitterToSimulation = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f emitterMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix3x3f localRotation = Matrix3x3f(Matrix3x3f::kIdentity);
    // The emitter position is the origin of the last update's simulation
    // space: a move after an update keeps the simulation matrix, so the next
    // update still sees the motion of its frame.
    Vector3f previousEmitterPosition = Vector3f(0, 0, 0);
    Vector3f emitterVelocity = Vector3f(0, 0, 0);
    Vector3f shapeScale = Vector3f(1, 1, 1);
    Vector3f emitterScale = Vector3f(1, 1, 1);
    bool rigidbodyTracking = false;
    Vector3f previousRigidbodyPosition = Vector3f(0, 0, 0);
    Vector3f rigidbodyPosition = Vector3f(0, 0, 0);
    Vector3f rigidbodyVelocity = Vector3f(0, 0, 0);

    Vector3f boundsMin = Vector3f(__builtin_inff(), __builtin_inff(), __builtin_inff());
    Vector3f boundsMax = Vector3f(-__builtin_inff(), -__builtin_inff(), -__builtin_inff());
    float largestEmittedSize = 0.0f;
    // What the bounds take from the renderer, read on the main thread before
    // each update (the update job does not touch the renderer).
    struct RendererBoundsInputs
    {
        bool present = false;
        int32_t renderMode = 0;
        float velocityScale = 0.0f;
        float lengthScale = 0.0f;
        float meshSizeFactor = 0.0f;
        float pivotMargin = 0.0f;
    } rendererBounds;
    // Position inside the current cycle, seconds.
    float time = 0.0f;
    dynamic_array<EmissionBatch> emissionBatches;
    ParticleEmissionState emission;
    dynamic_array<ParticleColliderForce> colliderForces;
    // Where the next probe window of world collision starts.
    uint32_t probeWindowStart = 0;
    // The first word of a generator seeded with the random seed at play.
    uint32_t subEmitterRandom = 0;
};
