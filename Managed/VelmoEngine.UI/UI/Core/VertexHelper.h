#pragma once
// The vertex buffer graphics fill with their geometry and mesh modifiers
// edit: one pooled list per vertex channel plus an index list, copied into a
// mesh in one step, and converted to and from flat lists of vertex records.

#include <cstdint>

#include "Managed/VelmoEngine/TextRenderingModule.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Mesh;

namespace UI
{
class VertexHelper : public XentraObject
{
public:
    // A mesh takes fewer vertices than this.
    static constexpr int32_t kVertexLimit = 65000;
    static const Vector3 s_DefaultNormal;
    static const Vector4 s_DefaultTangent;

    XentraListRef<Vector3> m_Positions;
    XentraListRef<Color32> m_Colors;
    XentraListRef<Vector2> m_Uv0;
    XentraListRef<Vector2> m_Uv1;
    XentraListRef<Vector2> m_Uv2;
    XentraListRef<Vector2> m_Uv3;
    XentraListRef<Vector3> m_Normals;
    XentraListRef<Vector4> m_Tangents;
    XentraListRef<int32_t> m_Indices;

    void Ctor();
    void CtorWithMesh(Mesh* m);
    static VertexHelper* New();

    void Clear();
    void Dispose();
    int32_t get_currentVertCount() const { return m_Positions.Count(); }
    int32_t get_currentIndexCount() const { return m_Indices.Count(); }
    void PopulateUIVertex(UIVertex* vertex, int32_t i);
    void SetUIVertex(UIVertex vertex, int32_t i);
    // Raises System.ArgumentException at the vertex limit, the mesh left empty.
    void FillMesh(Mesh* mesh);

    void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
    void AddVertSimple(Vector3 position, Color32 color, Vector2 uv0);
    void AddVertRecord(UIVertex v);
    void AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2);
    void AddUIVertexQuad(XentraArrayRef<UIVertex> verts);
    void AddUIVertexStream(XentraListRef<UIVertex> verts, XentraListRef<int32_t> indices);
    void AddUIVertexTriangleStream(XentraListRef<UIVertex> verts);
    void GetUIVertexStream(XentraListRef<UIVertex> stream);
};

void RegisterVertexHelperClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
