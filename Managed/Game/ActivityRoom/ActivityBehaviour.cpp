/*
 * Runs a room activity as an ordered list of step modules, with currentStep as the shared state:
 * -1 before a start, an index while running, the step count once past the last step. Begin gathers
 * steps, renderers and material copies, StartActivity enters step 0, and ManagedUpdate drives the
 * current step and calls AdvanceStep when it reaches state 2. Advancing past the last step calls
 * EndActivity, but currentStep stays at the count until MarkCompleted puts it back to -1, which a
 * new start needs. The touch module feeds touches through the activity to its other modules, and
 * the last function registers the classes with the script runtime.
 */
#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"

#include <algorithm>
#include <string>

#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/LayeredMusic.h"
#include "Managed/Game/ActivityRoom/RevealShapeDisplay.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/FlagSaveAccess.h"
#include "Managed/Game/Helpers/MaterialCopyCache.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Material;
using VelmoEngine::Object;
using VelmoEngine::Renderer;
using VelmoEngine::Vector3;

// Indexed by the zero-based currentStep, so index 0 reads "step 1" and index 10 reads "step 11".
// ReportStepDone compares against 10, the last index, so the table's size and that test must
// change together.
const char* const ActivityBehaviour::kStepLabels[11] = {"step 1", "step 2", "step 3", "step 4",  "step 5", "step 6",
                                                        "step 7", "step 8", "step 9", "step 10", "step 11"};
const char* const ActivityBehaviour::kActivityKey = "activity";
const char* const ActivityBehaviour::kStepKey = "step";

namespace
{
// Linear search by pointer identity; an empty array gives false.
bool Contains(XentraArrayRef<Renderer*> array, Renderer* renderer)
{
    for (uint32_t i = 0; i < array.Length(); ++i)
        if (array.Data()[i] == renderer)
            return true;
    return false;
}
} // namespace

void ActivityBehaviour::Ctor()
{
    shadowSize = Vector3{2.0f, 2.0f, 2.0f};
    // -1 marks an activity that has not started; StartActivity enters the first step only from
    // this value.
    currentStep = -1;
}

void ActivityBehaviour::Initialize()
{
    ModularBehaviour::Initialize();
    GetOrAddModule(touchModule);
}

// Takes the shared parts from the room's content object. It runs at Begin and again from
// StartActivity if the reveal display is gone by then.
void ActivityBehaviour::FetchRoomParts()
{
    ActivityRoomContent* content = ActivityRoomContentRequire();
    music = content->music;
    revealDisplay = content->revealDisplay;
    progressIndicator = content->progressIndicator;
}

void ActivityBehaviour::Begin()
{
    FetchRoomParts();
    // Steps keep the order in which they stand in the module list, and that order is the order of
    // play. A step module added after this point is not part of the run.
    steps = NewList<ActivityStepModule*>();
    for (int32_t i = 0; i < modules.Count(); ++i)
        if (xentra_object_isinst(modules.At(i), XentraClassBinding<ActivityStepModule>::klass))
            ListAdd(steps, static_cast<ActivityStepModule*>(modules.At(i)));
    // Without a departure point of its own the activity leaves from where it was delivered.
    if (!Object::op_Implicit(departurePoint))
        departurePoint = deliveryPoint;
    // The cache must exist before CollectRenderers, which raises a null reference without it.
    materialCache = MaterialCopyCache::New();
    CollectRenderers();
    activityName = xentra_string_new(ActivityIdName(activityId));
    // The base begins last, so whatever it starts finds the steps, the material copies and the
    // activity's name in place.
    ModularBehaviour::Begin();
}

// Prepares the highlight in two parts: material copies with their own render queue for the
// highlighted renderers, and a list of the remaining renderers, which ApplyHighlight hides.
void ActivityBehaviour::CollectRenderers()
{
    if (!materialCache)
        RaiseNullReference();
    for (uint32_t i = 0; i < highlightRenderers.Length(); ++i)
    {
        // The queue is set on the cached copy, so other users of the shared material keep their
        // drawing order. ApplyHighlight later asks the cache for the copy of the same material.
        Material* copy = materialCache->GetCopy(Required(highlightRenderers.Data()[i])->get_sharedMaterial());
        if (copy)
            copy->set_renderQueue(kHighlightQueue);
    }
    XentraArrayRef<Renderer*> all = VelmoEngine::Generic::GetComponentsInChildren<Renderer>(static_cast<VelmoEngine::Component*>(this));
    otherRenderers = NewList<Renderer*>();
    for (uint32_t i = 0; i < all.Length(); ++i)
        if (!Contains(highlightRenderers, all.Data()[i]))
            ListAdd(otherRenderers, all.Data()[i]);
    // One slot for each other renderer, at the same index. ApplyHighlight fills the slots and
    // RestoreHighlight reads them back.
    otherRenderersEnabled = XentraArrayRef<bool>{xentra_array_new(XentraClassOf<bool>::Get(), otherRenderers.Count())};
}

// Needs the material cache, so it belongs after Begin. It also replaces the array of saved enabled
// flags, so call it while no highlight is applied; otherwise the flags saved for the restore are
// lost.
void ActivityBehaviour::SetHighlightRenderers(XentraArrayRef<Renderer*> renderers)
{
    highlightRenderers = renderers;
    CollectRenderers();
}

void ActivityBehaviour::DeferredStart()
{
    ModularBehaviour::DeferredStart();
    // Until this list is built it is null, and the touch forwarding and EndActivity loops test for
    // that and do nothing.
    activityModules = NewList<ActivityModule*>();
    for (int32_t i = 0; i < modules.Count(); ++i)
        if (xentra_object_isinst(modules.At(i), XentraClassBinding<ActivityModule>::klass))
            ListAdd(activityModules, static_cast<ActivityModule*>(modules.At(i)));
}

// Per-frame drive: updates the current step, moves on when the step is done, then eases the
// progress bar.
void ActivityBehaviour::ManagedUpdate()
{
    ModularBehaviour::ManagedUpdate();
    if (IsRunning())
    {
        ActivityStepModule* step = steps.At(currentStep);
        step->UpdateInState1();
        if (step->IsState2())
        {
            // The report and the collectible check both read currentStep, so they must come before
            // AdvanceStep changes it.
            ReportStepDone();
            CollectibleCheckChoice(activityId, currentStep);
            AdvanceStep();
        }
        // OnActivityUpdate can be overridden. The drop shadow is updated separately after it, so
        // an override that leaves out the base call still keeps its shadow.
        OnActivityUpdate();
        UpdateDropShadow();
    }
    // From its start until it is marked completed the activity owns the
    // room's indicator: the bar follows its steps, also past the last one.
    if (steps && currentStep >= 0)
        UpdateProgress();
}

void ActivityBehaviour::ReportStepDone()
{
    LevelRecord* level = LevelLoader::GetCurrentLevel();
    // Without a current level the event is sent with an empty level name.
    const std::string levelName = Object::op_Implicit(level) ? NameOf(level) : std::string();
    // Past the table the label is the step's number in the table's form.
    std::string number;
    // The built label lives in a string declared outside this expression, so its characters stay
    // valid until the event has been sent. For example, currentStep 11 is past the table and gives
    // "step 12".
    const char* label = currentStep <= 10 ? kStepLabels[currentStep] : (number = "step " + std::to_string(currentStep + 1)).c_str();
    AnalyticsTrackEvent(kAnalyticsEventNames[2], {kAnalyticsLevelKey, levelName, kActivityKey, activityName, kStepKey, label});
}

void ActivityBehaviour::OnActivityUpdate() { UpdateDropShadow(); }

// True only for a step index inside the list on an object that is itself active. With 3 steps,
// indices 0 to 2 can run; -1 (not started) and 3 (ended) cannot.
bool ActivityBehaviour::IsRunning()
{
    if (!steps || currentStep < 0 || currentStep >= steps.Count())
        return false;
    VelmoEngine::GameObject* go = get_gameObject();
    return go && go->get_activeSelf();
}

// Passes a touch to the activity modules in list order; the touch module's OnTouches calls this
// and its two siblings below.
void ActivityBehaviour::ForwardTouchBegan(TouchRecord* touch)
{
    for (int32_t i = 0; activityModules && i < activityModules.Count(); ++i)
        activityModules.At(i)->OnTouchBegan(touch);
}

void ActivityBehaviour::ForwardTouchMoved(TouchRecord* touch)
{
    for (int32_t i = 0; activityModules && i < activityModules.Count(); ++i)
        activityModules.At(i)->OnTouchMoved(touch);
}

void ActivityBehaviour::ForwardTouchEnded(TouchRecord* touch)
{
    for (int32_t i = 0; activityModules && i < activityModules.Count(); ++i)
        activityModules.At(i)->OnTouchEnded(touch);
}

// Filters the full module list on each call instead of using activityModules, so it also reaches
// modules before DeferredStart has built that list.
void ActivityBehaviour::BroadcastToModules()
{
    for (int32_t i = 0; i < modules.Count(); ++i)
        if (xentra_object_isinst(modules.At(i), XentraClassBinding<ActivityModule>::klass))
            static_cast<ActivityModule*>(modules.At(i))->OnActivityBroadcast();
}

// Swaps the highlighted renderers to their material copies and hides the others, remembering which
// were enabled. Pair each call with RestoreHighlight: a second apply in between would record the
// others as already hidden.
void ActivityBehaviour::ApplyHighlight()
{
    for (uint32_t i = 0; i < highlightRenderers.Length(); ++i)
    {
        Renderer* r = Required(highlightRenderers.Data()[i]);
        r->set_sharedMaterial(materialCache->GetCopy(r->get_sharedMaterial()));
    }
    // Bounded by both lengths, so a list and a flag array of different sizes are never read past
    // the shorter one.
    for (int32_t i = 0; i < otherRenderers.Count() && i < static_cast<int32_t>(otherRenderersEnabled.Length()); ++i)
    {
        // The flag must be saved before the renderer is switched off, or the restore would leave
        // it hidden.
        otherRenderersEnabled.Data()[i] = otherRenderers.At(i)->get_enabled();
        otherRenderers.At(i)->set_enabled(false);
    }
    highlightApplied = true;
}

// Undoes ApplyHighlight and may be called without one, as EndActivity does at the end of any run.
// The materials are checked each time; the enabled flags are written back only if a highlight
// saved them.
void ActivityBehaviour::RestoreHighlight()
{
    for (uint32_t i = 0; i < highlightRenderers.Length(); ++i)
    {
        Renderer* r = Required(highlightRenderers.Data()[i]);
        // A material that is no copy of ours has no original: it stays.
        Material* original = materialCache->GetOriginal(r->get_sharedMaterial());
        if (original)
            r->set_sharedMaterial(original);
    }
    // Without a highlight nothing was saved: the renderers keep what they
    // show (the end of a run comes before its show's highlight).
    if (!highlightApplied)
        return;
    // Cleared so that a second restore does not write old flags over changes made since.
    highlightApplied = false;
    for (int32_t i = 0; i < otherRenderers.Count() && i < static_cast<int32_t>(otherRenderersEnabled.Length()); ++i)
        otherRenderers.At(i)->set_enabled(otherRenderersEnabled.Data()[i]);
}

// Sets up the room's displays and, if no run is under way, starts the music and the first step. A
// call during a run configures the displays again and sets the bar back to its starting value but
// leaves the current step alone.
void ActivityBehaviour::StartActivity()
{
    if (!Object::op_Implicit(revealDisplay))
        FetchRoomParts();
    Required(revealDisplay)->Configure(revealMode, revealValue);
    ProgressIndicator* indicator = Required(progressIndicator);
    indicator->SetStyle(progressStyle);
    // The bar jumps to the curve's value at 0 here, without easing from what an earlier activity
    // left on it.
    progress = VelmoEngine::CurveMembers::Evaluate(progressCurve, 0.0f);
    indicator->SetValue(progress);
    // A room without hosts (the probe rooms) has no one to tell.
    HostPair* hosts = ActivityRoomContentRequire()->hostPair;
    if (Object::op_Implicit(hosts))
        hosts->SetLookTarget(GetLookTarget());
    if (currentStep == -1)
    {
        // The step list goes to the music first, because AdvanceStep at once moves the music on by
        // one step.
        StartMusicOnce();
        AdvanceStep();
    }
}

// Hands over the music steps once per run; EndActivity clears the flag so that the next run does
// it again.
void ActivityBehaviour::StartMusicOnce()
{
    if (musicStarted)
        return;
    musicStarted = true;
    Required(music)->SetStepList(musicSteps);
}

// Walks through the steps between instead of jumping, so each one passes through its states and
// the music keeps pace. The target is held to the last step: with 4 steps, a request for 10 stops
// at index 3 and does not end the activity. Skipped steps send no analytics event, since only
// ManagedUpdate reports them.
void ActivityBehaviour::SkipToStep(int32_t n)
{
    StartMusicOnce();
    if (!steps)
        return;
    if (n >= steps.Count())
        n = steps.Count() - 1;
    // Only forward, and only while an advance still moves the step.
    while (currentStep < n)
    {
        // An AdvanceStep that leaves the index unchanged would make this loop endless, so it stops
        // there.
        const int32_t before = currentStep;
        AdvanceStep();
        if (currentStep == before)
            break;
    }
}

// Closes the current step and opens the next; the first call goes from -1 to 0. With 3 steps the
// index goes -1, 0, 1, 2, 3: reaching 2 hides the reveal display and reaching 3 ends the activity.
// Further calls return at the top.
void ActivityBehaviour::AdvanceStep()
{
    if (!steps || currentStep >= steps.Count())
        return;
    finished = false;
    // A step that finished by itself is already in state 2. One that is being skipped is put there
    // now, and at -1 there is no step to close.
    if (currentStep >= 0 && !steps.At(currentStep)->IsState2())
        steps.At(currentStep)->SetState(2);
    ++currentStep;
    Required(music)->AdvanceStep();
    if (currentStep < steps.Count())
    {
        // State 1 is the running state, the one ManagedUpdate updates.
        steps.At(currentStep)->SetState(1);
        if (steps.Count() == currentStep + 1)
            Required(revealDisplay)->Hide();
    }
    else
        EndActivity();
    // The index rests at the step count, never beyond it. IsRunning is false there, while
    // ManagedUpdate still updates the bar.
    currentStep = std::min(currentStep, steps.Count());
}

void ActivityBehaviour::UpdateProgress()
{
    // With a count of 5, step 2 gives 2 / 4 = 0.5 and the last step, index 4, gives 1. After the
    // end the index is 5 and the fraction 1.25, so the curve is also evaluated beyond 1.
    const int32_t count = StepCount();
    // One step (or none) has no fraction between steps: it counts as whole.
    const float fraction = count > 1 ? static_cast<float>(currentStep) / static_cast<float>(count - 1) : 1.0f;
    const float target = VelmoEngine::CurveMembers::Evaluate(progressCurve, fraction);
    // Covers part of the remaining gap each frame: a frame of 0.02 s gives a factor of 0.1, so a
    // bar at 0.5 with a target of 1 moves to 0.55.
    progress = VelmoEngine::Mathf::Lerp(progress, target, VelmoEngine::Time::get_deltaTime() * 5.0f);
    Required(progressIndicator)->SetValue(progress);
}

// Called by AdvanceStep once the index has passed the last step, with the step list known to
// exist. It resets the steps for another run but leaves currentStep alone; MarkCompleted does
// that.
void ActivityBehaviour::EndActivity()
{
    RestoreHighlight();
    for (int32_t i = 0; i < steps.Count(); ++i)
        steps.At(i)->ResetState();
    for (int32_t i = 0; activityModules && i < activityModules.Count(); ++i)
        activityModules.At(i)->OnActivityEnded();
    DropShadow::LetGo(dropShadow, true);
    musicStarted = false;
}

// Records the activity in the save flags and returns currentStep to -1. That makes StartActivity
// able to run it again and stops ManagedUpdate from moving the room's progress bar.
void ActivityBehaviour::MarkCompleted()
{
    finished = true;
    currentStep = -1;
    ActivityRoomContent* content = ActivityRoomContentRequire();
    Required(content->flagAccess)->SetFlag(activityId);
}

// The activity's own transform stands in when no look target is set or the target has been
// destroyed.
VelmoEngine::Transform* ActivityBehaviour::GetLookTarget()
{
    return Object::op_Implicit(lookTarget) ? lookTarget : VelmoEngine::Transform::Of(this);
}

void ActivityBehaviour::UpdateDropShadow()
{
    // A shadow that now follows another object is no longer ours: the reference is dropped without
    // touching the shadow, and a new one may be spawned below.
    if (dropShadow && Object::op_Inequality(dropShadow->target, get_gameObject()))
        dropShadow = nullptr;
    // A shadow size near zero means no shadow. The default of 2, 2, 2 has a magnitude of about
    // 3.46 and passes.
    if (!dropShadow && shadowSize.get_magnitude() > 0.01f)
        dropShadow = DropShadowSpawn(get_gameObject(), 0, shadowSize, 0.01f);
}

void ActivityTouchModule::OnBeginHook()
{
    OwnerComponentModule2<ActivityBehaviour>::OnBeginHook();
    CacheOwnerComponent();
    // The list and the point array are made before the handler is added, so the first callback
    // finds them.
    heldTouches = NewList<TouchRecord*>();
    touchPoints = XentraArrayRef<Vector3>{xentra_array_new(XentraClassOf<Vector3>::Get(), kPointCapacity)};
    // The handler is given by name, which has to match the method registered for this class below.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(1) - 1);
    // The plane passes through the owner's position at this moment, with the forward axis as its
    // normal; OnTouches projects touches onto it.
    plane.Ctor(Vector3::get_forward(), ownerTransform->get_position());
}

// Takes up new touches, forwards the held ones by phase, then computes the centroid of the touches
// in world space.
void ActivityTouchModule::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    ActivityBehaviour* activity = Required(component);
    // The test guards only the taking of new touches. Those already held are still forwarded
    // below, so a module that saw a touch begin also sees it end after the activity stops.
    if (activity->IsRunning() && activity->CanReceiveTouches())
        for (int32_t i = 0; i < touches.Count(); ++i)
        {
            TouchRecord* t = touches.At(i);
            if (t->phase == TouchRecord::kBegan && !t->claimed)
                ListAdd(heldTouches, t);
        }
    // Runs backwards because ended touches are removed on the way, which shifts only entries
    // already visited. A touch added just above is forwarded in this same call.
    for (int32_t i = heldTouches.Count() - 1; i >= 0; --i)
    {
        TouchRecord* t = heldTouches.At(i);
        if (t->phase == TouchRecord::kHeld)
            activity->ForwardTouchMoved(t);
        else if (t->phase == TouchRecord::kBegan)
            activity->ForwardTouchBegan(t);
        else
        {
            // Removed before it is forwarded, so code run by the end of the touch sees the list
            // without it.
            ListRemoveAt(heldTouches, i);
            activity->ForwardTouchEnded(t);
        }
    }
    // The centroid is the mean of the first points the array has room for.
    centroid = Vector3{};
    // Counts the touches passed in, held by this module or not; with none, the centroid stays at
    // zero.
    const int32_t count = std::min<int32_t>(touches.Count(), kPointCapacity);
    for (int32_t i = 0; i < count; ++i)
    {
        VelmoEngine::Ray ray = TouchToWorldRay(touches.At(i));
        float enter = 0.0f;
        plane.Raycast(ray, &enter);
        touchPoints.Data()[i] = ray.GetPoint(enter);
        centroid = centroid + touchPoints.Data()[i];
    }
    // Two points with x at 1 and 3, for example, give a centroid x of 2; the test avoids a
    // division by zero.
    if (count > 0)
        centroid = centroid / static_cast<float>(count);
}

// Describes the classes to the script runtime in order of dependence, base classes before the
// modules derived from them.
void RegisterActivityBehaviourClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Used for the two methods that a concrete activity has to supply itself, when it is shown and
    // when it is dismissed.
    const uint16_t abstractSlot = slot | kXentraMethodAbstract;
    // Marks runtime state as private and left out of serialization; the activity's setup fields
    // are registered without it.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The activity's modules name it and it names them: its class comes
    // first, its fields once the modules stand.
    XentraClass* activity =
        XentraClassBuilder<ActivityBehaviour, ModularBehaviour>(image, "", "ActivityBehaviour", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    OwnerComponentModule2<ActivityBehaviour>::RegisterClass(image, "OwnerComponentModule2`1<ActivityBehaviour>");
    StateBehaviour<ActivityBehaviour>::RegisterClass(image, "StateBehaviour`1<ActivityBehaviour>");
    XentraClassBuilder<ActivityStepModule, StateBehaviour<ActivityBehaviour> >(image, "", "ActivityStepModule")
        .Method("OnUpdateHook", &ActivityStepModule::OnUpdateHook, slot);
    XentraClassBuilder<ActivityTouchModule, OwnerComponentModule2<ActivityBehaviour> >(image, "", "ActivityTouchModule")
        .Field("heldTouches", &ActivityTouchModule::heldTouches, hidden)
        .Field("touchPoints", &ActivityTouchModule::touchPoints, hidden)
        .Field("centroid", &ActivityTouchModule::centroid, hidden)
        .Field("plane", &ActivityTouchModule::plane, hidden)
        .Method("OnBeginHook", &ActivityTouchModule::OnBeginHook, slot)
        .Method("OnTouches", &ActivityTouchModule::OnTouches)
        .Method("GetCentroid", &ActivityTouchModule::GetCentroid)
        .Method("SetCentroid", &ActivityTouchModule::SetCentroid)
        .Method("HasTouches", &ActivityTouchModule::HasTouches);
    // Continues the class created at the top, now that the module type used by its touchModule
    // field is registered.
    XentraClassBuilder<ActivityBehaviour>(activity)
        .Field("activityId", &ActivityBehaviour::activityId)
        .Field("deliveryPoint", &ActivityBehaviour::deliveryPoint)
        .Field("departurePoint", &ActivityBehaviour::departurePoint)
        .Field("lookTarget", &ActivityBehaviour::lookTarget)
        .Field("shadowSize", &ActivityBehaviour::shadowSize)
        .Field("touchModule", &ActivityBehaviour::touchModule, hidden)
        .Field("highlightRenderers", &ActivityBehaviour::highlightRenderers)
        .Field("revealMode", &ActivityBehaviour::revealMode)
        .Field("revealValue", &ActivityBehaviour::revealValue)
        .Field("progressCurve", &ActivityBehaviour::progressCurve)
        .Field("progressStyle", &ActivityBehaviour::progressStyle)
        .Field("musicSteps", &ActivityBehaviour::musicSteps)
        .Field("otherRenderers", &ActivityBehaviour::otherRenderers, hidden)
        .Field("otherRenderersEnabled", &ActivityBehaviour::otherRenderersEnabled, hidden)
        .Field("highlightApplied", &ActivityBehaviour::highlightApplied, hidden)
        .Field("materialCache", &ActivityBehaviour::materialCache, hidden)
        .Field("progress", &ActivityBehaviour::progress, hidden)
        .Field("revealDisplay", &ActivityBehaviour::revealDisplay, hidden)
        .Field("progressIndicator", &ActivityBehaviour::progressIndicator, hidden)
        .Field("activityModules", &ActivityBehaviour::activityModules, hidden)
        .Field("steps", &ActivityBehaviour::steps, hidden)
        .Field("currentStep", &ActivityBehaviour::currentStep, hidden)
        .Field("finished", &ActivityBehaviour::finished, hidden)
        .Field("dropShadow", &ActivityBehaviour::dropShadow, hidden)
        .Field("music", &ActivityBehaviour::music, hidden)
        .Field("musicStarted", &ActivityBehaviour::musicStarted, hidden)
        .Field("activityName", &ActivityBehaviour::activityName, hidden)
        .Constructor(&ActivityBehaviour::Ctor)
        .Method("Initialize", &ActivityBehaviour::Initialize, slot)
        .Method("Begin", &ActivityBehaviour::Begin, slot)
        .Method("DeferredStart", &ActivityBehaviour::DeferredStart, slot)
        .Method("ManagedUpdate", &ActivityBehaviour::ManagedUpdate, slot)
        .Method("OnActivityUpdate", &ActivityBehaviour::OnActivityUpdate, slot)
        .Method("EndActivity", &ActivityBehaviour::EndActivity, slot)
        .Method("OnActivityShown", &ActivityBehaviour::OnActivityShown, abstractSlot)
        .Method("OnActivityDismissed", &ActivityBehaviour::OnActivityDismissed, abstractSlot)
        .Method("CanReceiveTouches", &ActivityBehaviour::CanReceiveTouches, slot)
        .Method("CollectRenderers", &ActivityBehaviour::CollectRenderers)
        .Method("SetHighlightRenderers", &ActivityBehaviour::SetHighlightRenderers)
        .Method("IsRunning", &ActivityBehaviour::IsRunning)
        .Method("ForwardTouchBegan", &ActivityBehaviour::ForwardTouchBegan)
        .Method("ForwardTouchMoved", &ActivityBehaviour::ForwardTouchMoved)
        .Method("ForwardTouchEnded", &ActivityBehaviour::ForwardTouchEnded)
        .Method("BroadcastToModules", &ActivityBehaviour::BroadcastToModules)
        .Method("ApplyHighlight", &ActivityBehaviour::ApplyHighlight)
        .Method("RestoreHighlight", &ActivityBehaviour::RestoreHighlight)
        .Method("StartActivity", &ActivityBehaviour::StartActivity)
        .Method("StartMusicOnce", &ActivityBehaviour::StartMusicOnce)
        .Method("SkipToStep", &ActivityBehaviour::SkipToStep)
        .Method("AdvanceStep", &ActivityBehaviour::AdvanceStep)
        .Method("GetCurrentStep", &ActivityBehaviour::GetCurrentStep)
        .Method("UpdateProgress", &ActivityBehaviour::UpdateProgress)
        .Method("MarkCompleted", &ActivityBehaviour::MarkCompleted)
        .Method("GetLookTarget", &ActivityBehaviour::GetLookTarget)
        .Method("UpdateDropShadow", &ActivityBehaviour::UpdateDropShadow);
}
} // namespace Game
