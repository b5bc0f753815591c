// Shadow casters: depth only for directional and spot shadow maps, the
// distance to the light (packed in RGBA) for point light cube maps.
#include "StageMacros.glsl"

#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_WorldToObject;
uniform highp mat4 velmo_MatrixVP;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 velmo_LightShadowBias;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec3 v_WorldPos;
void main()
{
    highp vec3 world = (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)).xyz;
#ifndef SHADOWS_CUBE
    if (velmo_LightShadowBias.z != 0.0)
    {
        // Pushes the caster in along its normal, more at grazing angles.
        highp vec3 n = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
        highp vec3 l = normalize(_WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w);
        highp float c = dot(n, l);
        world -= n * (velmo_LightShadowBias.z * sqrt(max(1.0 - c * c, 0.0)));
    }
#endif
    v_WorldPos = world;
    highp vec4 clip = velmo_MatrixVP * vec4(world, 1.0);
#ifndef SHADOWS_CUBE
    clip.z += clamp(velmo_LightShadowBias.x / clip.w, 0.0, 1.0);
    clip.z = mix(clip.z, max(clip.z, -clip.w), velmo_LightShadowBias.y);
#endif
    gl_Position = clip;
}
#endif

#ifdef FRAGMENT
precision highp float;
#if __VERSION__ >= 300
layout(location = 0) out highp vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
VARYING_IN highp vec3 v_WorldPos;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 velmo_LightShadowBias;
void main()
{
#ifdef SHADOWS_CUBE
    highp float d = min((length(v_WorldPos - _LightPositionRange.xyz) + velmo_LightShadowBias.x) * _LightPositionRange.w,
                        0.999);
    highp vec4 enc = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * d);
    enc -= enc.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    fragColor = enc;
#else
    fragColor = vec4(0.0);
#endif
}
#endif
