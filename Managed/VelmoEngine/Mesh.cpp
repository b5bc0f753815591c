/*
 * Bridges managed mesh, mesh filter, bone weight and combine types to the engine through internal
 * calls, and registers those types with the runtime. Vertex data moves by channel: a typed getter
 * or setter picks a channel, a format and a dimension, the ReadChannel and WriteChannel templates
 * test get_canAccess, and one untyped engine call carries the array across. Triangles and indices
 * take a parallel path with their own access and submesh tests. On these paths a mesh that denies
 * access logs an error, after which reads return an empty array and writes do nothing.
 * RegisterMeshClasses must create the Mesh class before the enums nested in it and before its
 * methods are attached.
 */
#include "Managed/VelmoEngine/Mesh.h"

#include <string>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Material.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
typedef Mesh::InternalShaderChannel Channel;
typedef Mesh::InternalVertexChannelType Format;

// A null name becomes an empty string, so the error messages built from it can be concatenated
// without a further test.
std::string MeshName(Mesh* mesh)
{
    XentraString* name = mesh->get_name();
    return name ? std::string(xentra_string_to_utf8(name).c_str()) : std::string();
}

// Builds the result that readers return when access is denied or the data is absent, so that
// scripts can take its length without a null test. A failed allocation is raised rather than
// returned as null.
template<class T>
XentraArrayRef<T> NewEmpty()
{
    XentraArrayRef<T> array{xentra_array_new(XentraClassOf<T>::Get(), 0)};
    if (!array)
        xentra_raise_out_of_memory();
    return array;
}

// Joins namespace and name for the cast message: "VelmoEngine" and "Mesh" give "VelmoEngine.Mesh".
// A null or empty namespace gives the bare name, with no leading dot.
std::string MeshClassFullName(XentraClass* klass)
{
    const std::string ns = klass->GetNamespace() ? klass->GetNamespace() : "";
    return ns.empty() ? std::string(klass->GetName()) : ns + "." + klass->GetName();
}

// Gives the engine's untyped array the check of a managed cast before it is wrapped as
// XentraArrayRef<T>. The comparison is for the exact one-dimensional array class of T, so an array
// of another element type raises an invalid cast even if its elements have the same size. Null
// passes through unchanged, as a cast of null does.
template<class T>
XentraArray* CheckedArray(XentraArray* array)
{
    XentraClass* expected = xentra_array_class_get(XentraClassOf<T>::Get(), 1);
    if (array && array->GetClass() != expected)
    {
        const std::string message =
            "Unable to cast object of type '" + MeshClassFullName(array->GetClass()) + "' to type '" + MeshClassFullName(expected) + "'.";
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, message.c_str()));
    }
    return array;
}

// Returns the list's storage itself, without a copy. That array may have spare slots beyond the
// list's count, so a caller has to pass the count along with it. A null list gives null.
template<class T>
XentraArray* BackingArray(XentraListRef<T> list)
{
    return list ? list.Get()->items : nullptr;
}
} // namespace

// The pattern of every engine call here: a function-local static is built once, on the first call,
// from the full managed signature. That text identifies the engine function and the C++ function
// type beside it has to agree with it, so a change to one needs the same change to the other.
void Mesh::Internal_Create(Mesh* mono)
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.Mesh::Internal_Create(VelmoEngine.Mesh)");
    s_Call(mono);
}

// The managed constructor. The object already exists at this point, and this call has the engine
// set up its side of it.
void Mesh::Ctor() { Internal_Create(this); }

// The gate for the channel, index and recalculation methods below. It is asked anew on each call
// and not cached, so a change in the mesh's access takes effect at once.
bool Mesh::get_canAccess()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.Mesh::get_canAccess()");
    return s_Call(this);
}

int32_t Mesh::get_subMeshCount()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Mesh::get_subMeshCount()");
    return s_Call(this);
}

// The engine writes the struct through a pointer instead of returning it, which is why the
// signature names the _Injected form with a Bounds reference. The local starts zeroed and must
// outlive the call.
Bounds Mesh::get_bounds()
{
    static InternalCall<void (*)(XentraObject*, Bounds*)> s_Call("VelmoEngine.Mesh::get_bounds_Injected(VelmoEngine.Bounds&)");
    Bounds value = {};
    s_Call(this, &value);
    return value;
}

bool Mesh::HasChannel(InternalShaderChannel channel)
{
    static InternalCall<bool (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Mesh::HasChannel(VelmoEngine.Mesh/InternalShaderChannel)");
    return s_Call(this, static_cast<int32_t>(channel));
}

// The result is an untyped array whose element class is settled by the engine from format and dim.
// ReadChannel checks it against T before use. Enums cross the boundary as int32.
XentraArray* Mesh::GetAllocArrayFromChannelImpl(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim)
{
    static InternalCall<XentraArray* (*)(XentraObject*, int32_t, int32_t, int32_t)> s_Call(
        "VelmoEngine.Mesh::GetAllocArrayFromChannelImpl(VelmoEngine.Mesh/InternalShaderChannel,VelmoEngine.Mesh/"
        "InternalVertexChannelType,System.Int32)");
    return s_Call(this, static_cast<int32_t>(channel), static_cast<int32_t>(format), dim);
}

// The count travels apart from the array because a list's backing array can be longer than the
// part in use. No access test is made here; SetSizedArrayForChannel does that first.
void Mesh::SetArrayForChannelImpl(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, XentraArray* values,
                                  int32_t count)
{
    static InternalCall<void (*)(XentraObject*, int32_t, int32_t, int32_t, XentraArray*, int32_t)> s_Call(
        "VelmoEngine.Mesh::SetArrayForChannelImpl(VelmoEngine.Mesh/InternalShaderChannel,VelmoEngine.Mesh/"
        "InternalVertexChannelType,System.Int32,System.Array,System.Int32)");
    s_Call(this, static_cast<int32_t>(channel), static_cast<int32_t>(format), dim, values, count);
}

void Mesh::PrintErrorCantAccessChannel(InternalShaderChannel channel)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call(
        "VelmoEngine.Mesh::PrintErrorCantAccessChannel(VelmoEngine.Mesh/InternalShaderChannel)");
    s_Call(this, static_cast<int32_t>(channel));
}

// Neither access nor the submesh index is tested here. get_triangles tests access before it comes
// here.
XentraArrayRef<int32_t> Mesh::GetTrianglesImpl(int32_t submesh, bool applyBaseVertex)
{
    static InternalCall<XentraArray* (*)(XentraObject*, int32_t, bool)> s_Call("VelmoEngine.Mesh::GetTrianglesImpl(System.Int32,System.Boolean)");
    return XentraArrayRef<int32_t>{s_Call(this, submesh, applyBaseVertex)};
}

XentraArrayRef<int32_t> Mesh::GetIndicesImpl(int32_t submesh, bool applyBaseVertex)
{
    static InternalCall<XentraArray* (*)(XentraObject*, int32_t, bool)> s_Call("VelmoEngine.Mesh::GetIndicesImpl(System.Int32,System.Boolean)");
    return XentraArrayRef<int32_t>{s_Call(this, submesh, applyBaseVertex)};
}

// Serves both whole-mesh and single-submesh writes. The callers have tested access, and for a
// single submesh also its index, before they reach this.
void Mesh::SetIndicesImpl(int32_t submesh, MeshTopology topology, XentraArray* indices, int32_t count, bool calculateBounds, int32_t baseVertex)
{
    static InternalCall<void (*)(XentraObject*, int32_t, int32_t, XentraArray*, int32_t, bool, int32_t)> s_Call(
        "VelmoEngine.Mesh::SetIndicesImpl(System.Int32,VelmoEngine.MeshTopology,System.Array,System.Int32,System.Boolean,System.Int32)");
    s_Call(this, submesh, static_cast<int32_t>(topology), indices, count, calculateBounds, baseVertex);
}

void Mesh::ClearImpl(bool keepVertexLayout)
{
    static InternalCall<void (*)(XentraObject*, bool)> s_Call("VelmoEngine.Mesh::ClearImpl(System.Boolean)");
    s_Call(this, keepVertexLayout);
}

void Mesh::RecalculateBoundsImpl()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.Mesh::RecalculateBoundsImpl()");
    s_Call(this);
}

void Mesh::RecalculateNormalsImpl()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.Mesh::RecalculateNormalsImpl()");
    s_Call(this);
}

void Mesh::MarkDynamicImpl()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.Mesh::MarkDynamicImpl()");
    s_Call(this);
}

// The number of floats per vertex that the short forms of ReadChannel and WriteChannel assume:
// Vector3 for positions and normals, Vector4 for tangents, Color for colours and Vector2 for UVs.
// It must match the size of T in those calls. Color32 does not fit this table and so passes its
// own format and dimension.
int32_t Mesh::DefaultDimensionForChannel(InternalShaderChannel channel)
{
    switch (channel)
    {
        case Channel::Vertex:
        case Channel::Normal:
            return 3;
        case Channel::Color:
        case Channel::Tangent:
            return 4;
        case Channel::TexCoord0:
        case Channel::TexCoord1:
        case Channel::TexCoord2:
        case Channel::TexCoord3:
            return 2;
    }
    // Reached only by a value outside the listed channels. No return follows, so the function
    // depends on this raise not coming back.
    xentra_raise_exception(xentra_get_exception_argument("DefaultDimensionForChannel called for bad channel", "channel"));
}

// Maps a UV set to its channel by arithmetic, so the four TexCoord channels must keep consecutive
// values starting at 3. Set 2 gives 5, which is TexCoord2. Reordering the enum would silently
// redirect UV data.
Mesh::InternalShaderChannel Mesh::GetUVChannel(int32_t uvIndex)
{
    // The unsigned cast tests both ends at once: -1 becomes 4294967295 and is refused together
    // with 4 and above.
    if (static_cast<uint32_t>(uvIndex) > 3u)
        xentra_raise_exception(xentra_get_exception_argument("GetUVChannel called for bad uvIndex", "uvIndex"));
    return static_cast<Channel>(3 + uvIndex);
}

// Access is tested before presence, so an unreadable mesh logs an error while a channel that is
// merely absent gives an empty array in silence. Only when both tests pass is the engine asked for
// an array. A null from that last call is passed on as null, not turned into an empty array.
template<class T>
XentraArrayRef<T> Mesh::ReadChannel(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim)
{
    if (!get_canAccess())
    {
        PrintErrorCantAccessChannel(channel);
        return NewEmpty<T>();
    }
    if (!HasChannel(channel))
        return NewEmpty<T>();
    return XentraArrayRef<T>{CheckedArray<T>(GetAllocArrayFromChannelImpl(channel, format, dim))};
}

// The short form for float channels. A bad channel raises in DefaultDimensionForChannel before
// access is tested.
template<class T>
XentraArrayRef<T> Mesh::ReadChannel(InternalShaderChannel channel)
{
    return ReadChannel<T>(channel, Format::Float, DefaultDimensionForChannel(channel));
}

// Writes a whole array, with the count taken from the array itself. Format and dim must describe
// T, since the engine receives only an untyped array and nothing here compares them.
template<class T>
void Mesh::WriteChannel(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, XentraArrayRef<T> values)
{
    SetSizedArrayForChannel(channel, format, dim, values.Get(), SafeLength(values.Get()));
}

template<class T>
void Mesh::WriteChannel(InternalShaderChannel channel, XentraArrayRef<T> values)
{
    WriteChannel<T>(channel, Format::Float, DefaultDimensionForChannel(channel), values);
}

// Hands the list's own storage to the engine without copying it. The count comes from the list and
// not from the array, so spare slots at the end are not taken for vertices. A null list sends a
// null array.
template<class T>
void Mesh::WriteChannelFromList(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, XentraListRef<T> values)
{
    XentraArray* backing = values ? NoAllocHelpers::ExtractArrayFromList(values.Get()) : nullptr;
    SetSizedArrayForChannel(channel, format, dim, backing, NoAllocHelpers::SafeLength(values));
}

template<class T>
void Mesh::WriteChannelFromList(InternalShaderChannel channel, XentraListRef<T> values)
{
    WriteChannelFromList<T>(channel, Format::Float, DefaultDimensionForChannel(channel), values);
}

// Tests the set number before calling GetUVChannel, which would raise on the same values. A bad
// set from a script therefore logs an error and leaves the mesh as it was, and the script runs on.
template<class T>
void Mesh::WriteUVs(int32_t set, int32_t dim, XentraListRef<T> uvs)
{
    if (static_cast<uint32_t>(set) > 3u)
    {
        Debug::LogError("The uv index is invalid (must be in [0..3])");
        return;
    }
    WriteChannelFromList<T>(GetUVChannel(set), Format::Float, dim, uvs);
}

// The instances scripts use.
template XentraArrayRef<Color> Mesh::ReadChannel<Color>(InternalShaderChannel, InternalVertexChannelType, int32_t);
// The template bodies live in this source file, so code elsewhere can link only against the
// instances listed here. Using another element type from outside needs a new line in this list.
template XentraArrayRef<Color32> Mesh::ReadChannel<Color32>(InternalShaderChannel, InternalVertexChannelType, int32_t);
template XentraArrayRef<Vector2> Mesh::ReadChannel<Vector2>(InternalShaderChannel, InternalVertexChannelType, int32_t);
template XentraArrayRef<Vector3> Mesh::ReadChannel<Vector3>(InternalShaderChannel, InternalVertexChannelType, int32_t);
template XentraArrayRef<Vector4> Mesh::ReadChannel<Vector4>(InternalShaderChannel, InternalVertexChannelType, int32_t);
template XentraArrayRef<Color> Mesh::ReadChannel<Color>(InternalShaderChannel);
template XentraArrayRef<Vector2> Mesh::ReadChannel<Vector2>(InternalShaderChannel);
template XentraArrayRef<Vector3> Mesh::ReadChannel<Vector3>(InternalShaderChannel);
template XentraArrayRef<Vector4> Mesh::ReadChannel<Vector4>(InternalShaderChannel);
// Color32 is instantiated only in the forms that take a format and dimension. The short forms
// would describe it as four floats.
template void Mesh::WriteChannel<Color32>(InternalShaderChannel, InternalVertexChannelType, int32_t, XentraArrayRef<Color32>);
template void Mesh::WriteChannel<Color>(InternalShaderChannel, XentraArrayRef<Color>);
template void Mesh::WriteChannel<Vector2>(InternalShaderChannel, XentraArrayRef<Vector2>);
template void Mesh::WriteChannel<Vector3>(InternalShaderChannel, XentraArrayRef<Vector3>);
template void Mesh::WriteChannel<Vector4>(InternalShaderChannel, XentraArrayRef<Vector4>);
template void Mesh::WriteChannelFromList<Color32>(InternalShaderChannel, InternalVertexChannelType, int32_t, XentraListRef<Color32>);
template void Mesh::WriteChannelFromList<Vector2>(InternalShaderChannel, InternalVertexChannelType, int32_t, XentraListRef<Vector2>);
template void Mesh::WriteChannelFromList<Vector3>(InternalShaderChannel, XentraListRef<Vector3>);
template void Mesh::WriteChannelFromList<Vector4>(InternalShaderChannel, XentraListRef<Vector4>);
template void Mesh::WriteUVs<Vector2>(int32_t, int32_t, XentraListRef<Vector2>);

// The single point where all channel writes meet, from arrays and lists alike. The access test
// sits here, so the write templates need none of their own.
void Mesh::SetSizedArrayForChannel(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, XentraArray* values,
                                   int32_t count)
{
    if (get_canAccess())
        SetArrayForChannelImpl(channel, format, dim, values, count);
    else
        PrintErrorCantAccessChannel(channel);
}

// The properties below fix only the element type and the channel. Nothing is cached, so each read
// goes back to the engine, and a script that loops over vertices does better to keep the array in
// a local.
XentraArrayRef<Vector3> Mesh::get_vertices() { return ReadChannel<Vector3>(Channel::Vertex); }
void Mesh::set_vertices(XentraArrayRef<Vector3> v) { WriteChannel<Vector3>(Channel::Vertex, v); }
void Mesh::SetVertices(XentraListRef<Vector3> v) { WriteChannelFromList<Vector3>(Channel::Vertex, v); }
XentraArrayRef<Vector3> Mesh::get_normals() { return ReadChannel<Vector3>(Channel::Normal); }
void Mesh::set_normals(XentraArrayRef<Vector3> v) { WriteChannel<Vector3>(Channel::Normal, v); }
void Mesh::SetNormals(XentraListRef<Vector3> v) { WriteChannelFromList<Vector3>(Channel::Normal, v); }
XentraArrayRef<Vector4> Mesh::get_tangents() { return ReadChannel<Vector4>(Channel::Tangent); }
void Mesh::set_tangents(XentraArrayRef<Vector4> v) { WriteChannel<Vector4>(Channel::Tangent, v); }
void Mesh::SetTangents(XentraListRef<Vector4> v) { WriteChannelFromList<Vector4>(Channel::Tangent, v); }
XentraArrayRef<Vector2> Mesh::get_uv() { return ReadChannel<Vector2>(Channel::TexCoord0); }
void Mesh::set_uv(XentraArrayRef<Vector2> v) { WriteChannel<Vector2>(Channel::TexCoord0, v); }
XentraArrayRef<Vector2> Mesh::get_uv2() { return ReadChannel<Vector2>(Channel::TexCoord1); }
XentraArrayRef<Vector2> Mesh::get_uv3() { return ReadChannel<Vector2>(Channel::TexCoord2); }
XentraArrayRef<Vector2> Mesh::get_uv4() { return ReadChannel<Vector2>(Channel::TexCoord3); }
XentraArrayRef<Color> Mesh::get_colors() { return ReadChannel<Color>(Channel::Color); }
void Mesh::set_colors(XentraArrayRef<Color> v) { WriteChannel<Color>(Channel::Color, v); }
// Reads the same channel as get_colors but as one Format::Color element per vertex, where
// get_colors asks for four floats. The setters for Color32 have to use the same pair of format and
// dimension.
XentraArrayRef<Color32> Mesh::get_colors32() { return ReadChannel<Color32>(Channel::Color, Format::Color, 1); }
void Mesh::set_colors32(XentraArrayRef<Color32> v) { WriteChannel<Color32>(Channel::Color, Format::Color, 1, v); }
void Mesh::SetColors(XentraListRef<Color32> v) { WriteChannelFromList<Color32>(Channel::Color, Format::Color, 1, v); }
// The dimension of 2 matches Vector2. Channel 1 writes TexCoord1, while 4 or -1 only logs an
// error.
void Mesh::SetUVs(int32_t channel, XentraListRef<Vector2> uvs) { WriteUVs<Vector2>(channel, 2, uvs); }

// Logs and returns, unlike a raise, so each caller still has to skip its work or supply an empty
// result.
void Mesh::PrintErrorCantAccessIndices()
{
    const std::string text = "Not allowed to access triangles/indices on mesh '" + MeshName(this) + "' (isReadable is false; Read/Write must be enabled in import settings)";
    Debug::LogError(text.c_str());
}

// Access is tested first, so an unreadable mesh gets that error whatever index was passed. With
// two submeshes, 0 and 1 pass while 2 and -1 are logged as out of bounds. The flag changes only
// the wording of the message.
bool Mesh::CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles)
{
    if (!get_canAccess())
    {
        PrintErrorCantAccessIndices();
        return false;
    }
    if (submesh >= 0 && submesh < get_subMeshCount())
        return true;
    const std::string text = std::string("Failed getting ") + (errorAboutTriangles ? "triangles" : "indices") +
                             ". Submesh index is out of bounds.";
    Debug::LogError(text.c_str(), this);
    return false;
}

// Passes -1 in place of a submesh index, so it tests access alone: CheckCanAccessSubmesh would
// refuse a negative index.
XentraArrayRef<int32_t> Mesh::get_triangles()
{
    if (get_canAccess())
        return GetTrianglesImpl(-1, true);
    PrintErrorCantAccessIndices();
    return NewEmpty<int32_t>();
}

// Also passes -1 and therefore skips the submesh test. Bounds are recalculated with the write and
// the base vertex is 0; SetTrianglesFull leaves both to its caller.
void Mesh::set_triangles(XentraArrayRef<int32_t> values)
{
    if (get_canAccess())
        SetIndicesImpl(-1, MeshTopology::Triangles, values.Get(), SafeLength(values.Get()), true, 0);
    else
        PrintErrorCantAccessIndices();
}

// A denied or out-of-range request has already been logged by the check, and the script gets an
// empty array instead of null.
XentraArrayRef<int32_t> Mesh::GetIndicesBase(int32_t submesh, bool applyBaseVertex)
{
    return CheckCanAccessSubmesh(submesh, false) ? GetIndicesImpl(submesh, applyBaseVertex) : NewEmpty<int32_t>();
}

// Passes the list's storage with the list's count: a list of 6 indices held in an array of 8 slots
// sends the 8-slot array and a count of 6, so the two stale slots are not read as indices. The
// submesh must already exist, as the check refuses an index at or above the current count.
void Mesh::SetTrianglesFull(XentraListRef<int32_t> triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex)
{
    if (CheckCanAccessSubmesh(submesh, true))
        SetIndicesImpl(submesh, MeshTopology::Triangles, BackingArray(triangles), triangles.Count(), calculateBounds, baseVertex);
}

void Mesh::RecalculateBounds()
{
    if (get_canAccess())
        RecalculateBoundsImpl();
    else
        Debug::LogError(("Not allowed to call RecalculateBounds() on mesh '" + MeshName(this) + "'").c_str());
}

void Mesh::RecalculateNormals()
{
    if (get_canAccess())
        RecalculateNormalsImpl();
    else
        Debug::LogError(("Not allowed to call RecalculateNormals() on mesh '" + MeshName(this) + "'").c_str());
}

// Without access this does nothing and logs nothing, unlike the recalculation methods above.
void Mesh::MarkDynamic()
{
    if (get_canAccess())
        MarkDynamicImpl();
}

// The argument is a boxed object, so its class is tested before unboxing; reading another type's
// data as a BoneWeight would give garbage. Slots are compared in order, so the same bones and
// weights in a different order are unequal. The cheap integer comparison comes first, and the
// weights then follow whatever rule Vector4::EqualsValue applies to floats.
bool BoneWeight::Equals(XentraObject* other)
{
    if (other == nullptr || xentra_object_get_class(other) != XentraClassBinding<BoneWeight>::klass)
        return false;
    const BoneWeight& o = *static_cast<const BoneWeight*>(xentra_object_unbox(other));
    if (m_BoneIndex0 != o.m_BoneIndex0 || m_BoneIndex1 != o.m_BoneIndex1 || m_BoneIndex2 != o.m_BoneIndex2 || m_BoneIndex3 != o.m_BoneIndex3)
        return false;
    const Vector4 a = {m_Weight0, m_Weight1, m_Weight2, m_Weight3}, b = {o.m_Weight0, o.m_Weight1, o.m_Weight2, o.m_Weight3};
    return a.EqualsValue(b);
}

// Mixes the same eight fields that Equals compares, with different shifts so that swapping slots
// tends to change the result. The right shifts drop low bits: a third bone index of 0 to 3
// contributes 0, as does a fourth of 0 or 1. Different values can therefore share a hash, and
// Equals must settle it.
int32_t BoneWeight::GetHashCode()
{
    return m_BoneIndex0 ^ HashShl(m_BoneIndex1, 2) ^ (m_BoneIndex2 >> 2) ^ (m_BoneIndex3 >> 1) ^ HashShl(FloatHash(m_Weight0), 5) ^
           HashShl(FloatHash(m_Weight1), 4) ^ (FloatHash(m_Weight2) >> 4) ^ (FloatHash(m_Weight3) >> 3);
}

// Stores the mesh's instance ID, not a reference, so the struct itself does not keep the mesh
// alive. The null test goes through Object::op_Inequality, so anything Object treats as equal to
// null stores 0 and is never asked for its ID.
void CombineInstance::set_mesh(Mesh* mesh) { m_MeshInstanceID = Object::op_Inequality(mesh, nullptr) ? mesh->GetInstanceID() : 0; }

// Goes straight to the engine, as do the other skinning accessors below: no access test, no
// substitute for a null result, and no check of the returned array's class.
XentraArrayRef<BoneWeight> Mesh::get_boneWeights()
{
    static InternalCall<XentraArray* (*)(XentraObject*)> s_Call("VelmoEngine.Mesh::get_boneWeights()");
    return XentraArrayRef<BoneWeight>{s_Call(this)};
}

void Mesh::set_boneWeights(XentraArrayRef<BoneWeight> values)
{
    static InternalCall<void (*)(XentraObject*, XentraArray*)> s_Call("VelmoEngine.Mesh::set_boneWeights(VelmoEngine.BoneWeight[])");
    s_Call(this, values.Get());
}

XentraArrayRef<Matrix4x4> Mesh::get_bindposes()
{
    static InternalCall<XentraArray* (*)(XentraObject*)> s_Call("VelmoEngine.Mesh::get_bindposes()");
    return XentraArrayRef<Matrix4x4>{s_Call(this)};
}

void Mesh::set_bindposes(XentraArrayRef<Matrix4x4> values)
{
    static InternalCall<void (*)(XentraObject*, XentraArray*)> s_Call("VelmoEngine.Mesh::set_bindposes(VelmoEngine.Matrix4x4[])");
    s_Call(this, values.Get());
}

// The caller supplies the three arrays as destinations. Nothing here allocates them or compares
// their lengths with the mesh, and the pointers are passed on as they are.
void Mesh::GetBlendShapeFrameVertices(int32_t shapeIndex, int32_t frameIndex, XentraArrayRef<Vector3> deltaVertices,
                                      XentraArrayRef<Vector3> deltaNormals, XentraArrayRef<Vector3> deltaTangents)
{
    static InternalCall<void (*)(XentraObject*, int32_t, int32_t, XentraArray*, XentraArray*, XentraArray*)> s_Call(
        "VelmoEngine.Mesh::GetBlendShapeFrameVertices(System.Int32,System.Int32,VelmoEngine.Vector3[],VelmoEngine.Vector3[],"
        "VelmoEngine.Vector3[])");
    s_Call(this, shapeIndex, frameIndex, deltaVertices.Get(), deltaNormals.Get(), deltaTangents.Get());
}

// Passes the array as a whole with no separate count, so every element takes part, including any
// left at its default.
void Mesh::CombineMeshesImpl(XentraArrayRef<CombineInstance> combine, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
{
    static InternalCall<void (*)(XentraObject*, XentraArray*, bool, bool, bool)> s_Call(
        "VelmoEngine.Mesh::CombineMeshesImpl(VelmoEngine.CombineInstance[],System.Boolean,System.Boolean,System.Boolean)");
    s_Call(this, combine.Get(), mergeSubMeshes, useMatrices, hasLightmapData);
}

Mesh* MeshFilter::get_sharedMesh()
{
    static InternalCall<Mesh* (*)(XentraObject*)> s_Call("VelmoEngine.MeshFilter::get_sharedMesh()");
    return s_Call(this);
}

void MeshFilter::set_sharedMesh(Mesh* value)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.MeshFilter::set_sharedMesh(VelmoEngine.Mesh)");
    s_Call(this, value);
}

// A different engine function from get_sharedMesh, so the two should not be swapped for each
// other. Neither result is kept on this side.
Mesh* MeshFilter::get_mesh()
{
    static InternalCall<Mesh* (*)(XentraObject*)> s_Call("VelmoEngine.MeshFilter::get_mesh()");
    return s_Call(this);
}

void MeshFilter::set_mesh(Mesh* value)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.MeshFilter::set_mesh(VelmoEngine.Mesh)");
    s_Call(this, value);
}

// Builds the runtime's view of these types. The names, signatures and field layout given here are
// what managed code binds to, so a renamed C++ member must keep its registered name.
void RegisterMeshClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    const uint16_t priv = kXentraMethodPrivate;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    XentraClassBuilder<MeshTopology>(image, ns, "MeshTopology")
        .Value("Triangles", MeshTopology::Triangles)
        .Value("Quads", MeshTopology::Quads)
        .Value("Lines", MeshTopology::Lines)
        .Value("LineStrip", MeshTopology::LineStrip)
        .Value("Points", MeshTopology::Points);
    // Creates only the class itself. Its pointer is needed by the two nested enums, and its
    // methods are added last, once the enums and structs that their signatures use are registered.
    // If creation fails, the rest is skipped, though MeshTopology is already registered.
    XentraClass* mesh = XentraClassBuilder<Mesh, Object>(image, ns, "Mesh", sealed);
    if (!mesh)
        return;
    const uint16_t hidden = kXentraFieldPrivate;
    // The fields are registered as private but must all be present, since the runtime and the
    // engine handle these structs as raw data in arrays. Equals and GetHashCode are marked virtual
    // so that they override those of the base object.
    XentraClassBuilder<BoneWeight>(image, ns, "BoneWeight")
        .Field("m_Weight0", &BoneWeight::m_Weight0, hidden)
        .Field("m_Weight1", &BoneWeight::m_Weight1, hidden)
        .Field("m_Weight2", &BoneWeight::m_Weight2, hidden)
        .Field("m_Weight3", &BoneWeight::m_Weight3, hidden)
        .Field("m_BoneIndex0", &BoneWeight::m_BoneIndex0, hidden)
        .Field("m_BoneIndex1", &BoneWeight::m_BoneIndex1, hidden)
        .Field("m_BoneIndex2", &BoneWeight::m_BoneIndex2, hidden)
        .Field("m_BoneIndex3", &BoneWeight::m_BoneIndex3, hidden)
        .Method("get_weight0", &BoneWeight::get_weight0)
        .Method("get_weight1", &BoneWeight::get_weight1)
        .Method("get_weight2", &BoneWeight::get_weight2)
        .Method("get_weight3", &BoneWeight::get_weight3)
        .Method("get_boneIndex0", &BoneWeight::get_boneIndex0)
        .Method("get_boneIndex1", &BoneWeight::get_boneIndex1)
        .Method("get_boneIndex2", &BoneWeight::get_boneIndex2)
        .Method("get_boneIndex3", &BoneWeight::get_boneIndex3)
        .Method("Equals", &BoneWeight::Equals, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetHashCode", &BoneWeight::GetHashCode, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<CombineInstance>(image, ns, "CombineInstance")
        .Field("m_MeshInstanceID", &CombineInstance::m_MeshInstanceID, hidden)
        .Field("m_SubMeshIndex", &CombineInstance::m_SubMeshIndex, hidden)
        .Field("m_Transform", &CombineInstance::m_Transform, hidden)
        .Field("m_LightmapScaleOffset", &CombineInstance::m_LightmapScaleOffset, hidden)
        .Field("m_RealtimeLightmapScaleOffset", &CombineInstance::m_RealtimeLightmapScaleOffset, hidden)
        .Method("set_mesh", &CombineInstance::set_mesh)
        .Method("set_subMeshIndex", &CombineInstance::set_subMeshIndex)
        .Method("set_transform", &CombineInstance::set_transform);
    // Nested types carry an empty namespace and belong to Mesh through NestedIn. This gives the
    // "VelmoEngine.Mesh/InternalShaderChannel" form used in the internal call signatures above.
    XentraClassBuilder<Channel>(image, "", "InternalShaderChannel", 0)
        .NestedIn(mesh)
        .Value("Vertex", Channel::Vertex)
        .Value("Normal", Channel::Normal)
        .Value("Color", Channel::Color)
        .Value("TexCoord0", Channel::TexCoord0)
        .Value("TexCoord1", Channel::TexCoord1)
        .Value("TexCoord2", Channel::TexCoord2)
        .Value("TexCoord3", Channel::TexCoord3)
        .Value("Tangent", Channel::Tangent);
    XentraClassBuilder<Format>(image, "", "InternalVertexChannelType", 0).NestedIn(mesh).Value("Float", Format::Float).Value("Color", Format::Color);
    // Reopens the class created earlier and attaches its members. GetIndices and SetTriangles are
    // each registered twice under one managed name: the overloads have distinct C++ names,
    // GetIndicesBase and SetTrianglesFull, and the runtime tells them apart by their parameters.
    XentraClassBuilder<Mesh>(mesh)
        .Constructor(&Mesh::Ctor)
        .Method("Internal_Create", &Mesh::Internal_Create, priv)
        .Method("get_canAccess", &Mesh::get_canAccess, priv)
        .Method("get_subMeshCount", &Mesh::get_subMeshCount)
        .Method("get_bounds", &Mesh::get_bounds)
        .Method("HasChannel", &Mesh::HasChannel, priv)
        .Method("GetAllocArrayFromChannelImpl", &Mesh::GetAllocArrayFromChannelImpl, priv)
        .Method("SetArrayForChannelImpl", &Mesh::SetArrayForChannelImpl, priv)
        .Method("PrintErrorCantAccessChannel", &Mesh::PrintErrorCantAccessChannel, priv)
        .Method("GetTrianglesImpl", &Mesh::GetTrianglesImpl, priv)
        .Method("GetIndicesImpl", &Mesh::GetIndicesImpl, priv)
        .Method("SetIndicesImpl", &Mesh::SetIndicesImpl, priv)
        .Method("ClearImpl", &Mesh::ClearImpl, priv)
        .Method("RecalculateBoundsImpl", &Mesh::RecalculateBoundsImpl, priv)
        .Method("RecalculateNormalsImpl", &Mesh::RecalculateNormalsImpl, priv)
        .Method("MarkDynamicImpl", &Mesh::MarkDynamicImpl, priv)
        .Method("get_boneWeights", &Mesh::get_boneWeights)
        .Method("set_boneWeights", &Mesh::set_boneWeights)
        .Method("get_bindposes", &Mesh::get_bindposes)
        .Method("set_bindposes", &Mesh::set_bindposes)
        .Method("GetBlendShapeFrameVertices", &Mesh::GetBlendShapeFrameVertices)
        .Method("CombineMeshesImpl", &Mesh::CombineMeshesImpl, priv)
        .Method("CombineMeshes", &Mesh::CombineMeshes)
        .Method("DefaultDimensionForChannel", &Mesh::DefaultDimensionForChannel, priv)
        .Method("GetUVChannel", &Mesh::GetUVChannel, priv)
        .Method("SafeLength", &Mesh::SafeLength, priv)
        .Method("get_vertices", &Mesh::get_vertices)
        .Method("set_vertices", &Mesh::set_vertices)
        .Method("SetVertices", &Mesh::SetVertices)
        .Method("get_normals", &Mesh::get_normals)
        .Method("set_normals", &Mesh::set_normals)
        .Method("SetNormals", &Mesh::SetNormals)
        .Method("get_tangents", &Mesh::get_tangents)
        .Method("set_tangents", &Mesh::set_tangents)
        .Method("SetTangents", &Mesh::SetTangents)
        .Method("get_uv", &Mesh::get_uv)
        .Method("set_uv", &Mesh::set_uv)
        .Method("get_uv2", &Mesh::get_uv2)
        .Method("get_uv3", &Mesh::get_uv3)
        .Method("get_uv4", &Mesh::get_uv4)
        .Method("SetUVs", &Mesh::SetUVs)
        .Method("get_colors", &Mesh::get_colors)
        .Method("set_colors", &Mesh::set_colors)
        .Method("get_colors32", &Mesh::get_colors32)
        .Method("set_colors32", &Mesh::set_colors32)
        .Method("SetColors", &Mesh::SetColors)
        .Method("get_triangles", &Mesh::get_triangles)
        .Method("set_triangles", &Mesh::set_triangles)
        .Method("GetIndices", &Mesh::GetIndices)
        .Method("GetIndices", &Mesh::GetIndicesBase)
        .Method("SetTriangles", &Mesh::SetTriangles)
        .Method("SetTriangles", &Mesh::SetTrianglesFull)
        .Method("CheckCanAccessSubmesh", &Mesh::CheckCanAccessSubmesh, priv)
        .Method("PrintErrorCantAccessIndices", &Mesh::PrintErrorCantAccessIndices, priv)
        .Method("Clear", &Mesh::Clear)
        .Method("RecalculateBounds", &Mesh::RecalculateBounds)
        .Method("RecalculateNormals", &Mesh::RecalculateNormals)
        .Method("MarkDynamic", &Mesh::MarkDynamic);
    XentraClassBuilder<MeshFilter, Component>(image, ns, "MeshFilter", sealed)
        .Method("get_sharedMesh", &MeshFilter::get_sharedMesh)
        .Method("set_sharedMesh", &MeshFilter::set_sharedMesh)
        .Method("get_mesh", &MeshFilter::get_mesh)
        .Method("set_mesh", &MeshFilter::set_mesh);
}
} // namespace VelmoEngine
