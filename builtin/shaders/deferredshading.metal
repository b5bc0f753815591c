// The deferred shading passes over the G-buffer. LIGHT_PASS adds one light:
// a light volume or a screen quad whose normals carry the camera-space
// corner points at the near plane. It reads depth, albedo and normal, and
// writes the Lambert term of the light; a camera without HDR keeps light as
// exp2(-light) and the pass multiplies into it. FINAL_PASS decodes that
// buffer into the camera's target where the stencil marks geometry. With
// PREPASS_LIGHTING the light pass serves the light pre-pass: it reads the
// normals texture and leaves the albedo to the objects' final pass.
// Textures keep one slot each in every variant.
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

struct VGlobals
{
    float4x4 velmo_ObjectToWorld;
    float4x4 velmo_MatrixVP;
    float4x4 velmo_MatrixV;
    float _LightAsQuad;
};

struct FGlobals
{
    float4 _ZBufferParams;
    float4x4 velmo_CameraToWorld;
    float4 _LightPos;
    float4 _LightDir;
    half4 _LightColor;
    float4x4 velmo_WorldToLight;
    float4 _LightShadowData;
    float4 velmo_ShadowFadeCenterAndType;
    float4x4 velmo_WorldToShadow0;
    float4 _LightPositionRange;
    float4 _LightProjectionParams;
    half4 velmo_OcclusionMaskSelector;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float3 normal [[attribute(1)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float3 ray;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    const float4 world = g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0);
    out.position = g.velmo_MatrixVP * world;
#if defined(LIGHT_PASS)
    // Camera space looks along +z.
    const float3 view = (g.velmo_MatrixV * world).xyz * float3(1.0, 1.0, -1.0);
    out.ray = mix(view, in.normal, g._LightAsQuad);
#else
    out.ray = float3(0.0);
#endif
    return out;
}

#if defined(FINAL_PASS)
fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], texture2d<half> _LightBuffer [[texture(7)]])
{
    const half4 c = _LightBuffer.read(uint2(in.position.xy));
#if defined(VELMO_HDR_ON)
    return {half4(c.rgb, 1.0h)};
#else
    return {half4(-log2(max(float3(c.rgb), float3(1.0 / 65536.0))), 1.0)};
#endif
}
#else

#if defined(SHADOWS_CUBE)
typedef texturecube<float> ShadowMap;
#elif defined(SHADOWS_DEPTH)
typedef depth2d<float> ShadowMap;
#else
typedef texture2d<float> ShadowMap;
#endif

#if defined(HAS_SHADOWS)
// The real-time shadow, and in `fade` how far beyond the shadow distance the
// point lies (0 inside, 1 past the fade).
float ShadowVisibility(constant FGlobals& f, ShadowMap shadowMap, sampler shadowSampler, float3 world, float viewDepth,
                       uint2 pixel, thread float& fade)
{
#if defined(SHADOWS_SCREEN)
    fade = 0.0;
    return shadowMap.read(pixel).r;
#else
#if defined(SHADOWS_DEPTH)
    const float4 sc = f.velmo_WorldToShadow0 * float4(world, 1.0);
    const float lit = mix(f._LightShadowData.x, 1.0, shadowMap.sample_compare(shadowSampler, sc.xy / sc.w, sc.z / sc.w));
#else
    const float3 toPixel = world - f._LightPositionRange.xyz;
    const float mine = length(toPixel) * f._LightPositionRange.w * f._LightProjectionParams.w;
    const float4 enc = shadowMap.sample(shadowSampler, toPixel);
    const float stored = dot(enc, float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    const float lit = stored < mine ? f._LightShadowData.x : 1.0;
#endif
    const float fadeDistance =
        f.velmo_ShadowFadeCenterAndType.w > 0.0 ? distance(world, f.velmo_ShadowFadeCenterAndType.xyz) : viewDepth;
    fade = saturate(fadeDistance * f._LightShadowData.z + f._LightShadowData.w);
    return saturate(lit + fade);
#endif
}
#endif

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<float> _CameraDepthTexture [[texture(0)]],
                                      texture2d<half> _CameraNormalsTexture [[texture(1)]],
                                      texture2d<half> _CameraGBufferTexture0 [[texture(2)]],
                                      texture2d<half> _CameraGBufferTexture2 [[texture(3)]],
                                      texture2d<float> _LightTextureB0 [[texture(4)]], sampler sampler_LightTextureB0 [[sampler(4)]],
                                      texture2d<float> _LightTexture0 [[texture(5)]], sampler sampler_LightTexture0 [[sampler(5)]],
                                      ShadowMap _ShadowMapTexture [[texture(6)]], sampler sampler_ShadowMapTexture [[sampler(6)]],
                                      texture2d<half> _CameraGBufferTexture4 [[texture(8)]])
{
    const uint2 pixel = uint2(in.position.xy);
    const float depth = _CameraDepthTexture.read(pixel).r;
    const float eyeDepth = 1.0 / (f._ZBufferParams.z * depth + f._ZBufferParams.w);
    const float3 camera = in.ray * (eyeDepth / in.ray.z);
    const float3 world = (f.velmo_CameraToWorld * float4(camera, 1.0)).xyz;
#if defined(PREPASS_LIGHTING)
    const float3 albedo = float3(1.0);
    const float3 n = normalize(float3(_CameraNormalsTexture.read(pixel).xyz) * 2.0 - 1.0);
#else
    const float3 albedo = float3(_CameraGBufferTexture0.read(pixel).rgb);
    const float3 n = normalize(float3(_CameraGBufferTexture2.read(pixel).xyz) * 2.0 - 1.0);
#endif

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    const float3 toLight = -f._LightDir.xyz;
    float atten = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    atten = _LightTexture0.sample(sampler_LightTexture0, (f.velmo_WorldToLight * float4(world, 1.0)).xy).a;
#endif
#else
    const float3 toLight = f._LightPos.xyz - world;
    const float d2 = dot(toLight, toLight) * f._LightPos.w;
    float atten = _LightTextureB0.sample(sampler_LightTextureB0, float2(d2)).a;
#if defined(SPOT)
    const float4 c = f.velmo_WorldToLight * float4(world, 1.0);
    const float2 uv = c.xy / c.w;
    const float2 centred = uv - 0.5;
    atten *= c.w < 0.0 && dot(centred, centred) <= 0.25 ? _LightTexture0.sample(sampler_LightTexture0, uv).a : 0.0;
#endif
#endif
    float fade = 0.0;
#if defined(SHADOWS_SHADOWMASK) && !defined(PREPASS_LIGHTING)
    const float baked = saturate(dot(float4(_CameraGBufferTexture4.read(pixel)), float4(f.velmo_OcclusionMaskSelector)));
#if defined(HAS_SHADOWS)
    const float realtime = ShadowVisibility(f, _ShadowMapTexture, sampler_ShadowMapTexture, world, eyeDepth, pixel, fade);
#if defined(LIGHTMAP_SHADOW_MIXING)
    atten *= min(realtime, baked);
#else
    atten *= mix(realtime, baked, fade);
#endif
#else
    atten *= baked;
#endif
#elif defined(HAS_SHADOWS)
    atten *= ShadowVisibility(f, _ShadowMapTexture, sampler_ShadowMapTexture, world, eyeDepth, pixel, fade);
#endif
    const float toLightSq = dot(toLight, toLight);
    const float ndotl = toLightSq > 0.0 ? max(dot(n, toLight) * rsqrt(toLightSq), 0.0) : 0.0;
    const float3 light = albedo * float3(f._LightColor.rgb) * (ndotl * atten);
#if defined(VELMO_HDR_ON)
    return {half4(half3(light), 0.0h)};
#else
    return {half4(half3(exp2(-light)), 1.0h)};
#endif
}
#endif
