// The floor marker under a car joining a track: rings in the track's
// colour running outward from the quad's centre, their spacing widening
// with the car's height over the floor, faded in and out as a whole.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_ObjectToWorld;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT highp vec2 vs_UV;
void main()
{
    vs_UV = in_TEXCOORD0;
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _Height;
uniform mediump float _Fade;
uniform highp float _Scroll;
VARYING_IN highp vec2 vs_UV;
void main()
{
    highp float r = length(vs_UV - vec2(0.5)) * 2.0;
    highp float rings = fract(r * (6.0 / max(_Height, 0.5)) - _Scroll);
    mediump float band = 0.45 + 0.55 * step(0.5, rings);
    mediump float edge = 1.0 - smoothstep(0.85, 1.0, r);
    fragColor = vec4(_Color.rgb, _Color.a * band * edge * clamp(_Fade, 0.0, 1.0));
}
#endif
