/*
 * Backs tests with a fixture whose SetUp and TearDown run around each test body. The allocator,
 * error log and event log are held by value, while the kit objects are pointers that start null. A
 * test makes bodies with the Make helpers, moves time on with Step, then reads heights through Y
 * or looks at what the event log gathered.
 */
#pragma once
// A kit started for a test: an allocator that counts, an error callback that
// keeps what it hears, a dispatcher with one worker thread, and helpers that
// build bodies and static boxes.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace kittest
{
using namespace physkit;

class CountingAllocator : public KitAllocatorCallback
{
public:
    void* Allocate(size_t size, const char*, const char*, int) override;
    void Free(void* ptr) override;
    // Atomic so that changes from the test thread and the worker at once lose no update.
    std::atomic<long> live{0};
};

class ErrorLog : public KitErrorCallback
{
public:
    void Report(int code, const char* message, const char*, int) override;
    bool Contains(const std::string& text) const;
    std::vector<std::string> messages;
    std::mutex mutex;
};

class WorkerDispatcher : public KitCpuDispatcher
{
public:
    WorkerDispatcher();
    ~WorkerDispatcher() override;
    void Submit(KitTask& task) override;
    uint32_t WorkerCount() const override { return 1; }
    // Names the worker only until it is joined; after that get_id returns the default id, which
    // matches no running thread.
    std::thread::id workerId() const { return m_Worker.get_id(); }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    std::deque<KitTask*> m_Tasks;
    bool m_Stop = false;
    // Declared last because members are initialised in this order: a thread started from the
    // initialiser list finds the mutex, queue and stop flag already built.
    std::thread m_Worker;
};

// Records every event the scene reports.
struct EventLog : KitSimulationEventCallback
{
    struct Contact
    {
        KitShape* shape0;
        KitShape* shape1;
        uint16_t events;
        uint16_t flags;
        uint32_t points;
    };
    std::vector<Contact> contacts;
    std::vector<KitTriggerReport> triggers;
    std::vector<void*> broken;
    std::thread::id thread;
    void onJointsBroken(KitBrokenJoint* infos, uint32_t count) override;
    // Wake and sleep notices are dropped, so a test can't count them here.
    void onBodiesWoken(KitActor**, uint32_t) override {}
    void onBodiesAsleep(KitActor**, uint32_t) override {}
    void onContactReports(const KitContactReportHeader& header, const KitContactReport* pairs, uint32_t count) override;
    void onTriggerReports(KitTriggerReport* pairs, uint32_t count) override;
    int Count(uint16_t event) const;
    int CountTriggers(uint32_t status) const;
};

uint16_t ReportEverything(uint32_t a0, const KitFilterWords&, uint32_t a1, const KitFilterWords&, uint32_t& flags);

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    KitMovingBody* MakeBox(const KitVec3& position, const KitVec3& halfExtents, float mass = 1.0f);
    // An argument for shapeFlags replaces both default flags, so a caller adding one must repeat
    // those it keeps.
    KitStaticBody* MakeStaticBox(const KitVec3& position, const KitVec3& halfExtents, uint32_t shapeFlags = kShapeSimulation | kShapeSceneQuery);
    void Step(float dt, int count = 1);
    float Y(KitActor* actor) const { return KitActorGetGlobalPose(*actor).p.y; }

    // Outlives TearDown, as googletest destroys the fixture afterwards, so the kit can still call
    // it while shutting down there.
    CountingAllocator allocator;
    ErrorLog errors;
    WorkerDispatcher* dispatcher = nullptr;
    KitFoundation* foundation = nullptr;
    KitPhysics* physics = nullptr;
    KitMaterial* material = nullptr;
    KitScene* scene = nullptr;
    EventLog events;
    // Reports found, persisting and lost touches with their points.
    KitFilterShader shader = ReportEverything;
};

inline KitPose At(float x, float y, float z)
{
    // Only the position is set below; the rest stays as KitPose's default construction leaves it.
    KitPose p;
    p.p = KitVec3{x, y, z};
    return p;
}
}
