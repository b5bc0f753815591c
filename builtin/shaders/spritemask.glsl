// The shape of a sprite mask: no colour is written, and texels below the
// alpha cutoff leave the stencil buffer untouched.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
uniform lowp sampler2D _MainTex;
uniform mediump float _Cutoff;
VARYING_IN highp vec2 vs_TEXCOORD0;
void main()
{
    mediump vec4 c = SAMPLE_2D(_MainTex, vs_TEXCOORD0);
    if (c.a < _Cutoff)
        discard;
    fragColor = c;
}
#endif
