// One text for GLSL ES 3.00 and 1.00: the data tool puts the version line
// of the platform (none for 1.00) and the variant's keyword defines first.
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
    fragColor = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
