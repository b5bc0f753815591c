/*
 * Starts and stops the object model around each test, builds meshes from plain arrays and moves
 * them to and from bytes in memory. MakeMesh fills the buffers directly on top of NewMesh, so a
 * test controls exactly what the mesh holds. WriteMesh and ReadMesh are counterparts and need
 * matching flags to agree on the stored form.
 */
#include "tests/Mesh/MeshTestSupport.h"

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "tests/Support/TestObjects.h"

// The order matters: classes are registered before type indices are assigned, and the init
// callbacks come last, when the registry is complete. Log capture begins before registration, so
// messages from it are caught too.
void MeshTest::SetUp()
{
    ExecuteInitializations();
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    RegisterGameObjectClasses();
    Mesh::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
}

void MeshTest::TearDown()
{
    // Objects go first, while their classes are still set up; the rest undoes SetUp from its end
    // to its start. Tests therefore never delete the meshes they get from NewMesh or MakeMesh.
    DestroyAllObjects();
    GetTypeRegistry().CallCleanupCallbacks();
    LogCapture::End();
    ExecuteCleanup();
}

Mesh* MeshTest::NewMesh(const char* name)
{
    // The cast relies on the type passed to Produce being Mesh itself.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName(name);
    return mesh;
}

Mesh* MeshTest::MakeMesh(const std::vector<float>& positions,
                         const std::vector<std::pair<int, std::vector<uint32_t>>>& subMeshes, int indexFormat)
{
    Mesh* mesh = NewMesh();
    // Integer division drops an incomplete last vertex: 12 floats give 4 vertices, 7 give 2.
    const uint32_t count = (uint32_t)(positions.size() / 3);
    mesh->ResizeVertices(count, 1u << kShaderChannelVertex);
    uint32_t stride = 0;
    uint8_t* out = mesh->GetWritableVertexData().GetChannelData(kShaderChannelVertex, 0, stride);
    // GetChannelData has set the stride, so the loop stays right if positions are not packed at 12
    // bytes.
    for (uint32_t v = 0; v < count; ++v)
        memcpy(out + v * stride, &positions[v * 3], 12);
    MeshSharedData& shared = mesh->GetWritableSharedData();
    shared.m_IndexFormat = indexFormat;
    shared.m_SubMeshes.clear();
    const uint32_t size = indexFormat == kIndexFormat32 ? 4 : 2;
    for (const auto& entry : subMeshes)
    {
        SubMesh sub;
        sub.topology = entry.first;
        // The start is a byte position, not an index number: with 16-bit indices, a submesh of
        // three followed by another gives starts of 0 and 6.
        sub.firstByte = (uint32_t)shared.m_IndexBuffer.size();
        sub.indexCount = (uint32_t)entry.second.size();
        for (uint32_t index : entry.second)
        {
            const size_t at = shared.m_IndexBuffer.size();
            shared.m_IndexBuffer.resize_uninitialized(at + size);
            if (size == 4)
                memcpy(shared.m_IndexBuffer.data() + at, &index, 4);
            else
            {
                // Narrowing first makes the two copied bytes the low half on any byte order. An
                // index above 65535 would wrap, so such meshes need kIndexFormat32.
                const uint16_t small = (uint16_t)index;
                memcpy(shared.m_IndexBuffer.data() + at, &small, 2);
            }
        }
        // Each submesh claims all vertices of the mesh, whichever ones its indices use.
        sub.vertexCount = count;
        shared.m_SubMeshes.push_back(sub);
    }
    // The buffers were written directly, so the mesh is told of the change once the last index is
    // in.
    mesh->SetChannelsDirty(1, true);
    return mesh;
}

dynamic_array<UInt8> WriteMesh(Mesh& mesh, TransferInstructionFlags flags)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(flags);
    writer.GetCachedWriter().InitWrite(cacher);
    mesh.VirtualRedirectTransfer(writer);
    // Completing the write has to come before the return, as callers take the array's size for the
    // length of the stored mesh.
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

// Reads over whatever the mesh already holds; the whole array is given as the range.
void ReadMesh(const dynamic_array<UInt8>& bytes, Mesh& mesh, TransferInstructionFlags flags)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(flags);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    mesh.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}
