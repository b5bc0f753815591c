// The immediate-mode GUI's clipped drawing: texture times vertex colour
// times tint (TEXT: glyph alpha times vertex colour), masked by the clip
// texture over the clip stack's visible rectangle.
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
    float4x4 velmo_MatrixV;
    float4x4 velmo_MatrixVP;
    float4x4 velmo_GUIClipTextureMatrix;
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
    float2 clipcoord;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    const float4 world = g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0);
    out.position = g.velmo_MatrixVP * world;
    out.color = in.color;
    out.texcoord0 = in.texcoord0 * g._MainTex_ST.xy + g._MainTex_ST.zw;
    out.clipcoord = (g.velmo_GUIClipTextureMatrix * (g.velmo_MatrixV * world)).xy;
    return out;
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]],
                                      texture2d<half> _GUIClipTexture [[texture(1)]], sampler sampler_GUIClipTexture [[sampler(1)]])
{
    half4 c = _MainTex.sample(sampler_MainTex, in.texcoord0) * in.color * f._Color;
    c.a *= _GUIClipTexture.sample(sampler_GUIClipTexture, in.clipcoord).a;
    return {c};
}

fragment ColorOutputHalf fragmentText(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]],
                                      texture2d<half> _GUIClipTexture [[texture(1)]], sampler sampler_GUIClipTexture [[sampler(1)]])
{
    half4 c = half4(in.color.rgb * f._Color.rgb, in.color.a * f._Color.a * _MainTex.sample(sampler_MainTex, in.texcoord0).a);
    c.a *= _GUIClipTexture.sample(sampler_GUIClipTexture, in.clipcoord).a;
    return {c};
}
