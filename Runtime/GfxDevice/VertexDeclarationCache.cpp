/*
 * Finds or makes the backend declaration for a vertex layout through two maps, one read without a
 * lock and one guarded by the mutex. New declarations enter only the pending map, so the published
 * map changes only in PublishPendingDeclarations and ClearVertexDeclarations. Neither may run
 * while another thread is looking up.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

VertexDeclarationKey::VertexDeclarationKey(const VertexChannelsLayout& layout)
{
    static_assert(sizeof(words) == sizeof(VertexChannelsLayout), "a key is the whole layout");
    std::memcpy(words, &layout, sizeof(words));
}

bool VertexDeclarationKey::operator<(const VertexDeclarationKey& other) const
{
    // The highest differing word decides: {9, 0, 0, 1} sorts before {0, 0, 0, 2}, because words[3]
    // is compared first.
    for (int i = 3; i >= 0; --i)
        if (words[i] != other.words[i])
            return words[i] < other.words[i];
    return false;
}

bool VertexDeclarationKey::operator==(const VertexDeclarationKey& other) const
{
    return std::memcmp(words, other.words, sizeof(words)) == 0;
}

VertexDeclarationCache::VertexDeclarationCache() {}

// Declarations belong to the derived cache, which destroys them through
// ClearVertexDeclarations while its backend still exists.
VertexDeclarationCache::~VertexDeclarationCache() {}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    const VertexDeclarationKey key(layout);
    DeclarationMap::const_iterator published = m_Published.find(key);
    if (published != m_Published.end())
        return published->second;

    // Held across both the search and the creation, so two threads asking for the same new layout
    // get one declaration.
    Mutex::AutoLock lock(m_Mutex);
    DeclarationMap::const_iterator pending = m_Pending.find(key);
    if (pending != m_Pending.end())
        return pending->second;
    // A layout the backend cannot make is asked for again next time.
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    if (declaration != nullptr)
        m_Pending.insert(Entry(key, declaration));
    return declaration;
}

void VertexDeclarationCache::PublishPendingDeclarations()
{
    Mutex::AutoLock lock(m_Mutex);
    for (const Entry& entry : m_Pending)
        m_Published.insert(entry);
    m_Pending.clear();
}

void VertexDeclarationCache::ClearVertexDeclarations()
{
    // Called before the lock below, since it takes the same mutex itself.
    PublishPendingDeclarations();
    Mutex::AutoLock lock(m_Mutex);
    for (const Entry& entry : m_Published)
        DestroyVertexDeclaration(entry.second);
    m_Published.clear();
}

size_t VertexDeclarationCache::GetPendingCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Pending.size();
}
