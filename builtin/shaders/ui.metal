// UI canvases: (texture + _TextureSampleAdd) times the vertex colour and the
// tint, clipped in canvas space; VELMO_UI_ALPHA_TEXTURE takes the alpha
// from the separate alpha texture.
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
    half4 _TextureSampleAdd;
    float _UseClipRect;
    float4 _ClipRect;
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
    float2 canvas;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    out.position = g.velmo_MatrixVP * (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0));
    out.color = in.color;
    out.texcoord0 = in.texcoord0 * g._MainTex_ST.xy + g._MainTex_ST.zw;
    out.canvas = in.position.xy;
    return out;
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]]
#ifdef VELMO_UI_ALPHA_TEXTURE
                                      , texture2d<half> _AlphaTex [[texture(1)]], sampler sampler_AlphaTex [[sampler(1)]]
#endif
                                      )
{
    half4 c = (_MainTex.sample(sampler_MainTex, in.texcoord0) + f._TextureSampleAdd) * in.color * f._Color;
#ifdef VELMO_UI_ALPHA_TEXTURE
    c.a = _AlphaTex.sample(sampler_AlphaTex, in.texcoord0).r * in.color.a * f._Color.a;
#endif
#ifdef VELMO_UI_CLIP_RECT
    if (f._UseClipRect > 0.5)
    {
        float2 inside = step(f._ClipRect.xy, in.canvas) * step(in.canvas, f._ClipRect.zw);
        c.a *= half(inside.x * inside.y);
    }
#endif
#ifdef ALPHA_CLIP
    if (c.a < 0.001h)
        discard_fragment();
#endif
    return {c};
}
