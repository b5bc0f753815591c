// The camera depth-normals texture: view-space normal in xy (stereographic
// projection) and linear depth (0 at the camera, 1 at the far plane) in zw,
// 16 bits over two channels.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_WorldToObject;
uniform highp mat4 velmo_MatrixV;
uniform highp mat4 velmo_MatrixVP;
uniform highp vec4 _ProjectionParams;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec4 v_NormalDepth;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
    highp vec3 worldNormal = (vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz;
    v_NormalDepth.xyz = (velmo_MatrixV * vec4(worldNormal, 0.0)).xyz;
    v_NormalDepth.w = -(velmo_MatrixV * world).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
precision highp float;
#if __VERSION__ >= 300
layout(location = 0) out highp vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
VARYING_IN highp vec4 v_NormalDepth;
void main()
{
    highp vec3 n = normalize(v_NormalDepth.xyz);
    const highp float kScale = 1.7777;
    highp vec2 encodedNormal = n.xy / (n.z + 1.0) / kScale * 0.5 + 0.5;
    highp vec2 encodedDepth = fract(vec2(1.0, 255.0) * clamp(v_NormalDepth.w, 0.0, 0.999985));
    encodedDepth.x -= encodedDepth.y / 255.0;
    fragColor = vec4(encodedNormal, encodedDepth);
}
#endif
