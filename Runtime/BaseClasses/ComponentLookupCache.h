#pragma once
// The answers of a game object's component queries, one per queried class:
// the object's components that matched, in component order. The game object
// empties it whenever its list of components or the class of one of them
// changes, so a repeated query (a layout pass asks every rect for its layout
// elements many times over) reads its answer instead of asking each
// component its class again. The key is the query's own: the object model
// only compares it.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

namespace Velmo
{
class Component;
}

class ComponentLookupCache
{
public:
    // Queries of more classes than this on one object start the cache anew,
    // so a stream of distinct queries cannot grow it without bound.
    enum { kMaxKeys = 8 };

    struct Matches
    {
        Velmo::Component* const* first;
        uint32_t count;
    };

    ComponentLookupCache();

    // True with the matches stored for the key; they stay valid until the
    // next Store or Clear.
    bool Find(const void* key, Matches& matches) const;
    void Store(const void* key, Velmo::Component* const* components, uint32_t count);
    void Clear();
    bool IsEmpty() const { return m_KeyCount == 0; }

private:
    struct Entry
    {
        const void* key;
        uint32_t first;
        uint32_t count;
    };
    Entry m_Entries[kMaxKeys];
    uint32_t m_KeyCount;
    dynamic_array<Velmo::Component*> m_Components;
};
