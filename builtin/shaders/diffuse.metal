// Lambert diffuse lighting of a textured, tinted surface by the main light
// and the ambient colour.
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
    float4x4 velmo_WorldToObject;
    float4 _MainTex_ST;
};

struct FGlobals
{
    half4 _Color;
    float4 _WorldSpaceLightPos0;
    half4 _LightColor0;
    half4 glstate_lightmodel_ambient;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float3 normal [[attribute(1)]];
    float2 texcoord0 [[attribute(3)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float3 normal;
    float2 texcoord0;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    out.position = g.velmo_MatrixVP * (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0));
    out.normal = normalize((float4(in.normal, 0.0) * g.velmo_WorldToObject).xyz);
    out.texcoord0 = in.texcoord0 * g._MainTex_ST.xy + g._MainTex_ST.zw;
    return out;
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    const half4 albedo = _MainTex.sample(sampler_MainTex, in.texcoord0) * f._Color;
    const half lambert = half(max(dot(normalize(in.normal), normalize(f._WorldSpaceLightPos0.xyz)), 0.0));
    const half3 light = f._LightColor0.rgb * lambert + f.glstate_lightmodel_ambient.rgb * 2.0h;
    return {half4(albedo.rgb * light, albedo.a)};
}
