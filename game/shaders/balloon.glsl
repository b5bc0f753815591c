// A balloon of the mixing room: its gas colour, lit from the scene's light,
// drawn out toward where its string pulls (the side facing the pull moves
// most), a faint shine band scrolling round it, and its recipe's label (one
// cell of a row) on its front when it has one.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
uniform highp vec4 _StretchVector;
uniform highp float _StretchAmount;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT highp vec3 vs_NORMAL0;
VARYING_OUT highp vec2 vs_TEXCOORD0;
void main()
{
    highp vec3 p = in_POSITION0.xyz;
    highp float pull = length(_StretchVector.xyz);
    if (pull > 0.0001 && length(p) > 0.0001)
    {
        highp vec3 toward = _StretchVector.xyz / pull;
        highp float facing = max(dot(normalize(p), toward), 0.0);
        p += toward * _StretchAmount * facing * facing;
    }
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(p, 1.0));
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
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
    // The label covers the middle of the face: a quarter of the way round,
    // the middle third of the height, centred on the sphere's +z (u 0.75),
    // which the balloon's upright turn points at the camera.
    highp vec2 front = vec2((vs_TEXCOORD0.x - 0.75) * 4.0 + 0.5, (vs_TEXCOORD0.y - 0.3333) * 3.0);
    if (_HasLabel > 0.5 && front.x >= 0.0 && front.x <= 1.0 && front.y >= 0.0 && front.y <= 1.0)
    {
        highp float columns = max(floor(_LabelColumns + 0.5), 1.0);
        highp float cell = clamp(floor(_LabelIndex + 0.5), 0.0, columns - 1.0);
        mediump vec4 label = SAMPLE_2D(_LabelTex, vec2((cell + front.x) / columns, front.y));
        colour = mix(colour, label.rgb, label.a);
    }
    highp float band = fract(vs_TEXCOORD0.y + _Scroll);
    mediump float shine = 0.12 * smoothstep(0.0, 0.08, band) * (1.0 - smoothstep(0.08, 0.16, band));
    fragColor = vec4(colour * light + vec3(shine), 1.0);
}
#endif
