// A flat colour whose alpha is scaled by _Fade: a veil that a room's value
// clears.
#include "StageMacros.glsl"
#include "PositionVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _Fade;
void main()
{
    fragColor = vec4(_Color.rgb, _Color.a * clamp(_Fade, 0.0, 1.0));
}
#endif
