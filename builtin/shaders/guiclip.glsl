// The immediate-mode GUI's clipped drawing: texture times vertex colour
// times tint (TEXT: the glyph texture's alpha times the vertex colour),
// masked by the clip texture, which the clip-texture matrix maps over the
// visible rectangle of the GUI clip stack (its zero border lies outside).
// GUI coordinates are the view-space positions: the GUI draws with its
// matrix in the projection and moves text by the view. One text for GLSL
// ES 3.00 and 1.00; the data tool puts the version line and the variant's
// defines first.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixV;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_GUIClipTextureMatrix;
uniform highp vec4 _MainTex_ST;
VS_IN highp vec4 in_POSITION0;
VS_IN mediump vec4 in_COLOR0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT mediump vec4 vs_COLOR0;
VARYING_OUT highp vec2 vs_TEXCOORD0;
VARYING_OUT highp vec2 vs_TEXCOORD1;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_TEXCOORD1 = (velmo_GUIClipTextureMatrix * (velmo_MatrixV * world)).xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
uniform mediump vec4 _Color;
VARYING_IN mediump vec4 vs_COLOR0;
VARYING_IN highp vec2 vs_TEXCOORD0;
VARYING_IN highp vec2 vs_TEXCOORD1;
void main()
{
#ifdef TEXT
    mediump vec4 c = vec4(vs_COLOR0.rgb * _Color.rgb, vs_COLOR0.a * _Color.a * SAMPLE_2D(_MainTex, vs_TEXCOORD0).a);
#else
    mediump vec4 c = SAMPLE_2D(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _Color;
#endif
    c.a *= SAMPLE_2D(_GUIClipTexture, vs_TEXCOORD1).a;
    fragColor = c;
}
#endif
