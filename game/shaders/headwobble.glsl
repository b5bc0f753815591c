// The toy character's wobbling bobbles: they take _GulpColor as the head's
// gulps build up (_HeadGulp, 0 to 1; below 0 before the first), lit from
// the scene's light.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec3 vs_NORMAL0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _GulpColor;
uniform mediump float _HeadGulp;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
void main()
{
    mediump vec3 skin = mix(_Color.rgb, _GulpColor.rgb, clamp(_HeadGulp, 0.0, 1.0));
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(skin * light, _Color.a);
}
#endif
