// One text for GLSL ES 3.00 and 1.00: the data tool puts the version line
// of the platform (none for 1.00) and the variant's keyword defines first.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_MatrixVP;
#if defined(INSTANCING_ON) && __VERSION__ >= 300
// Instanced: each instance's matrix from the instancing buffer, counted
// from the run's first instance in the buffer.
layout(std140) uniform VelmoInstancing_PerDraw0
{
    highp mat4 velmo_ObjectToWorldArray[128];
};
uniform highp float velmo_BaseInstanceID;
#define OBJECT_TO_WORLD velmo_ObjectToWorldArray[int(velmo_BaseInstanceID) + gl_InstanceID]
#else
uniform highp mat4 velmo_ObjectToWorld;
#define OBJECT_TO_WORLD velmo_ObjectToWorld
#endif

VS_IN highp vec4 in_POSITION0;
void main()
{
    gl_Position = velmo_MatrixVP * (OBJECT_TO_WORLD * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision mediump float;
#include "FragmentOutput.glsl"
uniform mediump vec4 _Color;
void main()
{
    fragColor = _Color;
}
#endif
