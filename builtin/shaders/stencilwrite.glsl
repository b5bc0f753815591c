// Light and probe volumes that only mark stencil bits: the position; the
// pass blends so that the colour stays as it was.
#include "StageMacros.glsl"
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
#include "FragmentOutput.glsl"
void main()
{
    fragColor = vec4(0.0);
}
#endif
