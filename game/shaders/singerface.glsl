// The singer's face disc (a cylinder lying along object y, seen end on):
// _Color fills it; two eyes (_FaceShapeA: spacing, radius, height), a
// mouth arc (_FaceShapeB: half width, curve with a smile above zero, height,
// thickness) and a rim ring (_FaceShapeC.x: width) are drawn in
// _FaceColourB, each in units of the disc's radius; a zero size draws
// nothing. Lit from the scene's light.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VARYING_OUT highp vec3 vs_NORMAL0;
VARYING_OUT highp vec2 vs_DISC0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
    // The disc lies in object x and z, radius 0.5; its up is object -z.
    vs_DISC0 = vec2(in_POSITION0.x, -in_POSITION0.z) * 2.0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _FaceColourB;
uniform highp vec4 _FaceShapeA;
uniform highp vec4 _FaceShapeB;
uniform highp vec4 _FaceShapeC;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec2 vs_DISC0;
highp float Eye(highp vec2 p)
{
    highp vec2 eye = vec2(abs(p.x) - _FaceShapeA.x, p.y - _FaceShapeA.z);
    return _FaceShapeA.y > 0.0 && length(eye) < _FaceShapeA.y ? 1.0 : 0.0;
}
highp float Mouth(highp vec2 p)
{
    if (_FaceShapeB.x <= 0.0 || _FaceShapeB.w <= 0.0 || abs(p.x) > _FaceShapeB.x)
        return 0.0;
    highp float t = p.x / _FaceShapeB.x;
    highp float arc = _FaceShapeB.z + _FaceShapeB.y * t * t;
    return abs(p.y - arc) < _FaceShapeB.w ? 1.0 : 0.0;
}
void main()
{
    highp vec2 p = vs_DISC0;
    highp float rim = _FaceShapeC.x > 0.0 && length(p) > 1.0 - _FaceShapeC.x ? 1.0 : 0.0;
    highp float feature = max(max(Eye(p), Mouth(p)), rim);
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(mix(_Color.rgb, _FaceColourB.rgb, feature) * light, _Color.a);
}
#endif
