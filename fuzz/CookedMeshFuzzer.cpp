// Cooked collision meshes read from damaged bytes: the first byte chooses
// the convex or the triangle reader, the rest is the stream. A mesh that is
// accepted is put in a shape on a static actor of a scene and queried once,
// so its hull or tree is used as the engine uses one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/PhysicsKit/PhysicsKit.h"

using namespace physkit;

namespace
{
// An input passes through Reader into a convex or triangle mesh, which becomes a geometry, then a
// shape on an actor, and is hit by one ray. The allocator, error sink and dispatcher belong to a
// single Kit, built on the first input and reused by later ones. Its scene therefore outlives each
// input, and the actor and mesh made for one must be released before returning.
class Allocator : public KitAllocatorCallback
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become 32.
    void* Allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void Free(void* ptr) override { std::free(ptr); }
};

class Errors : public KitErrorCallback
{
public:
    // Messages are dropped; a rejected mesh shows only as a null result.
    void Report(int, const char*, const char*, int) override {}
};

class Reader : public KitInputStream
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    // Gives fewer bytes at the end: with 10 bytes and position 8, a request for 4 returns 2, and
    // later ones 0. The position never passes the size, so the subtraction cannot wrap.
    uint32_t read(void* dest, uint32_t count) override
    {
        const size_t n = count < m_Size - m_Position ? count : m_Size - m_Position;
        memcpy(dest, m_Data + m_Position, n);
        m_Position += n;
        return static_cast<uint32_t>(n);
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

class InlineDispatcher : public KitCpuDispatcher
{
public:
    // The task runs to its end on the calling thread, and is released only afterwards.
    void Submit(KitTask& task) override
    {
        task.run();
        task.release();
    }
    uint32_t WorkerCount() const override { return 0; }
};

uint16_t PairEverything(uint32_t, const KitFilterWords&, uint32_t, const KitFilterWords&, uint32_t& flags)
{
    flags = 0;
    return 0;
}

// The scene is given the dispatcher's address, so a Kit must stay where it was built.
struct Kit
{
    InlineDispatcher dispatcher;
    Allocator allocator;
    Errors errors;
    KitFoundation* foundation = nullptr;
    KitPhysics* physics = nullptr;
    KitScene* scene = nullptr;
    KitMaterial* material = nullptr;
    Kit()
    {
        foundation = KitCreateFoundation(kKitVersion, allocator, errors);
        physics = KitCreatePhysics(kKitVersion, *foundation, KitWorldScale());
        KitSceneSettings desc;
        desc.filterShader = &PairEverything;
        desc.cpuDispatcher = &dispatcher;
        scene = KitCreateScene(*physics, desc);
        material = KitCreateMaterial(*physics, 0.6f, 0.6f, 0.0f);
    }
};

Kit& GetKit()
{
    static Kit s_Kit;
    return s_Kit;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Kit& kit = GetKit();
    Reader reader(data + 1, size - 1);
    KitGeometry geometry;
    KitConvexMesh* convex = nullptr;
    KitTriangleMesh* triangles = nullptr;
    if (data[0] & 1)
    {
        convex = KitCreateConvexMesh(*kit.physics, reader);
        if (!convex)
            return 0;
        geometry = KitGeometry::Convex(convex, KitMeshScaling());
    }
    else
    {
        triangles = KitCreateTriangleMesh(*kit.physics, reader);
        if (!triangles)
            return 0;
        geometry = KitGeometry::Triangles(triangles, KitMeshScaling());
    }
    KitStaticBody* actor = KitCreateStaticBody(*kit.physics, KitPose());
    KitActor* a = reinterpret_cast<KitActor*>(actor);
    KitActorCreateShape(*a, geometry, *kit.material, kShapeSimulation | kShapeSceneQuery);
    KitSceneAddActor(*kit.scene, *a);
    KitHitBuffer hits;
    KitSceneRaycast(*kit.scene, KitVec3{0.1f, 100.0f, 0.2f}, KitVec3{0, -1, 0}, 1000.0f, hits, kHitDefault, KitQueryFilterData(),
                    nullptr);
    // The actor goes before the mesh, because its shape was built on that mesh.
    KitReleaseActor(a);
    if (convex)
        KitReleaseConvexMesh(convex);
    if (triangles)
        KitReleaseTriangleMesh(triangles);
    return 0;
}
