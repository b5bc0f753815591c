// The route traveller's body: its colour in four palette bands that scroll
// up the body, over the route texture as it blends in, lifted by the glow
// once the traveller has arrived.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT highp vec2 vs_TEXCOORD0;
VARYING_OUT highp float vs_HEIGHT;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_HEIGHT = in_POSITION0.y + 0.5;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _Glow;
uniform mediump float _HeightOn;
uniform mediump float _Scroll;
uniform mediump float _RouteBlend;
uniform lowp sampler2D _RouteTex;
uniform mediump vec4 _Palette1;
uniform mediump vec4 _Palette2;
uniform mediump vec4 _Palette3;
uniform mediump vec4 _Palette4;
VARYING_IN highp vec2 vs_TEXCOORD0;
VARYING_IN highp float vs_HEIGHT;
void main()
{
    highp float band = fract(vs_HEIGHT * 2.0 * max(_HeightOn, 0.5) + _Scroll) * 4.0;
    mediump vec4 palette = band < 1.0 ? _Palette1 : (band < 2.0 ? _Palette2 : (band < 3.0 ? _Palette3 : _Palette4));
    mediump vec4 routeTexel = SAMPLE_2D(_RouteTex, vs_TEXCOORD0);
    mediump vec3 c = _Color.rgb * mix(vec3(1.0), routeTexel.rgb, clamp(_RouteBlend, 0.0, 1.0)) * palette.rgb;
    fragColor = vec4(c + vec3(0.15) * _Glow, 1.0);
}
#endif
