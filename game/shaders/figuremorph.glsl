// The showcase figure's copy: it turns from _Color to _MorphColor as the
// figure morphs (_Morph, 0 to 1). Lit from the scene's light.
#include "StageMacros.glsl"
#include "LitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _MorphColor;
uniform highp float _Morph;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
void main()
{
    // The machine's drum meshes carry no normals: those are lit flat.
    mediump float lambert = 0.5;
    if (dot(vs_NORMAL0, vs_NORMAL0) > 1e-6)
        lambert = max(dot(normalize(vs_NORMAL0), normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(mix(_Color.rgb, _MorphColor.rgb, clamp(_Morph, 0.0, 1.0)) * light, _Color.a);
}
#endif
