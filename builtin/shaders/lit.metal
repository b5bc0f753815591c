// Lambert lighting for the forward passes: the base pass adds the main
// directional light, up to four vertex lights, spherical-harmonics ambient
// or lightmaps, and the main light's shadow; the add pass adds one more
// light with its cookie, falloff and shadow. The data tool puts the pass's
// defines (FORWARD_BASE in the base pass) and the variant's keywords first.
//
// PARTICLE_LIT lights particles (their renderer lists the normal stream):
// the vertex colour tints the albedo. PARTICLE_CUSTOM_DATA
// tints by the first custom stream as well, which the renderer packs after
// the two UV floats (texcoord0.zw, texcoord1.xy).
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

#if defined(POINT) || defined(SPOT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
#define LIGHT_COORDS 1
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
#define HAS_SHADOWS 1
#endif
#if defined(LIGHTMAP_ON) || defined(DYNAMICLIGHTMAP_ON)
#define HAS_LIGHTMAP 1
#endif

struct VGlobals
{
    float4x4 velmo_ObjectToWorld;
    float4x4 velmo_WorldToObject;
    float4x4 velmo_MatrixVP;
    float4x4 velmo_MatrixV;
    float4 _MainTex_ST;
    float4 velmo_LightmapST;
    float4 velmo_DynamicLightmapST;
    float4 velmo_4LightPosX0;
    float4 velmo_4LightPosY0;
    float4 velmo_4LightPosZ0;
    half4 velmo_4LightAtten0;
    half4 velmo_LightColor0;
    half4 velmo_LightColor1;
    half4 velmo_LightColor2;
    half4 velmo_LightColor3;
};

struct FGlobals
{
    half4 _Color;
    half4 _EmissionColor;
    float4 _WorldSpaceLightPos0;
    half4 _LightColor0;
    float4x4 velmo_WorldToLight;
    half4 glstate_lightmodel_ambient;
    half4 velmo_SHAr;
    half4 velmo_SHAg;
    half4 velmo_SHAb;
    half4 velmo_SHBr;
    half4 velmo_SHBg;
    half4 velmo_SHBb;
    half4 velmo_SHC;
    half4 velmo_FogColor;
    float4 velmo_FogParams;
    half4 velmo_Lightmap_HDR;
    half4 velmo_DynamicLightmap_HDR;
    half4 velmo_OcclusionMaskSelector;
    float4 _LightShadowData;
    float4 velmo_ShadowFadeCenterAndType;
    float4x4 velmo_WorldToShadow0;
    float4 _LightPositionRange;
    float4 _LightProjectionParams;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float3 normal [[attribute(1)]];
#ifdef PARTICLE_LIT
    half4 color [[attribute(2)]];
#endif
#ifdef PARTICLE_CUSTOM_DATA
    float4 texcoord0 [[attribute(3)]];
#else
    float2 texcoord0 [[attribute(3)]];
#endif
    float2 texcoord1 [[attribute(4)]];
    float2 texcoord2 [[attribute(5)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float3 worldPos;
    half3 normal;
    float2 uv;
    float viewDepth;
    float4 lightmapUV;
    float4 screenPos;
    half3 vertexLight;
    half4 tint;
};

#ifdef VERTEXLIGHT_ON
// Four point lights at once, falloff 1 / (1 + d^2 * atten).
static half3 ShadeFourLights(constant VGlobals& g, float3 pos, half3 n)
{
    float4 dx = g.velmo_4LightPosX0 - pos.x;
    float4 dy = g.velmo_4LightPosY0 - pos.y;
    float4 dz = g.velmo_4LightPosZ0 - pos.z;
    float4 lengthSq = max(dx * dx + dy * dy + dz * dz, float4(0.000001));
    float3 nf = float3(n);
    float4 ndotl = max((dx * nf.x + dy * nf.y + dz * nf.z) * rsqrt(lengthSq), float4(0.0));
    float4 diff = ndotl / (1.0 + lengthSq * float4(g.velmo_4LightAtten0));
    return half3(float3(g.velmo_LightColor0.rgb) * diff.x + float3(g.velmo_LightColor1.rgb) * diff.y +
                 float3(g.velmo_LightColor2.rgb) * diff.z + float3(g.velmo_LightColor3.rgb) * diff.w);
}
#endif

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    float4 world = g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0);
    out.position = g.velmo_MatrixVP * world;
    out.worldPos = world.xyz;
    out.normal = half3(normalize((float4(in.normal, 0.0) * g.velmo_WorldToObject).xyz));
#ifdef PARTICLE_LIT
    out.tint = in.color;
#else
    out.tint = half4(1.0h);
#endif
#ifdef PARTICLE_CUSTOM_DATA
    out.tint *= half4(half2(in.texcoord0.zw), half2(in.texcoord1.xy));
#endif
    out.uv = in.texcoord0.xy * g._MainTex_ST.xy + g._MainTex_ST.zw;
    out.viewDepth = -(g.velmo_MatrixV * world).z;
#ifdef HAS_LIGHTMAP
    out.lightmapUV.xy = in.texcoord1 * g.velmo_LightmapST.xy + g.velmo_LightmapST.zw;
    out.lightmapUV.zw = in.texcoord2 * g.velmo_DynamicLightmapST.xy + g.velmo_DynamicLightmapST.zw;
#else
    out.lightmapUV = float4(0.0);
#endif
    out.screenPos = out.position;
#ifdef VERTEXLIGHT_ON
    out.vertexLight = ShadeFourLights(g, world.xyz, out.normal);
#else
    out.vertexLight = half3(0.0h);
#endif
    return out;
}

static half3 ShadeSH(constant FGlobals& f, half3 n)
{
    half4 n1 = half4(n, 1.0h);
    half3 c = half3(dot(f.velmo_SHAr, n1), dot(f.velmo_SHAg, n1), dot(f.velmo_SHAb, n1));
    half4 b = n.xyzz * n.yzzx;
    c += half3(dot(f.velmo_SHBr, b), dot(f.velmo_SHBg, b), dot(f.velmo_SHBb, b));
    c += f.velmo_SHC.rgb * (n.x * n.x - n.y * n.y);
    return max(c, half3(0.0h));
}

static half3 DecodeLightmap(half4 c, half4 decode)
{
    return c.rgb * (decode.x * pow(c.a, decode.y));
}

static half3 ApplyFog(constant FGlobals& f, float viewDepth, half3 color, half3 fogColor)
{
#if defined(FOG_LINEAR)
    float fog = viewDepth * f.velmo_FogParams.z + f.velmo_FogParams.w;
#elif defined(FOG_EXP)
    float fog = exp2(-f.velmo_FogParams.y * viewDepth);
#elif defined(FOG_EXP2)
    float e = f.velmo_FogParams.x * viewDepth;
    float fog = exp2(-e * e);
#else
    float fog = 1.0;
#endif
    return mix(fogColor, color, half(saturate(fog)));
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]],
                                      texture2d<float> _LightTexture0 [[texture(1)]], sampler sampler_LightTexture0 [[sampler(1)]],
                                      texture2d<half> velmo_Lightmap [[texture(2)]], sampler sampler_Lightmap [[sampler(2)]],
                                      texture2d<half> velmo_DynamicLightmap [[texture(3)]],
                                      sampler sampler_DynamicLightmap [[sampler(3)]],
                                      texture2d<half> velmo_ShadowMask [[texture(4)]], sampler sampler_ShadowMask [[sampler(4)]],
#if defined(SHADOWS_DEPTH)
                                      depth2d<float> _ShadowMapTexture [[texture(5)]],
#elif defined(SHADOWS_CUBE)
                                      texturecube<float> _ShadowMapTexture [[texture(5)]],
#else
                                      texture2d<float> _ShadowMapTexture [[texture(5)]],
#endif
                                      sampler sampler_ShadowMapTexture [[sampler(5)]])
{
    half4 albedo = _MainTex.sample(sampler_MainTex, in.uv) * f._Color;
#ifdef PARTICLE_LIT
    albedo *= in.tint;
#endif
    half3 n = normalize(in.normal);
    float3 toLight = f._WorldSpaceLightPos0.xyz - in.worldPos * f._WorldSpaceLightPos0.w;
    float toLightSq = dot(toLight, toLight);
    half ndotl = toLightSq > 0.0 ? half(max(dot(float3(n), toLight) * rsqrt(toLightSq), 0.0)) : 0.0h;

    float atten = 1.0;
#if defined(POINT)
    float3 lc = (f.velmo_WorldToLight * float4(in.worldPos, 1.0)).xyz;
    atten = _LightTexture0.sample(sampler_LightTexture0, float2(dot(lc, lc))).a;
#elif defined(SPOT)
    float4 lc = f.velmo_WorldToLight * float4(in.worldPos, 1.0);
    float d2 = dot(lc.xyz, lc.xyz);
    float falloff = d2 < 1.0 ? 1.0 / (1.0 + 25.0 * d2) : 0.0;
    // The cookie shapes the light inside the cone, nothing passes outside.
    float2 cuv = lc.xy / lc.w;
    float cookie = lc.z > 0.0 && dot(cuv, cuv) <= 0.25 ? _LightTexture0.sample(sampler_LightTexture0, cuv + 0.5).a : 0.0;
    atten = cookie * falloff;
#elif defined(POINT_COOKIE)
    float3 lc = (f.velmo_WorldToLight * float4(in.worldPos, 1.0)).xyz;
    float d2 = dot(lc, lc);
    atten = d2 < 1.0 ? 1.0 / (1.0 + 25.0 * d2) : 0.0;
#elif defined(DIRECTIONAL_COOKIE)
    float2 lc = (f.velmo_WorldToLight * float4(in.worldPos, 1.0)).xy;
    atten = _LightTexture0.sample(sampler_LightTexture0, lc).a;
#endif

#ifdef HAS_SHADOWS
#if defined(SHADOWS_SCREEN)
    float2 suv = in.screenPos.xy / in.screenPos.w * 0.5 + 0.5;
    // The collected texture already holds the strength and the fade.
    float lit = _ShadowMapTexture.sample(sampler_ShadowMapTexture, suv).r;
#else
#if defined(SHADOWS_DEPTH)
    float4 sc = f.velmo_WorldToShadow0 * float4(in.worldPos, 1.0);
    float3 sp = sc.xyz / sc.w;
    float lit = mix(f._LightShadowData.x, 1.0, _ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, sp.xy, sp.z));
#else
    float3 toPixel = in.worldPos - f._LightPositionRange.xyz;
    float mine = length(toPixel) * f._LightPositionRange.w * f._LightProjectionParams.w;
    float4 enc = _ShadowMapTexture.sample(sampler_ShadowMapTexture, toPixel);
    float stored = dot(enc, float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    float lit = stored < mine ? f._LightShadowData.x : 1.0;
#endif
    float fadeDistance = f.velmo_ShadowFadeCenterAndType.w > 0.0
                             ? distance(in.worldPos, f.velmo_ShadowFadeCenterAndType.xyz)
                             : in.viewDepth;
    float fade = saturate(fadeDistance * f._LightShadowData.z + f._LightShadowData.w);
    lit = saturate(lit + fade);
#endif
    atten *= lit;
#endif
#if defined(SHADOWS_SHADOWMASK) && defined(LIGHTMAP_ON)
    atten *= saturate(float(dot(velmo_ShadowMask.sample(sampler_ShadowMask, in.lightmapUV.xy), f.velmo_OcclusionMaskSelector)));
#endif

    half3 light = f._LightColor0.rgb * (ndotl * half(atten));
#ifdef FORWARD_BASE
#if defined(LIGHTMAP_ON)
    light += DecodeLightmap(velmo_Lightmap.sample(sampler_Lightmap, in.lightmapUV.xy), f.velmo_Lightmap_HDR);
#elif defined(LIGHTPROBE_SH)
    light += ShadeSH(f, n);
#elif !defined(DYNAMICLIGHTMAP_ON)
    light += f.glstate_lightmodel_ambient.rgb * 2.0h;
#endif
#ifdef DYNAMICLIGHTMAP_ON
    light += DecodeLightmap(velmo_DynamicLightmap.sample(sampler_DynamicLightmap, in.lightmapUV.zw),
                            f.velmo_DynamicLightmap_HDR);
#endif
#ifdef VERTEXLIGHT_ON
    light += in.vertexLight;
#endif
    half3 color = ApplyFog(f, in.viewDepth, albedo.rgb * light + f._EmissionColor.rgb, f.velmo_FogColor.rgb);
#else
    half3 color = ApplyFog(f, in.viewDepth, albedo.rgb * light, half3(0.0h));
#endif
    return {half4(color, albedo.a)};
}
