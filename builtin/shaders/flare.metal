// Lens flare quads: the flare texture times the vertex colour; with HALO,
// light halos: the fan's colour fading from its centre to its rim.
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
    float4x4 velmo_ObjectToWorld;
    float4x4 velmo_MatrixVP;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    half4 color [[attribute(2)]];
    float2 texcoord0 [[attribute(3)]];
};

struct VertexOutput
{
    float4 position [[position]];
    half4 color;
    float2 texcoord0;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    out.position = g.velmo_MatrixVP * (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0));
    out.color = in.color;
    out.texcoord0 = in.texcoord0;
    return out;
}

#ifdef HALO
fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]])
{
    half d = clamp(half(length(in.texcoord0 - float2(0.5)) * 2.0), 0.0h, 1.0h);
    half f = (1.0h - d) * (1.0h - d);
    return {in.color * f};
}
#else
fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], texture2d<half> _FlareTexture [[texture(0)]],
                                      sampler sampler_FlareTexture [[sampler(0)]])
{
    return {_FlareTexture.sample(sampler_FlareTexture, in.texcoord0) * in.color};
}
#endif
