// A slime's skin: the sphere stretches along its motion (the skin's
// velocity: direction in x and y, speed in z) and squashes along its
// stretch axis by the impact amount (w). A heavy slime stretches less. Lit
// from the scene's light, or, resting in the box, from the skin's own light
// direction; the slime's colour over the tint, with a rim of its second
// colour.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
uniform highp vec4 _SkinVelocity;
uniform highp vec4 _SkinStretch;
uniform highp vec4 _SkinPosition;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec3 vs_NORMAL0;
void main()
{
    highp vec3 p = in_POSITION0.xyz;
#ifdef SLIME_HEAVY
    highp float give = 0.01;
#else
    highp float give = 0.03;
#endif
    // Along the motion: longer with speed, thinner across it.
    highp vec2 dir = _SkinVelocity.xy;
    highp float stretch = clamp(_SkinVelocity.z * give, 0.0, 0.6) * _SkinPosition.w;
    highp float along = dot(p.xy, dir);
    p.xy += dir * along * stretch - (p.xy - dir * along) * stretch * 0.3;
    // Along the stretch axis: flattened by the impact, wider across.
    highp vec3 axis = _SkinStretch.xyz;
    highp float onAxis = dot(p, axis);
    p += -axis * onAxis * _SkinStretch.w * 0.35 + (p - axis * onAxis) * _SkinStretch.w * 0.15;
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(p, 1.0));
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _BodyColor;
uniform mediump vec4 _RimColor;
uniform mediump vec4 _SkinLight;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
void main()
{
    mediump vec3 n = normalize(vs_NORMAL0);
#ifdef SLIME_RESTING
    mediump vec3 toLight = normalize(_SkinLight.xyz);
    mediump float strength = _SkinLight.w;
#else
    mediump vec3 toLight = normalize(_WorldSpaceLightPos0.xyz);
    mediump float strength = 1.0;
#endif
    mediump float lambert = max(dot(n, toLight), 0.0) * strength;
    // The pass's main light (its colour is _LightColor0; the velmo_LightColor
    // set holds the vertex lights, empty when the main light is per pixel).
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0;
    mediump float rim = pow(1.0 - max(n.z, 0.0), 2.0) * 0.5;
    mediump vec3 albedo = _Color.rgb * _BodyColor.rgb;
    fragColor = vec4(albedo * light + _RimColor.rgb * rim, 1.0);
}
#endif
