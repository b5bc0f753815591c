// Clears by drawing: the quad's positions are in clip space already and its
// vertex colour is the clear colour.
#include <metal_stdlib>
using namespace metal;

struct VertexInput
{
    float4 position [[attribute(0)]];
    half4 color [[attribute(2)]];
};

struct VertexOutput
{
    float4 position [[position]];
    half4 color;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]])
{
    VertexOutput out;
    out.position = float4(in.position.xyz, 1.0);
    out.color = in.color;
    return out;
}

fragment half4 fragmentMain(VertexOutput in [[stage_in]])
{
    return in.color;
}
