#pragma once
// MixingVessel: the mixing room's vessel, the liquid vessel whose content
// the child sees: the liquid's renderer takes the content's colour and its
// level object grows with the fill fraction. RestoreRecipe refills it from
// a saved recipe: the recipe's ingredients poured again in order, each
// refillPerIngredient of liquid of its kind's colour in refillSteps equal
// parts (as many as a bottle's pour takes frames, so the colour comes back
// as the pours left it), and shown on the room's bubble row.

#include <cstdint>

#include "Managed/Game/MixingRoom/LiquidVessel.h"

namespace VelmoEngine
{
class Material;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class MixingVessel : public LiquidVessel
{
public:
    VelmoEngine::Renderer* liquidRenderer = nullptr;
    // Scaled on y by the fill fraction from its scale at start (full).
    VelmoEngine::Transform* liquidLevel = nullptr;
    float refillPerIngredient = 0.2f;
    int32_t refillSteps = 30;
    // The room's ingredients, whose colours a restore pours again.
    XentraArrayRef<IngredientInfo*> ingredients;

    VelmoEngine::Material* liquidMaterial = nullptr;
    VelmoEngine::Vector3 fullScale{};

    void OnBeginHook() override;
    void OnUpdateHook() override { ShowContent(); }
    void OnTeardownHook() override;
    void RestoreRecipe(MixRecipe* recipe);
    // The liquid's colour and level on the vessel's renderers.
    void ShowContent();
    IngredientInfo* FindIngredient(int32_t flag);
};

void RegisterMixingVesselClasses(XentraImage* image);
} // namespace Game
