// The vacuum's hose: each bulge swells the tube around its point and lights
// it up (a creature travelling through), the air flow runs as rings along
// the hose, and the tube brightens toward the nozzle tip while air flows.
// The points are in the hose root bone's space, which is the space of the
// skinned vertices.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
uniform highp vec4 _Bulge0;
uniform highp vec4 _Bulge1;
uniform highp vec4 _Bulge2;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec3 vs_NORMAL0;
VARYING_OUT highp vec3 vs_TEXCOORD0;
VARYING_OUT mediump float vs_TEXCOORD1;
highp float swell(highp vec4 bulge, highp vec3 p)
{
    return bulge.w * (1.0 - smoothstep(0.0, 0.6, distance(p, bulge.xyz)));
}
void main()
{
    highp vec3 p = in_POSITION0.xyz;
    highp float s = swell(_Bulge0, p) + swell(_Bulge1, p) + swell(_Bulge2, p);
    p += normalize(in_NORMAL0) * s * 0.25;
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(p, 1.0));
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
    vs_TEXCOORD0 = in_POSITION0.xyz;
    vs_TEXCOORD1 = clamp(s * 2.5, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform highp vec4 _Flow;
uniform highp vec4 _Nozzle;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec3 vs_TEXCOORD0;
VARYING_IN mediump float vs_TEXCOORD1;
void main()
{
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 lit = _Color.rgb * (_LightColor0.rgb * (0.3 + 0.7 * lambert) + glstate_lightmodel_ambient.rgb * 2.0);
    highp float along = length(vs_TEXCOORD0 - _Nozzle.xyz);
    mediump float rings = 0.5 + 0.5 * sin(along * 6.0 * _Flow.z + _Flow.x * 0.2);
    lit *= 1.0 - 0.25 * _Flow.y * rings;
    lit += vec3(0.35) * _Flow.y * (1.0 - clamp(along, 0.0, 1.0));
    fragColor = vec4(mix(lit, vec3(1.0, 0.6, 0.1), vs_TEXCOORD1), 1.0);
}
#endif
