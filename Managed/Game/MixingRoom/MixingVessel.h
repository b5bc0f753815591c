#pragma once
// MixingVessel: the mixing room's vessel, the liquid vessel whose content
// the child sees: the liquid's renderer takes the content's colour and its
// level object grows with the fill fraction. RestoreRecipe refills it from
// a saved recipe: the recipe's ingredients poured again in order, each
// refillPerIngredient of liquid of its kind's colour in refillSteps equal
// parts (as many as a bottle's pour takes frames, so the colour comes back
// as the pours left it), and shown on the room's bubble row.
//
// VesselSounds makes a vessel sound like what it holds: a hit plays the
// room's vessel hit sound louder for faster impacts; the end of a pour
// (the source's query: still pouring) plays the hit when the source still
// pours or the vessel is empty, else the filled sound; the pitch follows
// the fill.

#include <cstdint>

#include "Managed/Game/MixingRoom/LiquidVessel.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collision;
class Material;
class Renderer;
class Texture;
class Transform;
} // namespace VelmoEngine

namespace Game
{
// The label a recipe shows (on a balloon, on the pump's nozzle): the one of
// its newest ingredient's kind, a palette cell index and a texture.
class RecipeLabel : public XentraObject
{
public:
    int32_t flag = 0;
    int32_t index = 0;
    VelmoEngine::Texture* texture = nullptr;
};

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
    XentraArrayRef<RecipeLabel*> labels;

    VelmoEngine::Material* liquidMaterial = nullptr;
    VelmoEngine::Vector3 fullScale{};

    void OnBeginHook() override;
    void OnUpdateHook() override { ShowContent(); }
    void OnTeardownHook() override;
    void RestoreRecipe(MixRecipe* recipe);
    // The liquid's colour and level on the vessel's renderers.
    void ShowContent();
    IngredientInfo* FindIngredient(int32_t flag);
    // The label of the recipe (none for an empty recipe or an unlabelled
    // kind) and its application to a material's label properties.
    RecipeLabel* FindLabel(MixRecipe* recipe);
    void ApplyLabel(VelmoEngine::Material* material, MixRecipe* recipe);
    // The colour the recipe's pours leave, as a restore pours them.
    VelmoEngine::Color RecipeColour(MixRecipe* recipe);
    // The end of a pour in or a drain: the pump hears the tank changed.
    void OnReceiveEnded() override;
};

class PouringBottle;

class VesselSounds : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::AnimationCurve* pitchCurve = nullptr;
    VelmoEngine::AnimationCurve* volumeCurve = nullptr;
    LiquidVessel* vessel = nullptr;

    void CacheVessel();
    float GetPitch();
    void OnCollision(VelmoEngine::Collision* collision);
    // A pour into the vessel ended; the source's query is IsPouring.
    void OnSourceEvent(PouringBottle* source);
};

void RegisterMixingVesselClasses(XentraImage* image);
} // namespace Game
