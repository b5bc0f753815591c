#pragma once
// The process-wide map from engine texture ids to the backend's native
// texture records. Backends look textures up on every bind, from any thread,
// without a lock; the device registers and unregisters entries.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"

class TextureIdMap
{
public:
    TextureIdMap();

    // Inserts the record, or replaces the one registered under the id.
    void Register(TextureID texture, intptr_t nativeTexture);
    // Answers whether the id was registered.
    bool Unregister(TextureID texture);
    // The record, or 0 for an unknown id.
    intptr_t Find(TextureID texture) const;
    // The stored record's address, or defaultValue (valid to the end of the
    // next frame).
    const intptr_t* Get(TextureID texture, const intptr_t* defaultValue) const;
    // The stored record's address: an absent id gets the record, a present
    // one keeps its own. Null for a reserved id.
    intptr_t* GetOrInsert(TextureID texture, intptr_t nativeTexture);
    // Visits every entry under the writers' lock; the visitor may change the
    // stored record.
    template <typename Visitor>
    void ForEach(Visitor visit)
    {
        m_Cache.ForEach([&](int32_t id, intptr_t& nativeTexture) { visit(TextureID(id), nativeTexture); });
    }
    size_t GetCount() const { return m_Cache.GetCount(); }
    size_t GetBucketCount() const { return m_Cache.GetBucketCount(); }

    enum : int32_t
    {
        kEmptyKey = static_cast<int32_t>(0xFEFEFEFEu),
        kDeletedKey = -1
    };

private:
    GfxDoubleCache<int32_t, intptr_t> m_Cache;
};

// Made by InitializeGfxDevice (nothing when it exists) and destroyed by
// DestroyGfxDevice.
void CreateTextureIDMap();
void DestroyTextureIDMap();
TextureIdMap* GetTextureIdMap();
