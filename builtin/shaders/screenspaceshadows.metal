// Collects a directional light's cascaded shadow into screen space: each
// pixel's position comes back from the camera depth and a ray to the far
// plane (or the inverse projection), picks its cascade by the split
// distances or spheres, and looks the shadow map up (a comparison sampler).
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
};

struct FGlobals
{
    float4 _ZBufferParams;
    float4x4 velmo_CameraToWorld;
    float4x4 velmo_CameraInvProjection;
    float4x4 velmo_WorldToShadow0;
    float4x4 velmo_WorldToShadow1;
    float4x4 velmo_WorldToShadow2;
    float4x4 velmo_WorldToShadow3;
    float4 _LightSplitsNear;
    float4 _LightSplitsFar;
    float4 velmo_ShadowSplitSpheres0;
    float4 velmo_ShadowSplitSpheres1;
    float4 velmo_ShadowSplitSpheres2;
    float4 velmo_ShadowSplitSpheres3;
    float4 velmo_ShadowSplitSqRadii;
    float4 _LightShadowData;
    float4 velmo_ShadowFadeCenterAndType;
    float4 _ShadowMapTexture_TexelSize;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float3 texcoord0 [[attribute(3)]];
    float3 texcoord1 [[attribute(4)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float2 uv;
    float3 ray;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    out.position = g.velmo_MatrixVP * (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0));
    out.uv = in.texcoord0.xy;
    out.ray = in.texcoord1;
    return out;
}

float4 CascadeWeights(constant FGlobals& f, float3 world, float viewDepth)
{
#if defined(SHADOWS_SINGLE_CASCADE)
    return float4(1.0, 0.0, 0.0, 0.0);
#elif defined(SHADOWS_SPLIT_SPHERES)
    const float3 d0 = world - f.velmo_ShadowSplitSpheres0.xyz;
    const float3 d1 = world - f.velmo_ShadowSplitSpheres1.xyz;
    const float3 d2 = world - f.velmo_ShadowSplitSpheres2.xyz;
    const float3 d3 = world - f.velmo_ShadowSplitSpheres3.xyz;
    const float4 dist2 = float4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3));
    float4 inside = float4(dist2 < f.velmo_ShadowSplitSqRadii);
    inside.yzw = saturate(inside.yzw - inside.xyz);
    return inside;
#else
    return float4(float4(viewDepth) >= f._LightSplitsNear) * float4(float4(viewDepth) < f._LightSplitsFar);
#endif
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<float> _CameraDepthTexture [[texture(0)]],
                                      sampler sampler_CameraDepthTexture [[sampler(0)]],
                                      depth2d<float> _ShadowMapTexture [[texture(1)]],
                                      sampler sampler_ShadowMapTexture [[sampler(1)]])
{
    const float depth = _CameraDepthTexture.sample(sampler_CameraDepthTexture, in.uv).r;
#if defined(INV_PROJECTION_IN_PS)
    const float4 clip = float4(in.uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    const float4 view = f.velmo_CameraInvProjection * clip;
    const float3 eye = view.xyz / view.w;
    // The camera-to-world matrix takes camera space, which looks along +z.
    const float3 viewPos = float3(eye.xy, -eye.z);
    const float viewDepth = -eye.z;
#else
    const float linear01 = 1.0 / (f._ZBufferParams.x * depth + f._ZBufferParams.y);
    // The far-plane ray is in camera space already (+z ahead).
    const float3 viewPos = in.ray * linear01;
    const float viewDepth = viewPos.z;
#endif
    const float3 world = (f.velmo_CameraToWorld * float4(viewPos, 1.0)).xyz;
    const float4 w = CascadeWeights(f, world, viewDepth);
    const float4 wp = float4(world, 1.0);
    const float3 coord = (f.velmo_WorldToShadow0 * wp).xyz * w.x + (f.velmo_WorldToShadow1 * wp).xyz * w.y +
                         (f.velmo_WorldToShadow2 * wp).xyz * w.z + (f.velmo_WorldToShadow3 * wp).xyz * w.w;
#if defined(SOFT_FILTER)
    const float2 texel = f._ShadowMapTexture_TexelSize.xy;
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            lit += _ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, coord.xy + float2(x, y) * texel, coord.z);
    lit *= 1.0 / 9.0;
#else
    const float lit = _ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, coord.xy, coord.z);
#endif
    float shadow = mix(f._LightShadowData.x, 1.0, lit);
    const float fadeDistance = f.velmo_ShadowFadeCenterAndType.w > 0.0 ? distance(world, f.velmo_ShadowFadeCenterAndType.xyz)
                                                                       : viewDepth;
    shadow = saturate(shadow + saturate(fadeDistance * f._LightShadowData.z + f._LightShadowData.w));
    return {half4(shadow)};
}
