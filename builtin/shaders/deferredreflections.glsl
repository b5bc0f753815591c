// The deferred reflection passes over the G-buffer. Pass 0 (REFLECTION_PASS)
// draws one reflection probe: its box as a volume, or a screen quad whose
// normals carry the camera-space corner points at the near plane. It
// rebuilds the world position from depth, reflects the view ray on the
// G-buffer normal (projected on the probe's box when the probe asks for it),
// and writes the probe's light weighted by the G-buffer's specular colour;
// alpha is the probe's weight, falling from 1 at its box to 0 at the blend
// distance, so that smaller boxes drawn later blend over bigger ones. Pass 1
// (COMPOSE_PASS) adds the reflections texture to the lighting target: linear
// light with HDR, and as exp2(-light) multiplied into the target without.
// The data tool puts the version line and the variant's keyword defines
// first.

#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_MatrixV;
uniform highp float _LightAsQuad;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 v_Ray;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
#ifdef REFLECTION_PASS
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
layout(location = 0) out mediump vec4 fragColor;
in highp vec3 v_Ray;

#ifdef COMPOSE_PASS
uniform mediump sampler2D _CameraReflectionsTexture;
void main()
{
    mediump vec3 r = texelFetch(_CameraReflectionsTexture, ivec2(gl_FragCoord.xy), 0).rgb;
#ifdef VELMO_HDR_ON
    fragColor = vec4(r, 0.0);
#else
    fragColor = vec4(exp2(-r), 1.0);
#endif
}
#else
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture1;
uniform mediump sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 velmo_CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform mediump samplerCube velmo_SpecCube0;
uniform mediump vec4 velmo_SpecCube0_HDR;
uniform highp vec4 velmo_SpecCube0_BoxMin;
uniform highp vec4 velmo_SpecCube0_BoxMax;
uniform highp vec4 velmo_SpecCube0_ProbePosition;
uniform highp vec4 velmo_SpecCube1_ProbePosition;

mediump vec3 DecodeReflection(mediump vec4 c, mediump vec4 decode)
{
    return c.rgb * (decode.x * pow(decode.w * (c.a - 1.0) + 1.0, decode.y));
}

// The reflection ray from the point, turned towards where it leaves the
// probe's box as seen from the probe's position.
highp vec3 BoxProjected(highp vec3 r, highp vec3 world)
{
    highp vec3 d = normalize(r);
    highp vec3 toMax = (velmo_SpecCube0_BoxMax.xyz - world) / d;
    highp vec3 toMin = (velmo_SpecCube0_BoxMin.xyz - world) / d;
    highp vec3 far = mix(toMin, toMax, step(vec3(0.0), d));
    highp float t = min(min(far.x, far.y), far.z);
    return world + d * t - velmo_SpecCube0_ProbePosition.xyz;
}

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    highp float depth = texelFetch(_CameraDepthTexture, pixel, 0).r;
    highp float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    highp vec3 camera = v_Ray * (eyeDepth / v_Ray.z);
    highp vec3 world = (velmo_CameraToWorld * vec4(camera, 1.0)).xyz;
    mediump vec3 specular = texelFetch(_CameraGBufferTexture1, pixel, 0).rgb;
    mediump vec3 n = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);
    highp vec3 r = reflect(world - _WorldSpaceCameraPos, n);
    if (velmo_SpecCube0_ProbePosition.w > 0.0)
        r = BoxProjected(r, world);
    mediump vec3 light = DecodeReflection(texture(velmo_SpecCube0, r), velmo_SpecCube0_HDR);
    // Distance from the box (0 inside it) against the blend distance.
    highp vec3 outside = max(max(velmo_SpecCube0_BoxMin.xyz - world, world - velmo_SpecCube0_BoxMax.xyz), vec3(0.0));
    highp float weight = clamp(1.0 - length(outside) / velmo_SpecCube1_ProbePosition.w, 0.0, 1.0);
    fragColor = vec4(specular * light, weight);
}
#endif
#endif
