// Collects a directional light's cascaded shadow into screen space: each
// pixel's position comes back from the camera depth and a ray to the far
// plane (or the inverse projection), picks its cascade by the split
// distances or spheres, and looks the shadow map up.
#include "StageMacros.glsl"

#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_TEXCOORD0;
VS_IN highp vec3 in_TEXCOORD1;
VARYING_OUT highp vec2 v_UV;
VARYING_OUT highp vec3 v_Ray;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    v_UV = in_TEXCOORD0.xy;
    v_Ray = in_TEXCOORD1;
}
#endif

#ifdef FRAGMENT
precision highp float;
#include "FragmentOutput.glsl"
VARYING_IN highp vec2 v_UV;
VARYING_IN highp vec3 v_Ray;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 velmo_CameraToWorld;
uniform highp mat4 velmo_CameraInvProjection;
uniform highp mat4 velmo_WorldToShadow0;
uniform highp mat4 velmo_WorldToShadow1;
uniform highp mat4 velmo_WorldToShadow2;
uniform highp mat4 velmo_WorldToShadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 velmo_ShadowSplitSpheres0;
uniform highp vec4 velmo_ShadowSplitSpheres1;
uniform highp vec4 velmo_ShadowSplitSpheres2;
uniform highp vec4 velmo_ShadowSplitSpheres3;
uniform highp vec4 velmo_ShadowSplitSqRadii;
uniform highp vec4 _LightShadowData;
uniform highp vec4 velmo_ShadowFadeCenterAndType;
uniform highp vec4 _ShadowMapTexture_TexelSize;
#if __VERSION__ >= 300
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif

highp float Lookup(highp vec3 p)
{
#if __VERSION__ >= 300
    return texture(_ShadowMapTexture, p);
#else
    return SAMPLE_2D(_ShadowMapTexture, p.xy).r < p.z ? 0.0 : 1.0;
#endif
}

highp vec4 CascadeWeights(highp vec3 world, highp float viewDepth)
{
#if defined(SHADOWS_SINGLE_CASCADE)
    return vec4(1.0, 0.0, 0.0, 0.0);
#elif defined(SHADOWS_SPLIT_SPHERES)
    highp vec3 d0 = world - velmo_ShadowSplitSpheres0.xyz;
    highp vec3 d1 = world - velmo_ShadowSplitSpheres1.xyz;
    highp vec3 d2 = world - velmo_ShadowSplitSpheres2.xyz;
    highp vec3 d3 = world - velmo_ShadowSplitSpheres3.xyz;
    highp vec4 dist2 = vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3));
    highp vec4 inside = vec4(lessThan(dist2, velmo_ShadowSplitSqRadii));
    inside.yzw = clamp(inside.yzw - inside.xyz, 0.0, 1.0);
    return inside;
#else
    highp vec4 nearOk = vec4(greaterThanEqual(vec4(viewDepth), _LightSplitsNear));
    highp vec4 farOk = vec4(lessThan(vec4(viewDepth), _LightSplitsFar));
    return nearOk * farOk;
#endif
}

void main()
{
    highp float depth = SAMPLE_2D(_CameraDepthTexture, v_UV).r;
#ifdef INV_PROJECTION_IN_PS
    highp vec4 clip = vec4(v_UV * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    highp vec4 view = velmo_CameraInvProjection * clip;
    highp vec3 eye = view.xyz / view.w;
    // The camera-to-world matrix takes camera space, which looks along +z.
    highp vec3 viewPos = vec3(eye.xy, -eye.z);
    highp float viewDepth = -eye.z;
#else
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    // The far-plane ray is in camera space already (+z ahead).
    highp vec3 viewPos = v_Ray * linear01;
    highp float viewDepth = viewPos.z;
#endif
    highp vec3 world = (velmo_CameraToWorld * vec4(viewPos, 1.0)).xyz;
    highp vec4 w = CascadeWeights(world, viewDepth);
    highp vec4 wp = vec4(world, 1.0);
    highp vec3 coord = (velmo_WorldToShadow0 * wp).xyz * w.x + (velmo_WorldToShadow1 * wp).xyz * w.y +
                       (velmo_WorldToShadow2 * wp).xyz * w.z + (velmo_WorldToShadow3 * wp).xyz * w.w;
#ifdef SOFT_FILTER
    highp vec2 texel = _ShadowMapTexture_TexelSize.xy;
    highp float lit = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            lit += Lookup(coord + vec3(vec2(float(x), float(y)) * texel, 0.0));
    lit *= 1.0 / 9.0;
#else
    highp float lit = Lookup(coord);
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    highp float fadeDistance = velmo_ShadowFadeCenterAndType.w > 0.0
                                   ? distance(world, velmo_ShadowFadeCenterAndType.xyz)
                                   : viewDepth;
    shadow = clamp(shadow + clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
    fragColor = vec4(shadow);
}
#endif
