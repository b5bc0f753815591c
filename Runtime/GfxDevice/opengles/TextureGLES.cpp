/*
 * Finds, makes, copies and frees the GL records that the texture id map stores as plain integers.
 * A lookup uses the map only if it already exists, while adding a record makes it on demand. New
 * records go through one insert that keeps whichever record reached the id first. Only the
 * record's memory is managed here; no GL call is made.
 */
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
Mutex s_TextureMapCreation;

// The map uses two key values to mark empty and deleted slots, so a texture with such an id could
// not be told from a free slot. Id 0 is refused as well.
bool IsReservedID(uint32_t textureID)
{
    const int32_t id = static_cast<int32_t>(textureID);
    return id == 0 || id == TextureIdMap::kEmptyKey || id == TextureIdMap::kDeletedKey;
}

// The device layer's map; a backend used before the device starts (tools,
// tests) makes it, and the device layer adopts it.
TextureIdMap& TextureMap()
{
    if (TextureIdMap* map = GetTextureIdMap())
        return *map;
    Mutex::AutoLock lock(s_TextureMapCreation);
    CreateTextureIDMap();
    return *GetTextureIdMap();
}

TextureGLES* RecordOf(intptr_t value)
{
    return reinterpret_cast<TextureGLES*>(value);
}

TextureGLES* NewRecord()
{
    TextureGLES* record = VELMO_NEW(TextureGLES, kMemGfxDevice);
    *record = TextureGLES{0, 0, GL_TEXTURE_2D, 8, 1, 1, 1, 1, 0, 0, {}};
    return record;
}

// Enters the record unless the id has one; answers the record under the id.
TextureGLES* InsertRecord(uint32_t textureID, TextureGLES* record)
{
    intptr_t* stored = TextureMap().GetOrInsert(TextureID(static_cast<int32_t>(textureID)), reinterpret_cast<intptr_t>(record));
    // When the id was already taken, the record passed in is freed here, so callers must go on
    // with the returned pointer and drop their own.
    if (stored == nullptr || RecordOf(*stored) != record)
        VELMO_DELETE(record, kMemGfxDevice);
    return stored != nullptr ? RecordOf(*stored) : nullptr;
}
} // namespace

void DestroyTextureMapGLES()
{
    Mutex::AutoLock lock(s_TextureMapCreation);
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return;
    // The ids are gathered first and unregistered afterwards, so that the map does not change
    // while ForEach walks it.
    dynamic_array<TextureID> ids(kMemTempAlloc);
    map->ForEach([&](TextureID id, intptr_t& value) {
        VELMO_DELETE(RecordOf(value), kMemGfxDevice);
        value = 0;
        ids.push_back(id);
    });
    for (TextureID id : ids)
        map->Unregister(id);
}

TextureGLES* FindTextureGLES(uint32_t textureID)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr || IsReservedID(textureID))
        return nullptr;
    return RecordOf(map->Find(TextureID(static_cast<int32_t>(textureID))));
}

TextureGLES* GetOrCreateTextureGLES(uint32_t textureID)
{
    if (IsReservedID(textureID))
        return nullptr;
    if (TextureGLES* existing = FindTextureGLES(textureID))
        return existing;
    return InsertRecord(textureID, NewRecord());
}

TextureGLES* RegisterTextureCopyGLES(uint32_t textureID, const TextureGLES& source)
{
    if (IsReservedID(textureID))
        return nullptr;
    TextureGLES* record = VELMO_NEW(TextureGLES, kMemGfxDevice);
    *record = source;
    return InsertRecord(textureID, record);
}

bool RemoveTextureGLES(uint32_t textureID)
{
    TextureGLES* record = FindTextureGLES(textureID);
    if (record == nullptr)
        return false;
    // The id leaves the map before the record is freed; a later lookup then gives null and not a
    // dangling pointer.
    GetTextureIdMap()->Unregister(TextureID(static_cast<int32_t>(textureID)));
    VELMO_DELETE(record, kMemGfxDevice);
    return true;
}
