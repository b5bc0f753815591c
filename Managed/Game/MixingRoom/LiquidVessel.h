#pragma once
// LiquidVessel: the base of everything that holds liquid or gas (flasks,
// the pouring bottles, balloons): a fill level in [0, capacity], the
// content's colour blended toward what is poured in, and its recipe.
// Subclasses hear every change through OnAmountChanged and the end of a
// receiving period through OnReceiveEnded.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace Game
{
class IngredientInfo;
class MixRecipe;

class LiquidColour : public XentraObject
{
public:
    int32_t kind = 0;
    XentraObject* source = nullptr;
    VelmoEngine::Color colour{};

    static LiquidColour* New();
    // Moves the colour toward the other's by t × 10 (clamped to 1).
    void BlendToward(LiquidColour* other, float t);
    LiquidColour* Clone();
};

// An object that keeps the ingredient it pours.
class IngredientHolder : public VelmoEngine::MonoBehaviour
{
public:
    IngredientInfo* ingredient = nullptr;
};

class LiquidVessel : public ModularBehaviour
{
public:
    float capacity = 1.0f;
    float initialFill = 0.0f;
    LiquidColour* liquid = nullptr;
    MixRecipe* mix = nullptr;
    int32_t contentState = 0;
    bool isReceiving = false;
    float pendingAmount = 0.0f;
    LiquidColour* pendingSource = nullptr;
    float fillLevel = 0.0f;

    void Ctor();
    void Begin() override;
    virtual void OnReceiveEnded() {}
    virtual void OnAmountChanged(float change) {}

    float Transfer(LiquidColour* from, float change);
    float PourIn(LiquidColour* from, MixRecipe* withMix, float amount);
    float Drain(int32_t state, float amount);
    void QueueTransfer(LiquidColour* from, float amount);
    void StepPendingTransfer();
    void AddIngredient(IngredientInfo* info);
    void AddIngredientFrom(IngredientHolder* holder);
    bool IsEmpty() { return fillLevel <= 0.0f; }
    bool IsFull() { return fillLevel >= capacity; }
    // 0 for a vessel without capacity, which holds nothing.
    float GetFillFraction() { return capacity > 0.0f ? fillLevel / capacity : 0.0f; }
    float get_FillFraction() { return GetFillFraction(); }
    bool get_IsReceiving() { return isReceiving; }
};

void RegisterLiquidVesselClasses(XentraImage* image);
} // namespace Game
