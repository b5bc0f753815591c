#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/PhysicsKit/KitTestSupport.h"

namespace kit_query_tests
{

using namespace kittest;

namespace
{
KitActor* AsActor(void* p) { return reinterpret_cast<KitActor*>(p); }

bool Ray(KitScene& scene, KitVec3 origin, KitVec3 dir, float distance, KitQueryHit& hit, uint32_t flags = kQueryStatic | kQueryDynamic)
{
    KitHitBuffer buffer;
    KitQueryFilterData filter;
    filter.flags = flags;
    if (!KitSceneRaycast(scene, origin, dir, distance, buffer, kHitDefault, filter, nullptr) || !buffer.hasBlockingHit)
        return false;
    hit = buffer.blockingHit;
    return true;
}
}

TEST_F(KitTest, RaycastsHitKnownPointsAndFollowTheActorKindFlags)
{
    KitStaticBody* floor = MakeStaticBox({0, -0.5f, 0}, {10, 0.5f, 10});
    KitMovingBody* box = MakeBox({3, 2, 0}, {0.5f, 0.5f, 0.5f});
    KitQueryHit hit;
    ASSERT_TRUE(Ray(*scene, {0, 5, 0}, {0, -1, 0}, 100, hit));
    EXPECT_EQ(AsActor(floor), hit.actor);
    EXPECT_NEAR(5.0f, hit.distance, 1e-4f);
    EXPECT_NEAR(0.0f, hit.position.y, 1e-4f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
    ASSERT_TRUE(Ray(*scene, {3, 5, 0}, {0, -1, 0}, 100, hit));
    EXPECT_EQ(AsActor(box), hit.actor);
    EXPECT_NEAR(2.5f, hit.position.y, 1e-4f);
    ASSERT_TRUE(Ray(*scene, {3, 5, 0}, {0, -1, 0}, 100, hit, kQueryStatic));
    EXPECT_EQ(AsActor(floor), hit.actor);
    EXPECT_FALSE(Ray(*scene, {3, 5, 0}, {0, -1, 0}, 2.0f, hit));
    // The query tree follows the body after a step.
    Step(0.02f, 10);
    ASSERT_TRUE(Ray(*scene, {3, 5, 0}, {0, -1, 0}, 100, hit, kQueryDynamic));
    EXPECT_NEAR(Y(AsActor(box)) + 0.5f, hit.position.y, 1e-3f);
}

// A body creeping by less than its query bounds' slack keeps its place in
// the query tree; rays still answer from where the shape is now, not from
// the bounds it had when the tree last took it.
TEST_F(KitTest, RaysFollowACreepingBodyWithinItsKeptQueryBounds)
{
    // Faces at x = 1 and 9; two steps at 2.5 m/s move them by 0.1, less
    // than the slack of an 8 m box.
    KitMovingBody* box = MakeBox({5, 6, 0}, {4, 4, 4});
    KitActorSetActorFlag(*AsActor(box), kActorDisableGravity, true);
    KitBodySetLinearVelocity(*box, {2.5f, 0, 0});
    Step(0.02f, 2);
    ASSERT_NEAR(5.1f, KitActorGetGlobalPose(*AsActor(box)).p.x, 1e-4f);
    KitQueryHit hit;
    // Inside the old left face, outside the new one: a miss.
    EXPECT_FALSE(Ray(*scene, {1.05f, 15, 0}, {0, -1, 0}, 100, hit));
    // Outside the old right face, inside the new one: a hit.
    ASSERT_TRUE(Ray(*scene, {9.05f, 15, 0}, {0, -1, 0}, 100, hit));
    EXPECT_EQ(AsActor(box), hit.actor);
}

TEST_F(KitTest, TouchesBeforeTheBlockAreKeptUpToTheBuffer)
{
    for (int i = 0; i < 5; ++i)
        MakeStaticBox({0, 2.0f * i, 0}, {0.5f, 0.2f, 0.5f});
    struct TouchAll : KitQueryFilter
    {
        int filterShape(const KitFilterWords&, const KitShape&, const KitActor&, uint32_t&) override { return kHitTouch; }
        int filterHit(const KitFilterWords&, const KitQueryHit&) override { return kHitTouch; }
    } touchAll;
    KitQueryHit touches[3];
    KitHitBuffer buffer;
    buffer.touches = touches;
    buffer.touchCapacity = 3;
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    EXPECT_TRUE(KitSceneRaycast(*scene, {0, 20, 0}, {0, -1, 0}, 100, buffer, kHitDefault, filter, &touchAll));
    EXPECT_FALSE(buffer.hasBlockingHit);
    EXPECT_EQ(3u, buffer.touchCount);
}

TEST_F(KitTest, SweepsOverlapsAndPointDistances)
{
    MakeStaticBox({0, -0.5f, 0}, {10, 0.5f, 10});
    KitHitBuffer buffer;
    KitQueryFilterData filter;
    ASSERT_TRUE(KitSceneSweep(*scene, KitGeometry::Sphere(0.5f), At(0, 5, 0), {0, -1, 0}, 10, buffer, kHitDefault, filter, nullptr));
    EXPECT_NEAR(4.5f, buffer.blockingHit.distance, 1e-2f);
    KitQueryHit touches[4];
    buffer.touches = touches;
    buffer.touchCapacity = 4;
    EXPECT_TRUE(KitSceneOverlap(*scene, KitGeometry::Sphere(0.5f), At(0, 0.3f, 0), buffer, filter, nullptr));
    EXPECT_EQ(1u, buffer.touchCount);
    EXPECT_FALSE(KitSceneOverlap(*scene, KitGeometry::Sphere(0.5f), At(0, 0.7f, 0), buffer, filter, nullptr));
    KitVec3 closest;
    const float d2 = KitGeometryPointDistance({0, 3, 0}, KitGeometry::Box(1, 1, 1), At(0, 0, 0), &closest);
    EXPECT_NEAR(4.0f, d2, 1e-3f);
    EXPECT_NEAR(1.0f, closest.y, 1e-3f);
    EXPECT_EQ(0.0f, KitGeometryPointDistance({0, 0.5f, 0}, KitGeometry::Box(1, 1, 1), At(0, 0, 0), nullptr));
}

TEST_F(KitTest, QueriesRunFromManyThreadsAtOnce)
{
    for (int i = 0; i < 20; ++i)
        MakeStaticBox({float(i) * 2, 0, 0}, {0.5f, 0.5f, 0.5f});
    std::atomic<int> hits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
            {
                KitQueryHit hit;
                if (Ray(*scene, {float(i % 20) * 2, 5, 0}, {0, -1, 0}, 10, hit))
                    ++hits;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(800, hits.load());
}

TEST_F(KitTest, TheFirstQueriesAfterStepsFindTheBodiesWhereTheStepsLeftThem)
{
    // Thirty steps without a query carry twenty boxes 3 m from where the
    // query tree last saw them; the first queries, from four threads at
    // once, must find each box where it is and none where it was.
    std::vector<KitMovingBody*> boxes;
    for (int i = 0; i < 20; ++i)
    {
        KitMovingBody* box = MakeBox({float(i) * 3, 0, 0}, {0.5f, 0.5f, 0.5f});
        KitActorSetActorFlag(*AsActor(box), kActorDisableGravity, true);
        KitBodySetLinearVelocity(*box, {0, 0, 5});
        boxes.push_back(box);
    }
    Step(0.02f, 30);
    for (KitMovingBody* box : boxes)
        ASSERT_NEAR(3.0f, KitActorGetGlobalPose(*AsActor(box)).p.z, 1e-3f);
    std::atomic<int> found{0};
    std::atomic<int> stale{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; ++k)
            {
                const int i = (k + t * 5) % 20;
                KitQueryHit hit;
                if (Ray(*scene, {float(i) * 3, 5, 3}, {0, -1, 0}, 10, hit) && hit.actor == AsActor(boxes[i]))
                    ++found;
                if (Ray(*scene, {float(i) * 3, 5, 0}, {0, -1, 0}, 10, hit))
                    ++stale;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(80, found.load());
    EXPECT_EQ(0, stale.load());
}

// Two boxes in one place are hit at exactly one distance: every query must
// answer the same whichever of them the query tree was handed first.
TEST_F(KitTest, HitsAtOneDistanceFollowTheQueryOrderNotTheTree)
{
    struct TouchAll : KitQueryFilter
    {
        int filterShape(const KitFilterWords&, const KitShape&, const KitActor&, uint32_t&) override { return kHitTouch; }
        int filterHit(const KitFilterWords&, const KitQueryHit&) override { return kHitTouch; }
    } touchAll;
    for (int lowFirst = 0; lowFirst < 2; ++lowFirst)
    {
        SCOPED_TRACE(lowFirst ? "low key inserted first" : "high key inserted first");
        const float x = 20.0f * lowFirst;
        KitShape* shapes[2];
        KitActor* actors[2];
        for (int i = 0; i < 2; ++i)
        {
            actors[i] = reinterpret_cast<KitActor*>(KitCreateStaticBody(*physics, At(x, 0, 0)));
            shapes[i] = KitActorCreateShape(*actors[i], KitGeometry::Box(0.5f, 0.5f, 0.5f), *material, kShapeSimulation | kShapeSceneQuery);
            ASSERT_NE(nullptr, shapes[i]);
        }
        // shapes[0] carries the lower key; the tree gets them in the case's order.
        KitShapeSetQueryOrder(*shapes[0], 5);
        KitShapeSetQueryOrder(*shapes[1], 9);
        ASSERT_TRUE(KitSceneAddActor(*scene, *actors[lowFirst ? 0 : 1]));
        ASSERT_TRUE(KitSceneAddActor(*scene, *actors[lowFirst ? 1 : 0]));

        KitHitBuffer buffer;
        KitQueryFilterData filter;
        ASSERT_TRUE(KitSceneRaycast(*scene, {x, 5, 0}, {0, -1, 0}, 10, buffer, kHitDefault, filter, nullptr));
        EXPECT_EQ(shapes[0], buffer.blockingHit.shape);
        ASSERT_TRUE(KitSceneSweep(*scene, KitGeometry::Sphere(0.25f), At(x, 5, 0), {0, -1, 0}, 10, buffer, kHitDefault, filter, nullptr));
        EXPECT_EQ(shapes[0], buffer.blockingHit.shape);
        filter.flags |= kQueryAnyHit;
        ASSERT_TRUE(KitSceneRaycast(*scene, {x, 5, 0}, {0, -1, 0}, 10, buffer, kHitDefault, filter, nullptr));
        EXPECT_EQ(shapes[0], buffer.blockingHit.shape);

        KitQueryHit touches[4];
        buffer.touches = touches;
        buffer.touchCapacity = 4;
        filter.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
        ASSERT_TRUE(KitSceneSweep(*scene, KitGeometry::Sphere(0.25f), At(x, 5, 0), {0, -1, 0}, 10, buffer, kHitDefault, filter, &touchAll));
        ASSERT_EQ(2u, buffer.touchCount);
        EXPECT_EQ(shapes[0], touches[0].shape);
        EXPECT_EQ(shapes[1], touches[1].shape);
        ASSERT_TRUE(KitSceneOverlap(*scene, KitGeometry::Sphere(0.25f), At(x, 0, 0), buffer, filter, nullptr));
        ASSERT_EQ(2u, buffer.touchCount);
        EXPECT_EQ(shapes[0], touches[0].shape);
        EXPECT_EQ(shapes[1], touches[1].shape);

        // Keys changed while both are in the tree order the next query by the
        // new keys, and putting them back gives the first answers again.
        for (const int low : {1, 0})
        {
            KitShapeSetQueryOrder(*shapes[low], 5);
            KitShapeSetQueryOrder(*shapes[1 - low], 9);
            ASSERT_TRUE(KitSceneOverlap(*scene, KitGeometry::Sphere(0.25f), At(x, 0, 0), buffer, filter, nullptr));
            ASSERT_EQ(2u, buffer.touchCount);
            EXPECT_EQ(shapes[low], touches[0].shape);
            KitHitBuffer block;
            ASSERT_TRUE(KitSceneRaycast(*scene, {x, 5, 0}, {0, -1, 0}, 10, block, kHitDefault, KitQueryFilterData(), nullptr));
            EXPECT_EQ(shapes[low], block.blockingHit.shape);
        }
    }
    // Without keys, the order of creation decides: here the later-created
    // shape enters the tree first.
    KitShape* created[2];
    KitActor* later[2];
    for (int i = 0; i < 2; ++i)
    {
        later[i] = reinterpret_cast<KitActor*>(KitCreateStaticBody(*physics, At(40, 0, 0)));
        created[i] = KitActorCreateShape(*later[i], KitGeometry::Box(0.5f, 0.5f, 0.5f), *material, kShapeSimulation | kShapeSceneQuery);
        ASSERT_NE(nullptr, created[i]);
    }
    ASSERT_TRUE(KitSceneAddActor(*scene, *later[1]));
    ASSERT_TRUE(KitSceneAddActor(*scene, *later[0]));
    KitHitBuffer buffer;
    KitQueryFilterData filter;
    ASSERT_TRUE(KitSceneSweep(*scene, KitGeometry::Sphere(0.25f), At(40, 5, 0), {0, -1, 0}, 10, buffer, kHitDefault, filter, nullptr));
    EXPECT_EQ(created[0], buffer.blockingHit.shape);
}

}  // namespace kit_query_tests
