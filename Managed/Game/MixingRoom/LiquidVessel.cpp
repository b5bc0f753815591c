/*
 * Keeps a vessel's fill level between zero and its capacity and blends in the colour of what
 * arrives. Pouring, draining and the queued pour all end in Transfer, which moves the level, mixes
 * the colour, tracks the receiving period and then informs the subclass through the hooks. PourIn,
 * Drain and StepPendingTransfer set contentState before that call, so a hook already reads the new
 * state. A queued amount reaches the vessel in small steps, as StepPendingTransfer is called.
 */
#include "Managed/Game/MixingRoom/LiquidVessel.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Color;

namespace
{
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
} // namespace

LiquidColour* LiquidColour::New()
{
    LiquidColour* c = xentra_new<LiquidColour>();
    if (!c)
        xentra_raise_out_of_memory();
    return c;
}

void LiquidColour::BlendToward(LiquidColour* other, float t)
{
    // A t of 0.03 moves the colour 30% of the way, and from 0.1 up the other colour replaces it
    // outright. The lower bound keeps a negative t from pushing the colour away from the other.
    const float f = Clamp(t * 10.0f, 0.0f, 1.0f);
    const Color to = Required(other)->colour;
    colour = Color{colour.r + (to.r - colour.r) * f, colour.g + (to.g - colour.g) * f, colour.b + (to.b - colour.b) * f,
                   colour.a + (to.a - colour.a) * f};
}

LiquidColour* LiquidColour::Clone()
{
    // Just the colour is carried over; kind and source stay as New leaves them.
    LiquidColour* copy = New();
    copy->colour = colour;
    return copy;
}

void LiquidVessel::Ctor()
{
    capacity = 1.0f;
    mix = MixRecipe::New();
}

void LiquidVessel::Begin()
{
    // initialFill is a fraction, not an amount: capacity 2 with initialFill 0.25 starts at 0.5.
    // The level is written directly, so the starting content raises no OnAmountChanged.
    fillLevel = Clamp(capacity * initialFill, 0.0f, capacity);
    ModularBehaviour::Begin();
}

// Returns how far the level really moved, as a positive number in both directions, while
// OnAmountChanged gets the signed request before clamping. With capacity 1 and level 0.9, a change
// of 0.3 ends at 1, returns about 0.1 and reports 0.3 to the hook.
float LiquidVessel::Transfer(LiquidColour* from, float change)
{
    const float old = fillLevel;
    fillLevel = Clamp(old + change, 0.0f, capacity > 0.0f ? capacity : 0.0f);
    if (from)
    {
        isReceiving = true;
        // A vessel without capacity takes no colour (the blend would be 0/0).
        if (capacity > 0.0f)
            Required(liquid)->BlendToward(from, change / capacity);
    }
    // The first change of zero or less after a pour closes the receiving period. The flag is
    // cleared after the hook, which therefore still sees isReceiving as true.
    if (change <= 0.0f)
    {
        if (isReceiving)
            OnReceiveEnded();
        isReceiving = false;
    }
    OnAmountChanged(change);
    return std::fabs(fillLevel - old);
}

float LiquidVessel::PourIn(LiquidColour* from, MixRecipe* withMix, float amount)
{
    // A null withMix leaves the vessel's own recipe as it is.
    if (withMix)
        Required(mix)->CopyFrom(withMix);
    contentState = 0;
    return Transfer(from, amount);
}

float LiquidVessel::Drain(int32_t state, float amount)
{
    contentState = state;
    // Without a source the colour stays as it was, even once the vessel is empty.
    return Transfer(nullptr, -amount);
}

void LiquidVessel::QueueTransfer(LiquidColour* from, float amount)
{
    // The queue never asks for more than fits now: at capacity 1, level 0.7 and 0.2 pending,
    // adding 0.3 gives 0.3, not 0.5. The newest source then colours the whole pending amount.
    const float room = capacity - fillLevel;
    pendingAmount = pendingAmount + amount < room ? pendingAmount + amount : room;
    pendingSource = from;
}

void LiquidVessel::StepPendingTransfer()
{
    if (!(pendingAmount > 0.0f))
        return;
    // Two units per second; the last step takes just the remainder, so pendingAmount ends at
    // exactly zero.
    const float twice = 2.0f * VelmoEngine::Time::get_deltaTime();
    const float step = twice < pendingAmount ? twice : pendingAmount;
    pendingAmount -= step;
    contentState = 0;
    Transfer(pendingSource, step);
}

void LiquidVessel::AddIngredient(IngredientInfo* info) { Required(mix)->PourIngredient(info); }

void LiquidVessel::AddIngredientFrom(IngredientHolder* holder) { AddIngredient(Required(holder)->ingredient); }

void RegisterLiquidVesselClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<LiquidColour, XentraObject>(image, "", "LiquidColour", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("kind", &LiquidColour::kind)
        .Field("source", &LiquidColour::source)
        .Field("colour", &LiquidColour::colour)
        .Method("BlendToward", &LiquidColour::BlendToward)
        .Method("Clone", &LiquidColour::Clone);
    XentraClassBuilder<IngredientHolder, VelmoEngine::MonoBehaviour>(image, "", "IngredientHolder")
        .Field("ingredient", &IngredientHolder::ingredient);
    XentraClassBuilder<LiquidVessel, ModularBehaviour>(image, "", "LiquidVessel")
        .Field("capacity", &LiquidVessel::capacity)
        .Field("initialFill", &LiquidVessel::initialFill)
        .Field("liquid", &LiquidVessel::liquid)
        .Field("mix", &LiquidVessel::mix, runtime)
        .Field("contentState", &LiquidVessel::contentState, runtime)
        .Field("isReceiving", &LiquidVessel::isReceiving, runtime)
        .Field("pendingAmount", &LiquidVessel::pendingAmount, runtime)
        .Field("pendingSource", &LiquidVessel::pendingSource, runtime)
        .Field("fillLevel", &LiquidVessel::fillLevel, runtime)
        .Constructor(&LiquidVessel::Ctor)
        .Method("Begin", &LiquidVessel::Begin, slot)
        .Method("OnReceiveEnded", &LiquidVessel::OnReceiveEnded, slot)
        .Method("OnAmountChanged", &LiquidVessel::OnAmountChanged, slot)
        .Method("Transfer", &LiquidVessel::Transfer)
        .Method("PourIn", &LiquidVessel::PourIn)
        .Method("Drain", &LiquidVessel::Drain)
        .Method("QueueTransfer", &LiquidVessel::QueueTransfer)
        .Method("StepPendingTransfer", &LiquidVessel::StepPendingTransfer)
        .Method("AddIngredient", &LiquidVessel::AddIngredient)
        .Method("AddIngredientFrom", &LiquidVessel::AddIngredientFrom)
        .Method("IsEmpty", &LiquidVessel::IsEmpty)
        .Method("IsFull", &LiquidVessel::IsFull)
        .Method("GetFillFraction", &LiquidVessel::GetFillFraction)
        .Method("get_FillFraction", &LiquidVessel::get_FillFraction)
        .Method("get_IsReceiving", &LiquidVessel::get_IsReceiving);
}
} // namespace Game
