// Light and probe volumes that only mark stencil bits: the position; the
// pass blends so that the colour stays as it was.
#if __VERSION__ >= 300
#define VS_IN in
#else
#define VS_IN attribute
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
void main()
{
    fragColor = vec4(0.0);
}
#endif
