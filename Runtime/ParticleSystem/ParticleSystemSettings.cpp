/*
 * Sets the defaults of a system's main settings and repairs them in two separate passes: Transfer
 * ends with the range clamps, while the looping and prewarm rule holds only after
 * CheckConsistency.
 */
#include "Runtime/ParticleSystem/ParticleSystemSettings.h"

#include <algorithm>

namespace
{
template<class T>
T ClampValue(T v, T lo, T hi)
{
    // Not-a-number (damaged data) becomes the low end.
    return v >= lo ? std::min(v, hi) : lo;
}
} // namespace

ParticleSystemSettings::ParticleSystemSettings(MemLabelId label) : startDelay(label), reservedWord(0)
{
    startDelay.Reset(kCurveFixedValue, 1.0f);
    Reset();
}

void ParticleSystemSettings::Reset()
{
    startDelay.Reset(kCurveFixedValue, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    useRigidbodyForVelocity = true;
    stopAction = kStopActionNone;
    moveWithTransform = kSimulationSpaceLocal;
    scalingMode = kScalingModeLocal;
}

void ParticleSystemSettings::CheckConsistency()
{
    // The old delay is overwritten here, so turning prewarm off later does not bring it back.
    if (!looping)
        prewarm = false;
    else if (prewarm)
        startDelay.Reset(kCurveFixedValue, 0.0f);
}

void ParticleSystemSettings::ApplyClamps()
{
    // The low end is above zero, so a stored length of 0 becomes 0.0001.
    lengthInSec = ClampValue(lengthInSec, 0.0001f, 100000.0f);
    simulationSpeed = ClampValue(simulationSpeed, 0.0f, 100.0f);
    // Out-of-range values land on the nearest enumerator: 7 becomes 3, kStopActionCallback, and -1
    // becomes kStopActionNone.
    stopAction = ClampValue(stopAction, 0, 3);
    moveWithTransform = ClampValue(moveWithTransform, 0, 2);
    scalingMode = ClampValue(scalingMode, 0, 2);
    startDelay.ClampNonNegative();
}
