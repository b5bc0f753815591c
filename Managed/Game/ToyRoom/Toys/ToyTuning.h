#pragma once
// The toy room's shared toy settings: the drag, bounce, wobble, hover and
// tilt curves every toy reads, the impact-sound budget (15 a second, the
// budget refilled each second by the first update step) and the switch
// that lets toys cast shadows, off on weak devices.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Component;
}

namespace Game
{
class OneShotSoundAsset;
class Toy;
class Vector2Curve;

class ToyTuning : public ModularBehaviour
{
public:
    Vector2Curve* dragScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* releaseBounceCurve = nullptr;
    Vector2Curve* dragScaleCurveHeld = nullptr;
    Vector2Curve* wobbleCurve = nullptr;
    float releaseBounceDuration = 0.0f;
    float wobbleDuration = 0.0f;
    Vector2Curve* hoverSquashCurve = nullptr;
    VelmoEngine::AnimationCurve* hoverReleaseCurve = nullptr;
    float hoverSquashDuration = 0.0f;
    float hoverReleaseDuration = 0.0f;
    VelmoEngine::AnimationCurve* tiltCurve = nullptr;
    VelmoEngine::AnimationCurve* impactVolumeBySpeed = nullptr;
    int32_t impactSoundBudget = 15;
    float budgetTimer = 0.0f;

    static bool shadowsEnabled;

    void Ctor() { impactSoundBudget = 15; }
    void OnInitHook() override;
    void OnUpdateHook() override;
    // Plays the sound once at the point's pan while the second's budget
    // lasts; nothing once it is spent.
    void PlayBudgetedSound(OneShotSoundAsset* sound, VelmoEngine::Vector3 at, float volume);
    // The Toy on the component's object, or null.
    Toy* GetToyOfSlime(VelmoEngine::Component* slime);
};

void RegisterToyTuningClasses(XentraImage* image);
} // namespace Game
