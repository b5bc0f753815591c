// Skinning kernels (GLSL ES 3.10): one text, built into the twelve kernels
// of the compute shader description by the defines each kernel sets
// (BONES_PER_VERTEX 1, 2 or 4; SKIN_NORMAL and SKIN_TANGENT 0 or 1). 64
// vertices a group; the vertices are floats: position, then the normal and
// the tangent (xyzw) when skinned; the skin data is the bone index (1 bone)
// or the weights then the indices (2, 4 bones).
layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer Bones { mat4 g_mBones[]; };
layout(std430, binding = 1) readonly buffer SourceVBO { float g_SourceVBO[]; };
layout(std430, binding = 2) readonly buffer SourceSkin { uint g_SourceSkin[]; };
layout(std430, binding = 3) writeonly buffer MeshVertsOut { float g_MeshVertsOut[]; };
layout(location = 0) uniform int g_VertCount;

const uint kStride = 3u + (SKIN_NORMAL != 0 ? 3u : 0u) + (SKIN_TANGENT != 0 ? 4u : 0u);

mat4 BlendedBone(uint vertex)
{
#if BONES_PER_VERTEX == 1
    return g_mBones[g_SourceSkin[vertex]];
#else
    uint base = vertex * uint(2 * BONES_PER_VERTEX);
    mat4 m = mat4(0.0);
    for (int i = 0; i < BONES_PER_VERTEX; ++i)
        m += uintBitsToFloat(g_SourceSkin[base + uint(i)]) * g_mBones[g_SourceSkin[base + uint(BONES_PER_VERTEX + i)]];
    return m;
#endif
}

vec3 Read3(uint at) { return vec3(g_SourceVBO[at], g_SourceVBO[at + 1u], g_SourceVBO[at + 2u]); }
void Write3(uint at, vec3 v) { g_MeshVertsOut[at] = v.x; g_MeshVertsOut[at + 1u] = v.y; g_MeshVertsOut[at + 2u] = v.z; }

void main()
{
    uint vertex = gl_GlobalInvocationID.x;
    if (int(vertex) >= g_VertCount)
        return;
    mat4 m = BlendedBone(vertex);
    uint at = vertex * kStride;
    // Blended normals and tangents keep the length the blend gives them, as
    // CPU skinning does.
    Write3(at, (m * vec4(Read3(at), 1.0)).xyz);
    at += 3u;
#if SKIN_NORMAL != 0
    Write3(at, mat3(m) * Read3(at));
    at += 3u;
#endif
#if SKIN_TANGENT != 0
    Write3(at, mat3(m) * Read3(at));
    g_MeshVertsOut[at + 3u] = g_SourceVBO[at + 3u];
#endif
}
