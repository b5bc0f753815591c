// The singer's shell: it opens round its front (object -z) by _OpenAngle
// (radians from the front), the opened part cut away so the body shows
// through; lit from the scene's light.
#include "StageMacros.glsl"
#include "LitObjectVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform highp float _OpenAngle;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec3 vs_OBJECT0;
void main()
{
    highp float len = length(vs_OBJECT0);
    highp float fromFront = len > 0.0001 ? acos(clamp(-vs_OBJECT0.z / len, -1.0, 1.0)) : 3.14159265;
    if (fromFront < _OpenAngle)
        discard;
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(_Color.rgb * light, _Color.a);
}
#endif
