// Particles whose texture-sheet frames cross-fade: current frame (uv0) and
// next frame (uv1) in TEXCOORD0, the blend fraction in TEXCOORD1.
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
    float4 _MainTex_ST;
};

struct FGlobals
{
    half4 _Color;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    half4 color [[attribute(2)]];
    float4 texcoord0 [[attribute(3)]];
    float4 texcoord1 [[attribute(4)]];
};

struct VertexOutput
{
    float4 position [[position]];
    half4 color;
    float4 texcoord0;
    half blend;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    out.position = g.velmo_MatrixVP * (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0));
    out.color = in.color;
    out.texcoord0 = float4(in.texcoord0.xy * g._MainTex_ST.xy + g._MainTex_ST.zw, in.texcoord0.zw * g._MainTex_ST.xy + g._MainTex_ST.zw);
    out.blend = half(in.texcoord1.x);
    return out;
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    const half4 a = _MainTex.sample(sampler_MainTex, in.texcoord0.xy);
    const half4 b = _MainTex.sample(sampler_MainTex, in.texcoord0.zw);
    return {mix(a, b, in.blend) * in.color * f._Color};
}
