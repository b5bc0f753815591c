#pragma once
// The base of the room's activities and of their step and touch modules.
//
// ActivityBehaviour runs its ActivityStepModules (the step modules among
// its modules, in module order) one after another: StartActivity begins
// step 0, a step that reports done (state 2) is reported to analytics and
// the collectibles and the next one starts; past the last EndActivity runs
// and the index stays at the count. It keeps the room's layered music in
// step, eases the room's progress indicator, swaps its highlight renderers
// to private material copies while shown (hiding its other renderers), keeps
// a drop shadow under it and forwards the touches its ActivityTouchModule
// holds to its ActivityModules.
//
// The room content (ActivityRoomContent) and its music, reveal display and
// progress indicator are required; a missing one is the null-reference
// error of the call that reaches it.
//
// ActivityTouchModule takes every new unclaimed touch while its activity
// runs and accepts touches, forwards the phases of the touches it holds
// (newest first; a touch taken is reported as began in the same frame) and
// keeps the centroid of the frame's touches on the vertical plane through
// the activity, over the first 20 of them.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Renderer;
class Transform;
}

namespace Game
{
class ActivityBehaviour;
class ActivityTouchModule;
class DropShadow;
class LayeredMusicBehaviour;
class MaterialCopyCache;
class MusicStepList;
class ProgressIndicator;
class RevealShapeDisplay;
class TouchRecord;

// A step of an activity: idle (0), running (1) or done (2). Its activity
// runs its state-1 update, so the module's own update step does not.
class ActivityStepModule : public StateBehaviour<ActivityBehaviour>
{
public:
    void OnUpdateHook() override { ActivityModule::OnUpdateHook(); }
    ActivityBehaviour* Activity() { return component ? component : CacheOwnerComponent(); }
};

class ActivityBehaviour : public ModularBehaviour
{
public:
    int32_t activityId = 0;
    VelmoEngine::Transform* deliveryPoint = nullptr;
    VelmoEngine::Transform* departurePoint = nullptr;
    VelmoEngine::Transform* lookTarget = nullptr;
    VelmoEngine::Vector3 shadowSize = {2.0f, 2.0f, 2.0f};
    ActivityTouchModule* touchModule = nullptr;
    XentraArrayRef<VelmoEngine::Renderer*> highlightRenderers;
    int32_t revealMode = 0;
    int32_t revealValue = 0;
    VelmoEngine::AnimationCurve* progressCurve = nullptr;
    int32_t progressStyle = 0;
    MusicStepList* musicSteps = nullptr;
    XentraListRef<VelmoEngine::Renderer*> otherRenderers;
    XentraArrayRef<bool> otherRenderersEnabled;
    // The saved states hold something to give back only after a highlight.
    bool highlightApplied = false;
    MaterialCopyCache* materialCache = nullptr;
    float progress = 0.0f;
    RevealShapeDisplay* revealDisplay = nullptr;
    ProgressIndicator* progressIndicator = nullptr;
    XentraListRef<ActivityModule*> activityModules;
    XentraListRef<ActivityStepModule*> steps;
    int32_t currentStep = -1;
    bool finished = false;
    DropShadow* dropShadow = nullptr;
    LayeredMusicBehaviour* music = nullptr;
    bool musicStarted = false;
    XentraString* activityName = nullptr;

    static const char* const kStepLabels[11];
    static const char* const kActivityKey;
    static const char* const kStepKey;
    // The render queue of the highlight copies.
    static constexpr int32_t kHighlightQueue = 2006;

    void Ctor();
    void Initialize() override;
    void Begin() override;
    void DeferredStart() override;
    void ManagedUpdate() override;

    // Virtual slots, in this order.
    virtual void OnActivityUpdate();
    virtual void EndActivity();
    virtual void OnActivityShown() = 0;
    virtual void OnActivityDismissed(float a, float b) = 0;
    virtual bool CanReceiveTouches() { return true; }

    void CollectRenderers();
    void SetHighlightRenderers(XentraArrayRef<VelmoEngine::Renderer*> renderers);
    bool IsRunning();
    void ForwardTouchBegan(TouchRecord* touch);
    void ForwardTouchMoved(TouchRecord* touch);
    void ForwardTouchEnded(TouchRecord* touch);
    void BroadcastToModules();
    void ApplyHighlight();
    void RestoreHighlight();
    void StartActivity();
    void StartMusicOnce();
    void SkipToStep(int32_t n);
    void AdvanceStep();
    int32_t GetCurrentStep() { return currentStep; }
    int32_t StepCount() { return steps ? steps.Count() : 0; }
    void UpdateProgress();
    void MarkCompleted();
    VelmoEngine::Transform* GetLookTarget();
    void UpdateDropShadow();

private:
    void ReportStepDone();
    void FetchRoomParts();
};

class ActivityTouchModule : public OwnerComponentModule2<ActivityBehaviour>
{
public:
    enum { kPointCapacity = 20 };

    XentraListRef<TouchRecord*> heldTouches;
    XentraArrayRef<VelmoEngine::Vector3> touchPoints;
    VelmoEngine::Vector3 centroid = {};
    VelmoEngine::Plane plane = {};

    void OnBeginHook() override;
    void OnTouches(XentraList* touches);
    VelmoEngine::Vector3 GetCentroid() { return centroid; }
    void SetCentroid(VelmoEngine::Vector3 value) { centroid = value; }
    bool HasTouches() { return heldTouches && heldTouches.Count() > 0; }
};

void RegisterActivityBehaviourClasses(XentraImage* image);
} // namespace Game
