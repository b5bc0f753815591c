#pragma once
// Capability detection helpers of the OpenGL ES backend (GraphicsCaps::InitGLES
// is declared with the record).

#include "Runtime/Containers/String.h"

struct GraphicsCaps;
struct GraphicsCapsGLES;
class GLInterfaceGLES;

// The GLES block of the record that detection last filled; null before.
GraphicsCapsGLES* GetGraphicsCapsGLES();

// Multisampled rendering into textures that resolve on their own; 0 when
// clamped.
bool HasMultisampledRenderToTexture(const GLInterfaceGLES& api, bool clamped);
bool HasTextureStorage(const GLInterfaceGLES& api, const GraphicsCaps& caps, int level, bool clamped);
bool HasDrawBuffers(const GLInterfaceGLES& api, int level);
bool HasDisjointTimerQuery(const GLInterfaceGLES& api, const GraphicsCaps& caps, bool clamped);

// The per-texture-format sample answers from the record's per-format usage
// table: a texture format counts as sampleable when its graphics format, or
// a format its fallback chain reaches, can be sampled (uploads convert).
void FillTextureFormatSupportGLES(GraphicsCaps& caps);

// Splits a GL version string into the number after "OpenGL ES" (0 when the
// string does not start so) and the driver text after the third word
// ("n/a" when there is none).
void ParseGLVersionString(const char* version, int& versionFromString, core::string& driverVersion);
