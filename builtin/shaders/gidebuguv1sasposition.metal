// A mesh drawn at its lightmap coordinates instead of its positions: the
// baked set (uv1) or the real-time set (uv2), placed by the renderer's
// lightmap scale and offset, in one colour.
#include <metal_stdlib>
using namespace metal;

// Drawn in a sub-pass, the program is compiled with the pass's remap of
// outputs to bound colour attachments; otherwise output i is colour i.
#ifndef XLT_REMAP_O
#define XLT_REMAP_O {0, 1, 2, 3, 4, 5, 6, 7}
#endif
constexpr constant uint xlt_remap_o[] = XLT_REMAP_O;

struct ColorOutputHalf
{
    half4 color [[color(xlt_remap_o[0])]];
};

struct VGlobals
{
    float4x4 velmo_MatrixVP;
    float4 velmo_LightmapST;
    float4 velmo_DynamicLightmapST;
    half _StaticUV1;
};

struct FGlobals
{
    half4 _Color;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float2 texcoord1 [[attribute(4)]];
    float2 texcoord2 [[attribute(5)]];
};

struct VertexOutput
{
    float4 position [[position]];
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    const float2 uv = g._StaticUV1 > 0.5h ? in.texcoord1 * g.velmo_LightmapST.xy + g.velmo_LightmapST.zw
                                          : in.texcoord2 * g.velmo_DynamicLightmapST.xy + g.velmo_DynamicLightmapST.zw;
    // w from the vertex stream (1 for any mesh), as every program reads it.
    out.position = g.velmo_MatrixVP * float4(uv, 0.0, in.position.w);
    return out;
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]])
{
    return {f._Color};
}
