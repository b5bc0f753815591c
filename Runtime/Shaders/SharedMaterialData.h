#pragma once
// A material's drawable state: the built property sheet, keywords, tag
// overrides, disabled passes and render-state hashes. Shared copy-on-write
// between the material and render code that keeps a snapshot.

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/WeakPtr.h"

class Shader;

enum SharedMaterialFlags : uint8_t
{
    kSharedMaterialBuilt = 1 << 0,
    kSharedMaterialInstancing = 1 << 1,
    kSharedMaterialStateDirty = 1 << 2
};

class SharedMaterialData : public ThreadSharedObject<SharedMaterialData>
{
public:
    explicit SharedMaterialData(MemLabelId label);
    SharedMaterialData(const SharedMaterialData& other);
    ~SharedMaterialData() override;

    bool IsBuilt() const { return (flags & kSharedMaterialBuilt) != 0; }
    bool IsStateDirty() const { return (flags & kSharedMaterialStateDirty) != 0; }
    void SetFlag(uint8_t flag, bool on) { flags = on ? static_cast<uint8_t>(flags | flag) : static_cast<uint8_t>(flags & ~flag); }

    // Value id 0 or less removes the tag's entry; the list stays sorted.
    void SetOverrideTag(int32_t tag, int32_t value);
    // Inserts or overwrites the tag's entry whatever the value (what a
    // stored material holds); the list stays sorted.
    void StoreOverrideTag(int32_t tag, int32_t value);
    // The override's value id, or 0.
    int32_t GetOverrideTag(int32_t tag) const;

    Shader* shader;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash;
    uint32_t stateKeyHash;
    uint8_t flags;
    int32_t ownerID;
    dynamic_array<int32_t> disabledPasses;
    std::vector<std::pair<int32_t, int32_t> > tagOverrides;
};
