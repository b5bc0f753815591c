// The block puzzle's blocks: _Color lit from the scene's light, glowing in
// _CellColor (unlit) where a block stands on one of the board's cells.
// Cell i is at _CellPosition<i> (w is 1 once the board has written it) with
// _CellParams<i> = (radius, edge width, strength), measured in the
// horizontal plane.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec3 vs_NORMAL0;
VARYING_OUT highp vec3 vs_WORLD0;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
    vs_WORLD0 = world.xyz;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _CellColor;
uniform highp vec4 _CellPosition0;
uniform highp vec4 _CellPosition1;
uniform highp vec4 _CellPosition2;
uniform highp vec4 _CellPosition3;
uniform highp vec4 _CellParams0;
uniform highp vec4 _CellParams1;
uniform highp vec4 _CellParams2;
uniform highp vec4 _CellParams3;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec3 vs_WORLD0;
highp float CellWeight(highp vec4 cell, highp vec4 params)
{
    if (cell.w < 0.5)
        return 0.0;
    highp float d = length(vs_WORLD0.xz - cell.xz);
    return params.z * (1.0 - smoothstep(params.x, params.x + max(params.y, 0.001), d));
}
void main()
{
    highp float on = max(max(CellWeight(_CellPosition0, _CellParams0), CellWeight(_CellPosition1, _CellParams1)),
                         max(CellWeight(_CellPosition2, _CellParams2), CellWeight(_CellPosition3, _CellParams3)));
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(mix(_Color.rgb * light, _CellColor.rgb, clamp(on, 0.0, 1.0)), _Color.a);
}
#endif
