#pragma once
// The GL texture record behind an engine texture id and the process-wide map
// from texture ids to records (read without a lock on every bind).

#include <cstdint>

template <typename Key, typename Value, typename Hash>
class GfxDoubleCache;
template <typename Key>
struct GfxGenericHash;

struct TextureGLES
{
    uint32_t name;
    uint64_t writeStamp;
    uint32_t target;
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t mipCount;
    uint32_t internalFormat;
};

typedef GfxDoubleCache<uint32_t, TextureGLES*, GfxGenericHash<uint32_t>> TextureMapGLES;

const uint32_t kTextureMapEmptyKey = 0xFEFEFEFEu;
const uint32_t kTextureMapDeletedKey = 0xFFFFFFFFu;

// The map, created on first use; DestroyTextureMapGLES frees it and every
// record in it.
TextureMapGLES& GetTextureMapGLES();
void DestroyTextureMapGLES();

// The record of a texture id, or null.
TextureGLES* FindTextureGLES(uint32_t textureID);
// The record of a texture id; a new one (GL_TEXTURE_2D, format 8, 1 x 1 x 1,
// one mip, no GL name) is registered when there is none.
TextureGLES* GetOrCreateTextureGLES(uint32_t textureID);
// Registers a copy of a record under another id; an existing record there
// stays. Answers the record under the id.
TextureGLES* RegisterTextureCopyGLES(uint32_t textureID, const TextureGLES& source);
// Removes the id's record from the map and frees it (the GL texture stays).
void RemoveTextureGLES(uint32_t textureID);
