#pragma once
// The toy room's shared toy settings: the drag, bounce, wobble, hover and
// tilt curves every toy reads, the impact-sound budget (15 a second, the
// budget refilled each second by the first update step), the switch that
// lets toys cast shadows, off on weak devices, and the toy of each collider
// the slimes reach for, kept by the collider's instance id so the reach
// query does not search components every frame.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Component;
}

class XentraHashtable;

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
    // Instance id (boxed) -> Toy, or null for a collider without one.
    XentraHashtable* toyBySlime = nullptr;
    int32_t impactSoundBudget = 15;
    float budgetTimer = 0.0f;
    // The key a lookup fills in, so a lookup boxes nothing; only a new
    // entry gets a key of its own.
    XentraObject* lookupKey = nullptr;

    static bool shadowsEnabled;

    void Ctor() { impactSoundBudget = 15; }
    void OnInitHook() override;
    void OnUpdateHook() override;
    // Plays the sound once at the point's pan while the second's budget
    // lasts; nothing once it is spent.
    void PlayBudgetedSound(OneShotSoundAsset* sound, VelmoEngine::Vector3 at, float volume);
    // The Toy on the component's object (or on the body it belongs to), or
    // null; the first answer for each component is kept and given again.
    Toy* GetToyOfSlime(VelmoEngine::Component* slime);
};

void RegisterToyTuningClasses(XentraImage* image);
} // namespace Game
