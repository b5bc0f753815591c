// 1,000 spheres dropped in a 10 x 10 x 10 grid onto a static floor box,
// stepped 600 fixed steps of 0.02 s through PhysicsManager::Simulate (sync,
// step, write-back, reports), beside the solver stepping the same world
// built directly (same broadphase, solver and shapes, one step of exactly
// 0.02 s per call). Then 10,000 downward raycasts over the settled world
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
const int kSide = 10;
const int kSteps = 600;
const int kRays = 10000;

void RegisterClasses()
{
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    RegisterPhysicsClasses();
}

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
    return Vector3f(static_cast<float>(i % kSide) * 1.0f, 1.0f + static_cast<float>(i / (kSide * kSide)) * 1.0f,
                    static_cast<float>((i / kSide) % kSide) * 1.0f);
}

GameObject* MakeObject(const Vector3f& position, std::initializer_list<const char*> classes)
{
    GameObject* go = CreateGameObjectWithComponents("Body", {"Transform"});
    static_cast<Transform*>(go->QueryTransform())->SetPosition(position);
    for (const char* c : classes)
        AddComponentByName(*go, c, nullptr);
    return go;
}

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

    void Build()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 6;
        btCollisionObject* floor = new btCollisionObject();
        floor->setCollisionShape(&floorShape);
        floor->getWorldTransform().setOrigin(btVector3(4.5f, -0.5f, 4.5f));
        world.addCollisionObject(floor);
        objects.push_back(floor);
        btVector3 inertia;
        sphere.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < kSide * kSide * kSide; ++i)
        {
            const Vector3f p = GridPosition(i);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(p.x, p.y, p.z));
            btDefaultMotionState* state = new btDefaultMotionState(t);
            btRigidBody* body = new btRigidBody(1.0f, state, &sphere, inertia);
            body->setDamping(0.0f, 0.05f);
            world.addRigidBody(body);
            objects.push_back(body);
            states.push_back(state);
        }
    }
    ~DirectWorld()
    {
        for (btCollisionObject* o : objects)
        {
            if (btRigidBody* body = btRigidBody::upcast(o))
                world.removeRigidBody(body);
            else
                world.removeCollisionObject(o);
            delete o;
        }
        for (btDefaultMotionState* s : states)
            delete s;
    }
};

void Engine_Simulate(benchmark::State& state)
{
    PhysicsManager* manager = StartEngine();
    for (auto _ : state)
    {
        state.PauseTiming();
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

void Direct_Simulate(benchmark::State& state)
{
    StartEngine();
    for (auto _ : state)
    {
        state.PauseTiming();
        DirectWorld* world = new DirectWorld();
        world->Build();
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s)
            world->world.stepSimulation(0.02f, 0, 0.02f);
        state.PauseTiming();
        delete world;
        state.ResumeTiming();
    }
}
BENCHMARK(Direct_Simulate)->Unit(benchmark::kMillisecond)->Iterations(2);

void Engine_Raycast(benchmark::State& state)
{
    PhysicsManager* manager = StartEngine();
    EngineWorld world;
    world.Build();
    for (int s = 0; s < 100; ++s)
        manager->Simulate(0.02f);
    int hits = 0;
    for (auto _ : state)
    {
        for (int r = 0; r < kRays; ++r)
        {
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
            const btVector3 to = from + btVector3(0, -100.0f, 0);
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
