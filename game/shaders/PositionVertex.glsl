// The vertex stage of an unlit shader that needs only the position.
#ifdef VERTEX
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_ObjectToWorld;
VS_IN highp vec4 in_POSITION0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
