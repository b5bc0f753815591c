#pragma once
// Script classes for the data tool's tests, in the assembly
// "DataToolScripts.dll": a behaviour with serialized fields of every kind a
// description can give (numbers, strings, enums, arrays and lists, nested
// serializable structs and classes, references to game objects, components,
// behaviours and objects of other files, the engine's value types and the
// engine values held by wrappers) and a small behaviour to refer to.
// Both the test tool (velmo-data with this assembly) and the tests that load
// its files carry them.

#include <cstdint>
#include <limits>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Fixtures
{
enum class Mood : int32_t { Calm = 0, Eager = 3, Loud = 9 };
enum class Grade : uint8_t { Low = 1, High = 200 };

// A serializable struct held by value.
struct Span
{
    int32_t from;
    float to;
};

// A serializable class held by reference.
class Note : public XentraObject
{
public:
    XentraString* text = nullptr;
    int32_t weight = 0;
    VelmoEngine::GameObject* owner = nullptr;
    XentraArrayRef<Span> parts;
    XentraListRef<XentraString*> lines;
};

// Serializable classes inside serializable classes, held in lists.
class Chapter : public XentraObject
{
public:
    XentraString* heading = nullptr;
    XentraListRef<Note*> notes;
    Span range = {};
};

class Marker : public VelmoEngine::MonoBehaviour
{
public:
    int32_t id = 0;
    // A default no description can give: it is kept as it is.
    float reach = std::numeric_limits<float>::infinity();
};

class Showcase : public VelmoEngine::MonoBehaviour
{
public:
    bool flag = false;
    int32_t count = 0;
    uint8_t small = 0;
    int16_t shortValue = 0;
    int64_t longValue = 0;
    uint64_t ulongValue = 0;
    float ratio = 0;
    double precise = 0;
    XentraString* title = nullptr;
    XentraString* untitled = nullptr;
    Mood mood = Mood::Calm;
    Grade grade = Grade::Low;
    XentraArrayRef<int32_t> numbers;
    XentraListRef<float> weights;
    XentraArrayRef<XentraString*> names;
    XentraListRef<XentraString*> tags;
    Span span = {};
    XentraArrayRef<Span> spans;
    Note* note = nullptr;
    XentraListRef<Note*> notes;
    XentraArrayRef<Chapter*> chapters;
    VelmoEngine::GameObject* other = nullptr;
    VelmoEngine::Component* component = nullptr;
    Marker* marker = nullptr;
    XentraListRef<Marker*> markers;
    VelmoEngine::GameObject* stored = nullptr;
    VelmoEngine::Object* anything = nullptr;
    VelmoEngine::GameObject* nothing = nullptr;
    VelmoEngine::Vector2 aim = {};
    VelmoEngine::Vector2Int cell = {};
    VelmoEngine::Vector3 position = {};
    VelmoEngine::Vector3Int voxel = {};
    VelmoEngine::Vector4 plane = {};
    VelmoEngine::Quaternion rotation = {};
    VelmoEngine::Color tint = {};
    VelmoEngine::Color32 shade = {};
    VelmoEngine::Rect area = {};
    VelmoEngine::RectInt tiles = {};
    VelmoEngine::Bounds box = {};
    VelmoEngine::BoundsInt region = {};
    VelmoEngine::Matrix4x4 pose = {};
    VelmoEngine::LayerMask layers = {};
    VelmoEngine::PropertyName property = {};
    XentraListRef<VelmoEngine::Vector3> path;
    XentraArrayRef<VelmoEngine::Color32> palette;
    VelmoEngine::AnimationCurve* curve = nullptr;
    VelmoEngine::Gradient* gradient = nullptr;
    VelmoEngine::RectOffset* padding = nullptr;
};

extern const char kDataToolScriptsAssembly[];
} // namespace Fixtures

// Makes "DataToolScripts.dll" known to the runtime; safe to call again.
void DeclareDataToolScriptsAssembly();
