#pragma once
// The mixing room's colour groups: sets of renderers that flash in a colour
// when an ingredient is poured (key 1) or a creature is made (key 2).
//
// ColorGroupModule flashes one group on private material copies: each frame
// of a flash the colour property is the start colour plus the flash colour
// weighted by flashCurve, alpha kept, until the curve's end. ColorGroupSet
// owns the modules and forwards a colour to every group of a key; while the
// scene is edited it collects each group's renderers from the children named
// kColorGroupChild under the group's object.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Material;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class ColorGroupModule;
class MaterialAction;
class MaterialInstanceSet;

class ColorApplyClosure : public XentraObject
{
public:
    VelmoEngine::Color colour{};
    ColorGroupModule* module = nullptr;

    void Apply(VelmoEngine::Material* material);
};

class ColorGroupModule : public BehaviourModule
{
public:
    int32_t groupKey = 0;
    XentraString* groupObjectName = nullptr;
    XentraArrayRef<VelmoEngine::Renderer*> renderers;
    VelmoEngine::AnimationCurve* flashCurve = nullptr;
    MaterialInstanceSet* instances = nullptr;
    VelmoEngine::Color startColour{};
    VelmoEngine::Color flashColour{};
    int32_t propertyId = 0;
    float flashTime = -1.0f;
    float flashEnd = 0.0f;
    // One closure and its action, made at set-up and reused every frame.
    ColorApplyClosure* closure = nullptr;
    MaterialAction* applyAction = nullptr;

    void OnAttachHook() override;
    void OnUpdateHook() override { UpdateFlash(); }
    void OnTeardownHook() override { ReleaseMaterials(); }

    void Setup();
    void SetColor(VelmoEngine::Color c);
    void UpdateFlash();
    void ReleaseMaterials();
    bool isSetUp = false;
};

class ColorGroupSet : public ModularBehaviour
{
public:
    XentraArrayRef<ColorGroupModule*> groups;

    void OnInitHook() override { CollectGroups(); }
    void CollectGroups();
    void SetGroupColor(int32_t key, VelmoEngine::Color colour);
};

void RegisterColorGroupClasses(XentraImage* image);
} // namespace Game
