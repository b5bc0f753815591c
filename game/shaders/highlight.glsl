// A flat colour that glows toward _GlowColor while _Highlight is on (a
// creature's attachment, lit up while it sits on the creature).
#include "StageMacros.glsl"
#include "PositionVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _GlowColor;
uniform mediump float _Highlight;
void main()
{
    fragColor = vec4(mix(_Color.rgb, _GlowColor.rgb, _GlowColor.a * clamp(_Highlight, 0.0, 1.0)), _Color.a);
}
#endif
