// The level fade: a quad (-0.5..0.5 in x and y) drawn over the whole screen
// whatever its transform, in the fade colour at the fade amount's alpha.
#include "StageMacros.glsl"
#ifdef VERTEX
VS_IN highp vec4 in_POSITION0;
void main()
{
    gl_Position = vec4(in_POSITION0.xy * 2.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump float _FadeAmount;
uniform mediump vec4 _FadeColor;
void main()
{
    fragColor = vec4(_FadeColor.rgb, clamp(_FadeAmount, 0.0, 1.0) * _FadeColor.a);
}
#endif
