// A flat colour blended by its alpha, for objects that fade in and out.
#include "StageMacros.glsl"
#include "PositionVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
void main()
{
    fragColor = _Color;
}
#endif
