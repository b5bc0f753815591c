// A body being sucked into the vacuum: its surface is drawn toward the pull
// point (object space; w is the strength), the side facing the point most,
// and that side pales as it goes. With the point at the centre nothing moves.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
uniform highp vec4 _PullPoint;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec3 vs_NORMAL0;
VARYING_OUT mediump float vs_TEXCOORD0;
void main()
{
    highp vec3 p = in_POSITION0.xyz;
    highp float reach = length(_PullPoint.xyz);
    // How much the vertex faces the pull point: 1 on its side, 0 opposite.
    highp float facing = 0.0;
    if (reach > 1e-4 && length(p) > 1e-4)
        facing = clamp(dot(normalize(p), _PullPoint.xyz / reach) * 0.5 + 0.5, 0.0, 1.0);
    highp float k = _PullPoint.w * facing * facing;
    p = mix(p, _PullPoint.xyz, k * 0.8);
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(p, 1.0));
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
    vs_TEXCOORD0 = clamp(k, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN mediump float vs_TEXCOORD0;
void main()
{
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 lit = _Color.rgb * (_LightColor0.rgb * (0.3 + 0.7 * lambert) + glstate_lightmodel_ambient.rgb * 2.0);
    fragColor = vec4(mix(lit, vec3(0.9, 0.95, 1.0), vs_TEXCOORD0 * 0.6), 1.0);
}
#endif
