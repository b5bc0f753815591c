#pragma once
// Small classes with little behaviour of their own.
//
// (The marker behaviour base lives with the helpers: Helpers/MarkerBehaviour.h.)
// LevelSource: what offers a current level (GetLevel); MaterialLevelDriver
// writes that level, scaled, into a float property of its renderer's own
// material every frame (in play only, so editing never touches the shared
// material). ValueRangeAttribute: the inspector's value range of a field.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Material;
}

namespace Game
{
class LevelSource : public XentraObject
{
public:
    virtual float GetLevel() = 0;
};

// The level a source answers (LevelOf reads it every frame). Classes beyond
// the game's own can register a typed call beside their registration
// (SetLevelSourceCall<T>()), which LevelOf calls directly: the reflected
// call boxes its answer, a managed allocation on every read. The call is
// kept against the class's binding and found by the class that declares
// the getter, so a subclass overriding it without a call of its own goes
// through reflection.
using LevelSourceCall = float (*)(XentraObject* source);
void SetLevelSourceCall(XentraClass* const* sourceClass, LevelSourceCall call);
LevelSourceCall LevelSourceCallOf(const XentraClass* declaringClass);

template<class T>
void SetLevelSourceCall()
{
    SetLevelSourceCall(&XentraClassBinding<T>::klass, [](XentraObject* source) { return static_cast<T*>(source)->GetLevel(); });
}

class MaterialLevelDriver : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::MonoBehaviour* levelSource = nullptr;
    XentraString* propertyName = nullptr;
    float multiplier = 1.0f;
    VelmoEngine::Material* material = nullptr;
    int32_t propertyId = 0;

    void Ctor();
    void Setup();
    void Apply();
};

class EditorSizeMarker : public VelmoEngine::MonoBehaviour
{
public:
    float size = 5.0f;

    void Ctor() { size = 5.0f; }
    void DisableInPlay();
};

class PlaceholderBehaviour : public VelmoEngine::MonoBehaviour
{
public:
    bool flag = false;

    bool get_Flag() { return flag; }
};

class PlainDataAsset : public VelmoEngine::ScriptableObject
{
};

class PlainRecord : public XentraObject
{
};

class ValueRangeAttribute : public ::InspectorFieldAttribute
{
public:
    VelmoEngine::Vector2 range{};
    bool isFloat = false;

    void ConstructInt(int32_t minimum, int32_t maximum)
    {
        range = VelmoEngine::Vector2{static_cast<float>(minimum), static_cast<float>(maximum)};
        isFloat = false;
    }
    void ConstructFloat(float minimum, float maximum)
    {
        range = VelmoEngine::Vector2{minimum, maximum};
        isFloat = true;
    }
};

// The level of a LevelSource component (by its managed method).
float LevelOf(VelmoEngine::MonoBehaviour* source);

// Inspector attributes for a field's registration: a header over it, and
// its value range (float bounds). Null when the attribute's class is not
// registered, which leaves the field plain.
XentraObject* NewInspectorHeader(const char* text);
XentraObject* NewValueRange(float minimum, float maximum);

void RegisterSmallBehaviourClasses(XentraImage* image);
} // namespace Game
