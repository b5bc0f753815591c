/*
 * Derives the deferred-rendering flags once a device exists, words the error for a GPU that cannot
 * run the chosen renderer, and answers format queries from one bit mask per graphics format. The
 * functions without a renderer argument take it from the current device, or the null renderer when
 * there is none, and pass it to their ForRenderer versions. The public format queries read the
 * global caps through HasUsageBit, while FillRenderTextureFormatSupport reads and writes the caps
 * it is given. Fallback queries follow the chain function set through
 * SetGraphicsFormatFallbackFunction; until one is set they find exact matches only.
 */
#include "Runtime/GfxDevice/GfxDeviceCaps.h"

#include <unistd.h>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "Runtime/Utilities/Word.h"

namespace
{
GraphicsFormatFallbackFunction s_FormatFallback = nullptr;

// A result of 0 means unknown, which UpdateCapsAfterDeviceCreationForRenderer treats as enough
// memory.
int MeasurePhysicalMemoryMB()
{
    const int measured = GetPhysicalMemoryMB();
    if (measured > 0)
        return measured;
    const long pageSize = sysconf(_SC_PAGESIZE);
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pageSize <= 0 || pages <= 0)
        return 0;
    // The product is taken in 64 bits because a 32-bit long would overflow: 4096-byte pages times
    // 1048576 pages is 4294967296 bytes, which gives 4096 MB.
    return static_cast<int>(static_cast<uint64_t>(pageSize) * static_cast<uint64_t>(pages) / 1048576u);
}

bool HasUsageBit(int32_t format, int usageBit)
{
    // Format 0 stands for no format and has no support. The bounds keep the table index and the
    // shift in range, so a bad argument reads as unsupported.
    if (format <= 0 || format >= kGraphicsFormatCount || usageBit < 0 || usageBit > 31)
        return false;
    return (GetGraphicsCaps()->formatCaps[format] >> usageBit) & 1u;
}
}

int GetPhysicalMemoryMBForCaps()
{
    // The static is initialised by the first call, and the language makes that safe across
    // threads. An unknown result of 0 is kept too and not measured again.
    static const int s_MemoryMB = MeasurePhysicalMemoryMB();
    return s_MemoryMB;
}

void UpdateCapsAfterDeviceCreation(GraphicsCaps& caps)
{
    const GfxDevice* device = GetGfxDeviceUnchecked();
    UpdateCapsAfterDeviceCreationForRenderer(caps, device != nullptr ? device->GetRenderer() : kGfxRendererNull);
}

void UpdateCapsAfterDeviceCreationForRenderer(GraphicsCaps& caps, int renderer)
{
    const int memoryMB = GetPhysicalMemoryMBForCaps();
    // Deferred paths need four render targets and sampled depth.
    const bool hasDeferredFeatures = (caps.featureFlags & kGfxFeatureMRT4) != 0 && caps.hasDepthTextures != 0;
    if (hasDeferredFeatures)
    {
        // 450 MB is the least known amount that passes; 449 fails.
        caps.supportsDeferredLighting = (memoryMB == 0 || memoryMB > 449) ? 1 : 0;
        // Shading is offered only where lighting is, so low memory turns both off. The target
        // count is checked in addition to the MRT4 feature flag.
        caps.supportsDeferredShading = (caps.supportsDeferredLighting && caps.maxMRTs > 3) ? 1 : 0;
        // Metal GPUs before family 2 do not shade deferred.
        if (renderer == kGfxRendererMetal && caps.metal.hasGPUFamily2 == 0)
            caps.supportsDeferredShading = 0;
    }
    else
    {
        caps.supportsDeferredLighting = 0;
        caps.supportsDeferredShading = 0;
    }
    // Invoked last, so that listeners find both flags already set.
    GetEngineCallbacks().graphicsCapsReady.Invoke();
}

core::string GetGraphicsCapsErrorMessageForRenderer(const GraphicsCaps& caps, int renderer, bool linearColorSpace)
{
    const char* name = caps.rendererString.c_str();
    // Tested before any version, so a GPU that fails both tests gets the linear rendering message.
    if (!caps.hasSRGBReadWrite && renderer != kGfxRendererNull && linearColorSpace)
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", name);

    const int major = caps.gles.glMajorVersion;
    const int minor = caps.gles.glMinorVersion;
    // Packs the version for one comparison, 3.1 becoming 31. This orders versions correctly while
    // the minor number has a single digit.
    const int version = major * 10 + minor;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        // The required version follows the context level and not the renderer, so both ES
        // renderers share these cases.
        switch (caps.gles.level)
        {
            case kGLContextLevelES31:
            case kGLContextLevelES31AEP:
                if (version > 30)
                    return core::string();
                return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                    name, major, minor);
            case kGLContextLevelES20:
                if (version > 19)
                    return core::string();
                return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                    name, major, minor);
            case kGLContextLevelES30:
                // A version of 0.0 also fails the next test; catching it here keeps "only supports
                // OpenGL 0.0" out of the message.
                if (version == 0)
                    return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
                if (version > 29)
                    return core::string();
                return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                    name, major, minor);
            default:
                return core::string();
        }
    }
    if (renderer == kGfxRendererOpenGLCore)
    {
        // 3.2 packs to 32 and passes, 3.1 packs to 31 and fails.
        if (version > 31)
            return core::string();
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name,
                            major, minor);
    }
    // Renderers without a version rule, Metal among them, count as supported.
    return core::string();
}

core::string GetGraphicsCapsErrorMessage(const GraphicsCaps& caps)
{
    const GfxDevice* device = GetGfxDeviceUnchecked();
    const int renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    return GetGraphicsCapsErrorMessageForRenderer(caps, renderer, IsLinearColorSpaceActive());
}

void SetGraphicsFormatFallbackFunction(GraphicsFormatFallbackFunction function) { s_FormatFallback = function; }

int32_t GetCompatibleFormat(int32_t format, int usageBit)
{
    if (format == 0)
        return 0;
    // A chain visits each format at most once; a table with a cycle ends.
    for (int steps = 0; format > 0 && format < kGraphicsFormatCount && steps <= kGraphicsFormatCount; ++steps)
    {
        if (HasUsageBit(format, usageBit))
            return format;
        if (s_FormatFallback == nullptr)
            return 0;
        // If format 10 lacks the bit and its fallback 7 has it, the next pass returns 7. An answer
        // of 0 ends the loop and the search fails.
        format = s_FormatFallback(format);
    }
    return 0;
}

bool IsFormatSupported(int32_t format, int usageBit, FormatSupportMode mode)
{
    if (mode == kFormatSupportExact)
        return HasUsageBit(format, usageBit);
    return GetCompatibleFormat(format, usageBit) != 0;
}

bool IsFormatSupportedForUsage1(int32_t format, FormatSupportMode mode)
{
    // An exact query or a direct hit is answered from the table; the chain is walked only when
    // fallback is allowed and the format itself lacks bit 1.
    if (mode == kFormatSupportExact || HasUsageBit(format, 1))
        return HasUsageBit(format, 1);
    return GetCompatibleFormat(format, 1) != 0;
}

bool IsFormatSupportedForUsage2(int32_t format) { return HasUsageBit(format, 2); }
bool IsFormatSupportedForUsage3(int32_t format) { return HasUsageBit(format, 3); }

bool IsFormatSupportedForUsage(int32_t format, GraphicsFormatUsage usage)
{
    // The bit is the usage value plus one, so blend, value 2, tests bit 3 just as
    // IsFormatSupportedForUsage3 does.
    return HasUsageBit(format, GraphicsFormatUsageBit(usage));
}

namespace
{
// Indexed by render-texture format. The first column is the format used without sRGB, the second
// its sRGB counterpart, with 0 where there is none.
const int32_t kRenderTextureGraphicsFormats[kRenderTextureFormatCount][2] = {
    {8, 4},   {143, 0}, {48, 0},  {144, 0}, {53, 0},  {55, 0}, {54, 0},  {141, 0}, {56, 0},  {142, 0},
    {24, 0},  {52, 0},  {50, 0},  {46, 0},  {49, 0},  {45, 0}, {5, 0},   {44, 0},  {42, 0},  {41, 0},
    {66, 64}, {145, 0}, {60, 0},  {22, 0},  {32, 0},  {6, 2},  {83, 82}, {81, 80}};

// Does not check usageBit, so callers must pass a bit that exists in the mask.
bool CapsHaveUsageBit(const GraphicsCaps& caps, int32_t format, int usageBit)
{
    if (format <= 0 || format >= kGraphicsFormatCount)
        return false;
    return (caps.formatCaps[format] >> usageBit) & 1u;
}
} // namespace

int32_t GetRenderTextureGraphicsFormat(int renderTextureFormat, bool sRGB)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return 0;
    const int32_t* pair = kRenderTextureGraphicsFormats[renderTextureFormat];
    // Render-texture format 0 gives 4 with sRGB and 8 without; format 1 has no sRGB entry and
    // gives 143 both ways.
    return sRGB && pair[1] != 0 ? pair[1] : pair[0];
}

void FillRenderTextureFormatSupport(GraphicsCaps& caps)
{
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        const int32_t graphicsFormat = GetRenderTextureGraphicsFormat(format, false);
        caps.supportsRenderTextureFormat[format] = CapsHaveUsageBit(caps, graphicsFormat, 4) ? 1 : 0;
        caps.supportsRandomWriteOnRenderTextureFormat[format] = CapsHaveUsageBit(caps, graphicsFormat, 2) ? 1 : 0;
        caps.supportsBlendingOnRenderTextureFormat[format] = CapsHaveUsageBit(caps, graphicsFormat, 3) ? 1 : 0;
    }
}
