/*
 * Holds a material's drawable state, with tag overrides as (tag, value) pairs sorted by tag, one
 * entry per tag. Reads and edits find their place by binary search, so that order must hold.
 */
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>

SharedMaterialData::SharedMaterialData(MemLabelId label)
    : ThreadSharedObject<SharedMaterialData>(label), shader(nullptr), properties(label), shadowCasterHash(0), stateKeyHash(0), flags(0), ownerID(0),
      disabledPasses(label)
{
}

// The copy takes the other's memory label and points at the same Shader; of the flags, just the
// three named bits carry over.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : ThreadSharedObject<SharedMaterialData>(other.GetMemoryLabel()), shader(other.shader),
      properties(other.properties, other.properties.GetMemoryLabel()), keywords(other.keywords), shadowCasterHash(other.shadowCasterHash),
      stateKeyHash(other.stateKeyHash), flags(other.flags & (kSharedMaterialBuilt | kSharedMaterialInstancing | kSharedMaterialStateDirty)),
      ownerID(other.ownerID), disabledPasses(other.disabledPasses, other.GetMemoryLabel()), tagOverrides(other.tagOverrides)
{
}

SharedMaterialData::~SharedMaterialData() {}

namespace
{
// Finds the first entry not below the tag, which is also the insertion point. With tags 2, 5, 9,
// asking for 6 gives the entry of 9 and 10 gives end, so callers must check for end and compare
// the tag.
std::vector<std::pair<int32_t, int32_t> >::iterator FindTagSlot(std::vector<std::pair<int32_t, int32_t> >& tags, int32_t tag)
{
    return std::lower_bound(tags.begin(), tags.end(), tag, [](const std::pair<int32_t, int32_t>& e, int32_t t) { return e.first < t; });
}
}

void SharedMaterialData::SetOverrideTag(int32_t tag, int32_t value)
{
    if (value > 0)
    {
        StoreOverrideTag(tag, value);
        return;
    }
    auto at = FindTagSlot(tagOverrides, tag);
    if (at != tagOverrides.end() && at->first == tag)
        tagOverrides.erase(at);
}

void SharedMaterialData::StoreOverrideTag(int32_t tag, int32_t value)
{
    auto at = FindTagSlot(tagOverrides, tag);
    if (at != tagOverrides.end() && at->first == tag)
        at->second = value;
    else
        tagOverrides.insert(at, std::make_pair(tag, value));
}

int32_t SharedMaterialData::GetOverrideTag(int32_t tag) const
{
    auto at = std::lower_bound(tagOverrides.begin(), tagOverrides.end(), tag,
                               [](const std::pair<int32_t, int32_t>& e, int32_t t) { return e.first < t; });
    // A stored value of 0 reads the same as a missing entry.
    return at != tagOverrides.end() && at->first == tag ? at->second : 0;
}
