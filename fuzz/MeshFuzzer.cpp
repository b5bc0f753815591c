// A stored mesh read as the engine reads one: the bytes are a Mesh object's
// data (full or compressed form, skinned, with blend shapes), read through
// the mesh's own transfer with its checks after the load; then everything
// the rest of the engine asks of a loaded mesh runs on it: triangles and
// channel reads, skin weights, blend-shape application and extraction,
// combining it with itself, and writing it again.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "fuzz/FuzzSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"

namespace
{
// Kept between inputs and flipped after each combine, so successive meshes that get that far take
// turns with the two modes.
bool s_Merge = true;

// Makes both the mesh that is read and the target of the combine; the caller destroys it.
Mesh* NewMesh()
{
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Expects a mesh that has been read and woken. The plain reads come first, then blend shapes, the
// combine and the write.
void Exercise(Mesh& mesh)
{
    // A mesh of more than 1,048,576 vertices skips everything below, the combine and the write
    // included. At the limit the UV buffer alone takes 16 MB.
    const uint32_t count = mesh.GetVertexCount();
    // Every read below sizes its output from the vertex count.
    if (count > (1u << 20))
        return;
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        triangles.clear();
        mesh.GetTriangles(triangles, s, true);
        triangles.clear();
        mesh.GetIndices(triangles, s, false);
    }
    std::vector<Vector3f> v3(count), n3(count), t3(count);
    std::vector<Vector4f> v4(count);
    std::vector<ColorRGBA32> colors(count);
    // Four floats a vertex, matching the 4 passed to ExtractUVs; 3 vertices need 12. The four sets
    // share the buffer in turn.
    std::vector<float> uv(count * 4);
    mesh.ExtractVertices(v3.data());
    mesh.ExtractNormals(n3.data());
    mesh.ExtractTangents(v4.data());
    mesh.ExtractColors32(colors.data());
    for (int set = 0; set < 4; ++set)
        mesh.ExtractUVs(set, uv.data(), 4);
    for (int bones : {1, 2, 4})
        mesh.GetSkinWeights(bones);

    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    // At most eight frames of a channel are extracted, which bounds the work when the stored frame
    // count is huge. Each buffer goes with its capacity, count.
    for (int c = 0; c < (int)shapes.channels.size(); ++c)
        for (int f = 0; f < shapes.channels[c].frameCount && f < 8; ++f)
            GetBlendShapeFrameVertices(mesh, c, f, v3.data(), count, n3.data(), count, t3.data(), count);
    const VertexData& data = mesh.GetVertexData();
    // ApplyBlendShapes gets stream 0 as raw bytes, so this requires each vertex there to begin
    // with a position of at least three floats. Other layouts skip the step.
    if (data.HasChannel(kShaderChannelVertex) && data.GetStream(0).stride != 0 && data.GetDataPtr() != nullptr &&
        data.GetChannel(kShaderChannelVertex).stream == 0 && data.GetChannel(kShaderChannelVertex).offset == 0 &&
        data.GetChannel(kShaderChannelVertex).format == kVertexFormatFloat &&
        data.GetChannel(kShaderChannelVertex).dimension >= 3)
    {
        // Weights cycle through 0, 25, 50, 75 and 100, so channel 7 gets 50 and channel 5 starts
        // again at 0.
        std::vector<float> weights(shapes.channels.size(), 0.0f);
        for (size_t c = 0; c < weights.size(); ++c)
            weights[c] = 25.0f * (float)(c % 5);
        BlendShapeSkinInput input;
        input.sourceVertices = data.GetStreamData(0);
        input.vertexCount = count;
        input.stride = data.GetStream(0).stride;
        input.weights = weights.data();
        input.weightCount = (int)weights.size();
        input.shapes = &shapes;
        std::vector<uint8_t> out((size_t)count * input.stride);
        // The source must hold as many bytes as the output. With 4 vertices of stride 32 and a
        // stream offset of 64, the vertex data needs at least 64 + 128 = 192 bytes.
        if ((size_t)data.GetStream(0).offset + out.size() <= data.GetDataSize())
            ApplyBlendShapes(input, out.data());
    }

    CombineInstances instances(kMemTempAlloc);
    // Up to two submeshes of the same mesh become instances; a mesh without any still goes to
    // CombineMeshes, with an empty list.
    for (int s = 0; s < mesh.GetSubMeshCount() && s < 2; ++s)
    {
        CombineInstance instance;
        instance.mesh = &mesh;
        instance.subMeshIndex = s;
        instance.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
        instances.push_back(instance);
    }
    // The target is a separate mesh, because the instances point at the source while it is
    // combined.
    Mesh* combined = NewMesh();
    CombineMeshes(instances, *combined, s_Merge, true);
    s_Merge = !s_Merge;
    DestroyObject(combined);

    // The bytes are dropped afterwards; the point is that a mesh built from damaged data can go
    // through a whole write.
    dynamic_array<UInt8> written(kMemTempAlloc);
    MemoryCacheWriter cacher(written);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    mesh.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    Mesh::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    return 0;
}

// There is no minimum size: an empty input is read as an empty range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    dynamic_array<UInt8> input(kMemTempAlloc);
    // The reader works on this copy, as the fuzzer's own buffer must not be changed.
    input.assign(bytes, bytes + size);
    Mesh* mesh = NewMesh();
    {
        // The inner block ends the reader and its cacher before the mesh is woken, while input
        // outlives both.
        MemoryCacheReader cacher(input);
        BinaryStreamReader reader;
        reader.GetCachedReader().InitRead(cacher, 0, input.size());
        mesh->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    mesh->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Exercise(*mesh);
    DestroyObject(mesh);
    return 0;
}
