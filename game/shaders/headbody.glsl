// The toy character's body: it ripens from _Color to _RipeColor as it rises
// through _HeightRange (_HeadHeight, the body's height), and bands roll up
// it as the head chews (_HeadChew), lit from the scene's light.
#include "StageMacros.glsl"
#include "LitObjectVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _RipeColor;
uniform highp vec4 _HeightRange;
uniform highp float _HeadHeight;
uniform highp float _HeadChew;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec3 vs_OBJECT0;
void main()
{
    highp float span = max(_HeightRange.y - _HeightRange.x, 0.0001);
    mediump float ripe = clamp((_HeadHeight - _HeightRange.x) / span, 0.0, 1.0);
    mediump float band = 0.5 + 0.5 * sin(vs_OBJECT0.y * 12.0 - _HeadChew * 8.0);
    mediump vec3 skin = mix(_Color.rgb, _RipeColor.rgb, ripe) * (0.8 + 0.2 * band);
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(skin * light, _Color.a);
}
#endif
