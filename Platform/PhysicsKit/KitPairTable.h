#pragma once
// The pairs a scene keeps from one step to the next (touching contacts,
// triggers with what is inside them), keyed by two shape serials. The step
// looks every manifold's pair up and walks all pairs once to find the lost
// ones, so the table is a dense array of entries with an open-addressing
// index over it: a lookup reads one or two lines, a walk reads the array in
// order. The walk's order is the array's, which erasures change; callers
// that report pairs in order sort them by key (KitSortedByKey).

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace physkit
{
// Key: a pair of 64-bit serials; Allocator: the containers' allocator
// template.
template<class Key, class State, template<class> class Allocator>
class KitPairTable
{
public:
    struct Entry
    {
        Key key;
        State state;
    };

    size_t Size() const { return m_Entries.size(); }
    bool Empty() const { return m_Entries.empty(); }
    Entry& At(size_t index) { return m_Entries[index]; }
    const Entry& At(size_t index) const { return m_Entries[index]; }

    // The state of a key, or null. Valid until the next insertion or erasure.
    State* Find(const Key& key)
    {
        if (m_Entries.empty())
            return nullptr;
        const size_t mask = m_Slots.size() - 1;
        for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask)
        {
            const uint32_t index = m_Slots[slot];
            if (index == kEmpty)
                return nullptr;
            if (m_Entries[index].key == key)
                return &m_Entries[index].state;
        }
    }

    // Adds a key that is not in the table; its state, valid as Find's.
    State& Insert(const Key& key, const State& state)
    {
        if ((m_Entries.size() + 1) * 2 > m_Slots.size())
            Rehash(m_Slots.empty() ? 16 : m_Slots.size() * 2);
        const uint32_t index = static_cast<uint32_t>(m_Entries.size());
        m_Entries.push_back(Entry{key, state});
        m_Slots[FreeSlot(key)] = index;
        return m_Entries.back().state;
    }

    // Removes a key (nothing when it is not there). The last entry takes the
    // erased one's place in the array.
    void Erase(const Key& key)
    {
        if (m_Entries.empty())
            return;
        const size_t mask = m_Slots.size() - 1;
        size_t slot = Hash(key) & mask;
        for (;; slot = (slot + 1) & mask)
        {
            if (m_Slots[slot] == kEmpty)
                return;
            if (m_Entries[m_Slots[slot]].key == key)
                break;
        }
        const uint32_t index = m_Slots[slot];
        RemoveSlot(slot);
        const uint32_t last = static_cast<uint32_t>(m_Entries.size() - 1);
        if (index != last)
        {
            m_Slots[SlotOf(m_Entries[last].key, last)] = index;
            m_Entries[index] = m_Entries[last];
        }
        m_Entries.pop_back();
    }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    static size_t Hash(const Key& key)
    {
        uint64_t h = key.first * 0x9E3779B97F4A7C15ull ^ (key.second + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    size_t FreeSlot(const Key& key) const
    {
        const size_t mask = m_Slots.size() - 1;
        size_t slot = Hash(key) & mask;
        while (m_Slots[slot] != kEmpty)
            slot = (slot + 1) & mask;
        return slot;
    }
    size_t SlotOf(const Key& key, uint32_t index) const
    {
        const size_t mask = m_Slots.size() - 1;
        size_t slot = Hash(key) & mask;
        while (m_Slots[slot] != index)
            slot = (slot + 1) & mask;
        return slot;
    }
    // Linear probing without tombstones: the entries after the hole that
    // would no longer be reached move back into it.
    void RemoveSlot(size_t hole)
    {
        const size_t mask = m_Slots.size() - 1;
        m_Slots[hole] = kEmpty;
        for (size_t slot = (hole + 1) & mask; m_Slots[slot] != kEmpty; slot = (slot + 1) & mask)
        {
            const size_t home = Hash(m_Entries[m_Slots[slot]].key) & mask;
            // The entry stays unless the hole lies on its way from home.
            const bool reachable = hole <= slot ? (home <= hole || home > slot) : (home <= hole && home > slot);
            if (reachable)
            {
                m_Slots[hole] = m_Slots[slot];
                m_Slots[slot] = kEmpty;
                hole = slot;
            }
        }
    }
    void Rehash(size_t slots)
    {
        m_Slots.assign(slots, kEmpty);
        for (uint32_t i = 0; i < m_Entries.size(); ++i)
            m_Slots[FreeSlot(m_Entries[i].key)] = i;
    }

    std::vector<Entry, Allocator<Entry> > m_Entries;
    std::vector<uint32_t, Allocator<uint32_t> > m_Slots;
};

// Copies of the entries whose state passes the test, in key order.
template<class Key, class State, template<class> class Allocator, class Test>
std::vector<typename KitPairTable<Key, State, Allocator>::Entry, Allocator<typename KitPairTable<Key, State, Allocator>::Entry> >
KitSortedByKey(const KitPairTable<Key, State, Allocator>& table, Test test)
{
    typedef typename KitPairTable<Key, State, Allocator>::Entry Entry;
    std::vector<Entry, Allocator<Entry> > chosen;
    for (size_t i = 0; i < table.Size(); ++i)
        if (test(table.At(i).state))
            chosen.push_back(table.At(i));
    std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return chosen;
}
} // namespace physkit
