// The mixing room's palette in process: the palette grid's build (the
// texture's pixels read back and cut into 64 cells of four colours) at
// 16 x 16 and 256 x 256, beside a plain loop doing the same required work
// (the cells' pixels of the texture's RGBA32 data turned into float colours
// and written into a kept table of cells) and, as before, a memcpy of the
// whole texture's float pixels.
//
// The splash marks' pool: one step of 100 resting marks brushed by the push
// point (each wobbles: its curve, its transform and four corners written to
// the mesh's vertices) beside a plain struct-of-arrays loop doing the same
// arithmetic and beside a plain loop over one plain record a mark doing the
// step's required work (the pool's own curves evaluated natively, each
// quad's transform and corners kept in its record), and the upload of the pool's 400 vertices into its mesh beside
// a memcpy of the same arrays and beside a plain loop doing the upload's
// required work (the interleaved copy, the bounds and the normals).
//
// The creature's tufts: a bake of a 20-vertex variant on every vertex of a
// 500-vertex body (copies made, combined, destroyed, the bake shown) beside
// CombineMeshes alone on the same copies made once.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/MixingRoom/MeshBaker.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/Game/Particles/SplatDecals.h"
#include "Managed/Game/Shared/SmallTypes.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"
#include "tests/GfxDevice/TestGfxDevice.h"

namespace
{
::MonoBehaviour* AddScript(const char* name, XentraClass* klass, std::initializer_list<const char*> components = {"Transform"})
{
    GameObject* go = CreateGameObjectWithComponents(name, components);
    ::MonoBehaviour* behaviour =
        static_cast<::MonoBehaviour*>(Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScriptByClass(klass);
    go->AddComponent(behaviour);
    return behaviour;
}

void RegisterClasses()
{
    RegisterTextureClasses();
    ::Mesh::RegisterClass();
    ::Renderer::RegisterClass();
    RegisterMeshRendererClasses();
}

constexpr int kMarks = 100;
using SplatDecalState = Game::SplatDecal;
constexpr float kStep = 1.0f / 60.0f;

// A curve straight from (0, from) to (1, to).
VelmoEngine::AnimationCurve* Straight(float from, float to)
{
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, 2)};
    keys.At(0).CtorWithTangents(0.0f, from, to - from, to - from);
    keys.At(1).CtorWithTangents(1.0f, to, to - from, to - from);
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}

Game::CurvePair* Pair(float from, float to)
{
    Game::CurvePair* c = xentra_new<Game::CurvePair>();
    c->curveX = Straight(from, to);
    c->curveY = Straight(from, to);
    return c;
}

struct World
{
    Game::PaletteTextureGrid* grid = nullptr;
    VelmoEngine::Texture2D* small = nullptr;
    VelmoEngine::Texture2D* large = nullptr;
    Game::SplatDecalPool* pool = nullptr;
    Game::MeshBaker* baker = nullptr;
    XentraArrayRef<VelmoEngine::CombineInstance> copies;
    DelayedCallManager* delayed = nullptr;

    World()
    {
        xentra_domain_get();
        RegisterAllInternalCalls();
        RegisterRenderingInternalCalls();
        DeclareVelmoEngineAssembly();
        DeclareGameScriptsAssembly();
        StartScriptHostEngine(&RegisterClasses);
        static TestGfxDevice device;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoGame.dll"};
        CreateScriptHostMonoManager(assemblies, 3);
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame.dll"));
        grid = static_cast<Game::PaletteTextureGrid*>(AddScript("Palette", xentra_class_from_name(image, "", "PaletteTextureGrid"))->GetInstance());
        small = Texture(16);
        large = Texture(256);
        xentra_gchandle_new(small, false);
        xentra_gchandle_new(large, false);
        MakePool(image);
        delayed = static_cast<DelayedCallManager*>(
            Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kDelayedCallManager, delayed);
        MakeBaker(image);
    }

    static VelmoEngine::Mesh* NewMesh()
    {
        VelmoEngine::Mesh* mesh = xentra_new<VelmoEngine::Mesh>();
        mesh->Ctor();
        xentra_gchandle_new(mesh, false);
        return mesh;
    }

    // A body of 500 vertices round a sphere (red 1: a tuft on each) and a
    // cone of 20 as the variant.
    void MakeBaker(XentraImage* image)
    {
        baker = static_cast<Game::MeshBaker*>(
            AddScript("Body", xentra_class_from_name(image, "", "MeshBaker"), {"Transform", "MeshFilter", "MeshRenderer"})->GetInstance());
        xentra_gchandle_new(baker, false);
        const int n = 500, m = 20;
        XentraArrayRef<VelmoEngine::Vector3> points = Game::NewArray<VelmoEngine::Vector3>(n), normals = Game::NewArray<VelmoEngine::Vector3>(n);
        XentraArrayRef<VelmoEngine::Vector4> tangents = Game::NewArray<VelmoEngine::Vector4>(n);
        XentraArrayRef<VelmoEngine::Color> colours = Game::NewArray<VelmoEngine::Color>(n);
        XentraArrayRef<VelmoEngine::Vector2> uvs = Game::NewArray<VelmoEngine::Vector2>(n);
        for (int i = 0; i < n; ++i)
        {
            const float y = 1.0f - 2.0f * (i + 0.5f) / n, r = std::sqrt(1.0f - y * y), a = 2.39996f * i;
            const VelmoEngine::Vector3 p{r * std::cos(a), y, r * std::sin(a)};
            points.At(i) = p;
            normals.At(i) = p;
            tangents.At(i) = VelmoEngine::Vector4{-std::sin(a), 0.0f, std::cos(a), 1.0f};
            colours.At(i) = VelmoEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
            uvs.At(i) = VelmoEngine::Vector2{a / 6.2832f, (y + 1.0f) * 0.5f};
        }
        VelmoEngine::Mesh* body = NewMesh();
        body->set_vertices(points);
        body->set_normals(normals);
        body->set_tangents(tangents);
        body->set_colors(colours);
        body->set_uv(uvs);
        XentraArrayRef<VelmoEngine::Vector3> cone = Game::NewArray<VelmoEngine::Vector3>(m), coneNormals = Game::NewArray<VelmoEngine::Vector3>(m);
        XentraArrayRef<int32_t> coneTriangles = Game::NewArray<int32_t>(3 * (m - 1));
        for (int k = 0; k < m - 1; ++k)
        {
            const float a = 6.2832f * k / (m - 1);
            cone.At(k) = VelmoEngine::Vector3{0.05f * std::cos(a), 0.0f, 0.05f * std::sin(a)};
            coneNormals.At(k) = VelmoEngine::Vector3{std::cos(a), 0.3f, std::sin(a)};
            coneTriangles.At(3 * k) = k;
            coneTriangles.At(3 * k + 1) = m - 1;
            coneTriangles.At(3 * k + 2) = (k + 1) % (m - 1);
        }
        cone.At(m - 1) = VelmoEngine::Vector3{0.0f, 0.2f, 0.0f};
        coneNormals.At(m - 1) = VelmoEngine::Vector3{0.0f, 1.0f, 0.0f};
        VelmoEngine::Mesh* variant = NewMesh();
        variant->set_vertices(cone);
        variant->set_normals(coneNormals);
        variant->set_triangles(coneTriangles);
        VelmoEngine::GameObject* target = baker->get_gameObject();
        VelmoEngine::Generic::GetComponent<VelmoEngine::MeshFilter>(target)->set_sharedMesh(body);
        baker->target = target;
        baker->variants = Game::NewList<VelmoEngine::Mesh*>();
        Game::ListAdd(baker->variants, variant);
        // The baseline's copies, made once, placed as the bake places them.
        copies = Game::NewArray<VelmoEngine::CombineInstance>(n);
        xentra_gchandle_new(reinterpret_cast<XentraObject*>(copies.Get()), false);
        for (int i = 0; i < n; ++i)
        {
            VelmoEngine::Mesh* copy = NewMesh();
            copy->set_vertices(cone);
            copy->set_normals(coneNormals);
            copy->set_triangles(coneTriangles);
            VelmoEngine::Vector3 t{tangents.At(i).x, tangents.At(i).y, tangents.At(i).z};
            copies.At(i).set_mesh(copy);
            copies.At(i).set_transform(VelmoEngine::Matrix4x4::TRS(points.At(i), VelmoEngine::Quaternion::LookRotation(t, normals.At(i)),
                                                                   VelmoEngine::Vector3{1.0f, 1.0f, 1.0f}));
        }
    }

    // What a frame's end does with the meshes a step destroyed.
    void EndFrame() { delayed->Update(kEndOfFrame); }

    // A hundred marks on a 10 x 10 grid 0.2 apart, stepped here on the
    // calling thread, past their appearance and resting.
    void MakePool(XentraImage* image)
    {
        pool = static_cast<Game::SplatDecalPool*>(AddScript("Marks", xentra_class_from_name(image, "", "SplatDecalPool"))->GetInstance());
        xentra_gchandle_new(pool, false);
        pool->decalCount = kMarks;
        pool->spareCount = 1;
        pool->slideEnabled = false;
        pool->useWorkerThread = false;
        pool->appearCurve = Pair(0.0f, 1.0f);
        pool->fadeCurve = Pair(1.0f, 0.0f);
        pool->wobbleCurve = Pair(1.0f, 1.5f);
        pool->slideCurve = Straight(0.0f, 0.0f);
        VelmoEngine::Transform* surface = VelmoEngine::Transform::Of(pool);
        for (int i = 0; i < kMarks; ++i)
            pool->SpawnDecal(surface, 0, VelmoEngine::Vector3{0.2f * (i % 10), 0.2f * (i / 10), 0.0f}, VelmoEngine::Vector3{0.0f, 0.0f, -1.0f},
                             1.0f);
        pool->frameDeltaTime = kStep;
        for (int k = 0; k < 60; ++k)
            pool->Simulate();
    }

    // A palette of distinct pixels, so a build that reads the wrong ones
    // shows.
    static VelmoEngine::Texture2D* Texture(int size)
    {
        VelmoEngine::Texture2D* t = xentra_new<VelmoEngine::Texture2D>();
        t->CtorWithSize(size, size);
        std::vector<ColorRGBA32> pixels(static_cast<size_t>(size * size));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7), 255);
        ManagedWrapperToNativeOrThrow<::Texture2D>(t)->SetPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
        return t;
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

// The cells a build gives against a cut of the whole texture's pixels.
bool CellsMatchWholeTexture(Game::PaletteTextureGrid* grid)
{
    XentraArrayRef<Game::PaletteCell*> expected = Game::CutPaletteCells(grid->texture->GetPixels(), grid->coloursPerCell, grid->columns, grid->rows);
    if (!grid->cells || grid->cells.Length() != expected.Length())
        return false;
    for (uint32_t i = 0; i < expected.Length(); ++i)
        for (int32_t k = 0; k < grid->coloursPerCell; ++k)
        {
            const VelmoEngine::Color a = grid->cells.At(static_cast<int32_t>(i))->colours.At(k), b = expected.At(static_cast<int32_t>(i))->colours.At(k);
            if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a)
                return false;
        }
    return true;
}

void BM_PaletteGridBuild(benchmark::State& st)
{
    World& w = TheWorld();
    w.grid->texture = st.range(0) == 16 ? w.small : w.large;
    w.grid->Build();
    if (!CellsMatchWholeTexture(w.grid))
        st.SkipWithError("the built cells differ from a cut of the whole texture");
    for (auto _ : st)
    {
        w.grid->Build();
        benchmark::DoNotOptimize(w.grid->cells.Length());
    }
    st.SetItemsProcessed(st.iterations() * st.range(0) * st.range(0));
}
BENCHMARK(BM_PaletteGridBuild)->Arg(16)->Arg(256);

void BM_BaselinePixelMemcpy(benchmark::State& st)
{
    const size_t n = static_cast<size_t>(st.range(0) * st.range(0));
    std::vector<VelmoEngine::Color> source(n, VelmoEngine::Color{0.5f, 0.25f, 0.75f, 1.0f}), copy(n);
    for (auto _ : st)
    {
        std::memcpy(copy.data(), source.data(), n * sizeof(VelmoEngine::Color));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * st.range(0) * st.range(0));
}
BENCHMARK(BM_BaselinePixelMemcpy)->Arg(16)->Arg(256);

// The build's required work in a plain loop: each of the 64 cells' four
// pixels read from the texture's RGBA32 bytes (rows from the bottom, as the
// texture keeps them), turned into float colours and written into a table
// kept between builds.
void BM_BaselinePaletteCut(benchmark::State& st)
{
    const int size = static_cast<int>(st.range(0));
    std::vector<ColorRGBA32> texels(static_cast<size_t>(size * size));
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7), 255);
    const int columns = 16, rows = 4, perCell = 4, block = columns * columns;
    std::vector<VelmoEngine::Color> cells(static_cast<size_t>(columns * rows * perCell));
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(texels.data());
        for (int i = 0; i < columns * rows; ++i)
        {
            const int row = columns * i, start = row % block + perCell * (row / block);
            for (int k = 0; k < perCell; ++k)
            {
                const ColorRGBA32 c = texels[static_cast<size_t>(start + k)];
                cells[static_cast<size_t>(i * perCell + k)] = VelmoEngine::Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
            }
        }
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * st.range(0) * st.range(0));
}
BENCHMARK(BM_BaselinePaletteCut)->Arg(16)->Arg(256);

// One step with the push point over the whole grid: every mark wobbles.
void BM_SplatPoolSimulate(benchmark::State& st)
{
    Game::SplatDecalPool* pool = TheWorld().pool;
    for (auto _ : st)
    {
        pool->pushPoint->armed = true;
        pool->pushPoint->center = VelmoEngine::Vector2{0.9f, 0.9f};
        pool->pushPoint->radius = 3.0f;
        pool->Simulate();
        benchmark::DoNotOptimize(pool->vertices.At(0));
    }
    st.SetItemsProcessed(st.iterations() * kMarks);
}
BENCHMARK(BM_SplatPoolSimulate);

// The same step's arithmetic over plain arrays: the wobble's phase and
// decay, the straight wobble curve, the lerped size, the transform and the
// quad's four corners.
struct PlainMarks
{
    std::vector<float> x, y, size, age, amount, phase;
    std::vector<bool> wobbling;
    std::vector<float> qx, qy, qz, qw;
    std::vector<VelmoEngine::Vector3> vertices;

    PlainMarks() : x(kMarks), y(kMarks), size(kMarks, 0.075f), age(kMarks), amount(kMarks), phase(kMarks), wobbling(kMarks), qx(kMarks),
                   qy(kMarks), qz(kMarks), qw(kMarks, 1.0f), vertices(4 * kMarks)
    {
        for (int i = 0; i < kMarks; ++i)
        {
            x[i] = 0.2f * (i % 10);
            y[i] = 0.2f * (i / 10);
        }
    }
};

void BM_BaselinePlainMarksStep(benchmark::State& st)
{
    PlainMarks m;
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (auto _ : st)
    {
        for (int i = 0; i < kMarks; ++i)
        {
            m.age[i] += kStep;
            if (m.wobbling[i])
            {
                m.phase[i] = std::fmod(m.phase[i] + m.amount[i] * kStep, 1.0f);
                m.amount[i] -= 10.0f * kStep;
                if (m.amount[i] < 0.0f)
                    m.wobbling[i] = false;
            }
            const float dx = m.x[i] - 0.9f, dy = m.y[i] - 0.9f;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance < 3.0f)
            {
                m.wobbling[i] = true;
                m.amount[i] = 3.0f - distance;
            }
            const float curve = 1.0f + 0.5f * std::fmin(std::fmax(m.phase[i], 0.0f), 1.0f);
            const float s = m.size[i] + (curve * m.size[i] - m.size[i]) * m.amount[i];
            // The rotation's matrix columns, scaled, then the corners.
            const float qx = m.qx[i], qy = m.qy[i], qz = m.qz[i], qw = m.qw[i];
            const float r00 = 1 - 2 * (qy * qy + qz * qz), r01 = 2 * (qx * qy - qz * qw), r10 = 2 * (qx * qy + qz * qw), r11 = 1 - 2 * (qx * qx + qz * qz);
            const float r20 = 2 * (qx * qz - qy * qw), r21 = 2 * (qy * qz + qx * qw);
            for (int k = 0; k < 4; ++k)
            {
                const float cx = corners[k][0] * s, cy = corners[k][1] * s;
                m.vertices[4 * i + k] = VelmoEngine::Vector3{m.x[i] + r00 * cx + r01 * cy, m.y[i] + r10 * cx + r11 * cy, r20 * cx + r21 * cy};
            }
        }
        benchmark::DoNotOptimize(m.vertices.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * kMarks);
}
BENCHMARK(BM_BaselinePlainMarksStep);

// The step's required work in a plain loop over plain records, one per
// mark as the pool keeps them: the tick by state, the push point's
// distance, the wobble curves evaluated on the engine's own curves of the
// pool (called natively), the quad's transform stored and its four corners
// written into the record, then copied into the vertices; the oldest resting
// mark and the alive count kept. The baseline above does the arithmetic
// alone, with the straight curve written out.
struct PlainMark
{
    int32_t state = SplatDecalState::kResting;
    float size = 0.0f, age = 0.0f;
    bool wobbling = false;
    float wobbleAmount = 0.0f, wobblePhase = 0.0f;
    bool sliding = false, followsSurface = false;
    float x = 0.0f, y = 0.0f;
    float qx = 0.0f, qy = 0.0f, qz = 0.0f, qw = 1.0f;
    float sizeMultiplier = 1.0f;
    VelmoEngine::Vector3 scale{};
    float trs[16] = {};
    VelmoEngine::Vector3 corners[4] = {};
    bool verticesChanged = false;
};

void BM_BaselinePlainRecordsStep(benchmark::State& st)
{
    Game::SplatDecalPool* pool = TheWorld().pool;
    std::vector<PlainMark> marks(kMarks);
    for (int i = 0; i < kMarks; ++i)
    {
        const Game::SplatDecal* d = pool->decals.At(i);
        PlainMark& m = marks[static_cast<size_t>(i)];
        m.state = d->state;
        m.size = d->size;
        m.age = d->age;
        m.x = d->position.x;
        m.y = d->position.y;
        m.qx = d->rotation.x, m.qy = d->rotation.y, m.qz = d->rotation.z, m.qw = d->rotation.w;
        m.scale = d->scale;
    }
    const ::AnimationCurve* wobbleX = static_cast<const ::AnimationCurve*>(pool->wobbleCurve->curveX->m_Ptr);
    const ::AnimationCurve* wobbleY = static_cast<const ::AnimationCurve*>(pool->wobbleCurve->curveY->m_Ptr);
    std::vector<VelmoEngine::Vector3> vertices(4 * kMarks);
    const float base[4][2] = {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    const float cx = 0.9f, cy = 0.9f, radius = 3.0f;
    int32_t oldest = 0, alive = 0;
    for (auto _ : st)
    {
        float oldestAge = -1.0f;
        alive = 0;
        for (int i = 0; i < kMarks; ++i)
        {
            PlainMark& m = marks[static_cast<size_t>(i)];
            if (m.state == SplatDecalState::kInactive)
                continue;
            if (m.state == SplatDecalState::kResting)
                m.age += kStep;
            if (m.wobbling)
            {
                m.wobblePhase = std::fmod(m.wobblePhase + m.wobbleAmount * kStep, 1.0f);
                m.wobbleAmount -= 10.0f * kStep;
                if (m.wobbleAmount < 0.0f)
                    m.wobbling = false;
            }
            float sx = m.scale.x, sy = m.scale.y;
            const float dx = m.x - cx, dy = m.y - cy;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance < radius)
            {
                m.wobbling = true;
                m.wobbleAmount = radius - distance;
            }
            if (m.wobbling)
            {
                const float wx = wobbleX->Evaluate(m.wobblePhase) * m.size, wy = wobbleY->Evaluate(m.wobblePhase) * m.size;
                sx = m.size + (wx - m.size) * m.wobbleAmount;
                sy = m.size + (wy - m.size) * m.wobbleAmount;
            }
            if (m.age > oldestAge)
            {
                oldestAge = m.age;
                oldest = i;
            }
            if (m.wobbling || m.followsSurface)
            {
                m.scale = VelmoEngine::Vector3{sx, sy, 1.0f};
                const float s0 = sx * m.sizeMultiplier, s1 = sy * m.sizeMultiplier, s2 = m.sizeMultiplier;
                const float qx = m.qx, qy = m.qy, qz = m.qz, qw = m.qw;
                const float c0[3] = {(1 - 2 * (qy * qy + qz * qz)) * s0, 2 * (qx * qy + qw * qz) * s0, 2 * (qx * qz - qw * qy) * s0};
                const float c1[3] = {2 * (qx * qy - qw * qz) * s1, (1 - 2 * (qx * qx + qz * qz)) * s1, 2 * (qy * qz + qw * qx) * s1};
                const float c2[3] = {2 * (qx * qz + qw * qy) * s2, 2 * (qy * qz - qw * qx) * s2, (1 - 2 * (qx * qx + qy * qy)) * s2};
                const float p[3] = {m.x, m.y, 0.0f};
                for (int c = 0; c < 3; ++c)
                {
                    m.trs[c] = c0[c];
                    m.trs[4 + c] = c1[c];
                    m.trs[8 + c] = c2[c];
                    m.trs[12 + c] = p[c];
                }
                m.trs[3] = m.trs[7] = m.trs[11] = 0.0f;
                m.trs[15] = 1.0f;
                for (int k = 0; k < 4; ++k)
                    m.corners[k] = VelmoEngine::Vector3{c0[0] * base[k][0] + c1[0] * base[k][1] + p[0], c0[1] * base[k][0] + c1[1] * base[k][1] + p[1],
                                                        c0[2] * base[k][0] + c1[2] * base[k][1] + p[2]};
                m.verticesChanged = true;
            }
            ++alive;
            if (m.verticesChanged)
            {
                std::memcpy(&vertices[static_cast<size_t>(4 * i)], m.corners, sizeof(m.corners));
                m.verticesChanged = false;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    st.counters["alive"] = alive;
    st.counters["oldest"] = oldest;
    st.SetItemsProcessed(st.iterations() * kMarks);
}
BENCHMARK(BM_BaselinePlainRecordsStep);

// The pool's 400 vertices, uvs and 600 indices into its mesh.
void BM_SplatPoolUploadMesh(benchmark::State& st)
{
    Game::SplatDecalPool* pool = TheWorld().pool;
    for (auto _ : st)
        pool->UploadMesh();
    st.SetItemsProcessed(st.iterations() * 4 * kMarks);
}
BENCHMARK(BM_SplatPoolUploadMesh);

void BM_BaselineMeshArraysMemcpy(benchmark::State& st)
{
    std::vector<VelmoEngine::Vector3> vertices(4 * kMarks, VelmoEngine::Vector3{0.1f, 0.2f, 0.3f}), vertexCopy(4 * kMarks);
    std::vector<VelmoEngine::Vector2> uvs(4 * kMarks, VelmoEngine::Vector2{0.5f, 0.5f}), uvCopy(4 * kMarks);
    std::vector<int32_t> triangles(6 * kMarks, 1), triangleCopy(6 * kMarks);
    for (auto _ : st)
    {
        std::memcpy(vertexCopy.data(), vertices.data(), vertices.size() * sizeof(vertices[0]));
        std::memcpy(uvCopy.data(), uvs.data(), uvs.size() * sizeof(uvs[0]));
        std::memcpy(triangleCopy.data(), triangles.data(), triangles.size() * sizeof(triangles[0]));
        benchmark::DoNotOptimize(vertexCopy.data());
        benchmark::DoNotOptimize(uvCopy.data());
        benchmark::DoNotOptimize(triangleCopy.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * 4 * kMarks);
}
BENCHMARK(BM_BaselineMeshArraysMemcpy);

// The upload's required work in a plain loop over the pool's own arrays:
// positions and uvs into one interleaved vertex buffer, the bounds of the
// positions, the indices range-checked and copied with their sub-mesh's
// bounds, then the normals: each triangle's cross product summed on its
// corners, normalised, and written into the buffer beside the positions.
void BM_BaselineMeshUploadWork(benchmark::State& st)
{
    Game::SplatDecalPool* pool = TheWorld().pool;
    pool->UploadMesh();
    const int vertexCount = static_cast<int>(pool->vertices.Length()), indexCount = static_cast<int>(pool->meshTriangles.Length());
    std::vector<VelmoEngine::Vector3> positions(static_cast<size_t>(vertexCount)), normals(static_cast<size_t>(vertexCount));
    std::vector<VelmoEngine::Vector2> uvs(static_cast<size_t>(vertexCount));
    std::vector<int32_t> triangles(static_cast<size_t>(indexCount));
    for (int i = 0; i < vertexCount; ++i)
        positions[static_cast<size_t>(i)] = pool->vertices.At(i), uvs[static_cast<size_t>(i)] = pool->meshUvs.At(i);
    for (int i = 0; i < indexCount; ++i)
        triangles[static_cast<size_t>(i)] = pool->meshTriangles.At(i);
    struct Vertex
    {
        float position[3], normal[3], uv[2];
    };
    std::vector<Vertex> buffer(static_cast<size_t>(vertexCount));
    std::vector<uint32_t> indices(static_cast<size_t>(indexCount));
    float bounds[2][3], subBounds[2][3];
    auto encapsulate = [](float (&box)[2][3], const float* p) {
        for (int c = 0; c < 3; ++c)
            box[0][c] = std::min(box[0][c], p[c]), box[1][c] = std::max(box[1][c], p[c]);
    };
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(triangles.data());
        bounds[0][0] = bounds[0][1] = bounds[0][2] = subBounds[0][0] = subBounds[0][1] = subBounds[0][2] = 1e30f;
        bounds[1][0] = bounds[1][1] = bounds[1][2] = subBounds[1][0] = subBounds[1][1] = subBounds[1][2] = -1e30f;
        for (int v = 0; v < vertexCount; ++v)
        {
            Vertex& out = buffer[static_cast<size_t>(v)];
            std::memcpy(out.position, &positions[static_cast<size_t>(v)], 12);
            std::memcpy(out.uv, &uvs[static_cast<size_t>(v)], 8);
            encapsulate(bounds, out.position);
        }
        bool inRange = true;
        for (int i = 0; i < indexCount; ++i)
            inRange &= static_cast<uint32_t>(triangles[static_cast<size_t>(i)]) < static_cast<uint32_t>(vertexCount);
        if (!inRange)
            st.SkipWithError("an index out of range");
        for (int i = 0; i < indexCount; ++i)
        {
            indices[static_cast<size_t>(i)] = static_cast<uint32_t>(triangles[static_cast<size_t>(i)]);
            encapsulate(subBounds, buffer[indices[static_cast<size_t>(i)]].position);
        }
        std::fill(normals.begin(), normals.end(), VelmoEngine::Vector3{0, 0, 0});
        for (int t = 0; t + 3 <= indexCount; t += 3)
        {
            const uint32_t a = indices[static_cast<size_t>(t)], b = indices[static_cast<size_t>(t + 1)], c = indices[static_cast<size_t>(t + 2)];
            const VelmoEngine::Vector3 pa = positions[a], pb = positions[b], pc = positions[c];
            const float ux = pb.x - pa.x, uy = pb.y - pa.y, uz = pb.z - pa.z, vx = pc.x - pa.x, vy = pc.y - pa.y, vz = pc.z - pa.z;
            const VelmoEngine::Vector3 n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
            for (uint32_t corner : {a, b, c})
                normals[corner].x += n.x, normals[corner].y += n.y, normals[corner].z += n.z;
        }
        for (int v = 0; v < vertexCount; ++v)
        {
            VelmoEngine::Vector3 n = normals[static_cast<size_t>(v)];
            const float sq = n.x * n.x + n.y * n.y + n.z * n.z;
            if (sq != 0.0f)
            {
                const float k = 1.0f / std::sqrt(sq);
                n = VelmoEngine::Vector3{n.x * k, n.y * k, n.z * k};
            }
            std::memcpy(buffer[static_cast<size_t>(v)].normal, &n, 12);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(bounds);
        benchmark::DoNotOptimize(subBounds);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * 4 * kMarks);
}
BENCHMARK(BM_BaselineMeshUploadWork);

void BM_MeshBakerRebuild(benchmark::State& st)
{
    World& w = TheWorld();
    for (auto _ : st)
    {
        w.baker->Rebuild();
        w.EndFrame();
    }
    st.counters["copies"] = static_cast<double>(w.baker->lastCopyCount);
    st.counters["vertices"] = static_cast<double>(w.baker->bakedMesh ? w.baker->bakedMesh->get_vertices().Length() : 0);
}
BENCHMARK(BM_MeshBakerRebuild)->Unit(benchmark::kMicrosecond);

void BM_BaselineCombineMeshes(benchmark::State& st)
{
    World& w = TheWorld();
    for (auto _ : st)
    {
        VelmoEngine::Mesh* combined = xentra_new<VelmoEngine::Mesh>();
        combined->Ctor();
        combined->CombineMeshes(w.copies, true, true, false);
        benchmark::DoNotOptimize(combined);
        VelmoEngine::Object::Destroy(combined);
        w.EndFrame();
    }
}
BENCHMARK(BM_BaselineCombineMeshes)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
