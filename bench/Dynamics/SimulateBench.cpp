// 1,000 spheres dropped in a 10 x 10 x 10 grid onto a static floor box,
// stepped 600 fixed steps of 0.02 s through PhysicsManager::Simulate (sync,
// step, write-back, reports), beside the solver stepping the same world
// built directly (same broadphase, solver and shapes, one step of exactly
// 0.02 s per call), and the solver again with the settings the engine gives
// it by default (7 solver iterations, friction 0.6, sleep below 0.1 m/s,
// contacts processed within the 0.01 contact offset, bounces above 2 m/s,
// only moving bodies' bounds updated): the same simulation as the engine's,
// so its difference to the engine is the engine's own work. Then 10,000 downward raycasts over the settled world
// through PhysicsQuery::Raycast beside the solver's own rayTest.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <btBulletDynamicsCommon.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BaseClasses/BenchObjectModel.h"

namespace
{
// Times the physics engine's manager and the Bullet solver on the same pile of falling spheres,
// and then raycasts over the settled pile. EngineWorld builds the scene from game objects, and
// DirectWorld builds it from Bullet objects, both placing the spheres with GridPosition. Every
// benchmark calls StartEngine first, which creates the one manager on its first call. The
// simulation benchmarks build a new world for each iteration with the timer paused, while the
// raycast ones build a single world and let it settle before timing starts.
const int kSide = 10;
const int kSteps = 600;
const int kRays = 10000;

void RegisterClasses()
{
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    RegisterPhysicsClasses();
}

// The manager is created once and shared by all later calls. It is made after the classes and
// messages are registered, and it is set as the game manager before it is awakened, so code that
// looks it up during awakening can find it.
PhysicsManager* StartEngine()
{
    static PhysicsManager* s_Manager = nullptr;
    if (s_Manager)
        return s_Manager;
    StartObjectModelForBench(&RegisterClasses);
    InitializeJobSystem();
    RegisterColliderMessages();
    GetMessageHandler().Initialize();
    s_Manager = static_cast<PhysicsManager*>(
        Object::Produce(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kPhysicsManager, s_Manager);
    s_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return s_Manager;
}

Vector3f GridPosition(int i)
{
    // x runs fastest, then z, and every 100 spheres start a new layer. Sphere 123 is at (3, 2, 2).
    // With a radius of 0.4 and a spacing of 1, neighbours start 0.2 apart, and the lowest layer
    // starts 0.6 above the floor, whose top is at height 0.
    return Vector3f(static_cast<float>(i % kSide) * 1.0f, 1.0f + static_cast<float>(i / (kSide * kSide)) * 1.0f,
                    static_cast<float>((i / kSide) % kSide) * 1.0f);
}

GameObject* MakeObject(const Vector3f& position, std::initializer_list<const char*> classes)
{
    GameObject* go = CreateGameObjectWithComponents("Body", {"Transform"});
    // The position is set before the other components are added, so the collider and the body join
    // an object that is already in place. They are added in list order, the collider before the
    // Rigidbody.
    static_cast<Transform*>(go->QueryTransform())->SetPosition(position);
    for (const char* c : classes)
        AddComponentByName(*go, c, nullptr);
    return go;
}

// Owns the floor and the spheres. Destroying them at once in the destructor leaves the shared
// manager without these bodies before the next world is built.
struct EngineWorld
{
    std::vector<GameObject*> objects;
    ~EngineWorld()
    {
        for (GameObject* go : objects)
            DestroyObjectImmediate(go);
    }
    void Build()
    {
        GameObject* floor = MakeObject(Vector3f(4.5f, -0.5f, 4.5f), {"BoxCollider"});
        // The size is the full extent, 40 x 1 x 40. DirectWorld passes half extents of 20, 0.5 and
        // 20 for the same box.
        floor->QueryComponent<BoxCollider>()->SetSize(Vector3f(40, 1, 40));
        objects.push_back(floor);
        for (int i = 0; i < kSide * kSide * kSide; ++i)
        {
            GameObject* ball = MakeObject(GridPosition(i), {"SphereCollider", "Rigidbody"});
            ball->QueryComponent<SphereCollider>()->SetRadius(0.4f);
            objects.push_back(ball);
        }
    }
};

// The world holds pointers to the configuration, dispatcher, broadphase and solver, so it is
// declared after them and is destroyed before them. engineSettings must be set before Build, which
// reads it while it creates the bodies.
struct DirectWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape floorShape{btVector3(20, 0.5f, 20)};
    btSphereShape sphere{0.4f};
    std::vector<btCollisionObject*> objects;
    std::vector<btDefaultMotionState*> states;
    std::vector<btSphereShape*> shapes;
    bool engineSettings = false;

    void Build()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = engineSettings ? 7 : 6;
        if (engineSettings)
        {
            world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
            world.setForceUpdateAllAabbs(false);
        }
        btCollisionObject* floor = new btCollisionObject();
        floor->setCollisionShape(&floorShape);
        floor->getWorldTransform().setOrigin(btVector3(4.5f, -0.5f, 4.5f));
        if (engineSettings)
        {
            floor->setFriction(0.6f);
            floor->setContactProcessingThreshold(0.01f);
        }
        world.addCollisionObject(floor);
        objects.push_back(floor);
        btVector3 inertia;
        // Computed once, because all the spheres have the same mass and radius, also those with a
        // shape of their own. For a solid sphere it is 0.4 * 1 * 0.4 * 0.4 = 0.064 on each axis.
        sphere.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < kSide * kSide * kSide; ++i)
        {
            const Vector3f p = GridPosition(i);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(p.x, p.y, p.z));
            btDefaultMotionState* state = new btDefaultMotionState(t);
            btSphereShape* shape = &sphere;
            if (engineSettings)
            {
                // With the engine's settings each body gets its own shape, kept in shapes for
                // deletion. Otherwise all bodies share the member sphere, which must not be
                // deleted.
                shape = new btSphereShape(0.4f);
                shapes.push_back(shape);
            }
            btRigidBody* body = new btRigidBody(1.0f, state, shape, inertia);
            body->setDamping(0.0f, 0.05f);
            if (engineSettings)
            {
                body->setFriction(0.6f);
                body->setContactProcessingThreshold(0.01f);
                body->setSleepingThresholds(0.1f, 0.1f);
            }
            world.addRigidBody(body);
            objects.push_back(body);
            states.push_back(state);
        }
    }
    ~DirectWorld()
    {
        for (btCollisionObject* o : objects)
        {
            // upcast returns null for the floor, which is a plain collision object. Each object is
            // taken out of the world before it is deleted, since the world still points to it. The
            // motion states and shapes go last, because the bodies refer to them.
            if (btRigidBody* body = btRigidBody::upcast(o))
                world.removeRigidBody(body);
            else
                world.removeCollisionObject(o);
            delete o;
        }
        for (btDefaultMotionState* s : states)
            delete s;
        for (btSphereShape* s : shapes)
            delete s;
    }
};

void Engine_Simulate(benchmark::State& state)
{
    PhysicsManager* manager = StartEngine();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The world is allocated on the heap so that it can be deleted while the timer is paused.
        // The measured time is then the 600 steps, or 12 simulated seconds, without building or
        // tearing down.
        EngineWorld* world = new EngineWorld();
        world->Build();
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s)
            manager->Simulate(0.02f);
        state.PauseTiming();
        delete world;
        state.ResumeTiming();
    }
}
BENCHMARK(Engine_Simulate)->Unit(benchmark::kMillisecond)->Iterations(2);

void SimulateDirectly(benchmark::State& state, bool engineSettings)
{
    StartEngine();
    for (auto _ : state)
    {
        state.PauseTiming();
        DirectWorld* world = new DirectWorld();
        world->engineSettings = engineSettings;
        world->Build();
        state.ResumeTiming();
        // With zero allowed substeps Bullet takes the given time as one variable step. It neither
        // saves up time for later nor splits the step, so each call advances exactly 0.02 s.
        for (int s = 0; s < kSteps; ++s)
            world->world.stepSimulation(0.02f, 0, 0.02f);
        state.PauseTiming();
        delete world;
        state.ResumeTiming();
    }
}

void Direct_Simulate(benchmark::State& state) { SimulateDirectly(state, false); }
BENCHMARK(Direct_Simulate)->Unit(benchmark::kMillisecond)->Iterations(2);

void Direct_SimulateEngineSettings(benchmark::State& state) { SimulateDirectly(state, true); }
BENCHMARK(Direct_SimulateEngineSettings)->Unit(benchmark::kMillisecond)->Iterations(2);

void Engine_Raycast(benchmark::State& state)
{
    PhysicsManager* manager = StartEngine();
    EngineWorld world;
    world.Build();
    // 100 steps are 2 simulated seconds, in which the spheres fall and pile up. Direct_Raycast
    // does the same with its own world, and in both cases no steps are taken while the rays are
    // timed.
    for (int s = 0; s < 100; ++s)
        manager->Simulate(0.02f);
    int hits = 0;
    for (auto _ : state)
    {
        for (int r = 0; r < kRays; ++r)
        {
            // The rays form a 100 x 100 grid with a spacing of 0.1 above the pile. Ray 1234 starts
            // at (3.4, 30, 1.2). The floor extends well past this area, so a ray that misses the
            // spheres still meets the floor.
            Ray ray{Vector3f(static_cast<float>(r % 100) * 0.1f, 30.0f, static_cast<float>(r / 100) * 0.1f), Vector3f(0, -1, 0)};
            RaycastHit hit;
            hits += PhysicsQuery::Raycast(ray, 100.0f, ~0, kQueryTriggerIgnore, hit) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(Engine_Raycast)->Unit(benchmark::kMillisecond);

void Direct_Raycast(benchmark::State& state)
{
    StartEngine();
    DirectWorld world;
    world.Build();
    for (int s = 0; s < 100; ++s)
        world.world.stepSimulation(0.02f, 0, 0.02f);
    int hits = 0;
    for (auto _ : state)
    {
        for (int r = 0; r < kRays; ++r)
        {
            const btVector3 from(static_cast<float>(r % 100) * 0.1f, 30.0f, static_cast<float>(r / 100) * 0.1f);
            // rayTest takes end points and not a direction and length, so the end lies 100 below
            // the start, the same reach as in Engine_Raycast.
            const btVector3 to = from + btVector3(0, -100.0f, 0);
            // The callback stores the closest hit so far, so each ray needs a new one. A reused
            // one would still report the previous ray's hit.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(Direct_Raycast)->Unit(benchmark::kMillisecond);
}

VELMO_BENCH_MAIN();
