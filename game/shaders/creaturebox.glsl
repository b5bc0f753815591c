// The creature box's skin: it glows around the point where it is poked
// (the chase point, in the box's own space) by the pulse (w); elsewhere it
// is lit from the scene's light. The point is in the mesh's own space, so
// the shader keeps the box out of batches (which would hand it world-space
// vertices).
#include "StageMacros.glsl"
#include "LitObjectVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _GlowColor;
uniform highp vec4 _ChasePoint;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec3 vs_OBJECT0;
void main()
{
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 lit = _Color.rgb * (_LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0);
    // Within about half the box of the poke the glow rises with the pulse.
    highp float near = 1.0 - clamp(length(vs_OBJECT0.xy - _ChasePoint.xy) * 2.0, 0.0, 1.0);
    fragColor = vec4(mix(lit, _GlowColor.rgb, clamp(near * near * _ChasePoint.w, 0.0, 1.0)), 1.0);
}
#endif
