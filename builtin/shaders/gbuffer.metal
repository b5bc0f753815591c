// The deferred and light-prepass passes of the lit shader: the G-buffer
// (albedo, normal, base light and emission), the prepass normals, and the
// prepass final combine of the light buffer with albedo.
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
    float4x4 velmo_WorldToObject;
    float4x4 velmo_MatrixVP;
    float4 _MainTex_ST;
    float4 velmo_LightmapST;
};

struct FGlobals
{
    half4 _Color;
    half4 _EmissionColor;
    half4 glstate_lightmodel_ambient;
    half4 velmo_SHAr;
    half4 velmo_SHAg;
    half4 velmo_SHAb;
    half4 velmo_SHBr;
    half4 velmo_SHBg;
    half4 velmo_SHBb;
    half4 velmo_SHC;
    // 1 in gamma colour space: the probes hold linear light, the G-buffer the
    // light of the colour space the camera renders in.
    half _SHToGamma;
    half4 velmo_Lightmap_HDR;
    float4 _ScreenParams;
    half _Metallic;
    half4 velmo_ProbesOcclusion;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float3 normal [[attribute(1)]];
    float2 texcoord0 [[attribute(3)]];
    float2 texcoord1 [[attribute(4)]];
};

struct VertexOutput
{
    float4 position [[position]];
    half3 normal;
    float2 uv;
    float2 lightmapUV;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    float4 world = g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0);
    out.position = g.velmo_MatrixVP * world;
    out.normal = half3(normalize((float4(in.normal, 0.0) * g.velmo_WorldToObject).xyz));
    out.uv = in.texcoord0 * g._MainTex_ST.xy + g._MainTex_ST.zw;
    out.lightmapUV = in.texcoord1 * g.velmo_LightmapST.xy + g.velmo_LightmapST.zw;
    return out;
}

static half3 BaseLight(constant FGlobals& f, half3 n, float2 lightmapUV, texture2d<half> lightmap, sampler s)
{
#if defined(LIGHTMAP_ON)
    half4 c = lightmap.sample(s, lightmapUV);
    return c.rgb * (f.velmo_Lightmap_HDR.x * pow(c.a, f.velmo_Lightmap_HDR.y));
#elif defined(LIGHTPROBE_SH)
    half4 n1 = half4(n, 1.0h);
    half3 c = half3(dot(f.velmo_SHAr, n1), dot(f.velmo_SHAg, n1), dot(f.velmo_SHAb, n1));
    half4 b = n.xyzz * n.yzzx;
    c += half3(dot(f.velmo_SHBr, b), dot(f.velmo_SHBg, b), dot(f.velmo_SHBb, b));
    c += f.velmo_SHC.rgb * (n.x * n.x - n.y * n.y);
    c = max(c, half3(0.0h));
    half3 gamma = max(1.055h * pow(c, half3(0.416666667h)) - 0.055h, half3(0.0h));
    return mix(c, gamma, f._SHToGamma);
#else
    return f.glstate_lightmodel_ambient.rgb * 2.0h;
#endif
}

#if defined(DEFERRED_PASS)
struct GBuffer
{
    half4 gbuffer0 [[color(xlt_remap_o[0])]];
    half4 gbuffer1 [[color(xlt_remap_o[1])]];
    half4 gbuffer2 [[color(xlt_remap_o[2])]];
    half4 gbuffer3 [[color(xlt_remap_o[3])]];
#if defined(SHADOWS_SHADOWMASK)
    half4 gbuffer4 [[color(xlt_remap_o[4])]];
#endif
};

fragment GBuffer fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                              texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]],
                              texture2d<half> velmo_Lightmap [[texture(1)]], sampler sampler_Lightmap [[sampler(1)]],
                              texture2d<half> velmo_ShadowMask [[texture(3)]], sampler sampler_ShadowMask [[sampler(3)]])
{
    half4 albedo = _MainTex.sample(sampler_MainTex, in.uv) * f._Color;
    half3 n = normalize(in.normal);
    // The metallic part is specular colour, which the reflections take.
    const half3 diffuse = albedo.rgb * (1.0h - f._Metallic);
    half3 light = diffuse * BaseLight(f, n, in.lightmapUV, velmo_Lightmap, sampler_Lightmap) + f._EmissionColor.rgb;
    GBuffer out;
    out.gbuffer0 = half4(diffuse, 1.0h);
    out.gbuffer1 = half4(half3(f._Metallic), 1.0h);
    out.gbuffer2 = half4(n * 0.5h + 0.5h, 1.0h);
#ifdef VELMO_HDR_ON
    out.gbuffer3 = half4(light, 1.0h);
#else
    out.gbuffer3 = half4(exp2(-light), 1.0h);
#endif
#if defined(SHADOWS_SHADOWMASK)
    // The surface's baked occlusion of the shadow-mask lights.
#if defined(LIGHTMAP_ON)
    out.gbuffer4 = velmo_ShadowMask.sample(sampler_ShadowMask, in.lightmapUV);
#else
    out.gbuffer4 = f.velmo_ProbesOcclusion;
#endif
#endif
    return out;
}
#elif defined(PREPASS_BASE)
fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]])
{
    return {half4(normalize(in.normal) * 0.5h + 0.5h, 0.0h)};
}
#else
fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]],
                                      texture2d<half> velmo_Lightmap [[texture(1)]], sampler sampler_Lightmap [[sampler(1)]],
                                      texture2d<half> _LightBuffer [[texture(2)]], sampler sampler_LightBuffer [[sampler(2)]])
{
    half4 albedo = _MainTex.sample(sampler_MainTex, in.uv) * f._Color;
    half4 encoded = _LightBuffer.sample(sampler_LightBuffer, in.position.xy / f._ScreenParams.xy);
#ifdef VELMO_HDR_ON
    half3 light = encoded.rgb;
#else
    half3 light = -log2(max(encoded.rgb, half3(1.0h / 65536.0h)));
#endif
    half3 base = BaseLight(f, normalize(in.normal), in.lightmapUV, velmo_Lightmap, sampler_Lightmap);
    return {half4(albedo.rgb * (light + base) + f._EmissionColor.rgb, albedo.a)};
}
#endif
