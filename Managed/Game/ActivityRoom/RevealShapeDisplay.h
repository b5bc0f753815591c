#pragma once
// RevealShapeDisplay: the room's reveal figure. Mode n (1 and up) shows
// blend shape n - 1 of its skinned meshes at full weight, mode 0 none and
// mode 6 the finish shape; a mode change fades the old shape out and the new
// one in along curves. The figure turns visible after a delay, pops in with
// a vertical stretch (showCurve) and hides after another (hideCurve); one
// material value follows the height of a room reference between two marks.
//
// Timers hold -1 while off. A mode change asked during the appearance delay
// waits: the fades run on the frame time only once the figure is on.
// The companion object and the two height marks are set in the scene (the
// room's); without them the companion is left alone and the value stays at
// its rest.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Material;
class Renderer;
class SkinnedMeshRenderer;
class Transform;
}

namespace Game
{
class OneShotSoundAsset;

class RevealShapeDisplay : public ModularBehaviour
{
public:
    VelmoEngine::Transform* bodyTransform = nullptr;
    VelmoEngine::Renderer* renderer = nullptr;
    XentraArrayRef<VelmoEngine::SkinnedMeshRenderer*> skinnedRenderers;
    VelmoEngine::Component* extraObject = nullptr;
    VelmoEngine::AnimationCurve* fadeInCurve = nullptr;
    VelmoEngine::AnimationCurve* fadeOutCurve = nullptr;
    VelmoEngine::AnimationCurve* hideCurve = nullptr;
    VelmoEngine::AnimationCurve* showCurve = nullptr;
    int32_t requestedMode = 0;
    float appearDelay = 0.0f;
    float appearTimer = -1.0f;
    float fadeInTimer = -1.0f;
    float fadeOutTimer = -1.0f;
    float showTimer = -1.0f;
    float hideTimer = -1.0f;
    int32_t currentMode = 0;
    int32_t previousMode = 0;
    int32_t revealMode = 3;
    VelmoEngine::Vector3 restLocalScale = {};
    int32_t propertyId = 0;
    VelmoEngine::Material* material = nullptr;
    float restValue = 0.0f;
    VelmoEngine::Transform* heightReference = nullptr;
    VelmoEngine::Transform* lowReference = nullptr;
    float highY = 0.0f;
    float lowY = 0.0f;
    VelmoEngine::Material* colorSource = nullptr;
    OneShotSoundAsset* appearSound = nullptr;
    OneShotSoundAsset* showSound = nullptr;
    OneShotSoundAsset* hideSound = nullptr;
    float fadeInEnd = 0.0f;
    float fadeOutEnd = 0.0f;
    float hideEnd = 0.0f;
    float showEnd = 0.0f;

    static const char* const kHeightPropertyName;
    // The first fade-in timer: past any curve's end, so the starting shape
    // stands at its end weight at once.
    static constexpr float kSettledFadeTime = 42.0f;

    void Ctor();
    void OnInitHook() override;
    void OnUpdateHook() override;

    void SetMode(int32_t mode);
    void SetShapeWeight(int32_t mode, float weight);
    void UpdateDisplay();
    void Hide();
    void Show();
    void Configure(int32_t mode, int32_t value);
    void SetVisible(bool visible);
    void SetRenderersEnabled(bool enabled);

private:
    void ApplyMode(int32_t mode, float fadeInStart);
    void StepFades(float dt);
    void StepStretch();
    void ApplyHeightValue();
};

void RegisterRevealShapeDisplayClasses(XentraImage* image);
} // namespace Game
