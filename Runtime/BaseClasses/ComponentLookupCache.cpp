#include "Runtime/BaseClasses/ComponentLookupCache.h"

// The keys are the queried classes. The managed runtime never frees a class
// (stopping it keeps every registration, and a started runtime reuses them),
// so a key cannot come back as another class at the same address while an
// object keeps answers for it.

ComponentLookupCache::ComponentLookupCache() : m_Entries(), m_KeyCount(0), m_Components(kMemBaseObject) {}

bool ComponentLookupCache::Find(const void* key, Matches& matches) const
{
    for (uint32_t i = 0; i < m_KeyCount; ++i)
    {
        if (m_Entries[i].key != key)
            continue;
        matches.first = m_Components.data() + m_Entries[i].first;
        matches.count = m_Entries[i].count;
        return true;
    }
    return false;
}

void ComponentLookupCache::Store(const void* key, Velmo::Component* const* components, uint32_t count)
{
    if (m_KeyCount == kMaxKeys)
        Clear();
    m_Entries[m_KeyCount++] = Entry{key, static_cast<uint32_t>(m_Components.size()), count};
    for (uint32_t i = 0; i < count; ++i)
        m_Components.push_back(components[i]);
}

void ComponentLookupCache::Clear()
{
    m_KeyCount = 0;
    m_Components.clear();
}
