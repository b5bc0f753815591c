#pragma once
// The level's full-screen fade quad: the level loader sets its colour when a
// transition starts and its amount every frame; the quad's renderer is off
// whenever the amount is about zero, so a finished fade costs nothing.
//
// The fade shader ("Velmo/ScreenFade", game/shaders) has the two properties
// "_FadeAmount" and "_FadeColor"; it draws the quad over the whole screen
// whatever its transform, so the quad only needs to lie in front of its
// camera. Set-up runs in the initialisation hook, before any transition.

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Material;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class ScreenFader : public ModularBehaviour
{
public:
    VelmoEngine::Renderer* fadeRenderer = nullptr;
    VelmoEngine::Material* fadeMaterial = nullptr;
    int32_t colourProperty = 0;
    int32_t amountProperty = 0;
    float amount = 1.0f;
    bool showAtStart = false;
    VelmoEngine::Color fadeColour = {0.0f, 0.0f, 0.0f, 0.0f};

    static const char* const kAmountPropertyName;
    static const char* const kColourPropertyName;

    void OnInitHook() override;
    void Setup();
    // Before set-up (no material) raises System.NullReferenceException.
    void SetFadeAmount(float x);
    void SetFadeColour(VelmoEngine::Color c);
    float GetFadeAmount();
};

void RegisterScreenFaderClasses(XentraImage* image);
} // namespace Game
