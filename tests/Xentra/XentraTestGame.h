#pragma once
// A small game assembly written the way behaviours are written: plain C++
// classes deriving from the runtime's object, registered once.

#include <atomic>
#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

struct Vector3
{
    float x, y, z;
};

enum class Team : int32_t
{
    Red = 1,
    Blue = 2
};

enum class Wide : int64_t
{
    Big = 1ll << 40
};

class Mover : public XentraObject
{
public:
    float speed = 2.0f;
    int32_t steps = 0;
    XentraString* label = nullptr;
    Vector3 position = {};
    Team team = Team::Red;

    void Construct() { steps = 100; }
    void Step(int32_t n) { steps += n; }
    float Scaled(float x) const { return x * speed; }
    void Move(Vector3& delta)
    {
        position.x += delta.x;
        position.y += delta.y;
        position.z += delta.z;
    }
    void GetLabel(XentraString** out) { *out = label; }
    void Fail(XentraString* why);
    // Raises System.InvalidOperationException("stuck").
    void Stuck();
    // A C++ virtual member registered on the base class.
    virtual void Rest() { steps -= 1; }
    static int32_t Twice(int32_t v) { return v * 2; }
    static Vector3 Origin() { return Vector3{1, 2, 3}; }
    static void* Offset(void* p, int32_t by) { return static_cast<char*>(p) + by; }
};

class FastMover : public Mover
{
public:
    int32_t boost = 3;
    XentraArrayRef<int32_t> path;
    float FastScaled(float x) const { return x * speed * static_cast<float>(boost); }
    void Rest() override { steps -= 10; }
};

// Counts its finalizations.
class Tracked : public XentraObject
{
public:
    // Finalizers run on the collector's finalizer thread as well as in
    // explicit collections on the main thread.
    static std::atomic<int> s_Finalized;
    static XentraString* s_Name;
    int32_t value = 0;
    void Finalize() override { ++s_Finalized; }
};

// An owner of a list, made with it.
class Flock : public XentraObject
{
public:
    int32_t tag = 5;
    XentraListRef<Mover*> members;
};

// An enumerator yielding n boxed integers counting down.
class Countdown : public XentraIEnumerator
{
public:
    int32_t remaining = 0;
    XentraObject* current = nullptr;
    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

// Attributes: a plain marker, a derived marker and one with an argument.
class SerializeField : public XentraAttributeObject
{
};
class SerializeFieldStrict : public SerializeField
{
};
class FormerlyNamed : public XentraAttributeObject
{
public:
    XentraString* oldName = nullptr;
};

class Annotated : public XentraObject
{
public:
    int32_t plain = 0;
    int32_t marked = 0;
    int32_t renamed = 0;
    void Tick() {}
};

void RegisterGameAssembly();
