// A depth texture copied on: its depth as colour and as the target's depth.
#include <metal_stdlib>
using namespace metal;

// Drawn in a sub-pass, the program is compiled with the pass's remap of
// outputs to bound colour attachments; otherwise output i is colour i.
#ifndef XLT_REMAP_O
#define XLT_REMAP_O {0, 1, 2, 3, 4, 5, 6, 7}
#endif
constexpr constant uint xlt_remap_o[] = XLT_REMAP_O;

struct VGlobals
{
    float4x4 velmo_ObjectToWorld;
    float4x4 velmo_MatrixVP;
    float4 _MainTex_ST;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float2 texcoord0 [[attribute(3)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float2 texcoord0;
};

struct FragmentOutput
{
    float4 color [[color(xlt_remap_o[0])]];
    float depth [[depth(any)]];
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    // The blit quad spans 0..1 under an orthographic projection.
    out.position = g.velmo_MatrixVP * (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0));
    out.texcoord0 = in.texcoord0 * g._MainTex_ST.xy + g._MainTex_ST.zw;
    return out;
}

fragment FragmentOutput fragmentMain(VertexOutput in [[stage_in]], texture2d<float> _MainTex [[texture(0)]],
                                     sampler sampler_MainTex [[sampler(0)]])
{
    const float depth = _MainTex.sample(sampler_MainTex, in.texcoord0).r;
    FragmentOutput out;
    out.color = float4(depth);
    out.depth = depth;
    return out;
}
