#pragma once
// Textures of BGRA video frames on the OpenGL ES device: made, refilled and
// deleted for the shell's video texture cache, with the caller's texture
// binding and unpack state left as they were. BGRA uploads as BGRA where
// the context takes it (GL_EXT_texture_format_BGRA8888), otherwise the rows
// are swizzled to RGBA first.
#include <cstdint>

class GLInterfaceGLES;

// A new 2D texture holding the pixels (rows 'bytesPerRow' apart); 0 on
// failure (logged).
uint32_t CreateVideoTextureGLES(GLInterfaceGLES& api, uint32_t width, uint32_t height, const uint8_t* bgra,
                                uint32_t bytesPerRow);
// Refills a texture made with the same size.
bool UpdateVideoTextureGLES(GLInterfaceGLES& api, uint32_t texture, uint32_t width, uint32_t height,
                            const uint8_t* bgra, uint32_t bytesPerRow);
void DeleteVideoTextureGLES(GLInterfaceGLES& api, uint32_t texture);
// Linear filtering and clamped edges, the binding restored afterwards.
void SetVideoTextureSamplingGLES(GLInterfaceGLES& api, uint32_t texture);
// The texture's pixels as BGRA rows of width × 4 bytes (through a
// framebuffer); false when it cannot be read.
bool ReadVideoTextureGLES(GLInterfaceGLES& api, uint32_t texture, uint32_t width, uint32_t height, uint8_t* bgra);
bool VideoTexturesUseBGRAGLES(const GLInterfaceGLES& api);

// Draws a frame texture into a framebuffer: cleared to the background
// colour, the frame scaled by 'gravity' (0 aspect fit, 1 aspect fill, 2
// stretch) and centred, its first row at the top.
void DrawVideoTextureToFramebufferGLES(GLInterfaceGLES& api, uint32_t framebuffer, int targetWidth, int targetHeight,
                                       uint32_t texture, uint32_t width, uint32_t height, int gravity,
                                       const float background[4]);
