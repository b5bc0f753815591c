// The deferred reflection passes over the G-buffer. REFLECTION_PASS draws one
// reflection probe: its box as a volume, or a screen quad whose normals carry
// the camera-space corner points at the near plane. It reflects the view ray
// on the G-buffer normal (projected on the probe's box when the probe asks
// for it) and writes the probe's light weighted by the G-buffer's specular
// colour; alpha is the probe's weight, falling from 1 at its box to 0 at the
// blend distance. COMPOSE_PASS adds the reflections texture to the lighting
// target: linear light with HDR, as exp2(-light) multiplied in without.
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
    float3 _WorldSpaceCameraPos;
    half4 velmo_SpecCube0_HDR;
    float4 velmo_SpecCube0_BoxMin;
    float4 velmo_SpecCube0_BoxMax;
    float4 velmo_SpecCube0_ProbePosition;
    float4 velmo_SpecCube1_ProbePosition;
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
#if defined(REFLECTION_PASS)
    // Camera space looks along +z.
    const float3 view = (g.velmo_MatrixV * world).xyz * float3(1.0, 1.0, -1.0);
    out.ray = mix(view, in.normal, g._LightAsQuad);
#else
    out.ray = float3(0.0);
#endif
    return out;
}

#if defined(COMPOSE_PASS)
fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], texture2d<half> _CameraReflectionsTexture [[texture(4)]])
{
    const float3 r = float3(_CameraReflectionsTexture.read(uint2(in.position.xy)).rgb);
#if defined(VELMO_HDR_ON)
    return {half4(half3(r), 0.0h)};
#else
    return {half4(half3(exp2(-r)), 1.0h)};
#endif
}
#else
float3 DecodeReflection(float4 c, float4 decode)
{
    return c.rgb * (decode.x * pow(decode.w * (c.a - 1.0) + 1.0, decode.y));
}

float3 BoxProjected(constant FGlobals& f, float3 r, float3 world)
{
    const float3 d = normalize(r);
    const float3 toMax = (f.velmo_SpecCube0_BoxMax.xyz - world) / d;
    const float3 toMin = (f.velmo_SpecCube0_BoxMin.xyz - world) / d;
    const float3 far = mix(toMin, toMax, step(float3(0.0), d));
    const float t = min(min(far.x, far.y), far.z);
    return world + d * t - f.velmo_SpecCube0_ProbePosition.xyz;
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<float> _CameraDepthTexture [[texture(0)]],
                                      texture2d<half> _CameraGBufferTexture1 [[texture(1)]],
                                      texture2d<half> _CameraGBufferTexture2 [[texture(2)]],
                                      texturecube<float> velmo_SpecCube0 [[texture(3)]], sampler sampler_velmo_SpecCube0 [[sampler(3)]])
{
    const uint2 pixel = uint2(in.position.xy);
    const float depth = _CameraDepthTexture.read(pixel).r;
    const float eyeDepth = 1.0 / (f._ZBufferParams.z * depth + f._ZBufferParams.w);
    const float3 camera = in.ray * (eyeDepth / in.ray.z);
    const float3 world = (f.velmo_CameraToWorld * float4(camera, 1.0)).xyz;
    const float3 specular = float3(_CameraGBufferTexture1.read(pixel).rgb);
    const float3 n = normalize(float3(_CameraGBufferTexture2.read(pixel).xyz) * 2.0 - 1.0);
    float3 r = reflect(world - f._WorldSpaceCameraPos, n);
    if (f.velmo_SpecCube0_ProbePosition.w > 0.0)
        r = BoxProjected(f, r, world);
    const float3 light = DecodeReflection(velmo_SpecCube0.sample(sampler_velmo_SpecCube0, r), float4(f.velmo_SpecCube0_HDR));
    const float3 outside = max(max(f.velmo_SpecCube0_BoxMin.xyz - world, world - f.velmo_SpecCube0_BoxMax.xyz), float3(0.0));
    const float weight = saturate(1.0 - length(outside) / f.velmo_SpecCube1_ProbePosition.w);
    return {half4(half3(specular * light), half(weight))};
}
#endif
