// The toy room's vacuum in process: one suction pass over eight slime-sized
// bodies in front of the nozzle (the overlap query, an obstacle cast per
// body, the falloff curves and a force at the nozzle for each), beside a
// plain loop doing the distance-and-angle arithmetic over the same bodies'
// positions, and beside the same queries, casts and forces called natively
// (what the pass must do without the managed layer), and beside a native
// loop doing all the pass's required work (also the nozzle, the target
// search, the own-object check, the bounds and the pass's own curves). The
// pass's managed heap growth is counted after warm-up.
// Also the slimes' reach asking the toy tuning for the toy of each of those
// bodies' colliders: kept by instance id, beside the component search the
// tuning made each time before it kept them.
// Also the slime manager's cluster rebuild with its mass sum over 30 slimes
// and 30 held toys, beside the managed clusters it makes alone, beside a
// breadth-first search over std::vector, and
// beside a plain loop over plain records doing what the rebuild must: the
// old cluster record made, the walk through the slimes' tentacles and the
// toys' holds, a new cluster record with its member list for each part,
// every member's, own toy's and held toys' cluster set, and the mass read
// from each member's native body.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/Slimes/Tentacle.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/SolverShapes.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kBodies = 8;
constexpr int kLayer = 12;
constexpr float kRange = 4.0f;
constexpr float kStrength = 160.0f;

::MonoBehaviour* AddScript(const char* name, XentraClass* klass)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    ::MonoBehaviour* behaviour =
        static_cast<::MonoBehaviour*>(Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScriptByClass(klass);
    go->AddComponent(behaviour);
    return behaviour;
}

void RegisterPhysics() { RegisterPhysics2DClasses(); }

// The room's falloffs: by distance (1 at the nozzle, 0.3 at 4) and by angle
// off the stream's axis (1, 0.6 at 60 degrees, 0 behind).
const float kDistanceKeys[][2] = {{0.0f, 1.0f}, {4.0f, 0.3f}};
const float kAngleKeys[][2] = {{0.0f, 1.0f}, {60.0f, 0.6f}, {180.0f, 0.0f}};

float Linear(const float (*keys)[2], int count, float t)
{
    if (t <= keys[0][0])
        return keys[0][1];
    for (int i = 1; i < count; ++i)
        if (t <= keys[i][0])
            return keys[i - 1][1] + (keys[i][1] - keys[i - 1][1]) * (t - keys[i - 1][0]) / (keys[i][0] - keys[i - 1][0]);
    return keys[count - 1][1];
}

struct Room
{
    Game::VacuumToy* vacuum = nullptr;
    std::vector<GameObject*> bodies;
    std::vector<float> xs, ys;

    Room()
    {
        xentra_set_unhandled_exception_abort(false);
        xentra_domain_get();
        RegisterAllInternalCalls();
        DeclareVelmoEngineAssembly();
        DeclareGameScriptsAssembly();
        StartScriptHostEngine(&RegisterPhysics);
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetGameManager(kPhysics2DSettings, settings);
        settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.Physics2DModule.dll", "VelmoGame.dll"};
        CreateScriptHostMonoManager(assemblies, 4);
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame.dll"));
        MakeVacuum(image);
        // Slime-sized bodies along the stream, a little above and below its
        // axis, so each cast toward the nozzle meets the bodies before it.
        for (int i = 0; i < kBodies; ++i)
        {
            const float x = 0.9f + 0.4f * i;
            const float y = (i % 2 ? 0.3f : -0.3f);
            GameObject* go = CreateGameObjectWithComponents("Slime", {"Transform"});
            static_cast<::Transform*>(go->QueryTransform())->SetPosition(Vector3f(x, y, 0.0f));
            go->SetLayer(kLayer);
            AddComponentByName(*go, "Rigidbody2D", nullptr);
            AddComponentByName(*go, "CircleCollider2D", nullptr);
            bodies.push_back(go);
            xs.push_back(x);
            ys.push_back(y);
        }
    }

    // The vacuum points its nozzle (its own transform) along +x and is off,
    // so the pass pulls and never catches.
    void MakeVacuum(XentraImage* image)
    {
        vacuum = static_cast<Game::VacuumToy*>(AddScript("Vacuum", xentra_class_from_name(image, "", "VacuumToy"))->GetInstance());
        VelmoEngine::Transform* nozzle = VelmoEngine::Transform::Of(vacuum);
        nozzle->set_rotation(VelmoEngine::Quaternion{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)});
        vacuum->nozzle = nozzle;
        vacuum->forceStrength = kStrength;
        vacuum->range = kRange;
        vacuum->suctionMask.m_Mask = 1 << kLayer;
        vacuum->suctionFilter.SetLayerMask(vacuum->suctionMask);
        vacuum->distanceFalloff = Game::NewFlatCurve(kDistanceKeys, 2);
        vacuum->angleFalloff = Game::NewFlatCurve(kAngleKeys, 3);
        const float power[][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        vacuum->powerCurve = Game::NewFlatCurve(power, 2);
        vacuum->power = 1.0f;
        auto* board = static_cast<Game::AirZoneBoard*>(AddScript("Air Zones", xentra_class_from_name(image, "", "AirZoneBoard"))->GetInstance());
        board->suctionZone = xentra_new<Game::AirZone>();
        vacuum->airZones = board;
    }
};

Room& TheRoom()
{
    static Room* room = new Room();
    return *room;
}

void BM_VacuumSuctionPass(benchmark::State& st)
{
    Room& room = TheRoom();
    const std::string raised = RaisedBy([&] {
        for (int i = 0; i < 100; ++i)
            room.vacuum->SuctionPass();
        const int64_t before = xentra_gc_get_used_size();
        for (auto _ : st)
            room.vacuum->SuctionPass();
        st.counters["bodies"] = VelmoEngine::Physics2D::OverlapCircleWithFilter(
            VelmoEngine::Vector2{kRange * 0.5f, 0.0f}, kRange * 0.5f, room.vacuum->suctionFilter, room.vacuum->hits.Get());
        st.counters["managed_bytes_per_pass"] = static_cast<double>(xentra_gc_get_used_size() - before) / static_cast<double>(st.iterations());
    });
    if (!raised.empty())
        st.SkipWithError(raised.c_str());
}
BENCHMARK(BM_VacuumSuctionPass);

// The toy of each body's collider (none has one: the search's longest
// path, the collider's object and then its body's), kept by instance id
// after the first ask.
struct ToyLookups
{
    Game::ToyTuning* tuning = nullptr;
    std::vector<VelmoEngine::Collider2D*> colliders;

    explicit ToyLookups(Room& room)
    {
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame.dll"));
        // Made inactive, so it wakes once its curves are set, as in a scene.
        GameObject* go = CreateGameObjectWithComponents("Toy Tuning", {"Transform"});
        go->SetActive(false);
        ::MonoBehaviour* behaviour =
            static_cast<::MonoBehaviour*>(Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptByClass(xentra_class_from_name(image, "", "ToyTuning"));
        go->AddComponent(behaviour);
        tuning = static_cast<Game::ToyTuning*>(behaviour->GetInstance());
        const float flat[][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}};
        tuning->releaseBounceCurve = Game::NewFlatCurve(flat, 2);
        tuning->hoverReleaseCurve = Game::NewFlatCurve(flat, 2);
        go->SetActive(true);
        if (!tuning->toyBySlime)
            tuning->OnInitHook();
        const int32_t n = VelmoEngine::Physics2D::OverlapCircleWithFilter(VelmoEngine::Vector2{kRange * 0.5f, 0.0f}, kRange * 0.5f,
                                                                        room.vacuum->suctionFilter, room.vacuum->hits.Get());
        for (int32_t i = 0; i < n; ++i)
            colliders.push_back(room.vacuum->hits.At(i));
    }

    int32_t AskAll()
    {
        int32_t found = 0;
        for (VelmoEngine::Collider2D* c : colliders)
            found += tuning->GetToyOfSlime(c) ? 1 : 0;
        return found;
    }
};

void RunToyLookups(benchmark::State& st, bool kept)
{
    Room& room = TheRoom();
    const std::string raised = RaisedBy([&] {
        static ToyLookups* lookups = new ToyLookups(room);
        XentraHashtable* table = lookups->tuning->toyBySlime;
        // Without its table the tuning searches the components every time.
        lookups->tuning->toyBySlime = kept ? table : nullptr;
        for (int i = 0; i < 100; ++i)
            lookups->AskAll();
        const int64_t before = xentra_gc_get_used_size();
        for (auto _ : st)
            benchmark::DoNotOptimize(lookups->AskAll());
        st.counters["colliders"] = static_cast<double>(lookups->colliders.size());
        st.counters["managed_bytes_per_round"] = static_cast<double>(xentra_gc_get_used_size() - before) / static_cast<double>(st.iterations());
        lookups->tuning->toyBySlime = table;
    });
    if (!raised.empty())
        st.SkipWithError(raised.c_str());
}

void BM_ToyOfColliderKept(benchmark::State& st) { RunToyLookups(st, true); }
BENCHMARK(BM_ToyOfColliderKept);

void BM_ToyOfColliderSearched(benchmark::State& st) { RunToyLookups(st, false); }
BENCHMARK(BM_ToyOfColliderSearched);

// The same bodies' pull by plain arithmetic: direction, gap, angle off the
// stream's axis, the two falloffs and the force, summed.
void BM_PlainDistanceAndAngleBaseline(benchmark::State& st)
{
    Room& room = TheRoom();
    const float extents = std::sqrt(0.5f) * 0.5f * 2.0f;
    for (auto _ : st)
    {
        float fx = 0.0f, fy = 0.0f;
        for (int i = 0; i < kBodies; ++i)
        {
            const float dx = -room.xs[i], dy = -room.ys[i];
            const float d = std::sqrt(dx * dx + dy * dy);
            const float ux = dx / d, uy = dy / d;
            const float gap = d - extents;
            // -F is -x: the angle between the direction and -x.
            const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, -ux))) * 57.29578f;
            const float magnitude = kStrength * Linear(kDistanceKeys, 2, gap) * Linear(kAngleKeys, 3, angle);
            fx += ux * magnitude;
            fy += uy * magnitude;
        }
        benchmark::DoNotOptimize(fx);
        benchmark::DoNotOptimize(fy);
    }
}
BENCHMARK(BM_PlainDistanceAndAngleBaseline);

// The pass's required work without the managed layer: the same overlap
// query and, per body found, its position, the same cast toward the nozzle
// through the engine's 2D physics, the pull's arithmetic and the force on
// its rigid body, all called natively.
void BM_NativeQueriesAndPullBaseline(benchmark::State& st)
{
    Room& room = TheRoom();
    PhysicsManager2D* physics = GetIPhysics2D();
    if (!physics)
    {
        st.SkipWithError("no 2D physics");
        return;
    }
    ContactFilter2D filter;
    filter.useLayerMask = true;
    filter.layerMask = 1 << kLayer;
    const float extents = std::sqrt(0.5f) * 0.5f * 2.0f, h = kRange * 0.5f;
    Collider2D* found[16];
    RaycastHit2DRecord rays[16];
    int bodies = 0;
    for (auto _ : st)
    {
        bodies = physics->OverlapCircle(Vector2f(h, 0.0f), h, filter, found, 16);
        for (int i = 0; i < bodies; ++i)
        {
            Collider2D* c = found[i];
            const Vector3f p = c->GetTransform().GetPosition();
            const float dx = -p.x, dy = -p.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float ux = dx / d, uy = dy / d;
            const float gap = d - extents;
            const int obstacles = c->Raycast(Vector2f(ux, uy), filter, rays, 16, gap);
            const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, -ux))) * 57.29578f;
            const float magnitude = kStrength * Linear(kDistanceKeys, 2, gap) * Linear(kAngleKeys, 3, angle) / static_cast<float>(1 + obstacles);
            if (Rigidbody2D* rb = c->GetAttachedRigidbody())
                rb->AddForceAtPosition(Vector2f(ux * magnitude, uy * magnitude), Vector2f(0.0f, 0.0f), 0);
        }
    }
    st.counters["bodies"] = bodies;
}
BENCHMARK(BM_NativeQueriesAndPullBaseline);

// The collider's world box from its fixtures' shapes, as the collider's
// bounds give it to scripts: its extents' length.
float FixtureExtentsLength(const Collider2D& c)
{
    bool any = false;
    physics2d::BoundingRect2D all{};
    for (physics2d::SolverFixture* fixture : c.GetFixtures())
    {
        if (!fixture->GetBody()->IsActive())
            continue;
        const physics2d::b2Shape* shape = fixture->GetShape();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            physics2d::BoundingRect2D box;
            shape->ComputeBounds(box, fixture->GetBody()->GetPose(), child, true);
            if (!any)
                all = box;
            all.lower = physics2d::Vec2(std::min(all.lower.x, box.lower.x), std::min(all.lower.y, box.lower.y));
            all.upper = physics2d::Vec2(std::max(all.upper.x, box.upper.x), std::max(all.upper.y, box.upper.y));
            any = true;
        }
    }
    if (!any)
        return 0.0f;
    const physics2d::Vec2 e = all.Extents();
    return std::sqrt(e.x * e.x + e.y * e.y);
}

// What the pass must do per pass and per body, all called natively: the
// nozzle's world position and forward, the air zone's record, the same
// overlap query, and per body found the component search for the vacuum's
// target interface, the own-object check, the attached body, the position,
// the bounds from the fixtures, the cast toward the nozzle, the pass's own
// two falloff curves evaluated on the engine's curves and the force. The
// baseline above takes the bounds as a constant and the falloffs as
// arithmetic, and skips the search, the check and the nozzle.
void BM_NativeRequiredWorkBaseline(benchmark::State& st)
{
    Room& room = TheRoom();
    PhysicsManager2D* physics = GetIPhysics2D();
    if (!physics)
    {
        st.SkipWithError("no 2D physics");
        return;
    }
    ContactFilter2D filter;
    filter.useLayerMask = true;
    filter.layerMask = 1 << kLayer;
    ::Transform& nozzle = *ManagedWrapperToNativeOrThrow<::Transform>(room.vacuum->nozzle);
    GameObject* own = &nozzle.GetGameObject();
    const ::AnimationCurve* distance = static_cast<const ::AnimationCurve*>(room.vacuum->distanceFalloff->m_Ptr);
    const ::AnimationCurve* angles = static_cast<const ::AnimationCurve*>(room.vacuum->angleFalloff->m_Ptr);
    XentraObject* target = reinterpret_cast<XentraObject*>(xentra_class_get_type_object(XentraClassBinding<Game::IVacuumTarget>::klass));
    Game::AirZone* zone = static_cast<Game::AirZoneBoard*>(room.vacuum->airZones)->suctionZone;
    Collider2D* found[16];
    RaycastHit2DRecord rays[16];
    int bodies = 0, targets = 0;
    for (auto _ : st)
    {
        const Vector3f P = nozzle.GetPosition();
        const Vector3f F = RotateVectorByQuat(nozzle.GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
        const float h = kRange * 0.5f;
        zone->active = true;
        zone->point = VelmoEngine::Vector2{P.x + F.x, P.y + F.y};
        zone->radius = kRange;
        bodies = physics->OverlapCircle(Vector2f(P.x + F.x * h, P.y + F.y * h), h, filter, found, 16);
        for (int i = 0; i < bodies; ++i)
        {
            Collider2D* c = found[i];
            GameObject& go = c->GetGameObject();
            if (GetComponentByScriptingType(go, target))
                ++targets;
            if (&go == own)
                continue;
            Rigidbody2D* rb = c->GetAttachedRigidbody();
            const Vector3f p = c->GetTransform().GetPosition();
            const float dx = P.x - p.x, dy = P.y - p.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float ux = dx / d, uy = dy / d;
            const float gap = d - FixtureExtentsLength(*c);
            const int obstacles = c->Raycast(Vector2f(ux, uy), filter, rays, 16, gap);
            const float fd = std::sqrt(F.x * F.x + F.y * F.y);
            const float cosine = (ux * -F.x + uy * -F.y) / fd;
            const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))) * 57.29578f;
            const float magnitude = kStrength * distance->Evaluate(gap) * angles->Evaluate(angle) / static_cast<float>(1 + obstacles);
            if (rb)
                rb->AddForceAtPosition(Vector2f(ux * magnitude, uy * magnitude), Vector2f(P.x, P.y), 0);
        }
    }
    st.counters["bodies"] = bodies;
    benchmark::DoNotOptimize(targets);
}
BENCHMARK(BM_NativeRequiredWorkBaseline);

// 30 slimes in chains of five: slime i holds loose toy i with its first
// tentacle, and the next slime of its chain holds the same toy with its
// second, so one old cluster of all 30 splits into six. The components sit
// on inactive objects: only their fields are read. Their hold and arm lists
// are made with the room the toy's and the slime's own set-ups give them.
constexpr int kSlimes = 30;
constexpr int kChain = 5;

struct Clusters
{
    Game::SlimeManager* manager = nullptr;
    std::vector<Game::SlimeMonster*> slimes;
    // The same holds as plain indices: slime -> the slimes it shares a toy with.
    std::vector<std::vector<int>> links;
    std::vector<float> masses;
    std::vector<::Rigidbody2D*> bodies;

    template<class T>
    static T* Add(XentraImage* image, const char* name, GameObject** made = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
        go->SetActive(false);
        ::MonoBehaviour* behaviour =
            static_cast<::MonoBehaviour*>(Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptByClass(xentra_class_from_name(image, "", name));
        go->AddComponent(behaviour);
        if (made)
            *made = go;
        return static_cast<T*>(behaviour->GetInstance());
    }

    Clusters()
    {
        TheRoom();
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame.dll"));
        RaisedBy([&] {
            manager = Add<Game::SlimeManager>(image, "SlimeManager");
            manager->clusters = Game::NewList<Game::SlimeCluster*>();
            std::vector<Game::Toy*> loose;
            for (int i = 0; i < kSlimes; ++i)
            {
                GameObject* go = nullptr;
                Game::SlimeMonster* slime = Add<Game::SlimeMonster>(image, "SlimeMonster", &go);
                AddComponentByName(*go, "Rigidbody2D", nullptr);
                slime->body = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody2D>(static_cast<VelmoEngine::Component*>(slime));
                slime->ownToy = Add<Game::Toy>(image, "Toy");
                slime->ownToy->holdingTentacles = Game::NewList<Game::Tentacle*>(Game::Toy::kHoldListRoom);
                slime->tentacles = Game::NewList<Game::Tentacle*>(Game::SlimeMonster::kArmListRoom);
                for (int t = 0; t < 2; ++t)
                {
                    Game::Tentacle* arm = Add<Game::Tentacle>(image, "Tentacle");
                    arm->owner = slime;
                    Game::ListAdd(slime->tentacles, arm);
                }
                Game::Toy* toy = Add<Game::Toy>(image, "Toy");
                toy->holdingSlimes = Game::NewList<Game::SlimeMonster*>(Game::Toy::kHoldListRoom);
                toy->holdingTentacles = Game::NewList<Game::Tentacle*>(Game::Toy::kHoldListRoom);
                loose.push_back(toy);
                slimes.push_back(slime);
                masses.push_back(slime->body->get_mass());
                bodies.push_back(ManagedWrapperToNativeOrThrow<::Rigidbody2D>(slime->body));
            }
            links.assign(kSlimes, {});
            for (int i = 0; i < kSlimes; ++i)
            {
                Hold(slimes[i], 0, loose[i]);
                if ((i + 1) % kChain != 0)
                {
                    Hold(slimes[i + 1], 1, loose[i]);
                    links[i].push_back(i + 1);
                    links[i + 1].push_back(i);
                }
            }
        });
    }

    static void Hold(Game::SlimeMonster* slime, int arm, Game::Toy* toy)
    {
        Game::Tentacle* t = slime->tentacles.At(arm);
        t->heldToy = toy;
        t->isHolding = true;
        Game::ListAdd(toy->holdingSlimes, slime);
        Game::ListAdd(toy->holdingTentacles, t);
    }

    // Every slime in one old cluster, as after a merge.
    Game::SlimeCluster* OneCluster()
    {
        Game::ListClear(manager->clusters);
        Game::SlimeCluster* all = Game::SlimeCluster::New();
        for (Game::SlimeMonster* slime : slimes)
            Game::ListAdd(all->slimes, slime);
        Game::ListAdd(manager->clusters, all);
        return all;
    }
};

Clusters& TheClusters()
{
    static Clusters* clusters = new Clusters();
    return *clusters;
}

void BM_RebuildClusterAndMass(benchmark::State& st)
{
    Clusters& c = TheClusters();
    float mass = 0.0f;
    const std::string raised = RaisedBy([&] {
        for (auto _ : st)
        {
            c.manager->RebuildCluster(c.OneCluster());
            mass = 0.0f;
            for (int32_t i = 0; i < c.manager->clusters.Count(); ++i)
                mass += c.manager->clusters.At(i)->totalMass;
            benchmark::DoNotOptimize(mass);
        }
        st.counters["clusters"] = c.manager->clusters.Count();
        st.counters["mass"] = mass;
    });
    if (!raised.empty())
        st.SkipWithError(raised.c_str());
}
BENCHMARK(BM_RebuildClusterAndMass);

// The rebuild's set-up alone (the one old cluster of all 30), which the
// rebuild's figure includes.
void BM_OneClusterSetUp(benchmark::State& st)
{
    Clusters& c = TheClusters();
    const std::string raised = RaisedBy([&] {
        for (auto _ : st)
            benchmark::DoNotOptimize(c.OneCluster());
    });
    if (!raised.empty())
        st.SkipWithError(raised.c_str());
}
BENCHMARK(BM_OneClusterSetUp);

// The managed objects the rebuild must make, alone: six new clusters, each
// with room for its five members, added to the manager's list (the list
// cleared first, as the set-up clears it), with no walk and no member set.
void BM_SixNewClustersOnly(benchmark::State& st)
{
    Clusters& c = TheClusters();
    const std::string raised = RaisedBy([&] {
        for (auto _ : st)
        {
            Game::ListClear(c.manager->clusters);
            for (int k = 0; k < kSlimes / kChain; ++k)
                Game::ListAdd(c.manager->clusters, Game::SlimeCluster::NewWithRoom(kChain));
            benchmark::DoNotOptimize(c.manager->clusters.Get());
        }
    });
    if (!raised.empty())
        st.SkipWithError(raised.c_str());
}
BENCHMARK(BM_SixNewClustersOnly);

// The same split by a breadth-first search over std::vector, summing each
// component's mass.
void BM_VectorBreadthFirstBaseline(benchmark::State& st)
{
    Clusters& c = TheClusters();
    std::vector<int> mark(kSlimes), queue;
    std::vector<float> totals;
    queue.reserve(kSlimes);
    for (auto _ : st)
    {
        std::fill(mark.begin(), mark.end(), -1);
        totals.clear();
        for (int i = 0; i < kSlimes; ++i)
        {
            if (mark[i] != -1)
                continue;
            const int component = static_cast<int>(totals.size());
            totals.push_back(0.0f);
            mark[i] = component;
            queue.assign(1, i);
            for (size_t q = 0; q < queue.size(); ++q)
            {
                const int g = queue[q];
                totals[component] += c.masses[g];
                for (int other : c.links[g])
                    if (mark[other] == -1)
                    {
                        mark[other] = component;
                        queue.push_back(other);
                    }
            }
        }
        benchmark::DoNotOptimize(totals.data());
    }
    st.counters["clusters"] = static_cast<double>(totals.size());
}
BENCHMARK(BM_VectorBreadthFirstBaseline);

// The rebuild's records as plain structs, linked as the managed ones are.
// Clusters and their lists come from malloc itself: the process's operator
// new is the engine's, which records every allocation.
template<class T>
struct MallocAllocator
{
    using value_type = T;
    MallocAllocator() = default;
    template<class U>
    MallocAllocator(const MallocAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(std::malloc(n * sizeof(T))); }
    void deallocate(T* p, size_t) { std::free(p); }
    bool operator==(const MallocAllocator&) const { return true; }
};
struct PlainCluster;
struct PlainToy;
struct PlainSlime;
struct PlainTentacle
{
    PlainSlime* owner = nullptr;
    PlainToy* heldToy = nullptr;
    bool isHolding = false;
};
struct PlainToy
{
    std::vector<PlainSlime*> holdingSlimes;
    std::vector<PlainTentacle*> holdingTentacles;
    PlainSlime* slime = nullptr;
    PlainCluster* cluster = nullptr;
};
struct PlainSlime
{
    std::vector<PlainTentacle*> tentacles;
    PlainToy* ownToy = nullptr;
    PlainCluster* cluster = nullptr;
    ::Rigidbody2D* body = nullptr;
    // The slime's first place in the cluster being rebuilt, plus one (0:
    // not in it).
    int32_t rebuildPlace = 0;
};
struct PlainCluster
{
    std::vector<PlainSlime*, MallocAllocator<PlainSlime*>> slimes;
    float totalMass = 0.0f;
    int32_t leaderId = 0;

    static PlainCluster* New() { return new (std::malloc(sizeof(PlainCluster))) PlainCluster; }
    static void Delete(PlainCluster* c)
    {
        c->~PlainCluster();
        std::free(c);
    }
};

struct PlainRoom
{
    std::vector<std::unique_ptr<PlainSlime>> slimes;
    std::vector<std::unique_ptr<PlainToy>> toys;
    std::vector<std::unique_ptr<PlainTentacle>> tentacles;
    std::vector<PlainCluster*, MallocAllocator<PlainCluster*>> clusters;

    // The same slimes, toys and holds as the managed room's.
    explicit PlainRoom(Clusters& c)
    {
        for (int i = 0; i < kSlimes; ++i)
        {
            slimes.push_back(std::make_unique<PlainSlime>());
            PlainSlime* s = slimes.back().get();
            s->body = c.bodies[static_cast<size_t>(i)];
            toys.push_back(std::make_unique<PlainToy>());
            s->ownToy = toys.back().get();
            for (int t = 0; t < 2; ++t)
            {
                tentacles.push_back(std::make_unique<PlainTentacle>());
                tentacles.back()->owner = s;
                s->tentacles.push_back(tentacles.back().get());
            }
        }
        for (int i = 0; i < kSlimes; ++i)
        {
            toys.push_back(std::make_unique<PlainToy>());
            PlainToy* loose = toys.back().get();
            Hold(slimes[static_cast<size_t>(i)].get(), 0, loose);
            if ((i + 1) % kChain != 0)
                Hold(slimes[static_cast<size_t>(i + 1)].get(), 1, loose);
        }
    }
    ~PlainRoom() { Clear(); }

    static void Hold(PlainSlime* s, int arm, PlainToy* toy)
    {
        PlainTentacle* t = s->tentacles[static_cast<size_t>(arm)];
        t->heldToy = toy;
        t->isHolding = true;
        toy->holdingSlimes.push_back(s);
        toy->holdingTentacles.push_back(t);
    }

    void Clear()
    {
        for (PlainCluster* c : clusters)
            PlainCluster::Delete(c);
        clusters.clear();
    }

    PlainCluster* OneCluster()
    {
        Clear();
        PlainCluster* all = PlainCluster::New();
        for (auto& s : slimes)
            all->slimes.push_back(s.get());
        clusters.push_back(all);
        return all;
    }

    static void SetCluster(PlainSlime* s, PlainCluster* c)
    {
        s->cluster = c;
        s->ownToy->cluster = c;
        for (PlainTentacle* t : s->tentacles)
            if (t->heldToy)
                t->heldToy->cluster = c;
    }

    void Rebuild(PlainCluster* old)
    {
        clusters.erase(std::find(clusters.begin(), clusters.end(), old));
        const size_t n = old->slimes.size();
        for (size_t i = n; i-- > 0;)
            old->slimes[i]->rebuildPlace = static_cast<int32_t>(i) + 1;
        int32_t mark[kSlimes], queue[kSlimes], firstOf[kSlimes + 1];
        std::fill(mark, mark + n, -1);
        size_t head = 0, tail = 0;
        int32_t component = -1;
        auto visit = [&](PlainSlime* x) {
            const int32_t at = x->rebuildPlace - 1;
            if (at < 0 || mark[at] != -1)
                return;
            mark[at] = component;
            queue[tail++] = at;
        };
        for (size_t i = 0; i < n; ++i)
        {
            if (mark[i] != -1)
                continue;
            firstOf[++component] = static_cast<int32_t>(tail);
            mark[i] = component;
            queue[tail++] = static_cast<int32_t>(i);
            while (head < tail)
            {
                PlainSlime* g = old->slimes[static_cast<size_t>(queue[head++])];
                for (PlainTentacle* arm : g->tentacles)
                {
                    if (!arm->isHolding || !arm->heldToy)
                        continue;
                    for (PlainSlime* holder : arm->heldToy->holdingSlimes)
                        if (holder != g)
                            visit(holder);
                    if (arm->heldToy->slime)
                        visit(arm->heldToy->slime);
                }
                for (PlainTentacle* arm : g->ownToy->holdingTentacles)
                    if (arm->owner != g)
                        visit(arm->owner);
            }
        }
        firstOf[component + 1] = static_cast<int32_t>(tail);
        for (int32_t k = 0; k <= component; ++k)
        {
            PlainCluster* c = PlainCluster::New();
            clusters.push_back(c);
            c->slimes.reserve(static_cast<size_t>(firstOf[k + 1] - firstOf[k]));
            for (int32_t q = firstOf[k]; q < firstOf[k + 1]; ++q)
            {
                PlainSlime* s = old->slimes[static_cast<size_t>(queue[q])];
                c->slimes.push_back(s);
                SetCluster(s, c);
                if (s->body && s->body->GetGravityScale() > 0.0f)
                    c->totalMass += s->body->GetMass();
            }
        }
        for (PlainSlime* s : old->slimes)
            s->rebuildPlace = 0;
        PlainCluster::Delete(old);
    }
};

void BM_PlainRecordsRebuildBaseline(benchmark::State& st)
{
    PlainRoom room(TheClusters());
    float mass = 0.0f;
    for (auto _ : st)
    {
        room.Rebuild(room.OneCluster());
        mass = 0.0f;
        for (PlainCluster* c : room.clusters)
            mass += c->totalMass;
        benchmark::DoNotOptimize(mass);
    }
    st.counters["clusters"] = static_cast<double>(room.clusters.size());
    st.counters["mass"] = mass;
}
BENCHMARK(BM_PlainRecordsRebuildBaseline);

// The plain loop's set-up alone (its one old cluster of all 30), which its
// figure includes, as the managed set-up's is in the rebuild's.
void BM_PlainRecordsOneClusterSetUp(benchmark::State& st)
{
    PlainRoom room(TheClusters());
    for (auto _ : st)
        benchmark::DoNotOptimize(room.OneCluster());
}
BENCHMARK(BM_PlainRecordsOneClusterSetUp);
} // namespace

VELMO_BENCH_MAIN();
