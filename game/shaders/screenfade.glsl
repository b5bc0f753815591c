// The level fade: a quad (-0.5..0.5 in x and y) drawn over the whole screen
// whatever its transform, in the fade colour at the fade amount's alpha.
#if __VERSION__ >= 300
#define VS_IN in
#else
#define VS_IN attribute
#endif
#ifdef VERTEX
VS_IN highp vec4 in_POSITION0;
void main()
{
    gl_Position = vec4(in_POSITION0.xy * 2.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
precision mediump float;
#if __VERSION__ >= 300
layout(location = 0) out mediump vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
uniform mediump float _FadeAmount;
uniform mediump vec4 _FadeColor;
void main()
{
    fragColor = vec4(_FadeColor.rgb, clamp(_FadeAmount, 0.0, 1.0) * _FadeColor.a);
}
#endif
