// The level fade: a quad (-0.5..0.5 in x and y) drawn over the whole screen
// whatever its transform, in the fade colour at the fade amount's alpha.
#include "StageMacros.glsl"
#include "ScreenQuadVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump float _FadeAmount;
uniform mediump vec4 _FadeColor;
void main()
{
    fragColor = vec4(_FadeColor.rgb, clamp(_FadeAmount, 0.0, 1.0) * _FadeColor.a);
}
#endif
