#include "Managed/Game/MixingRoom/MixingVessel.h"

#include <algorithm>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/MixingRoom/BubbleQueue.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector3;

namespace
{
// Keeps an empty vessel's level object from a zero scale.
constexpr float kLeastLevel = 0.001f;
} // namespace

void MixingVessel::OnBeginHook()
{
    LiquidVessel::OnBeginHook();
    if (!liquid)
        liquid = LiquidColour::New();
    if (Object::op_Implicit(liquidRenderer))
        liquidMaterial = liquidRenderer->get_material();
    if (Object::op_Implicit(liquidLevel))
        fullScale = liquidLevel->get_localScale();
    ShowContent();
}

void MixingVessel::OnTeardownHook()
{
    if (Object::op_Implicit(liquidMaterial))
        Object::Destroy(liquidMaterial);
    liquidMaterial = nullptr;
}

void MixingVessel::ShowContent()
{
    const float fraction = GetFillFraction();
    if (Object::op_Implicit(liquidMaterial))
        liquidMaterial->set_color(Required(liquid)->colour);
    if (Object::op_Implicit(liquidRenderer))
        liquidRenderer->set_enabled(fraction > 0.0f);
    if (Object::op_Implicit(liquidLevel))
        liquidLevel->set_localScale(Vector3{fullScale.x, fullScale.y * std::max(fraction, kLeastLevel), fullScale.z});
}

IngredientInfo* MixingVessel::FindIngredient(int32_t flag)
{
    for (uint32_t i = 0; i < ingredients.Length(); ++i)
    {
        IngredientInfo* info = ingredients.At(static_cast<int32_t>(i));
        if (info && info->flag == flag)
            return info;
    }
    return nullptr;
}

void MixingVessel::RestoreRecipe(MixRecipe* recipe)
{
    Required(recipe);
    Required(mix)->CopyFrom(recipe);
    LiquidColour* poured = LiquidColour::New();
    for (int32_t i = 0; i < recipe->Ingredients.Count(); ++i)
    {
        IngredientInfo* info = FindIngredient(recipe->Ingredients.At(i));
        if (!info || !info->colour)
            continue;
        poured->colour = info->colour->colour;
        const int32_t steps = refillSteps > 0 ? refillSteps : 1;
        for (int32_t k = 0; k < steps; ++k)
            PourIn(poured, nullptr, refillPerIngredient / static_cast<float>(steps));
    }
    // The refill is no pour in progress.
    Transfer(nullptr, 0.0f);
    MixRoomContent* room = MixRoomView();
    if (room && Object::op_Implicit(room->bubbleQueue))
        room->bubbleQueue->ShowRecipe(recipe);
    ShowContent();
}

void RegisterMixingVesselClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<MixingVessel, LiquidVessel>(image, "", "MixingVessel")
        .Field("liquidRenderer", &MixingVessel::liquidRenderer)
        .Field("liquidLevel", &MixingVessel::liquidLevel)
        .Field("refillPerIngredient", &MixingVessel::refillPerIngredient)
        .Field("refillSteps", &MixingVessel::refillSteps)
        .Field("ingredients", &MixingVessel::ingredients)
        .Field("liquidMaterial", &MixingVessel::liquidMaterial, runtime)
        .Field("fullScale", &MixingVessel::fullScale, runtime)
        .Method("OnBeginHook", &MixingVessel::OnBeginHook, slot)
        .Method("OnUpdateHook", &MixingVessel::OnUpdateHook, slot)
        .Method("OnTeardownHook", &MixingVessel::OnTeardownHook, slot)
        .Method("RestoreRecipe", &MixingVessel::RestoreRecipe)
        .Method("ShowContent", &MixingVessel::ShowContent)
        .Method("FindIngredient", &MixingVessel::FindIngredient);
}
} // namespace Game
