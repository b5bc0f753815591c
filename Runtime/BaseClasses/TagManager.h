#pragma once
// The project's vocabulary of object classification: tag names and numbers,
// the names of the 32 object layers and the ordered list of sorting layers.
// Game objects store tag numbers and layer indices, renderers sorting-layer
// values; this global manager translates between numbers, names and the
// sorting layers' unique ids, and loads and saves the whole vocabulary as one
// serialized object.

#include <map>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID = 1;
    bool locked = false; // not serialized

    DECLARE_SERIALIZE_NO_PPTR(SortingLayerEntry)
    static constexpr size_t GetMinimumSerializedSize() { return MinimumSerializedSize<core::string>() + sizeof(uint32_t); }
};

template<class TransferFunction>
void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(uniqueID);
}

enum
{
    kNumLayers = 32,
    kFirstUserLayer = 8,
    kFirstUserTag = 20000,
    kLastUserTag = 30000
};

// Map nodes live under the label Permanent.
template<class T>
struct PermanentLabelAllocator
{
    typedef T value_type;
    PermanentLabelAllocator() = default;
    template<class U>
    PermanentLabelAllocator(const PermanentLabelAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateWithLabel(n * sizeof(T), alignof(T), kMemPermanent, kAllocateOptionNone, "", __LINE__)); }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemPermanent); }
    template<class U>
    bool operator==(const PermanentLabelAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const PermanentLabelAllocator<U>&) const { return false; }
};

// Bytewise order; on a common prefix the shorter text first.
struct StringLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};
struct UnsignedLess
{
    bool operator()(int32_t a, int32_t b) const { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); }
};

class TagManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::map<core::string, int32_t, StringLess, PermanentLabelAllocator<std::pair<const core::string, int32_t> > > NameToNumberMap;
    typedef std::map<int32_t, core::string, UnsignedLess, PermanentLabelAllocator<std::pair<const int32_t, core::string> > > NumberToNameMap;

    TagManager(MemLabelId label, ObjectCreationMode mode);
    ~TagManager() override;

    // Back to the built-in vocabulary: tags, layers and the one "Default"
    // sorting layer (id 0).
    void Reset() override;
    bool VirtualSlot12() const override { return true; }

    // First registration of a name or number wins; duplicates are logged.
    void RegisterDefaultTag(int32_t tag, const core::string& name);
    void RegisterDefaultLayer(int32_t layer, const core::string& name);

    // The layer's name; an index outside 0..31 logs "Layer index out of
    // bounds" and yields a shared empty name.
    const core::string& LayerToName(int32_t layer) const;
    // The layer index registered for the name, or -1.
    int32_t NameToLayer(const core::string& name) const;
    // The tag name of a number (empty when none) and the number of a name (-1).
    core::string TagToString(int32_t tag) const;
    int32_t StringToTag(const core::string& name) const;

    uint32_t GetSortingLayerUniqueIDFromValue(int32_t value) const;
    uint32_t GetSortingLayerUniqueIDFromName(const core::string& name) const;
    int32_t GetSortingLayerValueFromUniqueID(uint32_t id) const;
    bool IsValidSortingLayerID(uint32_t id) const;
    void AddDefaultSortingLayerIfMissing();

    int GetSortingLayerCount() const { return static_cast<int>(m_SortingLayers.size()); }
    const SortingLayerEntry& GetSortingLayer(int index) const { return m_SortingLayers[index]; }
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    const NumberToNameMap& GetTagNumberMap() const { return *m_TagToString; }

private:
    template<class TransferFunction> void WriteVocabulary(TransferFunction& transfer);
    template<class TransferFunction> void ReadVocabulary(TransferFunction& transfer);
    template<class TransferFunction> bool ReadLayers(TransferFunction& transfer);
    void UpdateDefaultSortingLayerIndex();

    NameToNumberMap* m_StringToTag;
    NumberToNameMap* m_TagToString;
    MemLabelId m_MapLabel;
    NameToNumberMap* m_StringToLayer;
    core::string m_LayerNames[kNumLayers];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex;
};
