// The mixing room's behaviours as a damaged level gives them: a tuft baker
// whose variant list is empty or holds missing meshes and meshes without
// normals, tangents or triangles (on a body without colours or without a
// mesh), palettes shorter than their grid and grids of any counts,
// splash-mark pools of any size whose curves are missing or have no keys,
// grid volumes of any counts and sizes, and effect registries whose sets are
// empty or unnamed. The bytes fill the fields as a load would, the objects
// wake as a scene's do, and a few frames are played: the baker rebuilt, the
// palette cut and asked for cells, marks stamped, stepped and uploaded,
// points placed in the grid, sets looked up and played. What the scripts
// raise is a managed exception (logged); anything else, a crash or a read
// out of bounds, is a fault.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/MixingRoom/MeshBaker.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/Game/Particles/ParticleEffects.h"
#include "Managed/Game/Particles/SplatDecals.h"
#include "Managed/Game/Props/GridVolume.h"
#include "Managed/Game/Shared/SmallTypes.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"
#include "Runtime/Transform/Transform.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "fuzz/GameFuzzHost.h"

namespace
{
using namespace fuzzsupport;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

enum { kMaxVariants = 4, kMaxVertices = 12, kMaxKeys = 3, kMaxDecals = 12, kMaxSets = 3, kFrames = 3 };

// The baker's meshes and the palette's textures are made on a device that
// records nothing.
void UseTestDevice()
{
    static TestGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
}

void RegisterClasses()
{
    RegisterTextureClasses();
    ::Mesh::RegisterClass();
    ::Renderer::RegisterClass();
    RegisterMeshRendererClasses();
}

struct Bytes
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Count(int32_t most) { return Byte() % (most + 1); }
    // Mostly small counts; now and then a negative or a huge one.
    int32_t Int()
    {
        const uint8_t b = Byte();
        return b == 255 ? std::numeric_limits<int32_t>::max() : b == 254 ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(b) - 8;
    }
    bool Flag() { return (Byte() & 1) != 0; }
    float Float()
    {
        const uint8_t b = Byte();
        switch (b)
        {
        case 250: return std::numeric_limits<float>::quiet_NaN();
        case 251: return std::numeric_limits<float>::infinity();
        case 252: return -std::numeric_limits<float>::infinity();
        case 253: return 1e30f;
        case 254: return -1e-30f;
        case 255: return 0.0f;
        default: return (static_cast<float>(b) - 120.0f) * 0.125f;
        }
    }
    Vector3 Point() { return Vector3{Float(), Float(), Float()}; }
};

// A curve of the bytes' keys: none, one, or a few at any times and values.
VelmoEngine::AnimationCurve* NewCurve(Bytes& in)
{
    if (in.Byte() % 5 == 0)
        return nullptr;
    const int32_t n = in.Count(kMaxKeys);
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, n)};
    for (int32_t i = 0; i < n; ++i)
        keys.At(i).CtorWithTangents(in.Float(), in.Float(), in.Float(), in.Float());
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}

Game::CurvePair* NewPair(Bytes& in)
{
    if (in.Byte() % 5 == 0)
        return nullptr;
    Game::CurvePair* pair = xentra_new<Game::CurvePair>();
    pair->curveX = NewCurve(in);
    pair->curveY = NewCurve(in);
    return pair;
}

// A mesh with any of its arrays left out (the positions are always there).
VelmoEngine::Mesh* NewMesh(Bytes& in)
{
    VelmoEngine::Mesh* mesh = xentra_new<VelmoEngine::Mesh>();
    mesh->Ctor();
    const int32_t n = in.Count(kMaxVertices);
    const uint8_t parts = in.Byte();
    XentraArrayRef<Vector3> points = Game::NewArray<Vector3>(n), normals = Game::NewArray<Vector3>(n);
    XentraArrayRef<VelmoEngine::Vector4> tangents = Game::NewArray<VelmoEngine::Vector4>(n);
    XentraArrayRef<VelmoEngine::Color> colours = Game::NewArray<VelmoEngine::Color>(n);
    for (int32_t i = 0; i < n; ++i)
    {
        points.At(i) = in.Point();
        normals.At(i) = in.Point();
        tangents.At(i) = VelmoEngine::Vector4{in.Float(), in.Float(), in.Float(), 1.0f};
        colours.At(i) = VelmoEngine::Color{in.Float(), 1.0f, 1.0f, 1.0f};
    }
    mesh->set_vertices(points);
    if (parts & 1)
        mesh->set_normals(normals);
    if (parts & 2)
        mesh->set_tangents(tangents);
    if (parts & 4)
        mesh->set_colors(colours);
    if ((parts & 8) && n >= 3)
    {
        XentraArrayRef<int32_t> triangles = Game::NewArray<int32_t>(3);
        for (int32_t k = 0; k < 3; ++k)
            triangles.At(k) = in.Byte() % n;
        mesh->set_triangles(triangles);
    }
    return mesh;
}

struct Level
{
    GameObject* root = nullptr;
    Game::MeshBaker* baker = nullptr;
    Game::PaletteTextureGrid* palette = nullptr;
    Game::SplatDecalPool* marks = nullptr;
    Game::GridVolume* grid = nullptr;
    Game::ParticleEffectRegistry* effects = nullptr;
};

void BuildBaker(Level& level, Bytes& in)
{
    GameObject* body = NewObject("Body", level.root, {"Transform", "MeshFilter", "MeshRenderer"});
    level.baker = AddGameScript<Game::MeshBaker>(body, "MeshBaker");
    Game::MeshBaker* baker = level.baker;
    if (in.Byte() % 4 != 0)
        VelmoEngine::Generic::GetComponent<VelmoEngine::MeshFilter>(baker->get_gameObject())->set_sharedMesh(NewMesh(in));
    baker->target = in.Byte() % 5 == 0 ? nullptr : baker->get_gameObject();
    if (in.Byte() % 5 != 0)
    {
        baker->variants = Game::NewList<VelmoEngine::Mesh*>();
        for (int32_t i = in.Count(kMaxVariants); i > 0; --i)
            Game::ListAdd(baker->variants, in.Byte() % 4 == 0 ? nullptr : NewMesh(in));
    }
    baker->weight = in.Float();
    baker->randomScale = in.Float();
    baker->scale = in.Float();
    baker->variantIndex = in.Int();
    baker->blendShapeIndex = in.Int();
}

void BuildPalette(Level& level, Bytes& in)
{
    level.palette = AddGameScript<Game::PaletteTextureGrid>(NewObject("Palette", level.root), "PaletteTextureGrid");
    if (in.Byte() % 4 != 0)
    {
        VelmoEngine::Texture2D* texture = xentra_new<VelmoEngine::Texture2D>();
        texture->CtorWithSize(1 + in.Count(15), 1 + in.Count(15));
        level.palette->texture = texture;
    }
    level.palette->coloursPerCell = in.Int();
    level.palette->columns = in.Int();
    level.palette->rows = in.Int();
    level.palette->defaultIndex = in.Int();
}

void BuildMarks(Level& level, Bytes& in)
{
    level.marks = AddGameScript<Game::SplatDecalPool>(NewObject("Marks", level.root), "SplatDecalPool");
    Game::SplatDecalPool* pool = level.marks;
    pool->decalCount = in.Count(kMaxDecals) - 1;
    pool->spareCount = in.Count(4) - 1;
    pool->useWorkerThread = false;
    pool->appearDurationRange = Vector2{in.Float(), in.Float()};
    pool->fadeDurationRange = Vector2{in.Float(), in.Float()};
    pool->appearCurve = NewPair(in);
    pool->fadeCurve = NewPair(in);
    pool->wobbleCurve = NewPair(in);
    pool->slideEnabled = in.Flag();
    pool->slideCurve = NewCurve(in);
    pool->slideDurationRange = Vector2{in.Float(), in.Float()};
    pool->sizeRange = Vector2{in.Float(), in.Float()};
    pool->atlasColumns = in.Int();
    pool->atlasRows = in.Int();
}

void BuildGridAndEffects(Level& level, Bytes& in)
{
    level.grid = AddGameScript<Game::GridVolume>(NewObject("Grid", level.root), "GridVolume");
    level.grid->countX = in.Int();
    level.grid->countY = in.Int();
    level.grid->countZ = in.Int();
    level.grid->size = in.Point();
    level.effects = AddGameScript<Game::ParticleEffectRegistry>(NewObject("Effects", level.root), "ParticleEffectRegistry");
    if (in.Byte() % 5 == 0)
        return;
    const int32_t n = in.Count(kMaxSets);
    level.effects->effectSets = Game::NewArray<Game::ParticleEffectSet*>(n);
    for (int32_t i = 0; i < n; ++i)
    {
        if (in.Byte() % 4 == 0)
            continue;
        Game::ParticleEffectSet* set = xentra_new<Game::ParticleEffectSet>();
        set->Ctor();
        set->name = in.Byte() % 3 == 0 ? nullptr : xentra_string_new(in.Flag() ? "Burst" : "");
        set->copyCount = in.Count(3) - 1;
        level.effects->effectSets.At(i) = set;
    }
}

void Play(Level& level, Bytes& in)
{
    for (int32_t frame = 0; frame < kFrames; ++frame)
    {
        BehaviourFrame();
        Managed([&] { level.baker->Rebuild(); });
        Managed([&] {
            level.palette->Build();
            level.palette->GetCell(in.Int());
        });
        Managed([&] {
            VelmoEngine::Transform* surface = VelmoEngine::Transform::Of(level.marks);
            for (int32_t k = in.Count(3); k > 0; --k)
                level.marks->SpawnDecal(surface, in.Byte() % 3, in.Point(), in.Point(), in.Float());
            level.marks->SetPushPoint(in.Float(), in.Float(), in.Float());
            level.marks->SetPickupPoint(in.Flag() ? surface : nullptr, in.Float(), in.Float(), in.Float());
            level.marks->frameDeltaTime = 1.0f / 60.0f;
            level.marks->Simulate();
            level.marks->UploadMesh();
        });
        Managed([&] {
            level.grid->Setup();
            const int32_t cell = level.grid->GetCellIndex(in.Point());
            level.grid->GetCellBounds(cell);
            level.grid->GetCellCenter(in.Int());
        });
        Managed([&] {
            Game::ParticleEffectSet* set = level.effects->GetEffectSet(xentra_string_new(in.Flag() ? "burst" : ""));
            if (set)
            {
                set->PlayAt(in.Point());
                set->GetSharedMaterial();
            }
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GameHostSetup setup;
    setup.registerCalls = &RegisterRenderingInternalCalls;
    setup.registerClasses = &RegisterClasses;
    setup.prepareEngine = &UseTestDevice;
    StartGameHost(setup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Bytes in{data, size};
    Level level;
    // Built inactive, as a level's objects are read before any wakes.
    level.root = NewObject("Level", nullptr);
    level.root->SetActive(false);
    Managed([&] {
        BuildBaker(level, in);
        BuildPalette(level, in);
        BuildMarks(level, in);
        BuildGridAndEffects(level, in);
    });
    level.root->SetActive(true);
    if (level.baker && level.palette && level.marks && level.grid && level.effects)
        Play(level, in);
    DestroyObjectImmediate(level.root);
    // The meshes and textures the input made are assets: nothing else owns
    // them.
    Managed([] {
        XentraArrayRef<VelmoEngine::Mesh*> meshes = VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::Mesh>();
        for (uint32_t i = 0; i < meshes.Length(); ++i)
            VelmoEngine::Object::DestroyImmediate(meshes.At(static_cast<int32_t>(i)));
        XentraArrayRef<VelmoEngine::Texture2D*> textures = VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::Texture2D>();
        for (uint32_t i = 0; i < textures.Length(); ++i)
            VelmoEngine::Object::DestroyImmediate(textures.At(static_cast<int32_t>(i)));
    });
    BehaviourFrame();
    return 0;
}
