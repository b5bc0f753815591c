/*
 * Gives the mixing vessel its look, its refill from a saved recipe and its sounds. OnBeginHook
 * takes hold of the liquid material and the full-size scale, and ShowContent then draws the
 * present fill and colour from them. RestoreRecipe replays a recipe as small pours, while
 * RecipeColour works out the blend of a recipe without touching the vessel. Labels for a recipe
 * are chosen by its newest ingredient. VesselSounds, a component beside the vessel, sets pitch by
 * how full it is.
 */
#include "Managed/Game/MixingRoom/MixingVessel.h"

#include <algorithm>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/MixingRoom/Balloons.h"
#include "Managed/Game/MixingRoom/BubbleQueue.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/PouringBottle.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraKeptStrings.h"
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

// The base hook goes first, and ShowContent goes last because it needs the liquid, the material
// and fullScale set up here.
void MixingVessel::OnBeginHook()
{
    LiquidVessel::OnBeginHook();
    if (!liquid)
        liquid = LiquidColour::New();
    if (Object::op_Implicit(liquidRenderer))
        liquidMaterial = liquidRenderer->get_material();
    // The scale must be taken before ShowContent first overwrites it. Read afterwards, it would be
    // the shrunken height, and each later fill level would be a fraction of that.
    if (Object::op_Implicit(liquidLevel))
        fullScale = liquidLevel->get_localScale();
    ShowContent();
}

// Destroys the material fetched in OnBeginHook, which belongs to this vessel, and clears the
// pointer so that a later ShowContent passes it over.
void MixingVessel::OnTeardownHook()
{
    if (Object::op_Implicit(liquidMaterial))
        Object::Destroy(liquidMaterial);
    liquidMaterial = nullptr;
}

// Each of the three parts is optional and is set only if present. Height scales with the fill: a
// full height of 2 at a fraction of 0.25 gives 0.5. An empty vessel gets 2 * 0.001 = 0.002 and its
// renderer is switched off, so the sliver isn't seen.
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

// Compares the whole flag, not single bits, and returns the first match. Null means the ingredient
// is unknown here; RestoreRecipe and RecipeColour then skip it.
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
    // The recipe is copied into the vessel's own mix object, so mix doesn't become a pointer to
    // the one held by the save.
    Required(mix)->CopyFrom(recipe);
    LiquidColour* poured = LiquidColour::New();
    for (int32_t i = 0; i < recipe->Ingredients.Count(); ++i)
    {
        IngredientInfo* info = FindIngredient(recipe->Ingredients.At(i));
        // An ingredient without an entry or a colour adds no liquid, but it stays in the copied
        // mix and so is stored again on leaving.
        if (!info || !info->colour)
            continue;
        poured->colour = info->colour->colour;
        // At least one step, which keeps the division below from dividing by zero. With 0.3 per
        // ingredient and 3 steps, each PourIn gets 0.1.
        const int32_t steps = refillSteps > 0 ? refillSteps : 1;
        for (int32_t k = 0; k < steps; ++k)
            PourIn(poured, nullptr, refillPerIngredient / static_cast<float>(steps));
    }
    // The refill is no pour in progress.
    Transfer(nullptr, 0.0f);
    MixRoomContent* room = MixRoomView();
    if (room && Object::op_Implicit(room->bubbleQueue))
        room->bubbleQueue->ShowRecipe(recipe);
    // Comes after the pours, so the level and colour show the refilled vessel.
    ShowContent();
}

// Registered under the name Start, so it runs before the first update. GetPitch and OnSourceEvent
// need the vessel it finds.
void VesselSounds::CacheVessel() { vessel = VelmoEngine::Generic::GetComponent<LiquidVessel>(static_cast<VelmoEngine::Component*>(this)); }

// Reads the curve at the fill fraction and multiplies by the hit sound's own pitch: a fill of 30
// in a capacity of 120 reads the curve at 0.25. The capacity must not be zero.
float VesselSounds::GetPitch()
{
    MixRoomSettings* settings = Required(MixRoomSettings::Current());
    LiquidVessel* v = Required(vessel);
    return CurveEvaluate(pitchCurve, v->fillLevel / v->capacity) * Required(settings->vesselHitSound)->GetPitch();
}

// Louder for harder knocks: the volume curve is read at the impact speed, so a relative velocity
// of (3, 4, 0) reads it at 5. The asset's variation is then multiplied in.
void VesselSounds::OnCollision(VelmoEngine::Collision* collision)
{
    MixRoomSettings* settings = Required(MixRoomSettings::Current());
    OneShotSoundAsset* hit = Required(settings->vesselHitSound);
    const float volume = CurveEvaluate(volumeCurve, Required(collision)->get_relativeVelocity().get_magnitude()) * hit->GetVolumeVariation();
    SoundPlay(hit, 0.0f, volume, GetPitch());
}

void VesselSounds::OnSourceEvent(PouringBottle* source)
{
    MixRoomSettings* settings = Required(MixRoomSettings::Current());
    LiquidVessel* v = Required(vessel);
    // A pouring bottle or a nearly empty vessel gives the hit sound; a bottle that isn't pouring
    // above a half-full vessel gives the filled sound. Approximately is used because the fraction
    // is a float that may miss 0 by a hair.
    const bool hit = Required(source)->IsPouring() || VelmoEngine::Mathf::Approximately(v->fillLevel / v->capacity, 0.0f);
    SoundPlay(hit ? settings->vesselHitSound : settings->vesselFilledSound, 0.0f, -1.0f, GetPitch());
}
// Only the last ingredient counts: a recipe of 1 then 4 looks for a label with flag 4. If there is
// none, the result is null; older ingredients are not tried.
RecipeLabel* MixingVessel::FindLabel(MixRecipe* recipe)
{
    if (!recipe || recipe->Ingredients.Count() == 0)
        return nullptr;
    const int32_t newest = recipe->Ingredients.At(recipe->Ingredients.Count() - 1);
    for (uint32_t i = 0; i < labels.Length(); ++i)
    {
        RecipeLabel* label = labels.At(static_cast<int32_t>(i));
        if (label && label->flag == newest)
            return label;
    }
    return nullptr;
}

// Writes all three properties on every call, so a material that showed a label before is cleared
// when the recipe has none. The last value follows the texture, not the label: a label without a
// texture still counts as no label.
void MixingVessel::ApplyLabel(VelmoEngine::Material* material, MixRecipe* recipe)
{
    Required(material);
    RecipeLabel* label = FindLabel(recipe);
    const auto id = [](const char* name) { return VelmoEngine::Shader::PropertyToID(xentra_string_intern(name)); };
    VelmoEngine::Texture* texture = label ? label->texture : nullptr;
    material->SetIntID(id(Mix::kLabelIndexProperty), label ? label->index : 0);
    material->SetTextureID(id(Mix::kLabelTextureProperty), texture);
    material->SetFloatID(id(Mix::kHasLabelProperty), Object::op_Implicit(texture) ? 1.0f : 0.0f);
}

// Blends in the same steps as RestoreRecipe but on temporary colours, so it can be asked about a
// recipe the vessel doesn't hold. An empty recipe, or one with no known ingredient, gives white.
VelmoEngine::Color MixingVessel::RecipeColour(MixRecipe* recipe)
{
    LiquidColour* blended = LiquidColour::New();
    LiquidColour* poured = LiquidColour::New();
    blended->colour = VelmoEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool first = true;
    const int32_t steps = refillSteps > 0 ? refillSteps : 1;
    for (int32_t i = 0; i < Required(recipe)->Ingredients.Count(); ++i)
    {
        IngredientInfo* info = FindIngredient(recipe->Ingredients.At(i));
        if (!info || !info->colour)
            continue;
        poured->colour = info->colour->colour;
        // The first known ingredient replaces the white start outright, so white never tints the
        // blend.
        if (first)
            blended->colour = poured->colour;
        first = false;
        // Each step's share is its amount over the capacity: 0.4 per ingredient in 4 steps with a
        // capacity of 2 gives 0.05. With no capacity the blending is skipped, which avoids a
        // division by zero and leaves the first colour.
        for (int32_t k = 0; k < steps && capacity > 0.0f; ++k)
            blended->BlendToward(poured, refillPerIngredient / static_cast<float>(steps) / capacity);
    }
    return blended->colour;
}

// Passes the end of a pour on to the balloon pump. Outside the mixing room, or without a pump, it
// does nothing.
void MixingVessel::OnReceiveEnded()
{
    MixRoomContent* room = MixRoomView();
    if (room && Object::op_Implicit(room->balloonPump))
        room->balloonPump->OnTankChanged();
}

// RecipeLabel goes ahead of MixingVessel, whose labels array holds it. The material and full scale
// are runtime fields, since OnBeginHook fetches them anew.
void RegisterMixingVesselClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RecipeLabel, XentraObject>(image, "", "RecipeLabel", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("flag", &RecipeLabel::flag)
        .Field("index", &RecipeLabel::index)
        .Field("texture", &RecipeLabel::texture);
    XentraClassBuilder<MixingVessel, LiquidVessel>(image, "", "MixingVessel")
        .Field("liquidRenderer", &MixingVessel::liquidRenderer)
        .Field("liquidLevel", &MixingVessel::liquidLevel)
        .Field("refillPerIngredient", &MixingVessel::refillPerIngredient)
        .Field("refillSteps", &MixingVessel::refillSteps)
        .Field("ingredients", &MixingVessel::ingredients)
        .Field("labels", &MixingVessel::labels)
        .Field("liquidMaterial", &MixingVessel::liquidMaterial, runtime)
        .Field("fullScale", &MixingVessel::fullScale, runtime)
        .Method("OnBeginHook", &MixingVessel::OnBeginHook, slot)
        .Method("OnUpdateHook", &MixingVessel::OnUpdateHook, slot)
        .Method("OnTeardownHook", &MixingVessel::OnTeardownHook, slot)
        .Method("RestoreRecipe", &MixingVessel::RestoreRecipe)
        .Method("ShowContent", &MixingVessel::ShowContent)
        .Method("FindIngredient", &MixingVessel::FindIngredient)
        .Method("OnReceiveEnded", &MixingVessel::OnReceiveEnded, slot)
        .Method("FindLabel", &MixingVessel::FindLabel)
        .Method("ApplyLabel", &MixingVessel::ApplyLabel)
        .Method("RecipeColour", &MixingVessel::RecipeColour);
    // The names Start and OnCollisionEnter are the engine's message names, which is how the
    // privately registered CacheVessel and OnCollision get called.
    XentraClassBuilder<VesselSounds, VelmoEngine::MonoBehaviour>(image, "", "VesselSounds")
        .Field("pitchCurve", &VesselSounds::pitchCurve)
        .Field("volumeCurve", &VesselSounds::volumeCurve)
        .Field("vessel", &VesselSounds::vessel, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Start", &VesselSounds::CacheVessel, kXentraMethodPrivate)
        .Method("OnCollisionEnter", &VesselSounds::OnCollision, kXentraMethodPrivate)
        .Method("GetPitch", &VesselSounds::GetPitch)
        .Method("OnSourceEvent", &VesselSounds::OnSourceEvent);
}
} // namespace Game
