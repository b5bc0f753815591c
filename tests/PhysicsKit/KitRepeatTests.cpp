// One scene played twice must give the same play bit for bit: whether the
// allocator hands the kit its blocks at rising or falling addresses, and in
// whatever order the bodies are moved before a step.

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "tests/PhysicsKit/KitTestSupport.h"

using namespace kittest;

namespace
{
// Hands out 16-byte aligned blocks from one region, from its bottom up or
// from its top down; a freed block is kept for the next request of its size.
class ArenaAllocator : public KitAllocatorCallback
{
public:
    ArenaAllocator(size_t bytes, bool downward) : m_Bytes(bytes), m_Downward(downward)
    {
        m_Region = static_cast<uint8_t*>(::operator new(bytes, std::align_val_t(16)));
        m_Next = downward ? bytes : 0;
    }
    ~ArenaAllocator() override { ::operator delete(m_Region, std::align_val_t(16)); }
    void* Allocate(size_t size, const char*, const char*, int) override
    {
        const size_t rounded = (size + 15) / 16 * 16 + 16;
        std::vector<size_t>& kept = m_Free[rounded];
        size_t at;
        if (!kept.empty())
        {
            at = kept.back();
            kept.pop_back();
        }
        else
        {
            if (rounded > m_Bytes - m_Used)
                return nullptr;
            at = m_Downward ? m_Next - rounded : m_Next;
            m_Next = m_Downward ? at : at + rounded;
            m_Used += rounded;
        }
        std::memcpy(m_Region + at, &rounded, sizeof(rounded));
        return m_Region + at + 16;
    }
    void Free(void* ptr) override
    {
        if (!ptr)
            return;
        uint8_t* block = static_cast<uint8_t*>(ptr) - 16;
        size_t rounded;
        std::memcpy(&rounded, block, sizeof(rounded));
        m_Free[rounded].push_back(static_cast<size_t>(block - m_Region));
    }

private:
    uint8_t* m_Region = nullptr;
    size_t m_Bytes, m_Next, m_Used = 0;
    bool m_Downward;
    std::map<size_t, std::vector<size_t>> m_Free;
};

intptr_t IndexOf(const KitShape* shape) { return reinterpret_cast<intptr_t>(KitActorGetUserData(*KitShapeGetActor(*shape))); }

// What a play leaves that a game could see: every body's pose bit for bit
// each step, the reports in their order by the bodies' numbers, and what a
// ray through the pile hits.
struct Play
{
    std::vector<float> poses;
    std::vector<intptr_t> reports;
    std::vector<intptr_t> hits;
};

// Boxes dropped in staggered columns onto a floor, so they meet each other
// in many pairs at once, some still sliding when the play ends; every tenth
// step each box is moved a little, first to last or last to first.
Play PlayPile(bool downward, bool reverseMoves)
{
    ArenaAllocator allocator(size_t(64) << 20, downward);
    ErrorLog errors;
    EventLog events;
    Play play;
    WorkerDispatcher dispatcher;
    KitFoundation* foundation = KitCreateFoundation(kKitVersion, allocator, errors);
    EXPECT_NE(foundation, nullptr);
    if (!foundation)
        return play;
    KitPhysics* physics = KitCreatePhysics(kKitVersion, *foundation, KitWorldScale());
    KitMaterial* material = KitCreateMaterial(*physics, 0.6f, 0.6f, 0.0f);
    KitSceneSettings desc;
    desc.gravity = KitVec3{0, -9.81f, 0};
    desc.cpuDispatcher = &dispatcher;
    desc.simulationEvents = &events;
    desc.filterShader = ReportEverything;
    desc.flags = kSceneListMovedBodies | kScenePersistentManifold;
    KitScene* scene = KitCreateScene(*physics, desc);
    KitStaticBody* floor = KitCreateStaticBody(*physics, At(0, -0.5f, 0));
    KitActorCreateShape(*reinterpret_cast<KitActor*>(floor), KitGeometry::Box(20, 0.5f, 20), *material);
    KitActorSetUserData(*reinterpret_cast<KitActor*>(floor), reinterpret_cast<void*>(intptr_t(100)));
    KitSceneAddActor(*scene, *reinterpret_cast<KitActor*>(floor));
    std::vector<KitActor*> boxes;
    for (int i = 0; i < 24; ++i)
    {
        const float x = static_cast<float>(i % 4) * 0.9f + 0.13f * static_cast<float>(i / 4);
        const float z = static_cast<float>((i / 4) % 2) * 0.45f;
        KitMovingBody* body = KitCreateMovingBody(*physics, At(x, 0.6f + 1.05f * static_cast<float>(i / 4), z));
        KitActor* actor = reinterpret_cast<KitActor*>(body);
        KitActorCreateShape(*actor, KitGeometry::Box(0.5f, 0.5f, 0.5f), *material);
        KitBodySetMassAndUpdateInertia(*body, 1.0f);
        KitActorSetUserData(*actor, reinterpret_cast<void*>(intptr_t(i)));
        KitSceneAddActor(*scene, *actor);
        boxes.push_back(actor);
    }
    for (int step = 0; step < 90; ++step)
    {
        if (step % 10 == 5)
            for (size_t k = 0; k < boxes.size(); ++k)
            {
                KitActor* box = boxes[reverseMoves ? boxes.size() - 1 - k : k];
                KitPose moved = KitActorGetGlobalPose(*box);
                moved.p.x += 0.3f;
                moved.p.y += 0.2f;
                KitActorSetGlobalPose(*box, moved, true);
            }
        EXPECT_TRUE(KitSceneSimulate(*scene, 0.02f));
        EXPECT_TRUE(KitSceneFetchResults(*scene, true));
        for (KitActor* box : boxes)
        {
            const KitPose p = KitActorGetGlobalPose(*box);
            play.poses.insert(play.poses.end(), {p.p.x, p.p.y, p.p.z, p.q.x, p.q.y, p.q.z, p.q.w});
        }
        for (const EventLog::Contact& c : events.contacts)
            play.reports.insert(play.reports.end(), {IndexOf(c.shape0), IndexOf(c.shape1), c.events, c.points});
        events.contacts.clear();
        KitHitBuffer buffer;
        KitQueryFilterData filter;
        filter.flags = kQueryStatic | kQueryDynamic;
        if (KitSceneRaycast(*scene, KitVec3{-2, 0.5f, 0.2f}, KitVec3{1, 0, 0}, 10, buffer, kHitDefault, filter, nullptr) && buffer.hasBlockingHit)
            play.hits.push_back(IndexOf(buffer.blockingHit.shape));
    }
    KitReleaseScene(scene);
    KitReleasePhysics(physics);
    KitReleaseFoundation(foundation);
    return play;
}

void ExpectSamePlay(const Play& up, const Play& down)
{
    ASSERT_EQ(up.poses.size(), down.poses.size());
    size_t firstPose = up.poses.size();
    for (size_t i = 0; i < up.poses.size() && firstPose == up.poses.size(); ++i)
        if (std::memcmp(&up.poses[i], &down.poses[i], sizeof(float)) != 0)
            firstPose = i;
    EXPECT_EQ(firstPose, up.poses.size()) << "poses part at step " << firstPose / (24 * 7) << ", box " << firstPose / 7 % 24;
    EXPECT_FALSE(up.reports.empty());
    EXPECT_EQ(up.reports, down.reports);
    EXPECT_EQ(up.hits, down.hits);
}
} // namespace

// Lost touches come in the order the shapes were made, not in the order of
// their addresses.
TEST(KitRepeat, APlayDoesNotFollowTheAddressesOfItsBlocks)
{
    ExpectSamePlay(PlayPile(false, false), PlayPile(true, false));
}

// The broadphase takes the moves at the step in the scene's actor order: in
// the order they were made, they would change the order the solver meets the
// contacts in, and with it the step.
TEST(KitRepeat, MovesBeforeAStepInAnyOrderGiveOneStep)
{
    ExpectSamePlay(PlayPile(false, false), PlayPile(false, true));
}
