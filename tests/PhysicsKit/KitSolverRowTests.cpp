#include <cstring>
#include <new>

#include "tests/PhysicsKit/KitTestSupport.h"

using namespace kittest;

namespace
{
// Hands the solver's blocks out of one arena in the order they are asked
// for, each after a lead of its own, so the solver's row pools lie at
// distances from each other that the test picks.
class PoolLeadArena : public KitAllocatorCallback
{
public:
    explicit PoolLeadArena(size_t lead) : m_Lead(lead), m_Arena(static_cast<char*>(::operator new(kSize, std::align_val_t(16)))) {}
    ~PoolLeadArena() override { ::operator delete(m_Arena, std::align_val_t(16)); }

    void* Allocate(size_t size, const char* type, const char*, int) override
    {
        const size_t start = (m_Used + m_Lead + 15) & ~size_t(15);
        if (std::strcmp(type, "Solver") != 0 || start + size > kSize)
            return ::operator new(size, std::align_val_t(16));
        m_Used = start + size;
        return m_Arena + start;
    }

    void Free(void* ptr) override
    {
        char* p = static_cast<char*>(ptr);
        if (p < m_Arena || p >= m_Arena + kSize)
            ::operator delete(ptr, std::align_val_t(16));
    }

private:
    static constexpr size_t kSize = 64u << 20;
    size_t m_Lead;
    size_t m_Used = 0;
    char* m_Arena;
};
}

// The solver answers rows of joints that reweigh their bodies itself; the
// friction rows of a touching body come to it too, from a pool of their own.
// Wherever that pool lies from the joints' rows, a box held by such a joint
// and resting on a floor steps on and stays held.
TEST(KitSolverRows, FrictionRowsBesideAReweighingJointStepWhereverTheirPoolLies)
{
    for (size_t lead = 0; lead < 10 * 16; lead += 16)
    {
        SCOPED_TRACE(lead);
        PoolLeadArena allocator(lead);
        ErrorLog errors;
        KitFoundation* foundation = KitCreateFoundation(kKitVersion, allocator, errors);
        ASSERT_NE(nullptr, foundation);
        KitPhysics* physics = KitCreatePhysics(kKitVersion, *foundation, KitWorldScale());
        KitMaterial* material = KitCreateMaterial(*physics, 0.6f, 0.6f, 0.0f);
        KitSceneSettings desc;
        desc.gravity = KitVec3{0, -9.81f, 0};
        desc.flags = kScenePersistentManifold;
        WorkerDispatcher dispatcher;
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = ReportEverything;
        KitScene* scene = KitCreateScene(*physics, desc);
        ASSERT_NE(nullptr, scene);

        KitStaticBody* floor = KitCreateStaticBody(*physics, At(0, -0.5f, 0));
        KitActorCreateShape(*reinterpret_cast<KitActor*>(floor), KitGeometry::Box(10, 0.5f, 10), *material);
        KitSceneAddActor(*scene, *reinterpret_cast<KitActor*>(floor));
        KitMovingBody* box = KitCreateMovingBody(*physics, At(0, 0.5f, 0));
        KitActor* boxActor = reinterpret_cast<KitActor*>(box);
        KitActorCreateShape(*boxActor, KitGeometry::Box(0.5f, 0.5f, 0.5f), *material);
        KitBodySetMassAndUpdateInertia(*box, 1.0f);
        KitSceneAddActor(*scene, *boxActor);
        // Hinged to the world at its top, pushed sideways against the
        // floor's friction, the box weighing half as much to its joint.
        KitJoint* hinge = KitCreateJoint(*physics, kJointRevolute, nullptr, At(0, 0.95f, 0), boxActor, At(0, 0.5f, 0));
        ASSERT_NE(nullptr, hinge);
        KitJointSetInvMassScale(*hinge, 1, 0.5f);
        KitBodySetLinearVelocity(*box, KitVec3{1, 0, 0});

        for (int i = 0; i < 30; ++i)
        {
            ASSERT_TRUE(KitSceneSimulate(*scene, 0.02f));
            ASSERT_TRUE(KitSceneFetchResults(*scene, true));
        }
        const KitVec3 p = KitActorGetGlobalPose(*boxActor).p;
        EXPECT_NEAR(0.5f, p.y, 0.05f);
        EXPECT_NEAR(0.0f, p.x, 0.05f);

        KitReleaseJoint(hinge);
        KitReleaseScene(scene);
        KitReleasePhysics(physics);
        KitReleaseFoundation(foundation);
    }
}
