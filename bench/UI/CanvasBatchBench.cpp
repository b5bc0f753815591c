// The batch build of a canvas of 1,000 elements (four textures, half of the
// elements overlapping a neighbour): the depth pass, the sort, the batches
// and the geometry write through the jobs, beside a plain loop that writes
// the same transformed, coloured vertices and rebased indices, in the same
// run. Counters: draw calls and batches of the build; for a frame with
// nothing dirty, heap allocations, buffer records made and new sheets.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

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
static long s_Mallocs = 0;
extern "C" void* malloc(size_t size)
{
    ++s_Mallocs;
    return __libc_malloc(size);
}

namespace
{
const int kElements = 1000;

// Buffers the jobs write into: CPU memory per buffer.
class WritableDevice : public TestGfxDevice
{
public:
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& memory = memories[buffer];
        if (memory.size() < offset + size)
            memory.resize(offset + size);
        return memory.data() + offset;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        memories.erase(buffer);
        TestGfxDevice::DeleteBuffer(buffer);
    }
    std::map<GfxBuffer*, std::vector<uint8_t>> memories;
};

Canvas* s_Canvas = nullptr;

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

void StartOnce()
{
    if (s_Canvas)
        return;
    ExecuteInitializations();
    InitializeJobSystem();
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
        r->SetMesh(Quad(x, y));
        r->SetMaterialCount(1);
        r->SetMaterial(material, 0);
        r->SetTexture(textures[(i / 7) % 4]);
    }
    UpdateCanvas(*s_Canvas, false);
    WaitForCanvasBatchData(s_Canvas->GetBatchData());
}

void BM_CanvasBatchBuild(benchmark::State& state)
{
    StartOnce();
    for (auto _ : state)
    {
        s_Canvas->GetRenderData().flags |= kCanvasRebatch;
        UpdateCanvas(*s_Canvas, false);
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
    UpdateCanvas(*s_Canvas, false);
    WaitForCanvasBatchData(s_Canvas->GetBatchData());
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
    for (size_t i = 0; i < calls.size(); ++i)
        fresh += i >= sheets.size() || calls[i].properties != sheets[i];
    state.counters["new_sheets"] = fresh;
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
    const Matrix4x4f m(Matrix4x4f::kIdentity);
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    for (auto _ : state)
    {
        uint8_t* w = vertices.data();
        for (int i = 0; i < kElements; ++i)
        {
            const float x = (i % 40) * 25.0f - (i % 2) * 10.0f, y = (i / 40) * 25.0f;
            const Vector3f p[4] = {Vector3f(x, y, 0), Vector3f(x, y + 20, 0), Vector3f(x + 20, y + 20, 0), Vector3f(x + 20, y, 0)};
            const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
            for (int v = 0; v < 4; ++v)
            {
                const Vector3f q = m.MultiplyPoint3(p[v]);
                std::memcpy(w, &q, 12);
                const uint8_t colour[4] = {255, 128, 0, 255};
                std::memcpy(w + 12, colour, 4);
                std::memcpy(w + 16, uv + 2 * v, 8);
                w += 24;
            }
            for (int k = 0; k < 6; ++k)
                indices[static_cast<size_t>(i) * 6 + k] = static_cast<uint16_t>(quad[k] + 4 * (i % 16384));
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PlainGeometryLoop)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
