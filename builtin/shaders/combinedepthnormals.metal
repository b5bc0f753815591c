// The camera depth-normals texture of the deferred paths, from the depth
// and world-normal textures they already have: view-space normal in xy
// (stereographic), linear depth 0..1 in zw over two 8-bit channels.
// Background pixels keep the cleared value.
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
    float4x4 velmo_MatrixVP;
};

struct FGlobals
{
    float4 _ZBufferParams;
    float4x4 velmo_WorldToCamera;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
};

struct VertexOutput
{
    float4 position [[position]];
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    out.position = g.velmo_MatrixVP * (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0));
    return out;
}

fragment ColorOutputFloat fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                       texture2d<float> _CameraDepthTexture [[texture(0)]],
                                       texture2d<float> _CameraNormalsTexture [[texture(1)]])
{
    const uint2 pixel = uint2(in.position.xy);
    const float depth = _CameraDepthTexture.read(pixel).r;
    if (depth >= 1.0)
        return {float4(0.5, 0.5, 1.0, 1.0)};
    const float linear01 = 1.0 / (f._ZBufferParams.x * depth + f._ZBufferParams.y);
    const float3 world = _CameraNormalsTexture.read(pixel).xyz * 2.0 - 1.0;
    // Camera space looks along +z; view space along -z.
    const float3 n = normalize((f.velmo_WorldToCamera * float4(world, 0.0)).xyz * float3(1.0, 1.0, -1.0));
    const float kScale = 1.7777;
    const float2 encodedNormal = n.xy / (n.z + 1.0) / kScale * 0.5 + 0.5;
    float2 encodedDepth = fract(float2(1.0, 255.0) * clamp(linear01, 0.0, 0.999985));
    encodedDepth.x -= encodedDepth.y / 255.0;
    return {float4(encodedNormal, encodedDepth)};
}
