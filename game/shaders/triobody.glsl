// A trio creature's body: _Color lightened by the body colour the trio
// sets, so its idle grey (0.6) leaves the colour as it is and its lit colour
// warms it; hidden with the body colour's alpha. Lit from the scene's light.
#include "StageMacros.glsl"
#include "LitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _BodyColor;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
void main()
{
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(_Color.rgb * (_BodyColor.rgb + vec3(0.4)) * light, _Color.a * _BodyColor.a);
}
#endif
