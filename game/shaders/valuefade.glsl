// A flat colour whose alpha is scaled by _Fade: a veil that a room's value
// clears.
#if __VERSION__ >= 300
#define VS_IN in
#else
#define VS_IN attribute
#endif
#ifdef VERTEX
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_ObjectToWorld;
VS_IN highp vec4 in_POSITION0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision mediump float;
#if __VERSION__ >= 300
layout(location = 0) out mediump vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
uniform mediump vec4 _Color;
uniform mediump float _Fade;
void main()
{
    fragColor = vec4(_Color.rgb, _Color.a * clamp(_Fade, 0.0, 1.0));
}
#endif
