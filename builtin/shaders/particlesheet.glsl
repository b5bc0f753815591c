// Particles whose texture-sheet frames cross-fade: the renderer's custom
// streams put the current frame's coordinates (uv0) and the next frame's
// (uv1) in TEXCOORD0 and the blend fraction (sheet_blend) in TEXCOORD1.
// One text for GLSL ES 3.00 and 1.00, as the other built-ins.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp vec4 _MainTex_ST;
VS_IN highp vec4 in_POSITION0;
VS_IN mediump vec4 in_COLOR0;
VS_IN highp vec4 in_TEXCOORD0;
VS_IN highp vec4 in_TEXCOORD1;
VARYING_OUT mediump vec4 vs_COLOR0;
VARYING_OUT highp vec4 vs_TEXCOORD0;
VARYING_OUT mediump float vs_BLEND;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = vec4(in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw, in_TEXCOORD0.zw * _MainTex_ST.xy + _MainTex_ST.zw);
    vs_BLEND = in_TEXCOORD1.x;
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
VARYING_IN mediump vec4 vs_COLOR0;
VARYING_IN highp vec4 vs_TEXCOORD0;
VARYING_IN mediump float vs_BLEND;
void main()
{
    mediump vec4 a = SAMPLE_2D(_MainTex, vs_TEXCOORD0.xy);
    mediump vec4 b = SAMPLE_2D(_MainTex, vs_TEXCOORD0.zw);
    fragColor = mix(a, b, vs_BLEND) * vs_COLOR0 * _Color;
}
#endif
