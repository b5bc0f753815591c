// The Standard shader's deferred passes. DEFERRED_PASS fills the G-buffer:
// the diffuse colour (target 0: albedo less the metallic part), the
// specular colour (1: the metallic part, which reflections take), the world
// normal (2), and the light the surface has before any real-time light (3:
// ambient or lightmaps, emission and the object's own reflection probes,
// which are black while the deferred reflection pass draws the probes), as
// exp2(-light) when the camera has no HDR. With SHADOWS_SHADOWMASK a fifth
// target takes the surface's baked occlusion of the shadow-mask lights: the
// lightmap's shadow mask, or the probe occlusion without a lightmap.
// PREPASS_BASE
// writes the normal for the light pre-pass; PREPASS_FINAL lights the
// surface from the light buffer. The data tool puts the version line and
// the variant's keyword defines first.
#include "StageMacros.glsl"

#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_WorldToObject;
uniform highp mat4 velmo_MatrixVP;
uniform highp vec4 _MainTex_ST;
uniform highp vec4 velmo_LightmapST;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VS_IN highp vec2 in_TEXCOORD0;
VS_IN highp vec2 in_TEXCOORD1;
VARYING_OUT mediump vec3 v_Normal;
VARYING_OUT highp vec2 v_UV;
VARYING_OUT highp vec2 v_LightmapUV;
VARYING_OUT highp vec3 v_WorldPos;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
    v_WorldPos = world.xyz;
    v_Normal = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
    v_UV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    v_LightmapUV = in_TEXCOORD1 * velmo_LightmapST.xy + velmo_LightmapST.zw;
}
#endif

#ifdef FRAGMENT
precision highp float;
VARYING_IN mediump vec3 v_Normal;
VARYING_IN highp vec2 v_UV;
VARYING_IN highp vec2 v_LightmapUV;
VARYING_IN highp vec3 v_WorldPos;
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform mediump vec4 _EmissionColor;
uniform mediump vec4 glstate_lightmodel_ambient;
uniform mediump vec4 velmo_SHAr;
uniform mediump vec4 velmo_SHAg;
uniform mediump vec4 velmo_SHAb;
uniform mediump vec4 velmo_SHBr;
uniform mediump vec4 velmo_SHBg;
uniform mediump vec4 velmo_SHBb;
uniform mediump vec4 velmo_SHC;
// 1 in gamma colour space: the probes hold linear light, the G-buffer the
// light of the colour space the camera renders in.
uniform mediump float _SHToGamma;
#ifdef LIGHTMAP_ON
uniform mediump sampler2D velmo_Lightmap;
uniform mediump vec4 velmo_Lightmap_HDR;
#endif

mediump vec3 BaseLight(mediump vec3 n)
{
#if defined(LIGHTMAP_ON)
    mediump vec4 c = SAMPLE_2D(velmo_Lightmap, v_LightmapUV);
    return c.rgb * (velmo_Lightmap_HDR.x * pow(c.a, velmo_Lightmap_HDR.y));
#elif defined(LIGHTPROBE_SH)
    mediump vec4 n1 = vec4(n, 1.0);
    mediump vec3 c = vec3(dot(velmo_SHAr, n1), dot(velmo_SHAg, n1), dot(velmo_SHAb, n1));
    mediump vec4 b = n.xyzz * n.yzzx;
    c += vec3(dot(velmo_SHBr, b), dot(velmo_SHBg, b), dot(velmo_SHBb, b));
    c += velmo_SHC.rgb * (n.x * n.x - n.y * n.y);
    c = max(c, vec3(0.0));
    mediump vec3 gamma = max(1.055 * pow(c, vec3(0.416666667)) - 0.055, vec3(0.0));
    return mix(c, gamma, _SHToGamma);
#else
    return glstate_lightmodel_ambient.rgb * 2.0;
#endif
}

#if defined(DEFERRED_PASS)
// Reflections only for materials with the _METALLIC keyword, as in the
// forward passes: a software rasterizer runs both sides of a branch.
#ifdef _METALLIC
uniform mediump float _Metallic;
uniform highp vec3 _WorldSpaceCameraPos;
uniform mediump samplerCube velmo_SpecCube0;
uniform mediump samplerCube velmo_SpecCube1;
uniform mediump vec4 velmo_SpecCube0_HDR;
uniform mediump vec4 velmo_SpecCube1_HDR;
uniform highp vec4 velmo_SpecCube0_BoxMin;

mediump vec3 DecodeReflection(mediump vec4 c, mediump vec4 decode)
{
    return c.rgb * (decode.x * pow(decode.w * (c.a - 1.0) + 1.0, decode.y));
}

// The object's two probes blended by the first one's weight.
mediump vec3 ProbeReflection(mediump vec3 n)
{
    highp vec3 r = reflect(v_WorldPos - _WorldSpaceCameraPos, n);
    mediump vec3 r0 = DecodeReflection(texture(velmo_SpecCube0, r), velmo_SpecCube0_HDR);
    mediump vec3 r1 = DecodeReflection(texture(velmo_SpecCube1, r), velmo_SpecCube1_HDR);
    return mix(r1, r0, clamp(velmo_SpecCube0_BoxMin.w, 0.0, 1.0));
}
#endif

layout(location = 0) out mediump vec4 gbuffer0;
layout(location = 1) out mediump vec4 gbuffer1;
layout(location = 2) out mediump vec4 gbuffer2;
layout(location = 3) out mediump vec4 gbuffer3;
#ifdef SHADOWS_SHADOWMASK
layout(location = 4) out mediump vec4 gbuffer4;
#ifdef LIGHTMAP_ON
uniform mediump sampler2D velmo_ShadowMask;
#else
uniform mediump vec4 velmo_ProbesOcclusion;
#endif
#endif
void main()
{
    mediump vec4 albedo = SAMPLE_2D(_MainTex, v_UV) * _Color;
    mediump vec3 n = normalize(v_Normal);
#ifdef _METALLIC
    mediump vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
    mediump vec3 light = diffuse * BaseLight(n) + _EmissionColor.rgb;
    if (_Metallic > 0.0)
        light += _Metallic * ProbeReflection(n);
    gbuffer1 = vec4(vec3(_Metallic), 1.0);
#else
    mediump vec3 diffuse = albedo.rgb;
    mediump vec3 light = diffuse * BaseLight(n) + _EmissionColor.rgb;
    gbuffer1 = vec4(vec3(0.0), 1.0);
#endif
    gbuffer0 = vec4(diffuse, 1.0);
    gbuffer2 = vec4(n * 0.5 + 0.5, 1.0);
#ifdef VELMO_HDR_ON
    gbuffer3 = vec4(light, 1.0);
#else
    gbuffer3 = vec4(exp2(-light), 1.0);
#endif
#ifdef SHADOWS_SHADOWMASK
#ifdef LIGHTMAP_ON
    gbuffer4 = SAMPLE_2D(velmo_ShadowMask, v_LightmapUV);
#else
    gbuffer4 = velmo_ProbesOcclusion;
#endif
#endif
}
#else
#include "FragmentOutput.glsl"
#if defined(PREPASS_BASE)
void main()
{
    fragColor = vec4(normalize(v_Normal) * 0.5 + 0.5, 0.0);
}
#else
uniform mediump sampler2D _LightBuffer;
uniform highp vec4 _ScreenParams;
void main()
{
    mediump vec4 albedo = SAMPLE_2D(_MainTex, v_UV) * _Color;
    mediump vec4 encoded = SAMPLE_2D(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy);
#ifdef VELMO_HDR_ON
    mediump vec3 light = encoded.rgb;
#else
    mediump vec3 light = -log2(max(encoded.rgb, vec3(1.0 / 65536.0)));
#endif
    mediump vec3 color = albedo.rgb * (light + BaseLight(normalize(v_Normal))) + _EmissionColor.rgb;
    fragColor = vec4(color, albedo.a);
}
#endif
#endif
#endif
