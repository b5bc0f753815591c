// One text for GLSL ES 3.00 and 1.00: the data tool puts the version line
// of the platform (none for 1.00) and the variant's keyword defines first.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;

uniform highp vec4 _MainTex_ST;
VS_IN highp vec4 in_POSITION0;
VS_IN mediump vec4 in_COLOR0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT mediump vec4 vs_COLOR0;
VARYING_OUT highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
#ifdef NO_VERTEX_COLOR
    vs_COLOR0 = vec4(1.0);
#else
    vs_COLOR0 = in_COLOR0;
#endif
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
uniform lowp sampler2D _MainTex;
VARYING_IN mediump vec4 vs_COLOR0;
VARYING_IN highp vec2 vs_TEXCOORD0;
#ifdef NO_VERTEX_COLOR
// The unlit shaders have no tint property: the texture alone.
void main()
{
    mediump vec4 c = SAMPLE_2D(_MainTex, vs_TEXCOORD0);
#else
uniform mediump vec4 _Color;
void main()
{
    mediump vec4 c = SAMPLE_2D(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _Color;
#endif
#ifdef ALPHA_CLIP
    if (c.a < 0.001)
        discard;
#endif
    fragColor = c;
}
#endif
