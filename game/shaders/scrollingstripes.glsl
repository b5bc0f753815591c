// Two colours in stripes across the mesh's u, moving along it as
// _ScrollTime (fed by a shader time driver) runs: a running light strip.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_ObjectToWorld;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT highp float vs_U;
void main()
{
    vs_U = in_TEXCOORD0.x;
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _StripeColor;
uniform mediump float _Stripes;
uniform mediump float _Speed;
uniform highp float _ScrollTime;
VARYING_IN highp float vs_U;
void main()
{
    highp float phase = fract(vs_U * _Stripes - _ScrollTime * _Speed);
    fragColor = vec4(mix(_Color.rgb, _StripeColor.rgb, step(0.5, phase)), 1.0);
}
#endif
