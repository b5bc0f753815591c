// The cube-face filters: a full-face quad whose corners carry the face's
// directions. COPY samples "_MainTex" at "_Level"; BLUR averages a square of
// (2 radius + 1)^2 texels of "_MainTex" at "_Level" around the direction;
// BLEND lerps "_TexA" and "_TexB" at "_Level" by "_value".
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
    float _Level;
    float _value;
    float _Texel;
    float _Scale;
    float _Radius;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float3 texcoord0 [[attribute(3)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float3 direction;
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    out.position = g.velmo_MatrixVP * (g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0));
    out.direction = in.texcoord0;
    return out;
}

#if defined(BLEND)
fragment ColorOutputFloat fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                       texturecube<float> _TexA [[texture(0)]], sampler sampler_TexA [[sampler(0)]],
                                       texturecube<float> _TexB [[texture(1)]], sampler sampler_TexB [[sampler(1)]])
{
    return {mix(_TexA.sample(sampler_TexA, in.direction, level(f._Level)),
               _TexB.sample(sampler_TexB, in.direction, level(f._Level)), f._value)};
}
#else
fragment ColorOutputFloat fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                       texturecube<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
#if defined(BLUR)
    // Steps of one texel across the face (a face spans -1..1).
    const float3 d = in.direction;
    const float3 a = abs(d);
    const float3 u = a.x >= a.y && a.x >= a.z ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
    const float3 v = a.y >= a.x && a.y >= a.z ? float3(0.0, 0.0, 1.0) : float3(0.0, 1.0, 0.0);
    const float step = 2.0 * f._Texel * f._Scale;
    float4 sum = float4(0.0);
    float count = 0.0;
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
        {
            if (abs(float(i)) > f._Radius || abs(float(j)) > f._Radius)
                continue;
            sum += _MainTex.sample(sampler_MainTex, d + (float(i) * u + float(j) * v) * step, level(f._Level));
            count += 1.0;
        }
    return {sum / max(count, 1.0)};
#else
    return {_MainTex.sample(sampler_MainTex, in.direction, level(f._Level))};
#endif
}
#endif
