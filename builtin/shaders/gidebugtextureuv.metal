// A GI texture on a quad, decoded for viewing: HDR-encoded texels with the
// decode values (x below 0: shown as they are), and linear content taken to
// gamma first when asked.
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
    float4 velmo_LightmapST;
    float4 velmo_DynamicLightmapST;
    half _StaticUV1;
};

struct FGlobals
{
    half4 _Decode_HDR;
    half _ConvertToLinearSpace;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float2 texcoord0 [[attribute(3)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float2 uv;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    const float4 st = g._StaticUV1 > 0.5h ? g.velmo_LightmapST : g.velmo_DynamicLightmapST;
    out.uv = in.texcoord0 * st.xy + st.zw;
    out.position = g.velmo_MatrixVP * (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0));
    return out;
}

fragment ColorOutputHalf fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                      texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    const half4 c = _MainTex.sample(sampler_MainTex, in.uv);
    half3 rgb = f._Decode_HDR.x < 0.0h ? c.rgb : c.rgb * (f._Decode_HDR.x * pow(c.a, f._Decode_HDR.y));
    if (f._ConvertToLinearSpace > 0.5h)
        rgb = pow(max(rgb, half3(0.0h)), half3(0.45454547h));
    return {half4(rgb, 1.0h)};
}
