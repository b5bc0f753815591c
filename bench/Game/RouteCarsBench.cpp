// The route room's toy cars, played headless on the virtual clock with the
// game's script assemblies as the player carries them, from the room bundle
// in $VELMO_BENCH_BUNDLE (a variant whose boot scene starts in the route
// room) on a 1 x 1 surface, so that the rasterizer's fill stays out of the
// figures. After $VELMO_BENCH_WARMUP frames (default 600), in this order:
//   RouteRoomFrameNoCars: the room's frame as it opens, its two dispensers
//     each holding the car it offers and none out on the floor;
//   CarPoolSpawnReturn: a car taken from the manager's pool, copied from its
//     template, shown, and handed back;
//   FreshInstantiateBaseline: the same car made by instantiating the prefab,
//     copied, shown, and destroyed;
//   RouteRoomFrame30Cars: the same room's frame with 30 cars out on the
//     floor, each winding its track's path with a marker under it (a car
//     whose path has run out starts it again, so that markers keep coming
//     and going through their pool).
// The two frames run again with the room's cameras off (NotDrawn): the
// scripts, physics and particles without the draw calls. Each counts the
// managed bytes allocated (the collector's running total) and the engine
// objects made, per frame or per spawn.
#include "bench/Player/BenchRoomPlayer.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/RouteRoom/PathCars.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
using benchroom::EnvInt;
using benchroom::ManagedBytesAllocated;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

constexpr int kCarsOut = 30;
const Vector3 kAway{0.0f, -666.0f, 0.0f};


// The bench's work runs inside a managed frame, as script code does, so
// that a managed exception comes back here instead of ending the process.
std::function<void()> s_Call;
void RunCall() { s_Call(); }
class BenchCallHost : public XentraObject
{
};
void RegisterHost(XentraImage* image)
{
    XentraClassBuilder<BenchCallHost, XentraObject>(image, "RouteCarsBench", "CallHost").Method("Run", &RunCall);
}

bool InManagedFrame(benchmark::State& state, const std::function<void()>& call)
{
    s_Call = call;
    XentraException* raised = nullptr;
    xentra_runtime_invoke(XentraClassBinding<BenchCallHost>::klass->FindMethod("Run", 0), nullptr, nullptr, &raised);
    s_Call = nullptr;
    if (raised)
        state.SkipWithError(raised->GetClass()->GetName());
    return raised == nullptr;
}



void Frame()
{
    RunEngineFrame();
    DisplayManager::Instance()->present();
}

bool StartRoom()
{
    if (benchroom::RoomApp() != nullptr)
        return true;
    benchroom::RoomStart start;
    start.declare = [] { xentra_declare_assembly("RouteCarsBench.dll", &RegisterHost); };
    start.opened = [] { xentra_domain_assembly_open(xentra_domain_get(), "RouteCarsBench"); };
    if (!benchroom::StartRoomPlayer(start))
        return false;
    for (int i = EnvInt("VELMO_BENCH_WARMUP", 600); i > 0; --i)
        Frame();
    return true;
}

Game::PathCarManager* Manager(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle");
        return nullptr;
    }
    Game::PathCarManager* manager = Game::SingletonGetInstance<Game::PathCarManager>();
    if (manager == nullptr || manager->carPool == nullptr || !manager->templates || manager->templates.Length() == 0)
    {
        state.SkipWithError("the bundle's first room has no car manager with templates");
        return nullptr;
    }
    return manager;
}

Game::PathCar* Template(Game::PathCarManager* manager, int i)
{
    return manager->templates.At(static_cast<int32_t>(i % manager->templates.Length()));
}

void RoomFrame(benchmark::State& state)
{
    const uint64_t allocated = ManagedBytesAllocated();
    const int32_t objects = GetLoadedObjectCount();
    for (auto _ : state)
        Frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["behaviours"] = Game::BehaviourRegistry::Count();
    state.counters["managed_bytes_per_frame"] = static_cast<double>(ManagedBytesAllocated() - allocated) / frames;
    state.counters["objects_made_per_frame"] = static_cast<double>(GetLoadedObjectCount() - objects) / frames;
}

// Switches the room's cameras on or off: off, the frame is the scripts,
// physics and particles alone.
void SetCameras(bool on)
{
    const int32_t count = VelmoEngine::Camera::get_allCamerasCount();
    static std::vector<VelmoEngine::Camera*> off;
    if (!on)
    {
        XentraArrayRef<VelmoEngine::Camera*> cameras{xentra_array_new(XentraClassBinding<VelmoEngine::Camera>::klass, count)};
        VelmoEngine::Camera::GetAllCameras(cameras);
        for (int32_t i = 0; i < count; ++i)
        {
            cameras.At(i)->set_enabled(false);
            off.push_back(cameras.At(i));
        }
        return;
    }
    for (VelmoEngine::Camera* camera : off)
        camera->set_enabled(true);
    off.clear();
}

void NoCars(benchmark::State& state, bool draw)
{
    Game::PathCarManager* manager = Manager(state);
    if (manager == nullptr)
        return;
    SetCameras(draw);
    RoomFrame(state);
    SetCameras(true);
    state.counters["cars_out"] = manager->CarsOut();
}
void RouteRoomFrameNoCars(benchmark::State& state) { NoCars(state, true); }
void RouteRoomFrameNoCarsNotDrawn(benchmark::State& state) { NoCars(state, false); }
BENCHMARK(RouteRoomFrameNoCars)->Unit(benchmark::kMicrosecond);
BENCHMARK(RouteRoomFrameNoCarsNotDrawn)->Unit(benchmark::kMicrosecond);

// What a spawn does to the car between the pool and the floor, and back.
void Show(Game::PathCar* car)
{
    Transform::Of(car)->SetPositionAndRotation(kAway, Quaternion::identityQuaternion);
    car->get_gameObject()->SetActive(true);
    car->OnSpawned();
}

// In play a car's shadow, pinned where the car went, shrinks for a few
// seconds before the shadows' manager takes it back in its late update;
// here it is let go at once, and a frame between batches of cycles (outside
// the timing) takes it back, so that both cycles measure the car alone.
void ReturnShadow(Game::PathCar* car) { Game::DropShadow::LetGo(car->dropShadow, false); }

constexpr int kBatch = 8;

// Times the cycles, and counts the managed bytes and engine objects they
// make (the frames between batches left out of both).
void SpawnCycles(benchmark::State& state, const std::function<void()>& cycle)
{
    for (int i = 0; i < 8 * kBatch; ++i)
    {
        if (!InManagedFrame(state, cycle))
            return;
        if (i % kBatch == kBatch - 1)
            Frame();
    }
    int64_t bytes = 0, objects = 0;
    int n = 0;
    uint64_t allocated = ManagedBytesAllocated();
    int32_t loaded = GetLoadedObjectCount();
    for (auto _ : state)
    {
        InManagedFrame(state, cycle);
        if (++n % kBatch == 0)
        {
            state.PauseTiming();
            bytes += static_cast<int64_t>(ManagedBytesAllocated() - allocated);
            objects += GetLoadedObjectCount() - loaded;
            Frame();
            allocated = ManagedBytesAllocated();
            loaded = GetLoadedObjectCount();
            state.ResumeTiming();
        }
    }
    const double cycles = static_cast<double>(n - n % kBatch);
    state.counters["managed_bytes_per_spawn"] = cycles > 0 ? static_cast<double>(bytes) / cycles : -1.0;
    state.counters["objects_made_per_spawn"] = cycles > 0 ? static_cast<double>(objects) / cycles : -1.0;
}

void CarPoolSpawnReturn(benchmark::State& state)
{
    Game::PathCarManager* manager = Manager(state);
    if (manager == nullptr)
        return;
    Game::PathCar* from = Template(manager, 0);
    SpawnCycles(state, [&] {
        Game::PathCar* car = manager->SpawnCar(from);
        Show(car);
        ReturnShadow(car);
        manager->carPool->Release(car);
    });
}
BENCHMARK(CarPoolSpawnReturn)->Unit(benchmark::kMicrosecond);

// The baseline makes the same car without the pool: a fresh instance of the
// prefab each time, copied and shown as a spawn does, then destroyed.
void FreshInstantiateBaseline(benchmark::State& state)
{
    Game::PathCarManager* manager = Manager(state);
    if (manager == nullptr)
        return;
    Game::PathCar* from = Template(manager, 0);
    SpawnCycles(state, [&] {
        auto* car = VelmoEngine::Generic::CastTo<Game::PathCar>(Object::Instantiate(manager->carPrefab, kAway, Quaternion::identityQuaternion));
        car->CopyFrom(from);
        Show(car);
        ReturnShadow(car);
        Object::DestroyImmediate(car->get_gameObject());
    });
}
BENCHMARK(FreshInstantiateBaseline)->Unit(benchmark::kMicrosecond);

// A car out on the floor, its body carried (as a track carries its rider),
// winding its path from the end with a marker asked for under it.
void SetOnTrack(Game::PathCar* car)
{
    Game::PathDriver* driver = car->pathDriver;
    driver->position = driver->length;
    driver->stepPosition = driver->length;
    car->onPath = true;
    car->markerRequested = true;
}

std::vector<Game::PathCar*> s_Cars;

void ThirtyCars(benchmark::State& state, bool draw)
{
    Game::PathCarManager* manager = Manager(state);
    if (manager == nullptr)
        return;
    Vector3 floor = Transform::Of(manager)->get_position();
    if (manager->floorReference && manager->floorReference->node && manager->floorReference->node->transform)
        floor = manager->floorReference->node->transform->get_position();
    std::vector<Game::PathCar*>& cars = s_Cars;
    const bool ready = InManagedFrame(state, [&] {
        for (int i = 0; manager->CarsOut() < kCarsOut; ++i)
        {
            Game::PathCar* car = manager->SpawnCar(Template(manager, i));
            const Vector3 at{floor.x - 7.0f + 2.0f * static_cast<float>(i % 8), floor.y + 0.6f, floor.z - 3.0f + 2.0f * static_cast<float>(i / 8)};
            Transform::Of(car)->SetPositionAndRotation(at, Quaternion::identityQuaternion);
            car->get_gameObject()->SetActive(true);
            car->OnSpawned();
            car->carBody->set_isKinematic(true);
            SetOnTrack(car);
            cars.push_back(car);
        }
    });
    if (!ready)
        return;
    // Rearms the cars whose paths have run out and whose markers have gone.
    auto rearm = [&] {
        for (Game::PathCar* car : cars)
            if (car->inUse && car->pathDriver->IsAtStart() && car->marker == nullptr)
                SetOnTrack(car);
    };
    SetCameras(draw);
    for (int i = 0; i < 240; ++i)
    {
        InManagedFrame(state, rearm);
        Frame();
    }
    const uint64_t allocated = ManagedBytesAllocated();
    const int32_t objects = GetLoadedObjectCount();
    double markers = 0.0;
    for (auto _ : state)
    {
        InManagedFrame(state, rearm);
        Frame();
        markers += manager->markerPool->GetInUseCount();
    }
    SetCameras(true);
    const double frames = static_cast<double>(state.iterations());
    state.counters["behaviours"] = Game::BehaviourRegistry::Count();
    state.counters["managed_bytes_per_frame"] = static_cast<double>(ManagedBytesAllocated() - allocated) / frames;
    state.counters["objects_made_per_frame"] = static_cast<double>(GetLoadedObjectCount() - objects) / frames;
    state.counters["cars_out"] = manager->CarsOut();
    state.counters["markers_out"] = markers / frames;
}
void RouteRoomFrame30Cars(benchmark::State& state) { ThirtyCars(state, true); }
void RouteRoomFrame30CarsNotDrawn(benchmark::State& state) { ThirtyCars(state, false); }
BENCHMARK(RouteRoomFrame30Cars)->Unit(benchmark::kMicrosecond);
BENCHMARK(RouteRoomFrame30CarsNotDrawn)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
