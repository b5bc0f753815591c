#pragma once
// The GI meta pass: the renderers of a system drawn with their materials'
// "META" pass at their place in the system's output, albedo into an 8-bit
// sRGB target and emission into a half-float one, read back, dilated and
// reduced to the output size.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector4.h"

struct TexelChartMap;

struct GIMetaPassEntry
{
    int32_t rendererInstanceID = 0;
    // The renderer's scale and offset within the system's output.
    Vector4f scaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f unused = Vector4f(0, 0, 0, 0);
};

enum GIMetaPassFlags : uint32_t
{
    kGIMetaAlbedoInEmission = 1,
    kGIMetaEmissionBaked = 2,
    kGIMetaEmissionRealtime = 4,
    kGIMetaUseLightmapUV = 8
};

enum GIMetaRenderKind
{
    kGIMetaRenderAlbedo,
    kGIMetaRenderEmission
};

// The image a render fills: width x height texels, 4 bytes each (A, R, G,
// B from the device, R, G, B, A after the swap) or four half floats.
struct GIMetaImage
{
    int32_t width = 0, height = 0;
    bool halfFloat = false;
    std::vector<uint8_t> bytes;
};

// Output: (width >> steps) x (height >> steps) texels when reduce is on,
// else the whole image (4 bytes a texel for albedo, 8 for emission).
bool RenderGIAlbedo(int32_t width, int32_t height, const std::vector<GIMetaPassEntry>& entries, uint8_t* output, int32_t reductionSteps,
                    int32_t dilationPasses, uint32_t flags, bool reduce, const TexelChartMap* chartMap);
bool RenderGIEmission(int32_t width, int32_t height, const std::vector<GIMetaPassEntry>& entries, uint8_t* output, int32_t reductionSteps,
                      int32_t dilationPasses, uint32_t flags, bool reduce, const TexelChartMap* chartMap);
bool RenderMetaPass(GIMetaRenderKind kind, const std::vector<GIMetaPassEntry>& entries, uint32_t flags, GIMetaImage& image, bool swap);
