// The corridor's path queries and the log console's message intake in
// process, each beside a plain baseline doing the same work: a point on a
// ten-curve Bezier path against a plain cubic Bezier evaluation of the same
// control points; the nearest parameter with 16 samples against the 10 + 4
// x 16 plain evaluations its two passes make; the console taking one
// message from each of four threads against a plain mutex and vector
// append; a path range trigger checking 20 targets inside its stretch
// (three searches of 10 samples each, the stay event fired) against the
// same plain searches over the targets' positions; a rail camera frame on
// a ten-curve rail under a steady drag (the engine's time step, the rail's
// travel with its nearest search, the look, sway and follow) against that
// nearest search alone; the hanging chain's rope (Verlet points and
// sticks) of 8 to 256 points, one fixed step of every point and one pass
// over every stick, against a plain loop doing the same arithmetic with the
// same reads and writes of the engine's transforms, in time per point.
// The path counters give managed heap growth per query after warm-up. The
// baselines named World take each plain point on to the world as the path
// does (its point offset added, then its matrix), the work its queries must
// do; the others stop at the curve's own point. The PlainRecords ones do
// a point's and a nearest search's whole required work over plain records
// (the parameter placed with reverse and offset, each control point read
// through its binding, then the world), with the path's results to the bit.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/Verlet.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Paths/PathRanges.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/Game/Paths/Rails.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/Game/Shared/LogConsole.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Dynamics/PhysicsScriptBindings.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kCurves = 10;
constexpr int kQueries = 1000;
constexpr int kMessagesPerThread = 200000;
constexpr int kTargets = 20;

using VelmoEngine::Vector3;

// An inactive object's script is never woken: the console's wake wants a
// canvas the benchmark does not build, and logging needs none of it.
::MonoBehaviour* AddScript(const char* name, XentraClass* klass, bool active = true)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    if (!active)
        go->SetActive(false);
    ::MonoBehaviour* behaviour =
        static_cast<::MonoBehaviour*>(Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScriptByClass(klass);
    go->AddComponent(behaviour);
    return behaviour;
}

// The script of the game's class of that name on a new object of its own.
template<class T>
T* AddGameScript(XentraImage* image, const char* object, const char* klass, bool active)
{
    return static_cast<T*>(AddScript(object, xentra_class_from_name(image, "", klass), active)->GetInstance());
}

struct World
{
    Game::BezierPath* path = nullptr;
    Game::LogConsole* console = nullptr;
    Game::PathRangeTrigger* trigger = nullptr;
    Game::RailCamera* camera = nullptr;
    Game::TouchRecord* drag = nullptr;
    TimeManager* time = nullptr;
    std::vector<Vector3> points, targets;
    XentraString* message = nullptr;

    World()
    {
        xentra_domain_get();
        RegisterAllInternalCalls();
        DeclareVelmoEngineAssembly();
        DeclareGameScriptsAssembly();
        StartScriptHostEngine();
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoGame.dll"};
        CreateScriptHostMonoManager(assemblies, 3);
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame.dll"));
        path = static_cast<Game::BezierPath*>(AddScript("Path", xentra_class_from_name(image, "", "BezierPath"))->GetInstance());
        path->ResetPath();
        for (int i = 1; i < kCurves; ++i)
            path->AddCurve();
        // A walk that bends left and right as it goes.
        for (int i = 0; i < path->points.Count(); ++i)
            path->points.At(i) = Vector3{static_cast<float>(i), std::sin(i * 0.7f), std::cos(i * 0.3f)};
        for (int i = 0; i < path->points.Count(); ++i)
            points.push_back(path->points.At(i));
        console = static_cast<Game::LogConsole*>(AddScript("Console", xentra_class_from_name(image, "", "LogConsole"), false)->GetInstance());
        message = xentra_string_new("a message");
        MakeTrigger(image);
        MakeRailCamera(image);
    }

    // The camera's services are set by hand (their objects stay asleep): a
    // rail over the path, the manager holding it, an idle level loader, and
    // one finger held down on the screen.
    void MakeRailCamera(XentraImage* image)
    {
        // Frames of 1/60 s on a 1024 x 768 screen.
        GetScreenManager().SetScreenSize(1024, 768);
        SetVirtualClockStep(1.0 / 60.0);
        time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kTimeManager, time);
        time->Update();
        time->Update();
        auto* rail = AddGameScript<Game::Rail>(image, "Rail", "Rail", false);
        rail->path = path;
        rail->speedAxis = 1;
        rail->Prepare();
        auto* manager = AddGameScript<Game::RailManager>(image, "Rails", "RailManager", false);
        manager->rails = Game::NewArray<Game::Rail*>(1);
        manager->rails.At(0) = rail;
        camera = AddGameScript<Game::RailCamera>(image, "Rig", "RailCamera", false);
        camera->rig = VelmoEngine::Transform::Of(camera);
        camera->rig->set_position(path->SplineGetPoint(0.5f));
        camera->railManager = manager;
        camera->levelLoader = AddGameScript<Game::LevelLoader>(image, "Loader", "LevelLoader", false);
        const float speedKeys[2][2] = {{0.0f, 0.2f}, {1.0f, 1.0f}};
        camera->speedCurve = Game::NewFlatCurve(speedKeys, 2);
        camera->followRate = 10.0f;
        camera->drivePerPixel = 0.01f;
        camera->touches = Game::NewList<Game::TouchRecord*>();
        camera->railInfo.position = camera->rig->get_position();
        camera->railInfo.rotation = camera->rig->get_rotation();
        camera->railInfo.transition = -1.0f;
        camera->railInfo.forwardDepth = true;
        drag = Game::TouchRecord::New();
        drag->phase = Game::TouchRecord::kHeld;
        drag->position = drag->startPosition = VelmoEngine::Vector2{500.0f, 300.0f};
        Game::ListAdd(camera->touches, drag);
    }

    // Targets just off the path, one every twentieth of it: each is inside
    // the whole-path stretch, so every check fires the stay event.
    void MakeTrigger(XentraImage* image)
    {
        XentraClass* range = xentra_class_from_name(image, "", "PathRangeTrigger");
        trigger = static_cast<Game::PathRangeTrigger*>(AddScript("Trigger", range)->GetInstance());
        trigger->path = path;
        trigger->targets = Game::NewArray<VelmoEngine::Transform*>(kTargets);
        for (int i = 0; i < kTargets; ++i)
        {
            auto* holder = static_cast<VelmoEngine::Component*>(AddScript("Target", range, false)->GetInstance());
            VelmoEngine::Transform* t = VelmoEngine::Transform::Of(holder);
            const Vector3 at = path->SplineGetPoint((i + 0.5f) / kTargets) + Vector3{0.0f, 0.1f, 0.0f};
            t->set_position(at);
            trigger->targets.At(i) = t;
            targets.push_back(at);
        }
        trigger->Start();
    }
};

World& TheWorld()
{
    static World* world = new World();
    return *world;
}

Vector3 Cubic(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, float u)
{
    const float v = 1.0f - u;
    return a * (v * v * v) + b * (3.0f * v * v * u) + c * (3.0f * v * u * u) + d * (u * u * u);
}

// The plain evaluation at path parameter t: the curve and its own parameter.
Vector3 PlainPoint(const std::vector<Vector3>& p, float t)
{
    const float x = t * kCurves;
    const int k = t >= 1.0f ? kCurves - 1 : static_cast<int>(x);
    const int i = 3 * k;
    return Cubic(p[i], p[i + 1], p[i + 2], p[i + 3], x - k);
}

// The same point taken to the world as the path's queries give it: the
// point offset added, then the path's matrix.
struct PlainWorld
{
    VelmoEngine::Matrix4x4 m{};
    Vector3 offset{};
};

PlainWorld WorldOf(Game::BezierPath* path)
{
    path->SplineGetPoint(0.0f); // prepares the path's matrix
    return PlainWorld{path->pathMatrix, path->pointOffset};
}

template<bool kWorld>
Vector3 PlainQueryPoint(const std::vector<Vector3>& p, const PlainWorld& world, float t)
{
    const Vector3 c = PlainPoint(p, t);
    if (!kWorld)
        return c;
    const float x = c.x + world.offset.x, y = c.y + world.offset.y, z = c.z + world.offset.z;
    const VelmoEngine::Matrix4x4& m = world.m;
    return Vector3{m.m00 * x + m.m01 * y + m.m02 * z + m.m03, m.m10 * x + m.m11 * y + m.m12 * z + m.m13,
                   m.m20 * x + m.m21 * y + m.m22 * z + m.m23};
}

float Parameter(int q) { return (q % kQueries) / static_cast<float>(kQueries); }
Vector3 Target(int q) { return Vector3{(q % 31) * 1.0f, 0.5f, 0.2f}; }

void ReportManagedGrowth(benchmark::State& st, int64_t before)
{
    st.counters["managed_bytes_per_query"] =
        static_cast<double>(xentra_gc_get_used_size() - before) / static_cast<double>(st.iterations() * kQueries);
}

void BM_SplineGetPoint(benchmark::State& st)
{
    World& w = TheWorld();
    Vector3 sum{};
    for (int q = 0; q < kQueries; ++q)
        sum = sum + w.path->SplineGetPoint(Parameter(q));
    const int64_t before = xentra_gc_get_used_size();
    for (auto _ : st)
    {
        for (int q = 0; q < kQueries; ++q)
            sum = sum + w.path->SplineGetPoint(Parameter(q));
        benchmark::DoNotOptimize(sum);
    }
    ReportManagedGrowth(st, before);
    st.SetItemsProcessed(st.iterations() * kQueries);
}
BENCHMARK(BM_SplineGetPoint);

template<bool kWorld>
void CubicBezierBaseline(benchmark::State& st)
{
    World& w = TheWorld();
    const PlainWorld world = WorldOf(w.path);
    Vector3 sum{};
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(&world);
        for (int q = 0; q < kQueries; ++q)
            sum = sum + PlainQueryPoint<kWorld>(w.points, world, Parameter(q));
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kQueries);
}
void BM_BaselineCubicBezier(benchmark::State& st) { CubicBezierBaseline<false>(st); }
void BM_BaselineCubicBezierWorld(benchmark::State& st) { CubicBezierBaseline<true>(st); }
BENCHMARK(BM_BaselineCubicBezier);
BENCHMARK(BM_BaselineCubicBezierWorld);

void BM_GetNearestParameter16(benchmark::State& st)
{
    World& w = TheWorld();
    float sum = 0.0f;
    for (int q = 0; q < kQueries; ++q)
        sum += w.path->GetNearestParameter(16, Target(q));
    const int64_t before = xentra_gc_get_used_size();
    for (auto _ : st)
    {
        for (int q = 0; q < kQueries; ++q)
            sum += w.path->GetNearestParameter(16, Target(q));
        benchmark::DoNotOptimize(sum);
    }
    ReportManagedGrowth(st, before);
    st.SetItemsProcessed(st.iterations() * kQueries);
}
BENCHMARK(BM_GetNearestParameter16);

// The search's work without the path: 10 + 4 x 16 plain evaluations and
// their squared distances.
template<bool kWorld>
void NearestEvaluationsBaseline(benchmark::State& st)
{
    World& w = TheWorld();
    const PlainWorld world = WorldOf(w.path);
    float sum = 0.0f;
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(&world);
        for (int q = 0; q < kQueries; ++q)
        {
            const Vector3 target = Target(q);
            float best = 1e30f, at = 0.0f;
            for (int s = 0; s < 10 + 4 * 16; ++s)
            {
                const float t = (s % 64) / 64.0f;
                const float d = Vector3::SqrMagnitude(PlainQueryPoint<kWorld>(w.points, world, t) - target);
                if (d < best)
                {
                    best = d;
                    at = t;
                }
            }
            sum += at;
        }
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kQueries);
}
void BM_BaselineNearestEvaluations(benchmark::State& st) { NearestEvaluationsBaseline<false>(st); }
void BM_BaselineNearestEvaluationsWorld(benchmark::State& st) { NearestEvaluationsBaseline<true>(st); }
BENCHMARK(BM_BaselineNearestEvaluations);
BENCHMARK(BM_BaselineNearestEvaluationsWorld);

// The queries' required work over plain records: the path's placing
// fields (reverse, parameter offset), its control points, one binding
// record per point (a bound point answers with its binding's local
// position), each binding a record of its own as the managed ones are,
// and the world's matrix and offset. A point reads its curve's four
// points through their bindings; a search's samples read them again only
// when they move to another curve. The arithmetic is the path's, term for
// term, so each result is the path's float (checked before timing).
struct PlainBinding
{
    bool useTransform = false;
    bool isBound = false;
    Vector3 localPosition{};
};

struct PlainPath
{
    bool reverse = false, useOffset = false;
    float offset = 0.0f;
    std::vector<Vector3> points;
    std::vector<std::unique_ptr<PlainBinding>> bindings;
    PlainWorld world;

    explicit PlainPath(Game::BezierPath* path)
        : reverse(path->reverse), useOffset(path->useParameterOffset), offset(path->parameterOffset), world(WorldOf(path))
    {
        for (int i = 0; i < path->points.Count(); ++i)
        {
            points.push_back(path->points.At(i));
            const Game::ControlPointBinding* b = path->bindings.At(i);
            bindings.push_back(std::make_unique<PlainBinding>(PlainBinding{b->useTransform, b->isBound, b->localPosition}));
        }
    }

    // The first point of t's curve; u is the parameter within it.
    int Locate(float t, float& u) const
    {
        float s = reverse ? 1.0f - t : t;
        if (useOffset)
            s = reverse ? std::fmod(s - offset, 1.0f) : std::fmod(offset + t, 1.0f);
        if (s < 0.0f)
            s = s + 1.0f;
        const int count = static_cast<int>(points.size());
        if (s >= 1.0f)
        {
            u = 1.0f;
            return count - 4;
        }
        const float x = std::fmin(std::fmax(s, 0.0f), 1.0f) * static_cast<float>((count - 1) / 3);
        const int k = static_cast<int>(x);
        u = x - static_cast<float>(k);
        return 3 * k;
    }

    void Read(int i, Vector3 out[4]) const
    {
        for (int j = 0; j < 4; ++j)
        {
            const PlainBinding& b = *bindings[static_cast<size_t>(i + j)];
            out[j] = b.useTransform && b.isBound ? b.localPosition : points[static_cast<size_t>(i + j)];
        }
    }

    Vector3 WorldPoint(const Vector3 p[4], float u) const
    {
        const float c = std::fmin(std::fmax(u, 0.0f), 1.0f);
        const float v = 1.0f - c;
        const float a = v * v * v, b = 3.0f * v * v * c, d = 3.0f * v * c * c, e = c * c * c;
        const float x = p[0].x * a + p[1].x * b + p[2].x * d + p[3].x * e + world.offset.x;
        const float y = p[0].y * a + p[1].y * b + p[2].y * d + p[3].y * e + world.offset.y;
        const float z = p[0].z * a + p[1].z * b + p[2].z * d + p[3].z * e + world.offset.z;
        const VelmoEngine::Matrix4x4& m = world.m;
        return {m.m00 * x + m.m01 * y + m.m02 * z + m.m03, m.m10 * x + m.m11 * y + m.m12 * z + m.m13, m.m20 * x + m.m21 * y + m.m22 * z + m.m23};
    }

    Vector3 Point(float t) const
    {
        float u = 0.0f;
        Vector3 p[4];
        Read(Locate(t, u), p);
        return WorldPoint(p, u);
    }

    float Search(int n, Vector3 target, float a, float b) const
    {
        const float step = (b - a) / static_cast<float>(n);
        float best = 3.4028235e38f, result = 0.0f;
        int curve = -1;
        Vector3 p[4];
        for (int i = 0; i < n; ++i)
        {
            const float t = step * static_cast<float>(i) + a;
            float u = 0.0f;
            const int at = Locate(t, u);
            if (at != curve)
            {
                Read(at, p);
                curve = at;
            }
            const Vector3 q = WorldPoint(p, u);
            const float dx = q.x - target.x, dy = q.y - target.y, dz = q.z - target.z;
            const float d = dx * dx + dy * dy + dz * dz;
            if (d < best)
            {
                best = d;
                result = t;
            }
        }
        return result;
    }

    float Nearest(int samples, Vector3 target) const
    {
        float t = Search(10, target, 0.0f, 1.0f);
        float h = 0.1f;
        for (int pass = 0; pass < 4; ++pass)
        {
            t = Search(samples, target, t - h, t + h);
            h = h / 9.0f;
        }
        return t;
    }
};

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

void BM_PlainRecordsPathPoint(benchmark::State& st)
{
    World& w = TheWorld();
    const PlainPath plain(w.path);
    for (int q = 0; q < kQueries; ++q)
    {
        const Vector3 a = plain.Point(Parameter(q)), b = w.path->SplineGetPoint(Parameter(q));
        if (!SameFloat(a.x, b.x) || !SameFloat(a.y, b.y) || !SameFloat(a.z, b.z))
        {
            st.SkipWithError("the plain point differs from the path's");
            return;
        }
    }
    Vector3 sum{};
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(&plain);
        for (int q = 0; q < kQueries; ++q)
            sum = sum + plain.Point(Parameter(q));
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kQueries);
}
BENCHMARK(BM_PlainRecordsPathPoint);

void BM_PlainRecordsNearest16(benchmark::State& st)
{
    World& w = TheWorld();
    const PlainPath plain(w.path);
    for (int q = 0; q < kQueries; ++q)
        if (!SameFloat(plain.Nearest(16, Target(q)), w.path->GetNearestParameter(16, Target(q))))
        {
            st.SkipWithError("the plain search differs from the path's");
            return;
        }
    float sum = 0.0f;
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(&plain);
        for (int q = 0; q < kQueries; ++q)
            sum += plain.Nearest(16, Target(q));
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kQueries);
}
BENCHMARK(BM_PlainRecordsNearest16);

void BM_PathRangeTrigger20(benchmark::State& st)
{
    World& w = TheWorld();
    for (int q = 0; q < 10; ++q)
        w.trigger->CheckTargets(false);
    const int64_t before = xentra_gc_get_used_size();
    for (auto _ : st)
        w.trigger->CheckTargets(false);
    st.counters["managed_bytes_per_check"] =
        static_cast<double>(xentra_gc_get_used_size() - before) / static_cast<double>(st.iterations());
    st.SetItemsProcessed(st.iterations() * kTargets);
}
BENCHMARK(BM_PathRangeTrigger20);

// One plain search of the path's two passes: `samples` + 4 x `samples`
// evaluations and their squared distances.
template<bool kWorld>
float PlainNearest(const std::vector<Vector3>& points, const PlainWorld& world, const Vector3& target, int samples)
{
    float best = 1e30f, at = 0.0f;
    for (int s = 0; s < 5 * samples; ++s)
    {
        const float t = (s % (4 * samples)) / (4.0f * samples);
        const float d = Vector3::SqrMagnitude(PlainQueryPoint<kWorld>(points, world, t) - target);
        if (d < best)
        {
            best = d;
            at = t;
        }
    }
    return at;
}

// The trigger's searches alone: for each target, the inside test's search,
// then the two of the progress read.
template<bool kWorld>
void TriggerSearchesBaseline(benchmark::State& st)
{
    World& w = TheWorld();
    const PlainWorld world = WorldOf(w.path);
    float sum = 0.0f;
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(&world);
        for (const Vector3& target : w.targets)
            for (int search = 0; search < 3; ++search)
                sum += PlainNearest<kWorld>(w.points, world, target, 10);
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kTargets);
}
void BM_BaselineTriggerSearches(benchmark::State& st) { TriggerSearchesBaseline<false>(st); }
void BM_BaselineTriggerSearchesWorld(benchmark::State& st) { TriggerSearchesBaseline<true>(st); }
BENCHMARK(BM_BaselineTriggerSearches);
BENCHMARK(BM_BaselineTriggerSearchesWorld);

// One frame of the camera: the finger moves 4 px and turns back near either
// end of the walk, as a child drags to and fro.
float DragFrame(World& w, float& step)
{
    const float t = w.camera->GetPathPosition();
    if ((t > 0.9f && step < 0.0f) || (t < 0.1f && step > 0.0f))
        step = -step;
    w.drag->previousPosition = w.drag->position;
    w.drag->position.x += step;
    w.time->Update();
    w.camera->UpdateCamera();
    return w.camera->GetPathPosition();
}

void BM_RailCameraUpdate(benchmark::State& st)
{
    World& w = TheWorld();
    float step = -4.0f, sum = 0.0f;
    for (int f = 0; f < 600; ++f)
        sum += DragFrame(w, step);
    const int64_t before = xentra_gc_get_used_size();
    for (auto _ : st)
        sum += DragFrame(w, step);
    benchmark::DoNotOptimize(sum);
    st.counters["managed_bytes_per_frame"] =
        static_cast<double>(xentra_gc_get_used_size() - before) / static_cast<double>(st.iterations());
    st.counters["path_position"] = w.camera->GetPathPosition();
}
BENCHMARK(BM_RailCameraUpdate);

// The frame's nearest search alone: the path's own 16-sample search near the
// rig, as the rail's travel makes it.
void BM_BaselineRailNearestSearch(benchmark::State& st)
{
    World& w = TheWorld();
    const Vector3 near = w.camera->rig->get_position() + Vector3{0.05f, 0.0f, 0.0f};
    float sum = 0.0f;
    for (auto _ : st)
        sum += w.path->GetNearestPoint(16, near).parameter;
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BaselineRailNearestSearch);

// Four threads logging at once; the lists have room for every message up
// front, so the threads only append (as the game's console does between
// frames, which empty nothing).
void BM_LogConsoleHandleLog(benchmark::State& st)
{
    World& w = TheWorld();
    if (st.thread_index() == 0)
    {
        const int32_t room = kMessagesPerThread * st.threads();
        w.console->messages = Game::NewList<XentraString*>(room);
        w.console->stackTraces = Game::NewList<XentraString*>(room);
        w.console->types = Game::NewList<VelmoEngine::LogType>(room);
    }
    XentraThread* attached = xentra_thread_is_attached() ? nullptr : xentra_thread_attach(xentra_domain_get());
    for (auto _ : st)
        w.console->HandleLog(w.message, w.message, VelmoEngine::LogType::Log);
    if (attached)
        xentra_thread_detach(attached);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_LogConsoleHandleLog)->Threads(4)->Iterations(kMessagesPerThread)->UseRealTime();

struct PlainLog
{
    std::mutex lock;
    std::vector<const void*> messages, traces;
    std::vector<int> types;
};

void BM_BaselineMutexVectorAppend(benchmark::State& st)
{
    static PlainLog log;
    if (st.thread_index() == 0)
    {
        const size_t room = static_cast<size_t>(kMessagesPerThread) * st.threads();
        log.messages.clear();
        log.traces.clear();
        log.types.clear();
        log.messages.reserve(room);
        log.traces.reserve(room);
        log.types.reserve(room);
    }
    const void* message = &log;
    for (auto _ : st)
    {
        std::lock_guard<std::mutex> hold(log.lock);
        log.messages.push_back(message);
        log.traces.push_back(message);
        log.types.push_back(0);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_BaselineMutexVectorAppend)->Threads(4)->Iterations(kMessagesPerThread)->UseRealTime();
// A rope of n points laid out along x, 0.25 apart, its first point pinned
// where it starts: the managed points and sticks (held by handles, nothing
// else refers to them) and, for the plain loop, the same state beside the
// same engine transforms.
struct Rope
{
    std::vector<Game::VerletPoint*> points;
    std::vector<Game::VerletStick*> sticks;
    std::vector<::Transform*> transforms;
    struct Plain
    {
        Vector3f offset, velocity, previous, acceleration, pin;
        float massFactor = 1.0f;
        bool pinned = false;
    };
    std::vector<Plain> plain;

    explicit Rope(int n)
    {
        TheWorld();
        static const bool physicsCalls = (RegisterPhysicsInternalCalls(), true);
        (void)physicsCalls;
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame.dll"));
        for (int i = 0; i < n; ++i)
        {
            ::MonoBehaviour* holder = AddScript("Rope Point", xentra_class_from_name(image, "", "BezierPath"), false);
            ::Transform* t = holder->GetGameObject().QueryComponent<::Transform>();
            const Vector3f at(0.25f * static_cast<float>(i), 2.0f, 0.0f);
            t->SetPosition(at);
            transforms.push_back(t);
            Game::VerletPoint* p = Game::VerletPoint::New();
            xentra_gchandle_new(p, false);
            p->pointTransform = VelmoEngine::Transform::Of(static_cast<VelmoEngine::Component*>(holder->GetInstance()));
            p->massFactor = 1.0f;
            p->previousPosition = Vector3{at.x, at.y, at.z};
            Plain q;
            q.previous = at;
            if (i == 0)
            {
                p->PinWorld(p->previousPosition);
                q.pinned = true;
                q.pin = at;
            }
            points.push_back(p);
            plain.push_back(q);
        }
        for (int i = 1; i < n; ++i)
        {
            Game::VerletStick* s = Game::VerletStick::New(points[i - 1], points[i]);
            xentra_gchandle_new(s, false);
            s->restLength = 0.25f;
            sticks.push_back(s);
        }
    }
};

void BM_VerletRope(benchmark::State& st)
{
    static std::map<int, Rope*> ropes;
    const int n = static_cast<int>(st.range(0));
    Rope*& rope = ropes[n];
    if (!rope)
        rope = new Rope(n);
    for (auto _ : st)
    {
        for (Game::VerletPoint* p : rope->points)
            p->Step(1.0f, 1.0f);
        for (Game::VerletStick* s : rope->sticks)
            s->Satisfy(1.0f);
    }
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_VerletRope)->Arg(8)->Arg(32)->Arg(128)->Arg(256);

// The points' step and the sticks' pass as plain C++ over the engine's
// transforms: the same reads, writes and arithmetic, gravity and the fixed
// step read once.
void BM_BaselineVerletRope(benchmark::State& st)
{
    static std::map<int, Rope*> ropes;
    const int n = static_cast<int>(st.range(0));
    Rope*& rope = ropes[n];
    if (!rope)
        rope = new Rope(n);
    const Vector3 g = VelmoEngine::Physics::get_gravity();
    const Vector3f gravity(g.x, g.y, g.z);
    const float h = VelmoEngine::Time::get_fixedDeltaTime();
    for (auto _ : st)
    {
        for (int i = 0; i < n; ++i)
        {
            Rope::Plain& p = rope->plain[i];
            ::Transform* t = rope->transforms[i];
            const Vector3f current = t->GetPosition() + p.offset;
            p.acceleration += gravity * p.massFactor;
            p.velocity = current - p.previous;
            if (p.pinned)
                t->SetPosition(p.pin);
            else
                t->SetPosition(t->GetPosition() + p.velocity * 0.98f + p.acceleration * (h * h));
            p.previous = current;
            p.acceleration = Vector3f(0.0f, 0.0f, 0.0f);
        }
        for (int i = 1; i < n; ++i)
        {
            Rope::Plain &a = rope->plain[i - 1], &b = rope->plain[i];
            ::Transform *ta = rope->transforms[i - 1], *tb = rope->transforms[i];
            const Vector3f delta = (tb->GetPosition() + b.offset) - (ta->GetPosition() + a.offset);
            const float distance = Magnitude(delta);
            const float correction = (distance - 0.25f) * 0.5f;
            if (distance <= 0.0f)
                continue;
            const Vector3f direction = delta / distance;
            if (!a.pinned)
                ta->SetPosition(ta->GetPosition() + direction * (correction * (b.pinned ? 2.0f : 1.0f)));
            if (!b.pinned)
                tb->SetPosition(tb->GetPosition() - direction * (correction * (a.pinned ? 2.0f : 1.0f)));
        }
    }
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_BaselineVerletRope)->Arg(8)->Arg(32)->Arg(128)->Arg(256);
} // namespace

VELMO_BENCH_MAIN();
