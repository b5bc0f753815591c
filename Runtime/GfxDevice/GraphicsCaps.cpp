/*
 * Gives the capability tables their starting values, hands out the one record that holds them, and
 * frees its strings on request.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

namespace
{
// Render-texture formats 7 and 9 answer yes before any backend fills the
// table.
const int kDefaultRenderableFormats[] = {7, 9};
} // namespace

GraphicsCaps::GraphicsCaps()
{
    memset(formatCaps, 0, sizeof(formatCaps));
    memset(supportsTextureFormat, 0, sizeof(supportsTextureFormat));
    memset(supportsRenderTextureFormat, 0, sizeof(supportsRenderTextureFormat));
    for (int format : kDefaultRenderableFormats)
        supportsRenderTextureFormat[format] = 1;
    // memset fills bytes, so this gives flags of 1 only because the elements are one byte wide.
    memset(supportsBlendingOnRenderTextureFormat, 1, sizeof(supportsBlendingOnRenderTextureFormat));
    memset(supportsRandomWriteOnRenderTextureFormat, 1, sizeof(supportsRandomWriteOnRenderTextureFormat));
    // With every bit set, a test for any sample count passes until the mask is replaced.
    for (uint64_t& mask : supportedMSAASampleCounts)
        mask = ~0ull;
    for (uint64_t& mask : supportedMSAASampleCountsSecondary)
        mask = ~0ull;
    for (uint64_t& mask : supportedDepthMSAASampleCounts)
        mask = ~0ull;
    memset(vertexFormatDimensions, 0, sizeof(vertexFormatDimensions));
}

void GraphicsCaps::ReleaseStrings()
{
    core::string* strings[] = {&rendererString, &vendorString, &versionString, &apiVersionString,
                               &driverVersionString};
    for (core::string* s : strings)
    {
        // The swap moves the old text into a local that dies at the end of each iteration, taking
        // its memory with it.
        core::string empty;
        s->swap(empty);
    }
}

GraphicsCaps* GetGraphicsCaps()
{
    // Built on first use, so readers in other static initialisers find it.
    static GraphicsCaps gGraphicsCaps;
    return &gGraphicsCaps;
}
