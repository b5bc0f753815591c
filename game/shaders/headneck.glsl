// The toy character's neck links: the side of each that faces the watched
// point (_HeadTarget, in the world) glows toward _GlowColor, so the glow
// follows the toy it watches round the character; lit from the scene's light.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec3 vs_NORMAL0;
VARYING_OUT highp vec3 vs_WORLD0;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
    vs_WORLD0 = world.xyz;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _GlowColor;
uniform highp vec4 _HeadTarget;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec3 vs_WORLD0;
void main()
{
    mediump vec3 n = normalize(vs_NORMAL0);
    highp vec3 toward = _HeadTarget.xyz - vs_WORLD0;
    mediump float facing = dot(toward, toward) > 0.0001 ? max(dot(n, normalize(toward)), 0.0) : 0.0;
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(mix(_Color.rgb * light, _GlowColor.rgb, facing * facing * 0.8), _Color.a);
}
#endif
