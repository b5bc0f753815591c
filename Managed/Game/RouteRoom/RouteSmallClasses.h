#pragma once
// Small classes of the route room's objects.
//
// QuietBehaviour: a modular behaviour whose six operations do nothing and
// whose IsActiveSelf is its object's own active flag. OffsetPoint: a point
// at a local offset from a reference transform. PrefabChildSpawner: makes
// one child of each of its prefabs when it starts. PixelRowSampler cuts a
// palette texture into rows of colours: cell k is the k-th block of
// `rowWidth` columns from the left, each cell `rowsPerCell` pixel rows high
// from the bottom. The inspector attributes (ConditionalFieldAttribute and
// the four marker attributes) only store what they are made with: an
// editor reads them, nothing at run time does.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Texture2D;
}

namespace Game
{
class QuietBehaviour : public ModularBehaviour
{
public:
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual void Refresh() {}
    virtual void Pulse(float strength) {}
    virtual void SetValue(float value) {}
    virtual void Clear() {}
    bool IsActiveSelf();
};

class OffsetPoint : public ModularBehaviour
{
public:
    VelmoEngine::Transform* reference = nullptr;
    VelmoEngine::Vector3 offset = {5.0f, -2.0f, 0.0f};

    void Ctor() { offset = {5.0f, -2.0f, 0.0f}; }
    VelmoEngine::Vector3 GetPoint();
};

class PrefabChildSpawner : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<VelmoEngine::GameObject*> prefabs;

    void Start();
};

class PixelRow : public XentraObject
{
public:
    XentraArrayRef<VelmoEngine::Color> colours;
};

class PixelRowSampler : public XentraObject
{
public:
    XentraArrayRef<PixelRow*> rows;
    VelmoEngine::Texture2D* texture = nullptr;

    // rowsPerCell × cellCount rows of rowWidth colours from the texture.
    void Sample(int32_t rowWidth, int32_t rowsPerCell, int32_t cellCount);
    // The same over pixels already read (rows from the bottom, each
    // textureWidth long); a pixel beyond the array raises
    // System.IndexOutOfRangeException.
    void SampleFrom(XentraArrayRef<VelmoEngine::Color> pixels, int32_t textureWidth, int32_t rowWidth, int32_t rowsPerCell, int32_t cellCount);
};

// Shows a field only when another field (by name, or an object) meets the
// condition. Every constructor first clears both texts and sets the int
// to -66.
class ConditionalFieldAttribute : public ::InspectorFieldAttribute
{
public:
    XentraString* conditionField = nullptr;
    XentraString* compareText = nullptr;
    bool firstFlag = false;
    bool secondFlag = false;
    int32_t number = -66;
    VelmoEngine::Object* object = nullptr;

    void ConstructName(XentraString* name);
    void ConstructObject(VelmoEngine::Object* value, int32_t n);
    void ConstructNameNumber(XentraString* name, int32_t n);
    void ConstructNameFlag(XentraString* name, bool flag);
    void ConstructNameFlags(XentraString* name, bool flag, bool second);
    void ConstructFlag(bool flag);

private:
    void Reset();
};

class MarkerAttribute1 : public XentraAttributeObject
{
};

class MarkerAttribute2 : public XentraAttributeObject
{
public:
    XentraObject* value = nullptr;
    void Construct(XentraObject* v) { value = v; }
};

class MarkerAttribute3 : public XentraAttributeObject
{
public:
    XentraObject* value = nullptr;
    int32_t number = 0;
    void Construct(XentraObject* v, int32_t n)
    {
        value = v;
        number = n;
    }
};

class MarkerAttribute4 : public XentraAttributeObject
{
public:
    XentraObject* value = nullptr;
    int32_t number = 0;
    void Construct(int32_t n) { number = n; }
    XentraObject* get_Value() { return value; }
    int32_t get_Number() { return number; }
};

void RegisterRouteSmallClasses(XentraImage* image);
} // namespace Game
