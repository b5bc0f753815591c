// Texture times vertex colour times _Color (sprites, UI, GUI); with
// NO_VERTEX_COLOR the texture alone (the unlit shaders); ALPHA_CLIP drops
// nearly transparent texels.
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
#ifdef NO_VERTEX_COLOR
    out.color = half4(1.0h);
#else
    out.color = in.color;
#endif
    out.texcoord0 = in.texcoord0 * g._MainTex_ST.xy + g._MainTex_ST.zw;
    return out;
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
#ifdef NO_VERTEX_COLOR
    half4 c = _MainTex.sample(sampler_MainTex, in.texcoord0);
#else
    half4 c = _MainTex.sample(sampler_MainTex, in.texcoord0) * in.color * f._Color;
#endif
#ifdef ALPHA_CLIP
    if (c.a < 0.001h)
        discard_fragment();
#endif
    return {c};
}
