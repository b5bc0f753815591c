#pragma once
// The GL texture record behind an engine texture id. Records live in the
// device layer's process-wide texture id map (read without a lock on every
// bind), stored as its native texture values.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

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
    // A second GL texture of the id (a non-sRGB view or a buffer texture), 0
    // when none.
    uint32_t secondaryName;
    // The sampler state last set on the texture object (for the draw-state
    // record; GL keeps its own copy).
    GfxTextureSamplerSettings sampler = {};
};

// Frees every record in the map and takes it out (the map itself stays,
// the device layer destroys it).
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
bool RemoveTextureGLES(uint32_t textureID);
