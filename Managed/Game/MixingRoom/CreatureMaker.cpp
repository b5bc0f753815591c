/*
 * Works through queued recipes one at a time: it composes a look from the maker's settings, pushes
 * it through the creature's skin, shape and pose modules, and sets off the room's effects and
 * counters. CacheReferences must have run first, since it supplies the creature, the rule and
 * trait lists and the masks. ProcessNext is the full path; ApplyRecipe and PreviewRecipe reuse
 * parts of it without counting or reporting. One seeded generator is handed from step to step, so
 * the order of the draws is part of the result. RoomLight and RoomMaterialColour at the end carry
 * out the colour flash.
 */
#include "Managed/Game/MixingRoom/CreatureMaker.h"

#include <cmath>
#include <string>
#include <vector>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/MixingRoom/BalloonPool.h"
#include "Managed/Game/MixingRoom/ColorGroups.h"
#include "Managed/Game/MixingRoom/CreatureAnimatorModule.h"
#include "Managed/Game/MixingRoom/CreatureLook.h"
#include "Managed/Game/MixingRoom/CreatureSkin.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/Game/MixingRoom/MixCreature.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/RoomGuide.h"
#include "Managed/Game/MixingRoom/MixingVessel.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/Game/MixingRoom/RoomModules.h"
#include "Managed/Game/MixingRoom/ValueSource.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The machine's spin and shake when a creature is made, and the vessel's.
constexpr float kRoomSpin = 1.0f;
constexpr float kRoomShake = 0.25f;
constexpr float kVesselSpin = 0.5f;
// Applied to each channel of the flash colour, so 0.4 becomes 1.0 and brighter channels go above
// 1.
constexpr float kLightBoost = 2.5f;
constexpr int32_t kSkinMaterialGroup = 3;
// Used when a look's shape set mask selects none of the known flags.
constexpr int32_t kDefaultShapeSet = 1;
constexpr int32_t kRecipeCollectible = 3;
constexpr int32_t kCompleteCollectible = 4;
constexpr int32_t kCountCollectible = 5;
} // namespace

bool BaseLookRule::Matches(MixRecipe* recipe)
{
    Required(recipe);
    // A missing flag list counts as empty, so such a rule matches only a recipe without
    // ingredients.
    const int32_t n = flags ? flags.Count() : 0;
    if (recipe->Count() != n)
        return false;
    if (ordered)
    {
        for (int32_t i = 0; i < n; ++i)
            if (recipe->Ingredients.At(i) != flags.At(i))
                return false;
        return true;
    }
    // Each flag may be used up once. Flags 1, 1, 2 against ingredients 1, 2, 2: the 1 takes slot
    // 0, the first 2 takes slot 2, and the second 2 finds nothing left, so the rule fails. As the
    // counts are equal, matching every ingredient also uses up every flag.
    std::vector<bool> used(static_cast<size_t>(n), false);
    for (int32_t i = 0; i < n; ++i)
    {
        bool matched = false;
        for (int32_t k = 0; k < n && !matched; ++k)
            if (!used[static_cast<size_t>(k)] && flags.At(k) == recipe->Ingredients.At(i))
                used[static_cast<size_t>(k)] = matched = true;
        if (!matched)
            return false;
    }
    return true;
}

VelmoEngine::Texture* PatternLibrary::TextureAt(int32_t index)
{
    if (!entries)
        RaiseNullReference();
    // The sign is tested first, because a negative index cast to unsigned would turn into a huge
    // one.
    if (index < 0 || static_cast<uint32_t>(index) >= entries.Length())
        RaiseIndexOutOfRange();
    return Required(entries.At(index))->texture;
}

void CreatureMaker::Ctor()
{
    // The blank look and recipe give ReapplyCurrentLook and CopyFrom an object to work on before
    // the first creature is made.
    currentLook = CreatureLook::New();
    lastRecipe = MixRecipe::New();
    queue = NewList<MixRecipe*>();
}

void CreatureMaker::CacheReferences()
{
    MixRoomContent* room = Required(MixRoomView());
    creature = room->creature;
    colorGroups = room->colorGroups;
    // The running count continues from the stored one; CountCreature writes it back after each
    // step.
    creaturesMade = Required(CollectionStore::Instance)->get_CreaturesMade();
    traits = Required(settings)->traits;
    baseRules = settings->baseRules;
    requiredMask = Mix::kRequiredKinds;
    // Together 7: one of the kinds 1, 2 or 4 is enough for the test in CountCollectibles.
    anyOfMask = 1 | 2 | 4;
}

void CreatureMaker::MakeFromRecipeSource(XentraListRef<int32_t> flags)
{
    MixRecipe* recipe = MixRecipe::New();
    if (!flags)
        RaiseNullReference();
    for (int32_t i = 0; i < flags.Count(); ++i)
        recipe->AddIngredient(flags.At(i));
    // ProcessNext takes the head of the queue. If older recipes are waiting, this call makes the
    // oldest of them and the new one stays queued.
    Enqueue(recipe);
    ProcessNext();
}

void CreatureMaker::Enqueue(MixRecipe* recipe) { ListAdd(queue, Required(recipe)); }

float CreatureMaker::GetMaskShare(MixRecipe* recipe, int32_t mask)
{
    Required(recipe);
    float share = 0.0f;
    // Walks the kinds bit by bit: mask 5 adds the shares of flags 1 and 4. Bits from kKindCount
    // upwards are ignored, and mask 0 gives 0.
    for (int32_t k = 0; k < Mix::kKindCount; ++k)
        if ((mask & (1 << k)) != 0)
            share += recipe->GetShare(1 << k);
    return share;
}

// Composes a new look on each call and changes no member, so previews can use it freely.
CreatureLook* CreatureMaker::BuildLook(MixRecipe* recipe) { return ComposeLook(Required(settings)->defaultEntry, baseRules, traits, recipe); }

CreatureLook* CreatureMaker::ComposeLook(TraitEntry* defaultEntry, XentraListRef<BaseLookRule*> rules, XentraListRef<TraitEntry*> entries,
                                         MixRecipe* recipe)
{
    Required(recipe);
    // Everything is blended into a new look, which keeps the authored entries unchanged.
    CreatureLook* look = CreatureLook::New();
    look->Blend(Required(defaultEntry)->look, 0.0f);
    for (int32_t i = 0; rules && i < rules.Count(); ++i)
    {
        BaseLookRule* rule = Required(rules.At(i));
        if (rule->Matches(recipe))
        {
            // The first match ends the search, so the order of the rules is their priority, and no
            // trait is blended on top.
            look->Blend(rule->look, 1.0f);
            return look;
        }
    }
    for (int32_t i = 0; entries && i < entries.Count(); ++i)
    {
        TraitEntry* entry = Required(entries.At(i));
        // True when the recipe holds every kind in the entry's mask. For mask 5, a recipe mask of
        // 7 leaves 0 and the entry is blended; a recipe mask of 3 leaves 4 and it is skipped. Mask
        // 0 passes for any recipe, with share 0. Entries later in the list override earlier ones
        // where both set a value.
        if ((entry->mask & ~recipe->Mask) == 0)
            look->Blend(entry->look, GetMaskShare(recipe, entry->mask));
    }
    return look;
}

void CreatureMaker::ProcessNext()
{
    // With an empty queue, a recipe still held in currentRecipe is made; if there is none, the
    // call does nothing.
    if (queue.Count() > 0)
    {
        currentRecipe = queue.At(0);
        ListRemoveAt(queue, 0);
    }
    if (!currentRecipe)
        return;
    currentLook = BuildLook(currentRecipe);
    LevelRecord* level = LevelLoader::GetCurrentLevel();
    // Without a current level the event carries an empty name. Both strings are locals so that the
    // c_str pointers stay valid during the call below.
    const std::string levelName = Object::op_Implicit(level) ? Utf8(level->get_name()) : std::string();
    const std::string text = Utf8(currentRecipe->ToString());
    AnalyticsTrackEvent(Mix::kCreatureMadeEvent, {Mix::kLevelKey, levelName.c_str(), Mix::kRecipeKey, text.c_str()});
    CountCollectibles(currentRecipe);
    // Copied into the existing object before the room is told, so code that asks for the last
    // recipe in OnCreatureMade gets this one. At that point currentLook is set, but the creature
    // has not been changed yet.
    lastRecipe->CopyFrom(currentRecipe);
    Required(MixRoomView())->OnCreatureMade(this);
    ApplyLook(currentLook, currentRecipe->Code, true);
    // Cleared after its last use; otherwise the next call with an empty queue would make the same
    // creature again.
    currentRecipe = nullptr;
    ReactInRoom();
    CountCreature();
}

void CreatureMaker::CountCollectibles(MixRecipe* recipe)
{
    // Needs a full recipe made of kind 16 alone.
    if (recipe->Count() == MixRecipe::kMaxIngredients && recipe->IsAll(16))
        CollectibleMarkFound(kRecipeCollectible);
    // Needs at least 4 ingredients, with every required kind among them and at least one kind from
    // anyOfMask. The two tests are independent of each other.
    if (recipe->Count() >= 4 && (recipe->Mask & requiredMask) == requiredMask && (recipe->Mask & anyOfMask) != 0)
        CollectibleMarkFound(kCompleteCollectible);
}

void CreatureMaker::ReactInRoom()
{
    MixRoomContent* room = Required(MixRoomView());
    Required(room->spinModule)->Spin(kRoomSpin);
    Required(room->shakeModule)->Shake(kRoomShake);
    MixingVessel* vessel = Required(room->mixingVessel);
    VelmoEngine::Rigidbody* body = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(vessel));
    // Added to the present spin, so creatures made in quick succession turn the vessel faster.
    Required(body)->set_angularVelocity(body->get_angularVelocity() + Transform::Of(vessel)->get_forward() * kVesselSpin);
    // In guide state 0 the camera shake is halved: 0.075, 7.5 and 0.125 in place of 0.15, 15 and
    // 0.25.
    const float s = RoomGuideState(room->roomGuide) != 0 ? 1.0f : 0.5f;
    // The class test must come before the cast, because the view controller need not be a
    // CameraRig; another kind simply gets no shake.
    if (Object::op_Implicit(room->viewController) && xentra_object_isinst(room->viewController, XentraClassBinding<CameraRig>::klass))
        static_cast<CameraRig*>(room->viewController)->StartShake(0.15f * s, 15.0f * s, 0.25f * s);
}

void CreatureMaker::CountCreature()
{
    // A count of 19 is raised to 20 and stored; the collectible is marked from the following call
    // on, and the count stays at 20.
    if (creaturesMade >= kCountedCreatures)
    {
        CollectibleMarkFound(kCountCollectible);
        return;
    }
    creaturesMade += 1;
    Required(CollectionStore::Instance)->set_CreaturesMade(creaturesMade);
}

void CreatureMaker::ApplySkin(CreatureLook* look, SeededRandom* random, int32_t* index)
{
    // When the layer is not set, the skin's present index is applied again and handed back, so the
    // caller still has a palette cell for the room's flash.
    CreatureSkinModule* skin = Required(Required(creature)->skin);
    SkinLayer* layer = Required(Required(look)->skin);
    if (Object::op_Implicit(layer->skinMaterial))
        skin->ReplaceGroupMaterial(layer->skinMaterial, kSkinMaterialGroup);
    *index = layer->set ? VelmoEngine::Mathf::RoundToInt(ValueSource::Evaluate(layer->skinIndex, random, layer->weight)) : skin->skinIndex;
    skin->SetSkinIndex(*index);
    // A look without a pattern leaves the skin's pattern as it is; clearing it takes entry 0 of
    // the library.
    if (Object::op_Implicit(layer->pattern))
    {
        VelmoEngine::Texture* chosen = layer->pattern;
        // Comparing with entry 1 means the library needs at least two entries as soon as a look
        // names a pattern.
        if (Object::op_Equality(layer->pattern, Required(patterns)->TextureAt(1)))
        {
            const double g = random->NextDouble();
            const int32_t n = static_cast<int32_t>(patterns->entries.Length());
            // Skips the two special entries. With n = 6, a draw of 0.5 gives 0.5 * 4 + 2 = 4, and
            // draws below 1 cover 2 to 5. There must be at least three entries, since with two the
            // index would be 2 and TextureAt raises.
            chosen = patterns->TextureAt(static_cast<int32_t>(g * (n - 2)) + 2);
        }
        else if (Object::op_Equality(layer->pattern, patterns->TextureAt(0)))
            chosen = nullptr;
        skin->SetPattern(chosen);
    }
    // One slot per known flag, and the loop adds each flag at most once, so the array cannot
    // overflow.
    int32_t candidates[sizeof Mix::kShapeSetFlags / sizeof Mix::kShapeSetFlags[0]];
    int32_t count = 0;
    for (int32_t flag : Mix::kShapeSetFlags)
        if ((layer->shapeSetMask & flag) != 0)
            candidates[count++] = flag;
    int32_t shapeSet = kDefaultShapeSet;
    // A number is drawn only when there is a choice list, so looks without shape sets leave the
    // generator where it was for the shape layer. With 3 candidates, a draw of 0.7 gives 2.1 and
    // picks the one at index 2.
    if (count > 0)
    {
        const double g = random->NextDouble();
        shapeSet = candidates[static_cast<int32_t>(std::floor(g * count))];
    }
    skin->SelectShapeSet(shapeSet);
    skin->SelectAccessories(layer->accessoryMask);
}

void CreatureMaker::ApplyLook(CreatureLook* look, int32_t seed, bool withRoomColour)
{
    Required(look);
    MixCreature* c = Required(creature);
    SeededRandom* random = SeededRandom::New(seed);
    CreaturePoseModule* pose = Required(c->pose);
    // PreviewRecipe later compares this seed with a recipe's code to tell whether the creature
    // already comes from that recipe.
    pose->seed = seed;
    // Runs even when the new look sets no pose, and has to come before ApplyPoseLayer, whose
    // offsets it would otherwise reset.
    pose->ResetOffsets();
    int32_t skinIndex = 0;
    // Skin and shape share one generator. Swapping these two calls would change which numbers each
    // receives, and with them the creature that a given code produces.
    ApplySkin(look, random, &skinIndex);
    Required(c->shape)->ApplyShapeLayer(look->shape, random);
    if (Required(look->pose)->set)
        pose->ApplyPoseLayer(look->pose);
    if (withRoomColour)
        FlashRoom(skinIndex);
}

void CreatureMaker::FlashRoom(int32_t skinIndex)
{
    MixRoomContent* room = Required(MixRoomView());
    PaletteCell* cell = Required(Required(room->palette)->GetCell(skinIndex));
    // A palette cell without colours raises instead of flashing an undefined colour.
    if (!cell->colours || cell->colours.Length() == 0)
        RaiseIndexOutOfRange();
    const Color c = cell->colours.At(0);
    // Alpha is forced to 0 for the colour group, the light and the material alike; the boost below
    // leaves it at 0.
    const Color flat{c.r, c.g, c.b, 0.0f};
    Required(colorGroups)->SetGroupColor(2, flat);
    Required(SingletonGetInstance<RoomLight>())->Flash(Color{flat.r * kLightBoost, flat.g * kLightBoost, flat.b * kLightBoost, flat.a * kLightBoost});
    RoomMaterialColour* setter = Required(room->materialColour);
    // SetColor only records the colour in the entries with this key; the materials change in
    // Apply.
    setter->SetColor(VelmoEngine::Shader::PropertyToID(xentra_string_new(Mix::kRoomColourProperty)), Mix::kRoomColourKey, flat);
    setter->Apply();
}

void CreatureMaker::PreviewRecipe(MixRecipe* recipe)
{
    // Plays a reaction only: the creature's skin, currentLook and lastRecipe stay as they are.
    CreatureLook* look = BuildLook(recipe);
    SeededRandom* random = SeededRandom::New(recipe->Code);
    MixCreature* c = Required(creature);
    // The recipe matches the one the creature was last seeded with. The mood goes into the look
    // composed above, so no authored look is altered.
    if (recipe->Code == Required(c->pose)->seed)
        look->reaction->moodKey = 3;
    Required(c->animation)->PlayRecipeReaction(look->reaction, random);
}

void CreatureMaker::ApplyRecipe(MixRecipe* recipe)
{
    // Bypasses the queue, the counters and the room's effects. currentLook is not updated, so
    // ReapplyCurrentLook still returns to the look set by ProcessNext.
    CreatureLook* look = BuildLook(recipe);
    ApplyLook(look, recipe->Code, false);
    lastRecipe->CopyFrom(recipe);
}

// The seed is -1, not the recipe's code, so random choices may differ from those of the first
// application, and PreviewRecipe then compares codes with -1.
void CreatureMaker::ReapplyCurrentLook() { ApplyLook(currentLook, -1, true); }

void RoomLight::Awake()
{
    // Registers the instance through which FlashRoom finds the light. A missing renderer is
    // tolerated here, but Flash requires one.
    SetInstance();
    if (Object::op_Implicit(lightRenderer))
        lightRenderer->set_enabled(false);
}

void RoomLight::Update()
{
    // While idle the renderer is left alone; it is switched off once, in the frame in which the
    // time runs out.
    if (timeLeft <= 0.0f)
        return;
    timeLeft -= VelmoEngine::Time::get_deltaTime();
    if (timeLeft <= 0.0f)
        Required(lightRenderer)->set_enabled(false);
}

void RoomLight::Flash(Color colour)
{
    VelmoEngine::Renderer* r = Required(lightRenderer);
    r->set_enabled(true);
    r->get_material()->SetColor(xentra_string_new(Mix::kColorProperty), colour);
    // Replaces the time left, so a second flash restarts the countdown instead of extending it.
    // The duration comes from the engine's random source, which leaves the creature's seeded draws
    // untouched.
    timeLeft = VelmoEngine::Random::Range(minDuration, maxDuration);
}

void RoomMaterialColour::SetColor(int32_t propertyId, int32_t colourKey, Color colour)
{
    for (uint32_t i = 0; entries && i < entries.Length(); ++i)
    {
        RoomColourEntry* entry = Required(entries.At(static_cast<int32_t>(i)));
        // The search goes on after a hit, so several materials can share one key.
        if (entry->colourKey != colourKey)
            continue;
        entry->propertyId = propertyId;
        entry->colour = colour;
    }
}

void RoomMaterialColour::Apply()
{
    for (uint32_t i = 0; entries && i < entries.Length(); ++i)
    {
        RoomColourEntry* entry = Required(entries.At(static_cast<int32_t>(i)));
        // An entry that has never been given a colour still has property -1 and is skipped, so its
        // material keeps its own colour and may even be missing.
        if (entry->propertyId != -1)
            Required(entry->material)->SetColorID(entry->propertyId, entry->colour);
    }
}

void RegisterCreatureMakerClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks fields that are filled at run time, by Ctor, CacheReferences or later calls, and are
    // not serialized. The settings and patterns fields go without it.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<TraitEntry, XentraObject>(image, "", "TraitEntry", serializable)
        .Field("mask", &TraitEntry::mask)
        .Field("look", &TraitEntry::look);
    XentraClassBuilder<BaseLookRule, XentraObject>(image, "", "BaseLookRule", serializable)
        .Field("look", &BaseLookRule::look)
        .Field("flags", &BaseLookRule::flags)
        .Field("ordered", &BaseLookRule::ordered)
        .Method("Matches", &BaseLookRule::Matches);
    XentraClassBuilder<MakerSettings, VelmoEngine::ScriptableObject>(image, "", "MakerSettings")
        .Field("traits", &MakerSettings::traits)
        .Field("defaultEntry", &MakerSettings::defaultEntry)
        .Field("baseRules", &MakerSettings::baseRules);
    XentraClassBuilder<PatternEntry, XentraObject>(image, "", "PatternEntry", serializable).Field("texture", &PatternEntry::texture);
    XentraClassBuilder<PatternLibrary, XentraObject>(image, "", "PatternLibrary", serializable).Field("entries", &PatternLibrary::entries);
    using T = CreatureMaker;
    XentraClassBuilder<T, ModularBehaviour>(image, "", "CreatureMaker")
        .Field("creature", &T::creature, runtime)
        .Field("colorGroups", &T::colorGroups, runtime)
        .Field("settings", &T::settings)
        .Field("patterns", &T::patterns)
        .Field("traits", &T::traits, runtime)
        .Field("baseRules", &T::baseRules, runtime)
        .Field("currentLook", &T::currentLook, runtime)
        .Field("currentRecipe", &T::currentRecipe, runtime)
        .Field("lastRecipe", &T::lastRecipe, runtime)
        .Field("creaturesMade", &T::creaturesMade, runtime)
        .Field("queue", &T::queue, runtime)
        .Field("requiredMask", &T::requiredMask, runtime)
        .Field("anyOfMask", &T::anyOfMask, runtime)
        .Constructor(&T::Ctor)
        .Method("OnBeginHook", &T::OnBeginHook, slot)
        .Method("CacheReferences", &T::CacheReferences)
        .Method("MakeFromRecipeSource", &T::MakeFromRecipeSource)
        .Method("Enqueue", &T::Enqueue)
        .Method("ProcessNext", &T::ProcessNext)
        .Method("BuildLook", &T::BuildLook)
        .Method("ApplyLook", &T::ApplyLook)
        .Method("PreviewRecipe", &T::PreviewRecipe)
        .Method("ApplyRecipe", &T::ApplyRecipe)
        .Method("ReapplyCurrentLook", &T::ReapplyCurrentLook)
        .Method("get_LastRecipe", &T::get_LastRecipe)
        .Method("get_QueueCount", &T::get_QueueCount)
        .Method("GetMaskShare", &T::GetMaskShare);
    // The singleton base is registered first because RoomLight names it as its parent.
    Singleton<RoomLight>::RegisterClass(image, "Singleton`1<RoomLight>");
    XentraClassBuilder<RoomLight, Singleton<RoomLight> >(image, "", "RoomLight")
        .Field("lightRenderer", &RoomLight::lightRenderer)
        .Field("minDuration", &RoomLight::minDuration)
        .Field("maxDuration", &RoomLight::maxDuration)
        .Field("timeLeft", &RoomLight::timeLeft, runtime)
        .Method("Awake", &RoomLight::Awake, kXentraMethodPrivate)
        .Method("Update", &RoomLight::Update, kXentraMethodPrivate)
        .Method("Flash", &RoomLight::Flash);
    XentraClassBuilder<RoomColourEntry, XentraObject>(image, "", "RoomColourEntry", serializable)
        .Field("colourKey", &RoomColourEntry::colourKey)
        .Field("material", &RoomColourEntry::material)
        .Field("propertyId", &RoomColourEntry::propertyId, runtime)
        .Field("colour", &RoomColourEntry::colour, runtime);
    XentraClassBuilder<RoomMaterialColour, VelmoEngine::MonoBehaviour>(image, "", "RoomMaterialColour")
        .Field("entries", &RoomMaterialColour::entries)
        .Method("SetColor", &RoomMaterialColour::SetColor)
        .Method("Apply", &RoomMaterialColour::Apply);
}
} // namespace Game
