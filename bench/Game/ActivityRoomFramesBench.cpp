// The activity room's frame with the contraption walking and filling, played
// headless on the virtual clock from a room variant bundle
// ($VELMO_BENCH_BUNDLE, as `VELMO_ROOM=ActivityRoom scripts/run-game
// build/bench` makes in build/bench/rooms/ActivityRoom/bundle) on a
// 1024 x 768 surface whose screen draws are skipped, so that the child's
// touches land where game/input/activity-contraption.txt puts them.
//
// The room is played by that script's touches, given to the player's view
// before each frame as the player gives them, up to $VELMO_BENCH_UNTIL
// (29.45 s: the carousel swiped and tapped, the handle pulled, the faces
// lined up, the machine pumped into its walk, two containers set in its
// jet's ring and the handle let go). The carousel is turned to the
// contraption once the swipe has settled, as the contraption tests do. The
// machine then walks round its place filling the containers in its path,
// with the room's small toys tapped and turning beside it; the other three containers
// stay in their heap, so the fill never completes and the frame stays the
// same kind of frame however long the timing runs.
//   ContraptionFrame: a pass of the player's run loop (and a tap on a small
//     toy each second, given as the script's touches are), with the frame split
//     by player loop slots (the managed steps, the 2D and 3D steps, the
//     render and the present), the frame without its render slot, the
//     registered behaviours and the managed bytes each frame allocates
//     (median and mean of the per-frame heap growth);
//   EmptyFrame: the same context switch and present with no player loop.
#include "bench/Player/BenchRoomPlayer.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/Contraption.h"
#include "Managed/Game/ActivityRoom/SmallToys.h"
#include "Managed/Game/ActivityRoom/StackingItems.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using benchroom::EnvInt;
using benchroom::RunFrames;

// Each player loop slot wrapped in a timer, so a frame's figure splits into
// the engine's steps (the fixed-step slots count every fixed step).
std::array<PlayerLoopSlotFunction, kPlayerLoopSlotCount> gSlotFunctions{};
// The behaviours' fixed, frame and late updates and the delayed calls,
// coroutines and queued messages around them.
constexpr std::initializer_list<int> kManagedSlots = {28, 41, 48, 61, 63, 74, 81, 89, 96};
constexpr std::initializer_list<int> kPhysics2DSlots = {46, 53};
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

template<class T>
T* ScriptNamed(const char* name)
{
    dynamic_array<Object*> found;
    FindObjectsOfType(TypeOf<MonoBehaviour>(), found, true);
    for (Object* o : found)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(o);
        ScriptingClassPtr klass = behaviour->GetScriptClass();
        GameObject* go = behaviour->GetGameObjectPtr();
        if (klass != nullptr && go != nullptr && go->IsActive() && strcmp(ScriptingClassGetName(klass), name) == 0)
            return static_cast<T*>(behaviour->GetInstance());
    }
    return nullptr;
}

// The script's touches, given to the view before each frame while the
// frame time is within `until`.
std::unique_ptr<ShellInputScriptPlayer> gInput;
double gUntil = 0.0;

void GiveTouches()
{
    VelmoAppController& app = *benchroom::RoomApp();
    const double time = app.velmoDisplayLink()->GetTime();
    if (!gInput || time > gUntil)
        return;
    VelmoView* view = app.velmoView();
    gInput->Advance(time, [view](const ShellInputTouch& touch) {
        switch (touch.phase)
        {
            case kShellTouchBegan: view->touchesBegan(touch); break;
            case kShellTouchMoved: view->touchesMoved(touch); break;
            case kShellTouchEnded: view->touchesEnded(touch); break;
            case kShellTouchCancelled: view->touchesCancelled(touch); break;
        }
    });
}

// The small toys kept going through the timed frames: each second a finger
// taps, in turn, the first spinner of the ring up on the left, the flap
// left of the skip button and another spinner (window pixels, as in
// game/input/activity-toys.txt), lifting six frames later.
constexpr float kToyTaps[][2] = {{88, 228}, {800, 106}, {192, 240}};
constexpr int kToyFinger = 14;

void TapToys(int frame)
{
    const int phase = frame % 60;
    if (phase != 0 && phase != 6)
        return;
    const float* at = kToyTaps[(frame / 60) % 3];
    VelmoAppController& app = *benchroom::RoomApp();
    const ShellInputTouch touch{phase == 0 ? kShellTouchBegan : kShellTouchEnded, kToyFinger, at[0], at[1],
                                app.velmoDisplayLink()->GetTime()};
    if (phase == 0)
        app.velmoView()->touchesBegan(touch);
    else
        app.velmoView()->touchesEnded(touch);
}

// Once the swipe has settled, the variant the tap confirms is the
// contraption's (activity 1).
constexpr float kSteerTime = 4.8f;

bool SteerCarousel()
{
    // Looked up as a scene object: the room's content is not there before
    // the room loads.
    Game::VariantCarousel* carousel = ScriptNamed<Game::VariantCarousel>("VariantCarousel");
    if (carousel == nullptr || carousel->state != 2 || VelmoEngine::Time::get_time() < kSteerTime)
        return false;
    const int32_t index = carousel->FindVariantIndex(1);
    if (index < 0)
        return true;
    carousel->SelectVariant(index);
    carousel->selectionPosition = (static_cast<float>(index) + 0.5f) / static_cast<float>(carousel->Count());
    carousel->rawSpin = carousel->spinVelocity = VelmoEngine::Vector3{};
    return true;
}

Game::ContraptionActivity* gMachine = nullptr;

bool WalkingAndFilling()
{
    return gMachine != nullptr && gMachine->IsRunning() && gMachine->currentStep == 3 && gMachine->walkColumn &&
           gMachine->walkColumn->walking && gMachine->swivel && gMachine->swivel->IsEmitting();
}

// The units of jet the containers hold, all together.
int ContainerUnits()
{
    Game::StackingItemArea* area = Game::ActivityRoomContentRequire()->stackingArea;
    int units = 0;
    for (int32_t i = 0; area && area->entries && i < area->entries.Count(); ++i)
    {
        Game::StackingItem* item = area->entries.At(i) ? area->entries.At(i)->item : nullptr;
        units += item && item->fill ? item->fill->count : 0;
    }
    return units;
}

std::string gStartError;

bool StartRoom()
{
    if (benchroom::RoomApp() != nullptr)
        return gStartError.empty();
    const std::string script = std::string(VELMO_GAME_SOURCE) + "/input/activity-contraption.txt";
    ShellInputScript parsed;
    if (!LoadShellInputScript(script.c_str(), parsed))
    {
        gStartError = "the contraption's input script could not be read";
        return false;
    }
    benchroom::RoomStart start;
    start.width = 1024;
    start.height = 768;
    if (!benchroom::StartRoomPlayer(start))
    {
        gStartError = "VELMO_BENCH_BUNDLE names no room bundle";
        return false;
    }
    GLESSetScreenDrawsSkipped(true);
    SetScreenRenderLoopsSkipped(true);
    gInput = std::make_unique<ShellInputScriptPlayer>(parsed);
    gUntil = EnvInt("VELMO_BENCH_UNTIL_MS", 29450) / 1000.0;
    benchroom::RoomApp()->setFrameHooks([](uint64_t) { GiveTouches(); }, nullptr);
    bool steered = false;
    for (int frame = 0; frame < 60 * 40 && benchroom::RoomApp()->velmoDisplayLink()->GetTime() <= gUntil; ++frame)
    {
        RunFrames(1);
        steered = steered || SteerCarousel();
    }
    gMachine = ScriptNamed<Game::ContraptionActivity>("ContraptionActivity");
    RunFrames(EnvInt("VELMO_BENCH_WARMUP", 120));
    if (!WalkingAndFilling())
        gStartError = steered ? "the contraption is not walking and filling" : "the carousel never settled";
    return gStartError.empty();
}

void ContraptionFrame(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError(gStartError.c_str());
        return;
    }
    WrapSlots(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    gSlotSeconds.fill(0.0);
    std::vector<int64_t> grown;
    grown.reserve(1 << 16);
    int64_t heap = xentra_gc_get_used_size();
    const int32_t objects = GetLoadedObjectCount();
    const int units = ContainerUnits();
    // The flap's turns show that the taps reach the small toys.
    Game::TapAngleCycler* flap = ScriptNamed<Game::TapAngleCycler>("TapAngleCycler");
    int32_t flapAngle = flap ? flap->angleIndex : 0;
    int flapTurns = 0, frame = 0;
    for (auto _ : state)
    {
        TapToys(frame++);
        RunFrames(1);
        if (flap && flap->angleIndex != flapAngle)
            flapAngle = flap->angleIndex, ++flapTurns;
        const int64_t now = xentra_gc_get_used_size();
        grown.push_back(now - heap);
        heap = now;
    }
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
    state.counters["no_render_us"] = total * 1e6 / frames - sum({kRenderSlot});
    state.counters["behaviours"] = Game::BehaviourRegistry::Count();
    double mean = 0.0;
    for (int64_t g : grown)
        mean += static_cast<double>(g);
    mean /= grown.empty() ? 1.0 : static_cast<double>(grown.size());
    std::vector<int64_t> sorted = grown;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    state.counters["managed_bytes_median"] = sorted.empty() ? 0.0 : static_cast<double>(sorted[sorted.size() / 2]);
    state.counters["managed_bytes_mean"] = mean;
    state.counters["objects_made_per_frame"] = static_cast<double>(GetLoadedObjectCount() - objects) / frames;
    // Still the same frame at the end: walking, its jet on, the fill open.
    state.counters["walking_filling"] = WalkingAndFilling() ? 1 : 0;
    state.counters["units_at_start"] = units;
    state.counters["units_filled"] = ContainerUnits() - units;
    state.counters["flap_taps"] = frame > 60 ? (frame + 119) / 180 : 0;
    state.counters["flap_turns"] = flapTurns;
    if (frame % 60 < 6)
    {
        TapToys(frame - frame % 60 + 6);
        RunFrames(1);
    }
}

void EmptyFrame(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError(gStartError.c_str());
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
} // namespace

BENCHMARK(ContraptionFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

VELMO_BENCH_MAIN();
