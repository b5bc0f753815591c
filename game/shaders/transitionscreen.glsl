// The transition screen: a quad (-0.5..0.5 in x and y) drawn over the whole
// screen whatever its transform. The style colour fills it and a pattern in
// a tone of the style (light on white, deep on black) runs over it: stripes
// or dots, 64 pixels apart. The fade is its alpha.
#include "StageMacros.glsl"
#include "ScreenQuadVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump float _StyleValue;
uniform mediump vec4 _StyleColor;
uniform mediump float _Fade;
uniform mediump float _Pattern;
void main()
{
    highp vec2 cell = fract(gl_FragCoord.xy / 64.0);
    float stripes = step(0.5, fract(cell.x + cell.y));
    float dots = step(length(cell - 0.5), 0.22);
    float mask = _Pattern < 0.5 ? stripes : dots;
    vec3 tone = mix(vec3(0.55, 0.78, 1.0), vec3(0.18, 0.28, 0.55), clamp(_StyleValue, 0.0, 1.0));
    fragColor = vec4(mix(_StyleColor.rgb, tone, mask), clamp(_Fade, 0.0, 1.0));
}
#endif
