// Clears by drawing: the quad's positions are in clip space already and its
// vertex colour is the clear colour.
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

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]])
{
    return {in.color};
}
