// One text for GLSL ES 3.00 and 1.00: the data tool puts the version line
// of the platform (none for 1.00) and the variant's keyword defines first.
#include "StageMacros.glsl"
#ifdef VERTEX
// Clears by drawing: the quad lies over 0..1 of the orthographic projection
// the clear sets (its depth on the far plane), whatever the world matrix;
// its vertex colour is the clear colour.
uniform highp mat4 velmo_MatrixVP;
VS_IN highp vec4 in_POSITION0;
VS_IN mediump vec4 in_COLOR0;
VARYING_OUT mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = velmo_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
VARYING_IN mediump vec4 vs_COLOR0;
void main()
{
    fragColor = vs_COLOR0;
}
#endif
