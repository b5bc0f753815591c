// A mesh drawn at its lightmap coordinates instead of its positions: the
// baked set (uv1) or the real-time set (uv2), placed by the renderer's
// lightmap scale and offset, in one colour.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_MatrixVP;
uniform highp vec4 velmo_LightmapST;
uniform highp vec4 velmo_DynamicLightmapST;
uniform mediump float _StaticUV1;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec2 in_TEXCOORD1;
VS_IN highp vec2 in_TEXCOORD2;
void main()
{
    highp vec2 uv = _StaticUV1 > 0.5 ? in_TEXCOORD1 * velmo_LightmapST.xy + velmo_LightmapST.zw
                                     : in_TEXCOORD2 * velmo_DynamicLightmapST.xy + velmo_DynamicLightmapST.zw;
    // w from the vertex stream (1 for any mesh): meshes are drawn with their
    // position channel bound, so the program reads it like every other.
    gl_Position = velmo_MatrixVP * vec4(uv, 0.0, in_POSITION0.w);
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
uniform mediump vec4 _Color;
void main()
{
    fragColor = _Color;
}
#endif
