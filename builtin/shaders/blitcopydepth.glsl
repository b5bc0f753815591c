// A depth texture copied on: its depth as colour, and into the target's
// depth where the language can write it (GLSL ES 3.00).
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp vec4 _MainTex_ST;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT highp vec2 vs_TEXCOORD0;
void main()
{
    // The blit quad spans 0..1 under an orthographic projection.
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
precision highp float;
#if __VERSION__ >= 300
layout(location = 0) out highp vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
uniform highp sampler2D _MainTex;
VARYING_IN highp vec2 vs_TEXCOORD0;
void main()
{
    highp float depth = SAMPLE_2D(_MainTex, vs_TEXCOORD0).r;
    fragColor = vec4(depth, depth, depth, depth);
#if __VERSION__ >= 300
    gl_FragDepth = depth;
#endif
}
#endif
