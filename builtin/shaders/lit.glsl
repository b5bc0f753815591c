// Lambert lighting for the forward passes: the base pass adds the main
// directional light, up to four vertex lights, spherical-harmonics ambient
// or lightmaps, and the main light's shadow; the add pass adds one more
// light with its cookie, falloff and shadow. The data tool puts the version
// line of the platform (none for 1.00), the pass's defines (FORWARD_BASE in
// the base pass) and the variant's keyword defines first.
//
// PARTICLE_LIT lights particles (their renderer lists the normal stream):
// the vertex colour tints the albedo. PARTICLE_CUSTOM_DATA
// tints by the first custom stream as well, which the renderer packs after
// the two UV floats (TEXCOORD0.zw, TEXCOORD1.xy).
#include "StageMacros.glsl"
#if __VERSION__ >= 300
#define SAMPLE_CUBE texture
#else
#define SAMPLE_CUBE textureCube
#endif

#if defined(POINT) || defined(SPOT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
#define LIGHT_COORDS 1
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
#define HAS_SHADOWS 1
#endif
#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)
#define HAS_FOG 1
#endif
#if defined(LIGHTMAP_ON) || defined(DYNAMICLIGHTMAP_ON)
#define HAS_LIGHTMAP 1
#endif

// Every stage declares the same varyings; the unused ones are dropped.
#define LIT_VARYINGS(Q)                                                                                       \
    Q highp vec3 v_WorldPos;                                                                                  \
    Q mediump vec3 v_Normal;                                                                                  \
    Q highp vec2 v_UV;                                                                                        \
    Q highp float v_ViewDepth;                                                                                \
    Q highp vec4 v_LightmapUV;                                                                                \
    Q highp vec4 v_ScreenPos;                                                                                 \
    Q mediump vec3 v_VertexLight;                                                                             \
    Q mediump vec4 v_Tint;

#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_WorldToObject;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_MatrixV;
uniform highp vec4 _MainTex_ST;
uniform highp vec4 velmo_LightmapST;
uniform highp vec4 velmo_DynamicLightmapST;
uniform highp vec4 velmo_4LightPosX0;
uniform highp vec4 velmo_4LightPosY0;
uniform highp vec4 velmo_4LightPosZ0;
uniform mediump vec4 velmo_4LightAtten0;
uniform mediump vec4 velmo_LightColor0;
uniform mediump vec4 velmo_LightColor1;
uniform mediump vec4 velmo_LightColor2;
uniform mediump vec4 velmo_LightColor3;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
#ifdef PARTICLE_LIT
VS_IN mediump vec4 in_COLOR0;
#endif
#ifdef PARTICLE_CUSTOM_DATA
VS_IN highp vec4 in_TEXCOORD0;
#else
VS_IN highp vec2 in_TEXCOORD0;
#endif
VS_IN highp vec2 in_TEXCOORD1;
VS_IN highp vec2 in_TEXCOORD2;
LIT_VARYINGS(VARYING_OUT)

#ifdef VERTEXLIGHT_ON
// Four point lights at once, falloff 1 / (1 + d^2 * atten).
mediump vec3 ShadeFourLights(highp vec3 pos, mediump vec3 n)
{
    highp vec4 dx = velmo_4LightPosX0 - pos.x;
    highp vec4 dy = velmo_4LightPosY0 - pos.y;
    highp vec4 dz = velmo_4LightPosZ0 - pos.z;
    highp vec4 lengthSq = dx * dx + dy * dy + dz * dz;
    lengthSq = max(lengthSq, vec4(0.000001));
    highp vec4 ndotl = max((dx * n.x + dy * n.y + dz * n.z) * inversesqrt(lengthSq), vec4(0.0));
    highp vec4 atten = 1.0 / (1.0 + lengthSq * velmo_4LightAtten0);
    highp vec4 diff = ndotl * atten;
    return velmo_LightColor0.rgb * diff.x + velmo_LightColor1.rgb * diff.y + velmo_LightColor2.rgb * diff.z +
           velmo_LightColor3.rgb * diff.w;
}
#endif

void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
    v_WorldPos = world.xyz;
    v_Normal = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
#ifdef PARTICLE_LIT
    v_Tint = in_COLOR0;
#else
    v_Tint = vec4(1.0);
#endif
#ifdef PARTICLE_CUSTOM_DATA
    v_Tint *= vec4(in_TEXCOORD0.zw, in_TEXCOORD1.xy);
#endif
    v_UV = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    v_ViewDepth = -(velmo_MatrixV * world).z;
#ifdef HAS_LIGHTMAP
    v_LightmapUV.xy = in_TEXCOORD1 * velmo_LightmapST.xy + velmo_LightmapST.zw;
    v_LightmapUV.zw = in_TEXCOORD2 * velmo_DynamicLightmapST.xy + velmo_DynamicLightmapST.zw;
#else
    v_LightmapUV = vec4(0.0);
#endif
    v_ScreenPos = gl_Position;
#ifdef VERTEXLIGHT_ON
    v_VertexLight = ShadeFourLights(world.xyz, v_Normal);
#else
    v_VertexLight = vec3(0.0);
#endif
}
#endif

#ifdef FRAGMENT
precision highp float;
#include "FragmentOutput.glsl"
LIT_VARYINGS(VARYING_IN)
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform mediump vec4 _EmissionColor;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform highp mat4 velmo_WorldToLight;
uniform mediump vec4 glstate_lightmodel_ambient;
uniform mediump vec4 velmo_SHAr;
uniform mediump vec4 velmo_SHAg;
uniform mediump vec4 velmo_SHAb;
uniform mediump vec4 velmo_SHBr;
uniform mediump vec4 velmo_SHBg;
uniform mediump vec4 velmo_SHBb;
uniform mediump vec4 velmo_SHC;
uniform mediump vec4 velmo_FogColor;
uniform highp vec4 velmo_FogParams;
#if defined(FORWARD_BASE) && defined(_METALLIC)
// Reflections of the object's two reflection probes, blended by the first
// probe's weight (the w of its box minimum); metallic surfaces show them in
// place of their diffuse light. Only materials with the _METALLIC keyword
// pay for them: a software rasterizer runs both sides of every branch, so
// a branch on the value alone would fetch both probes on every pixel.
uniform mediump float _Metallic;
uniform highp vec3 _WorldSpaceCameraPos;
uniform mediump samplerCube velmo_SpecCube0;
uniform mediump samplerCube velmo_SpecCube1;
uniform mediump vec4 velmo_SpecCube0_HDR;
uniform mediump vec4 velmo_SpecCube1_HDR;
uniform highp vec4 velmo_SpecCube0_BoxMin;
#endif
#ifdef LIGHT_COORDS
uniform highp sampler2D _LightTexture0;
#endif
#ifdef LIGHTMAP_ON
uniform mediump sampler2D velmo_Lightmap;
uniform mediump vec4 velmo_Lightmap_HDR;
#endif
#ifdef DYNAMICLIGHTMAP_ON
uniform mediump sampler2D velmo_DynamicLightmap;
uniform mediump vec4 velmo_DynamicLightmap_HDR;
#endif
#ifdef SHADOWS_SHADOWMASK
uniform mediump sampler2D velmo_ShadowMask;
uniform mediump vec4 velmo_OcclusionMaskSelector;
#endif
#ifdef HAS_SHADOWS
uniform highp vec4 _LightShadowData;
uniform highp vec4 velmo_ShadowFadeCenterAndType;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp mat4 velmo_WorldToShadow0;
#if __VERSION__ >= 300
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
#endif

mediump vec3 ShadeSH(mediump vec3 n)
{
    mediump vec4 n1 = vec4(n, 1.0);
    mediump vec3 c = vec3(dot(velmo_SHAr, n1), dot(velmo_SHAg, n1), dot(velmo_SHAb, n1));
    mediump vec4 b = n.xyzz * n.yzzx;
    c += vec3(dot(velmo_SHBr, b), dot(velmo_SHBg, b), dot(velmo_SHBb, b));
    c += velmo_SHC.rgb * (n.x * n.x - n.y * n.y);
    return max(c, vec3(0.0));
}

#ifdef HAS_SHADOWS
highp float ShadowVisibility()
{
#if defined(SHADOWS_SCREEN)
    highp vec2 uv = v_ScreenPos.xy / v_ScreenPos.w * 0.5 + 0.5;
    highp float lit = SAMPLE_2D(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    highp vec4 sc = velmo_WorldToShadow0 * vec4(v_WorldPos, 1.0);
    highp vec3 p = sc.xyz / sc.w;
#if __VERSION__ >= 300
    highp float lit = texture(_ShadowMapTexture, p);
#else
    highp float lit = SAMPLE_2D(_ShadowMapTexture, p.xy).r < p.z ? 0.0 : 1.0;
#endif
    lit = mix(_LightShadowData.x, 1.0, lit);
#else
    highp vec3 toPixel = v_WorldPos - _LightPositionRange.xyz;
    highp float mine = length(toPixel) * _LightPositionRange.w * _LightProjectionParams.w;
    highp vec4 enc = SAMPLE_CUBE(_ShadowMapTexture, toPixel);
    highp float stored = dot(enc, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = stored < mine ? _LightShadowData.x : 1.0;
#endif
#ifdef SHADOWS_SCREEN
    // The collected texture already holds the strength and the fade.
    return lit;
#else
    highp float fadeDistance = velmo_ShadowFadeCenterAndType.w > 0.0
                                   ? distance(v_WorldPos, velmo_ShadowFadeCenterAndType.xyz)
                                   : v_ViewDepth;
    highp float fade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    return clamp(lit + fade, 0.0, 1.0);
#endif
}
#endif

mediump float LightAttenuation()
{
#if defined(POINT)
    highp vec3 c = (velmo_WorldToLight * vec4(v_WorldPos, 1.0)).xyz;
    return SAMPLE_2D(_LightTexture0, vec2(dot(c, c))).a;
#elif defined(SPOT)
    highp vec4 c = velmo_WorldToLight * vec4(v_WorldPos, 1.0);
    highp float d2 = dot(c.xyz, c.xyz);
    highp float falloff = d2 < 1.0 ? 1.0 / (1.0 + 25.0 * d2) : 0.0;
    // The cookie shapes the light inside the cone, nothing passes outside.
    highp vec2 uv = c.xy / c.w;
    // A branch, not a select: blocks of pixels wholly outside the cone skip
    // the cookie's fetch.
    highp float cookie = 0.0;
    if (falloff > 0.0 && c.z > 0.0 && dot(uv, uv) <= 0.25)
        cookie = SAMPLE_2D(_LightTexture0, uv + 0.5).a;
    return cookie * falloff;
#elif defined(POINT_COOKIE)
    highp vec3 c = (velmo_WorldToLight * vec4(v_WorldPos, 1.0)).xyz;
    highp float d2 = dot(c, c);
    return d2 < 1.0 ? 1.0 / (1.0 + 25.0 * d2) : 0.0;
#elif defined(DIRECTIONAL_COOKIE)
    highp vec2 c = (velmo_WorldToLight * vec4(v_WorldPos, 1.0)).xy;
    return SAMPLE_2D(_LightTexture0, c).a;
#else
    return 1.0;
#endif
}

mediump vec3 DecodeLightmap(mediump vec4 c, mediump vec4 decode)
{
    // The power is 1 for RGBM in gamma space and the base 1 for the
    // shared-exponent output (no alpha): both skip the pow.
    mediump float scale = c.a;
    if (decode.y != 1.0 && c.a != 1.0)
        scale = pow(c.a, decode.y);
    return c.rgb * (decode.x * scale);
}

#if defined(FORWARD_BASE) && defined(_METALLIC)
mediump vec3 DecodeReflection(mediump vec4 c, mediump vec4 decode)
{
    return c.rgb * (decode.x * pow(decode.w * (c.a - 1.0) + 1.0, decode.y));
}

mediump vec3 ProbeReflection(mediump vec3 n)
{
    highp vec3 r = reflect(v_WorldPos - _WorldSpaceCameraPos, n);
    mediump vec3 r0 = DecodeReflection(SAMPLE_CUBE(velmo_SpecCube0, r), velmo_SpecCube0_HDR);
    mediump vec3 r1 = DecodeReflection(SAMPLE_CUBE(velmo_SpecCube1, r), velmo_SpecCube1_HDR);
    return mix(r1, r0, clamp(velmo_SpecCube0_BoxMin.w, 0.0, 1.0));
}
#endif

mediump vec3 ApplyFog(mediump vec3 color, mediump vec3 fogColor)
{
#if defined(FOG_LINEAR)
    highp float f = v_ViewDepth * velmo_FogParams.z + velmo_FogParams.w;
#elif defined(FOG_EXP)
    highp float f = exp2(-velmo_FogParams.y * v_ViewDepth);
#elif defined(FOG_EXP2)
    highp float e = velmo_FogParams.x * v_ViewDepth;
    highp float f = exp2(-e * e);
#else
    highp float f = 1.0;
#endif
    return mix(fogColor, color, clamp(f, 0.0, 1.0));
}

void main()
{
    mediump vec4 albedo = SAMPLE_2D(_MainTex, v_UV) * _Color;
#ifdef PARTICLE_LIT
    albedo *= v_Tint;
#endif
    mediump vec3 n = normalize(v_Normal);
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - v_WorldPos * _WorldSpaceLightPos0.w;
    highp float toLightSq = dot(toLight, toLight);
    mediump float ndotl = toLightSq > 0.0 ? max(dot(n, toLight) * inversesqrt(toLightSq), 0.0) : 0.0;
    mediump float atten = LightAttenuation();
#ifdef HAS_SHADOWS
    // Where the light adds nothing its shadow does not matter: blocks of
    // pixels facing away or out of its reach skip the lookup.
    if (ndotl * atten > 0.0)
        atten *= ShadowVisibility();
#endif
#ifdef SHADOWS_SHADOWMASK
#ifdef LIGHTMAP_ON
    atten *= clamp(dot(SAMPLE_2D(velmo_ShadowMask, v_LightmapUV.xy), velmo_OcclusionMaskSelector), 0.0, 1.0);
#endif
#endif
    mediump vec3 light = _LightColor0.rgb * (ndotl * atten);
#ifdef FORWARD_BASE
#if defined(LIGHTMAP_ON)
    light += DecodeLightmap(SAMPLE_2D(velmo_Lightmap, v_LightmapUV.xy), velmo_Lightmap_HDR);
#elif defined(LIGHTPROBE_SH)
    light += ShadeSH(n);
#elif !defined(DYNAMICLIGHTMAP_ON)
    light += glstate_lightmodel_ambient.rgb * 2.0;
#endif
#ifdef DYNAMICLIGHTMAP_ON
    light += DecodeLightmap(SAMPLE_2D(velmo_DynamicLightmap, v_LightmapUV.zw), velmo_DynamicLightmap_HDR);
#endif
#ifdef VERTEXLIGHT_ON
    light += v_VertexLight;
#endif
#ifdef _METALLIC
    mediump vec3 color = albedo.rgb * light * (1.0 - _Metallic) + _EmissionColor.rgb;
    if (_Metallic > 0.0)
        color += _Metallic * ProbeReflection(n);
#else
    mediump vec3 color = albedo.rgb * light + _EmissionColor.rgb;
#endif
    color = ApplyFog(color, velmo_FogColor.rgb);
#else
    mediump vec3 color = ApplyFog(albedo.rgb * light, vec3(0.0));
#endif
    fragColor = vec4(color, albedo.a);
}
#endif
