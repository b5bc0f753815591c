/*
 * Gathers UI geometry in nine pooled lists, eight for vertex channels and one for indices, and
 * copies them into a mesh. Ctor borrows the lists, the Add methods append to them, FillMesh writes
 * them out and Dispose gives them back. AddVert extends all eight channels together, so that one
 * index means the same vertex in each. After Dispose, adding, clearing, filling or disposing again
 * raises a null reference exception.
 */
#include "Managed/VelmoEngine.UI/UI/Core/VertexHelper.h"

#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
// AddVertSimple gives these two to vertices that come without a normal and tangent.
const Vector3 VertexHelper::s_DefaultNormal = {0, 0, -1};
const Vector4 VertexHelper::s_DefaultTangent = {1, 0, 0, -1};

namespace
{
// The list reference is passed by value but still names the caller's list, so the item lands
// there. A refused Add is raised as out of memory instead of leaving one channel short unnoticed.
template<class T>
void Append(XentraListRef<T> list, const T& value)
{
    if (!list.Add(value))
        xentra_raise_out_of_memory();
}

template<class T>
void AppendArray(XentraListRef<T> list, XentraArrayRef<T> values)
{
    // The length is unsigned while At takes a signed index, hence the cast. An empty array adds
    // nothing.
    for (uint32_t i = 0; i < values.Length(); ++i)
        Append(list, values.At(static_cast<int32_t>(i)));
}

// Drops the count but keeps the list's storage for the next fill. Raising the version lets an
// enumerator that is still open notice the change.
template<class T>
void Empty(XentraListRef<T> list)
{
    XentraList* raw = list.Get();
    raw->size = 0;
    ++raw->version;
}

// Dispose hands the lists back and forgets them: a later use is the
// caller's error, raised as such instead of touching a released list.
void RaiseIfDisposed(const VertexHelper* helper)
{
    // Positions stand for all nine lists, because Ctor sets them together and Dispose clears them
    // together.
    if (!helper->m_Positions)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException,
                                                               "The vertex helper was disposed."));
}

// Takes the field by reference so that the helper's own handle is cleared, not a copy of it.
template<class T>
void GiveBack(XentraListRef<T>& list)
{
    // The release must come first, since the next line drops the handle it needs.
    ListPool<T>::Release(list);
    list = XentraListRef<T>{};
}
} // namespace

VertexHelper* VertexHelper::New()
{
    VertexHelper* helper = xentra_new<VertexHelper>();
    if (!helper)
        xentra_raise_out_of_memory();
    // The lists are borrowed here; before this call the helper counts as disposed.
    helper->Ctor();
    return helper;
}

// Each call needs a matching Dispose. Run on a helper that still holds lists, it would overwrite
// the handles without returning those lists to their pools.
void VertexHelper::Ctor()
{
    m_Positions = ListPool<Vector3>::Get();
    m_Colors = ListPool<Color32>::Get();
    m_Uv0 = ListPool<Vector2>::Get();
    m_Uv1 = ListPool<Vector2>::Get();
    m_Uv2 = ListPool<Vector2>::Get();
    m_Uv3 = ListPool<Vector2>::Get();
    m_Normals = ListPool<Vector3>::Get();
    m_Tangents = ListPool<Vector4>::Get();
    m_Indices = ListPool<int32_t>::Get();
}

void VertexHelper::CtorWithMesh(Mesh* m)
{
    // Before any list is borrowed, so a missing mesh takes none of them.
    Events::NotNull(m);
    Ctor();
    // Each channel is copied at its own length, so one that the mesh returns empty stays shorter
    // than the positions.
    AppendArray(m_Positions, m->get_vertices());
    AppendArray(m_Colors, m->get_colors32());
    AppendArray(m_Uv0, m->get_uv());
    AppendArray(m_Uv1, m->get_uv2());
    AppendArray(m_Uv2, m->get_uv3());
    AppendArray(m_Uv3, m->get_uv4());
    AppendArray(m_Normals, m->get_normals());
    AppendArray(m_Tangents, m->get_tangents());
    // Takes the indices of submesh 0 alone, the same one FillMesh writes.
    AppendArray(m_Indices, m->GetIndices(0));
}

// The check makes a second call raise, so no list goes back to its pool twice.
void VertexHelper::Dispose()
{
    RaiseIfDisposed(this);
    GiveBack(m_Positions);
    GiveBack(m_Colors);
    GiveBack(m_Uv0);
    GiveBack(m_Uv1);
    GiveBack(m_Uv2);
    GiveBack(m_Uv3);
    GiveBack(m_Normals);
    GiveBack(m_Tangents);
    GiveBack(m_Indices);
}

// Keeps the lists borrowed, so the helper can be filled again straight away.
void VertexHelper::Clear()
{
    RaiseIfDisposed(this);
    Empty(m_Positions);
    Empty(m_Colors);
    Empty(m_Uv0);
    Empty(m_Uv1);
    Empty(m_Uv2);
    Empty(m_Uv3);
    Empty(m_Normals);
    Empty(m_Tangents);
    Empty(m_Indices);
}

// Copies one vertex out of the eight channels; to change it, edit the record and pass it to
// SetUIVertex. The index must lie below the vertex count.
void VertexHelper::PopulateUIVertex(UIVertex* vertex, int32_t i)
{
    vertex->position = m_Positions.At(i);
    vertex->color = m_Colors.At(i);
    vertex->uv0 = m_Uv0.At(i);
    vertex->uv1 = m_Uv1.At(i);
    vertex->uv2 = m_Uv2.At(i);
    vertex->uv3 = m_Uv3.At(i);
    vertex->normal = m_Normals.At(i);
    vertex->tangent = m_Tangents.At(i);
}

// Overwrites an existing vertex and never adds one. It also stores uv2 and uv3, which AddVert
// leaves at zero.
void VertexHelper::SetUIVertex(UIVertex vertex, int32_t i)
{
    m_Positions.At(i) = vertex.position;
    m_Colors.At(i) = vertex.color;
    m_Uv0.At(i) = vertex.uv0;
    m_Uv1.At(i) = vertex.uv1;
    m_Uv2.At(i) = vertex.uv2;
    m_Uv3.At(i) = vertex.uv3;
    m_Normals.At(i) = vertex.normal;
    m_Tangents.At(i) = vertex.tangent;
}

void VertexHelper::FillMesh(Mesh* mesh)
{
    RaiseIfDisposed(this);
    // Emptied before the limit check, so a refused fill does not leave the old geometry in place.
    mesh->Clear();
    // The limit itself is refused: 64999 vertices pass and 65000 raise.
    if (m_Positions.Count() >= kVertexLimit)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException,
                                                               "Mesh can not have more than 65000 vertices"));
    // Positions go in first, ahead of the channels and indices that refer to them.
    mesh->SetVertices(m_Positions);
    mesh->SetColors(m_Colors);
    mesh->SetUVs(0, m_Uv0);
    mesh->SetUVs(1, m_Uv1);
    mesh->SetUVs(2, m_Uv2);
    mesh->SetUVs(3, m_Uv3);
    mesh->SetNormals(m_Normals);
    mesh->SetTangents(m_Tangents);
    mesh->SetTriangles(m_Indices, 0);
    // Has to follow the new positions, from which the bounds are worked out.
    mesh->RecalculateBounds();
}

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
{
    RaiseIfDisposed(this);
    Append(m_Positions, position);
    Append(m_Colors, color);
    Append(m_Uv0, uv0);
    Append(m_Uv1, uv1);
    // No values are passed for these two channels, but they still need an entry to stay as long as
    // the positions.
    Append(m_Uv2, Vector2{0, 0});
    Append(m_Uv3, Vector2{0, 0});
    Append(m_Normals, normal);
    Append(m_Tangents, tangent);
}

void VertexHelper::AddVertSimple(Vector3 position, Color32 color, Vector2 uv0)
{
    AddVert(position, color, uv0, Vector2{0, 0}, s_DefaultNormal, s_DefaultTangent);
}

// The record's uv2 and uv3 are not carried over; the new vertex gets zeros there.
void VertexHelper::AddVertRecord(UIVertex v) { AddVert(v.position, v.color, v.uv0, v.uv1, v.normal, v.tangent); }

// The indices are stored unchecked, so the caller must see that they name vertices present when
// the mesh is filled.
void VertexHelper::AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2)
{
    RaiseIfDisposed(this);
    Append(m_Indices, idx0);
    Append(m_Indices, idx1);
    Append(m_Indices, idx2);
}

// Expects at least four vertices in order around the outline; further ones are ignored. With 8
// vertices already present, the new ones are 8 to 11 and the triangles are (8, 9, 10) and (10, 11,
// 8), sharing the diagonal from 8 to 10.
void VertexHelper::AddUIVertexQuad(XentraArrayRef<UIVertex> verts)
{
    RaiseIfDisposed(this);
    // Read before the loop, because each AddVert raises the count.
    const int32_t startIndex = get_currentVertCount();
    for (int32_t i = 0; i < 4; ++i)
    {
        const UIVertex& v = verts.At(i);
        AddVert(v.position, v.color, v.uv0, v.uv1, v.normal, v.tangent);
    }
    AddTriangle(startIndex, startIndex + 1, startIndex + 2);
    AddTriangle(startIndex + 2, startIndex + 3, startIndex);
}

// Either list may be null and is then skipped. Indices are appended as given, with no offset for
// vertices already held, so they must count from the start of the helper's lists.
void VertexHelper::AddUIVertexStream(XentraListRef<UIVertex> verts, XentraListRef<int32_t> indices)
{
    RaiseIfDisposed(this);
    if (verts)
        CanvasRenderer::SplitUIVertexStreamsWithoutIndices(verts, m_Positions, m_Colors, m_Uv0, m_Uv1, m_Uv2, m_Uv3, m_Normals, m_Tangents);
    if (indices)
        for (int32_t i = 0; i < indices.Count(); ++i)
            Append(m_Indices, indices.At(i));
}

// Takes no index list from the caller; the helper's own index list is passed along with the
// channels to be filled. A null list changes nothing.
void VertexHelper::AddUIVertexTriangleStream(XentraListRef<UIVertex> verts)
{
    RaiseIfDisposed(this);
    if (!verts)
        return;
    CanvasRenderer::SplitUIVertexStreams(verts, m_Positions, m_Colors, m_Uv0, m_Uv1, m_Uv2, m_Uv3, m_Normals, m_Tangents, m_Indices);
}

// Goes the other way: the channels and indices are turned into vertex records in the caller's
// list. A null list is ignored.
void VertexHelper::GetUIVertexStream(XentraListRef<UIVertex> stream)
{
    RaiseIfDisposed(this);
    if (!stream)
        return;
    CanvasRenderer::CreateUIVertexStream(stream, m_Positions, m_Colors, m_Uv0, m_Uv1, m_Uv2, m_Uv3, m_Normals, m_Tangents, m_Indices);
}

void RegisterVertexHelperClass(XentraImage* image)
{
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // Three methods share the name AddVert, and the mesh constructor is a second .ctor, so scripts
    // see overloads told apart by their parameters.
    XentraClassBuilder<VertexHelper, XentraObject>(image, "VelmoEngine.UI", "VertexHelper", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Field("m_Positions", &VertexHelper::m_Positions, own)
        .Field("m_Colors", &VertexHelper::m_Colors, own)
        .Field("m_Uv0", &VertexHelper::m_Uv0, own)
        .Field("m_Uv1", &VertexHelper::m_Uv1, own)
        .Field("m_Uv2", &VertexHelper::m_Uv2, own)
        .Field("m_Uv3", &VertexHelper::m_Uv3, own)
        .Field("m_Normals", &VertexHelper::m_Normals, own)
        .Field("m_Tangents", &VertexHelper::m_Tangents, own)
        .Field("m_Indices", &VertexHelper::m_Indices, own)
        .Constructor(&VertexHelper::Ctor)
        .Method(".ctor", &VertexHelper::CtorWithMesh, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("Clear", &VertexHelper::Clear)
        .Method("Dispose", &VertexHelper::Dispose)
        .Method("get_currentVertCount", &VertexHelper::get_currentVertCount)
        .Method("get_currentIndexCount", &VertexHelper::get_currentIndexCount)
        .Method("PopulateUIVertex", &VertexHelper::PopulateUIVertex)
        .Method("SetUIVertex", &VertexHelper::SetUIVertex)
        .Method("FillMesh", &VertexHelper::FillMesh)
        .Method("AddVert", &VertexHelper::AddVert)
        .Method("AddVert", &VertexHelper::AddVertSimple)
        .Method("AddVert", &VertexHelper::AddVertRecord)
        .Method("AddTriangle", &VertexHelper::AddTriangle)
        .Method("AddUIVertexQuad", &VertexHelper::AddUIVertexQuad)
        .Method("AddUIVertexStream", &VertexHelper::AddUIVertexStream)
        .Method("AddUIVertexTriangleStream", &VertexHelper::AddUIVertexTriangleStream)
        .Method("GetUIVertexStream", &VertexHelper::GetUIVertexStream);
}
} // namespace UI
} // namespace VelmoEngine
