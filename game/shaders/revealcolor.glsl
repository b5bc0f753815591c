// A flat colour shown from the bottom of the mesh (object y -0.5) up to the
// reveal height (0 nothing, 1 all of it).
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_ObjectToWorld;
VS_IN highp vec4 in_POSITION0;
VARYING_OUT highp float v_Height;
void main()
{
    v_Height = in_POSITION0.y + 0.5;
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _RevealHeight;
VARYING_IN highp float v_Height;
void main()
{
    if (v_Height > _RevealHeight)
        discard;
    fragColor = _Color;
}
#endif
