// A flat colour: the material's _Color.
#include <metal_stdlib>
using namespace metal;

struct VGlobals
{
    float4x4 velmo_ObjectToWorld;
    float4x4 velmo_MatrixVP;
};

struct FGlobals
{
    half4 _Color;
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

fragment half4 fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]])
{
    return f._Color;
}
