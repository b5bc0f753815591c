/*
 * Supplies the test assembly's behaviours, which drive the game's managers from their lifecycle
 * hooks and log what they observe. Control starts at DeclareGameTestScriptsAssembly, which hands
 * the runtime RegisterGameTestScripts; that installs the analytics sink, calls the register
 * functions of the other probe groups and then declares the classes defined here. A typical probe
 * does its set-up in the deferred start, counts its own updates and acts or logs at chosen frames.
 * The managers are shared singletons, so what one probe changes in them stays visible to others.
 * The two transition probes also keep static flags, because their instances do not outlive a scene
 * load.
 */
#include "tests/Game/Scripts/GameTestScripts.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/CompressedFileStorage.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Framework/SaveManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
// These stand outside the unnamed namespace so that they refer to functions defined in other
// source files. A name or signature that no longer matches its definition shows up only when
// linking.
void RegisterHelperProbes(XentraImage* image);
void RegisterSequencerProbe(XentraImage* image);
void RegisterFollowerProbe(XentraImage* image);
void RegisterSpinnerProbe(XentraImage* image);
void RegisterReachKitProbe(XentraImage* image);
void RegisterGameplayHelperProbes(XentraImage* image);
void RegisterCorridorProbes(XentraImage* image);
void RegisterCreatureRoomProbes(XentraImage* image);
void RegisterArrivalRoomProbes(XentraImage* image);
void RegisterElevatorProbes(XentraImage* image);
void RegisterActivityRoomProbes(XentraImage* image);
void RegisterToyRoomProbes(XentraImage* image);
void RegisterToyRoomSceneProbe(XentraImage* image);
void RegisterRouteRoomProbes(XentraImage* image);
void RegisterTargetTouchProbes(XentraImage* image);
void RegisterRoomSnapshotProbes(XentraImage* image);
void RegisterBlobMaskProbes(XentraImage* image);
void RegisterMixingRoomProbes(XentraImage* image);
void RegisterEntranceProbes(XentraImage* image);
void RegisterMusicRoomProbes(XentraImage* image);
void RegisterRouteCarProbes(XentraImage* image);
void RegisterRailRoomProbes(XentraImage* image);
void RegisterActivityToyProbes(XentraImage* image);
void RegisterStackingItemProbes(XentraImage* image);
void RegisterContraptionProbes(XentraImage* image);
void RegisterDropShadowProbe(XentraImage* image);
using namespace Game;
using VelmoEngine::Object;

namespace
{
// Being in an unnamed namespace, this does not clash with the function of the same name in the
// follower probe's file. Output is limited to 511 characters after the prefix.
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

// The engine's own count, which lets lines from different objects be compared; the frames members
// of the probes start again at zero with each instance.
int Frame() { return VelmoEngine::Time::get_frameCount(); }
} // namespace

// ---- modular behaviours and the root --------------------------------------------

class CountingModule : public BehaviourModule
{
public:
    // Logged by RegistryProbe after its second GetOrAddModule call, where a value above 1 would
    // mean the same module was attached again.
    int32_t attachHooks = 0;
    void OnAttachHook() override { ++attachHooks; }
    void OnBeginHook() override { Probe("module begin"); }
    void OnTeardownHook() override { Probe("module teardown"); }
};

// Logs each lifecycle step with its label and mostly with the frame, so the order of steps within
// and between several instances can be read from the log.
class RegistryProbe : public ModularBehaviour
{
public:
    XentraString* label = nullptr;
    CountingModule* slot = nullptr;
    int32_t updates = 0;

    void OnInitHook() override
    {
        ModularBehaviour::OnInitHook();
        // Cleared so that GetOrAddModule has to fill it, whatever the registered field held
        // before.
        slot = nullptr;
        GetOrAddModule(slot); // attached before Begin: it gets the begin hook
        // The cast gives the search the list's element type. The base hook has already run, so the
        // line shows whether the behaviour is in the registry by then.
        Probe("registry %s init registered %d", Utf8(label).c_str(), ListContains(BehaviourRegistry::behaviours, static_cast<ModularBehaviour*>(this)) ? 1 : 0);
    }
    void OnBeginHook() override
    {
        ModularBehaviour::OnBeginHook();
        Probe("registry %s begin frame %d", Utf8(label).c_str(), Frame());
    }
    // Not a hook override: the runtime can find it only through its registration by name below.
    void Start() { Probe("registry %s start frame %d", Utf8(label).c_str(), Frame()); }
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // The slot is already filled from OnInitHook, so this call should find the module; the
        // attach and module counts in the next line show whether a second one was added.
        GetOrAddModule(slot);
        Probe("registry %s deferred frame %d attach %d modules %d root %d other %d", Utf8(label).c_str(), Frame(), slot->attachHooks,
              modules.Count(), GameRootGet<WorldRoot>() ? 1 : 0, SingletonGetInstance<LevelLoader>() ? 1 : 0);
    }
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // The increment happens on each update, but only the one that finds zero logs.
        if (updates++ == 0)
            Probe("registry %s first update frame %d", Utf8(label).c_str(), Frame());
    }
    void OnTeardownHook() override
    {
        ModularBehaviour::OnTeardownHook();
        Probe("registry %s teardown", Utf8(label).c_str());
    }
};

// A behaviour whose update raises: the walk logs it and goes on.
class FailingProbe : public ModularBehaviour
{
public:
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // Raised after the base step, so the base part of the update is complete when the
        // exception leaves the hook.
        RaiseNullReference();
    }
};

// A behaviour that, in the first step of its third updated frame, disables
// itself (mode 0) or deactivates its game object (mode 1): the root's next
// step, in the same frame, already passes it by.
class SwitchOffProbe : public ModularBehaviour
{
public:
    XentraString* label = nullptr;
    // Zero disables the behaviour; any other value deactivates the whole game object.
    int32_t mode = 0;
    int32_t updates = 0;
    // Nothing sets it back, so from the third update on each step that still reaches this object
    // is logged.
    bool off = false;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        Stepped("update");
        // On the third update the Stepped call above still finds off false and logs nothing. If
        // update2 or update3 then logs in the same frame, the root did not skip the object.
        if (++updates != 3)
            return;
        off = true;
        if (mode == 0)
            set_enabled(false);
        else
            get_gameObject()->SetActive(false);
        Probe("switch %s off frame %d", Utf8(label).c_str(), Frame());
    }
    void OnUpdate2Hook() override { Stepped("update2"); }
    void OnUpdate3Hook() override { Stepped("update3"); }

private:
    // Silent as long as the behaviour is on: the absence of these lines is the expected outcome.
    void Stepped(const char* step)
    {
        if (off)
            Probe("switch %s %s after off frame %d", Utf8(label).c_str(), step, Frame());
    }
};

// ---- sound ----------------------------------------------------------------------

class SoundProbe : public ModularBehaviour
{
public:
    // Used for the one-shot checks only; the loop checks use the asset below.
    OneShotSoundAsset* halfAsset = nullptr;
    LoopSoundAsset* loop = nullptr;
    // The source returned by the last refresh, passed back on the next one so that the same loop
    // is continued. It is still read after refreshing ends, to see what became of it.
    PooledSoundSource* loopHandle = nullptr;
    // How many updates keep the loop alive before it is left alone.
    int32_t refreshFrames = 60;
    int32_t frames = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        const float w = static_cast<float>(VelmoEngine::Screen::get_width());
        // Left edge, centre, right edge and half a width beyond the right edge; the last shows how
        // a position off the screen is treated.
        Probe("sound pans %.3f %.3f %.3f %.3f", SoundPanFromScreenX(0.0f), SoundPanFromScreenX(w * 0.5f), SoundPanFromScreenX(w),
              SoundPanFromScreenX(w * 1.5f));
        // The -1 in the volume's place asks for the default, in contrast to the explicit 0.5 of
        // the plays below. The log shows -1 if no source came back.
        PooledSoundSource* played = SoundPlay(halfAsset, 0.0f, -1.0f, -1.0f);
        Probe("sound default volume %.4f", played ? played->source->get_volume() : -1.0f);
        PooledSoundSource* first = SoundPlay(halfAsset, 0.0f, 0.5f, -1.0f);
        // With first, these nine make ten plays. If the next call returns the same pointer as
        // first, it took over that source instead of getting another.
        for (int i = 0; i < 9; ++i)
            SoundPlay(halfAsset, 0.0f, 0.5f, -1.0f);
        PooledSoundSource* eleventh = SoundPlay(halfAsset, 0.0f, 0.5f, -1.0f);
        Probe("sound eleventh reuses first %d", first == eleventh ? 1 : 0);
        GameSoundManager* m = SingletonGetInstance<GameSoundManager>();
        // Overwrites the live manager's counter, so a difference of play counts taken across this
        // point has no meaning.
        m->playCounter = 99999;
        // Taken in a statement of its own: C++ does not fix the order in which function arguments
        // are evaluated, so two calls inside the log line could come out swapped.
        const int32_t wrapped = m->NextPlayId();
        Probe("sound wrap %d %d", wrapped, m->NextPlayId());
        PooledSoundSource* handles[6] = {};
        // Each call passes no earlier handle and so asks for a separate loop. Five are expected to
        // succeed and the sixth to return null, which the next line logs as 1.
        for (int i = 0; i < 6; ++i)
            handles[i] = m->PlayLoop(loop, nullptr);
        Probe("sound sixth loop none %d", handles[5] ? 0 : 1);
        // Covers the five expected handles only. A refresh time far in the past makes them look
        // abandoned, which frees the loops for the refresh test in OnUpdateHook.
        for (int i = 0; i < 5; ++i)
            if (handles[i])
                handles[i]->lastRefreshTime = -10.0f; // let them go at their next update
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frames;
        if (frames < 5)
            return; // the released loops of the set-up go back first
        // Counted from frame 5 as zero. With refreshFrames at 60, frames 5 to 64 refresh the loop,
        // and frame 65 is the first without a refresh.
        if (frames - 5 < refreshFrames)
        {
            // Kept because the next line overwrites the handle; the log compares the two to show
            // that refreshing continues one source.
            PooledSoundSource* before = loopHandle;
            loopHandle = SoundPlayLoop(loop, loopHandle, 0.0f);
            if (frames - 5 == 6 || frames - 5 == 30)
                Probe("sound loop refreshed %d volume %.3f same %d", frames - 5, loopHandle->source->get_volume(), before == loopHandle ? 1 : 0);
            return;
        }
        // No refresh happens from here on. With 60 refresh frames the two readings fall on frames
        // 71 and 83, an early and a later look at the loop going quiet and its source returning to
        // the free list.
        const int after = frames - 5 - refreshFrames;
        if (after == 6 || after == 18)
            Probe("sound loop after %d looping %d free %d", after, loopHandle->isLooping ? 1 : 0,
                  SingletonGetInstance<GameSoundManager>()->freeLoopSources.Count());
    }
};

// ---- music ----------------------------------------------------------------------

class MusicProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;

    // Returns -1 if GetFloat writes nothing, as the variable is preset to that.
    float Mixer(const char* name)
    {
        float v = -1.0f;
        SingletonGetInstance<MusicManager>()->mixer->GetFloat(xentra_string_new(name), &v);
        return v;
    }
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        MusicManager* m = SingletonGetInstance<MusicManager>();
        // The calls with true are read back at once in the next line. Those with false are left to
        // glide and are read at frame 90.
        m->SetCutoffA(true, 0.5f);
        Probe("music cutoffA now %.1f", Mixer("MusicCutoffA"));
        m->SetLevelParameter(true, 1.0f);
        Probe("music level now %.1f", Mixer("MusicLevel"));
        // Starts from the value just set with 1.0, so the glide to 0.0 has a distance to cover.
        m->SetLevelParameter(false, 0.0f);
        m->SetCutoffB(false, 0.5f);
        Probe("music factor %.4f enabled %d", m->volumeFactor, MusicManager::musicEnabled ? 1 : 0);
    }
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (++frames != 90)
            return;
        MusicManager* m = SingletonGetInstance<MusicManager>();
        Probe("music glided cutoffB %.1f level %.1f", Mixer("MusicCutoffB"), Mixer("MusicLevel"));
        // Logs current and target volume side by side, so a track still on its way can be told
        // from one that has arrived.
        for (int32_t i = 0; i < m->tracks.Count(); ++i)
            Probe("music track %d volume %.5f target %.3f", i, m->tracks.At(i)->source->get_volume(), m->tracks.At(i)->targetVolume);
    }
};

// The manager's event track over tracks whose positions differ: a track
// added later (at another rate) than the level's own. Each callback logs
// the frame and the first playing track's position.
class MusicEventProbe : public ModularBehaviour
{
public:
    VelmoEngine::AudioClip* lateClip = nullptr;
    // The update at which the extra track joins, which leaves the callbacks before it as a
    // comparison.
    int32_t lateAtFrame = 60;
    int32_t frames = 0;
    int32_t calls = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // An entry every 22050 samples (under half a second) of the level's 4 s tracks.
        MusicEventTrack* track = MusicEventTrack::Create();
        // Gives entries at samples 0, 22050, 44100 and so on up to 154350.
        for (int32_t i = 0; i < 8; ++i)
            track->Add(i * 22050, 0);
        // The delegate finds its method by name, so OnMusicEvent must stay registered under
        // exactly this name.
        track->callback = EventCallbackDelegate::Create(this, "OnMusicEvent");
        // Handed over last, when the entries and the callback are complete.
        SingletonGetInstance<MusicManager>()->SetEventTrack(track);
    }
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (++frames != lateAtFrame)
            return;
        MusicManager* m = SingletonGetInstance<MusicManager>();
        m->AddTrack(lateClip, true);
        Probe("music event late track at frame %d tracks %d", frames, m->tracks.Count());
    }
    void OnMusicEvent()
    {
        MusicManager* m = SingletonGetInstance<MusicManager>();
        // Also marks that no playing track has been found: the loop stops at the first position of
        // 0 or more, and -1 is logged if nothing plays.
        int32_t position = -1;
        for (int32_t i = 0; i < m->tracks.Count() && position < 0; ++i)
            if (m->tracks.At(i)->source->get_isPlaying())
                position = m->tracks.At(i)->source->get_timeSamples();
        Probe("music event %d frame %d position %d", ++calls, frames, position);
    }
};

// ---- level transitions ----------------------------------------------------------

class FadeProbe : public ModularBehaviour
{
public:
    // The update at which the first room asks for the transition; its log lines start there too.
    int32_t startFrame = 30;
    // A frame of the room after the transition (0 for none) at which the
    // same transition is asked for again, while that room still fades in.
    int32_t againAtFrame = 0;
    LevelRecord* target = nullptr;
    // Starts at zero in each room, because the scene load creates a new instance.
    int32_t frames = 0;
    // Survive the scene load: the room after the transition logs from its
    // first frame and asks for at most the one request again.
    static bool requested;
    static bool askedAgain;

    void Log(LevelLoader* loader)
    {
        Probe("fade frame %d timer %.5f volume %.5f dispatch %d loading %d dt %.4f", frames, loader->GetTransitionTimer(),
              SoundHelper::SoundGlobalVolumeFactor, TouchInputIsDispatchEnabled() ? 1 : 0, loader->IsLoading() ? 1 : 0,
              VelmoEngine::Time::get_deltaTime());
    }
    // After the frame's updates, the loader's among them.
    void OnUpdate2Hook() override
    {
        ModularBehaviour::OnUpdate2Hook();
        LevelLoader* loader = SingletonGetInstance<LevelLoader>();
        ++frames;
        if (requested)
        {
            // With againAtFrame at 0 this never matches, since frames is at least 1 here.
            if (!askedAgain && frames == againAtFrame)
            {
                askedAgain = true;
                // Read before the repeated request, so the line shows whether that request moved
                // the running timer.
                const float before = loader->GetTransitionTimer();
                loader->BeginTransition(target, 1, 0.0f, 0.0f, 0.0f);
                Probe("fade asked again at frame %d timer %.5f then %.5f", frames, before, loader->GetTransitionTimer());
            }
            Log(loader);
            return;
        }
        if (frames < startFrame)
            return;
        // The request comes before the log call, so the line of this frame already shows the state
        // it leaves. Later frames only log.
        if (frames == startFrame)
            loader->BeginTransition(target, 1, 0.0f, 0.0f, 0.0f);
        Log(loader);
    }
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Probe("fade room begins, timer %.3f requested %d frame %d", SingletonGetInstance<LevelLoader>()->GetTransitionTimer(), requested ? 1 : 0,
              Frame());
    }
    void OnTeardownHook() override
    {
        ModularBehaviour::OnTeardownHook();
        // Set at teardown rather than with the request, so the first room keeps to its own branch
        // until it is unloaded. A room torn down before startFrame leaves the flag alone, and the
        // next room can still make the first request.
        if (frames >= startFrame)
            requested = true;
        Probe("fade teardown frames %d frame %d", frames, Frame());
    }
};

// Nothing here resets these, so they hold for the rest of the process: a second transition test in
// the same run would begin as if already requested.
bool FadeProbe::requested = false;
bool FadeProbe::askedAgain = false;

// Loads a room directly at a frame: first a level past the loader's table,
// then the table's level 1, with the table's level 0 named the current
// level before. Each room logs the loader's levels when it begins; the
// first room also whether the music still plays after the load.
class DirectLoadProbe : public ModularBehaviour
{
public:
    // Counts this room's updates; the room loaded afterwards does not act on it.
    int32_t loadAtFrame = 20;
    int32_t frames = 0;
    // Outlives the scene load and keeps the second room from loading again.
    static bool loaded;

    // The test goes through the engine's own object check rather than a plain null comparison, and
    // a level that fails it is logged as "none".
    static std::string NameOfLevel(LevelRecord* level) { return Object::op_Implicit(level) ? NameOf(level) : "none"; }
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Probe("direct load room begins, loaded %d current %s previous %s timer %.3f", loaded ? 1 : 0,
              NameOfLevel(LevelLoader::GetCurrentLevel()).c_str(), NameOfLevel(LevelLoader::GetPreviousLevel()).c_str(),
              SingletonGetInstance<LevelLoader>()->GetTransitionTimer());
    }
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // Once loaded is set, the test ends before the increment, so the second room does not
        // count frames.
        if (loaded || ++frames != loadAtFrame)
            return;
        LevelLoader* loader = SingletonGetInstance<LevelLoader>();
        // The table's length is one past its last valid index. CatchManaged turns a raised
        // exception into a return value, so the valid load below still takes place.
        XentraException* outside = CatchManaged([&] { loader->LoadLevelImmediate(static_cast<int32_t>(loader->levels.Length())); });
        // Set before the valid load, so the next room finds it true however soon that load takes
        // effect.
        loaded = true;
        // Replaces the current level only; the previous one is read and passed back as it was.
        LevelLoader::SetLevels(loader->levels.At(0), LevelLoader::GetPreviousLevel());
        loader->LoadLevelImmediate(1);
        MusicManager* music = SingletonGetInstance<MusicManager>();
        Probe("direct load asked, outside %s, music playing %d", outside ? outside->GetClass()->GetName() : "none",
              Object::op_Implicit(music) && music->IsAnyTrackPlaying() ? 1 : 0);
    }
};

bool DirectLoadProbe::loaded = false;

// ---- touch ----------------------------------------------------------------------

class TouchProbe : public ModularBehaviour
{
public:
    // Zero means never, because the counter is incremented before it is compared.
    int32_t drainAtFrame = 0;
    int32_t frames = 0;
    int32_t handled = 0;
    // Holds the records taken from the poller. Nothing here gives them back, so the pool stays
    // short of them for as long as this probe lives.
    XentraListRef<TouchRecord*> drained;

    // Builds a touch that began at (100, 100), has moved by dx and dy pixels and is age seconds
    // old. Phase and finger are not set, so it suits the shape and time checks only.
    TouchRecord* Record(float dx, float dy, float age)
    {
        TouchRecord* r = TouchRecord::New();
        r->startPosition = VelmoEngine::Vector2{100.0f, 100.0f};
        r->position = VelmoEngine::Vector2{100.0f + dx, 100.0f + dy};
        r->startTime = VelmoEngine::Time::get_time() - age;
        return r;
    }
    void Handle(XentraList* touches)
    {
        XentraListRef<TouchRecord*> list{touches};
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.At(i)->phase == TouchRecord::kBegan)
                Probe("touch began finger %d frame %d", list.At(i)->fingerId, Frame());
        ++handled;
    }
    // Does nothing by design: it gives the priority check a method to register.
    void Order(XentraList*) {}
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        const float dpi = VelmoEngine::Screen::get_dpi();
        // At 320 dpi a unit is 2 pixels, so 29 units become 58 pixels. A dpi of 0 falls back to
        // one pixel per unit instead of shrinking all distances to nothing.
        const float unit = dpi == 0.0f ? 1.0f : dpi / 160.0f; // pixels per unit
        Probe("touch dpi %.1f", dpi);
        // Distances of 29 and 30 lie on either side of the tap limit; the third touch has not
        // moved but is exactly TapTime old, which tests the time limit.
        Probe("touch tap 29 %d 30 %d age %d", TouchIsTap(Record(29.0f * unit, 0, 0.1f)) ? 1 : 0, TouchIsTap(Record(30.0f * unit, 0, 0.1f)) ? 1 : 0,
              TouchIsTap(Record(0, 0, TouchRecord::TapTime)) ? 1 : 0);
        // Distances of 60 and 61 lie around the swipe limit. The last two checks use the same
        // upward-or-downward movement, so only the vertical one should accept it.
        Probe("touch swipe 60 %d 61 %d vertical 61 %d horizontal 61 %d", TouchIsSwipe(Record(60.0f * unit, 0, 0.1f)) ? 1 : 0,
              TouchIsSwipe(Record(61.0f * unit, 0, 0.1f)) ? 1 : 0, TouchIsVerticalSwipe(Record(0, 61.0f * unit, 0.1f)) ? 1 : 0,
              TouchIsHorizontalSwipe(Record(0, 61.0f * unit, 0.1f)) ? 1 : 0);
        // The priority table's twelve values, registered in their order, come
        // out greatest first.
        TouchInputManager* m = SingletonGetInstance<TouchInputManager>();
        const int32_t before = m->handlers.Count();
        std::string order;
        for (int i = 0; i < 12; ++i)
        {
            // A separate target for each entry keeps the twelve delegates different; with one
            // shared target, later ones would count as already registered, as the repeated call
            // below does.
            XentraObject* target = xentra_new<TouchProbe>();
            TouchInputAddHandler(TouchHandlerDelegate::Create(target, "Order"), TouchPriority::Entry(i));
        }
        TouchHandlerDelegate* mine = TouchHandlerDelegate::Create(this, "Handle");
        TouchInputAddHandler(mine, 5);
        // The logged difference is therefore 13: twelve table entries and this probe once. A
        // result of 14 would mean the repeat was added.
        TouchInputAddHandler(mine, 9); // already there: keeps 5
        // Lists the whole table, including handlers that were there before this probe added its
        // own.
        for (int32_t i = 0; i < m->handlers.Count(); ++i)
            order += std::to_string(m->handlers.At(i).priority) + " ";
        Probe("touch handlers %d order %s", m->handlers.Count() - before, order.c_str());
        VelmoEngine::Vector3 p = TouchToWorldPointAtZ(Record(0, 0, 0), 0.0f);
        Probe("touch world at z 0 %.2f camera z %.2f", p.z, VelmoEngine::Transform::Of(m->camera)->get_position().z);
    }
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (++frames != drainAtFrame)
            return;
        // Every free record taken: the next finger finds the pool empty.
        TouchPoller* poller = static_cast<TouchPoller*>(SingletonGetInstance<TouchInputManager>()->source);
        drained = NewList<TouchRecord*>();
        // Each pop shortens the list, which ends the loop; an already empty pool logs 0.
        while (poller->freeRecords.Count() > 0)
            ListAdd(drained, ListPopLast(poller->freeRecords));
        Probe("touch drained %d", drained.Count());
    }
};

// ---- preferences and saves --------------------------------------------------------

class PrefsSetter : public VelmoEngine::MonoBehaviour
{
public:
    XentraString* key = nullptr;
    int32_t value = 0;
    XentraString* text = nullptr; // a text preference instead, when set
    void Awake()
    {
        if (text && !xentra_string_equal_utf8(text, ""))
            VelmoEngine::PlayerPrefs::SetString(key, text);
        else
            VelmoEngine::PlayerPrefs::SetInt(key, value);
        // Written out at once instead of being left for a later save of the preferences.
        VelmoEngine::PlayerPrefs::Save();
    }
};

// Sets the quality's anti-aliasing at load, as the toy room's tier settings do.
class AntiAliasingSetter : public VelmoEngine::MonoBehaviour
{
public:
    int32_t samples = 0;
    void Awake() { VelmoEngine::QualitySettings::set_antiAliasing(samples); }
};

class SaveProbe : public ModularBehaviour
{
public:
    // Negative means mark nothing, which leaves 0 usable as an item.
    int32_t markFound = -1;
    bool saveNow = false;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        SaveManager* s = SaveManager::instance;
        int found = 0;
        for (int32_t i = 0; i < s->collection->items.Count(); ++i)
            found += s->collection->items.At(i)->found ? 1 : 0;
        // The -1 passed as default makes a missing preference distinguishable from a stored 0. The
        // line comes before any marking or saving, so it shows the state this run started with; a
        // new mark appears only in a later run.
        Probe("save items %d found %d flag module records %u reset pref %d marker pref %d", s->collection->items.Count(), found,
              s->moduleA->records.Length(), VelmoEngine::PlayerPrefs::GetInt(xentra_string_new(SaveManager::kResetPreferenceKey), -1),
              VelmoEngine::PlayerPrefs::GetInt(xentra_string_new("test.marker"), -1));
        // Marking comes before saving, so that one run can do both and the save contains the mark.
        if (markFound >= 0)
            CollectibleMarkFound(markFound);
        if (saveNow)
            GameRootSave();
    }
};

// Saves a stream of `size` bytes that encodes the sequence number every
// frame, into its own file of the persistent-data folder.
class KillSaver : public VelmoEngine::MonoBehaviour
{
public:
    XentraString* fileName = nullptr;
    // Includes the two leading integers. Multiples of 4 are met exactly; other sizes are rounded
    // down, and less than 8 still writes 8 bytes.
    int32_t size = 200000;
    // Starts from 0 in each run, so the first save carries 1.
    int32_t sequence = 0;
    SaveWriteCallback* callback = nullptr;

    void Write(XentraBinaryWriter* w)
    {
        w->WriteInt32(sequence);
        w->WriteInt32(size);
        // Each value depends on both the save and its position, so a file mixing two saves can be
        // recognised. In save 3 the first value is 3 * 7919 + 8 = 23765. At the default size the
        // loop writes 49998 integers, which with the two before it makes 200000 bytes.
        for (int32_t i = 8; i + 4 <= size; i += 4)
            w->WriteInt32(sequence * 7919 + i);
    }
    void Update()
    {
        // Made on the first update and reused after that. Write is looked up by name with one
        // parameter, so its registration and signature must stay in step with this call.
        if (!callback)
            callback = static_cast<SaveWriteCallback*>(NewDelegate(XentraClassBinding<SaveWriteCallback>::klass, this, "Write", 1));
        // Raised before saving, so the number in the file and the one printed below are the same.
        ++sequence;
        const std::string path = Utf8(VelmoEngine::Application::get_persistentDataPath()) + "/" + Utf8(fileName);
        CompressedFileStorage::Save(xentra_string_new(path.c_str()), callback);
        // Printed only once Save has returned, and flushed so that the line is not left in a
        // buffer if the process is ended abruptly. The last number seen thus names a save that had
        // finished.
        fprintf(stdout, "KillSaver saved %d\n", sequence);
        fflush(stdout);
    }
};

namespace
{
// Analytics events show in the log until the app framework's client takes them.
// Each property follows the name as key=value, separated by "; ".
void LogAnalyticsEvent(const char* eventName, const AnalyticsProperties& properties)
{
    std::string text = eventName;
    // An event "open" with a=1 and b=2 becomes "open a=1; b=2": the first pair follows a space,
    // later ones a semicolon.
    for (size_t i = 0; i < properties.size(); ++i)
        text += (i ? "; " : " ") + properties[i].first + "=" + properties[i].second;
    // Passed as an argument rather than as the format, so a percent sign in a property is printed
    // as it is.
    Probe("analytics %s", text.c_str());
}

void RegisterGameTestScripts(XentraImage* image)
{
    // Installed here rather than by a probe, so events are logged even in rooms without one.
    SetAnalyticsSink(&LogAnalyticsEvent);
    RegisterHelperProbes(image);
    RegisterSequencerProbe(image);
    RegisterFollowerProbe(image);
    RegisterSpinnerProbe(image);
    RegisterReachKitProbe(image);
    RegisterGameplayHelperProbes(image);
    RegisterCorridorProbes(image);
    RegisterCreatureRoomProbes(image);
    RegisterArrivalRoomProbes(image);
    RegisterElevatorProbes(image);
    RegisterActivityRoomProbes(image);
    RegisterToyRoomProbes(image);
    RegisterToyRoomSceneProbe(image);
    RegisterRouteRoomProbes(image);
    RegisterTargetTouchProbes(image);
    RegisterRoomSnapshotProbes(image);
    RegisterBlobMaskProbes(image);
    RegisterMixingRoomProbes(image);
    RegisterEntranceProbes(image);
    RegisterMusicRoomProbes(image);
    RegisterRouteCarProbes(image);
    RegisterRailRoomProbes(image);
    RegisterActivityToyProbes(image);
    RegisterStackingItemProbes(image);
    RegisterContraptionProbes(image);
    RegisterDropShadowProbe(image);
    // Used for the attach hook only; the module's other two overrides are not declared to the
    // runtime.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<CountingModule, BehaviourModule>(image, "GameTests", "CountingModule")
        .Method("OnAttachHook", &CountingModule::OnAttachHook, slot);
    // Only members declared here are known to the runtime by name. The updates counter is plain
    // C++ state.
    XentraClassBuilder<RegistryProbe, ModularBehaviour>(image, "GameTests", "RegistryProbe")
        .Field("label", &RegistryProbe::label)
        .Field("slot", &RegistryProbe::slot, kXentraFieldPrivate)
        .Method("Start", &RegistryProbe::Start, kXentraMethodPrivate);
    // Has no fields or methods of its own to declare, since its update hook is reached as a C++
    // override.
    XentraClassBuilder<FailingProbe, ModularBehaviour>(image, "GameTests", "FailingProbe");
    XentraClassBuilder<SwitchOffProbe, ModularBehaviour>(image, "GameTests", "SwitchOffProbe")
        .Field("label", &SwitchOffProbe::label)
        .Field("mode", &SwitchOffProbe::mode);
    XentraClassBuilder<SoundProbe, ModularBehaviour>(image, "GameTests", "SoundProbe")
        .Field("halfAsset", &SoundProbe::halfAsset)
        .Field("loop", &SoundProbe::loop)
        .Field("loopHandle", &SoundProbe::loopHandle, kXentraFieldPrivate)
        .Field("refreshFrames", &SoundProbe::refreshFrames);
    XentraClassBuilder<MusicProbe, ModularBehaviour>(image, "GameTests", "MusicProbe");
    XentraClassBuilder<MusicEventProbe, ModularBehaviour>(image, "GameTests", "MusicEventProbe")
        .Field("lateClip", &MusicEventProbe::lateClip)
        .Field("lateAtFrame", &MusicEventProbe::lateAtFrame)
        .Method("OnMusicEvent", &MusicEventProbe::OnMusicEvent);
    // The two static flags are left out: they belong to the process, not to an instance the scene
    // fills in.
    XentraClassBuilder<FadeProbe, ModularBehaviour>(image, "GameTests", "FadeProbe")
        .Field("startFrame", &FadeProbe::startFrame)
        .Field("againAtFrame", &FadeProbe::againAtFrame)
        .Field("target", &FadeProbe::target);
    XentraClassBuilder<DirectLoadProbe, ModularBehaviour>(image, "GameTests", "DirectLoadProbe")
        .Field("loadAtFrame", &DirectLoadProbe::loadAtFrame);
    // Handle and Order must be declared because the probe creates its delegates from these names.
    XentraClassBuilder<TouchProbe, ModularBehaviour>(image, "GameTests", "TouchProbe")
        .Field("drainAtFrame", &TouchProbe::drainAtFrame)
        .Field("drained", &TouchProbe::drained, kXentraFieldPrivate)
        .Method("Handle", &TouchProbe::Handle)
        .Method("Order", &TouchProbe::Order);
    XentraClassBuilder<PrefsSetter, VelmoEngine::MonoBehaviour>(image, "GameTests", "PrefsSetter")
        .Field("key", &PrefsSetter::key)
        .Field("value", &PrefsSetter::value)
        .Field("text", &PrefsSetter::text)
        .Method("Awake", &PrefsSetter::Awake, kXentraMethodPrivate);
    XentraClassBuilder<AntiAliasingSetter, VelmoEngine::MonoBehaviour>(image, "GameTests", "AntiAliasingSetter")
        .Field("samples", &AntiAliasingSetter::samples)
        .Method("Awake", &AntiAliasingSetter::Awake, kXentraMethodPrivate);
    XentraClassBuilder<SaveProbe, ModularBehaviour>(image, "GameTests", "SaveProbe")
        .Field("markFound", &SaveProbe::markFound)
        .Field("saveNow", &SaveProbe::saveNow);
    // Write is declared for the save callback's lookup by name, Update for the runtime's call in
    // each frame.
    XentraClassBuilder<KillSaver, VelmoEngine::MonoBehaviour>(image, "GameTests", "KillSaver")
        .Field("fileName", &KillSaver::fileName)
        .Field("size", &KillSaver::size)
        .Field("callback", &KillSaver::callback, kXentraFieldPrivate)
        .Method("Write", &KillSaver::Write)
        .Method("Update", &KillSaver::Update, kXentraMethodPrivate);
}
} // namespace
} // namespace GameTests

// Stands outside the namespace, yet can name the register function because members of an unnamed
// namespace are visible through the enclosing one within the same file.
void DeclareGameTestScriptsAssembly() { xentra_declare_assembly("GameTests.dll", &GameTests::RegisterGameTestScripts); }
