// The fragment stage's one colour output at medium precision, named
// fragColor in both versions; a shader that needs more precision or more
// targets declares its own.
#if __VERSION__ >= 300
layout(location = 0) out mediump vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
