// The meta pass: albedo or emission unwrapped into lightmap space.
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
    float4 _MainTex_ST;
    float4 velmo_LightmapST;
    float4 velmo_DynamicLightmapST;
    float4 velmo_MetaVertexControl;
};

struct FGlobals
{
    half4 _Color;
    half4 _EmissionColor;
    half4 velmo_MetaFragmentControl;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float2 texcoord0 [[attribute(3)]];
    float2 texcoord1 [[attribute(4)]];
    float2 texcoord2 [[attribute(5)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float2 uv;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    float2 uv = g.velmo_MetaVertexControl.y > 0.0 ? in.texcoord2 * g.velmo_DynamicLightmapST.xy + g.velmo_DynamicLightmapST.zw
                                                  : in.texcoord1 * g.velmo_LightmapST.xy + g.velmo_LightmapST.zw;
    out.position = float4(uv * 2.0 - 1.0, in.position.z > 0.0 ? 0.0001 : 0.0, 1.0);
    out.uv = in.texcoord0 * g._MainTex_ST.xy + g._MainTex_ST.zw;
    return out;
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    half4 albedo = _MainTex.sample(sampler_MainTex, in.uv) * f._Color;
    if (f.velmo_MetaFragmentControl.x > 0.0h)
        return {half4(albedo.rgb, 1.0h)};
    if (f.velmo_MetaFragmentControl.y > 0.0h)
        return {half4(f._EmissionColor.rgb, 1.0h)};
    return {half4(0.0h)};
}
