#include "Runtime/BaseClasses/TagManager.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeAttributes.h"
#include "Runtime/Logging/LogAssert.h"

TypeRecord TagManager::s_TypeRecord;

namespace
{
const core::string& EmptyLayerName()
{
    static const core::string s_Empty;
    return s_Empty;
}

// Whether the stream refused the rest of the object (a stored count or
// length that does not fit its data).
template<class TransferFunction>
bool IsTransferCorrupted(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, TypeTreeReader>::value)
        return transfer.IsCorrupted() || transfer.GetCachedReader().IsOutOfBounds();
    else if constexpr (std::is_same<TransferFunction, BinaryStreamReader>::value || std::is_same<TransferFunction, SwappedBinaryStreamReader>::value)
        return transfer.GetCachedReader().IsOutOfBounds();
    else
        return false;
}

// Whether the field just asked for was in the data (plain streams always
// hold every field).
template<class TransferFunction>
bool WasFieldRead(TransferFunction& transfer)
{
    return !transfer.IsSafeRead() || transfer.DidReadLastProperty();
}

struct BuiltinName
{
    int32_t number;
    const char* name;
};
const BuiltinName kBuiltinTags[] = { { 0, "Untagged" }, { 1, "Respawn" }, { 2, "Finish" }, { 3, "EditorOnly" },
                                     { 5, "MainCamera" }, { 7, "GameController" }, { 6, "Player" } };
const BuiltinName kBuiltinLayers[] = { { 0, "Default" }, { 1, "TransparentFX" }, { 2, "Ignore Raycast" }, { 4, "Water" }, { 5, "UI" } };
}

bool StringLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = n ? std::memcmp(a.c_str(), b.c_str(), n) : 0;
    if (c != 0)
        return c < 0;
    return a.size() < b.size();
}

void TagManager::RegisterClass()
{
    static const TypeAttribute kAttributes[] = { kNoObjectReferencesAttribute };
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<TagManager>("TagManager", "", 78, 0);
    desc.init.attributes = kAttributes;
    desc.init.attributeCount = 1;
    GetTypeRegistry().RegisterType(desc);
}

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_StringToTag(nullptr),
      m_TagToString(nullptr),
      m_MapLabel(kMemResource),
      m_StringToLayer(nullptr),
      m_SortingLayers(kMemDynamicArray),
      m_DefaultSortingLayerIndex(0)
{
    m_StringToTag = VELMO_NEW(NameToNumberMap, m_MapLabel);
    m_TagToString = VELMO_NEW(NumberToNameMap, m_MapLabel);
    m_StringToLayer = VELMO_NEW(NameToNumberMap, m_MapLabel);
    Reset();
}

TagManager::~TagManager()
{
    VELMO_DELETE(m_StringToTag, m_MapLabel);
    VELMO_DELETE(m_TagToString, m_MapLabel);
    VELMO_DELETE(m_StringToLayer, m_MapLabel);
    for (core::string& name : m_LayerNames)
        name.clear();
}

void TagManager::Reset()
{
    m_StringToTag->clear();
    m_TagToString->clear();
    m_StringToLayer->clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear_dealloc();
    SortingLayerEntry& entry = m_SortingLayers.emplace_back();
    entry.name = "Default";
    entry.uniqueID = 0;
    m_DefaultSortingLayerIndex = 0;

    for (const BuiltinName& tag : kBuiltinTags)
        RegisterDefaultTag(tag.number, core::string(tag.name));
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterDefaultLayer(layer.number, core::string(layer.name));
}

void TagManager::RegisterDefaultTag(int32_t tag, const core::string& name)
{
    if (!m_StringToTag->insert(std::make_pair(name, tag)).second && !name.empty())
    {
        core::string message = core::string("Default GameObject Tag: ") + name + " already registered";
        VELMO_LOG_WITH_MODE(message.c_str(), kLogModeLog, GetInstanceID());
    }
    if (!m_TagToString->insert(std::make_pair(tag, name)).second)
    {
        core::string message = core::string("Default GameObject Tag for name: ") + name + " already registered";
        VELMO_LOG_WITH_MODE(message.c_str(), kLogModeLog, GetInstanceID());
    }
}

void TagManager::RegisterDefaultLayer(int32_t layer, const core::string& name)
{
    if (static_cast<uint32_t>(layer) >= kNumLayers)
    {
        ErrorStringWithInstanceID("Layer index out of bounds", GetInstanceID());
        return;
    }
    if (!m_StringToLayer->insert(std::make_pair(name, layer)).second && !name.empty())
    {
        core::string message = core::string("Default GameObject BitMask: ") + name + " already registered";
        VELMO_LOG_WITH_MODE(message.c_str(), kLogModeLog, GetInstanceID());
    }
    if (!m_LayerNames[layer].empty())
    {
        core::string message = core::string("Default GameObject BitMask for name: ") + name + " already registered";
        VELMO_LOG_WITH_MODE(message.c_str(), kLogModeLog, GetInstanceID());
        return;
    }
    m_LayerNames[layer] = name;
}

const core::string& TagManager::LayerToName(int32_t layer) const
{
    // Unsigned, so that negative indices take the error path too.
    if (static_cast<uint32_t>(layer) >= kNumLayers)
    {
        ErrorString("Layer index out of bounds");
        return EmptyLayerName();
    }
    return m_LayerNames[layer];
}

int32_t TagManager::NameToLayer(const core::string& name) const
{
    auto it = m_StringToLayer->find(name);
    return it != m_StringToLayer->end() ? it->second : -1;
}

core::string TagManager::TagToString(int32_t tag) const
{
    auto it = m_TagToString->find(tag);
    return it != m_TagToString->end() ? it->second : core::string();
}

int32_t TagManager::StringToTag(const core::string& name) const
{
    auto it = m_StringToTag->find(name);
    return it != m_StringToTag->end() ? it->second : -1;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int32_t value) const
{
    const int64_t position = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= static_cast<int64_t>(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[static_cast<size_t>(position)].uniqueID;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const core::string& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.name.size() == name.size() && std::memcmp(entry.name.c_str(), name.c_str(), name.size()) == 0)
            return entry.uniqueID;
    return 0;
}

int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t id) const
{
    if (id == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == id)
            return static_cast<int32_t>(i) - m_DefaultSortingLayerIndex;
    return 0;
}

bool TagManager::IsValidSortingLayerID(uint32_t id) const
{
    if (id == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == id)
            return true;
    return false;
}

void TagManager::AddDefaultSortingLayerIfMissing()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == 0)
            return;
    SortingLayerEntry entry;
    entry.name = "Default";
    entry.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), entry);
    m_DefaultSortingLayerIndex = 0;
}

void TagManager::UpdateDefaultSortingLayerIndex()
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = static_cast<int32_t>(i);
            return;
        }
    }
    m_DefaultSortingLayerIndex = 0;
}

template<class TransferFunction>
void TagManager::WriteVocabulary(TransferFunction& transfer)
{
    // User tags 20000..30000 in ascending order; a file leaves out empty names.
    const bool skipEmpty = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
    dynamic_array<core::string> tags(kMemTempAlloc);
    for (auto it = m_TagToString->lower_bound(kFirstUserTag); it != m_TagToString->end() && static_cast<uint32_t>(it->first) <= kLastUserTag; ++it)
        if (!skipEmpty || !it->second.empty())
            tags.push_back(it->second);
    transfer.Transfer(tags, "tags");
    transfer.Align();

    dynamic_array<core::string> layers(kMemTempAlloc);
    layers.reserve(kNumLayers);
    for (int i = 0; i < kNumLayers; ++i)
        layers.push_back(LayerToName(i));
    transfer.Transfer(layers, "layers");
    transfer.Align();

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    transfer.Align();
}

// Registers the stored user layers; false when the stream refused the data.
template<class TransferFunction>
bool TagManager::ReadLayers(TransferFunction& transfer)
{
    if (transfer.IsOldVersion(1))
    {
        // Version 1 stored one field per layer.
        for (int i = 0; i < kNumLayers; ++i)
        {
            char fieldName[64];
            std::snprintf(fieldName, sizeof(fieldName), i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", i);
            core::string name(m_LayerNames[i]);
            transfer.Transfer(name, fieldName);
            if (IsTransferCorrupted(transfer))
                return false;
            if (i >= kFirstUserLayer && WasFieldRead(transfer))
                RegisterDefaultLayer(i, name);
        }
        return true;
    }

    dynamic_array<core::string> layers(kMemTempAlloc);
    layers.reserve(kNumLayers);
    for (int i = 0; i < kNumLayers; ++i)
        layers.push_back(m_LayerNames[i]);
    transfer.Transfer(layers, "layers");
    const bool present = WasFieldRead(transfer);
    transfer.Align();
    if (IsTransferCorrupted(transfer))
        return false;
    if (present)
    {
        const int count = layers.size() < kNumLayers ? static_cast<int>(layers.size()) : kNumLayers;
        for (int i = kFirstUserLayer; i < count; ++i)
            RegisterDefaultLayer(i, layers[i]);
    }
    return true;
}

template<class TransferFunction>
void TagManager::ReadVocabulary(TransferFunction& transfer)
{
    Reset();
    bool ok = true;
    {
        dynamic_array<core::string> tags(kMemTempAlloc);
        transfer.Transfer(tags, "tags");
        const bool present = WasFieldRead(transfer);
        transfer.Align();
        ok = !IsTransferCorrupted(transfer);
        if (ok && present)
            for (size_t i = 0; i < tags.size(); ++i)
                RegisterDefaultTag(kFirstUserTag + static_cast<int32_t>(i), tags[i]);
    }
    ok = ok && ReadLayers(transfer);
    if (ok)
    {
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        transfer.Align();
        ok = !IsTransferCorrupted(transfer);
    }
    // When the stream refused the rest of the object (it logged the damage),
    // the vocabulary is what was read before it, on top of the built-in one.
    (void)ok;
    AddDefaultSortingLayerIfMissing();
    UpdateDefaultSortingLayerIndex();
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return; // the vocabulary holds no object references
    if (transfer.IsReading())
        ReadVocabulary(transfer);
    else
        WriteVocabulary(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(TagManager);
