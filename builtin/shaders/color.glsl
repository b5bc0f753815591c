// One text for GLSL ES 3.00 and 1.00: the data tool puts the version line
// of the platform (none for 1.00) and the variant's keyword defines first.
#if __VERSION__ >= 300
#define VS_IN in
#define VARYING_OUT out
#define VARYING_IN in
#define SAMPLE_2D texture
#else
#define VS_IN attribute
#define VARYING_OUT varying
#define VARYING_IN varying
#define SAMPLE_2D texture2D
#endif
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;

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
void main()
{
    fragColor = _Color;
}
#endif
