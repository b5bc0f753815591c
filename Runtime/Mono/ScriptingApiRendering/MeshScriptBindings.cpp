// The bound functions of VelmoEngine.Mesh and VelmoEngine.MeshFilter. The
// "_Injected"-style calls test their receiver and raise a null-reference
// error without message when it or its mesh is gone.

#include <cstdint>
#include <cstring>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshScripting.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingBindingTable.h"

namespace
{
Mesh& SelfMesh(ScriptingObjectPtr self)
{
    Mesh* mesh = static_cast<Mesh*>(ManagedWrapperGetNativePtr(self));
    if (mesh == nullptr)
        RaiseInjectedNullReceiver();
    return *mesh;
}

void AttachMeshWrapper(Mesh& mesh, void* mono) { AttachManagedWrapper(static_cast<ScriptingObjectPtr>(mono), mesh); }

void Mesh_Internal_Create(ScriptingObjectPtr mono)
{
    if (mono == nullptr)
        RaiseInjectedNullReceiver();
    MeshScripting::InternalCreate(AttachMeshWrapper, mono);
}

bool Mesh_get_canAccess(ScriptingObjectPtr self) { return SelfMesh(self).IsReadable(); }
int32_t Mesh_get_subMeshCount(ScriptingObjectPtr self) { return SelfMesh(self).GetSubMeshCount(); }

void Mesh_get_bounds(ScriptingObjectPtr self, AABB* out) { *out = SelfMesh(self).GetLocalAABB(); }

bool Mesh_HasChannel(ScriptingObjectPtr self, int32_t channel) { return MeshScripting::HasChannel(SelfMesh(self), channel); }

void Mesh_PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel) { SelfMesh(self).ReportNoReadAccess(channel); }

// The core module's class of a channel array's elements.
ScriptingClassPtr ElementClass(int channel, int format, int elementSize)
{
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (core == nullptr)
        return nullptr;
    if (channel == kShaderChannelColor)
        return format != 0 ? core->color32 : core->color;
    switch (elementSize)
    {
        case 8: return core->vector2;
        case 12: return core->vector3;
        case 16: return core->vector4;
        default: return nullptr;
    }
}

ScriptingArrayPtr Mesh_GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dim)
{
    Mesh& mesh = SelfMesh(self);
    MeshChannelArray values;
    if (!MeshScripting::GetAllocArrayFromChannelImpl(mesh, channel, format, dim, values))
        return nullptr;
    ScriptingClassPtr klass = ElementClass(channel, format, values.elementSize);
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(klass, values.elementSize, static_cast<int32_t>(values.count));
    if (array != nullptr && !values.bytes.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, values.elementSize), values.bytes.data(), values.bytes.size());
    return array;
}

// A managed array as its first element and length; when `count` of its
// elements are to be read they must be `elementSize` bytes (logged if not).
bool ArrayElements(ScriptingArrayPtr array, int32_t count, int elementSize, const char* what, const void*& first, size_t& length)
{
    first = nullptr;
    length = ScriptingArrayLength(array);
    if (length == 0)
        return true;
    if (count > 0 && !ScriptingArrayHasElementSize(array, static_cast<size_t>(elementSize), what))
        return false;
    first = ScriptingArrayElementPtr(array, 0, elementSize);
    return true;
}

void Mesh_SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dim, ScriptingArrayPtr values,
                                 int32_t count)
{
    Mesh& mesh = SelfMesh(self);
    const int elementSize = MeshScripting::ChannelElementSize(channel, format, dim);
    const void* first = nullptr;
    size_t length = 0;
    if (elementSize == 0 || !ArrayElements(values, count, elementSize, "elements", first, length))
        return;
    MeshScripting::SetArrayForChannelImpl(mesh, channel, format, dim, first, length, count);
}

ScriptingArrayPtr IndicesArray(const dynamic_array<uint32_t>& indices)
{
    ScriptingArrayPtr array = CreateScriptingArray(xentra_core_classes().int32, 4, static_cast<int32_t>(indices.size()));
    if (array != nullptr && !indices.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, 4), indices.data(), indices.size() * 4);
    return array;
}

ScriptingArrayPtr Mesh_GetTrianglesImpl(ScriptingObjectPtr self, int32_t submesh, bool applyBaseVertex)
{
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    MeshScripting::GetTrianglesImpl(SelfMesh(self), submesh, applyBaseVertex, indices);
    return IndicesArray(indices);
}

ScriptingArrayPtr Mesh_GetIndicesImpl(ScriptingObjectPtr self, int32_t submesh, bool applyBaseVertex)
{
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    MeshScripting::GetIndicesImpl(SelfMesh(self), submesh, applyBaseVertex, indices);
    return IndicesArray(indices);
}

void Mesh_SetIndicesImpl(ScriptingObjectPtr self, int32_t submesh, int32_t topology, ScriptingArrayPtr indices, int32_t count,
                         bool calculateBounds, int32_t baseVertex)
{
    Mesh& mesh = SelfMesh(self);
    const void* first = nullptr;
    size_t length = 0;
    if (!ArrayElements(indices, count, 4, "indices", first, length))
        return;
    MeshScripting::SetIndicesImpl(mesh, submesh, topology, static_cast<const int32_t*>(first), length, count, calculateBounds,
                                  baseVertex);
}

void Mesh_ClearImpl(ScriptingObjectPtr self, bool keepVertexLayout) { SelfMesh(self).Clear(keepVertexLayout); }
void Mesh_RecalculateBoundsImpl(ScriptingObjectPtr self) { SelfMesh(self).RecalculateBounds(); }
void Mesh_RecalculateNormalsImpl(ScriptingObjectPtr self) { SelfMesh(self).RecalculateNormals(); }
void Mesh_MarkDynamicImpl(ScriptingObjectPtr self) { SelfMesh(self).MarkDynamic(); }

MeshFilter& Filter(ScriptingObjectPtr self)
{
    MeshFilter* filter = static_cast<MeshFilter*>(ManagedWrapperGetNativePtr(self));
    if (filter == nullptr)
        RaiseInjectedNullReceiver();
    return *filter;
}

ScriptingObjectPtr MeshFilter_get_sharedMesh(ScriptingObjectPtr self) { return GetOrCreateManagedWrapper(Filter(self).GetSharedMesh()); }

void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshFilter& filter = Filter(self);
    Mesh* native = static_cast<Mesh*>(ManagedWrapperGetNativePtr(mesh));
    filter.SetSharedMesh(native ? native->GetInstanceID() : 0);
}

// The filter's own mesh: made on first use (a copy of the shared mesh named
// "<name> Instance"), which then becomes the shared mesh.
ScriptingObjectPtr MeshFilter_get_mesh(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(Filter(self).GetInstantiatedMesh());
}

// ---- skinning data, blend-shape frames and combining --------------------------

// A managed array of the registry's class holding the elements' bytes; an
// empty array when the class is not there.
template<class T>
ScriptingArrayPtr CopyToScriptingArray(ScriptingClassPtr klass, const dynamic_array<T>& values)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(T), static_cast<int32_t>(values.size()));
    if (array != nullptr && !values.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    return array;
}

ScriptingArrayPtr Mesh_get_boneWeights(ScriptingObjectPtr self)
{
    dynamic_array<BoneWeights4> weights(kMemTempAlloc);
    MeshScripting::GetBoneWeights(SelfMesh(self), weights);
    return CopyToScriptingArray(GetCoreModuleScriptingClasses()->boneWeight, weights);
}

void Mesh_set_boneWeights(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = SelfMesh(self);
    dynamic_array<BoneWeights4> weights(kMemTempAlloc);
    BorrowScriptingArray(values, weights);
    MeshScripting::SetBoneWeights(mesh, weights.data(), weights.size());
}

ScriptingArrayPtr Mesh_get_bindposes(ScriptingObjectPtr self)
{
    dynamic_array<Matrix4x4f> poses(kMemTempAlloc);
    MeshScripting::GetBindposes(SelfMesh(self), poses);
    return CopyToScriptingArray(GetCoreModuleScriptingClasses()->matrix4x4, poses);
}

void Mesh_set_bindposes(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = SelfMesh(self);
    dynamic_array<Matrix4x4f> poses(kMemTempAlloc);
    BorrowScriptingArray(values, poses);
    MeshScripting::SetBindposes(mesh, poses.data(), poses.size());
}

void Mesh_CombineMeshesImpl(ScriptingObjectPtr self, ScriptingArrayPtr combine, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
{
    Mesh& mesh = SelfMesh(self);
    dynamic_array<ManagedCombineInstance> instances(kMemTempAlloc);
    BorrowScriptingArray(combine, instances);
    MeshScripting::CombineMeshesImpl(mesh, instances.data(), instances.size(), mergeSubMeshes, useMatrices, hasLightmapData);
}

// The three arrays are the caller's, filled in place; a message from the
// mesh (bad shape or frame, short arrays) is raised as an argument error.
void Mesh_GetBlendShapeFrameVertices(ScriptingObjectPtr self, int32_t shapeIndex, int32_t frameIndex, ScriptingArrayPtr deltaVertices,
                                     ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents)
{
    Mesh& mesh = SelfMesh(self);
    dynamic_array<Vector3f> vertices(kMemTempAlloc), normals(kMemTempAlloc), tangents(kMemTempAlloc);
    BorrowScriptingArray(deltaVertices, vertices);
    BorrowScriptingArray(deltaNormals, normals);
    BorrowScriptingArray(deltaTangents, tangents);
    // An empty array that was given still has its length checked, so it
    // must not read as an absent one.
    Vector3f none;
    auto given = [&](ScriptingArrayPtr array, dynamic_array<Vector3f>& borrowed) -> Vector3f* {
        return array == nullptr ? nullptr : borrowed.empty() ? &none : borrowed.data();
    };
    if (const char* error = GetBlendShapeFrameVertices(mesh, shapeIndex, frameIndex, vertices.data(), vertices.size(),
                                                       given(deltaNormals, normals), normals.size(),
                                                       given(deltaTangents, tangents), tangents.size()))
        RaiseArgumentException("%s", error);
}

const RenderingBinding kMeshScriptBindings[] = {
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::Internal_Create", Mesh_Internal_Create),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::get_canAccess", Mesh_get_canAccess),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::get_subMeshCount", Mesh_get_subMeshCount),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::get_bounds_Injected", Mesh_get_bounds),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::HasChannel", Mesh_HasChannel),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::GetAllocArrayFromChannelImpl", Mesh_GetAllocArrayFromChannelImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::SetArrayForChannelImpl", Mesh_SetArrayForChannelImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::PrintErrorCantAccessChannel", Mesh_PrintErrorCantAccessChannel),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::GetTrianglesImpl", Mesh_GetTrianglesImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::GetIndicesImpl", Mesh_GetIndicesImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::SetIndicesImpl", Mesh_SetIndicesImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::ClearImpl", Mesh_ClearImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::RecalculateBoundsImpl", Mesh_RecalculateBoundsImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::RecalculateNormalsImpl", Mesh_RecalculateNormalsImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::MarkDynamicImpl", Mesh_MarkDynamicImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::get_boneWeights", Mesh_get_boneWeights),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::set_boneWeights", Mesh_set_boneWeights),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::get_bindposes", Mesh_get_bindposes),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::set_bindposes", Mesh_set_bindposes),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::CombineMeshesImpl", Mesh_CombineMeshesImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Mesh::GetBlendShapeFrameVertices", Mesh_GetBlendShapeFrameVertices),
    VELMO_RENDERING_BINDING("VelmoEngine.MeshFilter::get_sharedMesh", MeshFilter_get_sharedMesh),
    VELMO_RENDERING_BINDING("VelmoEngine.MeshFilter::set_sharedMesh", MeshFilter_set_sharedMesh),
    VELMO_RENDERING_BINDING("VelmoEngine.MeshFilter::get_mesh", MeshFilter_get_mesh),
    VELMO_RENDERING_BINDING("VelmoEngine.MeshFilter::set_mesh", MeshFilter_set_sharedMesh),
};
} // namespace

RenderingBindingTable GetMeshBindings() { return {kMeshScriptBindings, static_cast<int>(sizeof(kMeshScriptBindings) / sizeof(kMeshScriptBindings[0]))}; }
