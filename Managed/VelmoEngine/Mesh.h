#pragma once
// VelmoEngine.Mesh and VelmoEngine.MeshFilter. The mesh's members map the
// vertex-attribute properties onto numbered channels, check that scripts may
// read or write the mesh and that a submesh exists, and copy whole arrays
// between managed arrays and the engine's vertex and index data.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
enum class MeshTopology : int32_t
{
    Triangles = 0,
    Quads = 2,
    Lines = 3,
    LineStrip = 4,
    Points = 5
};

class Mesh;

// A vertex's four bone weights and the bones they belong to.
struct BoneWeight
{
    float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
    int32_t m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;

    float get_weight0() { return m_Weight0; }
    float get_weight1() { return m_Weight1; }
    float get_weight2() { return m_Weight2; }
    float get_weight3() { return m_Weight3; }
    int32_t get_boneIndex0() { return m_BoneIndex0; }
    int32_t get_boneIndex1() { return m_BoneIndex1; }
    int32_t get_boneIndex2() { return m_BoneIndex2; }
    int32_t get_boneIndex3() { return m_BoneIndex3; }
    // The indices in order, then the weights as one Vector4's Equals.
    bool Equals(XentraObject* other);
    int32_t GetHashCode();
};

// One mesh (by instance id) and submesh to combine, with its matrix; the
// lightmap offsets that follow stay zero here.
struct CombineInstance
{
    int32_t m_MeshInstanceID = 0;
    int32_t m_SubMeshIndex = 0;
    Matrix4x4 m_Transform = {};
    Vector4 m_LightmapScaleOffset = {};
    Vector4 m_RealtimeLightmapScaleOffset = {};

    // 0 for a null or destroyed mesh.
    void set_mesh(Mesh* mesh);
    void set_subMeshIndex(int32_t value) { m_SubMeshIndex = value; }
    void set_transform(Matrix4x4 value) { m_Transform = value; }
};

class Mesh : public Object
{
public:
    enum class InternalShaderChannel : int32_t
    {
        Vertex = 0,
        Normal = 1,
        Color = 2,
        TexCoord0 = 3,
        TexCoord1 = 4,
        TexCoord2 = 5,
        TexCoord3 = 6,
        Tangent = 7
    };
    enum class InternalVertexChannelType : int32_t
    {
        Float = 0,
        Color = 2
    };

    void Ctor();
    static void Internal_Create(Mesh* mono);

    bool get_canAccess();
    int32_t get_subMeshCount();
    Bounds get_bounds();
    bool HasChannel(InternalShaderChannel channel);
    XentraArray* GetAllocArrayFromChannelImpl(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim);
    void SetArrayForChannelImpl(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, XentraArray* values, int32_t count);
    void PrintErrorCantAccessChannel(InternalShaderChannel channel);
    XentraArrayRef<int32_t> GetTrianglesImpl(int32_t submesh, bool applyBaseVertex);
    XentraArrayRef<int32_t> GetIndicesImpl(int32_t submesh, bool applyBaseVertex);
    void SetIndicesImpl(int32_t submesh, MeshTopology topology, XentraArray* indices, int32_t count, bool calculateBounds, int32_t baseVertex);
    void ClearImpl(bool keepVertexLayout);
    void RecalculateBoundsImpl();
    void RecalculateNormalsImpl();
    void MarkDynamicImpl();

    static int32_t DefaultDimensionForChannel(InternalShaderChannel channel);
    static InternalShaderChannel GetUVChannel(int32_t uvIndex);
    static int32_t SafeLength(XentraArray* values) { return values ? static_cast<int32_t>(values->GetLength()) : 0; }

    // Typed channel access. Readers never raise for a mesh scripts may not
    // read or a missing channel: they log (the former) and give a new empty
    // array. Instances: Color, Color32 (three-argument forms), Vector2,
    // Vector3, Vector4.
    template<class T>
    XentraArrayRef<T> ReadChannel(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim);
    template<class T>
    XentraArrayRef<T> ReadChannel(InternalShaderChannel channel);
    template<class T>
    void WriteChannel(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, XentraArrayRef<T> values);
    template<class T>
    void WriteChannel(InternalShaderChannel channel, XentraArrayRef<T> values);
    template<class T>
    void WriteChannelFromList(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, XentraListRef<T> values);
    template<class T>
    void WriteChannelFromList(InternalShaderChannel channel, XentraListRef<T> values);
    // Sets 0 to 3; any other set logs the invalid-set error and writes nothing.
    template<class T>
    void WriteUVs(int32_t set, int32_t dim, XentraListRef<T> uvs);

    XentraArrayRef<Vector3> get_vertices();
    void set_vertices(XentraArrayRef<Vector3> values);
    void SetVertices(XentraListRef<Vector3> values);
    XentraArrayRef<Vector3> get_normals();
    void set_normals(XentraArrayRef<Vector3> values);
    void SetNormals(XentraListRef<Vector3> values);
    XentraArrayRef<Vector4> get_tangents();
    void set_tangents(XentraArrayRef<Vector4> values);
    void SetTangents(XentraListRef<Vector4> values);
    XentraArrayRef<Vector2> get_uv();
    void set_uv(XentraArrayRef<Vector2> values);
    XentraArrayRef<Vector2> get_uv2();
    XentraArrayRef<Vector2> get_uv3();
    XentraArrayRef<Vector2> get_uv4();
    void SetUVs(int32_t channel, XentraListRef<Vector2> uvs);
    XentraArrayRef<Color> get_colors();
    void set_colors(XentraArrayRef<Color> values);
    XentraArrayRef<Color32> get_colors32();
    void set_colors32(XentraArrayRef<Color32> values);
    void SetColors(XentraListRef<Color32> values);

    XentraArrayRef<int32_t> get_triangles();
    void set_triangles(XentraArrayRef<int32_t> values);
    XentraArrayRef<int32_t> GetIndices(int32_t submesh) { return GetIndicesBase(submesh, true); }
    XentraArrayRef<int32_t> GetIndicesBase(int32_t submesh, bool applyBaseVertex);
    void SetTriangles(XentraListRef<int32_t> triangles, int32_t submesh) { SetTrianglesFull(triangles, submesh, true, 0); }
    void SetTrianglesFull(XentraListRef<int32_t> triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex);
    bool CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles);
    void PrintErrorCantAccessIndices();

    XentraArrayRef<BoneWeight> get_boneWeights();
    void set_boneWeights(XentraArrayRef<BoneWeight> values);
    XentraArrayRef<Matrix4x4> get_bindposes();
    void set_bindposes(XentraArrayRef<Matrix4x4> values);
    // Fills the caller's arrays with the frame's deltas.
    void GetBlendShapeFrameVertices(int32_t shapeIndex, int32_t frameIndex, XentraArrayRef<Vector3> deltaVertices,
                                    XentraArrayRef<Vector3> deltaNormals, XentraArrayRef<Vector3> deltaTangents);
    void CombineMeshesImpl(XentraArrayRef<CombineInstance> combine, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData);
    void CombineMeshes(XentraArrayRef<CombineInstance> combine, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
    {
        CombineMeshesImpl(combine, mergeSubMeshes, useMatrices, hasLightmapData);
    }

    void Clear() { ClearImpl(true); }
    void RecalculateBounds();
    void RecalculateNormals();
    void MarkDynamic();

private:
    void SetSizedArrayForChannel(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, XentraArray* values,
                                 int32_t count);
};

class MeshFilter : public Component
{
public:
    Mesh* get_sharedMesh();
    void set_sharedMesh(Mesh* value);
    Mesh* get_mesh();
    void set_mesh(Mesh* value);
};

void RegisterMeshClasses(XentraImage* image);
} // namespace VelmoEngine
