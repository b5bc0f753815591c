#pragma once
// Capability work after the device exists: the derived deferred-rendering
// flags, the start-up check whether the GPU is good enough for the chosen
// renderer, and the format-support queries over the caps' per-format table.

#include <cstdint>

#include "Runtime/Containers/String.h"

struct GraphicsCaps;

// Derives the deferred-rendering flags and announces that the caps are final.
// The renderer is the current device's.
void UpdateCapsAfterDeviceCreation(GraphicsCaps& caps);
void UpdateCapsAfterDeviceCreationForRenderer(GraphicsCaps& caps, int renderer);
// Empty when the GPU is supported, else the reason (graphics start-up logs
// "PlayerInitEngineGraphics: GPU not supported; %s\n" with it and fails).
// The renderer is the current device's.
core::string GetGraphicsCapsErrorMessage(const GraphicsCaps& caps);
core::string GetGraphicsCapsErrorMessageForRenderer(const GraphicsCaps& caps, int renderer, bool linearColorSpace);

// Physical memory in MB, measured once (0 when unknown).
int GetPhysicalMemoryMBForCaps();

// The fallback format of a graphics format (0 ends a chain), answered by the
// format description table of the textures code.
typedef int32_t (*GraphicsFormatFallbackFunction)(int32_t format);
void SetGraphicsFormatFallbackFunction(GraphicsFormatFallbackFunction function);

// Usage kinds and the caps-table bit each one tests.
enum GraphicsFormatUsage
{
    kGraphicsFormatUsageSample = 0,
    kGraphicsFormatUsageLoadStore = 1,
    kGraphicsFormatUsageBlend = 2,
    kGraphicsFormatUsageRender = 3,
    kGraphicsFormatUsageMSAA2 = 4,
    kGraphicsFormatUsageMSAA4 = 5,
    kGraphicsFormatUsageMSAA8 = 6
};
inline int GraphicsFormatUsageBit(GraphicsFormatUsage usage) { return static_cast<int>(usage) + 1; }

enum FormatSupportMode
{
    kFormatSupportExact = 0,
    kFormatSupportAllowFallback = 1
};

// The format itself when its table entry has the bit, else the first format
// along its fallback chain that has it, else 0. Format 0 gives 0.
int32_t GetCompatibleFormat(int32_t format, int usageBit);
inline int32_t GetCompatibleFormat(int32_t format) { return GetCompatibleFormat(format, 1); }
bool IsFormatSupported(int32_t format, int usageBit, FormatSupportMode mode);
inline bool IsGraphicsFormatSupported(int32_t format, int usageBit, bool allowFallback)
{
    return IsFormatSupported(format, usageBit, allowFallback ? kFormatSupportAllowFallback : kFormatSupportExact);
}
bool IsFormatSupportedForUsage1(int32_t format, FormatSupportMode mode);
bool IsFormatSupportedForUsage2(int32_t format);
bool IsFormatSupportedForUsage3(int32_t format);
bool IsFormatSupportedForUsage(int32_t format, GraphicsFormatUsage usage);

// Render-texture format (0 to 27) to the graphics format its colour storage
// uses, the sRGB one when asked for and the format has one; 0 outside the
// range.
int32_t GetRenderTextureGraphicsFormat(int renderTextureFormat, bool sRGB);
// Fills the three render-texture tables of the caps from their per-format
// table, each asked without fallback: render (bit 4), random write (bit 2),
// blend (bit 3).
void FillRenderTextureFormatSupport(GraphicsCaps& caps);
