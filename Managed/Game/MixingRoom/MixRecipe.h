#pragma once
// MixRecipe: what has been poured into the mixing machine, the last five
// ingredient flags oldest first, their mask and a code for the sequence.
//
// The code is a base-kKindCount number whose lowest digit is the bit index
// of the oldest ingredient; it seeds the creature's random choices, so one
// sequence always makes one creature. It wraps as a 32-bit integer.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
class IngredientHandler : public XentraMulticastDelegate
{
public:
    void Invoke(int32_t flag);
};

// The colour record of an ingredient: the mask the splash effect matches
// its particle systems with, and the liquid's colour.
class IngredientColour : public XentraObject
{
public:
    int32_t mask = 0;
    VelmoEngine::Color colour{};
};

class IngredientInfo : public XentraObject
{
public:
    int32_t flag = 0;
    IngredientColour* colour = nullptr;
};

class MixRecipe : public XentraObject
{
public:
    static constexpr int32_t kMaxIngredients = 5;

    IngredientHandler* IngredientAdded = nullptr;
    int32_t Code = 0;
    XentraListRef<int32_t> Ingredients;
    int32_t Mask = 0;

    void Ctor();
    static MixRecipe* New();

    void AddIngredient(int32_t flag);
    // Adds the flag, then the room's reactions (bubble, splash, colour
    // group 1) and the event.
    void PourIngredient(IngredientInfo* info);
    void CopyFrom(MixRecipe* other);
    // Empties the recipe and drains the room's bubble row in the mode.
    void Clear(int32_t mode);
    // The kinds' names, oldest first, joined by the recipe separator.
    XentraString* ToString();
    float GetShare(int32_t flag);
    bool IsAll(int32_t flag);
    void RecomputeMask();
    static int32_t CombineFlags(XentraArrayRef<int32_t> flags);
    int32_t get_Code() { return Code; }
    void set_Code(int32_t v) { Code = v; }
    int32_t get_Mask() { return Mask; }
    void set_Mask(int32_t v) { Mask = v; }
    int32_t Count() { return Ingredients.Count(); }
    void add_IngredientAdded(IngredientHandler* handler);
    void remove_IngredientAdded(IngredientHandler* handler);

    // A flag is one of the game's kinds: one bit below 2^kKindCount.
    static bool IsKind(int32_t flag);
    // The bit index of a single-bit flag, as the code and the names count it.
    static int32_t KindIndex(int32_t flag);
};

void RegisterMixRecipeClasses(XentraImage* image);
} // namespace Game
