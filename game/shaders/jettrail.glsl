// The contraption jet's trail: the drops' colour times _Color, fading out
// below _FillHeight (world height), which the jet raises to the top of the
// container it has just filled, so the stream seems to end in it.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
VS_IN highp vec4 in_POSITION0;
VS_IN mediump vec4 in_COLOR0;
VARYING_OUT mediump vec4 vs_COLOR0;
VARYING_OUT highp float vs_HEIGHT0;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
    vs_COLOR0 = in_COLOR0;
    vs_HEIGHT0 = world.y;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform highp float _FillHeight;
VARYING_IN mediump vec4 vs_COLOR0;
VARYING_IN highp float vs_HEIGHT0;
void main()
{
    mediump vec4 c = vs_COLOR0 * _Color;
    c.a *= clamp((vs_HEIGHT0 - _FillHeight) / 0.25 + 1.0, 0.0, 1.0);
    fragColor = c;
}
#endif
