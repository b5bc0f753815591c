// The mixing room creature's skin: the colour of its skin cell (one row of
// 16 cells of 9 shades, lighter toward the top of the body), under its
// pattern (scrolling slowly round the body) and with its tint added, lit
// from the scene's light.
#include "StageMacros.glsl"
#include "LitTexturedVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _Tint;
uniform highp float _SkinIndex;
uniform highp float _Scroll;
uniform lowp sampler2D _SkinTex;
uniform lowp sampler2D _PatternTex;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec2 vs_TEXCOORD0;
void main()
{
    // The cell's row and its shade, at texel centres.
    highp float cell = clamp(floor(_SkinIndex + 0.5), 0.0, 15.0);
    highp float shade = floor((1.0 - vs_TEXCOORD0.y) * 8.999);
    mediump vec3 skin = SAMPLE_2D(_SkinTex, vec2((shade + 0.5) / 16.0, (cell + 0.5) / 16.0)).rgb;
    mediump vec3 pattern = SAMPLE_2D(_PatternTex, vec2(vs_TEXCOORD0.x * 3.0 + _Scroll, vs_TEXCOORD0.y * 2.0)).rgb;
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(_Color.rgb * skin * pattern * light + _Tint.rgb, 1.0);
}
#endif
