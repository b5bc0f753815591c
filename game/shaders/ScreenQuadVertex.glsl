// The vertex stage of a quad (-0.5..0.5 in x and y) drawn over the whole
// screen whatever its transform.
#ifdef VERTEX
VS_IN highp vec4 in_POSITION0;
void main()
{
    gl_Position = vec4(in_POSITION0.xy * 2.0, 0.0, 1.0);
}
#endif
