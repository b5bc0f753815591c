// The lightmapper's view of a surface: drawn at its lightmap coordinates,
// it gives the albedo or the emission as the control vector asks.
#include "StageMacros.glsl"

#ifdef VERTEX
uniform highp vec4 _MainTex_ST;
uniform highp vec4 velmo_LightmapST;
uniform highp vec4 velmo_DynamicLightmapST;
uniform highp vec4 velmo_MetaVertexControl;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec2 in_TEXCOORD0;
VS_IN highp vec2 in_TEXCOORD1;
VS_IN highp vec2 in_TEXCOORD2;
VARYING_OUT highp vec2 v_UV;
void main()
{
    highp vec2 uv = velmo_MetaVertexControl.y > 0.0 ? in_TEXCOORD2 * velmo_DynamicLightmapST.xy + velmo_DynamicLightmapST.zw
                                                    : in_TEXCOORD1 * velmo_LightmapST.xy + velmo_LightmapST.zw;
    gl_Position = vec4(uv * 2.0 - 1.0, in_POSITION0.z > 0.0 ? 0.0001 : 0.0, 1.0);
    v_UV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif

#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
VARYING_IN highp vec2 v_UV;
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform mediump vec4 _EmissionColor;
uniform mediump vec4 velmo_MetaFragmentControl;
void main()
{
    mediump vec4 albedo = SAMPLE_2D(_MainTex, v_UV) * _Color;
    if (velmo_MetaFragmentControl.x > 0.0)
        fragColor = vec4(albedo.rgb, 1.0);
    else if (velmo_MetaFragmentControl.y > 0.0)
        fragColor = vec4(_EmissionColor.rgb, 1.0);
    else
        fragColor = vec4(0.0);
}
#endif
