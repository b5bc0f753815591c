/*
 * Wraps a GfxDoubleCache keyed by texture id and publishes one heap instance through an atomic
 * pointer. The pointer is stored with release order and loaded with acquire, so a thread that sees
 * the map also sees it constructed. Before creation and after destruction, readers get null.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

TextureIdMap::TextureIdMap() : m_Cache(kEmptyKey, kDeletedKey) {}

void TextureIdMap::Register(TextureID texture, intptr_t nativeTexture)
{
    m_Cache.Set(texture.m_ID, nativeTexture);
}

intptr_t* TextureIdMap::GetOrInsert(TextureID texture, intptr_t nativeTexture)
{
    return m_Cache.GetOrInsert(texture.m_ID, nativeTexture);
}

bool TextureIdMap::Unregister(TextureID texture)
{
    return m_Cache.Remove(texture.m_ID);
}

intptr_t TextureIdMap::Find(TextureID texture) const
{
    static const intptr_t kNone = 0;
    return *m_Cache.Get(texture.m_ID, &kNone);
}

const intptr_t* TextureIdMap::Get(TextureID texture, const intptr_t* defaultValue) const
{
    return m_Cache.Get(texture.m_ID, defaultValue);
}

namespace
{
std::atomic<TextureIdMap*> s_TextureIdMap(nullptr);
}

void CreateTextureIDMap()
{
    if (s_TextureIdMap.load(std::memory_order_acquire) != nullptr)
        return;
    s_TextureIdMap.store(VELMO_NEW(TextureIdMap, kMemRenderer), std::memory_order_release);
}

void DestroyTextureIDMap()
{
    // The exchange detaches the map before deleting it, so a repeated call finds null and deletes
    // nothing.
    TextureIdMap* map = s_TextureIdMap.exchange(nullptr, std::memory_order_acq_rel);
    if (map != nullptr)
        VELMO_DELETE(map, kMemRenderer);
}

TextureIdMap* GetTextureIdMap()
{
    return s_TextureIdMap.load(std::memory_order_acquire);
}
