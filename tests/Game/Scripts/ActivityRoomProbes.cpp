// Probes of the activity room's frame, built in the first room: a room
// content with its music, reveal display, progress indicator and flag
// access, and activities of probe steps that finish after a number of
// frames. The probe logs what the activities, the music and the reveal
// display hold at chosen frames; the touch module is driven with made-up
// touch records, so more fingers than the desktop pointer can be tested.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/Contraption.h"
#include "Managed/Game/ActivityRoom/LayeredMusic.h"
#include "Managed/Game/ActivityRoom/RevealShapeDisplay.h"
#include "Managed/Game/ActivityRoom/ShowcaseFigure.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/FlagSaveAccess.h"
#include "Managed/Game/Helpers/MaterialCopyCache.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::GameObject;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The probes report through this one function, so each result is a single log line that starts
// with PROBE and can be picked out of the other output. Arguments follow printf rules: a
// std::string has to be passed as c_str(), and the callers turn a bool into 1 or 0 themselves.
void Probe(const char* format, ...)
{
    // vsnprintf keeps at most 767 characters and the closing null, so a longer line loses its tail
    // instead of running past the buffer. The PROBE prefix is joined on afterwards and takes none
    // of that room.
    char text[768];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

// The sink that was installed before LogStepEvents took its place, or null when there was none.
// ActivityFrameProbe fills it just before it installs LogStepEvents.
AnalyticsSink s_NextSink = nullptr;

// The activity step events with their values in the log, then on to the
// sink that was there.
void LogStepEvents(const char* eventName, const AnalyticsProperties& properties)
{
    // The event is passed on before the name is tested, so the earlier sink also receives the
    // events that are not logged here.
    if (s_NextSink)
        s_NextSink(eventName, properties);
    // Making a std::string of the name compares the characters and not the pointers, so an equal
    // name held at another address still matches.
    if (std::string(eventName) != kAnalyticsEventNames[2])
        return;
    // The properties are joined in the order the container yields them. One property step with the
    // value 3 gives the event name followed by " | step=3".
    std::string line = std::string("stepevent ") + eventName;
    for (const auto& p : properties)
        line += " | " + p.first + "=" + p.second;
    // The finished line goes in as an argument of "%s" and not as the format itself, because a
    // property value with a percent sign would otherwise be read as a conversion.
    Probe("%s", line.c_str());
}

// An inactive object, so the caller sets a new behaviour's fields before
// its creation message runs.
GameObject* NewInactive(const char* name, Transform* parent = nullptr)
{
    // The object is switched off right after its construction, before it gets a parent or
    // components. Switching it on is left to the caller, once the fields are filled; some objects
    // here stay off, such as the particle prefabs and the reward objects, whose active flag is
    // then part of what a probe reads.
    GameObject* go = xentra_new<GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(xentra_string_new(name));
    go->SetActive(false);
    if (parent)
        Transform::Of(go->get_transform())->SetParent(parent, false);
    return go;
}

// A curve with two keys, 0 at time 0 and 1 at time 1. Each call makes a new curve, but callers
// that chain assignments, such as the four curves of the reveal display, put one and the same
// object in several fields, so a change to its keys through one field shows in all of them.
VelmoEngine::AnimationCurve* Line01()
{
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassOf<VelmoEngine::Keyframe>::Get(), 2)};
    keys.Data()[0].Ctor(0.0f, 0.0f);
    keys.Data()[1].Ctor(1.0f, 1.0f);
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}
} // namespace

// The room content with its music, reveal display, progress indicator and
// flag access, made the root's level content.
ActivityRoomContent* BuildRoomContent()
{
    // The room object stays off until the last step. Its parts are created below it, filled and
    // linked first, so a component that looks for the music, the progress bar or the flags when it
    // wakes finds them set.
    GameObject* roomObject = NewInactive("Activity Room Content");
    ActivityRoomContent* content = VelmoEngine::Generic::AddComponent<ActivityRoomContent>(roomObject);
    Transform* room = Transform::Of(roomObject->get_transform());
    GameObject* musicObject = NewInactive("Layered Music", room);
    content->music = VelmoEngine::Generic::AddComponent<LayeredMusicBehaviour>(musicObject);
    // The same value as the mask NewActivity gives the fifth step of a list (1 << 4), so a mask of
    // 16 in the log can come from either source.
    content->music->defaultMask = 16;
    GameObject* revealObject = NewInactive("Reveal", room);
    RevealShapeDisplay* reveal = content->revealDisplay = VelmoEngine::Generic::AddComponent<RevealShapeDisplay>(revealObject);
    // The reveal display uses its own transform as its body, so what it does to the body acts on
    // the whole Reveal object.
    reveal->bodyTransform = Transform::Of(revealObject->get_transform());
    reveal->fadeInCurve = reveal->fadeOutCurve = reveal->hideCurve = reveal->showCurve = Line01();
    GameObject* progressObject = NewInactive("Progress", room);
    content->progressIndicator = VelmoEngine::Generic::AddComponent<ProgressIndicator>(progressObject);
    // The bar is left switched off and has no renderer; it serves as a transform for the indicator
    // to work on, while the probes read the progress through GetValue().
    content->progressIndicator->bar = Transform::Of(NewInactive("Bar", Transform::Of(progressObject->get_transform()))->get_transform());
    GameObject* flagObject = NewInactive("Flags", room);
    content->flagAccess = VelmoEngine::Generic::AddComponent<FlagSaveAccess>(flagObject);
    // The four parts are switched on while the room above them is still off, so they come to life
    // together with it at the end and not one by one in a half-linked room.
    for (GameObject* go : {musicObject, revealObject, progressObject, flagObject})
        go->SetActive(true);
    // The content is registered with the root before the room is switched on. In the other order,
    // start-up code that asks the root for the level content would run before the answer is there.
    GameRootGet<WorldRoot>()->SetLevelContent(content);
    roomObject->SetActive(true);
    return content;
}

// A step whose length is set in update calls. State 1 counts its updates and moves on to state 2
// by itself, while entered1 and entered2 count how often each state was entered, so a step that is
// skipped, repeated or entered twice shows in ProbeActivity::States().
class ProbeStep : public ActivityStepModule
{
public:
    int32_t frames = 0;
    int32_t framesNeeded = 2;
    int32_t entered1 = 0;
    int32_t entered2 = 0;

    void OnEnterState1() override
    {
        ++entered1;
        // The count starts again on each entry, so a step that is entered a second time runs its
        // full length. The entry counters are not reset, since they have to show the repeat.
        frames = 0;
    }
    void OnUpdateState1() override
    {
        // The count is raised before the test. With framesNeeded 2 the first update gives 1 and
        // stays, the second gives 2 and ends the step; values of 0 and 1 both end it on the first
        // update.
        if (++frames >= framesNeeded)
            SetState(2);
    }
    void OnEnterState2() override { ++entered2; }
};

// Counts the calls the activity hands to its modules and leaves the touch records unread, so the
// numbers in the log tell how many touches got through and whether the end was announced once.
class ProbeActivityModule : public ActivityModule
{
public:
    int32_t began = 0, moved = 0, ended = 0, endings = 0;

    void OnTouchBegan(TouchRecord*) override { ++began; }
    void OnTouchMoved(TouchRecord*) override { ++moved; }
    void OnTouchEnded(TouchRecord*) override { ++ended; }
    void OnActivityEnded() override { ++endings; }
};

// An activity that builds its own steps when it wakes. stepCount and stepFrames must therefore be
// set while the object is still off, as NewActivity does; changing them later has no effect on the
// steps already made.
class ProbeActivity : public ActivityBehaviour
{
public:
    int32_t stepCount = 0;
    int32_t stepFrames = 2;
    ProbeActivityModule* probeModule = nullptr;
    int32_t shown = 0;

    void OnInitHook() override
    {
        ActivityBehaviour::OnInitHook();
        // The steps are attached in counting order, which is what lets Step(i) and States() treat
        // the index as the position in the sequence. A count of 0 gives an activity without steps,
        // the case of the Empty activity.
        for (int32_t i = 0; i < stepCount; ++i)
        {
            ProbeStep* step = NewModule<ProbeStep>();
            step->framesNeeded = stepFrames;
            AttachModule(step);
        }
        // The call fills probeModule through its reference argument; the probes read their touch
        // and end counts through that pointer.
        GetOrAddModule(probeModule);
    }
    void OnActivityShown() override { ++shown; }
    void OnActivityDismissed(float, float) override {}

    // The cast is unchecked. It holds because the loop in OnInitHook attaches ProbeStep objects as
    // the steps; a step of another type added there would have to be handled here too.
    ProbeStep* Step(int32_t i) { return static_cast<ProbeStep*>(steps.At(i)); }
    // Writes each step as its state, a slash, and the two entry counts side by side, followed by a
    // space. A step that ran and finished once reads 2/11 and one still running reads 1/10. The
    // trailing space is why the formats that print this text put their bar directly after it.
    std::string States()
    {
        std::string s;
        for (int32_t i = 0; i < StepCount(); ++i)
            s += std::to_string(Step(i)->state) + "/" + std::to_string(Step(i)->entered1) + std::to_string(Step(i)->entered2) + " ";
        return s;
    }
};

// Makes an activity with count steps of the given length and a music list with one entry for each
// step. The object is switched on last, because waking it runs OnInitHook, which reads stepCount
// and stepFrames. With a parent given, that parent has to be active already, as the carousel's
// stage is.
ProbeActivity* NewActivity(const char* name, int32_t id, int32_t count, int32_t frames, Transform* parent = nullptr)
{
    GameObject* go = NewInactive(name, parent);
    ProbeActivity* activity = VelmoEngine::Generic::AddComponent<ProbeActivity>(go);
    activity->activityId = id;
    activity->stepCount = count;
    activity->stepFrames = frames;
    activity->revealMode = 2;
    activity->revealValue = 4;
    activity->progressStyle = 7;
    activity->progressCurve = Line01();
    MusicStepList* list = xentra_new<MusicStepList>();
    // The array gets exactly one slot for each step, so step and music entry share an index. A
    // count of 0 gives an empty array and not a null one.
    list->steps = XentraArrayRef<MusicStep*>{xentra_array_new(XentraClassBinding<MusicStep>::klass, count)};
    for (int32_t i = 0; i < count; ++i)
    {
        list->steps.Data()[i] = xentra_new<MusicStep>();
        // Each step gets a bit of its own: six steps have the masks 1, 2, 4, 8, 16 and 32. The
        // mask in the log therefore tells which step's music was set. The longest list made here
        // has twelve entries, ending at 2048.
        list->steps.Data()[i]->mask = 1 << i;
    }
    activity->musicSteps = list;
    go->SetActive(true);
    return activity;
}

// Runs its checks at fixed frames and builds each on what the earlier ones left. Six plays from
// the start and is read at frames 5 and 20, Held is put on its last step at frame 22 and still
// runs there for the highlight and touch checks, and Empty stays the activity that cannot run.
// Moving a check to another frame can change the state it finds.
class ActivityFrameProbe : public ModularBehaviour
{
public:
    ActivityRoomContent* content = nullptr;
    ProbeActivity* six = nullptr;
    ProbeActivity* single = nullptr;
    ProbeActivity* held = nullptr;
    ProbeActivity* empty = nullptr;
    ProbeActivity* twelve = nullptr;
    int32_t frame = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // LogStepEvents forwards to s_NextSink, so it must not be stored there itself: with the
        // sink already installed by an earlier probe, the forwarding would call itself without
        // end.
        if (GetAnalyticsSink() != &LogStepEvents)
            s_NextSink = GetAnalyticsSink();
        SetAnalyticsSink(&LogStepEvents);
        // The content comes before the activities, because their start writes to its reveal
        // display, progress indicator and music, which the first log line reads back.
        content = BuildRoomContent();
        // Six steps of two updates need at least twelve frames, so frame 5 falls inside the run
        // and frame 20 after it.
        six = NewActivity("Six", 2, 6, 2);
        // Steps of 1000 frames cannot finish by themselves before the last check at frame 26.
        // Single and Held therefore move only when the probe moves them.
        single = NewActivity("Single", 3, 1, 1000);
        held = NewActivity("Held", 1, 4, 1000);
        empty = NewActivity("Empty", 1, 0, 1);
        // More steps than the label table: one step a frame, no music of its own.
        twelve = NewActivity("Twelve", 1, 12, 1);
        // NewActivity has given it a list, which is taken away again before StartActivity() can
        // hand it to the music.
        twelve->musicSteps = nullptr;
        six->StartActivity();
        Probe("start six %s| reveal %d value %d | progress %.2f style %d", six->States().c_str(), content->revealDisplay->requestedMode,
              content->revealDisplay->revealMode, content->progressIndicator->GetValue(), content->progressIndicator->style);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // Raised after the base class's update, so the first update counts as frame 1 and the
        // numbers in the tests below are calls of this hook, not the engine's frame count.
        ++frame;
        if (frame == 5)
            Probe("six at %d step %d %s| music index %d mask %d | bar %.3f", frame, six->GetCurrentStep(), six->States().c_str(),
                  content->music->stepIndex, content->music->activeMask, content->progressIndicator->GetValue());
        if (frame == 20)
            AfterSix();
        if (frame == 22)
            SingleAndSkips();
        if (frame == 24)
            Highlights();
        if (frame == 26)
            Touches();
    }

    void AfterSix()
    {
        Probe("six at 20 step %d running %d %s| endings %d | music index %d mask %d | reveal %d | collectible %d | bar %.3f", six->GetCurrentStep(),
              six->IsRunning() ? 1 : 0, six->States().c_str(), six->probeModule->endings, content->music->stepIndex,
              content->music->activeMask, content->revealDisplay->requestedMode, CollectibleIsFound(1) ? 1 : 0,
              content->progressIndicator->GetValue());
        // Flag 2 is Six's activityId. It is read before and after MarkCompleted(), so the log
        // shows whether that call set it or whether it had been set already when the steps ran
        // out.
        const bool before = content->flagAccess->IsFlagSet(2);
        six->MarkCompleted();
        Probe("completed step %d flag %d -> %d", six->GetCurrentStep(), before ? 1 : 0, content->flagAccess->IsFlagSet(2) ? 1 : 0);
        // Twelve steps of one frame each keep this activity running into the next checks. It has
        // no music list, so its steps bring no list of their own into the music values read at
        // frame 22.
        twelve->StartActivity();
    }

    void SingleAndSkips()
    {
        // Six has used the reveal display before. Setting the request to 0 first means that a
        // value other than 0 after the start was put there by Single.
        content->revealDisplay->requestedMode = 0;
        single->StartActivity();
        const int32_t revealAfterStart = content->revealDisplay->requestedMode;
        // An activity with one step is the edge case of a progress fraction: a share taken over
        // the number of steps less one would be 0 / 0. The value is read back directly after the
        // call, before Twelve's next update can write to the same indicator.
        single->UpdateProgress();
        const float p = content->progressIndicator->GetValue();
        Probe("single step %d reveal %d progress finite %d", single->GetCurrentStep(), revealAfterStart, std::isfinite(p) ? 1 : 0);

        // Held has four steps, so 99 lies far behind the last one. The states are copied into a
        // string before the second skip, because States() reads the steps as they are at the
        // moment of the call.
        held->SkipToStep(99);
        const std::string skipped = held->States();
        held->SkipToStep(1);
        Probe("skip 99 step %d %s| back to 1 step %d", held->GetCurrentStep(), skipped.c_str(), held->GetCurrentStep());
        // A skip on an activity without steps has no step to land on. The step index is kept
        // before StartActivity(), so the log separates what the skip left from what the start made
        // of it.
        empty->SkipToStep(2);
        const int32_t afterSkip = empty->GetCurrentStep();
        empty->StartActivity();
        Probe("empty skip %d start %d running %d", afterSkip, empty->GetCurrentStep(), empty->IsRunning() ? 1 : 0);

        // Without a step list the mask stays and only the index moves.
        content->music->SetStepList(nullptr);
        LayeredMusicBehaviour* music = content->music;
        // Read after the list was set to null, so the comparison with the value after
        // AdvanceStep() shows the effect of the step alone.
        const int32_t before = music->activeMask;
        music->AdvanceStep();
        const int32_t after = music->activeMask;
        const int32_t index = music->stepIndex;
        // The mask after clearing is kept as the reference for the last part: with ignoreSteps on,
        // a list is handed over and a step advanced, and if the final mask equals this one,
        // neither call touched it.
        music->ClearStepList();
        const int32_t cleared = music->activeMask;
        // Nothing switches this off again, so the music of this room ignores steps for the rest of
        // the probe.
        music->ignoreSteps = true;
        music->SetStepList(six->musicSteps);
        music->AdvanceStep();
        Probe("music null list mask %d -> %d index %d | cleared %d | ignoring %d", before, after, index, cleared, music->activeMask);
    }

    void Highlights()
    {
        // The highlight needs a real material to copy, and it is borrowed from a renderer that the
        // scene already has. Without one the check logs a single line and ends, since each later
        // value depends on it.
        VelmoEngine::Renderer* sceneRenderer = VelmoEngine::Generic::FindObjectOfType<VelmoEngine::Renderer>();
        VelmoEngine::Material* base = sceneRenderer ? sceneRenderer->get_sharedMaterial() : nullptr;
        if (!base)
            return Probe("highlight no material in the room");
        Transform* t = VelmoEngine::Transform::Of(held);
        // Both lines hang below Held, but only Shown is handed to SetHighlightRenderers(). Other
        // stands for the activity's remaining renderers, so the log can tell how those are treated
        // while the highlight is on.
        VelmoEngine::LineRenderer* shown = VelmoEngine::Generic::AddComponent<VelmoEngine::LineRenderer>(NewInactive("Shown", t));
        VelmoEngine::LineRenderer* other = VelmoEngine::Generic::AddComponent<VelmoEngine::LineRenderer>(NewInactive("Other", t));
        shown->set_sharedMaterial(base);
        other->set_sharedMaterial(base);
        // Switched on explicitly, so that finding it disabled after ApplyHighlight() and enabled
        // after RestoreHighlight() can be put down to those two calls.
        other->set_enabled(true);
        shown->get_gameObject()->SetActive(true);
        other->get_gameObject()->SetActive(true);
        XentraArrayRef<VelmoEngine::Renderer*> list{xentra_array_new(XentraClassBinding<VelmoEngine::Renderer>::klass, 1)};
        list.Data()[0] = shown;
        held->SetHighlightRenderers(list);
        held->ApplyHighlight();
        // Taken while the highlight is on. If it still is the base material no copy was made, and
        // the render queue read below would be that of the room's own material.
        VelmoEngine::Material* copy = shown->get_sharedMaterial();
        const int copied = copy != base ? 1 : 0;
        const int queue = copy->get_renderQueue();
        const int otherOff = other->get_enabled() ? 0 : 1;
        const int sameCopy = held->materialCache->GetCopy(copy) == copy ? 1 : 0; // a copy is its own copy
        held->RestoreHighlight();
        const int restored = shown->get_sharedMaterial() == base ? 1 : 0;
        const int otherOn = other->get_enabled() ? 1 : 0;
        // A third material, neither the base nor the cached copy. It is put on the renderer before
        // a second restore, and if it is still there afterwards, the restore leaves alone a
        // material that the highlight did not set.
        VelmoEngine::Material* foreign = xentra_new<VelmoEngine::Material>();
        foreign->CtorWithMaterial(base);
        shown->set_sharedMaterial(foreign);
        held->RestoreHighlight();
        Probe("highlight copied %d queue %d other off %d same copy %d restored %d other on %d foreign kept %d", copied, queue, otherOff,
              sameCopy, restored, otherOn, shown->get_sharedMaterial() == foreign ? 1 : 0);
    }

    // Makes a touch that has just begun. Its current, start and previous positions are equal, so
    // it carries no movement, and the claimed flag lets a test present it as already taken by
    // someone else.
    TouchRecord* Touch(float x, float y, bool claimed)
    {
        TouchRecord* t = TouchRecord::New();
        t->phase = TouchRecord::kBegan;
        t->position = t->startPosition = t->previousPosition = VelmoEngine::Vector2{x, y};
        t->claimed = claimed;
        return t;
    }

    // Plays one frame of touches to the module and returns the centroid that it then reports. Each
    // call hands over a complete new list, so a touch left out of it is no longer on the screen
    // for the module, and empty braces stand for a frame without fingers.
    Vector3 CentroidOf(ActivityTouchModule* module, std::initializer_list<TouchRecord*> touches)
    {
        XentraListRef<TouchRecord*> list = NewList<TouchRecord*>();
        for (TouchRecord* t : touches)
            ListAdd(list, t);
        module->OnTouches(list.list);
        return module->GetCentroid();
    }

    void Touches()
    {
        // held runs its last step; empty has ended and takes nothing.
        ActivityTouchModule* module = held->touchModule;
        TouchRecord* a = Touch(300.0f, 200.0f, false);
        TouchRecord* b = Touch(700.0f, 500.0f, true);
        const Vector3 ca = CentroidOf(module, {a});
        // The same record is sent again with the ended phase, so the module sees the finger lifted
        // and not a new one. HasTouches() is read right after that, before the record is turned
        // back into a beginning touch.
        a->phase = TouchRecord::kEnded;
        CentroidOf(module, {a});
        const int afterEnd = module->HasTouches() ? 1 : 0;
        a->phase = TouchRecord::kBegan;
        // Offered to Empty unclaimed, so a claim cannot be the reason if it is refused; what is
        // left is that the activity does not run. The centroid returned is used as the point under
        // this finger.
        b->claimed = false;
        const Vector3 cb = CentroidOf(empty->touchModule, {b});
        // Claimed again before both fingers go to Held. The log can then show two things from one
        // call: whether the centroid counts the claimed finger, and whether the activity takes it
        // as its own.
        b->claimed = true;
        a->phase = TouchRecord::kBegan;
        const Vector3 both = CentroidOf(module, {a, b});
        // The expected centroid of both fingers is half-way between the points measured for each
        // alone. It is compared within a thousandth, to allow for rounding.
        const Vector3 mid = (ca + cb) * 0.5f;
        ProbeActivityModule* m = held->probeModule;
        Probe("touches began %d moved %d ended %d held %d after end %d | claimed taken %d | not running taken %d | midpoint %d", m->began,
              m->moved, m->ended, module->heldTouches.Count(), afterEnd, module->heldTouches.Count() > 1 ? 1 : 0,
              empty->touchModule->HasTouches() ? 1 : 0, (both - mid).get_magnitude() < 1e-3f ? 1 : 0);

        // The first twenty touches lie on one point and the last five far from it. If all 25 were
        // counted, the mean on the screen would be (20 * 300 + 5 * 900) / 25 = 420 across and (20
        // * 200 + 5 * 700) / 25 = 300 up, and the centroid would miss that of the first finger.
        XentraListRef<TouchRecord*> many = NewList<TouchRecord*>();
        for (int i = 0; i < 25; ++i)
            ListAdd(many, Touch(i < 20 ? 300.0f : 900.0f, i < 20 ? 200.0f : 700.0f, true));
        module->OnTouches(many.list);
        const Vector3 first20 = module->GetCentroid();
        // An empty list shows what the centroid is without any finger, where a plain mean would
        // divide by 0.
        const Vector3 none = CentroidOf(module, {});
        Probe("many touches mean of first 20 %d | none %.1f %.1f %.1f", (first20 - ca).get_magnitude() < 1e-3f ? 1 : 0, none.x, none.y, none.z);
    }
};

// Declared ahead, because RegisterActivityRoomProbes() calls them before the compiler has seen a
// definition. A new probe group needs a declaration here and a call below.
void RegisterCarouselProbe(XentraImage* image);
void RegisterTrioProbe(XentraImage* image);
void RegisterConsumeProbe(XentraImage* image);
void RegisterCharacterProbe(XentraImage* image);
void RegisterHostProbe(XentraImage* image);
void RegisterRoomStateProbe(XentraImage* image);
void RegisterActivityArrivalProbe(XentraImage* image);
void RegisterHostFetchProbe(XentraImage* image);
void RegisterInflaterProbe(XentraImage* image);
void RegisterFigureMorphProbe(XentraImage* image);
void RegisterLandingReturnProbe(XentraImage* image);
void RegisterShowProbe(XentraImage* image);
void RegisterShowStepProbe(XentraImage* image);
void RegisterToyCharacterProbes(XentraImage* image);
void RegisterBouncerProbe(XentraImage* image);
void RegisterAllocationProbe(XentraImage* image);
void RegisterSingerProbe(XentraImage* image);
void RegisterRelayProbe(XentraImage* image);
void RegisterRelayRulesProbe(XentraImage* image);
void RegisterPuzzleProbe(XentraImage* image);
void RegisterPuzzleRoomProbe(XentraImage* image);

// The one entry point that registers the probe classes with the image. Each builder names the
// class and its base, and a base is registered before the classes derived from it: ProbeCharacter
// before FinishingCharacter, HostProbe before HostAnimatorProbe.
void RegisterActivityRoomProbes(XentraImage* image)
{
    XentraClassBuilder<ProbeStep, ActivityStepModule>(image, "GameTests", "ProbeStep")
        .Method("OnEnterState1", &ProbeStep::OnEnterState1, kModuleHookSlot)
        .Method("OnUpdateState1", &ProbeStep::OnUpdateState1, kModuleHookSlot)
        .Method("OnEnterState2", &ProbeStep::OnEnterState2, kModuleHookSlot);
    XentraClassBuilder<ProbeActivityModule, ActivityModule>(image, "GameTests", "ProbeActivityModule")
        .Method("OnTouchBegan", &ProbeActivityModule::OnTouchBegan, kModuleHookSlot)
        .Method("OnTouchMoved", &ProbeActivityModule::OnTouchMoved, kModuleHookSlot)
        .Method("OnTouchEnded", &ProbeActivityModule::OnTouchEnded, kModuleHookSlot)
        .Method("OnActivityEnded", &ProbeActivityModule::OnActivityEnded, kModuleHookSlot);
    XentraClassBuilder<ProbeActivity, ActivityBehaviour>(image, "GameTests", "ProbeActivity")
        .Field("stepCount", &ProbeActivity::stepCount)
        .Field("stepFrames", &ProbeActivity::stepFrames)
        .Method("OnInitHook", &ProbeActivity::OnInitHook, kModuleHookSlot)
        .Method("OnActivityShown", &ProbeActivity::OnActivityShown, kModuleHookSlot)
        .Method("OnActivityDismissed", &ProbeActivity::OnActivityDismissed, kModuleHookSlot);
    XentraClassBuilder<ActivityFrameProbe, ModularBehaviour>(image, "GameTests", "ActivityFrameProbe");
    RegisterCarouselProbe(image);
    RegisterTrioProbe(image);
    RegisterConsumeProbe(image);
    RegisterCharacterProbe(image);
    RegisterHostProbe(image);
    RegisterRoomStateProbe(image);
    RegisterActivityArrivalProbe(image);
    RegisterHostFetchProbe(image);
    RegisterInflaterProbe(image);
    RegisterFigureMorphProbe(image);
    RegisterLandingReturnProbe(image);
    RegisterShowProbe(image);
    RegisterShowStepProbe(image);
    RegisterToyCharacterProbes(image);
    RegisterBouncerProbe(image);
    RegisterAllocationProbe(image);
    RegisterSingerProbe(image);
    RegisterRelayProbe(image);
    RegisterRelayRulesProbe(image);
    RegisterPuzzleProbe(image);
    RegisterPuzzleRoomProbe(image);
}
} // namespace GameTests

// ---- the carousel ----------------------------------------------------------------------
// The machine stands under the window's centre on the z = 0 plane (the
// camera turned to look down -z, the game's convention), with two variants:
// the six-step activity (2) and the toy character (3), whose flag is set,
// so the start lands on 2. The touch script taps the machine, then the skip
// button; the probe dismisses the activity and calls the machine back.
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace GameTests
{
namespace
{
// Finds the point on the z = 0 plane that appears at a window position. The camera must already
// have its final place, and its ray must not run parallel to the plane, since the distance is
// divided by the direction's z. From z = 10 with a direction of -1 the distance is -10 / -1 = 10.
Vector3 PointUnder(float windowX, float windowY)
{
    VelmoEngine::Camera* camera = TouchInputCamera();
    // Window positions here count from the top and the camera's screen points from the bottom. In
    // a window 768 high, a y of 150 becomes 618.
    const float y = static_cast<float>(VelmoEngine::Screen::get_height()) - windowY;
    VelmoEngine::Ray ray = camera->ScreenPointToRay(Vector3{windowX, y, 0.0f});
    return ray.GetPoint(-ray.m_Origin.z / ray.m_Direction.z);
}

// Both keys hold 0, so the motion it drives adds nothing, while the last key at 0.5 still gives
// the curve a length for code that runs it to its end.
VelmoEngine::AnimationCurve* Flat()
{
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassOf<VelmoEngine::Keyframe>::Get(), 2)};
    keys.Data()[0].Ctor(0.0f, 0.0f);
    keys.Data()[1].Ctor(0.5f, 0.0f);
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}

// The Ctor() call sets the entry's defaults and must come before the fields, or it could overwrite
// them. The property name differs for each entry, so the two variants do not write to the same
// material value.
VariantCarouselEntry* NewEntry(ProbeActivity* activity, const char* property)
{
    VariantCarouselEntry* e = xentra_new<VariantCarouselEntry>();
    e->Ctor();
    e->blendShapeIndex = -1;
    e->propertyName = xentra_string_new(property);
    e->activity = activity;
    return e;
}
} // namespace

// Runs along with an input script. Stages 0 to 4 each log the machine at a set time while the
// script taps it and the skip button; stage 5 then dismisses the activity and calls the machine
// back, and stage 6 does nothing more.
class CarouselProbe : public ModularBehaviour
{
public:
    ActivityRoomContent* content = nullptr;
    VariantCarousel* carousel = nullptr;
    ProbeActivity* six = nullptr;
    ProbeActivity* toy = nullptr;
    int32_t shownAtFirstLog = -1;
    int32_t stage = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Transform* camera = Transform::Of(TouchInputCamera());
        camera->set_position(Vector3{0.0f, 0.0f, 10.0f});
        // This quaternion is half a turn about the y axis, so the camera looks from z = 10 toward
        // smaller z. Both camera lines must come before the first PointUnder() call, which casts
        // its ray from here.
        camera->set_rotation(VelmoEngine::Quaternion{0.0f, 1.0f, 0.0f, 0.0f});
        content = BuildRoomContent();
        content->touchCamera = TouchInputCamera();
        // The flag is set before the machine is switched on, so the machine finds the toy
        // character completed when it picks its first variant.
        content->flagAccess->SetFlag(static_cast<int32_t>(ActivityId::ToyCharacter));

        GameObject* skip = NewInactive("Skip Button");
        Transform::Of(skip->get_transform())->set_position(PointUnder(150.0f, 150.0f));
        content->skipButton = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(skip);
        skip->SetActive(true);

        // The stage is switched on before activities are made below it. Below an inactive parent
        // they would not wake, and would be without the steps that OnInitHook builds.
        Transform* stageParent = Transform::Of(NewInactive("Stage")->get_transform());
        stageParent->get_gameObject()->SetActive(true);
        // Steps of 100000 frames do not run out during the probe, so a change of the step in the
        // log comes from the script's skip button and not from time.
        six = NewActivity("Six Step", 2, 2, 100000, stageParent);
        toy = NewActivity("Toy Character", 3, 2, 100000, stageParent);
        for (ProbeActivity* a : {six, toy})
        {
            Transform* delivery = Transform::Of(NewInactive("Delivery")->get_transform());
            delivery->set_position(PointUnder(800.0f, 300.0f));
            a->deliveryPoint = delivery;
        }

        VelmoEngine::Renderer* sceneRenderer = VelmoEngine::Generic::FindObjectOfType<VelmoEngine::Renderer>();
        GameObject* machine = NewInactive("Carousel");
        GameObject* bodyObject = NewInactive("Body", Transform::Of(machine->get_transform()));
        Transform* body = Transform::Of(bodyObject->get_transform());
        // The body stands under window point 512, 384, where the script taps. The collider is
        // added to the body object, so it moves with it.
        body->set_position(PointUnder(512.0f, 384.0f));
        GameObject* inner = NewInactive("Inner", body);
        inner->SetActive(true);
        bodyObject->SetActive(true);
        carousel = VelmoEngine::Generic::AddComponent<VariantCarousel>(machine);
        carousel->body = body;
        carousel->touchCollider = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(bodyObject);
        carousel->skinnedMeshA = VelmoEngine::Generic::AddComponent<VelmoEngine::SkinnedMeshRenderer>(bodyObject);
        carousel->skinnedMeshB = VelmoEngine::Generic::AddComponent<VelmoEngine::SkinnedMeshRenderer>(inner);
        // Without a renderer in the scene there is no material to lend, and the two meshes keep
        // what they have; the probe still runs.
        if (sceneRenderer)
        {
            carousel->skinnedMeshA->set_sharedMaterial(sceneRenderer->get_sharedMaterial());
            carousel->skinnedMeshB->set_sharedMaterial(sceneRenderer->get_sharedMaterial());
        }
        // One curve object serves all fields of a chained assignment. That is fine for reading; a
        // test that needs another shape for one motion must give that field a curve of its own.
        carousel->blendInCurve = carousel->blendOutCurve = carousel->launchPositionCurve = carousel->launchRotationCurve = Line01();
        carousel->returnPositionCurve = carousel->returnRotationCurve = Line01();
        carousel->fadeInCurve = carousel->fadeOutCurve = carousel->pulseCurve = Line01();
        carousel->glowFadeCurve = carousel->glowOnCurve = carousel->glowOffCurve = Line01();
        carousel->squashCurve = carousel->bobCurve = carousel->bumpCurve = Flat();
        carousel->variants = NewList<VariantCarouselEntry*>();
        ListAdd(carousel->variants, NewEntry(six, "_VariantSix"));
        ListAdd(carousel->variants, NewEntry(toy, "_VariantToy"));
        // Linked to the content and complete with its variants before it is switched on in the
        // next line, since the machine chooses its variant when it starts.
        content->carousel = carousel;
        machine->SetActive(true);
        Probe("carousel start state %d current %d id %d completed %d %d", carousel->GetState(), carousel->GetCurrentIndex(),
              VariantCarousel::currentVariantId, carousel->FindEntry(2)->completed > 0.0f ? 1 : 0,
              carousel->FindEntry(3)->completed > 0.0f ? 1 : 0);
    }

    std::string Line()
    {
        char text[256];
        // The text is cut at 255 characters. The name's temporary string lives until the end of
        // the snprintf call, so its c_str() is valid there; it must not be kept in a pointer
        // beyond this statement.
        snprintf(text, sizeof(text), "state %d delivered %s shown %d active %d step %d", carousel->GetState(),
                 carousel->GetDeliveredActivity() ? NameOf(carousel->GetDeliveredActivity()).c_str() : "none", six->shown,
                 six->get_gameObject()->get_activeSelf() ? 1 : 0, six->GetCurrentStep());
        return text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // Updates can arrive before the deferred start has built the machine.
        if (!carousel)
            return;
        const float now = VelmoEngine::Time::get_time();
        // These are times since the program's start, not since the probe's, because the input
        // script runs on the same clock. The log prints the mark and not the real time, so its
        // text stays equal at different frame rates.
        const float marks[] = {0.9f, 1.3f, 1.5f, 2.5f, 3.5f};
        // The bound is tested first, since stage also indexes the marks. One mark is handled per
        // frame: if a long frame jumps from 1.2 to 1.6, the line for 1.3 comes in that frame and
        // the one for 1.5 in the next.
        if (stage < 5 && now >= marks[stage])
        {
            Probe("carousel at %.1f %s", marks[stage], Line().c_str());
            ++stage;
        }
        // Reached in the same update that logged the last mark, since the stage was raised to 5
        // just above.
        if (stage == 5)
        {
            // Raised before the calls, so this part runs once even though the update goes on.
            ++stage;
            carousel->DismissActivity(0.0f, 0.0f);
            carousel->StartReturn(Vector3{0.0f, 0.0f, 0.0f});
            Probe("carousel returned %s current id %d", Line().c_str(), VariantCarousel::currentVariantId);
            // With this, both variants are done: the toy character's flag was set at the start.
            // The second return therefore has no open variant to turn to, and the last line shows
            // the state and index the machine takes then.
            six->MarkCompleted();
            carousel->StartReturn(Vector3{0.0f, 0.0f, 0.0f});
            Probe("carousel all done state %d current %d", carousel->GetState(), carousel->GetCurrentIndex());
        }
    }
};

void RegisterCarouselProbe(XentraImage* image) { XentraClassBuilder<CarouselProbe, ModularBehaviour>(image, "GameTests", "CarouselProbe"); }
} // namespace GameTests

// ---- the creature trio -----------------------------------------------------------------
// Three creatures in a row on the z = 0 plane and items on layer 12 that
// the probe moves next to them. The probe logs the states, transitions and
// calls at chosen times.
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/ConsumableItems.h"
#include "Managed/Game/ActivityRoom/ConsumeSequence.h"
#include "Managed/Game/ActivityRoom/ItemTray.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"

namespace GameTests
{
namespace
{
// The three axes share one flat curve, so the offset, rotation or scale change it drives stays at
// 0.
Vector3Curve* Zeros()
{
    Vector3Curve* c = xentra_new<Vector3Curve>();
    c->Ctor();
    c->xCurve = c->yCurve = c->zCurve = Flat();
    return c;
}

// The general form of Line01(): from v0 at time t0 to v1 at time t1. The caller keeps t0 below t1,
// since the keys are given in time order.
VelmoEngine::AnimationCurve* Line(float t0, float v0, float t1, float v1)
{
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassOf<VelmoEngine::Keyframe>::Get(), 2)};
    keys.Data()[0].Ctor(t0, v0);
    keys.Data()[1].Ctor(t1, v1);
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}
} // namespace

// A consume module's curves, stages and parts, as the room's data sets them.
void ConfigureConsume(ConsumeSequenceModule* m, Transform* visual)
{
    m->visual = visual;
    // The fill marker and the visual are the same transform, so both follow every move of the
    // item's visible part.
    m->fillMarker = visual;
    Vector2Curve* path = xentra_new<Vector2Curve>();
    path->Ctor();
    // Both axes read the same curve, so the approach gains equally on each: at any time its x and
    // y shares are equal.
    path->xCurve = path->yCurve = Line01();
    m->approachPath = path;
    m->approachRotationCurve = Line01();
    m->settleOffsetCurve = m->settleRotationCurve = Zeros();
    m->consumeOffsetCurve = m->consumeRotationCurve = m->consumeScaleCurve = Zeros();
    // Falls from 1 at time 0 to 0 at time 4, so the item shrinks away as its consumption goes on.
    // Half of it is left at time 2.
    m->consumeScaleFactorCurve = Line(0.0f, 1.0f, 4.0f, 0.0f);
    m->tapCurve = Line(0.0f, 0.0f, 1.0f, 1.0f);
    // Both fields get the one mesh filter found at or below the visual, so the mesh has to be in
    // place before this call. ConsumeProbe builds one for its items first; the visuals that
    // TrioProbe makes are given none.
    m->stageMeshFilter = m->baseMeshFilter = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::MeshFilter>(visual->get_gameObject());
    m->stages = NewList<ConsumeStage*>();
    // The stages are added with rising thresholds, 0.1 before 0.3. They carry no meshes of their
    // own; the log follows them through the module's stageIndex.
    for (float threshold : {0.1f, 0.3f})
    {
        ConsumeStage* stage = xentra_new<ConsumeStage>();
        stage->threshold = threshold;
        ListAdd(m->stages, stage);
    }
}

// Stands in for a room item with answers the probe can set. It does not inherit a C++ interface:
// RegisterTrioProbe() declares ITrioItem for it and registers the methods by name, so a method
// renamed here has to be renamed there as well. The fields takeable, busy and kind are inputs, the
// rest records the calls.
class ProbeTrioItem : public VelmoEngine::MonoBehaviour
{
public:
    bool takeable = true;
    bool busy = false;
    // Matches the kind of the one consume target each creature gets in NewCreature(). The probe
    // later sets 7 on one item, for which no creature has a target.
    int32_t kind = 1;
    int32_t begun = 0;
    int32_t finished = 0;
    VelmoEngine::Transform* lastTarget = nullptr;
    bool lastAutomatic = false;

    bool CanBeTaken() { return takeable; }
    bool IsBusy() { return busy; }
    bool IsInPlay() { return false; }
    Transform* GetPresentPoint() { return Transform::Of(this); }
    VelmoEngine::Component* GetFetchSource() { return this; }
    float GetSizeFactor() { return 2.0f; }
    // Only records the call and its arguments. It does not raise busy, so an item here is busy
    // just when the probe says so.
    void BeginConsume(Transform* target, bool automatic)
    {
        ++begun;
        lastTarget = target;
        lastAutomatic = automatic;
    }
    void FinishConsume() { ++finished; }
    int32_t GetKind() { return kind; }
};

namespace
{
// The gradient is built and constructed here and both curves are one object. The duration is what
// the tests rely on: with 1 second, a blend that runs evenly gains one frame's time per frame.
ColourTransition* NewTransition(float duration)
{
    ColourTransition* t = xentra_new<ColourTransition>();
    t->gradient = xentra_new<VelmoEngine::Gradient>();
    t->gradient->Ctor();
    t->curveA = t->curveB = Line01();
    t->duration = duration;
    return t;
}

// In spite of the name, each axis runs from 0 at time 0 to 1 at time 1; the three axes share one
// curve.
Vector3Curve* Ones()
{
    Vector3Curve* c = xentra_new<Vector3Curve>();
    c->Ctor();
    c->xCurve = c->yCurve = c->zCurve = Line01();
    return c;
}
} // namespace

// Takes the first creature through its states by moving an item, one stage after the other, and
// then calls the trio's rules. Stages 0 to 3 wait for the creature's own state, the later ones for
// the clock. The last stage runs Consumables(), Tray() and AnimationEvents() in one frame, each on
// the creatures as the one before left them.
class TrioProbe : public ModularBehaviour
{
public:
    ActivityRoomContent* content = nullptr;
    CreatureTrio* trio = nullptr;
    TrioCreature* creatures[3] = {};
    ProbeTrioItem* items[3] = {};
    Transform* targets[3] = {};
    int32_t stage = 0;
    float blendBefore = 0.0f;
    // Counts the updates since the three items were taken. It is raised only while stage is 4,
    // because the && in the test below stops before it otherwise.
    int32_t placedFrames = 0;

    // Ids must be 1 to 3, since id - 1 picks the slot in targets. The creature is returned
    // switched off, so the caller can link it to the trio before it wakes. The material may be
    // null when the scene has none to lend.
    TrioCreature* NewCreature(int32_t id, float x, VelmoEngine::Material* material)
    {
        GameObject* go = NewInactive("Creature");
        Transform::Of(go->get_transform())->set_position(Vector3{x, 0.0f, 0.0f});
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        TrioCreature* c = VelmoEngine::Generic::AddComponent<TrioCreature>(go);
        c->creatureId = id;
        c->semitones = id;
        for (int i = 0; i < 2; ++i)
        {
            VelmoEngine::LineRenderer* r = VelmoEngine::Generic::AddComponent<VelmoEngine::LineRenderer>(NewInactive("Body", Transform::Of(go->get_transform())));
            r->set_sharedMaterial(material);
            r->get_gameObject()->SetActive(true);
            (i == 0 ? c->bodyRendererA : c->bodyRendererB) = r;
        }
        c->consumeTargets = XentraArrayRef<ConsumeTarget*>{xentra_array_new(XentraClassBinding<ConsumeTarget>::klass, 1)};
        ConsumeTarget* target = c->consumeTargets.Data()[0] = xentra_new<ConsumeTarget>();
        target->kind = 1;
        target->target = targets[id - 1] = Transform::Of(NewInactive("Target")->get_transform());
        target->target->get_gameObject()->SetActive(true);
        return c;
    }

    ProbeTrioItem* NewItem(const char* name)
    {
        GameObject* go = NewInactive(name);
        go->set_layer(12);
        // Parked 50 units above the row, out of the creatures' reach; the probe brings it down
        // when a stage needs it near.
        Transform::Of(go->get_transform())->set_position(Vector3{0.0f, 50.0f, 0.0f});
        VelmoEngine::BoxCollider* box = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        box->set_size(Vector3{0.3f, 0.3f, 0.3f});
        ProbeTrioItem* item = VelmoEngine::Generic::AddComponent<ProbeTrioItem>(go);
        go->SetActive(true);
        return item;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        content = BuildRoomContent();
        VelmoEngine::Renderer* sceneRenderer = VelmoEngine::Generic::FindObjectOfType<VelmoEngine::Renderer>();
        VelmoEngine::Material* material = sceneRenderer ? sceneRenderer->get_sharedMaterial() : nullptr;
        content->effectSet = xentra_new<RoomEffectSet>();
        // Short-lived particles: stopped, the system is spent well before the
        // probe looks again.
        auto* particles = VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(NewInactive("Creature Particles"));
        // Half a second is short against the gap between the looks at 7.5 and 10 seconds, so
        // particles still alive when the system stops do not hide the result of the stop.
        particles->get_main().set_startLifetime(VelmoEngine::ParticleSystem::MinMaxCurve::op_Implicit(0.5f));
        content->effectSet->creatureParticlesPrefab = particles;
        content->effectSet->activity3Effects = xentra_new<ActivityEffects3>();

        GameObject* trioObject = NewInactive("Creature Trio");
        trio = VelmoEngine::Generic::AddComponent<CreatureTrio>(trioObject);
        trio->nearScaleCurve = trio->touchScaleCurve = Ones();
        trio->highlight = xentra_new<HighlightSetting>();
        trio->highlight->gradient = xentra_new<VelmoEngine::Gradient>();
        trio->highlight->gradient->Ctor();
        trio->highlight->curve = Line01();
        trio->highlight->duration = 1.0f;
        trio->flashTransition = NewTransition(0.5f);
        trio->activateTransition = NewTransition(1.0f);
        trio->arriveTransition = NewTransition(1.0f);
        trio->nearTransition = NewTransition(1.0f);
        trio->departTransition = NewTransition(1.0f);
        trio->deactivateTransition = NewTransition(1.0f);
        content->creatureTrio = trio;
        // The creatures stand at x = 0, 3 and 6 with the ids 1, 2 and 3. An item half a unit from
        // the first is therefore 2.5 units from the second.
        for (int i = 0; i < 3; ++i)
            creatures[i] = NewCreature(i + 1, 3.0f * static_cast<float>(i), material);
        trio->creature1 = creatures[0];
        trio->creature2 = creatures[1];
        trio->creature3 = creatures[2];
        // The creatures wake after the trio has its references to them and before the trio itself
        // is switched on, so the trio starts with three living members.
        for (TrioCreature* c : creatures)
            c->get_gameObject()->SetActive(true);
        trioObject->SetActive(true);
        for (int i = 0; i < 3; ++i)
            items[i] = NewItem("Item");
        trio->SetAllActive(true);
        Probe("trio active %d %d %d blend %.2f previous %d", creatures[0]->state, creatures[1]->state, creatures[2]->state, creatures[0]->blend,
              creatures[0]->previousState);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!trio)
            return;
        // The engine's clock and not the time since the start. The marks at 1, 6, 7.5 and 10
        // seconds assume that the probe was set up within the first second.
        const float now = VelmoEngine::Time::get_time();
        TrioCreature* first = creatures[0];
        if (stage == 0 && now > 1.0f)
        {
            // An item beside creature 1.
            Transform::Of(items[0])->set_position(Vector3{0.5f, 0.0f, 0.0f});
            ++stage;
        }
        else if (stage == 1 && first->state == 2 && first->blend >= 0.3f)
        {
            // Kept from the frame in which the item is taken away. The wait for a blend of at
            // least 0.3 makes the turn-back easy to tell from a transition that starts anew at 0.
            blendBefore = first->blend;
            Transform::Of(items[0])->set_position(Vector3{0.0f, 50.0f, 0.0f});
            ++stage;
        }
        else if (stage == 2 && first->state == 1)
        {
            // A transition that is reversed goes on from the mirrored place. Left at a blend of
            // 0.3, it should continue at 1 - 0.3 = 0.7, plus the one frame it has run since: with
            // a frame of 0.016 seconds, 0.716.
            const float expected = 1.0f - blendBefore + VelmoEngine::Time::get_deltaTime();
            Probe("trio left state %d previous %d reversed from %d", first->state, first->previousState,
                  std::fabs(first->blend - expected) < 1e-3f ? 1 : 0);
            // Near again, then placed: 2 to 4 runs no transition.
            Transform::Of(items[0])->set_position(Vector3{0.5f, 0.0f, 0.0f});
            ++stage;
        }
        else if (stage == 3 && first->state == 2)
        {
            // Called directly, without a finger that lets the item go. All three creatures get
            // one, because the trio's ready timer concerns all of them together.
            first->TakeItem(items[0]);
            creatures[1]->TakeItem(items[1]);
            creatures[2]->TakeItem(items[2]);
            ++stage;
        }
        else if (stage == 4 && ++placedFrames == 2)
        {
            // The creatures' update of the frame after the placing has run.
            Probe("trio placed state %d blend %.1f ready %d", first->state, first->blend, trio->CountReady());
        }
        // Tested apart from the chain above, so it is reached in each frame of stage 4. By 6
        // seconds the three items have been held for long enough to show the timer's effect.
        if (stage == 4 && now > 6.0f)
        {
            // Read before the second item turns busy. The flag then stays up for one frame, so the
            // trio's own update can see it before stage 5 reads the timer.
            const bool longEnough = trio->IsReadyLongEnough();
            items[1]->busy = true;
            ++stage;
            Probe("trio ready long enough %d", longEnough ? 1 : 0);
        }
        else if (stage == 5)
        {
            // The item is free again, but the answer and the timer in the next line still show
            // what the one busy frame did to the waiting time.
            items[1]->busy = false;
            Probe("trio one busy long enough %d timer %.2f", trio->IsReadyLongEnough() ? 1 : 0, trio->readyTimer);
            items[1]->kind = 7; // no target of its kind
            // Show and presentation are started together and the show is stopped in the same
            // frame, so the log line between them is the one look at the creatures' show state and
            // fresh particles.
            trio->StartShowAll();
            trio->PresentAll();
            Probe("trio present begun %d %d %d target %d %d automatic %d %d | particles %d %d %d | show state %d", items[0]->begun,
                  items[1]->begun, items[2]->begun, items[0]->lastTarget == targets[0] ? 1 : 0, items[2]->lastTarget == targets[2] ? 1 : 0,
                  items[0]->lastAutomatic ? 1 : 0, items[2]->lastAutomatic ? 1 : 0, Active(creatures[0]->particles),
                  Active(creatures[1]->particles), creatures[2]->particles ? 1 : 0, first->state);
            trio->StopShowAll();
            stage = 6;
        }
        else if (stage == 6 && now > 7.5f)
        {
            // The first of two looks at the same particle system. This one is labelled as before
            // the stop and the one at 10 seconds as after it, so a change between them shows that
            // the stop reached the system.
            Probe("trio before stop particles %d playing %d finished %d", Active(creatures[0]->particles), Playing(creatures[0]->particles),
                  items[0]->finished);
            stage = 7;
        }
        else if (stage == 7 && now > 10.0f)
        {
            // The first point lies below the second creature, at x = 3, the other at x = 20, far
            // from all of them. Only the height is logged, which tells a surface found on a
            // creature from the answer where there is none.
            const Vector3 top = trio->SurfacePoint(Vector3{3.0f, -5.0f, 0.0f}, 0.0f);
            const Vector3 away = trio->SurfacePoint(Vector3{20.0f, -5.0f, 0.0f}, 0.0f);
            Probe("trio after stop particles %d playing %d | find %d %d | top %.1f away %.1f", Active(creatures[0]->particles),
                  Playing(creatures[0]->particles),
                  trio->FindMember(2) == creatures[1] ? 1 : 0, trio->FindMember(9) ? 1 : 0, top.y, away.y);
            stage = 8;
            Consumables();
            Tray();
            AnimationEvents();
        }
    }

    // The room's clip events: indices 0-2 address members 3-1; others do
    // nothing.
    void AnimationEvents()
    {
        // The component sits on an object that stays off; its methods are called directly, as a
        // clip event would call them.
        RoomAnimationEvents* events = VelmoEngine::Generic::AddComponent<RoomAnimationEvents>(NewInactive("Animation Events"));
        for (TrioCreature* c : creatures)
        {
            // Both marks are cleared on all creatures first, so any that are set afterwards come
            // from the calls below and not from the earlier stages.
            c->highlightOn = false;
            c->flashTimer = -1.0f;
        }
        // Returns one digit for each creature in the order 1 to 3: for the flash whether its timer
        // runs, else whether its highlight is on. As index 0 addresses member 3, highlighting 0
        // should read 001.
        auto flags = [this](bool flash) {
            std::string text;
            for (TrioCreature* c : creatures)
                text += std::to_string(flash ? (c->flashTimer >= 0.0f ? 1 : 0) : (c->highlightOn ? 1 : 0));
            return text;
        };
        // 3 lies just past the last valid index and -1 just before the first. The six digits
        // gathered after these calls should all be 0.
        events->ReleaseCreature(3);
        events->ReleaseCreature(-1);
        events->HighlightCreature(3);
        const std::string outside = flags(true) + flags(false);
        events->HighlightCreature(0);
        const std::string highlighted = flags(false);
        events->ReleaseCreature(0);
        const std::string released = flags(true) + " " + flags(false);
        events->HighlightAll();
        Probe("trio events out of range %s | highlight 0 -> %s | release 0 -> %s | all %s", outside.c_str(), highlighted.c_str(),
              released.c_str(), flags(false).c_str());
    }

    ConsumableItem* NewConsumable(float x)
    {
        GameObject* go = NewInactive("Consumable");
        Transform::Of(go->get_transform())->set_position(Vector3{x, 20.0f, 0.0f});
        GameObject* visualObject = NewInactive("Visual", Transform::Of(go->get_transform()));
        visualObject->SetActive(true);
        ConsumableItem* item = VelmoEngine::Generic::AddComponent<ConsumableItem>(go);
        // The module is made and configured by hand while the item is still off, so the item finds
        // a complete module when it wakes.
        item->consumeModule = NewModule<ConsumableItemModule>();
        ConfigureConsume(item->consumeModule, Transform::Of(visualObject->get_transform()));
        go->SetActive(true);
        return item;
    }

    // Placed into creatures 1 and 2 (moved to the first, left where it is
    // for the second), then consumed: busy while the sequence runs.
    void Consumables()
    {
        ConsumableItem* moved = NewConsumable(7.0f);
        ConsumableItem* kept = NewConsumable(8.0f);
        moved->PlaceInHolder(creatures[0], false);
        kept->PlaceInHolder(creatures[1], true);
        // The positions are read at once after the placing. The first item should stand at its
        // creature, the second still at x = 8 and y = 20, where NewConsumable() put it.
        const Vector3 a = Transform::Of(moved)->get_position();
        const Vector3 b = Transform::Of(kept)->get_position();
        const int busyBefore = TrioItemCalls::IsBusy(moved) ? 1 : 0;
        TrioItemCalls::BeginConsume(moved, targets[0], true);
        const int busyDuring = TrioItemCalls::IsBusy(moved) ? 1 : 0;
        // Read while the sequence runs: it shows whether a creature counts an item as ready that
        // is just being consumed.
        const int ready = creatures[0]->HasReadyItem() ? 1 : 0;
        TrioItemCalls::FinishConsume(moved);
        const int busyAfter = TrioItemCalls::IsBusy(moved) ? 1 : 0;
        // The held state is read on both sides of ResetConsume(), the pair that tells whether the
        // reset also lets go of the holder.
        const int heldBefore = TrioItemCalls::IsInPlay(moved) ? 1 : 0;
        moved->ResetConsume();
        Probe("consumable moved %.1f %.1f kept %.1f %.1f | holder %d state %d | busy %d %d %d ready while busy %d | held %d -> %d | present %d fetch %d",
              a.x, a.y, b.x, b.y, moved->holder == creatures[0] ? 1 : 0, creatures[0]->state, busyBefore, busyDuring, busyAfter, ready,
              heldBefore, moved->IsHeld() ? 1 : 0, TrioItemCalls::GetPresentPoint(moved) == moved->GetVisual() ? 1 : 0,
              TrioItemCalls::GetFetchSource(moved) == Transform::Of(moved) ? 1 : 0);
    }

    // Returned as 0 or 1 and not as bool, so the tray test can add the items up and log how many
    // are held or shown.
    static int Held(ConsumableItem* item) { return item->IsHeld() ? 1 : 0; }
    static int Shown(ConsumableItem* item) { return item->get_gameObject()->get_activeSelf() ? 1 : 0; }

    // Builds a tray over existing items. The entries get the ids 10, 20, 30 and so on; the items
    // themselves do not carry them until AssignIds() is called.
    ItemTray* NewTray(std::initializer_list<ConsumableItem*> items)
    {
        GameObject* go = NewInactive("Tray");
        ItemTray* tray = VelmoEngine::Generic::AddComponent<ItemTray>(go);
        tray->entries = NewList<TrayEntry*>();
        int32_t id = 10;
        for (ConsumableItem* item : items)
        {
            TrayEntry* e = xentra_new<TrayEntry>();
            e->item = item;
            e->id = id;
            id += 10;
            ListAdd(tray->entries, e);
        }
        go->SetActive(true);
        return tray;
    }

    void Tray()
    {
        ConsumableItem* c[3] = {NewConsumable(1.0f), NewConsumable(2.0f), NewConsumable(3.0f)};
        // The three items exist before the tray, so the checks can compare what the tray returns
        // with the very objects that went in.
        ItemTray* tray = NewTray({c[0], c[1], c[2]});
        tray->AssignIds();
        std::string line = "ids " + std::to_string(c[0]->itemId) + " " + std::to_string(c[2]->itemId);
        // 20 is the second entry's id and 5 is not in the tray. The comparisons are written as 1
        // or 0, so two good answers read 11.
        line += " | find " + std::to_string(tray->FindItem(20) == c[1]) + std::to_string(tray->FindItem(5) == nullptr);
        // With three entries, -1 and 3 lie just outside on either side and 2 is the last valid
        // index.
        line += " | get " + std::to_string(tray->GetItem(-1) == nullptr) + std::to_string(tray->GetItem(3) == nullptr) + std::to_string(tray->GetItem(2) == c[2]);
        // Two items are placed into the first two creatures by hand. That leaves one free item and
        // one free creature, so the next free item can only be the third, and its holder should be
        // the third creature.
        c[0]->PlaceInHolder(creatures[0], true);
        c[1]->PlaceInHolder(creatures[1], true);
        ConsumableItem* placed = nullptr;
        const bool more = tray->PlaceNextFreeItem(&placed);
        line += " | next " + std::to_string(placed == c[2]) + " more " + std::to_string(more) + " holder " + std::to_string(c[2]->holder == creatures[2]);
        // The reset is run once with manageVisibility off and later once with it on. The two sums
        // of shown items tell what the flag changes; the held sum shows that the reset itself
        // works in both cases.
        tray->manageVisibility = false;
        tray->ResetAll();
        line += " | unmanaged reset held " + std::to_string(Held(c[0]) + Held(c[1]) + Held(c[2])) + " shown " + std::to_string(Shown(c[0]) + Shown(c[1]) + Shown(c[2]));
        tray->manageVisibility = true;
        // Places all the free items at once. The holders are then compared pair by pair, since
        // three held items alone would not show whether each went to the creature of its own
        // position.
        tray->PlaceFreeItems(true);
        line += " | placed held " + std::to_string(Held(c[0]) + Held(c[1]) + Held(c[2])) + " holders " +
                std::to_string((c[0]->holder == creatures[0]) + (c[1]->holder == creatures[1]) + (c[2]->holder == creatures[2]));
        tray->ResetAll();
        line += " | reset shown " + std::to_string(Shown(c[0]) + Shown(c[1]) + Shown(c[2]));
        // A flag character: finished once shown; its completion places the
        // activity tray's free items where they belong; hiding clears it.
        content->activityTray = tray;
        FlagRoomCharacter* flag = VelmoEngine::Generic::AddComponent<FlagRoomCharacter>(NewInactive("Flag Character"));
        // Read before Show(), after it and after Hide(), so the three digits follow the finished
        // state through one showing of the character.
        const int before = flag->IsFinished() ? 1 : 0;
        flag->Show();
        const int shown = flag->IsFinished() ? 1 : 0;
        flag->Complete();
        line += " | flag " + std::to_string(before) + std::to_string(shown) + " completed held " + std::to_string(Held(c[0]) + Held(c[1]) + Held(c[2])) +
                " holders " + std::to_string((c[0]->holder == creatures[0]) + (c[1]->holder == creatures[1]) + (c[2]->holder == creatures[2]));
        flag->Hide();
        line += " hidden " + std::to_string(flag->IsFinished() ? 1 : 0);
        // A tray with four items for three creatures. The fourth has no creature left, so the sum
        // of held items shows whether placing stops when the creatures run out.
        ItemTray* longTray = NewTray({c[0], c[1], c[2], NewConsumable(4.0f)});
        longTray->PlaceFreeItems(true);
        line += " | long tray held " + std::to_string(Held(c[0]) + Held(c[1]) + Held(c[2]) + Held(longTray->GetItem(3)));
        Probe("tray %s", line.c_str());
    }

    // A missing component counts as not active, so a creature that has no particles yet can be
    // asked without a test at the call.
    static int Active(VelmoEngine::Component* c) { return c && c->get_gameObject()->get_activeSelf() ? 1 : 0; }
    static int Playing(VelmoEngine::Component* c)
    {
        // The cast gives null for a component of another type and for null itself; both count as
        // not playing.
        auto* system = VelmoEngine::Generic::As<VelmoEngine::ParticleSystem>(c);
        return system && system->get_isPlaying() ? 1 : 0;
    }
};

void RegisterTrioProbe(XentraImage* image)
{
    // The names given here are the ones the interface's callers look for. The C++ compiler does
    // not check them against ITrioItem, so a missing or misspelt one shows up only when the probe
    // runs.
    XentraClassBuilder<ProbeTrioItem, VelmoEngine::MonoBehaviour>(image, "GameTests", "ProbeTrioItem")
        .Implements(XentraClassBinding<ITrioItem>::klass)
        .Method("CanBeTaken", &ProbeTrioItem::CanBeTaken)
        .Method("IsBusy", &ProbeTrioItem::IsBusy)
        .Method("IsInPlay", &ProbeTrioItem::IsInPlay)
        .Method("GetPresentPoint", &ProbeTrioItem::GetPresentPoint)
        .Method("GetFetchSource", &ProbeTrioItem::GetFetchSource)
        .Method("GetSizeFactor", &ProbeTrioItem::GetSizeFactor)
        .Method("BeginConsume", &ProbeTrioItem::BeginConsume)
        .Method("FinishConsume", &ProbeTrioItem::FinishConsume)
        .Method("GetKind", &ProbeTrioItem::GetKind);
    XentraClassBuilder<TrioProbe, ModularBehaviour>(image, "GameTests", "TrioProbe");
}
} // namespace GameTests

// ---- the consume sequence --------------------------------------------------------------
// Two items flown to a target by their consume modules: one automatic with
// two stages, one by taps (started in code as a tap would).
#include "Managed/Game/ActivityRoom/ConsumeSequence.h"
#include "Managed/VelmoEngine/Mesh.h"

namespace GameTests
{
// An item that consists of little more than its consume module. The visual must be set before the
// object is switched on, because OnInitHook builds the module's set-up from it.
class ProbeConsumeItem : public ModularBehaviour
{
public:
    ConsumeSequenceModule* consume = nullptr;
    Transform* visual = nullptr;

    void OnInitHook() override
    {
        ModularBehaviour::OnInitHook();
        ConsumeSequenceModule* m = NewModule<ConsumeSequenceModule>();
        // Configured before it is attached, so the module already has its curves, stages and
        // visual when the item begins to run it.
        ConfigureConsume(m, visual);
        consume = m;
        AttachModule(m);
    }
};

// Follows two items to one target: one runs by itself, the other waits for taps. The eight marks
// are seconds since Begin(); the first seven log both modules and some then act on them, the last
// checks what a second run has kept from the first.
class ConsumeProbe : public ModularBehaviour
{
public:
    ProbeConsumeItem* automatic = nullptr;
    ProbeConsumeItem* tapped = nullptr;
    Transform* target = nullptr;
    // The time at which both sequences began. A negative value means that the deferred start has
    // not run, and the update then leaves at once.
    float started = -1.0f;
    int32_t stage = 0;

    ProbeConsumeItem* NewItem(const char* name, float x)
    {
        GameObject* go = NewInactive(name);
        Transform::Of(go->get_transform())->set_position(Vector3{x, 0.0f, 0.0f});
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        GameObject* visualObject = NewInactive("Visual", Transform::Of(go->get_transform()));
        // The mesh object hangs below the visual, where ConfigureConsume() looks for a mesh
        // filter. Objects are switched on from the inside out and the item last, because waking it
        // starts that search.
        GameObject* meshObject = NewInactive("Mesh", Transform::Of(visualObject->get_transform()));
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshFilter>(meshObject);
        meshObject->SetActive(true);
        visualObject->SetActive(true);
        ProbeConsumeItem* item = VelmoEngine::Generic::AddComponent<ProbeConsumeItem>(go);
        item->visual = Transform::Of(visualObject->get_transform());
        go->SetActive(true);
        return item;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        ActivityRoomContent* content = BuildRoomContent();
        content->effectSet = xentra_new<RoomEffectSet>();
        content->effectSet->activity3Effects = xentra_new<ActivityEffects3>();
        target = Transform::Of(NewInactive("Target")->get_transform());
        target->get_gameObject()->SetActive(true);
        target->set_position(Vector3{0.0f, 4.0f, 0.0f});
        automatic = NewItem("Automatic Item", -4.0f);
        tapped = NewItem("Tapped Item", 4.0f);
        automatic->consume->Begin(target, true);
        tapped->consume->Begin(target, false);
        // Taken after both Begin() calls, so the marks measure from the start of the sequences and
        // not from the loading of the room.
        started = VelmoEngine::Time::get_time();
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (started < 0.0f)
            return;
        const float t = VelmoEngine::Time::get_time() - started;
        ConsumeSequenceModule* a = automatic->consume;
        ConsumeSequenceModule* b = tapped->consume;
        const float marks[] = {0.5f, 1.3f, 2.1f, 2.9f, 3.3f, 8.5f, 10.0f, 10.5f};
        // The count is tested first, because stage would otherwise index past the last of the
        // eight marks. The stage rises by one per call, so two marks passed in one long frame are
        // logged in two frames.
        if (stage >= 8 || t < marks[stage])
            return;
        // Half a second after the resets of the previous mark. An armed finish left behind would
        // show here as a running wobble, and a touch handler left behind as a count other than 0.
        if (stage == 7)
        {
            Probe("consume again wobble %d handlers %d", a->finishTimer >= 0.0f ? 1 : 0, HandlersOf(b));
            ++stage;
            return;
        }
        const Vector3 p = Transform::Of(automatic)->get_position();
        // The tapped item's progress is given as a word, since its exact value depends on the
        // frame rate: up means above 0.3, low from 0 to 0.3, off a negative value, with no
        // progress running.
        Probe("consume at %.1f auto state %d stages %d at target %d visual %d mesh %d | taps state %d progress %s", marks[stage], a->state,
              a->stageIndex, (p - target->get_position()).get_magnitude() < 1e-3f ? 1 : 0,
              automatic->visual->get_gameObject()->get_activeSelf() ? 1 : 0, a->stageMeshFilter->get_gameObject()->get_activeSelf() ? 1 : 0,
              b->state,
              b->progress > 0.3f ? "up" : (b->progress >= 0.0f ? "low" : "off"));
        // Takes the place of a finger: the tap step starts here, at 2.1 seconds, and the lines for
        // the later marks show how far it has come.
        if (stage == 2)
            b->StartTapStep();
        if (stage == 4)
        {
            // Finished at 3.3 seconds, with the finish delay set by hand afterwards, so the wobble
            // looked for at 8.5 seconds depends on the value 0 and not on the one drawn.
            a->Finish();
            Probe("consume finished %d tapped %d", a->IsFinished() ? 1 : 0, b->TakeTapped() ? 1 : 0);
            // A finish delay drawn as exactly 0 still starts the wobble.
            a->finishDelay = 0.0f;
        }
        if (stage == 5)
            Probe("consume wobble %d", a->finishTimer >= 0.0f ? 1 : 0);
        if (stage == 6)
        {
            // The tapped item begun again, automatic this time, the automatic
            // one finished once more: the resets leave no touch handler and
            // no armed finish behind for the automatic item's next run.
            b->Begin(target, true);
            a->Finish();
            a->Reset();
            b->Reset();
            Probe("consume reset state %d %d visual %d", a->state, b->state, automatic->visual->get_gameObject()->get_activeSelf() ? 1 : 0);
            // Begun again straight after the reset, so the last mark looks at a running sequence;
            // what it finds must have been started by this run or left by the one before.
            a->Begin(target, true);
        }
        ++stage;
    }

    static int32_t HandlersOf(XentraObject* target)
    {
        // Counts the handlers registered at the touch manager whose target is the given object. An
        // entry can be without a handler, so that is tested before its target is read.
        XentraListRef<TouchHandlerEntry> handlers = SingletonGetInstance<TouchInputManager>()->handlers;
        int32_t n = 0;
        for (int32_t i = 0; i < handlers.Count(); ++i)
            n += handlers.At(i).handler && handlers.At(i).handler->target == target ? 1 : 0;
        return n;
    }
};

void RegisterConsumeProbe(XentraImage* image)
{
    XentraClassBuilder<ProbeConsumeItem, ModularBehaviour>(image, "GameTests", "ProbeConsumeItem")
        .Method("OnInitHook", &ProbeConsumeItem::OnInitHook, kModuleHookSlot);
    XentraClassBuilder<ConsumeProbe, ModularBehaviour>(image, "GameTests", "ConsumeProbe");
}
} // namespace GameTests

// ---- room characters -------------------------------------------------------------------
#include "Managed/Game/ActivityRoom/RoomCharacter.h"
#include "Managed/Game/ActivityRoom/SixStepActivity.h"
#include "Managed/Game/Framework/DropShadows.h"

namespace GameTests
{
// Counts the three moments of a character's appearance. Hooks() writes the counts side by side in
// the order shown, completed, hidden, so 110 is a character that was shown and completed but not
// yet hidden.
class ProbeCharacter : public RoomCharacter
{
public:
    int32_t shown = 0, completed = 0, hidden = 0;

    void OnShown() override { ++shown; }
    void OnCompleted() override { ++completed; }
    void OnHidden() override { ++hidden; }
    std::string Hooks() { return std::to_string(shown) + std::to_string(completed) + std::to_string(hidden); }
};

// Collects the numbers of the characters as they are shown and is not cleared in between. Six
// characters shown once each in the right order leave 123456; a repeat or a gap shows in the text.
std::string s_ShowOrder;

// Finishes after two frames of its step; records the order it is shown in.
class FinishingCharacter : public ProbeCharacter
{
public:
    int32_t number = 0;
    int32_t updates = 0;
    int32_t touchesBegan = 0;
    int32_t touchesEnded = 0;

    void OnShown() override
    {
        // The base class still has to count the call, or Hooks() would miss it for this class.
        ProbeCharacter::OnShown();
        s_ShowOrder += std::to_string(number);
    }
    // The updates are counted over the character's whole life. After two of them it is finished
    // and stays so, even if it is shown again.
    void UpdateActive() override { ++updates; }
    bool IsFinished() override { return updates >= 2; }
    void OnTouchBegan(TouchRecord*) override { ++touchesBegan; }
    void OnTouchEnded(TouchRecord*) override { ++touchesEnded; }
};

// The activity's sixth step is a show step; this one shows a character as
// a character step would, so the probe sees all six in their order.
class CharacterShowStep : public TrayShowStep
{
public:
    // Must be set before the step is first entered, because each of the hooks below uses it
    // without a test. SixSteps() sets it right after making the step.
    FinishingCharacter* character = nullptr;

    void OnEnterState1() override { character->Show(); }
    // The character is updated before it is asked, so the step ends in the same frame as the
    // character's second update and not one frame later.
    void OnUpdateState1() override
    {
        character->UpdateActive();
        if (character->IsFinished())
            SetState(2);
    }
    void OnEnterState2() override { character->Complete(); }
    // The character is hidden when the whole activity ends and not when the step does, so it stays
    // to be seen in between.
    void OnActivityEnded() override { character->Hide(); }
};

// Two tests in one probe. The first compares three characters that differ in their shadow and in
// whether it is pinned at completion, all in the start frame. The second runs a six-step activity,
// while the update follows the loop of the reward effect; its result is logged last.
class CharacterProbe : public ModularBehaviour
{
public:
    ProbeCharacter* withShadow = nullptr;
    ProbeCharacter* unpinned = nullptr;
    ProbeCharacter* plain = nullptr;
    SixStepActivity* six = nullptr;
    FinishingCharacter* characters[6] = {};
    VelmoEngine::GameObject* idle = nullptr;
    VelmoEngine::GameObject* reward = nullptr;
    float started = -1.0f;
    int32_t stage = 0;

    // The shadow target and the pin flag are set while the object is off. Without a shadow target
    // the character should get no drop shadow when it is shown.
    ProbeCharacter* NewCharacter(const char* name, bool shadow, bool pin)
    {
        GameObject* go = NewInactive(name);
        ProbeCharacter* c = VelmoEngine::Generic::AddComponent<ProbeCharacter>(go);
        if (shadow)
            c->shadowTarget = Transform::Of(go->get_transform());
        c->pinShadowOnComplete = pin;
        go->SetActive(true);
        return c;
    }

    static int Active(RoomCharacter* c) { return c->get_gameObject()->get_activeSelf() ? 1 : 0; }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        ActivityRoomContent* content = BuildRoomContent();
        content->floorReference = Transform::Of(NewInactive("Floor")->get_transform());
        content->effectSet = xentra_new<RoomEffectSet>();
        content->effectSet->activity1Effects = xentra_new<ActivityEffects1>();
        reward = content->effectSet->activity1Effects->rewardObject = NewInactive("Reward");
        withShadow = NewCharacter("With Shadow", true, true);
        unpinned = NewCharacter("Unpinned", true, false);
        plain = NewCharacter("Plain", false, true);
        // The shadow digits need this one beside them: without a manager in the scene, a missing
        // shadow says nothing about the character.
        const bool manager = Object::op_Implicit(SingletonGetInstance<DropShadowManager>());
        std::string line = "hidden at start " + std::to_string(Active(withShadow) + Active(unpinned) + Active(plain));
        withShadow->Show();
        unpinned->Show();
        plain->Show();
        line += " | shown " + std::to_string(Active(withShadow)) + " hooks " + withShadow->Hooks() + " shadows " +
                std::to_string(withShadow->dropShadow != nullptr) + std::to_string(unpinned->dropShadow != nullptr) +
                std::to_string(plain->dropShadow != nullptr) + " manager " + std::to_string(manager);
        // The two characters with shadows differ in pinShadowOnComplete alone, so a difference
        // between their digits after Complete() is the effect of that flag.
        withShadow->Complete();
        unpinned->Complete();
        line += " | completed shadows " + std::to_string(withShadow->dropShadow != nullptr) + std::to_string(unpinned->dropShadow != nullptr);
        withShadow->Hide();
        unpinned->Hide();
        plain->Hide();
        line += " | hidden " + std::to_string(Active(withShadow)) + " hooks " + withShadow->Hooks() + " shadow " +
                std::to_string(unpinned->dropShadow != nullptr);
        Probe("character %s", line.c_str());
        // The clock for the reward checks starts right after this call, and the six-step activity
        // is built only after that.
        plain->PlayRewardEffect(1.0f, 2.0f, 3.0f);
        started = VelmoEngine::Time::get_time();
        SixSteps(content);
    }

    void SixSteps(ActivityRoomContent* content)
    {
        GameObject* trayObject = NewInactive("Activity Tray");
        content->activityTray = VelmoEngine::Generic::AddComponent<ItemTray>(trayObject);
        // An empty list and not null, since the tray is switched on in the next line and the
        // activity finds it in the room content.
        content->activityTray->entries = NewList<TrayEntry*>();
        trayObject->SetActive(true);
        GameObject* go = NewInactive("Six Step Activity");
        six = VelmoEngine::Generic::AddComponent<SixStepActivity>(go);
        six->activityId = 2;
        six->progressCurve = Line01();
        idle = NewInactive("Idle");
        six->idleObject = Transform::Of(idle->get_transform());
        // The addresses of the activity's five character steps, so the loop can fill them by
        // index. The sixth has another type and is set apart, and the continue there keeps index 5
        // away from this array of five.
        CharacterStep** fields[5] = {&six->step1, &six->step2, &six->step3, &six->step4, &six->step5};
        for (int i = 0; i < 6; ++i)
        {
            GameObject* c = NewInactive("Step Character");
            characters[i] = VelmoEngine::Generic::AddComponent<FinishingCharacter>(c);
            characters[i]->number = i + 1;
            c->SetActive(true);
            if (i == 5)
            {
                CharacterShowStep* show = NewModule<CharacterShowStep>();
                show->character = characters[i];
                six->step6 = show;
                continue;
            }
            CharacterStep* step = NewModule<CharacterStep>();
            step->character = characters[i];
            *fields[i] = step;
        }
        // Switched on once all six steps are set, since the activity has to find them when it
        // wakes.
        go->SetActive(true);
        six->StartActivity();
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (started < 0.0f)
            return;
        const float t = VelmoEngine::Time::get_time() - started;
        if (stage == 0 && t >= 0.5f)
        {
            const Vector3 p = Transform::Of(reward->get_transform())->get_position();
            Probe("reward at %.0f %.0f %.0f shown %d loop %d", p.x, p.y, p.z, reward->get_activeSelf() ? 1 : 0, plain->rewardLoopTimer > 0.0f ? 1 : 0);
            // The clock starts again with the second play, so the next marks count from it. At 0.8
            // seconds the first play lies 1.3 seconds back and would be over by itself; a loop
            // still running then shows that the second call restarted it. At 1.2 seconds that one
            // should be over too.
            plain->PlayRewardEffect(1.0f, 2.0f, 3.0f); // restarts the second
            started = VelmoEngine::Time::get_time();
            stage = 1;
        }
        else if (stage == 1 && t >= 0.8f)
        {
            Probe("reward restarted loop %d", plain->rewardLoopTimer > 0.0f ? 1 : 0);
            stage = 2;
        }
        else if (stage == 2 && t >= 1.2f)
        {
            Probe("reward over loop %d", plain->rewardLoopTimer > 0.0f ? 1 : 0);
            stage = 3;
            int shownNow = 0;
            for (FinishingCharacter* c : characters)
                shownNow += c->get_gameObject()->get_activeSelf() ? 1 : 0;
            // The activity has ended by now. The touch is passed to it all the same, and the
            // counters of the first character show whether it still reaches a step.
            TouchRecord* touch = TouchRecord::New();
            touch->phase = TouchRecord::kBegan;
            six->ForwardTouchBegan(touch);
            six->ForwardTouchEnded(touch);
            Probe("six steps order %s running %d step %d idle %d characters shown %d | touches after the end began %d ended %d",
                  s_ShowOrder.c_str(), six->IsRunning() ? 1 : 0, six->GetCurrentStep(), idle->get_activeSelf() ? 1 : 0, shownNow,
                  characters[0]->touchesBegan, characters[0]->touchesEnded);
        }
    }
};

void RegisterCharacterProbe(XentraImage* image)
{
    XentraClassBuilder<ProbeCharacter, RoomCharacter>(image, "GameTests", "ProbeCharacter")
        .Method("OnShown", &ProbeCharacter::OnShown, kModuleHookSlot)
        .Method("OnCompleted", &ProbeCharacter::OnCompleted, kModuleHookSlot)
        .Method("OnHidden", &ProbeCharacter::OnHidden, kModuleHookSlot);
    // Registered after ProbeCharacter, its base. OnShown is listed again, because this class
    // overrides it once more.
    XentraClassBuilder<FinishingCharacter, ProbeCharacter>(image, "GameTests", "FinishingCharacter")
        .Method("OnShown", &FinishingCharacter::OnShown, kModuleHookSlot)
        .Method("UpdateActive", &FinishingCharacter::UpdateActive, kModuleHookSlot)
        .Method("IsFinished", &FinishingCharacter::IsFinished, kModuleHookSlot)
        .Method("OnTouchBegan", &FinishingCharacter::OnTouchBegan, kModuleHookSlot)
        .Method("OnTouchEnded", &FinishingCharacter::OnTouchEnded, kModuleHookSlot);
    XentraClassBuilder<CharacterShowStep, TrayShowStep>(image, "GameTests", "CharacterShowStep")
        .Method("OnEnterState1", &CharacterShowStep::OnEnterState1, kModuleHookSlot)
        .Method("OnUpdateState1", &CharacterShowStep::OnUpdateState1, kModuleHookSlot)
        .Method("OnEnterState2", &CharacterShowStep::OnEnterState2, kModuleHookSlot)
        .Method("OnActivityEnded", &CharacterShowStep::OnActivityEnded, kModuleHookSlot);
    XentraClassBuilder<CharacterProbe, ModularBehaviour>(image, "GameTests", "CharacterProbe");
}
} // namespace GameTests

// The hosts' display, material and tap modules on one host of cubes: items
// restored from the flags, an unlock with its burst and delay, a repeat, an
// unknown id, the shared material's cycle, the collider's hit test.
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/HostModules.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace GameTests
{
// Sets up one host with all its modules and checks the display of unlocked items, the shared
// material, the tap and the head against the time. HostAnimatorProbe reuses the whole set-up and
// replaces two things: where the animator comes from and what the update does.
class HostProbe : public ModularBehaviour
{
public:
    ActivityRoomContent* content = nullptr;
    HostPair* pair = nullptr;
    HostCharacter* host = nullptr;
    VelmoEngine::Renderer* rendererA = nullptr;
    VelmoEngine::Renderer* rendererB = nullptr;
    Transform* head = nullptr;
    Transform* anchor = nullptr;
    float started = -1.0f;
    int32_t stage = 0;

    // Called from the set-up, so a derived probe can supply another animator. The one made here
    // gets no controller, which is enough for the checks that do not ask for animation states.
    virtual VelmoEngine::Animator* HostAnimator(GameObject* hostObject)
    {
        return VelmoEngine::Generic::AddComponent<VelmoEngine::Animator>(hostObject);
    }

    UnlockDisplayItem* NewItem(int32_t id, const char* property, Transform* parent)
    {
        UnlockDisplayItem* item = xentra_new<UnlockDisplayItem>();
        item->Ctor();
        item->id = id;
        item->propertyName = xentra_string_new(property);
        item->reactionIndex = id;
        // The anchor is made without a parent, and the wanted parent is only named in
        // anchorParent. The first log line can therefore tell whether the module hung the anchor
        // there itself.
        item->anchor = Transform::Of(NewInactive("Anchor")->get_transform());
        item->anchorParent = parent;
        return item;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        content = BuildRoomContent();
        // Set before the host wakes: the item with id 2 should then appear as already unlocked,
        // without animation, while the one with id 3 starts locked.
        content->flagAccess->SetFlag(2);
        content->effectSet = xentra_new<RoomEffectSet>();
        content->effectSet->unlockBurstPrefab = VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(NewInactive("Unlock Burst"));

        VelmoEngine::Renderer* sceneRenderer = VelmoEngine::Generic::FindObjectOfType<VelmoEngine::Renderer>();
        GameObject* hostObject = NewInactive("Host");
        Transform* hostTransform = Transform::Of(hostObject->get_transform());
        Transform* camera = Transform::Of(TouchInputCamera());
        // Five units straight ahead of the camera, so the collider lies in view and its screen
        // position can be used for the tap test.
        hostTransform->set_position(camera->get_position() + camera->get_forward() * 5.0f);
        VelmoEngine::BoxCollider* box = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(hostObject);
        box->set_size(Vector3{1.0f, 1.0f, 1.0f});
        rendererA = VelmoEngine::Generic::AddComponent<VelmoEngine::SkinnedMeshRenderer>(hostObject);
        GameObject* limb = NewInactive("Limb", hostTransform);
        rendererB = VelmoEngine::Generic::AddComponent<VelmoEngine::SkinnedMeshRenderer>(limb);
        // The second renderer is deliberately given no material here. If both hold the same one
        // afterwards, the material module has put it there.
        if (sceneRenderer)
            rendererA->set_sharedMaterial(sceneRenderer->get_sharedMaterial());
        limb->SetActive(true);
        // The head bone a unit above the host; the carousel's body (its
        // machine never wakes) 10 units to the side, 90 degrees off.
        GameObject* headObject = NewInactive("Head", hostTransform);
        head = Transform::Of(headObject->get_transform());
        head->set_localPosition(Vector3{0.0f, 1.0f, 0.0f});
        headObject->SetActive(true);
        GameObject* machine = NewInactive("Carousel");
        content->carousel = VelmoEngine::Generic::AddComponent<VariantCarousel>(machine);
        content->carousel->body = Transform::Of(NewInactive("Body")->get_transform());
        // With the head 10 units away from the body along its own right side, turning to face the
        // body would take a quarter turn, well beyond a small limit. The head keeps its rest pose
        // until the module moves it.
        content->carousel->body->set_position(head->get_position() + head->get_right() * 10.0f);
        host = VelmoEngine::Generic::AddComponent<HostCharacter>(hostObject);
        host->headLook = xentra_new<HostHeadLookModule>();
        host->headLook->Ctor();
        host->headLook->head = head;
        host->materialCycle = xentra_new<SharedMaterialCycleModule>();
        host->materialCycle->renderers = XentraArrayRef<VelmoEngine::Renderer*>{xentra_array_new(XentraClassBinding<VelmoEngine::Renderer>::klass, 2)};
        host->materialCycle->renderers.Data()[0] = rendererA;
        host->materialCycle->renderers.Data()[1] = rendererB;
        host->animatorModule = xentra_new<HostAnimatorModule>();
        host->animatorModule->animator = HostAnimator(hostObject);
        host->unlockDisplay = xentra_new<UnlockDisplayModule>();
        host->unlockDisplay->Ctor();
        host->unlockDisplay->firstCurve = Line01();
        host->unlockDisplay->repeatCurve = Line01();
        host->unlockDisplay->items = NewList<UnlockDisplayItem*>();
        ListAdd(host->unlockDisplay->items, NewItem(2, "_ItemSix", hostTransform));
        ListAdd(host->unlockDisplay->items, NewItem(3, "_ItemToy", hostTransform));
        anchor = host->unlockDisplay->items.At(1)->anchor;
        host->unlockDisplay->items.At(1)->burstRadius = 0.7f;
        // Placed in the world before the host wakes. The burst's position after the unlock is
        // compared with the place of this anchor.
        anchor->set_position(Vector3{0.0f, 2.0f, 0.0f});
        hostObject->SetActive(true);

        GameObject* pairObject = NewInactive("Host Pair");
        pair = content->hostPair = VelmoEngine::Generic::AddComponent<HostPair>(pairObject);
        // Both hosts of the pair are the same object, so the pair's answers about free animators
        // and displays speak of this one host alone.
        pair->firstHost = pair->secondHost = host;
        pairObject->SetActive(true);
    }

    // Reads a value from the material the renderers share. -1 says that there is no shared
    // material yet, which the values from 0 to 1 of the display cannot be mistaken for.
    float Value(const char* property)
    {
        VelmoEngine::Material* m = host->materialCycle->sharedMaterial;
        return m ? m->GetFloat(xentra_string_new(property)) : -1.0f;
    }

    TouchRecord* TouchAt(float x, float y)
    {
        TouchRecord* touch = TouchRecord::New();
        touch->phase = TouchRecord::kBegan;
        touch->position = VelmoEngine::Vector2{x, y};
        return touch;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!host)
            return;
        // The set-up's first values come a frame after the deferred start.
        if (started < 0.0f)
        {
            // This first update with a host only starts the clock; the checks begin in the next
            // one.
            started = VelmoEngine::Time::get_time();
            return;
        }
        const float t = VelmoEngine::Time::get_time() - started;
        UnlockDisplayModule* display = host->unlockDisplay;
        if (stage == 0)
        {
            Probe("host set up | one material %d | restored %.2f busy %d | locked %.2f | burst parked %.0f | item parent %d | free %d %d",
                  rendererA->get_sharedMaterial() == rendererB->get_sharedMaterial() && rendererA->get_sharedMaterial() != nullptr ? 1 : 0,
                  Value("_ItemSix"), display->IsBusy() ? 1 : 0, Value("_ItemToy"), Transform::Of(display->burst)->get_position().y,
                  anchor->get_parent() == Transform::Of(host) ? 1 : 0, pair->AreAnimatorsFree() ? 1 : 0, pair->AreDisplaysFree() ? 1 : 0);
            // No item has the id 99, so the module should not become busy. This comes before the
            // real unlock, because a busy module afterwards would hide the result.
            display->SetItemState(99, true);
            Probe("host unknown id busy %d", display->IsBusy() ? 1 : 0);
            display->SetItemState(3, true);
            // Read directly after the unlock, when the burst should have left its parking place
            // and be at the item's anchor, with the radius of 0.7 set for that item.
            const Vector3 b = Transform::Of(display->burst)->get_position();
            Probe("host unlock busy %d displays free %d | burst at %.2f %.2f %.2f under anchor %d radius %.2f", display->IsBusy() ? 1 : 0,
                  pair->AreDisplaysFree() ? 1 : 0, b.x, b.y, b.z, Transform::Of(display->burst)->get_parent() == anchor ? 1 : 0,
                  static_cast<VelmoEngine::ParticleSystem*>(display->burst)->get_shape().get_radius());
            stage = 1;
        }
        else if (stage == 1 && t >= 0.9f)
        {
            Probe("host at 0.9 toy %.2f busy %d", Value("_ItemToy"), display->IsBusy() ? 1 : 0);
            stage = 2;
        }
        else if (stage == 2 && t >= 1.5f)
        {
            // The curve is one second long, so a value near the middle at 1.5 seconds puts its
            // beginning about one second after the unlock. The bounds of 0.3 and 0.7 leave room
            // for the frame rate.
            Probe("host at 1.5 toy mid %d", Value("_ItemToy") > 0.3f && Value("_ItemToy") < 0.7f ? 1 : 0);
            stage = 3;
        }
        else if (stage == 3 && t >= 2.2f)
        {
            // By now the curve should have run out, and the value stay while the item no longer
            // animates.
            UnlockDisplayItem* toy = display->FindItem(3);
            Probe("host at 2.2 toy %.2f six %.2f animating %d busy %d", Value("_ItemToy"), Value("_ItemSix"), toy->IsAnimating() ? 1 : 0,
                  display->IsBusy() ? 1 : 0);
            // The same item a second time, now with the other argument. The log tells by the two
            // timers whether the first-time or the repeat animation was started.
            display->SetItemState(3, false);
            Probe("host repeat restore first %.2f repeat %d", toy->firstTimer, toy->repeatTimer >= 0.0f ? 1 : 0);
            toy->Reset();
            Probe("host reset shown %d value %.2f", toy->shownBefore ? 1 : 0, Value("_ItemToy"));
            stage = 4;
        }
        else if (stage == 4 && t >= 4.5f)
        {
            // The value in the material should be the part of the phase after the whole turns: a
            // phase of 2.25 is shown as 0.25. It thus stays below 1 however long the cycle runs.
            SharedMaterialCycleModule* cycle = host->materialCycle;
            Probe("host cycle speed %.2f value matches %d below one %d", cycle->cycleSpeed,
                  std::fabs(Value("_Cycle") - std::fmod(cycle->phase, 1.0f)) < 1e-5f ? 1 : 0, Value("_Cycle") < 1.0f ? 1 : 0);
            VelmoEngine::Camera* camera = TouchInputCamera();
            // The host's place on the screen serves as the touch position, and a second touch 400
            // pixels to its right lies outside the collider.
            const Vector3 onHost = camera->WorldToScreenPoint(Transform::Of(host)->get_position());
            Probe("host hit %d miss %d", host->tap->HitsCollider(TouchAt(onHost.x, onHost.y)) ? 1 : 0,
                  host->tap->HitsCollider(TouchAt(onHost.x + 400.0f, onHost.y)) ? 1 : 0);
            // Outside the idle and pose tags the animation keeps the head.
            Probe("host head untagged weight %.2f turned %.0f", host->headLook->weight,
                  VelmoEngine::Quaternion::Angle(host->headLook->restRotation, head->get_localRotation()));
            stage = 5;
        }
    }
};

// The host of HostProbe with the rig's Animator and its host controller:
// the module's tags and triggers frame by frame.
class HostAnimatorProbe : public HostProbe
{
public:
    // Counts the updates since the host exists, since the animator's changes of state are followed
    // by frames and not by the clock.
    int32_t frame = 0;

    // Takes the animator that the scene already has, with its controller, instead of adding an
    // empty one to the host.
    VelmoEngine::Animator* HostAnimator(GameObject*) override { return VelmoEngine::Generic::FindObjectOfType<VelmoEngine::Animator>(); }

    void OnUpdateHook() override
    {
        // Calls the base of HostProbe and not HostProbe itself. The staged checks of that class
        // would otherwise run too and unlock items in the middle of this test.
        ModularBehaviour::OnUpdateHook();
        if (!host)
            return;
        HostAnimatorModule* m = host->animatorModule;
        VelmoEngine::Animator* a = m->animator;
        // Each reaction is started a few frames before it is read, because the animator takes up a
        // trigger in its own update. The order of the cases in the text does not matter; frame 15
        // comes long before frame 360.
        switch (++frame)
        {
        case 3:
            Probe("animator start idle %d busy %d listen %d", m->IsIdle() ? 1 : 0, m->IsBusy() ? 1 : 0, m->IsInListenTag() ? 1 : 0);
            m->PlayTapReaction();
            break;
        case 6:
            // The comma starts the second tap reaction first and then reads its trigger. A trigger
            // still set would be waiting to play once the present reaction is over.
            Probe("animator tapped idle %d busy %d | second tap pending %d", m->IsIdle() ? 1 : 0, m->IsBusy() ? 1 : 0,
                  (m->PlayTapReaction(), a->GetBoolID(m->tapTrigger)) ? 1 : 0);
            m->PlaySuccessReaction();
            break;
        case 9:
            m->PlayPresent(1);
            break;
        case 12:
            Probe("animator present busy %d", m->IsBusy() ? 1 : 0);
            m->PlayFetchCaught();
            break;
        case 360:
        {
            // Idle: the head turns toward the body 90 degrees off as far as
            // the limit, eased back from the first seconds' 30 to 40.
            HostHeadLookModule* look = host->headLook;
            Probe("animator head weight %.2f limit %.1f turned %.0f", look->weight, look->turnLimit,
                  VelmoEngine::Quaternion::Angle(look->restRotation, look->head->get_localRotation()));
            break;
        }
        case 15:
            Probe("animator caught busy %d", m->IsBusy() ? 1 : 0);
            m->PlayReactionTrigger();
            m->PlaySideReaction(true);
            {
                // Both parameters are read before ResetParameters(), since a reset can only be
                // shown on values that were set.
                const bool reaction = a->GetBoolID(m->reactionTrigger), side = a->GetBoolID(m->sideBool);
                m->ResetParameters();
                Probe("animator reset reaction pending %d -> %d | side %d -> %d", reaction ? 1 : 0, a->GetBoolID(m->reactionTrigger) ? 1 : 0,
                      side ? 1 : 0, a->GetBoolID(m->sideBool) ? 1 : 0);
            }
            break;
        default:
            break;
        }
    }
};

// Has no fields or code of its own. It is registered by name like the probes, so an object can
// carry a component of this type.
class HostRig : public ModularBehaviour
{
};

void RegisterHostProbe(XentraImage* image)
{
    XentraClassBuilder<HostProbe, ModularBehaviour>(image, "GameTests", "HostProbe");
    XentraClassBuilder<HostAnimatorProbe, HostProbe>(image, "GameTests", "HostAnimatorProbe");
    XentraClassBuilder<HostRig, ModularBehaviour>(image, "GameTests", "HostRig");
}
} // namespace GameTests

// ---- the room's states ---------------------------------------------------------------
#include "Managed/Game/ActivityRoom/BouncingCharacter.h"
#include "Managed/Game/ActivityRoom/Rhythm.h"
#include "Managed/Game/ActivityRoom/RhythmEchoSinger.h"
#include "Managed/Game/ActivityRoom/ShowController.h"
#include "Managed/Game/ActivityRoom/ShowcaseFigure.h"
#include "Managed/Game/ActivityRoom/SixStepActivity.h"

// Placed in the activity room's scene: logs the machine's state and the
// delivered activity's step (-1 without one) whenever either changes, with
// the time, so a test follows the room through its input script. Also the
// bouncer's height when its step is passed and two seconds after, and the
// singer's state when its step is passed and at each change after.
namespace GameTests
{
// A watcher that changes nothing in the room. Each frame it compares the present values with the
// last ones logged and writes a line only when something differs, so the log is the sequence of
// the room's changes. It needs no start-up code and waits until the content and its carousel
// exist.
class RoomStateProbe : public ModularBehaviour
{
public:
    // The starting values are ones that a real reading does not give: lastStep begins at -2,
    // because -1 already stands for no delivered activity. The first complete frame is therefore
    // logged as a change.
    int32_t lastState = -1;
    int32_t lastStep = -2;
    int32_t lastRunning = -1;
    int32_t lastShow = -1;
    int32_t lastFigure = -1;
    int32_t lastVariant = -1;
    int32_t lastId = -1;
    std::string lastTrio;
    ActivityBehaviour* showActivity = nullptr;
    // How many renderers were off when the show began. It is kept for the comparison at the show's
    // end and stays at -1 when no such start was seen.
    int32_t offWhileRunning = -1;
    float bouncerPassed = -1.0f;
    bool bouncerLogged = false;
    bool singerPassed = false;
    int32_t singerState = -1;

    // How many of the activity's renderers outside its highlight are off.
    static int32_t RenderersOff(ActivityBehaviour* activity)
    {
        int32_t off = 0;
        // The activity and its renderer list are tested in the loop condition, so a missing one
        // gives 0.
        for (int32_t i = 0; activity && activity->otherRenderers && i < activity->otherRenderers.Count(); ++i)
            if (!activity->otherRenderers.At(i)->get_enabled())
                ++off;
        return off;
    }

    // The activity id of the machine's current variant (0: none).
    static int32_t CurrentActivityId(VariantCarousel* carousel)
    {
        // The machine is asked for the place of each id, and the one at the current place is the
        // answer. The test for 0 or more is needed, because an id that is not there and a machine
        // without a current variant could both give a negative index and so appear to match.
        for (int32_t id = 1; id <= 3; ++id)
            if (carousel->FindVariantIndex(id) >= 0 && carousel->FindVariantIndex(id) == carousel->GetCurrentIndex())
                return id;
        return 0;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ActivityRoomContent* content = ActivityRoomContentGet();
        if (!content || !Object::op_Implicit(content->carousel))
            return;
        // These four run before the early return below. They follow other things than the machine,
        // and must see each frame even when its state has not changed.
        LogShow(content);
        LogTrio(content);
        LogBouncer(content);
        LogSinger(content);
        VariantCarousel* carousel = content->carousel;
        ActivityBehaviour* activity = carousel->GetDeliveredActivity();
        const int32_t state = carousel->GetState();
        const int32_t step = activity ? activity->GetCurrentStep() : -1;
        const int32_t running = activity && activity->IsRunning() ? 1 : 0;
        const int32_t variant = CurrentActivityId(carousel);
        if (state == lastState && step == lastStep && running == lastRunning && variant == lastId)
            return;
        lastState = state;
        lastStep = step;
        lastRunning = running;
        lastId = variant;
        Probe("room at %.2f carousel %d variant %d step %d running %d", VelmoEngine::Time::get_time(), state, variant, step, running);
    }

    // The character of one of the six-step activity's steps when it is a
    // T, with its step.
    template<class T>
    static T* StepCharacter(ActivityRoomContent* content, CharacterStep* SixStepActivity::*which, CharacterStep*& step)
    {
        // The activity is found through the carousel entry with id 2. The pointer to member says
        // which of its steps is wanted, so one function serves the singer in step 1 and the
        // bouncer in step 5.
        VariantCarouselEntry* entry = content->carousel->FindEntry(2);
        ActivityBehaviour* activity = entry ? entry->activity : nullptr;
        // Cleared first, so the caller gets null when the activity is missing or of another class.
        // When only the character has the wrong type, step is still set, so the returned pointer
        // is the one to test.
        step = nullptr;
        if (!activity || !xentra_object_isinst(activity, XentraClassBinding<SixStepActivity>::klass))
            return nullptr;
        step = static_cast<SixStepActivity*>(activity)->*which;
        RoomCharacter* character = step ? step->character : nullptr;
        return character && xentra_object_isinst(character, XentraClassBinding<T>::klass) ? static_cast<T*>(character) : nullptr;
    }

    void LogSinger(ActivityRoomContent* content)
    {
        CharacterStep* step = nullptr;
        RhythmEchoSinger* singer = StepCharacter<RhythmEchoSinger>(content, &SixStepActivity::step1, step);
        if (!singer)
            return;
        const float now = VelmoEngine::Time::get_time();
        const int32_t shown = singer->get_gameObject()->get_activeSelf() ? 1 : 0;
        // Logged once, at the first sight of the step in state 2. The singer's state of that
        // moment becomes the reference for the changes that follow.
        if (!singerPassed && step->state == 2)
        {
            singerPassed = true;
            singerState = singer->state;
            Probe("singer passed at %.2f state %d stateTime %.2f shown %d", now, singer->state, singer->stateTime, shown);
        }
        else if (singerPassed && shown && singer->state != singerState)
        {
            // After the pass, only changes while the singer is still shown are logged; once it is
            // hidden its state may change unseen.
            singerState = singer->state;
            Probe("singer after the pass at %.2f state %d round %d singing %d pad %.2f", now, singer->state, singer->round,
                  singer->singer->IsPlaying() ? 1 : 0, singer->pad->raiseTimer);
        }
    }

    void LogBouncer(ActivityRoomContent* content)
    {
        CharacterStep* step = nullptr;
        // Once both lines are written, the lookup is skipped and the function ends at once for the
        // rest of the run.
        BouncingCharacter* bouncer = bouncerLogged ? nullptr : StepCharacter<BouncingCharacter>(content, &SixStepActivity::step5, step);
        if (!bouncer)
            return;
        const float y = VelmoEngine::Transform::Of(bouncer)->get_localPosition().y;
        const float now = VelmoEngine::Time::get_time();
        // The first line comes with the pass, the second more than two seconds later. Height and
        // speed then show whether the bouncer went on moving after its step was over.
        if (bouncerPassed < 0.0f && step->state == 2)
        {
            bouncerPassed = now;
            Probe("bouncer passed at %.2f y %.2f shown %d", now, y, bouncer->get_gameObject()->get_activeSelf() ? 1 : 0);
        }
        else if (bouncerPassed >= 0.0f && now > bouncerPassed + 2.0f)
        {
            bouncerLogged = true;
            Probe("bouncer after the pass y %.2f vy %.2f shown %d", y, bouncer->velocity.y, bouncer->get_gameObject()->get_activeSelf() ? 1 : 0);
        }
    }

    // Each creature's state and the id of the landing tray item it holds
    // (0: none of them, or nothing), and how many hold a ready item.
    void LogTrio(ActivityRoomContent* content)
    {
        CreatureTrio* trio = content->creatureTrio;
        ItemTray* tray = content->landingTray;
        // The trio's member array is tested too, since the trio can exist before it has gathered
        // its creatures.
        if (!Object::op_Implicit(trio) || !trio->members || !Object::op_Implicit(tray))
            return;
        std::string text;
        for (uint32_t i = 0; i < trio->members.Length(); ++i)
        {
            TrioCreature* creature = trio->members.At(i);
            int32_t held = 0;
            // Compares the creature's item with those the landing tray has under the ids 1 to 3. A
            // creature in state 4 that holds the second reads 4:2, one in state 1 with none of
            // them 1:0, and a missing creature is written as a dash.
            for (int32_t id = 1; id <= 3 && creature; ++id)
                if (ConsumableItem* item = tray->FindItem(id); item && creature->item == item)
                    held = id;
            text += creature ? std::to_string(creature->state) + ":" + std::to_string(held) + " " : "- ";
        }
        text += "ready " + std::to_string(trio->CountReady());
        // The finished text is itself compared with the last one, so a change in any creature,
        // item or in the ready count gives a new line without a separate field for each.
        if (text == lastTrio)
            return;
        lastTrio = text;
        Probe("trio at %.2f %s", VelmoEngine::Time::get_time(), text.c_str());
    }

    // The show's state, its variant's and the figure's presentation.
    void LogShow(ActivityRoomContent* content)
    {
        if (!Object::op_Implicit(content->showController) || !Object::op_Implicit(content->showcaseFigure))
            return;
        ShowController* show = content->showController;
        // The activity the show ends: the machine lets go of it as it turns home.
        if (show->state != 0 && content->carousel && content->carousel->deliveredActivity)
            showActivity = content->carousel->deliveredActivity;
        // Without a current variant the value is -1, so the variant's arrival and departure show
        // as changes as well.
        const int32_t variant = show->currentVariant ? show->currentVariant->variantState : -1;
        const int32_t figure = content->showcaseFigure->presentState;
        if (show->state == lastShow && figure == lastFigure && variant == lastVariant)
            return;
        // Over, the show has given the activity it ended its own look back:
        // its renderers are switched on and off as while it ran, for its
        // next delivery.
        if (show->state == 2 && lastShow == 0)
            offWhileRunning = RenderersOff(showActivity);
        // Runs in the frame in which the show goes from state 7 to 0. The count is taken from
        // showActivity, since the carousel no longer holds the activity at that point.
        if (show->state == 0 && lastShow == 7 && showActivity)
            Probe("show over renderers off %d while running %d of %d", RenderersOff(showActivity), offWhileRunning,
                  showActivity->otherRenderers ? showActivity->otherRenderers.Count() : 0);
        // Updated last: the two comparisons above need the state before the change to recognise
        // the beginning and the end of a show.
        lastShow = show->state;
        lastFigure = figure;
        lastVariant = variant;
        Probe("show at %.2f state %d variant %d figure %d", VelmoEngine::Time::get_time(), show->state, variant, figure);
    }
};

void RegisterRoomStateProbe(XentraImage* image)
{
    XentraClassBuilder<RoomStateProbe, ModularBehaviour>(image, "GameTests", "RoomStateProbe");
}

// How an activity comes out of the machine: every frame of a launch, and
// the frame after it, the activity and the scale of the parent it pops on
// (parent 0: it has none to pop).
class ActivityArrivalProbe : public ModularBehaviour
{
public:
    // Whether the previous frame belonged to a launch. It gives the probe one more line after the
    // launch, which shows the scale the activity ends up with.
    bool launching = false;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ActivityRoomContent* content = ActivityRoomContentGet();
        VariantCarousel* carousel = content ? content->carousel : nullptr;
        if (!Object::op_Implicit(carousel))
            return;
        // A launch is under way when the machine is in state 3 and its launch timer runs; the
        // state alone would include frames in which the timer has not started.
        const bool now = carousel->GetState() == 3 && carousel->launchTimer >= 0.0f;
        if (!now && !launching)
            return;
        // In the first frame after a launch this turns false, but the line below is still written.
        // From the next frame on, the test above ends the update.
        launching = now;
        ActivityBehaviour* activity = carousel->GetDeliveredActivity();
        if (!activity)
            return;
        VelmoEngine::Transform* parent = VelmoEngine::Transform::Of(activity)->get_parent();
        Probe("arrival at %.3f id %d launch %.3f active %d parent %d scale %.3f", VelmoEngine::Time::get_time(), activity->activityId,
              carousel->launchTimer, activity->get_gameObject()->get_activeSelf() ? 1 : 0, parent ? 1 : 0,
              parent ? parent->get_localScale().y : 0.0f);
    }
};

void RegisterActivityArrivalProbe(XentraImage* image)
{
    XentraClassBuilder<ActivityArrivalProbe, ModularBehaviour>(image, "GameTests", "ActivityArrivalProbe");
}
} // namespace GameTests

// ---- the hosts' toss-and-fetch ---------------------------------------------------------
// Placed in the activity room: the first host presents toward its creature
// with kind 0 and tosses (as its present animation's event would), then
// ends the presentation a second later; the probe logs where the ball is,
// the fetch's states and the frame the catch is played.
#include "Managed/Game/ActivityRoom/HostFetch.h"

namespace GameTests
{
// Drives one toss and its return. The stages run in the order 0, 4, 1, 2, 3: the presentation is
// asked for, the throw awaited, the catch checked, the way home awaited, and then nothing more.
// Where the module's own state can be waited for, that is used instead of a fixed time.
class HostFetchProbe : public ModularBehaviour
{
public:
    float started = -1.0f;
    float returned = -1.0f;
    int32_t stage = 0;

    static std::string At(Vector3 p)
    {
        char text[64];
        snprintf(text, sizeof(text), "%.2f %.2f %.2f", p.x, p.y, p.z);
        return text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ActivityRoomContent* content = ActivityRoomContentGet();
        if (!content || !content->hostPair)
            return;
        HostCharacter* host = content->hostPair->firstHost;
        HostFetchModule* fetch = host->fetch;
        HostFetchItemModule* item = fetch->items.Data()[0];
        const float now = VelmoEngine::Time::get_time();
        if (stage == 0 && now >= 2.0f)
        {
            host->PresentItem(0);
            // The ball is thrown by an event in the animation, so the time of the throw is not
            // known here; stage 4 waits until the fetch module reports state 1.
            stage = 4;
        }
        else if (stage == 4 && fetch->state == 1)
        {
            // The present clip's event has tossed the ball.
            Probe("fetch thrown state %d active %d waiting %d pending %d", fetch->state, item->clone->get_activeSelf() ? 1 : 0,
                  host->animatorModule->waiting ? 1 : 0, host->fetchPending ? 1 : 0);
            // The clock for the catch starts at the throw and not at the request, so the length of
            // the animation before it does not matter.
            started = now;
            stage = 1;
        }
        else if (stage == 1 && now - started >= 1.5f)
        {
            const Vector3 ball = Transform::Of(item->clone->get_transform())->get_position();
            const float off = Vector3::Distance(ball, item->catchPoint->get_position());
            // A frame of no length keeps the ball where it is and its velocity.
            const Vector3 velocity = item->velocity;
            // Velocity and position are copied before this call. A flight step that divided by its
            // frame time would give values without end or not-a-number here; adding the three
            // coordinates for the test is enough, since one such value spoils the sum.
            item->FlyOut(0.0f);
            const Vector3 after = Transform::Of(item->clone->get_transform())->get_position();
            Probe("fetch caught out off %.3f zero frame moved %.3f velocity kept %d finite %d", off, Vector3::Distance(after, ball),
                  Vector3::Distance(velocity, item->velocity) < 1e-4f ? 1 : 0, std::isfinite(after.x + after.y + after.z) ? 1 : 0);
            host->EndPresentation();
            Probe("fetch returning state %d", fetch->state);
            // The time is taken when the return begins, so the next line gives the length of the
            // way home alone.
            returned = now;
            stage = 2;
        }
        else if (stage == 2 && fetch->state == 0)
        {
            const Vector3 ball = Transform::Of(item->clone->get_transform())->get_position();
            Probe("fetch home after %.2f active %d waiting %d ball from hand %.2f", now - returned, item->clone->get_activeSelf() ? 1 : 0,
                  host->animatorModule->waiting ? 1 : 0, Vector3::Distance(ball, item->launchPoint->get_position()));
            stage = 3;
        }
    }
};

void RegisterHostFetchProbe(XentraImage* image)
{
    XentraClassBuilder<HostFetchProbe, ModularBehaviour>(image, "GameTests", "HostFetchProbe");
}
} // namespace GameTests

// ---- the inflating character ------------------------------------------------------------
// Placed in the activity room: the room's inflater is shown and given
// touches directly, on its body and beside it, one at a time and two at
// once; then its step curve loses its keys and its steps shrink to one.
#include "Managed/Game/ActivityRoom/InflatingCharacter.h"
#include "Managed/Game/ActivityRoom/SixStepActivity.h"
#include "Managed/Game/Core/CameraRig.h"

namespace GameTests
{
// Drives the room's inflater by hand. Stage 0 shows it and tests which touches count, stage 1
// updates it each frame through its finish and then tries the case of a single step, and stage 2
// does nothing more to it. The camera's shake is logged alongside from stage 1 on.
class InflaterProbe : public ModularBehaviour
{
public:
    InflatingCharacter* inflater = nullptr;
    int32_t stage = 0;
    bool wasShaking = false;
    float shownAt = -1.0f;
    std::string steps;
    // Starts at 1 in each direction, so the divisions by it are defined even before the finish has
    // set the real size.
    Vector3 finishStart{1.0f, 1.0f, 1.0f};
    // The extremes start beyond any real ratio, 0 for the largest and 1e9 for the smallest, so the
    // first measured frame replaces both.
    float widest = 0.0f, flattest = 1e9f;

    TouchRecord* TouchAt(Vector3 world)
    {
        const Vector3 screen = TouchInputCamera()->WorldToScreenPoint(world);
        TouchRecord* touch = TouchRecord::New();
        touch->phase = TouchRecord::kBegan;
        touch->position = VelmoEngine::Vector2{screen.x, screen.y};
        return touch;
    }

    // Presses and lifts one finger at a world point. After the press it notes the step reached,
    // with a c when the touch was taken, so two misses and two hits from step 0 would read "0 0 1c
    // 2c". The lift follows at once, or the next tap would come as a second finger.
    void Tap(Vector3 world)
    {
        TouchRecord* touch = TouchAt(world);
        inflater->OnTouchBegan(touch);
        steps += std::to_string(inflater->step) + (touch->claimed ? "c " : " ");
        touch->phase = TouchRecord::kEnded;
        inflater->OnTouchEnded(touch);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        // The room camera's place while its rig shakes (the inflater's finish
        // shakes it), and on the frame after.
        CameraRig* rig = stage > 0 ? VelmoEngine::Generic::FindObjectOfType<CameraRig>() : nullptr;
        // The frame after the shake is logged too, through wasShaking: it shows whether the camera
        // returned to its place.
        if (rig && (rig->IsShaking() || wasShaking))
        {
            const Vector3 at = VelmoEngine::Transform::Of(rig)->get_position();
            Probe("inflater camera frame %d at %.3f %.3f %.3f shaking %d", VelmoEngine::Time::get_frameCount(), at.x, at.y, at.z,
                  rig->IsShaking() ? 1 : 0);
        }
        wasShaking = rig && rig->IsShaking();
        if (stage == 0 && now >= 2.0f)
        {
            // The six-step activity's second step shows it.
            ActivityRoomContent* content = ActivityRoomContentGet();
            if (!content || !content->carousel)
                return;
            // Both casts are unchecked and rest on the room's data: the entry with id 2 must hold
            // the six-step activity, and its second step the inflater.
            SixStepActivity* six = static_cast<SixStepActivity*>(content->carousel->FindEntry(2)->activity);
            inflater = static_cast<InflatingCharacter*>(six->step2->character);
            inflater->Show();
            const Vector3 centre = inflater->body->get_position();
            // Beside it (6 units off) nothing is taken, nor at depth 0 4.8
            // units to its side, 5.2 from the body 2 units deeper; seven taps
            // on it stop at its five steps.
            Tap(centre + Vector3{6.0f, 0.0f, 0.0f});
            // The depth is set to 0 instead of the body's. Seen across, the point is 4.8 units
            // off, but in space it is the root of 4.8 * 4.8 + 2 * 2, which is 5.2. The result thus
            // tells which of the two distances the inflater goes by.
            Tap(Vector3{centre.x + 4.8f, centre.y, 0.0f});
            for (int i = 0; i < 7; ++i)
                Tap(centre);
            // A second finger while one is held is left alone.
            TouchRecord* held = TouchAt(centre);
            inflater->OnTouchBegan(held);
            TouchRecord* second = TouchAt(centre);
            // Read after the first finger has gone down, so its own step is already counted and a
            // difference in the log could come only from the second finger.
            const int32_t before = inflater->step;
            inflater->OnTouchBegan(second);
            Probe("inflater taps %s| held %d second taken %d step %d -> %d", steps.c_str(), inflater->heldTouch == held ? 1 : 0,
                  second->claimed ? 1 : 0, before, inflater->step);
            held->phase = TouchRecord::kEnded;
            inflater->OnTouchEnded(held);
            shownAt = now;
            stage = 1;
        }
        else if (stage == 1)
        {
            // The room's step does not run it here: its frames are ours.
            const bool wasFinishing = inflater->finishTimer >= 0.0f;
            // The step that would update the inflater is not running, so the probe does it.
            // Exactly one call per frame keeps its timers in step with the clock.
            inflater->UpdateActive();
            // Its finish squash, widest and flattest, against its size when
            // the finish began.
            if (inflater->finishTimer >= 0.0f || wasFinishing)
            {
                // The scale is also read in the frame in which the finish timer has just stopped,
                // through wasFinishing, so the last pose of the squash is included in the
                // extremes.
                const Vector3 scale = inflater->body->get_localScale();
                if (!wasFinishing)
                    finishStart = scale;
                widest = std::max(widest, scale.x / finishStart.x);
                flattest = std::min(flattest, scale.y / finishStart.y);
            }
            if (inflater->IsFinished())
            {
                Probe("inflater finished after %.2f finishing %d frame %d squash widest %.2f flattest %.2f", now - shownAt,
                      inflater->finishing ? 1 : 0, VelmoEngine::Time::get_frameCount(), widest, flattest);
                // One step and a size curve without keys: nothing divides by zero.
                inflater->OnCompleted();
                // From here on the inflater's own data is changed. With one step, a share of step
                // / (steps - 1) would divide by 0, and the emptied curve and the range of 0 remove
                // the other sources of a size.
                inflater->stepCount = 1;
                VelmoEngine::CurveMembers::CtorWithKeys(
                    inflater->sizeByStep, XentraArrayRef<VelmoEngine::Keyframe>{xentra_array_new(XentraClassOf<VelmoEngine::Keyframe>::Get(), 0)});
                inflater->sizeRange = 0.0f;
                Tap(inflater->body->get_position());
                // Thirty updates within one frame let the size settle or a bad value spread; the
                // sum of the three scales then shows whether one of them is no longer finite.
                for (int i = 0; i < 30; ++i)
                    inflater->UpdateActive();
                const Vector3 scale = inflater->body->get_localScale();
                Probe("inflater one step step %d scale finite %d", inflater->step, std::isfinite(scale.x + scale.y + scale.z) ? 1 : 0);
                // Shown again after its finish, as its step does when the
                // activity is played once more, it waits for its touches.
                inflater->Hide();
                // Hidden and shown after a complete run. One update follows, so a finished state
                // left over from before would be seen at once.
                inflater->Show();
                inflater->UpdateActive();
                Probe("inflater shown again finished %d", inflater->IsFinished() ? 1 : 0);
                stage = 2;
            }
        }
    }
};

void RegisterInflaterProbe(XentraImage* image)
{
    XentraClassBuilder<InflaterProbe, ModularBehaviour>(image, "GameTests", "InflaterProbe");
}

// Placed in the activity room: at 2 s the showcase figure's copy is shown
// (where the show shows it, above the first creature) and at 3 s the
// figure morphs to the six-step activity's look as for an activity already
// completed, which no script of the room plays.
class FigureMorphProbe : public ModularBehaviour
{
public:
    int32_t stage = 0;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        // After the second stage the content is no longer looked up, so the null figure ends each
        // later update.
        ActivityRoomContent* content = stage < 2 ? ActivityRoomContentGet() : nullptr;
        ShowcaseFigure* figure = content ? content->showcaseFigure : nullptr;
        if (!figure)
            return;
        if (stage == 0 && now >= 2.0f)
        {
            figure->ShowCopy();
            Probe("morph copy shown frame %d", VelmoEngine::Time::get_frameCount());
            stage = 1;
        }
        else if (stage == 1 && now >= 3.0f)
        {
            // Set by hand before PrepareMorph(), which is to start from it; the frame number in
            // the line after it marks where the morph begins.
            figure->currentCompleted = true;
            figure->PrepareMorph(2);
            Probe("morph started frame %d", VelmoEngine::Time::get_frameCount());
            stage = 2;
        }
    }
};

void RegisterFigureMorphProbe(XentraImage* image)
{
    XentraClassBuilder<FigureMorphProbe, ModularBehaviour>(image, "GameTests", "FigureMorphProbe");
}
} // namespace GameTests

// ---- the way back from the landing -----------------------------------------------------
// Placed in the activity room (the landing's own door into the room is not
// ours): the first probe keeps the room's level record and itself across
// the level change, and two seconds after the landing starts it sends the
// child back to the room, as the landing's door would.
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/VelmoEngine/Object.h"

namespace GameTests
{
// One object carries the plan across two level changes. The first instance stores the room's
// record in the static field and keeps itself alive; when the room is loaded again, its new
// instance finds the field filled and stays idle, so the child is sent back only once.
class LandingReturnProbe : public VelmoEngine::MonoBehaviour
{
public:
    static LevelRecord* s_Room;
    bool carrier = false;
    float since = -1.0f;
    bool sent = false;

    // Takes the level record while the room is the current level; later the loader will name the
    // landing instead. Without a record the probe logs that and does not become the carrier.
    void Start()
    {
        if (s_Room)
            return;
        s_Room = LevelLoader::GetCurrentLevel();
        Probe("room record %s", Object::op_Implicit(s_Room) ? NameOf(s_Room).c_str() : "none");
        if (!Object::op_Implicit(s_Room))
            return;
        carrier = true;
        // The record and this object need separate protection. The hide flag keeps the record from
        // being unloaded as an unused asset when the room goes, and the next line keeps the object
        // that will use it.
        s_Room->set_hideFlags(VelmoEngine::HideFlags::DontUnloadUnusedAsset);
        Object::DontDestroyOnLoad(get_gameObject());
    }

    void Update()
    {
        // Until the landing is the current level, nothing happens. While the loader changes levels
        // there may be no record at all, which is tested before its build index is read.
        LevelRecord* current = LevelLoader::GetCurrentLevel();
        if (!carrier || sent || !Object::op_Implicit(current) || current->buildIndex != 6)
            return;
        const float now = VelmoEngine::Time::get_time();
        // The first frame in the landing sets the start of the wait, so the two seconds run from
        // the arrival and not from the leaving of the room.
        if (since < 0.0f)
            since = now;
        if (now - since < 2.0f)
            return;
        // Set before the transition is asked for. The landing stays the current level for a while
        // after that, and the request must not be made again in those frames.
        sent = true;
        Probe("landing sends back to %s", NameOf(s_Room).c_str());
        SingletonGetInstance<LevelLoader>()->StartTransition(s_Room, 1, Vector3{0.0f, 0.0f, 0.0f});
    }
};

LevelRecord* LandingReturnProbe::s_Room = nullptr;

void RegisterLandingReturnProbe(XentraImage* image)
{
    // This class derives from the plain behaviour and has no module hooks. The engine calls Start
    // and Update by their registered names, so the strings here must stay as they are.
    XentraClassBuilder<LandingReturnProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "LandingReturnProbe")
        .Method("Start", &LandingReturnProbe::Start, kXentraMethodPrivate)
        .Method("Update", &LandingReturnProbe::Update, kXentraMethodPrivate);
}
} // namespace GameTests

// ---- the show's pieces ------------------------------------------------------------------
// Played in the first room: a show controller with two variants (ids 5
// and 7) and its faders, a zoom item with and one without a reference
// camera, on line renderers with copies of the room's material. The probe
// logs the variant chosen for an id, the faders' renderers through a fade,
// the game camera's field of view under both items, a stop with the colour
// renderer inactive, and the state timings (state 2 waits 10 s).
#include "Managed/Game/ActivityRoom/ShowController.h"
#include "Managed/Game/ActivityRoom/ShowcaseFigure.h"
#include "Managed/VelmoEngine/Camera.h"

namespace GameTests
{
// Builds the show's parts alone, without an activity or a carousel, and checks them by the time
// since the first item was played. The faders, the two zoom items and the state timings follow one
// another in the stages, since they share the one item fader and the one game camera.
class ShowProbe : public ModularBehaviour
{
public:
    ShowController* controller = nullptr;
    ColourFader* fader = nullptr;
    ZoomBurstItem* plain = nullptr;
    ZoomBurstItem* zooming = nullptr;
    VelmoEngine::Camera* camera = nullptr;
    float baseFov = 0.0f;
    float started = -1.0f;
    int32_t stage = 0;

    // Makes a line with its own copy of the room's material, so setting the tint does not colour
    // the room. The scene must have a renderer with a material to copy. The object is returned
    // still switched off, for further components.
    VelmoEngine::LineRenderer* Drawn(const char* name, Transform* parent, float alpha)
    {
        VelmoEngine::Renderer* sceneRenderer = VelmoEngine::Generic::FindObjectOfType<VelmoEngine::Renderer>();
        GameObject* go = NewInactive(name, parent);
        VelmoEngine::LineRenderer* line = VelmoEngine::Generic::AddComponent<VelmoEngine::LineRenderer>(go);
        VelmoEngine::Material* material = xentra_new<VelmoEngine::Material>();
        material->CtorWithMaterial(sceneRenderer->get_sharedMaterial());
        material->SetColor(xentra_string_new(kShowTintProperty), VelmoEngine::Color{1.0f, 0.5f, 0.5f, alpha});
        line->set_sharedMaterial(material);
        return line;
    }

    ColourFader* NewFader(const char* name)
    {
        // The tint starts with an alpha of 0, which makes the fader clear at the beginning; the
        // first log line shows whether its renderer is then off.
        VelmoEngine::LineRenderer* line = Drawn(name, nullptr, 0.0f);
        ColourFader* f = VelmoEngine::Generic::AddComponent<ColourFader>(line->get_gameObject());
        f->curve = Line01();
        line->get_gameObject()->SetActive(true);
        return f;
    }

    ZoomBurstItem* NewItem(const char* name, VelmoEngine::Camera* reference)
    {
        GameObject* go = NewInactive(name);
        // The body is fully opaque, in contrast to the faders. It is switched on below an item
        // that is still off, so it appears only with the item.
        VelmoEngine::LineRenderer* body = Drawn("Item Body", Transform::Of(go->get_transform()), 1.0f);
        body->get_gameObject()->SetActive(true);
        ZoomBurstItem* item = VelmoEngine::Generic::AddComponent<ZoomBurstItem>(go);
        item->colourRenderer = body;
        item->zoomCamera = reference;
        go->SetActive(true);
        return item;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        ActivityRoomContent* content = BuildRoomContent();
        camera = GameRootGet<WorldRoot>()->mainCamera;
        GameObject* go = NewInactive("Show Controller");
        controller = VelmoEngine::Generic::AddComponent<ShowController>(go);
        controller->variants = NewList<ShowVariant*>();
        for (int32_t id : {5, 7})
        {
            ShowVariant* v = VelmoEngine::Generic::AddComponent<ShowVariant>(go);
            v->variantId = id;
            ListAdd(controller->variants, v);
        }
        // One timing for each of the states 0 to 7, found by index. Only state 2 has a delay, and
        // state 9, asked for later, has no entry.
        controller->stateTimings = NewArray<ShowStateTiming*>(8);
        for (int32_t i = 0; i < 8; ++i)
        {
            controller->stateTimings.Data()[i] = xentra_new<ShowStateTiming>();
            controller->stateTimings.Data()[i]->delay = i == 2 ? 10.0f : 0.0f;
        }
        fader = controller->itemFader = NewFader("Item Fader");
        content->showController = controller;
        go->SetActive(true);
        // 9 is not among the ids 5 and 7. The variant is read directly afterwards, so
        // SelectVariant() has to leave one selected even for an unknown id; the log shows which.
        controller->SelectVariant(9);
        const int32_t unknown = controller->currentVariant->variantId;
        controller->SelectVariant(7);
        Probe("show variants unknown %d seven %d", unknown, controller->currentVariant->variantId);

        GameObject* referenceObject = NewInactive("Zoom Reference");
        VelmoEngine::Camera* reference = VelmoEngine::Generic::AddComponent<VelmoEngine::Camera>(referenceObject);
        // The reference camera is not to draw. It serves as the holder of a field of view 20
        // degrees below that of the game camera, so a full zoom reads -20 in the log and an absent
        // one 0.
        reference->set_enabled(false);
        // Kept before any item plays, because later lines give the field of view as the difference
        // from this value.
        baseFov = camera ? camera->get_fieldOfView() : 0.0f;
        reference->set_fieldOfView(baseFov - 20.0f);
        referenceObject->SetActive(true);
        plain = NewItem("Plain Item", nullptr);
        zooming = NewItem("Zooming Item", reference);
        Probe("show items hidden at begin %d%d renderer at start %d", plain->get_gameObject()->get_activeSelf() ? 1 : 0,
              zooming->get_gameObject()->get_activeSelf() ? 1 : 0, fader->targetRenderer->get_enabled() ? 1 : 0);
        // The item without a reference camera plays first and alone, so a change of the field of
        // view at 0.3 seconds could come only from it.
        plain->Play();
        started = VelmoEngine::Time::get_time();
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (started < 0.0f)
            return;
        const float t = VelmoEngine::Time::get_time() - started;
        const float fov = camera ? camera->get_fieldOfView() : 0.0f;
        if (stage == 0 && t >= 0.3f)
        {
            // A clear fader stays off; then it fades in over half a second.
            Probe("show plain zoom fov change %.2f fader off %d", fov - baseFov, fader->targetRenderer->get_enabled() ? 0 : 1);
            // The stop hands the item's property-block colour (none: clear)
            // to the item fader first.
            plain->Stop();
            // The fade starts after the item was stopped. The stop hands a colour to the same
            // fader, so in the other order it would replace this fade.
            fader->FadeTo(VelmoEngine::Color{1.0f, 0.2f, 0.2f, 0.8f}, 0.5f);
            zooming->Play();
            stage = 1;
        }
        else if (stage == 1 && t >= 0.55f)
        {
            // Half way through both the fade and the zoom's half second in.
            Probe("show halfway fader on %d alpha %.1f zoom %.1f", fader->targetRenderer->get_enabled() ? 1 : 0, fader->current.a, fov - baseFov);
            // Turned back half-way in. The return therefore starts from a partial zoom of about
            // half of -20, and the field of view should still end where it began.
            zooming->StartReturn();
            stage = 2;
        }
        else if (stage == 2 && t >= 1.3f)
        {
            // Back after half a second of return; a stop with the colour
            // renderer inactive leaves the fader alone but hides the item.
            const VelmoEngine::Color before = fader->current;
            // The colour is left as it was because the renderer that would supply it is off. The
            // comparison needs the fade to be over: begun at 0.3 with half a second to run, it
            // ended at 0.8, well before this stage at 1.3.
            zooming->colourRenderer->get_gameObject()->SetActive(false);
            zooming->Stop();
            Probe("show returned zoom %.1f stopped hidden %d fader kept %d | cleared", fov - baseFov,
                  zooming->get_gameObject()->get_activeSelf() ? 0 : 1, fader->current.a == before.a && fader->t >= 1.0f ? 1 : 0);
            // The fader is cleared by hand after that check, and the line after it shows that this
            // also switches its renderer off.
            fader->Clear();
            Probe("show cleared off %d t %.1f", fader->targetRenderer->get_enabled() ? 0 : 1, fader->t);
            // A state without a delay acts on the next frame; one with a
            // delay waits it out; a state without a timing acts at once.
            controller->SetState(1);
            stage = 3;
        }
        else if (stage == 3)
        {
            Probe("show timed state %d timer %.1f", controller->state, controller->stateTimer);
            // The array ends at state 7, so this also checks that a state outside it is not looked
            // up there.
            controller->SetState(9);
            Probe("show untimed state %d timer %.1f", controller->state, controller->stateTimer);
            // Written directly and not through SetState(), which ends the test without starting
            // whatever state 0 brings with it.
            controller->state = 0;
            stage = 4;
        }
    }
};

void RegisterShowProbe(XentraImage* image)
{
    XentraClassBuilder<ShowProbe, ModularBehaviour>(image, "GameTests", "ShowProbe");
}
} // namespace GameTests

// ---- a show step without a duration ---------------------------------------------------
// Placed in the activity room: the six-step activity's show step is given a
// duration of 0; the probe logs, by the frames it counts, when the
// activity reaches the show step (index 5) and when it has ended, and the
// show controller's state then.
#include "Managed/Game/ActivityRoom/SixStepActivity.h"

namespace GameTests
{
// Watches the last steps of the real activity with one value changed. It counts its own frames, so
// the log shows how many frames a show step without a duration takes, independent of the frame
// rate.
class ShowStepProbe : public ModularBehaviour
{
public:
    SixStepActivity* six = nullptr;
    int32_t frame = 0;
    int32_t lastStep = -2;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        if (!six)
        {
            // Searched for again in each frame until the activity is there, since this probe may
            // run before it.
            six = VelmoEngine::Generic::FindObjectOfType<SixStepActivity>();
            if (!six || !six->step6)
                return;
            // Set as soon as the activity is found and long before its sixth step begins, so the
            // step starts with a duration of 0.
            six->step6->duration = 0.0f;
        }
        const int32_t step = six->GetCurrentStep();
        // Steps below index 4 are not of interest. The line for index 4 gives the frame at which
        // the step before the show began, to compare the next ones with.
        if (step == lastStep || step < 4)
            return;
        lastStep = step;
        ActivityRoomContent* content = ActivityRoomContentGet();
        Probe("show step %d running %d at frame %d show %d", step, six->IsRunning() ? 1 : 0, frame,
              content && content->showController ? content->showController->state : -1);
    }
};

void RegisterShowStepProbe(XentraImage* image)
{
    XentraClassBuilder<ShowStepProbe, ModularBehaviour>(image, "GameTests", "ShowStepProbe");
}
} // namespace GameTests

// ---- the bouncing character -------------------------------------------------------------
// Placed in the activity room: the room's bouncer is shown and run frame by
// frame, its touches given directly. It jumps in and lands; a touch beside
// it does nothing, a quick tap counts a bounce, a held finger charges a
// jump that its release launches; thrown sideways it stays within its band;
// tapped in the air it freezes for a squash and jumps again; each landing
// costs energy until it is finished.
#include "Managed/Game/ActivityRoom/BouncingCharacter.h"
#include "Managed/Game/ActivityRoom/RhythmEchoSinger.h"

namespace GameTests
{
// A script by frame numbers, counted from the showing of the bouncer. Between the marked frames it
// only measures: greatest height, lowest squash, widest place, changes of direction and landings.
// The marked cases touch or throw the bouncer and set back the measures that the next case reads.
class BouncerProbe : public ModularBehaviour
{
public:
    BouncingCharacter* bouncer = nullptr;
    // -1 means that the bouncer has not been shown yet. The frame in which it is shown counts as
    // 0.
    int32_t frame = -1;
    int32_t landings = 0;
    float peak = 0.0f;
    float lowestSquash = 1.0f;
    float widest = 0.0f;
    int32_t reversals = 0;
    float lastVx = 0.0f;
    bool done = false;
    TouchRecord* held = nullptr;
    int32_t landingsAtPull = 0;

    // Besides its position the touch gets the present time as its start time, because a quick tap
    // and a long hold differ in nothing but how long the finger stays.
    TouchRecord* TouchAt(Vector3 world, int32_t phase)
    {
        const Vector3 screen = TouchInputCamera()->WorldToScreenPoint(world);
        TouchRecord* touch = TouchRecord::New();
        touch->phase = phase;
        touch->position = touch->startPosition = VelmoEngine::Vector2{screen.x, screen.y};
        touch->startTime = VelmoEngine::Time::get_time();
        return touch;
    }

    // The local height, the same measure the bouncer's own ground level kGround is compared with
    // below.
    float Y() { return VelmoEngine::Transform::Of(bouncer)->get_localPosition().y; }

    void Log(const char* what)
    {
        Probe("bouncer %s frame %d y %.2f vy %.2f energy %.1f bounces %d landings %d ready %d finished %d", what, frame, Y(),
              bouncer->velocity.y, bouncer->energy, bouncer->bounceCount, landings, bouncer->IsReady() ? 1 : 0, bouncer->IsFinished() ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (done)
            return;
        if (frame < 0)
        {
            if (VelmoEngine::Time::get_time() < 2.0f)
                return;
            ActivityRoomContent* content = ActivityRoomContentGet();
            if (!content || !content->carousel)
                return;
            // The casts are unchecked: the room's entry with id 2 has to be the six-step activity,
            // and its fifth step's character the bouncer.
            SixStepActivity* six = static_cast<SixStepActivity*>(content->carousel->FindEntry(2)->activity);
            six->get_gameObject()->SetActive(true);
            bouncer = static_cast<BouncingCharacter*>(six->step5->character);
            bouncer->Show();
            frame = 0;
            Log("shown");
            return;
        }
        // Shown, the bouncer moves by itself, in its own frame step.
        ++frame;
        // Measured before the switch, so a case sees the values including its own frame, and a
        // measure it sets back starts with the next one.
        peak = std::max(peak, Y());
        lowestSquash = std::min(lowestSquash, bouncer->body->get_localScale().y);
        widest = std::max(widest, std::fabs(VelmoEngine::Transform::Of(bouncer)->get_localPosition().x));
        // The product is negative only when the sideways speed has changed its sign from one frame
        // to the next. A speed that stops at exactly 0 does not count as a turn.
        if (bouncer->velocity.x * lastVx < 0.0f)
            ++reversals;
        lastVx = bouncer->velocity.x;
        if (bouncer->landed)
        {
            ++landings;
            Log("landed");
        }
        const Vector3 body = bouncer->body->get_position();
        switch (frame)
        {
        case 200:
        {
            // Grounded: a touch 1.5 beside the body is not taken; a quick tap
            // on it counts a bounce.
            TouchRecord* beside = TouchAt(body + Vector3{1.5f, 0.0f, 0.0f}, TouchRecord::kBegan);
            bouncer->OnTouchBegan(beside);
            // The touch beside the body is counted in two lists: those that charge a jump, and all
            // those the bouncer knows of. The second number tells whether it was ignored or only
            // not used for charging.
            Probe("bouncer beside charge %d all %d", bouncer->chargeTouches.Count(), bouncer->allTouches.Count());
            TouchRecord* tap = TouchAt(body, TouchRecord::kBegan);
            bouncer->OnTouchBegan(tap);
            tap->phase = TouchRecord::kEnded;
            bouncer->OnTouchEnded(tap);
            Log("tapped");
            break;
        }
        case 230:
            // The finger goes down here and stays down until frame 278, so the charge has 48
            // frames to build up. The squash is set back to 1 to measure this charge alone.
            held = TouchAt(body, TouchRecord::kBegan);
            bouncer->OnTouchBegan(held);
            lowestSquash = 1.0f;
            break;
        case 278:
            Probe("bouncer charged %.2f squash %.2f", bouncer->chargeTime, lowestSquash);
            held->phase = TouchRecord::kEnded;
            bouncer->OnTouchEnded(held);
            // Set back at the release, so the height read at frame 420 belongs to the jump that
            // the charge launched.
            peak = 0.0f;
            break;
        case 420:
            Probe("bouncer jump peak %.2f", peak);
            // Thrown sideways: the band's edges turn it back.
            bouncer->Jump(8.0f, 0.0f);
            // Given after the jump, so the sideways speed is the one set here. At 40 units a
            // second the bouncer reaches the edge of its band within a few frames.
            bouncer->velocity.x = 40.0f;
            // The width is measured anew for this throw, while the number of reversals goes on
            // counting from the beginning.
            widest = 0.0f;
            break;
        case 436:
        {
            Probe("bouncer widest %.2f reversals %d", widest, reversals);
            // Tapped in the air: it freezes for the bounce squash, then jumps.
            TouchRecord* tap = TouchAt(body, TouchRecord::kBegan);
            // Pressed and lifted in the same frame, so the tap does not charge a jump. The lines
            // at frames 446 and 470 then show the frozen bouncer and its new jump.
            bouncer->OnTouchBegan(tap);
            tap->phase = TouchRecord::kEnded;
            bouncer->OnTouchEnded(tap);
            Log("air tap");
            break;
        }
        case 446:
            Log("frozen");
            break;
        case 470:
            Log("rebounced");
            break;
        case 520:
        {
            // High in the air, a finger two below it starts a pull; the
            // character then bounces (its cooldown runs) and the finger is
            // lifted meanwhile: gone, it holds the character no more.
            VelmoEngine::Transform* self = VelmoEngine::Transform::Of(bouncer);
            const Vector3 p = self->get_localPosition();
            // Put at a height of 7 at rest, so that there is room for a finger two units below and
            // the following fall has the same start in each run.
            self->set_localPosition(Vector3{p.x, 7.0f, p.z});
            bouncer->velocity = Vector3{0.0f, 0.0f, 0.0f};
            TouchRecord* pull = TouchAt(bouncer->body->get_position() - Vector3{0.0f, 2.0f, 0.0f}, TouchRecord::kBegan);
            bouncer->OnTouchBegan(pull);
            // Counted before the jump and the lifting of the finger, so that the second number in
            // the line shows whether the touch was removed.
            const int32_t pulls = bouncer->pullTouches.Count();
            bouncer->Jump(0.0f, 0.4f);
            pull->phase = TouchRecord::kEnded;
            bouncer->OnTouchEnded(pull);
            // The landings up to here are set aside. At frame 598 the difference tells whether the
            // bouncer came down again in the 78 frames since, or still hung on the lifted finger.
            landingsAtPull = landings;
            Probe("bouncer pull began %d left %d", pulls, bouncer->pullTouches.Count());
            break;
        }
        case 598:
            Probe("bouncer after the pull landed %d", landings - landingsAtPull);
            break;
        default:
            break;
        }
        // From frame 600 it is made to jump whenever it is ready on the
        // ground, until its energy runs out.
        if (frame > 600 && !bouncer->IsFinished() && bouncer->IsReady() && Y() <= BouncingCharacter::kGround + 1e-4f &&
            bouncer->velocity.y == 0.0f && bouncer->releaseTimer < 0.0f)
            bouncer->Jump(9.0f, 0.2f);
        // Tested after the jump above, so the frame in which the energy has run out gives the last
        // line and ends the probe.
        if (frame > 600 && bouncer->IsFinished())
        {
            Log("finished");
            done = true;
        }
    }
};

void RegisterBouncerProbe(XentraImage* image)
{
    XentraClassBuilder<BouncerProbe, ModularBehaviour>(image, "GameTests", "BouncerProbe");
}
} // namespace GameTests

// ---- the rhythm-echo singer ------------------------------------------------------------
// Placed in the activity room and only watching while the room's script
// plays the singer: each change of its state or round is logged with the
// game time, the taps recorded, the pad's place and its face's colour as the
// state before was left, and its body's scale; once it has finished, where its rewards came to rest; and
// each change in the number of its startle sounds playing at once.
#include "Managed/Game/ActivityRoom/Rhythm.h"
#include "Managed/Game/ActivityRoom/RhythmEchoSinger.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/SingerModules.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/AudioModule.h"

namespace GameTests
{
// Watches the singer while the input script plays it, and drives nothing. Its values for pad and
// face are those of the frame before a change, so each line shows how the state that just ended
// looked. After the singer has finished, it writes the final lines and stops.
class SingerProbe : public ModularBehaviour
{
public:
    RhythmEchoSinger* singer = nullptr;
    int32_t state = -1;
    int32_t round = -1;
    int32_t taps = -1;
    bool held = false;
    bool done = false;
    int32_t startles = 0;
    // The largest frame-to-frame change of the body's height while its rest
    // builds up undisturbed (no startle, tap squash or show pulse).
    float restStep = 0.0f;
    // The body's height and the rest time of the frame before; -1 for the height means there is
    // nothing to compare with, as after a startle or a tap.
    float lastRestY = -1.0f;
    float lastRestTime = -1.0f;
    // The pad and the face as the frame before left them: the singer's
    // modules follow a new state in the frame it begins, so the pose a state
    // was left in is the one of its last frame (a shown singer's; the first
    // rest shows the pose it was shown in).
    Vector3 lastPad = {};
    VelmoEngine::Color lastFace = {};

    void TrackRestScale()
    {
        // A frame counts as resting only if no other motion of the body runs, since each of the
        // three would move its height by itself.
        const bool resting = singer->state == 1 && singer->startleTimer < 0.0f && singer->tapSquashTimer < 0.0f && singer->pulseTimer < 0.0f;
        const float y = singer->body->get_localScale().y;
        // The body shows the frame before's state: the rest's first frames
        // still carry the pose it rested from.
        if (resting && lastRestY >= 0.0f && lastRestTime > 0.05f && singer->restTime > lastRestTime)
            restStep = std::max(restStep, std::fabs(y - lastRestY));
        // A frame that is not resting breaks the chain. The first resting frame after it has no
        // earlier value and cannot add a false jump to the maximum.
        lastRestY = resting ? y : -1.0f;
        lastRestTime = singer->restTime;
    }

    // The room's one-shot sources playing one of the startle's clips.
    static int32_t StartlesPlaying()
    {
        GameSoundManager* sounds = SingletonGetInstance<GameSoundManager>();
        LevelSoundLibrary* library = LevelSoundLibraryGet();
        OneShotSoundAsset* startle = library ? library->singerStartle : nullptr;
        // Without the sound manager, the library or the clips there is nothing to count, and the
        // answer is 0. So the probe can ask before the room has been set up.
        if (!sounds || !sounds->oneShotSources || !startle || !startle->clips)
            return 0;
        // Counts sources and not clips: the inner loop stops at the first clip that matches, so a
        // source counts once even if the asset names its clip twice.
        int32_t n = 0;
        for (uint32_t i = 0; i < sounds->oneShotSources.Length(); ++i)
        {
            PooledSoundSource* pooled = sounds->oneShotSources.At(static_cast<int32_t>(i));
            VelmoEngine::AudioSource* source = pooled ? pooled->source : nullptr;
            if (!Object::op_Implicit(source) || !source->get_isPlaying())
                continue;
            for (uint32_t c = 0; c < startle->clips.Length(); ++c)
                if (Object::op_Equality(source->get_clip(), startle->clips.At(static_cast<int32_t>(c))))
                {
                    ++n;
                    break;
                }
        }
        return n;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (done)
            return;
        // Asked before the singer is looked for, so startle sounds are followed from the probe's
        // first frame on.
        if (const int32_t now = StartlesPlaying(); now != startles)
        {
            startles = now;
            Probe("singer startles playing %d frame %d", now, VelmoEngine::Time::get_frameCount());
        }
        if (!singer)
        {
            ActivityRoomContent* content = ActivityRoomContentGet();
            if (!content || !content->carousel)
                return;
            SixStepActivity* six = static_cast<SixStepActivity*>(content->carousel->FindEntry(2)->activity);
            RoomCharacter* character = six->step1->character;
            // The type is checked here, in contrast to the casts of the entry above it. If the
            // first step has another character, the probe logs that and ends.
            singer = character && xentra_object_isinst(character, XentraClassBinding<RhythmEchoSinger>::klass)
                         ? static_cast<RhythmEchoSinger*>(character)
                         : nullptr;
            Probe("singer found %d", singer ? 1 : 0);
            if (!singer)
                done = true;
            return;
        }
        TrackRestScale();
        // The flag turns whenever the held touch appears or goes, so each press and each release
        // gives exactly one line, with the pad's own opinion beside it.
        if ((singer->heldTouch != nullptr) != held)
        {
            held = !held;
            Probe("singer touch %s frame %d time %.3f pressed %d", held ? "held" : "released", VelmoEngine::Time::get_frameCount(),
                  VelmoEngine::Time::get_time(), singer->pad->IsPressed() ? 1 : 0);
        }
        // The answer does not exist before the first recording; that counts as 0 taps.
        const int32_t count = singer->answer ? singer->answer->Count() : 0;
        const VelmoEngine::Color faceNow = singer->faceModule->currentLook ? singer->faceModule->currentLook->colourA : VelmoEngine::Color{};
        const Vector3 padNow = singer->pad->padTransform->get_position();
        // The field state still holds the state of the last line here and is replaced only below.
        // If the singer was shown in it, the pose of the frame before is logged, and otherwise the
        // present one.
        const bool wasShown = state >= RhythmEchoSinger::kResting;
        const VelmoEngine::Color face = wasShown ? lastFace : faceNow;
        const Vector3 pad = wasShown ? lastPad : padNow;
        // Kept in every frame, whether or not a line is written. Otherwise the next change would
        // show the pose of the last change and not of the last frame.
        lastFace = faceNow;
        lastPad = padNow;
        // A finished singer passes even without a change, because the closing lines below must be
        // written in any case.
        if (singer->state == state && singer->round == round && count == taps && !singer->finished)
            return;
        state = singer->state;
        round = singer->round;
        taps = count;
        const Vector3 at = singer->body->get_position();
        Probe("singer state %d round %d taps %d frame %d time %.3f pad %.2f %.2f face %.2f %.2f %.2f scale %.2f shown %d body %.2f %.2f %.2f", state, round, taps,
              VelmoEngine::Time::get_frameCount(), VelmoEngine::Time::get_time(), pad.y, pad.z, face.r, face.g, face.b,
              singer->body->get_localScale().y, singer->get_gameObject()->get_activeSelf() ? 1 : 0, at.x, at.y, at.z);
        if (!singer->finished)
            return;
        // Reached once, in the first frame in which the singer is finished. The rewards have come
        // to rest by their own paths, and their places are logged by id.
        for (int32_t i = 0; i < singer->rewardItems.Count(); ++i)
        {
            RewardPathItem* item = singer->rewardItems.At(i);
            const Vector3 p = Transform::Of(item->item->get_transform())->get_position();
            Probe("singer reward %d at %.2f %.2f %.2f shown %d", item->rewardId, p.x, p.y, p.z, item->item->get_activeSelf() ? 1 : 0);
        }
        Probe("singer finished time %.3f rewardIndex %d", VelmoEngine::Time::get_time(), singer->rewardIndex);
        Probe("singer rest step %.4f", restStep);
        done = true;
    }
};

// Placed in the activity room: at 1 s the six-step activity's singer is
// shown, a tap recorded on its turn, and it is hidden while it listens, as
// a pass and the activity's end leave it; shown again and come to its turn,
// it logs the taps its recording holds.
class SingerShownAgainProbe : public ModularBehaviour
{
public:
    // The whole test runs in one frame: set before the first call, this keeps it from running
    // again.
    bool done = false;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ActivityRoomContent* content = ActivityRoomContentGet();
        if (done || VelmoEngine::Time::get_time() < 1.0f || !content || !content->carousel)
            return;
        done = true;
        SixStepActivity* six = static_cast<SixStepActivity*>(content->carousel->FindEntry(2)->activity);
        auto* singer = static_cast<RhythmEchoSinger*>(six->step1->character);
        singer->Show();
        // Its turn follows the round's song.
        singer->singer->Play(singer->CurrentRhythm(), nullptr, false);
        // The state is set by hand and the update called directly, so the work of the new state is
        // done now and not in the singer's next frame.
        singer->SetState(RhythmEchoSinger::kListening);
        singer->OnUpdateHook();
        // A tap as the child would give it. It is counted before Hide(), which leaves the
        // recording in the middle as a pass would.
        singer->recorder->AddTap();
        const int32_t before = singer->answer->Count();
        singer->Hide();
        singer->Show();
        singer->SetState(RhythmEchoSinger::kListening);
        // Comes to its turn a second time. A count of 0 after it shows that a new recording was
        // begun, and a count above 0 that the old taps were carried over.
        singer->OnUpdateHook();
        Probe("singer shown again taps before %d after %d recording %d", before, singer->answer->Count(), singer->recorder->IsRecording() ? 1 : 0);
        // Hidden again at the end, as it was before the test.
        singer->Hide();
    }
};

void RegisterSingerProbe(XentraImage* image)
{
    XentraClassBuilder<SingerProbe, ModularBehaviour>(image, "GameTests", "SingerProbe");
    XentraClassBuilder<SingerShownAgainProbe, ModularBehaviour>(image, "GameTests", "SingerShownAgainProbe");
}
} // namespace GameTests

// ---- the relay chain -------------------------------------------------------------------
// Placed in the activity room and only watching while the room's script
// plays the relay: when the chain shows, every change of a front pad's state
// (with its stand's scale and its ball's height), when each pad is passed on,
// the finale and the end run's starts, and once finished where the last pad
// settled and the reward stands.
#include "Managed/Game/ActivityRoom/RelayChain.h"

namespace GameTests
{
// Watches the relay and drives nothing. Events that happen once have a flag each, so they give one
// line, while the pads' states are compared with the last ones seen. The probe waits in turn for
// the content, for the chain to show and for its finish.
class RelayProbe : public ModularBehaviour
{
public:
    RelayChain* chain = nullptr;
    // -1 is no state of a pad, so each pad's first state is logged as soon as the chain is shown.
    int32_t states[5] = {-1, -1, -1, -1, -1};
    bool passed[5] = {};
    bool shown = false, finale = false, endRun = false, done = false;
    float lastBeepSquash = -1.0f;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (done)
            return;
        if (!chain)
        {
            ActivityRoomContent* content = ActivityRoomContentGet();
            if (!content || !content->carousel)
                return;
            SixStepActivity* six = static_cast<SixStepActivity*>(content->carousel->FindEntry(2)->activity);
            RoomCharacter* character = six->step3->character;
            chain = character && xentra_object_isinst(character, XentraClassBinding<RelayChain>::klass) ? static_cast<RelayChain*>(character)
                                                                                                       : nullptr;
            Probe("relay found %d pads %d", chain ? 1 : 0, chain && chain->links ? chain->links.Length() : 0);
            if (!chain)
                done = true;
            return;
        }
        const float t = VelmoEngine::Time::get_time();
        if (!shown)
        {
            // Asked in the hierarchy, since the chain's own switch can be on while the activity
            // above it is still off.
            if (!chain->get_gameObject()->get_activeInHierarchy())
                return;
            shown = true;
            Probe("relay shown time %.3f frame %d", t, VelmoEngine::Time::get_frameCount());
        }
        // Limited by the probe's five slots as well as by the number of pads, so a longer chain is
        // followed for its first five only.
        for (int32_t i = 0; i < 5 && i < static_cast<int32_t>(chain->links.Length()); ++i)
        {
            RelayLink* link = chain->links.Data()[i];
            if (link->state != states[i])
            {
                states[i] = link->state;
                Probe("relay pad %d state %d time %.3f frame %d stand %.2f ball %.2f push %d", i, link->state, t, VelmoEngine::Time::get_frameCount(), link->part->get_localScale().y,
                      link->body->get_localPosition().y, chain->pushCount);
            }
            if (link->passedOn && !passed[i])
            {
                passed[i] = true;
                const Vector3 p = link->root->get_position();
                Probe("relay pad %d passed on time %.3f body %d at %.2f %.2f %.2f", i, t, link->body->get_gameObject()->get_activeSelf() ? 1 : 0,
                      p.x, p.y, p.z);
            }
        }
        // Each beep of the first pad starts its squash afresh.
        RelayLink* first = chain->FirstLink();
        // A beep is recognised by its timer: it either begins to run or falls back. From 0.30 in
        // one frame to 0.02 in the next, a new beep has begun even though the timer was never seen
        // stopped.
        if (first->beepSquashTimer >= 0.0f && (lastBeepSquash < 0.0f || first->beepSquashTimer < lastBeepSquash))
            Probe("relay beep time %.3f alt %d", t, first->beepAlt ? 1 : 0);
        lastBeepSquash = first->beepSquashTimer;
        if (!finale && chain->finaleTimer >= 0.0f)
        {
            finale = true;
            Probe("relay finale time %.3f", t);
        }
        if (!endRun && chain->endTimer >= 0.0f)
        {
            endRun = true;
            Probe("relay end run time %.3f", t);
        }
        if (!chain->IsFinished())
            return;
        RelayLink* last = chain->LastLink();
        // The last pad's place is compared with two references: the end point for x and z, and the
        // drop reference for the height. The line therefore prints the two parts separately.
        const Vector3 p = last->root->get_position(), end = chain->endPoint->get_position();
        ActivityRoomContent* content = ActivityRoomContentGet();
        VelmoEngine::GameObject* reward = content->effectSet->activity1Effects->rewardObject;
        const Vector3 r = Transform::Of(reward->get_transform())->get_position(), marker = last->marker->get_position();
        Probe("relay finished time %.3f last %.2f %.2f %.2f end %.2f %.2f drop %.2f reward %d %.2f %.2f %.2f marker %.2f %.2f %.2f", t, p.x, p.y,
              p.z, end.x, end.z, chain->dropReference->get_position().y, reward->get_activeSelf() ? 1 : 0, r.x, r.y, r.z, marker.x, marker.y,
              marker.z);
        done = true;
    }
};

void RegisterRelayProbe(XentraImage* image) { XentraClassBuilder<RelayProbe, ModularBehaviour>(image, "GameTests", "RelayProbe"); }
} // namespace GameTests

// ---- the relay chain's rules -----------------------------------------------------------
// Pads and a chain built in the first room and driven by hand: the farthest
// group in the horizontal plane, the rider's walk round the ring, advancing
// idle and busy pads, the part and body scales, and a chain without material
// slots.
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Renderer.h"

namespace GameTests
{
namespace
{
// Like Line01(), but it reaches 1 after the given time, which must be above 0 to keep the two keys
// apart.
VelmoEngine::AnimationCurve* Ramp(float seconds)
{
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassOf<VelmoEngine::Keyframe>::Get(), 2)};
    keys.Data()[0].Ctor(0.0f, 0.0f);
    keys.Data()[1].Ctor(seconds, 1.0f);
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}

Vector2Curve* Ramp2(float seconds)
{
    Vector2Curve* c = xentra_new<Vector2Curve>();
    c->Ctor();
    // Each axis gets a curve of its own here, so one can be changed without the other.
    c->xCurve = Ramp(seconds);
    c->yCurve = Ramp(seconds);
    return c;
}

std::string Vec(Vector3 v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", v.x, v.y, v.z);
    return text;
}
} // namespace

// All checks run in the deferred start, within one frame, so no pad can move by itself in between.
// The rings are used several times: the five-pad ring serves first for the rider and then, in the
// states left by that, for the advancing.
class RelayRulesProbe : public ModularBehaviour
{
public:
    RelayChain* chain = nullptr;
    std::vector<GameObject*> pads;

    RelayLink* NewPad(const char* name, Vector3 at)
    {
        GameObject* go = NewInactive(name);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(at);
        RelayLink* pad = VelmoEngine::Generic::AddComponent<RelayLink>(go);
        // All parts of the pad are one transform, which is enough for walking and choosing. A test
        // of the scales needs separate objects, or scaling and hiding one part would hide the
        // whole pad.
        pad->root = pad->anchor = pad->marker = pad->body = pad->part = pad->shadowTarget = t;
        return pad;
    }

    // A ring of pads set up by a group of the chain, in the given states.
    RelayLinkGroup* Ring(const char* name, std::initializer_list<int32_t> states, float x)
    {
        // The pads are placed in the world first and keep their place when hung below the root.
        // They stand one unit apart along x, starting at the ring's own x.
        GameObject* root = NewInactive(name);
        Transform::Of(root->get_transform())->set_position(Vector3{x, 0.0f, 0.0f});
        for (size_t i = 0; i < states.size(); ++i)
        {
            RelayLink* pad = NewPad("Relay Rules Pad", Vector3{x + static_cast<float>(i), 0.0f, 0.0f});
            Transform::Of(pad->get_transform())->SetParent(Transform::Of(root->get_transform()), true);
            pad->get_gameObject()->SetActive(true);
            pads.push_back(pad->get_gameObject());
        }
        root->SetActive(true);
        RelayLinkGroup* group = xentra_new<RelayLinkGroup>();
        group->root = Transform::Of(root->get_transform());
        // The group gathers its pads here, so root and pads have to exist before, and the states
        // can be given only afterwards.
        group->SetUp(chain);
        size_t i = 0;
        for (int32_t s : states)
            group->links.Data()[i++]->state = s;
        return group;
    }

    // One letter for each pad, R where this rider sits, followed by whether the rider takes itself
    // to be riding. A rider on the third of three pads reads "--R riding", so a pad and a rider
    // that disagree are seen.
    static std::string Holders(RelayLinkGroup* g, RelayRider* rider)
    {
        std::string out;
        for (int32_t i = 0; i < static_cast<int32_t>(g->links.Length()); ++i)
            out += g->links.Data()[i]->rider == rider ? "R" : "-";
        return out + (rider->riding ? " riding" : " not riding");
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        ActivityRoomContent* content = BuildRoomContent();
        content->floorReference = Transform::Of(NewInactive("Floor")->get_transform());
        content->effectSet = xentra_new<RoomEffectSet>();
        content->effectSet->activity1Effects = xentra_new<ActivityEffects1>();
        content->effectSet->activity1Effects->rewardObject = NewInactive("Reward");
        content->effectSet->activity1Effects->relayTrailPrefab = VelmoEngine::Generic::AddComponent<VelmoEngine::TrailRenderer>(NewInactive("Trail"));
        GameObject* chainObject = NewInactive("Relay Rules Chain");
        chain = VelmoEngine::Generic::AddComponent<RelayChain>(chainObject);
        // The three motions share one curve, each half a second long.
        chain->landSquash = chain->popInScale = chain->popOutScale = Ramp2(0.5f);
        chain->travelDelayCurve = Ramp(0.2f);

        // Without material slots a pad has none and keeps its materials.
        RelayLinkGroup* three = Ring("Relay Ring Three", {5, 5, 5}, 0.0f);
        Probe("relay rules slots none %d", chain->SlotFor(4) == nullptr ? 1 : 0);
        // A ring all waiting for their next pad: the walks stop after one
        // round; the walk never passes the fourth pad, and stops at a pad
        // already holding a rider.
        RelayRider* rider = xentra_new<RelayRider>();
        // All three pads wait for their next one, so a walk looking for a pad that does not wait
        // would go round without end unless it stops after one round. Getting to the next line is
        // therefore part of the test.
        three->links.Data()[0]->AttachRider(rider);
        three->links.Data()[0]->DetachRider(rider);
        Probe("relay rules ring %s", Holders(three, rider).c_str());
        RelayLinkGroup* five = Ring("Relay Ring Five", {5, 5, 5, 5, 0}, 10.0f);
        // The same rider as before, detached from the other ring first. Its walk starts at the
        // first pad each time, and the letters show where it ended.
        five->links.Data()[0]->AttachRider(rider);
        std::string walks = Holders(five, rider);
        // With the fourth pad idle the same call may end elsewhere than before, so the two results
        // are written side by side.
        five->links.Data()[3]->state = 0;
        five->links.Data()[0]->AttachRider(rider);
        walks += " | " + Holders(five, rider);
        RelayRider* other = xentra_new<RelayRider>();
        // A second rider starts from the same pad while the first still sits in the ring. The
        // lines after it follow both, and show that detaching one leaves the other in its place.
        five->links.Data()[0]->AttachRider(other);
        walks += " | other " + Holders(five, other);
        five->links.Data()[0]->DetachRider(other);
        walks += " | " + Holders(five, rider);
        five->links.Data()[0]->DetachRider(rider);
        walks += " | " + Holders(five, rider);
        Probe("relay rules walk %s", walks.c_str());

        // The farthest group in the horizontal plane: one straight above the
        // point counts 0, one without pads is passed over, of two equally
        // far the first wins; without groups the answer is the origin.
        RelayLinkGroup* above = Ring("Relay Above", {0}, 0.0f);
        Transform::Of(above->links.Data()[0]->get_transform())->set_position(Vector3{0.0f, 10.0f, 0.0f});
        RelayLinkGroup* empty = xentra_new<RelayLinkGroup>();
        empty->root = Transform::Of(NewInactive("Relay Empty")->get_transform());
        empty->SetUp(chain);
        RelayLinkGroup* far = Ring("Relay Far", {0}, 0.0f);
        // Seen from the point (0, -5, 0), this pad is 5 away in the plane, by 3 and 4, and so is
        // the tie's pad by 4 and 3. Measured in space, the pad above would be 15 away, the tie 13
        // and this one about 7, so the choice tells which measure is used.
        Transform::Of(far->links.Data()[0]->get_transform())->set_position(Vector3{3.0f, 0.0f, 4.0f});
        RelayLinkGroup* tie = Ring("Relay Tie", {0}, 0.0f);
        Transform::Of(tie->links.Data()[0]->get_transform())->set_position(Vector3{-4.0f, 7.0f, 3.0f});
        chain->groups = XentraArrayRef<RelayLinkGroup*>{xentra_array_new(XentraClassBinding<RelayLinkGroup>::klass, 4)};
        chain->groups.Data()[0] = above;
        chain->groups.Data()[1] = empty;
        chain->groups.Data()[2] = far;
        chain->groups.Data()[3] = tie;
        // The call returns the chosen group's place and also makes its pads the chain's links,
        // which the second half of the line checks.
        const Vector3 chosen = chain->SelectFarthestGroup(Vector3{0.0f, -5.0f, 0.0f});
        std::string farthest = Vec(chosen) + " links far " + std::to_string(chain->links.Data()[0] == far->links.Data()[0] ? 1 : 0);
        // An array without entries stands for a chain without groups. The links of the earlier
        // choice should then still be there.
        chain->groups = XentraArrayRef<RelayLinkGroup*>{xentra_array_new(XentraClassBinding<RelayLinkGroup>::klass, 0)};
        farthest += " | none " + Vec(chain->SelectFarthestGroup(Vector3{1.0f, 1.0f, 1.0f})) + " links kept " +
                    std::to_string(chain->links.Data()[0] == far->links.Data()[0] ? 1 : 0);
        Probe("relay rules farthest %s", farthest.c_str());

        // Advancing: an idle pad stands at once without a push, pops up with
        // one (counted); a busy pad hides its body and starts travelling, the
        // second pad's pass starting the finale.
        chain->links = five->links;
        // The fifth pad is idle, in state 0, and is advanced twice: once without a push and then
        // with one. The text buffer is used again, so each part is added to the result before the
        // next is written.
        RelayLink* idle = five->links.Data()[4];
        char line[256];
        const bool busyA = idle->Advance(false);
        std::snprintf(line, sizeof line, "stand %d pop %.2f pushed %d", busyA ? 1 : 0, idle->popInTimer, idle->pushed ? 1 : 0);
        std::string advance = line;
        const bool busyB = idle->Advance(true);
        std::snprintf(line, sizeof line, " | push %d pop %.2f pushed %d count %d", busyB ? 1 : 0, idle->popInTimer, idle->pushed ? 1 : 0,
                      chain->pushCount);
        advance += line;
        // The second pad waits for its next one and counts as busy. Its place in the chain
        // matters: it is the pad whose passing on starts the finale.
        RelayLink* second = five->links.Data()[1];
        second->get_gameObject()->SetActive(true);
        const bool busyC = second->Advance(true);
        std::snprintf(line, sizeof line, " | busy %d body %d travel %.2f passed %d finale %.2f end %.2f", busyC ? 1 : 0,
                      second->body->get_gameObject()->get_activeSelf() ? 1 : 0, second->travelTimer, second->passedOn ? 1 : 0,
                      chain->finaleTimer, chain->endTimer);
        advance += line;
        Probe("relay rules advance %s", advance.c_str());

        // Scales: zero hides the part; negative components clamp to zero but
        // still count as shown for the anchor.
        RelayLink* pad = NewPad("Relay Scale Pad", Vector3{0.0f, 0.0f, 20.0f});
        // Part and anchor get objects of their own, in place of the shared transform from
        // NewPad(), so each can be seen switched on or off by itself.
        GameObject* partObject = NewInactive("Relay Scale Part");
        partObject->SetActive(true);
        pad->part = Transform::Of(partObject->get_transform());
        GameObject* anchorObject = NewInactive("Relay Scale Anchor");
        anchorObject->SetActive(true);
        pad->anchor = Transform::Of(anchorObject->get_transform());
        pad->SetPartScale(pad->part, Vector3{0.0f, 0.0f, 0.0f});
        std::string scales = "part zero shown " + std::to_string(partObject->get_activeSelf() ? 1 : 0);
        // One negative component among positive ones: the scale should read 1.0 0.0 1.0, and the
        // part, hidden by the zero scale before, should be shown again.
        pad->SetPartScale(pad->part, Vector3{1.0f, -1.0f, 1.0f});
        scales += " | part " + Vec(pad->part->get_localScale()) + " shown " + std::to_string(partObject->get_activeSelf() ? 1 : 0);
        pad->SetBodyScale(Vector3{-1.0f, -1.0f, -1.0f});
        scales += " | body " + Vec(pad->root->get_localScale()) + " anchor " + std::to_string(anchorObject->get_activeSelf() ? 1 : 0);
        // A true zero after the negative scale. Both give a body of size 0, so only the anchor's
        // switch tells the two cases apart.
        pad->SetBodyScale(Vector3{0.0f, 0.0f, 0.0f});
        scales += " | zero anchor " + std::to_string(anchorObject->get_activeSelf() ? 1 : 0);
        Probe("relay rules scales %s", scales.c_str());
        // The pads are only driven by hand: no frames of their own.
        for (GameObject* go : pads)
            go->SetActive(false);
    }
};

void RegisterRelayRulesProbe(XentraImage* image) { XentraClassBuilder<RelayRulesProbe, ModularBehaviour>(image, "GameTests", "RelayRulesProbe"); }

// ---- the block puzzle ------------------------------------------------------------------
// Boards of blocks laid out by hand in the first room; the probe calls the
// board's rules and drives its frames itself.
} // namespace GameTests

#include "Managed/Game/ActivityRoom/BlockPuzzle.h"

namespace GameTests
{
namespace
{
// One letter for each block, o for out and a dash for in place, and then the board's own count.
// The count is printed and not derived from the letters, so the two can be compared: a board of
// three with its first block out reads "o-- 1".
std::string Flags(BlockPuzzleBoard* board)
{
    std::string out;
    for (uint32_t i = 0; i < board->pieces.Length(); ++i)
        out += board->pieces.Data()[i]->lifted ? "o" : "-";
    return out + " " + std::to_string(board->liftedCount);
}

std::string At(Vector3 v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", v.x, v.y, v.z);
    return text;
}
} // namespace

// Checks the board in two ways. The deferred start builds a small board for each rule of pushing
// and logs the answers at once; the update then takes one more board through its countdown, a
// cancel, a restart, the drop, the reward and the reset. The board is not run by an activity, so
// the probe calls UpdateActive() itself.
class PuzzleProbe : public ModularBehaviour
{
public:
    BlockPuzzleBoard* countdown = nullptr;
    GameObject* reward = nullptr;
    // The reward loop's timer in the frame before. Between two plays such a timer does not rise,
    // so a rise marks the start of a new reward.
    float lastLoop = 0.0f;
    int32_t rewards = 0;
    float maxHeight = -1.0f;
    bool cancelled = false, relifted = false, lifted = false, reported = false;
    // -2 says that the restart has not happened; the timer itself uses negative values for not
    // running.
    float restartTimer = -2.0f;

    // A board whose blocks stand at the given places, in place except the
    // ones marked out (moved there as if pushed out).
    BlockPuzzleBoard* NewBoard(const char* name, std::initializer_list<Vector3> places, std::initializer_list<int32_t> out = {})
    {
        GameObject* boardObject = NewInactive(name);
        BlockPuzzleBoard* board = VelmoEngine::Generic::AddComponent<BlockPuzzleBoard>(boardObject);
        Transform* root = Transform::Of(boardObject->get_transform());
        board->boardTransform = Transform::Of(NewInactive("Puzzle Centre", root)->get_transform());
        GameObject* rewardAt = NewInactive("Puzzle Reward Point", root);
        // Kept away from the blocks, so that the reward's place in the last line can only come
        // from this point.
        Transform::Of(rewardAt->get_transform())->set_position(Vector3{7.0f, 3.0f, 0.0f});
        board->rewardPoint = Transform::Of(rewardAt->get_transform());
        GameObject* tower = NewInactive("Puzzle Tower", root);
        tower->SetActive(true);
        board->pieceEntries = XentraArrayRef<Transform*>{xentra_array_new(XentraClassBinding<Transform>::klass, static_cast<int32_t>(places.size()))};
        int32_t i = 0;
        // The blocks are entered in the order of the given places, so an index in out means the
        // place with the same number.
        for (Vector3 p : places)
        {
            GameObject* block = NewInactive("Puzzle Block", Transform::Of(tower->get_transform()));
            Transform::Of(block->get_transform())->set_position(p);
            block->SetActive(true);
            board->pieceEntries.Data()[i++] = Transform::Of(block->get_transform());
        }
        GameObject* part = NewInactive("Puzzle Part", Transform::Of(tower->get_transform()));
        part->SetActive(true);
        board->jiggleEntries = XentraArrayRef<Transform*>{xentra_array_new(XentraClassBinding<Transform>::klass, 1)};
        board->jiggleEntries.Data()[0] = Transform::Of(part->get_transform());
        board->dropper = NewModule<PieceDropper>();
        board->dropper->motionCurve = Ramp(1.0f);
        board->dropper->heightCurve = Line01();
        board->dropper->turnCurve = Ramp(1.0f);
        // The board makes its pieces from the entries when it wakes. They exist only from here on,
        // which is why the blocks marked as out are dealt with afterwards.
        boardObject->SetActive(true);
        for (int32_t k : out)
        {
            // The mark and the count are set together, since the board keeps both. The block is
            // not moved: the caller has already given the place it would have been pushed to.
            board->pieces.Data()[k]->lifted = true;
            ++board->liftedCount;
        }
        return board;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        ActivityRoomContent* content = BuildRoomContent();
        content->floorReference = Transform::Of(NewInactive("Floor")->get_transform());
        content->effectSet = xentra_new<RoomEffectSet>();
        content->effectSet->activity1Effects = xentra_new<ActivityEffects1>();
        reward = content->effectSet->activity1Effects->rewardObject = NewInactive("Reward");
        content->hostPair = VelmoEngine::Generic::AddComponent<HostPair>(NewInactive("Puzzle Hosts"));
        // A pair without hosts, by an empty array and not null, so the board can go through the
        // hosts and find none.
        content->hostPair->hosts = XentraArrayRef<HostCharacter*>{xentra_array_new(XentraClassBinding<HostCharacter>::klass, 0)};

        // Pushes along +x from the origin: the block there is the candidate,
        // one in place half-way the support, one pushed out at the end the
        // blocker. A push that changes no block's state moves nothing and
        // leaves the count alone.
        struct Case
        {
            const char* label;
            std::initializer_list<Vector3> places;
            std::initializer_list<int32_t> out;
        };
        const Vector3 o{0.0f, 0.0f, 0.0f}, half{0.5f, 0.0f, 0.0f}, one{1.0f, 0.0f, 0.0f};
        const Vector3 halfHigh{0.5f, 2.0f, 0.0f}, back{-0.5f, 0.0f, 0.0f}, side{0.0f, 0.0f, 0.5f}, above{0.0f, 1.0f, 0.0f};
        // Each case is pushed from the origin to x = 1. In "out support" the block at the origin
        // is itself marked out while the one half-way is in place; in "in blocker" the candidate
        // is in place and only the block at the goal is out; in "out blocker" both are out. The
        // last three add blocks around the candidate.
        const Case cases[] = {
            {"none", {half}, {}},
            {"alone", {o}, {}},
            {"support", {o, half}, {}},
            {"high support", {o, halfHigh}, {}},
            {"out support", {o, half}, {0}},
            {"in blocker", {o, one}, {1}},
            {"out blocker", {o, one}, {0, 1}},
            {"held", {o, half, back}, {}},
            {"held beside", {o, half, back, side}, {}},
            {"held under", {o, half, back, above}, {}},
        };
        std::string rules;
        for (const Case& c : cases)
        {
            BlockPuzzleBoard* board = NewBoard("Puzzle Rules Board", c.places, c.out);
            // The answer and the flags are both logged, so a push that is refused but still
            // changes a block would be seen.
            const bool moved = board->TryPlace(o, one);
            rules += std::string(rules.empty() ? "" : " | ") + c.label + " " + (moved ? "1 " : "0 ") + Flags(board);
            if (std::string(c.label) == "support")
                rules += " at " + At(board->pieces.Data()[0]->Position());
            if (std::string(c.label) == "out blocker")
                rules += " at " + At(board->pieces.Data()[0]->Position());
            // Switched off after its case, since all these boards stand on the same place.
            board->get_gameObject()->SetActive(false);
        }
        Probe("puzzle rules %s", rules.c_str());

        // The cell markers' heights: full within the radius, falling to 0
        // over the falloff; without falloff only within the radius.
        BlockPuzzleBoard* cells = NewBoard("Puzzle Cells Board", {o});
        cells->cellMarkers = XentraArrayRef<BoardCellMarker*>{xentra_array_new(XentraClassBinding<BoardCellMarker>::klass, 2)};
        // The first marker is at the origin with a falloff of 2, the second 20 units away without
        // one, so that neither reaches the other's test points.
        for (int32_t i = 0; i < 2; ++i)
        {
            BoardCellMarker* m = cells->cellMarkers.Data()[i] = xentra_new<BoardCellMarker>();
            m->worldPosition = Vector3{i == 0 ? 0.0f : 20.0f, 0.0f, 0.0f};
            m->radius = 1.0f;
            m->height = 2.0f;
            m->falloff = i == 0 ? 2.0f : 0.0f;
        }
        char heights[128];
        // The first point is 0.5 from the first marker in the plane, within its radius in spite of
        // its height of 9. The second lies 1 beyond the radius, half-way down a falloff of 2; the
        // third is at the falloff's end and the fourth outside. The last two are 1 and 1.5 away
        // from the marker without falloff.
        std::snprintf(heights, sizeof heights, "%.2f %.2f %.2f %.2f | %.2f %.2f", cells->HeightAt(Vector3{0.5f, 9.0f, 0.0f}),
                      cells->HeightAt(Vector3{0.0f, 0.0f, 2.0f}), cells->HeightAt(Vector3{-3.0f, 0.0f, 0.0f}), cells->HeightAt(Vector3{9.0f, 0.0f, 0.0f}),
                      cells->HeightAt(Vector3{20.0f, 0.0f, 1.0f}), cells->HeightAt(Vector3{21.5f, 0.0f, 0.0f}));
        Probe("puzzle heights %s", heights);
        cells->get_gameObject()->SetActive(false);

        // The countdown board: two blocks pushed out over the middle one
        // leave one in place.
        countdown = NewBoard("Puzzle Countdown Board", {Vector3{20.0f, 0.0f, 0.0f}, Vector3{20.5f, 0.0f, 0.0f}, Vector3{20.5f, 0.0f, -0.5f}});
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!countdown)
            return;
        const float now = VelmoEngine::Time::get_time();
        // Each push crosses the middle block at x = 20.5: the first from half a unit before it to
        // half a unit behind it along x, the second in the same way along z.
        const Vector3 a{20.0f, 0.0f, 0.0f}, aOut{21.0f, 0.0f, 0.0f}, e{20.5f, 0.0f, -0.5f}, eOut{20.5f, 0.0f, 0.5f};
        if (!lifted && now >= 0.5f)
        {
            lifted = true;
            const bool first = countdown->TryPlace(a, aOut);
            const bool second = countdown->TryPlace(e, eOut);
            Probe("puzzle lifted %d%d %s", first ? 1 : 0, second ? 1 : 0, Flags(countdown).c_str());
        }
        // A block put back a second into the countdown cancels it; one
        // left again restarts it from 0.
        if (!cancelled && now >= 1.5f)
        {
            cancelled = true;
            // Read before the block goes back, so the line shows how far the countdown had come
            // and, after one update, what became of it.
            const float timer = countdown->completeTimer;
            const bool back = countdown->TryPlace(aOut, eOut);
            // Each of the three branches updates the board once. A second call in the same frame
            // would make its timers run too fast.
            countdown->UpdateActive();
            Probe("puzzle cancel timer %.1f back %d %s timer %.1f", timer, back ? 1 : 0, Flags(countdown).c_str(), countdown->completeTimer);
        }
        else if (!relifted && now >= 2.0f)
        {
            relifted = true;
            countdown->TryPlace(a, aOut);
            countdown->UpdateActive();
            // Read after the one update that follows the new push. A restarted countdown is then
            // no further than one frame; a resumed one would go on from the value at the cancel.
            restartTimer = countdown->completeTimer;
        }
        else
            countdown->UpdateActive();
        if (countdown->rewardLoopTimer > lastLoop)
        {
            ++rewards;
            Probe("puzzle reward at %.1f dropper done %d finished %d", now, countdown->dropper->IsDone() ? 1 : 0, countdown->finished ? 1 : 0);
        }
        lastLoop = countdown->rewardLoopTimer;
        // The height is measured only while the dropper runs, so the maximum is that of its arc
        // and not of the part's resting place.
        if (countdown->dropper->IsRunning())
            maxHeight = std::max(maxHeight, countdown->jiggles.Data()[0]->jiggleTransform->get_position().y);
        if (!reported && now >= 6.0f)
        {
            reported = true;
            // A frame of no time keeps the part's velocity.
            PieceJiggle* jiggle = countdown->jiggles.Data()[0];
            // A velocity that can be recognised. Deriving it from the way moved in no time would
            // divide 0 by 0, so the line checks both the velocity and the position for
            // not-a-number.
            jiggle->velocity = Vector3{1.0f, 2.0f, 3.0f};
            jiggle->UpdateJiggle(0.0f);
            const Vector3 v = jiggle->velocity;
            const Vector3 rp = Transform::Of(reward->get_transform())->get_position();
            Probe("puzzle end rewards %d restart %.2f height %.2f finished %d reward %s | still %s nan %d", rewards, restartTimer, maxHeight,
                  countdown->finished ? 1 : 0, At(rp).c_str(), At(v).c_str(), std::isnan(jiggle->position.x) ? 1 : 0);
            // Hiding restores every block to its slot and the count to 0.
            countdown->ResetBoard();
            Probe("puzzle reset %s first at %s finished %d timer %.1f", Flags(countdown).c_str(), At(countdown->pieces.Data()[0]->Position()).c_str(),
                  countdown->finished ? 1 : 0, countdown->completeTimer);
        }
    }
};

void RegisterPuzzleProbe(XentraImage* image) { XentraClassBuilder<PuzzleProbe, ModularBehaviour>(image, "GameTests", "PuzzleProbe"); }

// The room's puzzle as the script plays it: when it shows, each change of
// the count of blocks out (with the block now at the marker), the
// countdown's start, the dropper's start, the reward and the step after.
class PuzzleRoomProbe : public ModularBehaviour
{
public:
    // Found through the fourth step of the six-step activity. As long as it is null the update
    // only looks for it.
    BlockPuzzleBoard* board = nullptr;
    SixStepActivity* six = nullptr;
    int32_t lifted = -1;
    // -1 is a real answer, no block at the marker, so the starting value has to be another one.
    int32_t lastAt = -2;
    bool shown = false, counting = false, dropping = false, rewarded = false, done = false;

    // The block whose pivot stands at the marker's floor point, or -1.
    int32_t BlockAtMarker()
    {
        // The distance is taken in the plane and compared squared: below 0.01 means closer than
        // 0.1. Blocks that are out are passed over, and the first match is returned.
        const Vector3 m = board->boardTransform->get_position();
        for (int32_t i = 0; i < board->PieceCount(); ++i)
        {
            const Vector3 p = board->pieces.Data()[i]->Position();
            if (!board->pieces.Data()[i]->lifted && (p.x - m.x) * (p.x - m.x) + (p.z - m.z) * (p.z - m.z) < 0.01f)
                return i;
        }
        return -1;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (done)
            return;
        if (!board)
        {
            ActivityRoomContent* content = ActivityRoomContentGet();
            if (!content || !content->carousel)
                return;
            six = static_cast<SixStepActivity*>(content->carousel->FindEntry(2)->activity);
            RoomCharacter* character = six->step4->character;
            board = character && xentra_object_isinst(character, XentraClassBinding<BlockPuzzleBoard>::klass) ? static_cast<BlockPuzzleBoard*>(character)
                                                                                                           : nullptr;
            Probe("puzzle found %d blocks %d", board ? 1 : 0, board ? board->PieceCount() : 0);
            if (!board)
                done = true;
            return;
        }
        const float t = VelmoEngine::Time::get_time();
        if (!shown)
        {
            if (!board->get_gameObject()->get_activeInHierarchy())
                return;
            shown = true;
            Probe("puzzle shown time %.2f marker %d at %d", t, board->boardTransform->get_gameObject()->get_activeInHierarchy() ? 1 : 0, BlockAtMarker());
        }
        if (board->liftedCount != lifted)
        {
            lifted = board->liftedCount;
            Probe("puzzle out %d time %.2f", lifted, t);
        }
        // While the board shakes its blocks are off their places, so the marker is not read until
        // the shake timer has stopped.
        if (board->shakeTimer < 0.0f && lifted >= 0)
        {
            const int32_t at = BlockAtMarker();
            if (at != lastAt)
            {
                lastAt = at;
                Probe("puzzle at marker %d time %.2f", at, t);
            }
        }
        if (!counting && board->completeTimer >= 0.0f)
        {
            counting = true;
            Probe("puzzle countdown time %.2f", t);
        }
        if (!dropping && board->dropper->IsRunning())
        {
            dropping = true;
            Probe("puzzle drop time %.2f", t);
        }
        if (!rewarded && board->rewarded)
        {
            rewarded = true;
            // The first jiggling part and the dropper's goal are compared in the plane only,
            // within the same 0.1 as the blocks; the height is left out.
            const Vector3 cap = board->jiggles.Data()[0]->jiggleTransform->get_position();
            const Vector3 target = board->dropper->targetPosition;
            Probe("puzzle reward time %.2f cap at target %d", t, (cap.x - target.x) * (cap.x - target.x) + (cap.z - target.z) * (cap.z - target.z) < 0.01f ? 1 : 0);
        }
        // The end of the puzzle is the moment it is hidden after the reward. The step logged then
        // shows how far the activity had gone on.
        if (rewarded && !board->get_gameObject()->get_activeInHierarchy())
        {
            done = true;
            Probe("puzzle hidden time %.2f step %d", t, six->currentStep);
        }
    }
};

void RegisterPuzzleRoomProbe(XentraImage* image) { XentraClassBuilder<PuzzleRoomProbe, ModularBehaviour>(image, "GameTests", "PuzzleRoomProbe"); }
} // namespace GameTests

// ---- managed garbage of the room's frames --------------------------------------------------
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Platform/Xentra/XentraClass.h"

// Placed in the activity room's scene: after the room has settled (600 of
// the probe's frames), the managed heap's growth from one of its frames to
// the next over 1,800 frames (a frame in which a collection shrank the heap
// is left out), and then each behaviour's own share: every modular
// behaviour's three update steps, and every plain behaviour's Update and
// LateUpdate, run 400 times over between two reads of the heap (the heap
// counts whole blocks, so one run would hide a few bytes). Running them
// again changes the room; nothing is measured after it.
namespace GameTests
{
// Measures in two parts. For 1800 frames it adds up what the heap gains between the end of its own
// update and the beginning of the next, and one frame after the average it measures the behaviours
// one by one. The second part runs them hundreds of times, so it has to come last.
class AllocationProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;
    int64_t last = 0;
    int64_t total = 0;
    int32_t counted = 0;
    // The growth over all repeats is divided by this in whole numbers: 4096 bytes more after 400
    // runs are logged as 10 for each run, and less than 400 bytes in all as nothing.
    static constexpr int32_t kRepeats = 400;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        // Read before anything else is done here, so the probe's own work does not enter the
        // frame's growth.
        const int64_t now = xentra_gc_get_used_size();
        if (frame > 600 && frame <= 2400 && now >= last)
        {
            // Only frames whose growth is added are counted, so the average is not lowered by
            // those in which a collection ran.
            total += now - last;
            ++counted;
        }
        if (frame == 2401)
            Probe("alloc frames %d bytes per frame %.1f", counted, counted ? static_cast<double>(total) / counted : 0.0);
        if (frame == 2402)
            Shares();
        // Read again after any logging above. Text built for the log in this update is thereby
        // left out of the next difference.
        last = xentra_gc_get_used_size();
    }

    void Shares()
    {
        XentraArrayRef<ModularBehaviour*> all = VelmoEngine::Generic::FindObjectsOfType<ModularBehaviour>();
        for (uint32_t i = 0; i < all.Length(); ++i)
        {
            ModularBehaviour* b = all.At(i);
            // The probe passes itself over: its own update would raise the frame count and read
            // the heap in the middle of the measurement.
            if (!b || b == this)
                continue;
            // Read after the list of behaviours has been made, so the array is not charged to the
            // first of them.
            const int64_t before = xentra_gc_get_used_size();
            for (int32_t n = 0; n < kRepeats; ++n)
            {
                b->ManagedUpdate();
                b->ManagedUpdate2();
                b->ManagedUpdate3();
            }
            const int64_t grown = (xentra_gc_get_used_size() - before) / kRepeats;
            // A collection during the repeats can make the difference 0 or negative; such a
            // behaviour is not listed, so a missing line does not prove that it allocates nothing.
            if (grown > 0)
                Probe("alloc share %s %lld", xentra_object_get_class(b)->GetName(), static_cast<long long>(grown));
        }
        XentraArrayRef<VelmoEngine::MonoBehaviour*> plain = VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::MonoBehaviour>();
        for (uint32_t i = 0; i < plain.Length(); ++i)
        {
            VelmoEngine::MonoBehaviour* b = plain.At(i);
            // Modular behaviours are plain behaviours too and appear in this list again; they were
            // measured above.
            if (!b || xentra_object_isinst(b, XentraClassBinding<ModularBehaviour>::klass))
                continue;
            for (const char* name : {"Update", "LateUpdate"})
            {
                // Looked up by name through the class and its bases, without parameters. Many
                // behaviours have only one of the two methods or neither.
                const XentraMethod* method = FindMethodInHierarchy(xentra_object_get_class(b), name, 0);
                if (!method)
                    continue;
                const int64_t before = xentra_gc_get_used_size();
                XentraException* raised = nullptr;
                // The first exception ends the repeats, so a behaviour that cannot be run again
                // out of turn does not raise hundreds of them.
                for (int32_t n = 0; n < kRepeats && !raised; ++n)
                    xentra_runtime_invoke(method, b, nullptr, &raised);
                const int64_t grown = (xentra_gc_get_used_size() - before) / kRepeats;
                if (grown > 0)
                    Probe("alloc share %s.%s %lld", xentra_object_get_class(b)->GetName(), name, static_cast<long long>(grown));
            }
        }
        Probe("alloc shares done");
    }
};

void RegisterAllocationProbe(XentraImage* image)
{
    XentraClassBuilder<AllocationProbe, ModularBehaviour>(image, "GameTests", "AllocationProbe");
}
} // namespace GameTests
