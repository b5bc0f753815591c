#pragma once
// Animatable particle properties by name: one table of every property of
// every module, keyed by the CRC-32 of the property's name ("Module.field",
// curves ".scalar"/".minScalar", colours ".minColor.r" ...), filled once by
// one bindings object per module and kept sorted by signed key.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class ParticleSystem;
class ParticlePropertyTable;

enum ParticlePropertyKind
{
    kParticlePropertyFloat = 0,
    kParticlePropertyBool = 1
};

class IParticleSystemModulePropertyBindings
{
public:
    virtual void RegisterProperties(ParticlePropertyTable& table) = 0;
    // An unknown index reads 0 and writes nothing.
    virtual float GetPropertyValue(ParticleSystem& system, int index) = 0;
    virtual void SetPropertyValue(ParticleSystem& system, int index, float value) = 0;

protected:
    ~IParticleSystemModulePropertyBindings() = default;
};

struct ParticlePropertyEntry
{
    int32_t key;
    IParticleSystemModulePropertyBindings* bindings;
    int32_t kind;
    int32_t index;
};

// The CRC-32 of a property name (no terminator).
int32_t ParticlePropertyKey(const char* name);
// A bool property's write: true outside [-0.001, 0.001].
inline bool ParticlePropertyBool(float value) { return value < -0.001f || value > 0.001f; }

class ParticlePropertyTable
{
public:
    ParticlePropertyTable();
    void Add(int32_t key, const ParticlePropertyEntry& entry);
    void Add(const char* name, IParticleSystemModulePropertyBindings* bindings, int32_t kind, int32_t index);
    void Sort();
    // The entry of the key, or null.
    const ParticlePropertyEntry* Find(int32_t key) const;
    size_t GetCount() const { return m_Entries.size(); }
    const ParticlePropertyEntry& GetEntry(size_t i) const { return m_Entries[i]; }

private:
    dynamic_array<ParticlePropertyEntry> m_Entries;
};
