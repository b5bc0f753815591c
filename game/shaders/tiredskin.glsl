// A character's skin that fades from its fresh colour to a dull one as it
// tires (_Tired, 0 to 1), lit from the scene's light.
#include "StageMacros.glsl"
#include "LitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _TiredColor;
uniform mediump float _Tired;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
void main()
{
    mediump vec3 skin = mix(_Color.rgb, _TiredColor.rgb, clamp(_Tired, 0.0, 1.0));
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(skin * light, _Color.a);
}
#endif
