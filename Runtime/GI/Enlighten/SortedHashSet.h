#pragma once
// Keys (Hash128), optionally with a value each, kept in an array that is
// sorted and made unique only when read, with a content hash of the keys
// cached until the next change: whether the set a scene wants equals the set
// that is present costs two cached hashes.

#include <algorithm>
#include <vector>

#include "Runtime/Utilities/Hash128.h"

struct SortedHashNoValue
{
};

template<class Value>
class SortedHashMap
{
public:
    struct Element
    {
        Hash128 key;
        Value value;
    };

    void push(const Hash128& key, const Value& value = Value())
    {
        m_Elements.push_back(Element{key, value});
        Touch();
    }
    void assign(const std::vector<Hash128>& keys)
    {
        m_Elements.clear();
        for (const Hash128& k : keys)
            m_Elements.push_back(Element{k, Value()});
        Touch();
    }
    void clear()
    {
        m_Elements.clear();
        Touch();
    }
    size_t size() const
    {
        Sort();
        return m_Elements.size();
    }
    bool empty() const { return m_Elements.empty(); }

    // Null when absent.
    const Element* find(const Hash128& key) const
    {
        const size_t i = IndexOf(key);
        return i == kNone ? nullptr : &m_Elements[i];
    }
    bool erase(const Hash128& key)
    {
        const size_t i = IndexOf(key);
        if (i == kNone)
            return false;
        m_Elements[i] = m_Elements.back();
        m_Elements.pop_back();
        Touch();
        return true;
    }
    // Erases every key present (absent ones are skipped) in one pass: the
    // found positions from the largest down each take the current last
    // element. The count erased.
    size_t erase_many(const std::vector<Hash128>& keys)
    {
        std::vector<size_t> found;
        found.reserve(keys.size());
        for (const Hash128& k : keys)
        {
            const size_t i = IndexOf(k);
            if (i != kNone)
                found.push_back(i);
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        for (auto it = found.rbegin(); it != found.rend(); ++it)
        {
            m_Elements[*it] = m_Elements.back();
            m_Elements.pop_back();
        }
        if (!found.empty())
            Touch();
        return found.size();
    }
    // The keys chained through SpookyHash128 in ascending order; (0, 0)
    // when empty. Values take no part.
    const Hash128& GetContentHash() const
    {
        if (m_HashStale)
        {
            Sort();
            Hash128 h;
            for (const Element& e : m_Elements)
                SpookyHash128(&e.key, sizeof(Hash128), h);
            m_Hash = h;
            m_HashStale = false;
        }
        return m_Hash;
    }
    const std::vector<Element>& elements() const
    {
        Sort();
        return m_Elements;
    }

    // What must be added (desired keys missing here) and removed (elements
    // here that are not desired); nothing when the content hashes match.
    // The sum of both counts.
    template<class OtherValue>
    size_t ComputeDifference(const SortedHashMap<OtherValue>& desired, std::vector<Hash128>& toAdd, std::vector<Element>& toRemove) const
    {
        return Difference(desired, toAdd, toRemove, [](const auto& e) { return e.key; });
    }
    // The same with the desired elements whole (their values too).
    template<class OtherValue>
    size_t ComputeDifference(const SortedHashMap<OtherValue>& desired, std::vector<typename SortedHashMap<OtherValue>::Element>& toAdd,
                             std::vector<Element>& toRemove) const
    {
        return Difference(desired, toAdd, toRemove, [](const auto& e) { return e; });
    }

private:
    static constexpr size_t kNone = ~size_t(0);

    template<class OtherValue, class AddList, class Take>
    size_t Difference(const SortedHashMap<OtherValue>& desired, AddList& toAdd, std::vector<Element>& toRemove, Take take) const
    {
        toAdd.clear();
        toRemove.clear();
        if (GetContentHash() == desired.GetContentHash())
            return 0;
        const auto& have = elements();
        const auto& want = desired.elements();
        size_t i = 0, j = 0;
        while (i < have.size() || j < want.size())
        {
            if (j == want.size() || (i < have.size() && have[i].key < want[j].key))
                toRemove.push_back(have[i++]);
            else if (i == have.size() || want[j].key < have[i].key)
                toAdd.push_back(take(want[j++]));
            else
                ++i, ++j;
        }
        return toAdd.size() + toRemove.size();
    }

    void Touch()
    {
        m_NeedsSort = true;
        m_HashStale = true;
    }
    void Sort() const
    {
        if (!m_NeedsSort)
            return;
        if (m_Elements.size() >= 2)
        {
            std::stable_sort(m_Elements.begin(), m_Elements.end(), [](const Element& a, const Element& b) { return a.key < b.key; });
            m_Elements.erase(std::unique(m_Elements.begin(), m_Elements.end(), [](const Element& a, const Element& b) { return a.key == b.key; }),
                             m_Elements.end());
        }
        m_NeedsSort = false;
    }
    size_t IndexOf(const Hash128& key) const
    {
        Sort();
        auto it = std::lower_bound(m_Elements.begin(), m_Elements.end(), key, [](const Element& e, const Hash128& k) { return e.key < k; });
        return it != m_Elements.end() && it->key == key ? static_cast<size_t>(it - m_Elements.begin()) : kNone;
    }

    mutable std::vector<Element> m_Elements;
    mutable bool m_NeedsSort = false;
    mutable Hash128 m_Hash;
    mutable bool m_HashStale = false;
};

using SortedHashSet = SortedHashMap<SortedHashNoValue>;

// A queue of keys kept sorted and unique: a key queued twice is queued once,
// and the front is always the smallest.
template<class Key>
class SortedKeyQueue
{
public:
    // False when the key was queued already.
    bool insert(const Key& key)
    {
        auto it = std::lower_bound(m_Keys.begin(), m_Keys.end(), key);
        if (it != m_Keys.end() && *it == key)
            return false;
        m_Keys.insert(it, key);
        return true;
    }
    bool erase(const Key& key)
    {
        auto it = std::lower_bound(m_Keys.begin(), m_Keys.end(), key);
        if (it == m_Keys.end() || !(*it == key))
            return false;
        m_Keys.erase(it);
        return true;
    }
    const Key& front() const { return m_Keys.front(); }
    void pop_front() { m_Keys.erase(m_Keys.begin()); }
    bool contains(const Key& key) const { return std::binary_search(m_Keys.begin(), m_Keys.end(), key); }
    size_t size() const { return m_Keys.size(); }
    bool empty() const { return m_Keys.empty(); }
    void clear() { m_Keys.clear(); }

private:
    std::vector<Key> m_Keys;
};
