#pragma once
// The creature the child wakes by tapping and then handles. Its work lives
// in its modules, made when it initialises in this order: the bone table,
// the touch module, the animation controller and the material levels.
//
// MaterialLevelModule drives the creature's shader values: one float on
// four materials glides to a target level over a given time (asleep 1,
// awake 0), and two floats on a fifth material follow the values callers
// set every frame (the beat pattern machine's pulse and energy) once the
// creature is awake. EmptyOwnerModule is a module of the same owner with
// nothing of its own.

#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/GenericModules.h"

namespace VelmoEngine
{
class Material;
}

namespace Game
{
class CreatureAnimator;
class CreatureBoneTable;
class CreatureTouchModule;
class MaterialLevelModule;

class GrabbableCreature : public PlainModularBehaviour
{
public:
    CreatureTouchModule* touch = nullptr;
    CreatureAnimator* animator = nullptr;
    MaterialLevelModule* fader = nullptr;
    CreatureBoneTable* bones = nullptr;

    void OnInitHook() override;
    bool IsAwake();
};

class MaterialLevelModule : public OwnerComponentModule<GrabbableCreature>
{
public:
    static constexpr const char* kLevelAProperty = "_PulseLevel";
    static constexpr const char* kLevelBProperty = "_EnergyLevel";
    static constexpr const char* kLevelCProperty = "_SleepLevel";

    VelmoEngine::Material* material1 = nullptr;
    VelmoEngine::Material* material2 = nullptr;
    VelmoEngine::Material* material3 = nullptr;
    VelmoEngine::Material* material4 = nullptr;
    BehaviourModule* subModule1 = nullptr;
    BehaviourModule* subModule2 = nullptr;
    BehaviourModule* subModule3 = nullptr;
    VelmoEngine::Material* material5 = nullptr;
    float baseLevel = 0.5f;
    float fade = 0.0f;
    int32_t propertyIdA = 0;
    int32_t propertyIdB = 0;
    float levelA = 0.0f;
    float levelB = 0.0f;
    int32_t propertyIdC = 0;
    float currentLevel = 1.0f;
    float targetLevel = 1.0f;
    float duration = 0.0f;

    void OnAttachHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTeardownHook() override;
    void SetTarget(float target, float seconds);
    void SetLevels(float pulse, float factor);

private:
    void ApplyFifth();
    void SetLevelC(float value);
};

class EmptyOwnerModule : public OwnerComponentModule<GrabbableCreature>
{
};

// The class first, its module fields once the module classes exist (they
// cache the creature, so they come after it).
void RegisterGrabbableCreatureClasses(XentraImage* image);
void RegisterCreatureModuleClasses(XentraImage* image);
void RegisterGrabbableCreatureFields();
} // namespace Game
