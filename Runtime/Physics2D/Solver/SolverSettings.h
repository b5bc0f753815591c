#pragma once
// The tunable constants every 2D world of the process reads. The 2D physics
// settings fill them when applied; before that they hold the initial table.

namespace physics2d
{
struct SolverSettings2D
{
    float contactOffset = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 0.13962635f;
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 10000.0f;
    float maxRotation = 157.07964f;
    float maxRotationSquared = 24674.012f;
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 0.03490659f;
};

// The one record of the process; written only between steps.
SolverSettings2D& GetSolverSettings2D();
// Puts the initial table back (tests that change the settings restore it).
void ResetSolverSettings2D();
} // namespace physics2d
