// The deferred shading passes over the G-buffer. Pass 0 (LIGHT_PASS) adds
// one light: a light volume or a screen quad whose normals carry the
// camera-space corner points at the near plane. It reads depth, albedo and
// normal, and writes the Lambert term of the light; a camera without HDR
// keeps light as exp2(-light) and the pass multiplies into it. Pass 1
// (FINAL_PASS) decodes that buffer into the camera's target where the
// stencil marks geometry. The data tool puts the version line and the
// variant's keyword defines first. With PREPASS_LIGHTING the light pass
// serves the light pre-pass: it reads the normals texture and leaves the
// albedo to the objects' final pass. With SHADOWS_SHADOWMASK the light's
// baked occlusion is the G-buffer's shadow-mask target through the light's
// channel selector: it replaces the real-time shadow beyond the shadow
// distance, or with LIGHTMAP_SHADOW_MIXING the darker of the two is kept.
// The light pre-pass also runs on OpenGL ES 2.0, where the screen-sized
// inputs are sampled at the pixel's centre and a shadow map is compared
// here, as that version has neither texel fetches nor comparison samplers.
#include "StageMacros.glsl"
#if defined(POINT) || defined(SPOT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
#define LIGHT_COORDS 1
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
#define HAS_SHADOWS 1
#endif

#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_MatrixV;
uniform highp float _LightAsQuad;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec3 v_Ray;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
#ifdef LIGHT_PASS
    // Camera space looks along +z.
    highp vec3 view = (velmo_MatrixV * world).xyz * vec3(1.0, 1.0, -1.0);
    v_Ray = mix(view, in_NORMAL0, _LightAsQuad);
#else
    v_Ray = vec3(0.0);
#endif
}
#endif

#ifdef FRAGMENT
precision highp float;
#include "FragmentOutput.glsl"
VARYING_IN highp vec3 v_Ray;
#if __VERSION__ >= 300
#define FETCH_PIXEL(tex) texelFetch(tex, ivec2(gl_FragCoord.xy), 0)
#define SAMPLE_CUBE texture
#else
uniform highp vec4 _ScreenParams;
#define FETCH_PIXEL(tex) texture2D(tex, gl_FragCoord.xy / _ScreenParams.xy)
#define SAMPLE_CUBE textureCube
#endif

#ifdef FINAL_PASS
uniform mediump sampler2D _LightBuffer;
void main()
{
    mediump vec4 c = FETCH_PIXEL(_LightBuffer);
#ifdef VELMO_HDR_ON
    fragColor = vec4(c.rgb, 1.0);
#else
    fragColor = vec4(-log2(max(c.rgb, vec3(1.0 / 65536.0))), 1.0);
#endif
}
#else
uniform highp sampler2D _CameraDepthTexture;
#ifdef PREPASS_LIGHTING
uniform mediump sampler2D _CameraNormalsTexture;
#else
uniform mediump sampler2D _CameraGBufferTexture0;
uniform mediump sampler2D _CameraGBufferTexture2;
#ifdef SHADOWS_SHADOWMASK
uniform mediump sampler2D _CameraGBufferTexture4;
uniform mediump vec4 velmo_OcclusionMaskSelector;
#endif
#endif
uniform highp vec4 _ZBufferParams;
uniform highp mat4 velmo_CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform mediump vec4 _LightColor;
uniform highp mat4 velmo_WorldToLight;
uniform highp sampler2D _LightTextureB0;
#ifdef LIGHT_COORDS
uniform highp sampler2D _LightTexture0;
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

#ifdef HAS_SHADOWS
// The real-time shadow, and in `fade` how far beyond the shadow distance the
// point lies (0 inside, 1 past the fade).
highp float ShadowVisibility(highp vec3 world, highp float viewDepth, out highp float fade)
{
#if defined(SHADOWS_SCREEN)
    fade = 0.0;
    return FETCH_PIXEL(_ShadowMapTexture).r;
#else
#if defined(SHADOWS_DEPTH)
    highp vec4 sc = velmo_WorldToShadow0 * vec4(world, 1.0);
    highp vec3 shadowCoord = sc.xyz / sc.w;
#if __VERSION__ >= 300
    highp float lit = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord));
#else
    highp float lit = SAMPLE_2D(_ShadowMapTexture, shadowCoord.xy).r < shadowCoord.z ? _LightShadowData.x : 1.0;
#endif
#else
    highp vec3 toPixel = world - _LightPositionRange.xyz;
    highp float mine = length(toPixel) * _LightPositionRange.w * _LightProjectionParams.w;
    highp vec4 enc = SAMPLE_CUBE(_ShadowMapTexture, toPixel);
    highp float stored = dot(enc, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = stored < mine ? _LightShadowData.x : 1.0;
#endif
    highp float fadeDistance =
        velmo_ShadowFadeCenterAndType.w > 0.0 ? distance(world, velmo_ShadowFadeCenterAndType.xyz) : viewDepth;
    fade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    return clamp(lit + fade, 0.0, 1.0);
#endif
}
#endif

void main()
{
    highp float depth = FETCH_PIXEL(_CameraDepthTexture).r;
    highp float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    highp vec3 camera = v_Ray * (eyeDepth / v_Ray.z);
    highp vec3 world = (velmo_CameraToWorld * vec4(camera, 1.0)).xyz;
#ifdef PREPASS_LIGHTING
    mediump vec3 albedo = vec3(1.0);
    mediump vec3 n = normalize(FETCH_PIXEL(_CameraNormalsTexture).xyz * 2.0 - 1.0);
#else
    mediump vec3 albedo = FETCH_PIXEL(_CameraGBufferTexture0).rgb;
    mediump vec3 n = normalize(FETCH_PIXEL(_CameraGBufferTexture2).xyz * 2.0 - 1.0);
#endif

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    highp vec3 toLight = -_LightDir.xyz;
    mediump float atten = 1.0;
#ifdef DIRECTIONAL_COOKIE
    atten = SAMPLE_2D(_LightTexture0, (velmo_WorldToLight * vec4(world, 1.0)).xy).a;
#endif
#else
    highp vec3 toLight = _LightPos.xyz - world;
    highp float d2 = dot(toLight, toLight) * _LightPos.w;
    mediump float atten = SAMPLE_2D(_LightTextureB0, vec2(d2)).a;
#if defined(SPOT)
    highp vec4 c = velmo_WorldToLight * vec4(world, 1.0);
    highp vec2 uv = c.xy / c.w;
    highp vec2 centred = uv - 0.5;
    atten *= c.w < 0.0 && dot(centred, centred) <= 0.25 ? SAMPLE_2D(_LightTexture0, uv).a : 0.0;
#endif
#endif
#if defined(SHADOWS_SHADOWMASK) && !defined(PREPASS_LIGHTING)
    mediump float baked = clamp(dot(FETCH_PIXEL(_CameraGBufferTexture4), velmo_OcclusionMaskSelector), 0.0, 1.0);
#ifdef HAS_SHADOWS
    highp float fade;
    highp float realtime = ShadowVisibility(world, eyeDepth, fade);
#ifdef LIGHTMAP_SHADOW_MIXING
    atten *= min(realtime, baked);
#else
    atten *= mix(realtime, baked, fade);
#endif
#else
    atten *= baked;
#endif
#elif defined(HAS_SHADOWS)
    highp float fade;
    atten *= ShadowVisibility(world, eyeDepth, fade);
#endif
    highp float toLightSq = dot(toLight, toLight);
    mediump float ndotl = toLightSq > 0.0 ? max(dot(n, toLight) * inversesqrt(toLightSq), 0.0) : 0.0;
    mediump vec3 light = albedo * _LightColor.rgb * (ndotl * atten);
#ifdef VELMO_HDR_ON
    fragColor = vec4(light, 0.0);
#else
    fragColor = vec4(exp2(-light), 1.0);
#endif
}
#endif
#endif
