#pragma once
// Small services beside the scene code: named animatable properties of
// native components, the start-up pause for a native debugger and the
// registry of named profiler markers.

#include <cstdint>

#include "Runtime/Containers/String.h"

class Object;
struct TypeRecord;
class BootConfigData;

// Up to 16 properties of one component class, found by the CRC-32 of their
// names, each with a getter, a setter and its value kind.
class GenericPropertyBinding
{
public:
    typedef float (*Getter)(Object* target, int property);
    typedef void (*Setter)(Object* target, int property, float value);
    enum { kMaxProperties = 16 };

    struct GenericBinding
    {
        uint32_t attribute = 0;
        bool isObjectReference = false;
    };

    // False (nothing registered) once 16 properties are held.
    bool Register(const char* name, const TypeRecord* valueKind, Getter getter, Setter setter);
    // Stores the name's hash in the binding; object-reference curves never bind.
    bool GenerateBinding(const char* attributeName, bool isObjectReference, GenericBinding& out) const;
    // The value kind of the bound property, or null.
    const TypeRecord* BindValue(Object* target, const GenericBinding& binding, int& outIndex) const;
    float GetFloatValue(Object* target, int index) const;
    void SetFloatValue(Object* target, int index, float value) const;
    int GetPropertyCount() const { return m_Count; }

    static uint32_t HashPropertyName(const char* name);

private:
    struct Property
    {
        uint32_t hash;
        Getter getter;
        Setter setter;
        const TypeRecord* valueKind;
    };
    Property m_Properties[kMaxProperties] = {};
    int m_Count = 0;
};

// Once per process: with "wait-for-native-debugger" true, prints the attach
// notice and continues without waiting. Answers whether it printed.
bool WaitForNativeDebuggerIfRequested(BootConfigData& options);

struct ProfilerMarkerNode
{
    uint16_t flags = 0;
    uint16_t category = 0;
    uint32_t reserved0 = 0;
    uint64_t reserved1 = 0;
    core::string name;
    uint64_t reserved2 = 0;
    ProfilerMarkerNode* next = nullptr;
};

// Fills the node and pushes it on the global list (newest first).
void RegisterProfilerMarker(ProfilerMarkerNode& node, const char* name, uint16_t category, uint16_t flags);
ProfilerMarkerNode* GetFirstProfilerMarker();
