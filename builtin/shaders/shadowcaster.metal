// Shadow casters: depth from the light (with normal and depth bias), or for
// point lights the distance encoded into the cube face's colour.
#include <metal_stdlib>
using namespace metal;

// Drawn in a sub-pass, the program is compiled with the pass's remap of
// outputs to bound colour attachments; otherwise output i is colour i.
#ifndef XLT_REMAP_O
#define XLT_REMAP_O {0, 1, 2, 3, 4, 5, 6, 7}
#endif
constexpr constant uint xlt_remap_o[] = XLT_REMAP_O;

struct ColorOutputFloat
{
    float4 color [[color(xlt_remap_o[0])]];
};

struct VGlobals
{
    float4x4 velmo_ObjectToWorld;
    float4x4 velmo_WorldToObject;
    float4x4 velmo_MatrixVP;
    float4 _WorldSpaceLightPos0;
    float4 velmo_LightShadowBias;
};

struct FGlobals
{
    float4 _LightPositionRange;
    float4 velmo_LightShadowBias;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float3 normal [[attribute(1)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float3 worldPos;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    float3 world = (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0)).xyz;
#ifndef SHADOWS_CUBE
    if (g.velmo_LightShadowBias.z != 0.0)
    {
        // Pushes the caster in along its normal, more at grazing angles.
        float3 n = normalize((float4(in.normal, 0.0) * g.velmo_WorldToObject).xyz);
        float3 l = normalize(g._WorldSpaceLightPos0.xyz - world * g._WorldSpaceLightPos0.w);
        float c = dot(n, l);
        world -= n * (g.velmo_LightShadowBias.z * sqrt(max(1.0 - c * c, 0.0)));
    }
#endif
    out.worldPos = world;
    float4 clip = g.velmo_MatrixVP * float4(world, 1.0);
#ifndef SHADOWS_CUBE
    clip.z += saturate(g.velmo_LightShadowBias.x / clip.w);
    clip.z = mix(clip.z, max(clip.z, -clip.w), g.velmo_LightShadowBias.y);
#endif
    out.position = clip;
    return out;
}

fragment ColorOutputFloat fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]])
{
#ifdef SHADOWS_CUBE
    float d = min((length(in.worldPos - f._LightPositionRange.xyz) + f.velmo_LightShadowBias.x) * f._LightPositionRange.w,
                  0.999);
    float4 enc = fract(float4(1.0, 255.0, 65025.0, 16581375.0) * d);
    enc -= enc.yzww * float4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    return {enc};
#else
    return {float4(0.0)};
#endif
}
