// A flat colour that glows toward _GlowColor while _Highlight is on (a
// creature's attachment, lit up while it sits on the creature).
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
uniform mediump vec4 _GlowColor;
uniform mediump float _Highlight;
void main()
{
    fragColor = vec4(mix(_Color.rgb, _GlowColor.rgb, _GlowColor.a * clamp(_Highlight, 0.0, 1.0)), _Color.a);
}
#endif
