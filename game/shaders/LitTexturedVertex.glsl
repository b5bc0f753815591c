// The vertex stage of a lit, textured shader: the world normal (vs_NORMAL0)
// and the mesh's first texture coordinates (vs_TEXCOORD0).
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_WorldToObject;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT highp vec3 vs_NORMAL0;
VARYING_OUT highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * velmo_WorldToObject).xyz);
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
