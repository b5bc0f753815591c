#pragma once
// Texture uploads of the OpenGL ES device: the level loop every whole-texture
// upload shares (converting to a format the device can sample when it lacks
// the given one), the sub-rectangle upload of 2D textures, and the registry of
// sparse textures with their tile commits and uploads.

#include <cstddef>
#include <cstdint>

class GLInterfaceGLES;
struct TextureGLES;

// Bytes of one image of a level in a graphics format (whole blocks for
// compressed formats, bits per pixel over at least one block for bit-rate
// ones); 0 for no format.
size_t TextureImageSizeGLES(int width, int height, int format);
// Bytes of a whole mip chain of one layer (depth slices included).
size_t TextureChainSizeGLES(int width, int height, int depth, int format, int mipCount);

// Uploads every layer and level of a texture whose record already has a GL
// name and target. `layerStride` separates the layers (cube faces, array
// slices) in `data`; `depth` is the 3D depth or the layer count of arrays
// (cube arrays: cubes x 6). Data shorter than the chain is refused with an
// error. Null data allocates storage only.
void UploadTextureGLES(GLInterfaceGLES& api, TextureGLES& record, int format, const uint8_t* data, size_t dataSize,
                       size_t layerStride, int width, int height, int depth, int mipCount);

// The level loop: one layer after another from data + layer x stride, each
// level converted into `conversion` first when the source and upload formats
// differ. Answers the bytes uploaded.
size_t UploadTextureLevels(GLInterfaceGLES& api, uint32_t name, uint32_t target, int layerCount, int sourceFormat,
                           const uint8_t* data, size_t layerStride, int uploadFormat, int width, int height, int depth,
                           int mipCount, uint8_t* conversion);

// One rectangle of one level of a 2D texture, converted when the device
// cannot sample the format.
void UploadTextureSubRect2D(GLInterfaceGLES& api, uint32_t name, int format, const uint8_t* data, size_t dataSize,
                            int level, int x, int y, int width, int height);

// Sparse storage for a texture id: answers the tile size, 1 x 1 when the
// device cannot make it (then nothing is registered).
void CreateSparseTextureGLES(GLInterfaceGLES& api, uint32_t textureID, int width, int height, int format,
                             int mipCount, int& tileWidth, int& tileHeight);
// Forgets the sparse registration of a texture id (the device deletes it).
void RemoveSparseTexture(uint32_t textureID);
bool IsSparseTextureGLES(uint32_t textureID);
// Commits (data given) or decommits (no data) the tile's page when the level
// is sparse, then uploads the tile clipped to the level's size.
void UploadSparseTextureTile(GLInterfaceGLES& api, uint32_t textureID, int tileX, int tileY, int level,
                             const uint8_t* data, size_t dataSize);
// Frees the registry (device shutdown).
void ClearSparseTexturesGLES();

