// Lens flare quads: the flare texture times the vertex colour, which carries
// the element colour and the flare's brightness. With HALO, light halos: the
// fan's colour fading from its centre (texture coordinate 0.5, 0.5) to its
// rim. One text for GLSL ES 3.00 and 1.00.
#if __VERSION__ >= 300
#define VS_IN in
#define VARYING_OUT out
#define VARYING_IN in
#define SAMPLE_2D texture
#else
#define VS_IN attribute
#define VARYING_OUT varying
#define VARYING_IN varying
#define SAMPLE_2D texture2D
#endif
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
VS_IN highp vec4 in_POSITION0;
VS_IN mediump vec4 in_COLOR0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT mediump vec4 vs_COLOR0;
VARYING_OUT highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
#if __VERSION__ >= 300
layout(location = 0) out mediump vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
VARYING_IN mediump vec4 vs_COLOR0;
VARYING_IN highp vec2 vs_TEXCOORD0;
#ifdef HALO
void main()
{
    mediump float d = clamp(length(vs_TEXCOORD0 - vec2(0.5)) * 2.0, 0.0, 1.0);
    mediump float f = (1.0 - d) * (1.0 - d);
    fragColor = vs_COLOR0 * f;
}
#else
uniform lowp sampler2D _FlareTexture;
void main()
{
    fragColor = SAMPLE_2D(_FlareTexture, vs_TEXCOORD0) * vs_COLOR0;
}
#endif
#endif
