#pragma once
// Small classes of the toy room. ContentEventRelay forwards an event to
// the room's music mix (whose handler does nothing with it);
// SlimeRoomSettingsAsset holds settings only; FalseFlags answers false to
// both its queries. IndexIndicator shows the mechanism's stop on a row of
// lamps: the current stop's lamp lit, blinking (dark half first, 0.2 s a
// period) and the indicator bobbing while the mechanism travels.
// InertModularBehaviour is a modular behaviour that does nothing.

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Material;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class LevelLinkBehaviour;
class ToyRoomMusicMix;

class ContentEventRelay : public VelmoEngine::MonoBehaviour
{
public:
    ToyRoomMusicMix* content = nullptr;

    void Setup();
    void Forward(XentraObject* value);
};

class SlimeRoomSettingsAsset : public VelmoEngine::ScriptableObject
{
};

class FalseFlags : public VelmoEngine::MonoBehaviour
{
public:
    bool GetFlagA() { return false; }
    bool GetFlagB() { return false; }
};

class IndicatorLamp : public XentraObject
{
public:
    VelmoEngine::Renderer* lampRenderer = nullptr;

    static IndicatorLamp* New(VelmoEngine::Transform* lamp);
};

class IndexIndicator : public ModularBehaviour
{
public:
    VelmoEngine::Transform* lampRow = nullptr;
    LevelLinkBehaviour* indexSource = nullptr;
    VelmoEngine::Transform* indicatorBody = nullptr;
    XentraArrayRef<IndicatorLamp*> lamps;
    VelmoEngine::Material* litMaterial = nullptr;
    VelmoEngine::Material* darkMaterial = nullptr;
    VelmoEngine::AnimationCurve* bobCurve = nullptr;
    VelmoEngine::Vector3 bodyRestPosition = {};
    float bob = 0.0f;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Step();
};

class InertModularBehaviour : public ModularBehaviour
{
public:
    void OnUpdateHook() override {}
};

void RegisterToyRoomSmallClasses(XentraImage* image);
} // namespace Game
