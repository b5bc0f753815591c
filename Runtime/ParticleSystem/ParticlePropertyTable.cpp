/*
 * Builds and searches the property table. Entries are appended in whatever order they are
 * registered, Sort puts them in ascending signed key order, and Find searches by halving, so Sort
 * has to run after the last Add and before the first Find.
 */
#include "Runtime/ParticleSystem/ParticlePropertyTable.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Utilities/Crc32.h"

int32_t ParticlePropertyKey(const char* name)
{
    return static_cast<int32_t>(Crc32Finalize(Crc32Update(Crc32Init(), name, std::strlen(name))));
}

ParticlePropertyTable::ParticlePropertyTable() : m_Entries(kMemParticles) {}

void ParticlePropertyTable::Add(int32_t key, const ParticlePropertyEntry& entry)
{
    ParticlePropertyEntry e = entry;
    e.key = key;
    m_Entries.push_back(e);
}

void ParticlePropertyTable::Add(const char* name, IParticleSystemModulePropertyBindings* bindings, int32_t kind, int32_t index)
{
    Add(ParticlePropertyKey(name), ParticlePropertyEntry{0, bindings, kind, index});
}

void ParticlePropertyTable::Sort()
{
    // Stable, so of two entries with one key the earlier added stays in front, and Find, which
    // takes the lower bound, returns that one.
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const ParticlePropertyEntry& a, const ParticlePropertyEntry& b) { return a.key < b.key; });
}

const ParticlePropertyEntry* ParticlePropertyTable::Find(int32_t key) const
{
    const ParticlePropertyEntry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                                       [](const ParticlePropertyEntry& e, int32_t k) { return e.key < k; });
    return it != m_Entries.end() && it->key == key ? it : nullptr;
}
