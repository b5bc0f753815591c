// The balloon pump's nozzle: lit in the colour of the gas it pumps, glowing
// brighter as the pressure rises, with stripes scrolling down it while gas
// flows, a bright ring running up it as it lets a balloon go, and the
// mixing vessel's recipe label (one cell of a row) on its front.
#include "StageMacros.glsl"
#include "LitTexturedVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _Pressure;
uniform mediump float _Release;
uniform highp float _Scroll;
uniform highp float _LabelIndex;
uniform highp float _LabelColumns;
uniform mediump float _HasLabel;
uniform lowp sampler2D _LabelTex;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
VARYING_IN highp vec3 vs_NORMAL0;
VARYING_IN highp vec2 vs_TEXCOORD0;
void main()
{
    mediump vec3 n = normalize(vs_NORMAL0);
    mediump float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    mediump vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb * 2.0 + vec3(0.25);
    mediump vec3 colour = _Color.rgb;
    // The label on the front, as on the balloons: here the cylinder's -z
    // (u 0.25), which faces the camera as the room is turned.
    highp vec2 front = vec2((vs_TEXCOORD0.x - 0.25) * 4.0 + 0.5, (vs_TEXCOORD0.y - 0.3333) * 3.0);
    if (_HasLabel > 0.5 && front.x >= 0.0 && front.x <= 1.0 && front.y >= 0.0 && front.y <= 1.0)
    {
        highp float columns = max(floor(_LabelColumns + 0.5), 1.0);
        highp float cell = clamp(floor(_LabelIndex + 0.5), 0.0, columns - 1.0);
        mediump vec4 label = SAMPLE_2D(_LabelTex, vec2((cell + front.x) / columns, front.y));
        colour = mix(colour, label.rgb, label.a);
    }
    mediump float pressure = clamp(_Pressure, 0.0, 1.0);
    // Stripes only under pressure: they run down toward the balloon.
    highp float stripe = fract(vs_TEXCOORD0.y * 3.0 + _Scroll * 3.0);
    mediump float stripes = pressure * 0.15 * step(0.5, stripe);
    // The release ring climbs from the bottom while the release runs.
    mediump float release = clamp(_Release, 0.0, 1.0);
    mediump float ring = release < 1.0 ? 0.5 * (1.0 - smoothstep(0.0, 0.12, abs(vs_TEXCOORD0.y - release))) : 0.0;
    fragColor = vec4(colour * light * (1.0 + 0.6 * pressure) + vec3(stripes + ring), 1.0);
}
#endif
