// 2D physics figures.
//
// Broad phase: n circles of radius 0.5 at seeded random positions in a
// square whose side grows as sqrt(n) (constant density). One iteration marks
// every proxy moved and finds new contacts, beside a brute-force test of all
// n(n-1)/2 fat boxes on the same world. World step: the same bodies with
// random small velocities, no gravity and no sleep, stepped at 0.02 s with
// 8/3 iterations; heap allocations per step after warm-up are a counter.
//
// Engine: a 20 x 25 grid of unit boxes dropped onto a static floor, stepped
// 300 fixed steps of 0.02 s through PhysicsManager2D::Simulate beside the
// solver world stepping the same bodies built directly; the engine's C heap
// calls per step once the stack rests are a counter.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Physics2D/Solver/SolverWorld.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BaseClasses/BenchObjectModel.h"
#include "bench/Support/HeapCounter.h"

using namespace physics2d;

namespace
{
// A linear congruential generator with a fixed start state, so each ScatteredWorld draws the same
// sequence. The benchmark library may call a function several times with growing iteration counts,
// and each call then builds the same world again.
struct Random
{
    uint32_t state = 12345u;
    float Next()
    {
        // The unsigned product wraps modulo 2^32, which is well defined. Dropping the low 8 bits
        // leaves 24, which a float holds exactly, so dividing by 2^24 gives a value from 0 up to
        // but not including 1. The first call returns about 0.0204.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

struct ScatteredWorld
{
    SolverWorld world{Vec2(0.0f, 0.0f)};
    std::vector<SolverBody*> bodies;

    explicit ScatteredWorld(int n)
    {
        ResetSolverSettings2D();
        Random random;
        // Each circle gets 1.6 x 1.6 = 2.56 square units whatever n is: the side is 16 for 100
        // circles and 160 for 10000. Contacts per body therefore stay about level, and the timings
        // show the cost of n alone.
        const float side = 1.6f * std::sqrt(static_cast<float>(n));
        b2CircleShape circle;
        circle.m_Radius = 0.5f;
        for (int i = 0; i < n; ++i)
        {
            BodyDefinition def;
            def.kind = kDynamicBody;
            def.position = Vec2(random.Next() * side, random.Next() * side);
            def.linearVelocity = Vec2(random.Next() - 0.5f, random.Next() - 0.5f);
            // A sleeping body would drop out of the step and make later iterations cheaper than
            // the first ones.
            def.allowSleep = false;
            SolverBody* body = world.CreateBody(def);
            FixtureDefinition fixture;
            fixture.shape = &circle;
            fixture.density = 1.0f;
            body->CreateFixture(fixture, true);
            bodies.push_back(body);
        }
        // The starting contacts are made here, outside the timed loops. BroadPhase_FindNewContacts
        // never steps the world, so its iterations find the same pairs again.
        world.FindNewContacts();
    }

    // Walks body, fixture and proxy to put every proxy back among the moved ones. Nothing moves
    // between iterations, so without this a later FindNewContacts would have no moved proxies to
    // look at.
    void TouchAll()
    {
        BroadPhase& broadPhase = world.GetContactRegistry().m_BroadPhase;
        for (SolverBody* body : bodies)
            for (SolverFixture* f = body->GetFixtureList(); f; f = f->GetNext())
                for (int32_t i = 0; i < f->GetProxyCount(); ++i)
                    broadPhase.TouchProxy(f->GetProxy(i).proxyId);
    }
};

void BroadPhase_FindNewContacts(benchmark::State& state)
{
    ScatteredWorld scattered(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        scattered.TouchAll();
        scattered.world.FindNewContacts();
    }
    state.counters["contacts"] = static_cast<double>(scattered.world.GetContactCount());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BroadPhase_FindNewContacts)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

void BroadPhase_BruteForcePairs(benchmark::State& state)
{
    ScatteredWorld scattered(static_cast<int>(state.range(0)));
    std::vector<BoundingRect2D> boxes;
    const BroadPhase& broadPhase = scattered.world.GetBroadPhase();
    // Proxy 0 of the first fixture is enough because ScatteredWorld gives each body a single
    // circle. The boxes are copied into one array, so the timed loop measures the overlap tests
    // and not the walk to reach them.
    for (SolverBody* body : scattered.bodies)
        boxes.push_back(broadPhase.GetFatBox(body->GetFixtureList()->GetProxy(0).proxyId));
    int64_t pairs = 0;
    for (auto _ : state)
    {
        // Reset for each pass, so the counter reports the overlaps of one pass and not a sum over
        // iterations.
        pairs = 0;
        const size_t n = boxes.size();
        // Starting b at a + 1 tests each unordered pair once and no box against itself: 100 boxes
        // make 4950 tests.
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b)
                pairs += Overlaps(boxes[a], boxes[b]) ? 1 : 0;
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BroadPhase_BruteForcePairs)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

void World_Step(benchmark::State& state)
{
    ScatteredWorld scattered(static_cast<int>(state.range(0)));
    // Warm-up of 30 steps, 0.6 s of simulated time, before the allocation count is read, so that
    // buffers growing in the first steps stay out of the figure.
    for (int i = 0; i < 30; ++i)
        scattered.world.Step(8, 3, 0.02f);
    const uint64_t before = GetSolverHeapAllocationCount();
    int64_t steps = 0;
    for (auto _ : state)
    {
        scattered.world.Step(8, 3, 0.02f);
        ++steps;
    }
    const uint64_t after = GetSolverHeapAllocationCount();
    state.counters["heap_allocs_per_step"] = steps ? static_cast<double>(after - before) / static_cast<double>(steps) : 0.0;
    // The count after the last step, not a mean. The circles have no walls around them and drift
    // on through all iterations, so it can depend on how many steps were run.
    state.counters["contacts"] = static_cast<double>(scattered.world.GetContactCount());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(World_Step)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

// ---- the engine step beside the solver alone -----------------------------------------

const int kColumns = 20;
const int kRows = 25;
// Must stay above kSettledFrom, since the heap count covers the steps between the two.
const int kSteps = 300;

// Row by row from the bottom left: 0 is at (0, 0.6), 19 at (22.8, 0.6), 20 at (0, 1.7) and 499 at
// (22.8, 27). Unit boxes start 0.1 above the floor or the box below and 0.2 from their neighbours,
// so nothing overlaps at the start.
Vector2f GridPosition(int i) { return Vector2f(static_cast<float>(i % kColumns) * 1.2f, 0.6f + static_cast<float>(i / kColumns) * 1.1f); }

void RegisterClasses()
{
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    RegisterPhysics2DClasses();
}

// Starts the engine on the first call and hands back the same manager afterwards, so each engine
// benchmark can call it whichever runs first or alone.
PhysicsManager2D* StartEngine()
{
    static PhysicsManager2D* s_Manager = nullptr;
    if (s_Manager)
        return s_Manager;
    StartObjectModelForBench(&RegisterClasses);
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    // No settings file is loaded here, so Reset supplies the values. The object is filled in and
    // installed as the manager before it is woken.
    settings->Reset();
    SetGameManager(kPhysics2DSettings, settings);
    settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
    s_Manager = GetIPhysics2D();
    return s_Manager;
}

GameObject* MakeObject(const Vector2f& position, std::initializer_list<const char*> classes)
{
    GameObject* go = CreateGameObjectWithComponents("Body", {"Transform"});
    // The position is set before the other components are added, so colliders and bodies are
    // created in place and not moved from the origin.
    static_cast<Transform*>(go->QueryTransform())->SetPosition(Vector3f(position.x, position.y, 0));
    for (const char* c : classes)
        AddComponentByName(*go, c, nullptr);
    return go;
}

// Owns its game objects and destroys them at once in the destructor, so the next iteration's scene
// does not share the world with this one.
struct EngineScene
{
    std::vector<GameObject*> objects;
    void Build()
    {
        GameObject* floor = MakeObject(Vector2f(12, -0.5f), {"BoxCollider2D"});
        // Full width and height: centred at y -0.5 with height 1, the top of the floor lies at y
        // 0. DirectScene passes half extents, 30 and 0.5, for the same box.
        floor->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(60, 1));
        objects.push_back(floor);
        for (int i = 0; i < kColumns * kRows; ++i)
            objects.push_back(MakeObject(GridPosition(i), {"Rigidbody2D", "BoxCollider2D"}));
    }
    ~EngineScene()
    {
        for (GameObject* go : objects)
            DestroyObjectImmediate(go);
    }
};

// The counterpart of EngineScene. Gravity, friction, density and angular damping are written out
// here, while EngineScene leaves them to the engine, so a change to either side has to be matched
// in the other for the timings to stay comparable.
struct DirectScene
{
    SolverWorld world{Vec2(0.0f, -9.81f)};
    void Build()
    {
        BodyDefinition floorDef;
        floorDef.position = Vec2(12, -0.5f);
        SolverBody* floor = world.CreateBody(floorDef);
        b2PolygonShape floorBox;
        floorBox.SetAsBox(30.0f, 0.5f);
        FixtureDefinition floorFixture;
        floorFixture.shape = &floorBox;
        floorFixture.friction = 0.4f;
        floor->CreateFixture(floorFixture, true);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            BodyDefinition def;
            def.kind = kDynamicBody;
            const Vector2f p = GridPosition(i);
            def.position = Vec2(p.x, p.y);
            def.angularDamping = 0.05f;
            SolverBody* body = world.CreateBody(def);
            FixtureDefinition fixture;
            fixture.shape = &box;
            fixture.density = 1.0f;
            fixture.friction = 0.4f;
            body->CreateFixture(fixture, true);
        }
    }
};

// Heap calls of the whole process (the engine's allocators included) are
// counted over the last 100 steps, when the stack has come to rest.
const int kSettledFrom = 200;

void Engine_Simulate2D(benchmark::State& state)
{
    PhysicsManager2D* manager = StartEngine();
    uint64_t settledBefore = 0, settledCalls = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new scene for each iteration, because a stack that has settled would not fall again.
        // It is on the heap so that its destruction can be placed inside the paused section below.
        EngineScene* scene = new EngineScene();
        scene->Build();
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s)
        {
            // Read just before step 200 runs, so the difference covers steps 200 to 299.
            if (s == kSettledFrom)
                settledBefore = HeapAllocationCalls();
            manager->Simulate(0.02f);
        }
        // Taken before the scene is deleted, which keeps the teardown out of the count.
        settledCalls += HeapAllocationCalls() - settledBefore;
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
    // Three iterations of 100 settled steps give a divisor of 300.
    const double steps = static_cast<double>(state.iterations()) * (kSteps - kSettledFrom);
    state.counters["heap_allocs_per_settled_step"] = steps > 0 ? static_cast<double>(settledCalls) / steps : 0.0;
}
BENCHMARK(Engine_Simulate2D)->Unit(benchmark::kMillisecond)->Iterations(3);

void Direct_SolverStep2D(benchmark::State& state)
{
    // The manager is not used, but the call gives this benchmark the same start-up as
    // Engine_Simulate2D even when a filter runs it alone.
    StartEngine();
    for (auto _ : state)
    {
        state.PauseTiming();
        DirectScene* scene = new DirectScene();
        scene->Build();
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s)
            scene->world.Step(8, 3, 0.02f);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
}
BENCHMARK(Direct_SolverStep2D)->Unit(benchmark::kMillisecond)->Iterations(3);
}

VELMO_BENCH_MAIN();
