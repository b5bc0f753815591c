#pragma once
// A window pane that flashes now and then like distant lightning: at random
// intervals TimedFlash switches its renderer on and drives the "_Color" of
// its own material along the next of its flash curves, coloured by a
// gradient and a random brightness (brighter flashes run faster), then
// switches the renderer off. The flashes it times itself are untinted (the
// gradient's colours); Flash takes a tint. One per scene (a Singleton).
// Engine messages: "Awake" and "Update" (the step).

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Material;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class TimedFlash : public Singleton<TimedFlash>
{
public:
    VelmoEngine::Vector2 intervalRange = {10.0f, 30.0f};
    VelmoEngine::Gradient* colorGradient = nullptr;
    XentraArrayRef<VelmoEngine::AnimationCurve*> flashCurves;
    float intensity = 1.0f;
    VelmoEngine::AnimationCurve* currentCurve = nullptr;
    int32_t curveIndex = 0;
    VelmoEngine::Material* flashMaterial = nullptr;
    VelmoEngine::Renderer* flashRenderer = nullptr;
    int32_t colorPropertyId = 0;
    bool flashing = false;
    float flashTime = 0.0f;
    float flashDuration = 0.0f;
    float countdown = 0.0f;
    VelmoEngine::Color tint = {};
    float brightness = 0.0f;
    float speed = 0.0f;

    static const char* const kColorProperty;

    void Awake();
    void Flash(VelmoEngine::Color flashTint);
    bool IsFlashing() { return flashing; }
    void Step();

private:
    float DrawCountdown();
};

void RegisterTimedFlashClasses(XentraImage* image);
} // namespace Game
