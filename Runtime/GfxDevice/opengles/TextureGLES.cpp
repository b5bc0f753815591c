#include "Runtime/GfxDevice/opengles/TextureGLES.h"

#include <atomic>

#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
std::atomic<TextureMapGLES*> s_TextureMap{nullptr};
Mutex s_TextureMapCreation;

TextureGLES* NewRecord()
{
    TextureGLES* record = VELMO_NEW(TextureGLES, kMemGfxDevice);
    *record = TextureGLES{0, 0, GL_TEXTURE_2D, 8, 1, 1, 1, 1, 0};
    return record;
}
} // namespace

TextureMapGLES& GetTextureMapGLES()
{
    TextureMapGLES* map = s_TextureMap.load(std::memory_order_acquire);
    if (map != nullptr)
        return *map;
    Mutex::AutoLock lock(s_TextureMapCreation);
    map = s_TextureMap.load(std::memory_order_acquire);
    if (map == nullptr)
    {
        map = VELMO_NEW(TextureMapGLES, kMemGfxDevice, kTextureMapEmptyKey, kTextureMapDeletedKey);
        s_TextureMap.store(map, std::memory_order_release);
    }
    return *map;
}

void DestroyTextureMapGLES()
{
    Mutex::AutoLock lock(s_TextureMapCreation);
    TextureMapGLES* map = s_TextureMap.exchange(nullptr, std::memory_order_acq_rel);
    if (map == nullptr)
        return;
    map->ForEach([](uint32_t, TextureGLES*& record) { VELMO_DELETE(record, kMemGfxDevice); });
    VELMO_DELETE(map, kMemGfxDevice);
}

TextureGLES* FindTextureGLES(uint32_t textureID)
{
    if (textureID == 0 || textureID == kTextureMapEmptyKey || textureID == kTextureMapDeletedKey)
        return nullptr;
    TextureGLES* const* found = GetTextureMapGLES().Get(textureID, nullptr);
    return found != nullptr ? *found : nullptr;
}

TextureGLES* GetOrCreateTextureGLES(uint32_t textureID)
{
    if (textureID == 0 || textureID == kTextureMapEmptyKey || textureID == kTextureMapDeletedKey)
        return nullptr;
    if (TextureGLES* existing = FindTextureGLES(textureID))
        return existing;
    TextureGLES* record = NewRecord();
    TextureGLES** stored = GetTextureMapGLES().GetOrInsert(textureID, record);
    if (*stored != record)
        VELMO_DELETE(record, kMemGfxDevice);
    return *stored;
}

TextureGLES* RegisterTextureCopyGLES(uint32_t textureID, const TextureGLES& source)
{
    if (textureID == 0 || textureID == kTextureMapEmptyKey || textureID == kTextureMapDeletedKey)
        return nullptr;
    TextureGLES* record = VELMO_NEW(TextureGLES, kMemGfxDevice);
    *record = source;
    TextureGLES** stored = GetTextureMapGLES().GetOrInsert(textureID, record);
    if (*stored != record)
        VELMO_DELETE(record, kMemGfxDevice);
    return *stored;
}

void RemoveTextureGLES(uint32_t textureID)
{
    TextureGLES* record = FindTextureGLES(textureID);
    if (record == nullptr)
        return;
    GetTextureMapGLES().Remove(textureID);
    VELMO_DELETE(record, kMemGfxDevice);
}
