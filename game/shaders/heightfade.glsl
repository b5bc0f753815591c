// A flat colour darkened by the height fade (a bucket lowered into the
// dark of a well).
#include "StageMacros.glsl"
#include "PositionVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _HeightFade;
void main()
{
    fragColor = vec4(_Color.rgb * (1.0 - clamp(_HeightFade, 0.0, 1.0)), _Color.a);
}
#endif
