// A host's one material, shared by its body and its display items. The
// vertex colour's alpha says which of them a mesh is: 0 the body, drawn lit
// in _Color; 1/3, 2/3 and 1 the items whose light is _UnlockContraption,
// _UnlockSixStep and _UnlockToy, each drawn in its own colour (the vertex
// colour's rgb): dim while its light is 0, glowing as its light rises, a
// lit item shimmering gently as _Cycle turns.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VS_IN mediump vec4 in_COLOR0;
VARYING_OUT highp vec3 vs_NORMAL0;
VARYING_OUT mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _Cycle;
uniform mediump float _UnlockContraption;
uniform mediump float _UnlockSixStep;
uniform mediump float _UnlockToy;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN mediump vec4 vs_COLOR0;
void main()
{
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    mediump float slot = floor(vs_COLOR0.a * 3.0 + 0.5);
    if (slot < 0.5)
    {
        fragColor = vec4(_Color.rgb * light, _Color.a);
        return;
    }
    mediump float value = slot < 1.5 ? _UnlockContraption : (slot < 2.5 ? _UnlockSixStep : _UnlockToy);
    mediump float glow = clamp(value, 0.0, 1.5);
    mediump float shimmer = 1.0 + 0.08 * sin(6.2831853 * _Cycle) * min(glow, 1.0);
    fragColor = vec4(vs_COLOR0.rgb * (light * 0.22 + vec3(glow * 0.8 * shimmer)), 1.0);
}
#endif
