// UI canvases: (texture + _TextureSampleAdd) times the vertex colour and the
// tint. Vertices are in canvas space, so the clip rectangle (canvas space,
// x0 y0 x1 y1) is tested against the untransformed position; with
// VELMO_UI_ALPHA_TEXTURE the alpha comes from the separate alpha texture
// (ETC1 textures carry none). The version line and the variant's defines
// come first (the data tool).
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
VARYING_OUT highp vec2 vs_CANVAS0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_CANVAS0 = in_POSITION0.xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
uniform lowp sampler2D _MainTex;
#ifdef VELMO_UI_ALPHA_TEXTURE
uniform lowp sampler2D _AlphaTex;
#endif
uniform mediump vec4 _Color;
uniform mediump vec4 _TextureSampleAdd;
#ifdef VELMO_UI_CLIP_RECT
uniform highp float _UseClipRect;
uniform highp vec4 _ClipRect;
#endif
VARYING_IN mediump vec4 vs_COLOR0;
VARYING_IN highp vec2 vs_TEXCOORD0;
VARYING_IN highp vec2 vs_CANVAS0;
void main()
{
    mediump vec4 c = (SAMPLE_2D(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0 * _Color;
#ifdef VELMO_UI_ALPHA_TEXTURE
    c.a = SAMPLE_2D(_AlphaTex, vs_TEXCOORD0).r * vs_COLOR0.a * _Color.a;
#endif
#ifdef VELMO_UI_CLIP_RECT
    if (_UseClipRect > 0.5)
    {
        highp vec2 inside = step(_ClipRect.xy, vs_CANVAS0) * step(vs_CANVAS0, _ClipRect.zw);
        c.a *= inside.x * inside.y;
    }
#endif
#ifdef ALPHA_CLIP
    if (c.a < 0.001)
        discard;
#endif
    fragColor = c;
}
#endif
