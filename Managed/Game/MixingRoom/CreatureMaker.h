#pragma once
// CreatureMaker: turns the recipes the machine receives into the look of the
// room's creature. A look is built by the first base rule that matches the
// recipe exactly, else by blending the trait looks whose ingredients the
// recipe holds, each by its share; it is applied with a generator seeded by
// the recipe's code, so one recipe always makes the same creature. Making a
// creature also flashes the room in its colour, spins and shakes the room,
// reports it and counts it towards the collectibles.
//
// RoomLight: the room's light, flashed in the made creature's colour for a
// moment. RoomMaterialColour: room materials coloured by key.

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Material;
class Renderer;
class Texture;
} // namespace VelmoEngine

namespace Game
{
class ColorGroupSet;
class CreatureLook;
class MixCreature;
class MixRecipe;
class SeededRandom;

class TraitEntry : public XentraObject
{
public:
    int32_t mask = 0;
    CreatureLook* look = nullptr;
};

class BaseLookRule : public XentraObject
{
public:
    CreatureLook* look = nullptr;
    XentraListRef<int32_t> flags;
    bool ordered = false;

    // The recipe holds exactly the rule's flags: position by position when
    // ordered, else as a multiset.
    bool Matches(MixRecipe* recipe);
};

class MakerSettings : public VelmoEngine::ScriptableObject
{
public:
    XentraListRef<TraitEntry*> traits;
    TraitEntry* defaultEntry = nullptr;
    XentraListRef<BaseLookRule*> baseRules;
};

class PatternEntry : public XentraObject
{
public:
    VelmoEngine::Texture* texture = nullptr;
};

// Entry 0 stands for no pattern, entry 1 for a random one of the rest.
class PatternLibrary : public XentraObject
{
public:
    XentraArrayRef<PatternEntry*> entries;

    VelmoEngine::Texture* TextureAt(int32_t index);
};

class CreatureMaker : public ModularBehaviour
{
public:
    MixCreature* creature = nullptr;
    ColorGroupSet* colorGroups = nullptr;
    MakerSettings* settings = nullptr;
    PatternLibrary* patterns = nullptr;
    XentraListRef<TraitEntry*> traits;
    XentraListRef<BaseLookRule*> baseRules;
    CreatureLook* currentLook = nullptr;
    MixRecipe* currentRecipe = nullptr;
    MixRecipe* lastRecipe = nullptr;
    int32_t creaturesMade = 0;
    XentraListRef<MixRecipe*> queue;
    int32_t requiredMask = 0;
    int32_t anyOfMask = 0;

    static constexpr int32_t kCountedCreatures = 20;

    void Ctor();
    void OnBeginHook() override { CacheReferences(); }
    void CacheReferences();
    void MakeFromRecipeSource(XentraListRef<int32_t> flags);
    void Enqueue(MixRecipe* recipe);
    void ProcessNext();
    CreatureLook* BuildLook(MixRecipe* recipe);
    // The look of a recipe from the settings' parts: the default entry at
    // weight 0, then the first base rule that matches at 1, else every trait
    // the recipe covers at its share.
    static CreatureLook* ComposeLook(TraitEntry* defaultEntry, XentraListRef<BaseLookRule*> rules, XentraListRef<TraitEntry*> entries,
                                     MixRecipe* recipe);
    void ApplyLook(CreatureLook* look, int32_t seed, bool withRoomColour);
    void PreviewRecipe(MixRecipe* recipe);
    void ApplyRecipe(MixRecipe* recipe);
    void ReapplyCurrentLook();
    MixRecipe* get_LastRecipe() { return lastRecipe; }
    int32_t get_QueueCount() { return queue ? queue.Count() : 0; }
    static float GetMaskShare(MixRecipe* recipe, int32_t mask);
    // What a made creature counts: the collectibles its recipe finds, and
    // the creatures made (20 at most, then collectible 5 each time).
    void CountCollectibles(MixRecipe* recipe);
    void CountCreature();

private:
    void ReactInRoom();
    void ApplySkin(CreatureLook* look, SeededRandom* random, int32_t* skinIndex);
    void FlashRoom(int32_t skinIndex);
};

class RoomLight : public Singleton<RoomLight>
{
public:
    VelmoEngine::Renderer* lightRenderer = nullptr;
    float minDuration = 0.25f;
    float maxDuration = 0.5f;
    float timeLeft = 0.0f;

    void Awake();
    void Update();
    void Flash(VelmoEngine::Color colour);
};

class RoomColourEntry : public XentraObject
{
public:
    int32_t colourKey = 0;
    VelmoEngine::Material* material = nullptr;
    int32_t propertyId = -1;
    VelmoEngine::Color colour{};
};

class RoomMaterialColour : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<RoomColourEntry*> entries;

    void SetColor(int32_t propertyId, int32_t colourKey, VelmoEngine::Color colour);
    // Writes each entry's colour into its material.
    void Apply();
};

void RegisterCreatureMakerClasses(XentraImage* image);
} // namespace Game
