#pragma once
// Small classes of the route room's objects.
//
// QuietBehaviour: a modular behaviour whose six operations do nothing and
// whose IsActiveSelf is its object's own active flag. OffsetPoint: a point
// at a local offset from a reference transform. PrefabChildSpawner: makes
// one child of each of its prefabs when it starts. PixelRowSampler cuts a
// palette texture into rows of colours: cell k is the k-th block of
// `rowWidth` columns from the left, each cell `rowsPerCell` pixel rows high
// from the bottom.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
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

void RegisterRouteSmallClasses(XentraImage* image);
} // namespace Game
