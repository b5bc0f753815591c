// The batch build of a canvas of 1,000 elements (four textures, half of the
// elements overlapping a neighbour): the depth pass, the sort, the batches
// and the geometry write through the jobs, beside a plain loop that writes
// the same transformed, coloured vertices and rebased indices, and beside a
// plain loop doing the whole build's required work on one thread (depth
// grid, sort, draw-call rules, the canvas vertex format read from each
// element's own mesh), in the same run. Counters: draw calls and batches of
// the build; for a frame with nothing dirty, heap allocations, buffer
// records made and new sheets.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGeometryJobs.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasUpdate.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "tests/GfxDevice/TestGfxDevice.h"

using namespace UI;

// Every heap allocation of the process is counted (glibc underneath).
extern "C" void* __libc_malloc(size_t);
// BM_CanvasFrameNothingDirty takes the difference of two readings, so what start-up and earlier
// benchmarks allocated does not enter its result.
static long s_Mallocs = 0;
// A definition of malloc in the program takes the place of the C library's, so calls made through
// that name land here. It must forward to __libc_malloc, since calling malloc would recurse
// without end, and nothing that allocates may be added to its body for the same reason.
extern "C" void* malloc(size_t size)
{
    ++s_Mallocs;
    return __libc_malloc(size);
}

namespace
{
// At 40 per row this makes 25 rows, and at four vertices each 4,000 vertices, well within the
// reach of 16-bit indices.
const int kElements = 1000;

// Buffers the jobs write into: CPU memory per buffer.
class WritableDevice : public TestGfxDevice
{
public:
    // A buffer seen for the first time gets an empty vector from the map, which then grows to the
    // end of the requested range: offset 100 and size 50 need 150 bytes. Growing may move the
    // bytes, so a pointer from an earlier call for the same buffer holds only until a larger range
    // is asked for.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& memory = memories[buffer];
        if (memory.size() < offset + size)
            memory.resize(offset + size);
        return memory.data() + offset;
    }
    // The map is keyed by address, so the entry has to go with the buffer. Otherwise a later
    // buffer created at the same address would inherit the old bytes and size.
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        memories.erase(buffer);
        TestGfxDevice::DeleteBuffer(buffer);
    }
    std::map<GfxBuffer*, std::vector<uint8_t>> memories;
};

// Doubles as the mark that start-up has run: StartOnce returns at once when it is set.
Canvas* s_Canvas = nullptr;
// Entry i of this and of s_Textures belongs to element i in creation order, which the plain build
// relies on when it pairs a mesh with its texture key.
std::vector<Mesh*> s_Meshes;
std::vector<int32_t> s_Textures;
int32_t s_Material = 0;

// Makes a 20 by 20 quad with its lowest corner at (x, y), already placed in the canvas's plane, so
// its position lives in the vertices and not in a transform. The bounds are recalculated last,
// from the final vertices, because the plain build takes each element's rectangle from them.
Mesh* Quad(float x, float y)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    const Vector3f p[4] = {Vector3f(x, y, 0), Vector3f(x, y + 20, 0), Vector3f(x + 20, y + 20, 0), Vector3f(x + 20, y, 0)};
    const ColorRGBA32 c[4] = {ColorRGBA32(255, 128, 0, 255), ColorRGBA32(255, 128, 0, 255), ColorRGBA32(255, 128, 0, 255),
                              ColorRGBA32(255, 128, 0, 255)};
    const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    mesh->SetVertices(p, 4);
    mesh->SetColors32(c, 4);
    mesh->SetUVs(0, uv, 2, 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit, 0);
    mesh->RecalculateBounds();
    return mesh;
}

// Each benchmark calls this before touching the canvas, so any of them can run alone or first. The
// order matters: the graphics device is set before objects are created, and the classes are
// registered before type indices are assigned and the message handler is initialised.
void StartOnce()
{
    if (s_Canvas)
        return;
    ExecuteInitializations();
    InitializeJobSystem();
    // One device serves as both the current and the real one. It stays alive for the whole run, as
    // the shared canvas does.
    WritableDevice* device = new WritableDevice();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    Mesh::RegisterClass();
    RegisterTextureClasses();
    RegisterUIClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();

    GameObject* root = CreateGameObjectWithComponents("Canvas", {"RectTransform"});
    s_Canvas = static_cast<Canvas*>(AddComponents(*root, TypeOf<Canvas>(), nullptr));
    Material* material = Material::CreateMaterial(nullptr, 0);
    Texture2D* textures[4];
    for (Texture2D*& t : textures)
    {
        t = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        t->InitTexture(4, 4, 4, 0, 1, 1, 0);
    }
    for (int i = 0; i < kElements; ++i)
    {
        GameObject* go = CreateGameObjectWithComponents("E", {"RectTransform", "CanvasRenderer"});
        static_cast<Transform*>(go->QueryTransform())->SetParent(static_cast<Transform*>(root->QueryTransform()), 0);
        CanvasRenderer* r = go->QueryComponent<CanvasRenderer>();
        // Rows of 40; every other element overlaps the one before it.
        const float x = (i % 40) * 25.0f - (i % 2) * 10.0f, y = (i / 40) * 25.0f;
        // Element 0 spans x 0 to 20 and element 1 spans 15 to 35, so they overlap by 5, while
        // element 2 starts at 50 and is clear of both. Rows are 25 apart and quads 20 high, so
        // rows never touch.
        s_Meshes.push_back(Quad(x, y));
        r->SetMesh(s_Meshes.back());
        r->SetMaterialCount(1);
        r->SetMaterial(material, 0);
        // Textures change every seven elements while overlaps come in pairs, so some pairs
        // straddle a change: element 7 uses texture 1 and lies over element 6 with texture 0.
        // Those pairs force a second depth; a pair such as 0 and 1 shares a texture and does not.
        r->SetTexture(textures[(i / 7) % 4]);
        s_Textures.push_back(static_cast<int32_t>(textures[(i / 7) % 4]->GetTextureID().m_ID));
    }
    s_Material = material->GetInstanceID();
    // One complete build is done here, outside any timed loop, so the benchmarks start from a
    // canvas that has been built before.
    UpdateCanvas(*s_Canvas, false);
    WaitForCanvasBatchData(s_Canvas->GetBatchData());
}

void BM_CanvasBatchBuild(benchmark::State& state)
{
    StartOnce();
    for (auto _ : state)
    {
        // Requested again on every pass, so that each iteration asks for a rebatch and does not
        // time the idle frame measured by the next benchmark.
        s_Canvas->GetRenderData().flags |= kCanvasRebatch;
        UpdateCanvas(*s_Canvas, false);
        // Waiting inside the loop puts the jobs' work into the measured time, and the counters
        // below then read finished batch data.
        WaitForCanvasBatchData(s_Canvas->GetBatchData());
    }
    state.counters["draw_calls"] = s_Canvas->GetBatchData().usedDrawCalls;
    state.counters["batches"] = static_cast<double>(s_Canvas->GetBatchData().batches.size());
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_CanvasBatchBuild)->Unit(benchmark::kMicrosecond);

void BM_CanvasFrameNothingDirty(benchmark::State& state)
{
    StartOnce();
    // This uncounted update takes up any rebatch still pending, so the frame counted below starts
    // with nothing dirty.
    UpdateCanvas(*s_Canvas, false);
    WaitForCanvasBatchData(s_Canvas->GetBatchData());
    // The sheet pointers are gathered before the malloc count is read, because filling this vector
    // allocates too.
    std::vector<ShaderPropertySheet*> sheets;
    for (const CanvasDrawCall& call : s_Canvas->GetBatchData().drawCalls)
        sheets.push_back(call.properties);
    const long mallocs = s_Mallocs;
    const int buffers = GetCanvasBufferCreationCount();
    UpdateCanvas(*s_Canvas, false);
    WaitForCanvasBatchData(s_Canvas->GetBatchData());
    state.counters["heap_allocations"] = static_cast<double>(s_Mallocs - mallocs);
    state.counters["buffer_reallocations"] = GetCanvasBufferCreationCount() - buffers;
    int fresh = 0;
    const dynamic_array<CanvasDrawCall>& calls = s_Canvas->GetBatchData().drawCalls;
    // A draw call counts as having a new sheet when its pointer differs from the one at the same
    // position before the frame, or when there was no such position. If the frame ends with fewer
    // calls, the missing ones add nothing.
    for (size_t i = 0; i < calls.size(); ++i)
        fresh += i >= sheets.size() || calls[i].properties != sheets[i];
    state.counters["new_sheets"] = fresh;
    // The counters above come from one single frame; this loop adds only the timing.
    for (auto _ : state)
    {
        UpdateCanvas(*s_Canvas, false);
        WaitForCanvasBatchData(s_Canvas->GetBatchData());
    }
}
BENCHMARK(BM_CanvasFrameNothingDirty)->Unit(benchmark::kMicrosecond);

// The same output written plainly: each element's four vertices
// transformed, coloured and stored (24 bytes), its six indices rebased.
void BM_PlainGeometryLoop(benchmark::State& state)
{
    StartOnce();
    std::vector<uint8_t> vertices(static_cast<size_t>(kElements) * 4 * 24);
    std::vector<uint16_t> indices(static_cast<size_t>(kElements) * 6);
    // Multiplying by identity leaves the points where they are but keeps a matrix transform for
    // each vertex in the loop.
    const Matrix4x4f m(Matrix4x4f::kIdentity);
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    for (auto _ : state)
    {
        uint8_t* w = vertices.data();
        for (int i = 0; i < kElements; ++i)
        {
            // The same layout formula as in StartOnce; the two must change together or the loops
            // no longer write the same geometry.
            const float x = (i % 40) * 25.0f - (i % 2) * 10.0f, y = (i / 40) * 25.0f;
            const Vector3f p[4] = {Vector3f(x, y, 0), Vector3f(x, y + 20, 0), Vector3f(x + 20, y + 20, 0), Vector3f(x + 20, y, 0)};
            const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
            for (int v = 0; v < 4; ++v)
            {
                const Vector3f q = m.MultiplyPoint3(p[v]);
                // Each vertex is 12 bytes of position, 4 of colour at offset 12 and 8 of texture
                // coordinates at offset 16.
                std::memcpy(w, &q, 12);
                const uint8_t colour[4] = {255, 128, 0, 255};
                std::memcpy(w + 12, colour, 4);
                std::memcpy(w + 16, uv + 2 * v, 8);
                w += 24;
            }
            // Element 2 gets 8, 9, 10, 10, 11, 8. The remainder by 16384 restarts the numbering
            // after 65,536 vertices, so the largest index is 16383 * 4 + 3 = 65535, which still
            // fits 16 bits.
            for (int k = 0; k < 6; ++k)
                indices[static_cast<size_t>(i) * 6 + k] = static_cast<uint16_t>(quad[k] + 4 * (i % 16384));
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PlainGeometryLoop)->Unit(benchmark::kMicrosecond);

// One element as the plain build reads it: its canvas rectangle, keys,
// matrix and colour, and its own mesh (whose channels are looked up at
// each build, as they may have changed).
struct PlainElement
{
    float xmin, ymin, xmax, ymax;
    int32_t material, texture;
    // Borrowed from s_Meshes; the element does not own it.
    const Mesh* mesh;
    uint32_t vertexCount, indexCount;
    Matrix4x4f matrix;
    float colour[4];
};

uint8_t PlainByte(float v)
{
    // Clamps to 0..1, then adds a half so that the cast rounds to nearest: 0.5 gives 127.5 + 0.5 =
    // 128.
    return static_cast<uint8_t>(static_cast<int>(std::max(0.0f, std::min(1.0f, v)) * 255.0f + 0.5f));
}

// The build's required work written plainly on one thread: each element's
// depth from the elements before it that overlap it in a grid of cells of
// the mean element size (one above the deepest when one of those cannot
// share its draw call), the sort by (depth, material, texture, position),
// draw calls split on a material or texture change or at 65,536 vertices,
// and each element's vertices read from its own mesh, transformed, their
// colours multiplied by the element's and written in the canvas's 24-byte
// format, its indices rebased.
void BM_PlainBatchBuildLoop(benchmark::State& state)
{
    StartOnce();
    std::vector<PlainElement> elements;
    // Starting from infinities lets the first element set both limits.
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY}, sizes = 0;
    for (int i = 0; i < kElements; ++i)
    {
        const Mesh& mesh = *s_Meshes[static_cast<size_t>(i)];
        PlainElement e;
        const AABB& box = mesh.GetLocalAABB();
        e.xmin = box.GetMin().x;
        e.ymin = box.GetMin().y;
        e.xmax = box.GetMax().x;
        e.ymax = box.GetMax().y;
        e.material = s_Material;
        e.texture = s_Textures[static_cast<size_t>(i)];
        e.mesh = &mesh;
        e.vertexCount = mesh.GetVertexCount();
        e.indexCount = mesh.GetTotalIndexCount();
        // With an identity matrix the mesh's local box is also the canvas rectangle. Matrix and
        // white colour change no output, but the loop still pays for applying them.
        e.matrix.SetIdentity();
        std::fill(e.colour, e.colour + 4, 1.0f);
        lo[0] = std::min(lo[0], e.xmin);
        lo[1] = std::min(lo[1], e.ymin);
        hi[0] = std::max(hi[0], e.xmax);
        hi[1] = std::max(hi[1], e.ymax);
        sizes += std::max(e.xmax - e.xmin, e.ymax - e.ymin);
        elements.push_back(e);
    }
    const float cell = sizes / kElements;
    // The extra column and row keep the far edge inside the grid. Here the cell is 20 and the
    // height 620, so the top edge falls in row 620 / 20 = 31, which needs 32 rows.
    const int columns = static_cast<int>(std::ceil((hi[0] - lo[0]) / cell)) + 1;
    const int rows = static_cast<int>(std::ceil((hi[1] - lo[1]) / cell)) + 1;
    std::vector<std::vector<int32_t>> grid(static_cast<size_t>(columns) * rows);
    std::vector<int32_t> depths(kElements);
    struct Key
    {
        uint64_t high, low;
    };
    std::vector<Key> keys(kElements);
    struct Call
    {
        // firstIndex is an offset in bytes, two per index, while the other three count indices or
        // vertices.
        uint32_t firstIndex, indexCount, baseVertex, vertexCount;
        int32_t texture;
    };
    std::vector<Call> calls;
    // Indexed by place in the sorted order, not by element number.
    std::vector<uint32_t> bases(kElements);
    std::vector<uint8_t> vertices(static_cast<size_t>(kElements) * 4 * 24);
    std::vector<uint16_t> indices(static_cast<size_t>(kElements) * 6);
    for (auto _ : state)
    {
        // Clearing keeps each cell's capacity, so later iterations reuse the memory of the first.
        for (std::vector<int32_t>& c : grid)
            c.clear();
        for (int i = 0; i < kElements; ++i)
        {
            const PlainElement& e = elements[static_cast<size_t>(i)];
            const int x0 = static_cast<int>((e.xmin - lo[0]) / cell), x1 = static_cast<int>((e.xmax - lo[0]) / cell);
            const int y0 = static_cast<int>((e.ymin - lo[1]) / cell), y1 = static_cast<int>((e.ymax - lo[1]) / cell);
            int32_t depth = 0;
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                {
                    // Stays at -1 while nothing in this cell overlaps the element, which then
                    // gives depth 0.
                    int32_t deepest = -1;
                    bool clash = false;
                    for (int32_t j : grid[static_cast<size_t>(y) * columns + x])
                    {
                        const PlainElement& o = elements[static_cast<size_t>(j)];
                        // The comparisons are strict, so rectangles that merely share an edge do
                        // not count as overlapping.
                        if (!(o.xmin < e.xmax && o.ymin < e.ymax && e.xmin < o.xmax && e.ymin < o.ymax))
                            continue;
                        const bool other = o.material != e.material || o.texture != e.texture;
                        // A deeper neighbour replaces the clash result and an equally deep one
                        // adds to it, so shallower clashes are forgotten. Over two neighbours at
                        // depth 2, the element stays at 2 if both match its material and texture
                        // and goes to 3 if either differs.
                        if (depths[static_cast<size_t>(j)] > deepest)
                        {
                            deepest = depths[static_cast<size_t>(j)];
                            clash = other;
                        }
                        else if (depths[static_cast<size_t>(j)] == deepest)
                            clash = clash || other;
                    }
                    depth = std::max(depth, deepest < 0 ? 0 : deepest + (clash ? 1 : 0));
                }
            // The element enters the grid after its own test, so it is compared with earlier
            // elements and never with itself.
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    grid[static_cast<size_t>(y) * columns + x].push_back(i);
            depths[static_cast<size_t>(i)] = depth;
            // Flipping the top bit of the material makes signed ids sort correctly as unsigned
            // numbers, negatives first. The element number in the lowest bits makes every key
            // unique, so the result is fully determined although std::sort is not stable.
            keys[static_cast<size_t>(i)] = Key{static_cast<uint64_t>(depth) << 32 | (static_cast<uint32_t>(e.material) ^ 0x80000000u),
                                               static_cast<uint64_t>(static_cast<uint32_t>(e.texture)) << 32 | static_cast<uint32_t>(i)};
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; });
        calls.clear();
        uint32_t V = 0, I = 0;
        for (int p = 0; p < kElements; ++p)
        {
            const PlainElement& e = elements[keys[static_cast<size_t>(p)].low & 0xFFFFFFFFu];
            if (calls.empty() || e.texture != calls.back().texture || e.material != s_Material ||
                V - calls.back().baseVertex + e.vertexCount >= 65536)
                calls.push_back(Call{2 * I, 0, V, 0, e.texture});
            bases[static_cast<size_t>(p)] = calls.back().baseVertex;
            V += e.vertexCount;
            I += e.indexCount;
            calls.back().vertexCount = V - calls.back().baseVertex;
            calls.back().indexCount = I - calls.back().firstIndex / 2;
        }
        uint8_t* w = vertices.data();
        uint32_t vertexPosition = 0, indexPosition = 0;
        // This second pass must walk the same order as the first, since its running positions are
        // set against the bases recorded there.
        for (int p = 0; p < kElements; ++p)
        {
            const PlainElement& e = elements[keys[static_cast<size_t>(p)].low & 0xFFFFFFFFu];
            const VertexData& data = e.mesh->GetVertexData();
            uint32_t positionStride, colourStride, uvStride;
            const uint8_t* positions = data.GetChannelData(kShaderChannelVertex, 0, positionStride);
            const uint8_t* colours = data.GetChannelData(kShaderChannelColor, 0, colourStride);
            const uint8_t* uvs = data.GetChannelData(kShaderChannelTexCoord0, 0, uvStride);
            // Reading 16-bit values is right because Quad stores its indices as kIndices16Bit; a
            // mesh with wider indices would be misread here.
            const uint16_t* source = reinterpret_cast<const uint16_t*>(e.mesh->GetIndexBuffer().data());
            for (uint32_t v = 0; v < e.vertexCount; ++v)
            {
                Vector3f position;
                // Copying bytes avoids assuming that the channel data is aligned for a Vector3f at
                // every stride.
                std::memcpy(&position, positions + v * positionStride, 12);
                const Vector3f q = e.matrix.MultiplyPoint3(position);
                std::memcpy(w, &q, 12);
                const uint8_t* c = colours + v * colourStride;
                for (int k = 0; k < 4; ++k)
                    w[12 + k] = PlainByte(c[k] / 255.0f * e.colour[k]);
                std::memcpy(w + 16, uvs + v * uvStride, 8);
                w += 24;
            }
            // Indices are relative to the draw call's first vertex: with a base of 400 and this
            // element's vertices starting at 408, source index 3 becomes 11.
            for (uint32_t k = 0; k < e.indexCount; ++k)
                indices[indexPosition + k] = static_cast<uint16_t>(source[k] + vertexPosition - bases[static_cast<size_t>(p)]);
            vertexPosition += e.vertexCount;
            indexPosition += e.indexCount;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(calls.data());
    }
    // calls is cleared at the start of each iteration's split, so this is the count of the last
    // build and not a sum.
    state.counters["draw_calls"] = static_cast<double>(calls.size());
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PlainBatchBuildLoop)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
