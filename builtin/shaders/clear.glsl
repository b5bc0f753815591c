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
// Clears by drawing: the quad's positions are in clip space already and its
// vertex colour is the clear colour.
VS_IN highp vec4 in_POSITION0;
VS_IN mediump vec4 in_COLOR0;
VARYING_OUT mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = vec4(in_POSITION0.xyz, 1.0);
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
#if __VERSION__ >= 300
layout(location = 0) out mediump vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
VARYING_IN mediump vec4 vs_COLOR0;
void main()
{
    fragColor = vs_COLOR0;
}
#endif
