// The camera depth-normals texture: view-space normal in xy (stereographic
// projection) and linear depth (0 at the camera, 1 at the far plane) in zw,
// 16 bits over two channels.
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
    float4x4 velmo_MatrixV;
    float4x4 velmo_MatrixVP;
    float4 _ProjectionParams;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float3 normal [[attribute(1)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float4 normalDepth;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    const float4 world = g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0);
    out.position = g.velmo_MatrixVP * world;
    const float3 worldNormal = (float4(in.normal, 0.0) * g.velmo_WorldToObject).xyz;
    out.normalDepth.xyz = (g.velmo_MatrixV * float4(worldNormal, 0.0)).xyz;
    out.normalDepth.w = -(g.velmo_MatrixV * world).z * g._ProjectionParams.w;
    return out;
}

fragment ColorOutputFloat fragmentMain(VertexOutput in [[stage_in]])
{
    const float3 n = normalize(in.normalDepth.xyz);
    const float kScale = 1.7777;
    const float2 encodedNormal = n.xy / (n.z + 1.0) / kScale * 0.5 + 0.5;
    float2 encodedDepth = fract(float2(1.0, 255.0) * clamp(in.normalDepth.w, 0.0, 0.999985));
    encodedDepth.x -= encodedDepth.y / 255.0;
    return {float4(encodedNormal, encodedDepth)};
}
