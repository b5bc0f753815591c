// The toy room's vacuum in process: one suction pass over eight slime-sized
// bodies in front of the nozzle (the overlap query, an obstacle cast per
// body, the falloff curves and a force at the nozzle for each), beside a
// plain loop doing the distance-and-angle arithmetic over the same bodies'
// positions. The pass's managed heap growth is counted after warm-up.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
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
} // namespace

BENCHMARK_MAIN();
