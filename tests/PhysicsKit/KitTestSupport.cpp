/*
 * Supplies the KitTest fixture and the callbacks it hands to the kit: a counting allocator, error
 * and event logs, a dispatcher with one worker thread and a pair filter. SetUp builds foundation,
 * physics, material and scene on top of them, and TearDown takes the kit down in reverse. The kit
 * calls into these objects while it runs, so they must outlive it; the dispatcher is deleted only
 * after the foundation is released.
 */
#include "tests/PhysicsKit/KitTestSupport.h"

#include <cstdlib>
#include <new>

namespace kittest
{
uint16_t ReportEverything(uint32_t a0, const KitFilterWords&, uint32_t a1, const KitFilterWords&, uint32_t& flags)
{
    if ((a0 | a1) & kFilterObjectTrigger)
        flags = kPairTriggerDefault;
    else
        flags = kPairContactDefault | kPairReportTouchFound | kPairReportTouchPersists | kPairReportTouchLost |
                kPairReportContactPoints;
    return kFilterDefault;
}

void* CountingAllocator::Allocate(size_t size, const char*, const char*, int)
{
    ++live;
    // live counts blocks, not bytes. Free must pass the same alignment to delete as is used here.
    return ::operator new(size, std::align_val_t(16));
}

void CountingAllocator::Free(void* ptr)
{
    --live;
    ::operator delete(ptr, std::align_val_t(16));
}

void ErrorLog::Report(int, const char* message, const char*, int)
{
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(message);
}

// Matches any part of a message, so a test can look for a fragment such as "controller manager
// already".
bool ErrorLog::Contains(const std::string& text) const
{
    for (const std::string& m : messages)
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

// The thread starts while the object is being constructed, so the members the lambda uses must be
// declared before m_Worker.
WorkerDispatcher::WorkerDispatcher()
    : m_Worker([this] {
          for (;;)
          {
              KitTask* task;
              {
                  std::unique_lock<std::mutex> lock(m_Mutex);
                  m_Condition.wait(lock, [this] { return m_Stop || !m_Tasks.empty(); });
                  // The wait ends with an empty queue only when m_Stop is set, so tasks still
                  // queued at shutdown are run before the thread leaves.
                  if (m_Tasks.empty())
                      return;
                  task = m_Tasks.front();
                  m_Tasks.pop_front();
              }
              // Run outside the lock, so that a task may submit further tasks without deadlocking
              // on m_Mutex. After release the pointer is not touched again.
              task->run();
              task->release();
          }
      })
{
}

WorkerDispatcher::~WorkerDispatcher()
{
    {
        // Setting m_Stop under the lock keeps the worker from missing it between testing the
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Condition.notify_all();
    m_Worker.join();
}

void WorkerDispatcher::Submit(KitTask& task)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Only the address is queued, so the task must stay alive until the worker has released
        // it.
        m_Tasks.push_back(&task);
    }
    m_Condition.notify_all();
}

void EventLog::onJointsBroken(KitBrokenJoint* infos, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        broken.push_back(infos[i].externalReference);
}

// Copies the needed fields out of each pair, so the log doesn't rely on the caller's array
// afterwards. thread keeps the latest reporting thread only.
void EventLog::onContactReports(const KitContactReportHeader&, const KitContactReport* pairs, uint32_t count)
{
    thread = std::this_thread::get_id();
    for (uint32_t i = 0; i < count; ++i)
        contacts.push_back(Contact{pairs[i].shapes[0], pairs[i].shapes[1], pairs[i].events, pairs[i].flags, pairs[i].contactCount});
}

void EventLog::onTriggerReports(KitTriggerReport* pairs, uint32_t count)
{
    thread = std::this_thread::get_id();
    for (uint32_t i = 0; i < count; ++i)
        triggers.push_back(pairs[i]);
}

// Events are bits, so a record with several of them counts for each one asked about. Trigger
// status below is compared as a whole value instead.
int EventLog::Count(uint16_t event) const
{
    int n = 0;
    for (const Contact& c : contacts)
        n += (c.events & event) ? 1 : 0;
    return n;
}

int EventLog::CountTriggers(uint32_t status) const
{
    int n = 0;
    for (const KitTriggerReport& t : triggers)
        n += t.status == status ? 1 : 0;
    return n;
}

void KitTest::SetUp()
{
    dispatcher = new WorkerDispatcher();
    foundation = KitCreateFoundation(kKitVersion, allocator, errors);
    ASSERT_NE(nullptr, foundation);
    physics = KitCreatePhysics(kKitVersion, *foundation, KitWorldScale());
    ASSERT_NE(nullptr, physics);
    material = KitCreateMaterial(*physics, 0.6f, 0.6f, 0.0f);
    KitSceneSettings desc;
    desc.gravity = KitVec3{0, -9.81f, 0};
    desc.cpuDispatcher = dispatcher;
    desc.simulationEvents = &events;
    desc.filterShader = shader;
    desc.flags = kSceneListMovedBodies | kScenePersistentManifold;
    scene = KitCreateScene(*physics, desc);
    ASSERT_NE(nullptr, scene);
}

void KitTest::TearDown()
{
    KitReleaseScene(scene);
    KitReleasePhysics(physics);
    KitReleaseFoundation(foundation);
    delete dispatcher;
    // Everything the kit took went back through the allocator.
    EXPECT_EQ(0, allocator.live.load());
}

KitMovingBody* KitTest::MakeBox(const KitVec3& position, const KitVec3& halfExtents, float mass)
{
    KitMovingBody* body = KitCreateMovingBody(*physics, At(position.x, position.y, position.z));
    KitActor* actor = reinterpret_cast<KitActor*>(body);
    KitShape* shape = KitActorCreateShape(*actor, KitGeometry::Box(halfExtents.x, halfExtents.y, halfExtents.z), *material);
    KitShapeSetContactOffset(*shape, 0.01f);
    // Comes after the shape is made, since the inertia is worked out from the body's shapes.
    KitBodySetMassAndUpdateInertia(*body, mass);
    KitBodySetAngularDamping(*body, 0.05f);
    KitSceneAddActor(*scene, *actor);
    return body;
}

KitStaticBody* KitTest::MakeStaticBox(const KitVec3& position, const KitVec3& halfExtents, uint32_t shapeFlags)
{
    KitStaticBody* body = KitCreateStaticBody(*physics, At(position.x, position.y, position.z));
    KitActor* actor = reinterpret_cast<KitActor*>(body);
    KitShape* shape = KitActorCreateShape(*actor, KitGeometry::Box(halfExtents.x, halfExtents.y, halfExtents.z), *material, shapeFlags);
    KitShapeSetContactOffset(*shape, 0.01f);
    KitSceneAddActor(*scene, *actor);
    return body;
}

// Each simulate is paired with a waiting fetch, so no step is in flight on return. A failed assert
// leaves only this function; the calling test goes on.
void KitTest::Step(float dt, int count)
{
    for (int i = 0; i < count; ++i)
    {
        ASSERT_TRUE(KitSceneSimulate(*scene, dt));
        ASSERT_TRUE(KitSceneFetchResults(*scene, true));
    }
}
}
