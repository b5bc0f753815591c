// Mesh operations at sizes a scene meets: a 10000-vertex mesh with
// positions, normals and two texture coordinates compressed and
// decompressed at each level, a converting read of its coordinates, 64
// instances of a 1000-vertex mesh combined with matrices, and four
// blend-shape channels moving a tenth of the vertices applied at once.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Times mesh compression, decompression, a widening coordinate read, combining and blend shapes,
// each on input built before the timed loop. The first four get their meshes from MakeGrid, which
// calls StartOnce because Mesh must be registered and have its type index before Object::Produce
// is asked for one. The static flag lets any benchmark come first, or be entered several times by
// the library, while engine start-up runs once in the process. The blend-shape benchmark works on
// plain float arrays and needs no mesh. Each benchmark destroys the meshes it made.
void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteInitializations();
    Mesh::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
}

// A grid of vertices on a wavy surface, two triangles per cell.
Mesh* MakeGrid(int side)
{
    StartOnce();
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const uint32_t count = (uint32_t)(side * side);
    std::vector<Vector3f> positions(count), normals(count);
    std::vector<float> uv(count * 2);
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
        {
            const int i = z * side + x;
            positions[i] = Vector3f((float)x, std::sin(x * 0.3f) * std::cos(z * 0.2f), (float)z);
            // Dividing by l gives a unit normal, since (y * y + 1) / (l * l) is 1. The lean
            // follows the height y, not the slope of the surface.
            const float l = std::sqrt(1.0f + positions[i].y * positions[i].y);
            normals[i] = Vector3f(-positions[i].y / l, 1.0f / l, 0);
            // Coordinates start at 0 and stop short of 1: with side 100 the last column gets 0.99.
            uv[i * 2] = (float)x / side;
            uv[i * 2 + 1] = (float)z / side;
        }
    // 16-bit indices reach 65536 vertices, the last being 65535, so only a larger count needs 32
    // bits. The 100 x 100 grid has 10000 and stays at 16.
    mesh->SetIndexFormat(count > 65536 ? kIndexFormat32 : kIndexFormat16);
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(normals.data(), count);
    mesh->SetUVs(0, uv.data(), 2, count);
    mesh->SetUVs(1, uv.data(), 2, count);
    std::vector<uint32_t> triangles;
    // Both loops stop one short because a cell also uses the next row and column. Side 100 gives
    // 99 * 99 cells and 58806 indices; side 2 gives a single cell.
    for (int z = 0; z + 1 < side; ++z)
        for (int x = 0; x + 1 < side; ++x)
        {
            // Corners a and b lie on row z, c and d on the row after it. For the first cell with
            // side 100 they are 0, 1, 100 and 101, giving triangles (0, 100, 1) and (1, 100, 101),
            // which wind the same way and share the edge from b to c.
            const uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    mesh->SetIndices(triangles.data(), (uint32_t)triangles.size(), 0, kMeshTopologyTriangles, 0, 0);
    return mesh;
}

void BM_CompressMesh(benchmark::State& state)
{
    Mesh* mesh = MakeGrid(100);
    MeshCompressionSettings settings;
    GetMeshCompressionSettings((int)state.range(0), settings);
    for (auto _ : state)
    {
        // A new object in each pass means no compressed data is carried over from the last one.
        // Its construction and destruction are part of the measured time.
        CompressedMesh compressed;
        compressed.Compress(*mesh, settings);
        benchmark::DoNotOptimize(compressed.m_Vertices.m_Data.data());
    }
    state.SetItemsProcessed(state.iterations() * mesh->GetVertexCount());
    DestroyObject(mesh);
}
BENCHMARK(BM_CompressMesh)->Arg(1)->Arg(2)->Arg(3);

void BM_DecompressMesh(benchmark::State& state)
{
    Mesh* mesh = MakeGrid(100);
    MeshCompressionSettings settings;
    GetMeshCompressionSettings((int)state.range(0), settings);
    CompressedMesh compressed;
    compressed.Compress(*mesh, settings);
    // Decoding goes into a second mesh, so the source keeps the vertex count that the item total
    // reads after the loop.
    Mesh* target = MakeGrid(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(compressed.Decompress(*target));
    state.SetItemsProcessed(state.iterations() * mesh->GetVertexCount());
    DestroyObject(target);
    DestroyObject(mesh);
}
BENCHMARK(BM_DecompressMesh)->Arg(1)->Arg(2)->Arg(3);

// Two stored components read as four: the converting path.
void BM_ExtractUVsWidened(benchmark::State& state)
{
    Mesh* mesh = MakeGrid(100);
    // Room for four floats a vertex, 40000 in all. The factor must match the component count
    // passed to ExtractUVs.
    std::vector<float> out(mesh->GetVertexCount() * 4);
    for (auto _ : state)
    {
        mesh->ExtractUVs(1, out.data(), 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * mesh->GetVertexCount());
    DestroyObject(mesh);
}
BENCHMARK(BM_ExtractUVsWidened);

void BM_CombineMeshes(benchmark::State& state)
{
    // A side of 32 gives 1024 vertices, so the 64 instances add up to 65536.
    Mesh* mesh = MakeGrid(32);
    Mesh* output = MakeGrid(2);
    CombineInstances instances(kMemTempAlloc);
    for (int i = 0; i < 64; ++i)
    {
        CombineInstance instance;
        instance.mesh = mesh;
        // Instances sit one unit apart along x, and their y scale cycles through 1, 2 and 3.
        // Instance 5 is at x = 5 with y scale 3, so many of the matrices scale unevenly.
        instance.transform.SetTRS(Vector3f((float)i, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1 + (i % 3), 1));
        instances.push_back(instance);
    }
    for (auto _ : state)
        CombineMeshes(instances, *output, true, true);
    state.SetItemsProcessed(state.iterations() * 64 * mesh->GetVertexCount());
    // The instances hold plain pointers to mesh, so both meshes are destroyed only after the last
    // combine.
    DestroyObject(output);
    DestroyObject(mesh);
}
BENCHMARK(BM_CombineMeshes);

void BM_ApplyBlendShapes(benchmark::State& state)
{
    const uint32_t count = 10000;
    // Six floats a vertex, position then normal, which is the 24-byte stride and the normal offset
    // of 12 given to the input below.
    std::vector<float> source(count * 6, 0.0f), out(count * 6);
    BlendShapeData data;
    for (int c = 0; c < 4; ++c)
    {
        MeshBlendShape frame;
        // The start is taken before this channel's entries are appended, and the count is the
        // growth afterwards. Channel 2 starts at 2000 and gets 1000 entries.
        frame.firstVertex = (uint32_t)data.vertices.size();
        frame.hasNormals = true;
        // Channel c moves vertices c, c + 10, c + 20 and so on. The four channels never touch the
        // same vertex, and together they move 4000 of the 10000.
        for (uint32_t v = c; v < count; v += 10)
        {
            BlendShapeVertex entry;
            entry.index = v;
            entry.vertex = Vector3f(0, 0.1f, 0);
            entry.normal = Vector3f(0.01f, 0, 0);
            data.vertices.push_back(entry);
        }
        frame.vertexCount = (uint32_t)data.vertices.size() - frame.firstVertex;
        data.shapes.push_back(frame);
        data.fullWeights.push_back(100.0f);
        MeshBlendShapeChannel channel;
        // With one frame in each channel, the frame index equals the channel number.
        channel.frameIndex = c;
        channel.frameCount = 1;
        data.channels.push_back(channel);
    }
    const float weights[4] = {25, 50, 75, 100};
    BlendShapeSkinInput input;
    // The input keeps raw pointers to source, weights and data, which must all stay alive and
    // unmoved until the timed loop ends.
    input.sourceVertices = source.data();
    input.vertexCount = count;
    input.stride = 24;
    input.normalOffset = 12;
    input.hasNormals = true;
    input.weights = weights;
    input.weightCount = 4;
    input.shapes = &data;
    for (auto _ : state)
    {
        ApplyBlendShapes(input, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ApplyBlendShapes);
} // namespace
VELMO_BENCH_MAIN();
