/*
 * Keeps the ingredient list and derives the mask and sequence code from it, so list, mask and code
 * have to change together. A pour goes through PourIngredient, which updates the recipe first,
 * then drives the room's effects, and raises the event last. AddIngredient alone changes the
 * recipe without touching the room, while Clear also reaches the room. The registration at the end
 * exposes the types to the runtime by name.
 */
#include "Managed/Game/MixingRoom/MixRecipe.h"

#include <cmath>
#include <string>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/MixingRoom/BubbleQueue.h"
#include "Managed/Game/MixingRoom/ColorGroups.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
void IngredientHandler::Invoke(int32_t flag)
{
    // The runtime call takes the address of each argument; flag is a by-value parameter, so its
    // address stays valid for the whole call.
    void* args[] = {&flag};
    InvokeDelegateOrRaise(this, args);
}

void MixRecipe::Ctor() { Ingredients = NewList<int32_t>(); }

MixRecipe* MixRecipe::New()
{
    MixRecipe* recipe = xentra_new<MixRecipe>();
    if (!recipe)
        xentra_raise_out_of_memory();
    // Ctor creates the ingredient list, so it has to run before the recipe is used.
    recipe->Ctor();
    return recipe;
}

// Subtracting one clears the lowest set bit and sets those below it, so the AND is zero only for a
// single bit: 4 & 3 is 0, but 6 & 5 is 4 and 6 is refused. The sign test comes first and also
// rejects zero.
bool MixRecipe::IsKind(int32_t flag) { return flag > 0 && (flag & (flag - 1)) == 0 && (flag & ~Mix::kAllKinds) == 0; }

int32_t MixRecipe::KindIndex(int32_t flag)
{
    // Single precision, truncated toward zero: a single-bit flag gives its
    // bit index. A flag without a bit has no logarithm (minus infinity for
    // 0, NaN below): it converts as the runtime converts, never undefined.
    return VelmoEngine::SaturatingToInt32(std::log2(static_cast<float>(flag)));
}

void MixRecipe::AddIngredient(int32_t flag)
{
    // This only logs: the flag is still added below and takes a place in the sequence.
    if (flag <= 0)
        VelmoEngine::Debug::LogError(
            xentra_string_new(("MixRecipe: ingredient flag " + std::to_string(flag) + " has no bit; it counts as no kind").c_str()));
    ListAdd(Ingredients, flag);
    // The sixth ingredient pushes out the oldest, at index 0.
    if (Ingredients.Count() > kMaxIngredients)
        ListRemoveAt(Ingredients, 0);
    // Unsigned, so the base-N number wraps as the 32-bit code it is.
    uint32_t mask = 0, code = 0, weight = 1;
    // Both values are rebuilt from the whole list, because dropping the oldest moves every digit
    // down one place and may remove a kind. Adding 2 to 1,2,2,2,2 leaves five 2s, and the mask
    // goes from 3 to 2. With N kinds, the flags 1,4,2 have digits 0,2,1 and give the code 0 + 2N +
    // N*N.
    for (int32_t i = 0; i < Ingredients.Count(); ++i)
    {
        const int32_t e = Ingredients.At(i);
        mask |= static_cast<uint32_t>(e);
        code += weight * static_cast<uint32_t>(KindIndex(e));
        weight *= static_cast<uint32_t>(Mix::kKindCount);
    }
    Mask = static_cast<int32_t>(mask);
    Code = static_cast<int32_t>(code);
}

void MixRecipe::PourIngredient(IngredientInfo* info)
{
    if (!info)
        return;
    AddIngredient(info->flag);
    MixRoomContent* room = Required(MixRoomView());
    Required(room->bubbleQueue)->ShowIngredient(info->flag);
    // This checks the colour that the next line dereferences directly, so keep the two in this
    // order.
    Required(room->splashEffect)->Play(Required(info->colour));
    Required(room->colorGroups)->SetGroupColor(1, info->colour->colour);
    // The handler is null while nobody listens. Listeners run after the recipe has changed, so
    // they read the new mask and code.
    if (IngredientAdded)
        IngredientAdded->Invoke(info->flag);
}

void MixRecipe::CopyFrom(MixRecipe* other)
{
    Required(other);
    Code = other->Code;
    Mask = other->Mask;
    // Entries are copied into this recipe's own list, so later pours into one don't alter the
    // other. Event subscribers are not copied.
    ListClear(Ingredients);
    for (int32_t i = 0; i < other->Ingredients.Count(); ++i)
        ListAdd(Ingredients, other->Ingredients.At(i));
}

void MixRecipe::Clear(int32_t mode)
{
    Mask = 0;
    Code = 0;
    ListClear(Ingredients);
    Required(Required(MixRoomView())->bubbleQueue)->Drain(mode);
}

XentraString* MixRecipe::ToString()
{
    // One builder, reused by every call.
    static std::string text;
    // Also drops a partial text left by a call that raised midway.
    text.clear();
    text.reserve(38);
    for (int32_t i = 0; i < Ingredients.Count(); ++i)
    {
        if (i > 0)
            text += Mix::kRecipeSeparator;
        // A flag of several bits is named by its highest, as its digit counts
        // it; one without a bit or above the kinds has no name.
        const int32_t index = KindIndex(Ingredients.At(i));
        if (index < 0 || index >= Mix::kKindCount)
            RaiseIndexOutOfRange();
        text += Mix::kKindNames[index];
    }
    return xentra_string_new(text.c_str());
}

float MixRecipe::GetShare(int32_t flag)
{
    int32_t n = 0;
    for (int32_t i = 0; i < Ingredients.Count(); ++i)
        n += Ingredients.At(i) == flag ? 1 : 0;
    // The divisor is a full recipe, not the current count: two matches among three ingredients
    // give 0.4.
    return static_cast<float>(n) / 5.0f;
}

// An empty recipe returns true for every flag, so a caller that needs an ingredient must check the
// count too.
bool MixRecipe::IsAll(int32_t flag)
{
    for (int32_t i = 0; i < Ingredients.Count(); ++i)
        if (Ingredients.At(i) != flag)
            return false;
    return true;
}

void MixRecipe::RecomputeMask()
{
    for (int32_t i = 0; i < Ingredients.Count(); ++i)
        Mask |= Ingredients.At(i);
}

// Repeated flags count once, and an empty array gives 0.
int32_t MixRecipe::CombineFlags(XentraArrayRef<int32_t> flags)
{
    int32_t mask = 0;
    for (uint32_t i = 0; i < flags.Length(); ++i)
        mask |= flags.At(static_cast<int32_t>(i));
    return mask;
}

void MixRecipe::add_IngredientAdded(IngredientHandler* handler) { VelmoEngineInternal::ChangeEventAtomically(IngredientAdded, handler, true); }

void MixRecipe::remove_IngredientAdded(IngredientHandler* handler) { VelmoEngineInternal::ChangeEventAtomically(IngredientAdded, handler, false); }

void RegisterMixRecipeClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<IngredientHandler, XentraMulticastDelegate>(image, "", "IngredientHandler", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &IngredientHandler::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<IngredientColour, XentraObject>(image, "", "IngredientColour", serializable)
        .Field("mask", &IngredientColour::mask)
        .Field("colour", &IngredientColour::colour);
    XentraClassBuilder<IngredientInfo, XentraObject>(image, "", "IngredientInfo", serializable)
        .Field("flag", &IngredientInfo::flag)
        .Field("colour", &IngredientInfo::colour);
    // The quoted names are what the runtime sees, so renaming a C++ member leaves them unchanged.
    // The event field is marked private and not serialized here, although it is public in C++.
    XentraClassBuilder<MixRecipe, XentraObject>(image, "", "MixRecipe", serializable)
        .Field("IngredientAdded", &MixRecipe::IngredientAdded, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("Code", &MixRecipe::Code)
        .Field("Ingredients", &MixRecipe::Ingredients)
        .Field("Mask", &MixRecipe::Mask)
        .Constructor(&MixRecipe::Ctor)
        .Method("AddIngredient", &MixRecipe::AddIngredient)
        .Method("PourIngredient", &MixRecipe::PourIngredient)
        .Method("CopyFrom", &MixRecipe::CopyFrom)
        .Method("Clear", &MixRecipe::Clear)
        .Method("ToString", &MixRecipe::ToString, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetShare", &MixRecipe::GetShare)
        .Method("IsAll", &MixRecipe::IsAll)
        .Method("RecomputeMask", &MixRecipe::RecomputeMask)
        .Method("CombineFlags", &MixRecipe::CombineFlags, kXentraMethodPublic | kXentraMethodStatic)
        .Method("get_Code", &MixRecipe::get_Code)
        .Method("set_Code", &MixRecipe::set_Code)
        .Method("get_Mask", &MixRecipe::get_Mask)
        .Method("set_Mask", &MixRecipe::set_Mask)
        .Method("add_IngredientAdded", &MixRecipe::add_IngredientAdded)
        .Method("remove_IngredientAdded", &MixRecipe::remove_IngredientAdded);
}
} // namespace Game
