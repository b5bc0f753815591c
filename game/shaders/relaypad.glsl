// The relay's balls: _Color with bands round the object's y axis,
// _RelayFloatB of them, each _RelayFloatA of its period wide, alternately
// _RelayColorB and _RelayColorC, rolled on by _RelayScroll (turns); no
// bands when either is zero. Lit from the scene's light.
#include "StageMacros.glsl"
#include "LitObjectVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _RelayColorB;
uniform mediump vec4 _RelayColorC;
uniform highp float _RelayFloatA;
uniform highp float _RelayFloatB;
uniform highp float _RelayScroll;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec3 vs_OBJECT0;
void main()
{
    mediump vec3 colour = _Color.rgb;
    if (_RelayFloatA > 0.0 && _RelayFloatB > 0.0)
    {
        highp float turn = atan(vs_OBJECT0.z, vs_OBJECT0.x) / 6.2831853 + 0.5 + _RelayScroll;
        highp float at = turn * floor(_RelayFloatB + 0.5);
        if (fract(at) < _RelayFloatA)
            colour = mod(floor(at), 2.0) < 0.5 ? _RelayColorB.rgb : _RelayColorC.rgb;
    }
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    fragColor = vec4(colour * light, _Color.a);
}
#endif
