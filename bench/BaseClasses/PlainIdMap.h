#pragma once
// The id map of the plain baselines: a hash map of the registry's kind, ids
// handed out as the registry does (stepping down by two), and the entries of
// the ids made next asked for ahead as the registry asks for them, so that
// objects made and destroyed in order find their entries loaded.

#include <cstdint>

#include "Runtime/Containers/HashMap.h"

struct PlainIdMap
{
    HashMap<int32_t, void*> ids{ 262144, kMemHashMap };
    int32_t counter = 0;

    int32_t Enter(void* record)
    {
        counter = Next(counter, 1);
        ids.insert_absent(counter, record);
        PrefetchAfter(counter);
        return counter;
    }

    void Erase(int32_t id)
    {
        ids.erase(id);
        PrefetchAfter(id);
    }

private:
    static int32_t Next(int32_t id, uint32_t steps) { return static_cast<int32_t>(static_cast<uint32_t>(id) - 2u * steps); }

    void PrefetchAfter(int32_t id) const
    {
        ids.prefetch(Next(id, 1));
        ids.prefetch(Next(id, 2));
    }
};
