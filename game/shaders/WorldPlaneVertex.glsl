// The vertex stage of an unlit shader that hands the fragment stage the
// world position's x and y (worldXY).
#ifdef VERTEX
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_ObjectToWorld;
VS_IN highp vec4 in_POSITION0;
VARYING_OUT highp vec2 worldXY;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    worldXY = world.xy;
    gl_Position = velmo_MatrixVP * world;
}
#endif
