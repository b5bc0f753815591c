// Text: the glyph texture's alpha times the vertex colour. One text for
// GLSL ES 3.00 and 1.00; the data tool puts the version line and the
// variant's defines first. Glyph textures are Alpha8 (GL_ALPHA on ES 2, R8
// swizzled to alpha on ES 3), so the alpha channel holds the coverage.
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
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
uniform lowp sampler2D _MainTex;
VARYING_IN mediump vec4 vs_COLOR0;
VARYING_IN highp vec2 vs_TEXCOORD0;
void main()
{
    fragColor = vec4(vs_COLOR0.rgb, vs_COLOR0.a * SAMPLE_2D(_MainTex, vs_TEXCOORD0).a);
}
#endif
