// The toy room's and the route room's frames, played headless on the
// virtual clock from a room variant bundle ($VELMO_BENCH_BUNDLE, as
// `VELMO_ROOM=ToyRoom scripts/run-game build/bench` makes in
// build/bench/rooms/ToyRoom/bundle) on a 1 x 1 surface, so the rasterizer's
// work stays out of the figure.
//
// In the toy room the room's slimes and loose toys are copied, a little
// above their originals, until there are $VELMO_BENCH_SLIMES (20) slimes
// and $VELMO_BENCH_TOYS (30) toys; the room's vacuums stay as they are.
// After $VELMO_BENCH_WARMUP frames (600: the room loaded, the copies fallen
// and settled):
//   RoomFrame: a pass of the player's run loop (the overlay, the frame and
//     its present), with the registered behaviours, the slimes, toys and
//     bodies, the managed bytes allocated (the collector's running total)
//     and engine objects made per frame,
//     and the frame split by player loop slots: the managed steps, the 2D
//     and 3D steps, the render and the present;
//   DraggedFrame: the same with a finger dragging a toy round a circle,
//     its touches given to the player's view as an input script's are;
//   Physics2DStep: the room's 2D world stepped once by its fixed step alone;
//   EmptyFrame: the same context switch and present with no player loop;
//   PlainBodiesLoop: the same bodies as plain structs, two fixed steps of
//     gravity, integration and a pairwise overlap push, the floor of what a
//     frame of them must cost.
#include "bench/Player/BenchRoomPlayer.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Toys/DragHandler2D.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellTouch.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
using benchroom::EnvInt;
using benchroom::ManagedBytesAllocated;
using benchroom::RunFrames;



// Each player loop slot wrapped in a timer, so a frame's figure splits into
// the engine's steps (the fixed-step slots count every fixed step).
std::array<PlayerLoopSlotFunction, kPlayerLoopSlotCount> gSlotFunctions{};
// The behaviours' fixed, frame and late updates and the delayed calls,
// coroutines and queued messages around them.
constexpr std::initializer_list<int> kManagedSlots = {28, 41, 48, 61, 63, 74, 81, 89, 96};
// The 2D world's fixed step and its pose interpolation.
constexpr std::initializer_list<int> kPhysics2DSlots = {46, 53};
// The 3D world's pose reset, fixed step and interpolation.
constexpr std::initializer_list<int> kPhysics3DSlots = {33, 45, 52};
constexpr int kRenderSlot = 94, kPresentSlot = 98;
std::array<double, kPlayerLoopSlotCount> gSlotSeconds{};

template<int N>
void TimedSlot()
{
    const auto start = std::chrono::steady_clock::now();
    gSlotFunctions[N]();
    gSlotSeconds[N] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template<int... N>
void WrapSlots(std::integer_sequence<int, N...>)
{
    static bool wrapped = false;
    if (std::exchange(wrapped, true))
        return;
    PlayerLoopSlotFunction* slots = GetPlayerLoopCallbacks().slots;
    ((gSlotFunctions[N] = slots[N], slots[N] = slots[N] ? &TimedSlot<N> : nullptr), ...);
}

std::vector<MonoBehaviour*> ScriptsNamed(const char* name)
{
    dynamic_array<Object*> found;
    FindObjectsOfType(TypeOf<MonoBehaviour>(), found, true);
    std::vector<MonoBehaviour*> out;
    for (Object* o : found)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(o);
        ScriptingClassPtr klass = behaviour->GetScriptClass();
        GameObject* go = behaviour->GetGameObjectPtr();
        if (klass != nullptr && go != nullptr && go->IsActive() && strcmp(ScriptingClassGetName(klass), name) == 0)
            out.push_back(behaviour);
    }
    return out;
}

bool HasScript(GameObject& go, const char* name)
{
    for (MonoBehaviour* b : ScriptsNamed(name))
        if (b->GetGameObjectPtr() == &go)
            return true;
    return false;
}

// Copies of the sources, round robin, each lifted 0.6 above its original
// per round so that they fall in among the room's own.
int CopyUpTo(const std::vector<GameObject*>& sources, int wanted)
{
    const int have = static_cast<int>(sources.size());
    if (have == 0)
        return 0;
    for (int i = have; i < wanted; ++i)
    {
        GameObject& source = *sources[i % have];
        Object* copy = CloneObject(source);
        if (copy == nullptr)
            continue;
        Transform& t = *static_cast<GameObject*>(copy)->QueryComponent<Transform>();
        const Vector3f at = source.QueryComponent<Transform>()->GetPosition();
        t.SetPosition(at + Vector3f(0.0f, 0.6f * static_cast<float>(i / have), 0.0f));
    }
    return wanted > have ? wanted : have;
}

int gSlimes = 0, gToys = 0;

void FillToyRoom()
{
    std::vector<GameObject*> slimes, toys;
    for (MonoBehaviour* b : ScriptsNamed("SlimeMonster"))
        slimes.push_back(b->GetGameObjectPtr());
    // Loose plain toys only: a slime carries a toy of its own, and the
    // rocket, tethered and exploding toys are one-offs of the room.
    for (MonoBehaviour* b : ScriptsNamed("Toy"))
        if (!HasScript(*b->GetGameObjectPtr(), "SlimeMonster"))
            toys.push_back(b->GetGameObjectPtr());
    if (slimes.empty())
        return;
    CopyUpTo(slimes, EnvInt("VELMO_BENCH_SLIMES", 20));
    CopyUpTo(toys, EnvInt("VELMO_BENCH_TOYS", 30));
    gSlimes = static_cast<int>(ScriptsNamed("SlimeMonster").size());
    gToys = 0;
    for (MonoBehaviour* b : ScriptsNamed("Toy"))
        gToys += HasScript(*b->GetGameObjectPtr(), "SlimeMonster") ? 0 : 1;
}

bool StartRoom()
{
    if (benchroom::RoomApp() != nullptr)
        return true;
    if (!benchroom::StartRoomPlayer({}))
        return false;
    // The room loads and plays its arrival, then the copies are made and
    // left to settle.
    RunFrames(300);
    FillToyRoom();
    RunFrames(EnvInt("VELMO_BENCH_WARMUP", 600));
    return true;
}

// The toy room's fixed step.
constexpr float kRoomStep = 1.0f / 120.0f;

// A body as plain data: where it is, how it moves, how big it is.
struct PlainBody
{
    float x, y, z, vx, vy, vz, radius, inverseMass;
};

std::vector<PlainBody> RoomBodies()
{
    std::vector<PlainBody> out;
    dynamic_array<Object*> found;
    FindObjectsOfType(TypeOf<Rigidbody2D>(), found, true);
    for (Object* o : found)
    {
        Rigidbody2D& body = *static_cast<Rigidbody2D*>(o);
        if (!body.GetGameObject().IsActive())
            continue;
        const Vector2f p = body.GetPosition(), v = body.GetVelocity();
        const float mass = body.GetMass();
        out.push_back({p.x, p.y, 0.0f, v.x, v.y, 0.0f, 0.5f, mass > 0.0f ? 1.0f / mass : 0.0f});
    }
    found.clear();
    FindObjectsOfType(TypeOf<Rigidbody>(), found, true);
    for (Object* o : found)
    {
        Rigidbody& body = *static_cast<Rigidbody*>(o);
        if (!body.GetGameObject().IsActive())
            continue;
        const Vector3f p = body.GetGameObject().QueryComponent<Transform>()->GetPosition(), v = body.GetVelocity();
        out.push_back({p.x, p.y, p.z, v.x, v.y, v.z, 0.5f, 1.0f});
    }
    return out;
}

// The frame's split by slots and what it made, over `frames` frames since
// `allocated` and `objects` were read.
void FrameCounters(benchmark::State& state, uint64_t allocated, int32_t objects)
{
    const double frames = static_cast<double>(state.iterations());
    double total = 0.0;
    for (double s : gSlotSeconds)
        total += s;
    const auto sum = [&](std::initializer_list<int> slots) {
        double seconds = 0.0;
        for (int i : slots)
            seconds += gSlotSeconds[i];
        return seconds * 1e6 / frames;
    };
    state.counters["managed_us"] = sum(kManagedSlots);
    state.counters["physics2d_us"] = sum(kPhysics2DSlots);
    state.counters["physics3d_us"] = sum(kPhysics3DSlots);
    state.counters["render_us"] = sum({kRenderSlot});
    state.counters["present_us"] = sum({kPresentSlot});
    state.counters["slots_us"] = total * 1e6 / frames;
    state.counters["behaviours"] = Game::BehaviourRegistry::Count();
    state.counters["slimes"] = gSlimes;
    state.counters["toys"] = gToys;
    // The slimes the room's manager steps, of those counted above.
    const std::vector<MonoBehaviour*> managers = ScriptsNamed("SlimeManager");
    if (!managers.empty())
        if (auto* manager = static_cast<Game::SlimeManager*>(managers[0]->GetInstance()); manager && manager->activeSlimes)
            state.counters["managed_slimes"] = manager->activeSlimes.Count();
    state.counters["bodies"] = static_cast<double>(RoomBodies().size());
    state.counters["managed_bytes_per_frame"] = static_cast<double>(ManagedBytesAllocated() - allocated) / frames;
    state.counters["objects_made_per_frame"] = static_cast<double>(GetLoadedObjectCount() - objects) / frames;
}

void RoomFrame(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle");
        return;
    }
    const uint64_t allocated = ManagedBytesAllocated();
    const int32_t objects = GetLoadedObjectCount();
    WrapSlots(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    gSlotSeconds.fill(0.0);
    for (auto _ : state)
        RunFrames(1);
    FrameCounters(state, allocated, objects);
}

Game::DragHandler2D* RoomDragHandler()
{
    const std::vector<MonoBehaviour*> handlers = ScriptsNamed("DragHandler2D");
    return handlers.empty() ? nullptr : static_cast<Game::DragHandler2D*>(handlers[0]->GetInstance());
}

// A finger as an input script's line gives it to the player: in window
// pixels (origin top left), before the frame that reads it.
void SendTouch(ShellTouchPhase phase, const Vector3f& world)
{
    VelmoAppController& app = *benchroom::RoomApp();
    const VelmoEngine::Vector3 screen =
        Game::TouchInputCamera()->WorldToScreenPoint(VelmoEngine::Vector3{world.x, world.y, world.z});
    VelmoView& view = *app.velmoView();
    const float scale = static_cast<float>(view.contentScaleFactor());
    const ShellInputTouch touch{phase, 0, screen.x * scale, static_cast<float>(view.boundsHeight() - screen.y) * scale,
                                app.velmoDisplayLink()->GetTime()};
    switch (phase)
    {
        case kShellTouchBegan: view.touchesBegan(touch); break;
        case kShellTouchMoved: view.touchesMoved(touch); break;
        default: view.touchesEnded(touch); break;
    }
}

// The loose toy nearest the middle of the touch camera's view.
bool ToyInView(Vector3f& at)
{
    VelmoEngine::Camera* camera = Game::TouchInputCamera();
    float best = 0.0f;
    bool found = false;
    for (MonoBehaviour* b : ScriptsNamed("Toy"))
    {
        if (HasScript(*b->GetGameObjectPtr(), "SlimeMonster"))
            continue;
        const Vector3f p = b->GetGameObjectPtr()->QueryComponent<Transform>()->GetPosition();
        const VelmoEngine::Vector3 v = camera->WorldToViewportPoint(VelmoEngine::Vector3{p.x, p.y, p.z});
        const float off = std::fabs(v.x - 0.5f) + std::fabs(v.y - 0.5f);
        if (v.z > 0.0f && (!found || off < best))
            at = p, best = off, found = true;
    }
    return found;
}

// The same frame with one finger dragging a toy: it lands on the loose toy
// nearest the middle of the view and goes round a circle of radius 1 from
// there, a turn each 2 s, and lifts after the timed frames.
void DraggedFrame(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle");
        return;
    }
    Vector3f start;
    if (!ToyInView(start))
    {
        state.SkipWithError("no loose toy in the room's view");
        return;
    }
    SendTouch(kShellTouchBegan, start);
    RunFrames(1);
    Game::DragHandler2D* handler = RoomDragHandler();
    if (handler == nullptr || handler->ActiveCount() != 1)
    {
        SendTouch(kShellTouchEnded, start);
        RunFrames(1);
        state.SkipWithError("the finger on the toy started no drag");
        return;
    }
    const uint64_t allocated = ManagedBytesAllocated();
    const int32_t objects = GetLoadedObjectCount();
    WrapSlots(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    gSlotSeconds.fill(0.0);
    const float turn = 2.0f * 3.14159265f / 120.0f;
    Vector3f at = start;
    int frame = 0;
    for (auto _ : state)
    {
        const float angle = turn * static_cast<float>(++frame);
        at = start + Vector3f(std::cos(angle) - 1.0f, std::sin(angle), 0.0f);
        SendTouch(kShellTouchMoved, at);
        RunFrames(1);
    }
    FrameCounters(state, allocated, objects);
    state.counters["dragged"] = handler->ActiveCount();
    SendTouch(kShellTouchEnded, at);
    RunFrames(1);
}

void Physics2DStep(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle");
        return;
    }
    PhysicsManager2D* physics = GetIPhysics2D();
    const float step = kRoomStep;
    for (auto _ : state)
        physics->Simulate(step);
    state.counters["step"] = step;
}

void EmptyFrame(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle");
        return;
    }
    for (auto _ : state)
    {
        {
            ScopedEAGLContextSwitch scope(benchroom::RoomApp()->mainDisplay()->surface());
            benchmark::ClobberMemory();
        }
        DisplayManager::Instance()->present();
    }
}

void PlainBodiesLoop(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle");
        return;
    }
    std::vector<PlainBody> bodies = RoomBodies();
    const std::vector<PlainBody> start = bodies;
    const float dt = kRoomStep, gravity = -49.05f;
    for (auto _ : state)
    {
        bodies = start;
        for (int s = 0; s < 2; ++s)
        {
            for (PlainBody& b : bodies)
            {
                if (b.inverseMass == 0.0f)
                    continue;
                b.vy += gravity * dt;
                b.x += b.vx * dt;
                b.y += b.vy * dt;
                b.z += b.vz * dt;
            }
            for (size_t i = 0; i < bodies.size(); ++i)
                for (size_t j = i + 1; j < bodies.size(); ++j)
                {
                    PlainBody &a = bodies[i], &b = bodies[j];
                    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
                    const float d2 = dx * dx + dy * dy + dz * dz, reach = a.radius + b.radius;
                    const float w = a.inverseMass + b.inverseMass;
                    if (d2 >= reach * reach || d2 == 0.0f || w == 0.0f)
                        continue;
                    const float d = std::sqrt(d2), push = (reach - d) / (d * w);
                    a.x -= dx * push * a.inverseMass, a.y -= dy * push * a.inverseMass, a.z -= dz * push * a.inverseMass;
                    b.x += dx * push * b.inverseMass, b.y += dy * push * b.inverseMass, b.z += dz * push * b.inverseMass;
                }
        }
        benchmark::DoNotOptimize(bodies.data());
    }
    state.counters["bodies"] = static_cast<double>(bodies.size());
}
} // namespace

BENCHMARK(RoomFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(DraggedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(Physics2DStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBodiesLoop)->Unit(benchmark::kMicrosecond);

VELMO_BENCH_MAIN();
