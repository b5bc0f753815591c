// A GI texture on a quad, decoded for viewing: HDR-encoded texels with the
// decode values (x below 0: shown as they are), and linear content taken to
// gamma first when asked.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp vec4 velmo_LightmapST;
uniform highp vec4 velmo_DynamicLightmapST;
uniform mediump float _StaticUV1;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT highp vec2 v_UV;
void main()
{
    highp vec4 st = _StaticUV1 > 0.5 ? velmo_LightmapST : velmo_DynamicLightmapST;
    v_UV = in_TEXCOORD0 * st.xy + st.zw;
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _Decode_HDR;
uniform mediump float _ConvertToLinearSpace;
VARYING_IN highp vec2 v_UV;
void main()
{
    mediump vec4 c = SAMPLE_2D(_MainTex, v_UV);
    mediump vec3 rgb = _Decode_HDR.x < 0.0 ? c.rgb : c.rgb * (_Decode_HDR.x * pow(c.a, _Decode_HDR.y));
    if (_ConvertToLinearSpace > 0.5)
        rgb = pow(max(rgb, vec3(0.0)), vec3(0.45454547));
    fragColor = vec4(rgb, 1.0);
}
#endif
