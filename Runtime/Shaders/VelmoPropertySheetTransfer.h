/*
 * Converts the id-keyed maps to and from lists of name and value pairs around a single Transfer
 * call. When writing, a map is sorted by name, its ids are turned into names and the list is
 * stored; when reading, the list is loaded first and its names are turned back into ids. The key
 * type is a template parameter, so the old and the current key form share this path. Remapping of
 * references skips the lists and works on the maps themselves.
 */
#pragma once
// The transfer of saved material properties, for the transfer routines that
// store them. Maps are stored as "map" nodes of "pair" entries keyed by the
// property name string; in memory the keys are property name ids.

#include <vector>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/VelmoPropertySheet.h"

template<class TransferFunction>
void VelmoTexEnv::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Texture);
    TRANSFER(m_Scale);
    TRANSFER(m_Offset);
}

namespace SavedPropertyTransfer
{
// The key form of old files: a record with one string "name".
struct OldPropertyName
{
    core::string name;
    static const char* GetTypeString() { return "FastPropertyName"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(name); }
};

template<class Key, class Value>
struct Pair
{
    Key first;
    Value second;
    static const char* GetTypeString() { return "pair"; }
    // The key is a plain name, so only the value type decides whether a reference can occur in
    // here.
    static bool MightContainPPtr() { return SerializeTraits<Value>::MightContainPPtr(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(first);
        TRANSFER(second);
    }
};

template<class Key, class Value>
struct Map
{
    dynamic_array<Pair<Key, Value> > items;
    static const char* GetTypeString() { return "map"; }
    static bool MightContainPPtr() { return SerializeTraits<Value>::MightContainPPtr(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferSTLStyleArray(items); }
};

inline const char* KeyText(const core::string& key) { return key.c_str(); }
inline const char* KeyText(const OldPropertyName& key) { return key.name.c_str(); }

// Keeps the order of the container, so the caller must sort it first if the stored order matters.
template<class Key, class Value, class Container>
void FillFromMap(const Container& container, Map<Key, Value>& out)
{
    out.items.clear();
    out.items.reserve(container.size());
    for (const auto& entry : container)
    {
        Pair<Key, Value> pair;
        FastPropertyName n;
        n.index = entry.first;
        // The choice has to be made at compile time: a plain string key has no name member, so the
        // other branch would not compile for it.
        if constexpr (std::is_same<Key, core::string>::value)
            pair.first = n.GetName();
        else
            pair.first.name = n.GetName();
        pair.second = entry.second;
        out.items.push_back(pair);
    }
}

// The first of duplicate names wins.
template<class Key, class Value, class MapType>
void StoreInMap(const Map<Key, Value>& in, MapType& out)
{
    // A read replaces the map: entries it held before do not survive, even when the stored list is
    // empty.
    out.clear();
    for (const auto& pair : in.items)
        out.emplace(PropertyNameToID(KeyText(pair.first)), pair.second);
}

// The map parameter is filled only when reading, while sheet and sort supply the data when
// writing; both must refer to the same map, or a read and a write would touch different data.
template<class Key, class Value, class MapType, class Sorter, class TransferFunction>
void TransferMap(TransferFunction& transfer, MapType& map, const VelmoPropertySheet& sheet, Sorter sort, const char* name)
{
    Map<Key, Value> stored;
    if (!transfer.IsReading())
    {
        std::vector<std::pair<int32_t, Value> > sorted;
        (sheet.*sort)(sorted);
        FillFromMap(sorted, stored);
    }
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
        StoreInMap(stored, map);
}
}

template<class TransferFunction>
void VelmoPropertySheet::Transfer(TransferFunction& transfer)
{
    using namespace SavedPropertyTransfer;
    transfer.SetVersion(3);
    if (transfer.IsRemapPPtrTransfer())
    {
        // References are visited in place. TransferMap works on a temporary list that goes back
        // into the map only on reading, so an id changed there could be lost.
        for (auto& entry : m_TexEnvs)
            transfer.Transfer(entry.second.m_Texture, "m_Texture");
        return;
    }
    // Only reading knows the old key form; writing goes on to the string keys below, so old data
    // takes the current form once it is saved again.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
    {
        TransferMap<OldPropertyName, VelmoTexEnv>(transfer, m_TexEnvs, *this, &VelmoPropertySheet::SortTexEnvsByName, "m_TexEnvs");
        TransferMap<OldPropertyName, float>(transfer, m_Floats, *this, &VelmoPropertySheet::SortFloatsByName, "m_Floats");
        TransferMap<OldPropertyName, ColorRGBAf>(transfer, m_Colors, *this, &VelmoPropertySheet::SortColorsByName, "m_Colors");
        return;
    }
    TransferMap<core::string, VelmoTexEnv>(transfer, m_TexEnvs, *this, &VelmoPropertySheet::SortTexEnvsByName, "m_TexEnvs");
    TransferMap<core::string, float>(transfer, m_Floats, *this, &VelmoPropertySheet::SortFloatsByName, "m_Floats");
    TransferMap<core::string, ColorRGBAf>(transfer, m_Colors, *this, &VelmoPropertySheet::SortColorsByName, "m_Colors");
}
