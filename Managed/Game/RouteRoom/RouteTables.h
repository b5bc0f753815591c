#pragma once
// The route room's machinery records: the route table (a record per path,
// the room's texture list), the palette source, the registry of started
// paths, the seeded generator route choices draw from, the traveller slot
// the emitters follow, and the pulse chain a burst lights.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class AnimationCurve;
class Texture;
} // namespace VelmoEngine

namespace Game
{
class PathMover;
class RoutePath;

// A new plain record of the room's classes (their fields at their defaults).
template<class T>
T* NewRecord()
{
    T* record = xentra_new<T>();
    if (!record)
        xentra_raise_out_of_memory();
    return record;
}

class RouteRecord : public XentraObject
{
public:
    RoutePath* path = nullptr;
    VelmoEngine::AnimationCurve* indexCurve = nullptr;
    VelmoEngine::Texture* texture = nullptr;
};

class RouteTable : public XentraObject
{
public:
    XentraArrayRef<RouteRecord*> records;
    XentraArrayRef<VelmoEngine::Texture*> textures;

    // The record of the path; null when the table has none.
    RouteRecord* RecordFor(RoutePath* path);
};

// A small seeded generator, so that a path's route choices repeat.
class RouteRandom : public XentraObject
{
public:
    uint32_t stateValue = 1;

    void Seed(int32_t seed);
    // In [0, 1).
    float NextValue();
    // The curve at the next value.
    float CurveValue(VelmoEngine::AnimationCurve* curve);
};

class PaletteColors : public XentraObject
{
public:
    XentraArrayRef<VelmoEngine::Color> colors;
};

class RoutePalette : public XentraObject
{
public:
    XentraArrayRef<PaletteColors*> lists;
    PaletteColors* defaultList = nullptr;
    VelmoEngine::Color baseColor = {1.0f, 1.0f, 1.0f, 1.0f};
    VelmoEngine::Color color = {1.0f, 1.0f, 1.0f, 1.0f};

    // The list at the index (the default list for a negative one); an index
    // past the lists raises System.IndexOutOfRangeException.
    PaletteColors* ListAt(int32_t index);
};

class RoutePathRegistry : public XentraObject
{
public:
    XentraListRef<RoutePath*> started;
    int32_t startCount = 0;

    void Register(RoutePath* path);
};

class TravellerSlot : public XentraObject
{
public:
    PathMover* mover = nullptr;
};

// A light-like pulse: its transform swells by the strength and settles.
class PulseTarget : public ModularBehaviour
{
public:
    float swell = 0.3f;
    float decay = 2.0f;
    float level = 0.0f;
    VelmoEngine::Vector3 baseScale = {};

    void Ctor()
    {
        swell = 0.3f;
        decay = 2.0f;
    }
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Pulse(float strength);
};

class PulseChain : public XentraObject
{
public:
    XentraArrayRef<PulseTarget*> targets;
    PulseTarget* finalTarget = nullptr;

    void Pulse(float strength);
};

void RegisterRouteTableClasses(XentraImage* image);
} // namespace Game
