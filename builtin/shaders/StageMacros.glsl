// The stage macros of the built-in shaders: one text serves GLSL ES 3 and
// 2, so inputs, varyings and sampling are named apart from the version.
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
