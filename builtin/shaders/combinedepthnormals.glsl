// The camera depth-normals texture of the deferred paths, from the depth
// and world-normal textures they already have: the same encoding as the
// depth-normals replacement pass (view-space normal in xy, stereographic;
// linear depth 0..1 in zw over two 8-bit channels). Background pixels keep
// the cleared value. The data tool puts the version line first.
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
in highp vec4 in_POSITION0;
void main()
{
    // The blit quad spans 0..1 under an orthographic projection.
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out highp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 velmo_WorldToCamera;
void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    highp float depth = texelFetch(_CameraDepthTexture, pixel, 0).r;
    if (depth >= 1.0)
    {
        fragColor = vec4(0.5, 0.5, 1.0, 1.0);
        return;
    }
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 world = texelFetch(_CameraNormalsTexture, pixel, 0).xyz * 2.0 - 1.0;
    // Camera space looks along +z; view space along -z.
    highp vec3 n = normalize((velmo_WorldToCamera * vec4(world, 0.0)).xyz * vec3(1.0, 1.0, -1.0));
    const highp float kScale = 1.7777;
    highp vec2 encodedNormal = n.xy / (n.z + 1.0) / kScale * 0.5 + 0.5;
    highp vec2 encodedDepth = fract(vec2(1.0, 255.0) * clamp(linear01, 0.0, 0.999985));
    encodedDepth.x -= encodedDepth.y / 255.0;
    fragColor = vec4(encodedNormal, encodedDepth);
}
#endif
