#pragma once
// Fills a room with many similar props as it starts, and serves the room's
// other behaviours from its pick arrays.
//
// SplinePoolSpawner clones a first prototype at each anchor of its first
// list, a second prototype for each entry of its second list, and a row of
// alternating even and odd clones along a path; the clones share the four
// materials of its material module. Pickers hand out prefabs, sounds,
// styles, numbers and indices round-robin.
//
// PoolElement is what a clone carries: the values the spawner copies into
// it and its two renderers. An element given a path stands on it at its
// parameter each frame, so a scrolled path carries it round; one of the
// second list bobs by its phase.

#include <cstdint>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Material;
class Object;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BezierPath;

class PoolElement : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Renderer* rendererA = nullptr;
    VelmoEngine::Renderer* rendererB = nullptr;
    BezierPath* path = nullptr;
    float bobHeight = 0.0f;
    float bobRate = 1.0f;
    VelmoEngine::Object* reference = nullptr;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    float phase = 0.0f;
    float pathParameter = 0.0f;
    float delay = 0.0f;
    VelmoEngine::Vector3 restPosition{};
    bool initialised = false;

    void Ctor() { bobRate = 1.0f; }
    void Initialise();
    void Refresh();
    void SwitchOn();
    void SwitchOff();
    void Update();
    void SetMaterials(VelmoEngine::Material* material);
};

class PoolAnchor : public XentraObject
{
public:
    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::Vector3 offset{};
    VelmoEngine::Object* reference = nullptr;
    int32_t intValue = 0;
    float floatValue = 0.0f;
};

class PoolSlot : public XentraObject
{
public:
    VelmoEngine::Transform* anchor = nullptr;
    int32_t intValue = 0;
};

class PoolStyle : public XentraObject
{
public:
    VelmoEngine::Color32 tint{255, 255, 255, 255};
    float scale = 1.0f;
    int32_t count = 4;

    void Ctor()
    {
        tint = VelmoEngine::Color32{255, 255, 255, 255};
        scale = 1.0f;
        count = 4;
    }
};

// The module the spawner keeps beside its materials; it holds nothing.
class PoolModule : public BehaviourModule
{
};

class PoolMaterials : public BehaviourModule
{
public:
    VelmoEngine::Material* firstMaterial = nullptr;
    VelmoEngine::Material* secondMaterial = nullptr;
    VelmoEngine::Material* evenMaterial = nullptr;
    VelmoEngine::Material* oddMaterial = nullptr;
};

class SplinePoolSpawner : public ModularBehaviour
{
public:
    static constexpr int32_t kShuffledCount = 9;

    PoolElement* firstPrototype = nullptr;
    PoolElement* secondPrototype = nullptr;
    PoolElement* evenPrototype = nullptr;
    PoolElement* oddPrototype = nullptr;
    XentraArrayRef<PoolAnchor*> firstAnchors;
    XentraArrayRef<PoolSlot*> secondAnchors;
    BezierPath* spline = nullptr;
    int32_t splineCount = 8;
    XentraArrayRef<PoolElement*> spawned;
    XentraArrayRef<PoolElement*> firstClones;
    XentraArrayRef<PoolElement*> secondClones;
    PoolModule* module = nullptr;
    PoolMaterials* materials = nullptr;
    float phaseStep = 0.2f;
    float secondStep = 0.2f;
    XentraArrayRef<VelmoEngine::Object*> picksA;
    int32_t indexA = 0;
    XentraArrayRef<VelmoEngine::Object*> picksB;
    int32_t indexB = 0;
    XentraArrayRef<VelmoEngine::Object*> picksC;
    int32_t indexC = 0;
    XentraArrayRef<VelmoEngine::Object*> picksD;
    int32_t indexD = 0;
    XentraArrayRef<PoolStyle*> picksE;
    int32_t indexE = 0;
    XentraArrayRef<float> picksF;
    int32_t indexF = 0;
    XentraArrayRef<VelmoEngine::Object*> indexedPicks;
    XentraArrayRef<int32_t> intPicks;
    int32_t intIndex = 0;
    XentraArrayRef<int32_t> shuffled;
    int32_t shuffledIndex = 0;

    void Ctor();
    void OnBeginHook() override;
    void Build();
    void RefreshAll();
    void SetAnchorClonesState(bool on);
    VelmoEngine::Object* NextA() { return Next(picksA, indexA); }
    VelmoEngine::Object* NextB() { return Next(picksB, indexB); }
    VelmoEngine::Object* NextC() { return Next(picksC, indexC); }
    VelmoEngine::Object* NextD() { return Next(picksD, indexD); }
    PoolStyle* NextE() { return Next(picksE, indexE); }
    float NextF() { return Next(picksF, indexF); }
    int32_t NextInt() { return Next(intPicks, intIndex); }
    int32_t NextShuffled() { return Next(shuffled, shuffledIndex); }
    VelmoEngine::Object* PickByIndex(int32_t i);

private:
    PoolElement* Clone(PoolElement* prototype, VelmoEngine::Vector3 position, const char* name, int32_t i);

    // The element at the index; the index moves on, wrapping. An empty (or
    // missing) array raises the index error.
    template<class T>
    static T Next(XentraArrayRef<T> array, int32_t& index)
    {
        const int32_t length = static_cast<int32_t>(array.Length());
        if (length == 0)
            RaiseIndexOutOfRange();
        T value = array.At(index);
        index = (index + 1) % length;
        return value;
    }
};

void RegisterSplinePoolSpawnerClasses(XentraImage* image);
} // namespace Game
