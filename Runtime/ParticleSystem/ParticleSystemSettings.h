#pragma once
// The part of a particle system's data that is no module: the cycle, its
// looping and prewarm, the start delay, speed and time source, simulation
// space, scaling, seed and stop action. Stored directly in the system's
// node before the modules; every field is clamped after any transfer.

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"

class Transform;

enum ParticleSimulationSpace
{
    kSimulationSpaceLocal = 0,
    kSimulationSpaceWorld = 1,
    kSimulationSpaceCustom = 2
};

enum ParticleScalingMode
{
    kScalingModeHierarchy = 0,
    kScalingModeLocal = 1,
    kScalingModeShape = 2
};

enum ParticleSystemStopAction
{
    kStopActionNone = 0,
    kStopActionDisable = 1,
    kStopActionDestroy = 2,
    kStopActionCallback = 3
};

struct ParticleSystemSettings
{
    explicit ParticleSystemSettings(MemLabelId label);
    // Defaults (the custom transform reference is left alone).
    void Reset();
    // Not looping turns prewarm off; looping with prewarm makes the start
    // delay the constant 0.
    void CheckConsistency();
    void ApplyClamps();
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve startDelay;
    uint32_t reservedWord;
    float lengthInSec;
    float simulationSpeed;
    int32_t randomSeed;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    bool useUnscaledTime;
    bool useRigidbodyForVelocity;
    int32_t stopAction;
    int32_t moveWithTransform;
    int32_t scalingMode;
    PPtr<Transform> moveWithCustomTransform;
};

template<class TransferFunction>
void ParticleSystemSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lengthInSec, "lengthInSec");
    transfer.Transfer(simulationSpeed, "simulationSpeed");
    transfer.Transfer(stopAction, "stopAction");
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(useRigidbodyForVelocity, "useRigidbodyForVelocity");
    transfer.Align();
    const bool firstForm = transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1);
    if (firstForm)
    {
        // The first form kept the start delay as a float and had no scaling
        // mode.
        float delay = startDelay.scalar;
        transfer.Transfer(delay, "startDelay");
        if (transfer.DidReadLastProperty())
            startDelay.Reset(kCurveFixedValue, delay);
    }
    else
        transfer.Transfer(startDelay, "startDelay");
    transfer.Align();
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(4))
    {
        bool moveWithTransformFlag = moveWithTransform == kSimulationSpaceLocal;
        transfer.Transfer(moveWithTransformFlag, "moveWithTransform");
        if (transfer.DidReadLastProperty())
            moveWithTransform = moveWithTransformFlag ? kSimulationSpaceLocal : kSimulationSpaceWorld;
    }
    else
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    transfer.Align();
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");
    if (firstForm)
        scalingMode = kScalingModeShape;
    else
        transfer.Transfer(scalingMode, "scalingMode");
    transfer.Transfer(randomSeed, "randomSeed");
    // Older forms chose a new seed at each play when the stored one was 0
    // or absent.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        autoRandomSeed = !transfer.DidReadLastProperty() || randomSeed == 0;
    ApplyClamps();
}
