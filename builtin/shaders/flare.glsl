// Lens flare quads: the flare texture times the vertex colour, which carries
// the element colour and the flare's brightness. With HALO, light halos: the
// fan's colour fading from its centre (texture coordinate 0.5, 0.5) to its
// rim. One text for GLSL ES 3.00 and 1.00.
#include "StageMacros.glsl"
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
#include "FragmentOutput.glsl"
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
