// Motion vectors: the screen-space motion of each pixel since the last
// frame, in the 0..1 span of the screen. OBJECT_MOTION moves the object's
// vertices by its previous and current matrices; otherwise the pass covers
// the screen with a quad whose normals carry the camera-space corner
// points, and moves the point behind each pixel by the camera's matrices
// alone (OWN_DEPTH also writes that depth into the texture's own depth).
#include <metal_stdlib>
using namespace metal;

// Drawn in a sub-pass, the program is compiled with the pass's remap of
// outputs to bound colour attachments; otherwise output i is colour i.
#ifndef XLT_REMAP_O
#define XLT_REMAP_O {0, 1, 2, 3, 4, 5, 6, 7}
#endif
constexpr constant uint xlt_remap_o[] = XLT_REMAP_O;

struct VGlobals
{
    float4x4 velmo_ObjectToWorld;
    float4x4 velmo_MatrixVP;
    float4x4 _PreviousM;
    float4x4 _PreviousVP;
    float4x4 _NonJitteredVP;
    float _MotionVectorDepthBias;
};

struct FGlobals
{
    float _ForceNoMotion;
    float4 _ZBufferParams;
    float4x4 velmo_CameraToWorld;
    float4x4 _PreviousVP;
    float4x4 _NonJitteredVP;
};

struct VertexInput
{
    float4 position [[attribute(0)]];
    float3 normal [[attribute(1)]];
};

struct VertexOutput
{
    float4 position [[position]];
    float4 current;
    float4 previous;
    float3 ray;
};

struct FragmentOutput
{
    float4 color [[color(xlt_remap_o[0])]];
#if defined(OWN_DEPTH)
    float depth [[depth(any)]];
#endif
};

vertex VertexOutput vertexMain(VertexInput in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    VertexOutput out;
    const float4 world = g.velmo_ObjectToWorld * float4(in.position.xyz, 1.0);
    out.position = g.velmo_MatrixVP * world;
#if defined(OBJECT_MOTION)
    out.position.z += g._MotionVectorDepthBias * out.position.w;
    out.current = g._NonJitteredVP * world;
    out.previous = g._PreviousVP * (g._PreviousM * float4(in.position.xyz, 1.0));
    out.ray = float3(0.0);
#else
    out.current = float4(0.0);
    out.previous = float4(0.0);
    out.ray = in.normal;
#endif
    return out;
}

fragment FragmentOutput fragmentMain(VertexOutput in [[stage_in]], constant FGlobals& f [[buffer(0)]],
                                     texture2d<float> _CameraDepthTexture [[texture(0)]])
{
    FragmentOutput out;
#if defined(OBJECT_MOTION)
    const float2 motion = (in.current.xy / in.current.w - in.previous.xy / in.previous.w) * 0.5;
    out.color = f._ForceNoMotion > 0.0 ? float4(0.0) : float4(motion, 0.0, 1.0);
#else
    const float depth = _CameraDepthTexture.read(uint2(in.position.xy)).r;
    const float eyeDepth = 1.0 / (f._ZBufferParams.z * depth + f._ZBufferParams.w);
    const float3 cameraPoint = in.ray * (eyeDepth / in.ray.z);
    const float4 world = f.velmo_CameraToWorld * float4(cameraPoint, 1.0);
    const float4 current = f._NonJitteredVP * world;
    const float4 previous = f._PreviousVP * world;
    out.color = float4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);
#if defined(OWN_DEPTH)
    out.depth = depth;
#endif
#endif
    return out;
}
