/*
 * Does the player's share of an engine frame through small functions placed in the process-wide
 * slot table. PlayerLoop calls them in the order of its own lists, so neither a slot's number nor
 * its place in kPlayerSlots decides when it runs. The functions take no arguments and work
 * together through shared state: the callback table, the render services, the managers and the
 * flag for a frame awaiting its present. Drawing in slot 94 leads to a present in slot 98 or in
 * slot 16 of the next frame. Optional managers and hooks are looked up when a slot runs and
 * skipped when null.
 */
#include "Runtime/Misc/Player/PlayerLoopSlots.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundleCache/AssetBundleCache.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/SendMessageQueue.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/BackgroundJobWorker.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
// Returns a reference to the live table, so the writes in RegisterPlayerLoopCallbacks reach the
// table PlayerLoop walks, and a hook installed later is still found by the slots here.
PlayerLoopCallbacks& Table()
{
    return GetPlayerLoopCallbacks();
}

void UpdateDelayedCalls(int mode)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(mode);
}

// Takes a null hook as "nothing installed", which lets the slots below pass table entries without
// a test of their own.
void CallHook(PlayerLoopSlotFunction hook)
{
    if (hook)
        hook();
}

// Whether the graphics device presents at frame end; false without a device
// (the answer is then "unknown" and the present steps do not run).
bool QueryPresentsAtFrameEnd(bool& answer)
{
    const PlayerRenderServices& gfx = GetPlayerRenderServices();
    // This path leaves answer untouched, so callers set it to false before they ask.
    if (!gfx.presentsAtFrameEnd)
        return false;
    answer = gfx.presentsAtFrameEnd();
    return true;
}

void SlotTimeUpdate() // 0
{
    // The cameras step first, while the time manager still holds the previous frame's values.
    CallHook(GetPlayerRenderServices().beginCamerasFrame);
    if (TimeManager* time = GetTimeManagerPtr())
        time->Update();
}

void SlotAsyncResourceUpload() // 1
{
    CallHook(Table().asyncResourceUpload);
}

// Does nothing when PlayerLoop calls it; a frame runs the same as with null in these slots.
void SlotNothing() {} // 8, 15, 38

void SlotMainThreadCompletions() // 12
{
    if (BackgroundJobWorker* worker = GetBackgroundJobWorker())
        worker->RunMainThreadCallbacks();
}

void SlotMouseInsideScreen() // 13
{
    if (IsBatchmode())
        return;
    InputManager* input = GetInputManagerPtr();
    if (!input)
        return;
    GetScreenManager().UpdateCursorInsideWindow(input->GetMousePosition());
}

// With a device that does not present at frame end, a frame is shown at the start of the next one.
// Slot 94 of frame N draws and sets the awaiting flag, slot 98 passes mode 0, which presents just
// for a pending screen change, and this slot shows the picture in frame N+1. PresentFrame clears
// the flag, so a picture slot 98 did show is not presented twice.
void SlotPresentPreviousFrame() // 16
{
    bool atFrameEnd = false;
    if (IsBatchmode() || !QueryPresentsAtFrameEnd(atFrameEnd))
        return;
    if (!atFrameEnd && IsFrameAwaitingPresent())
        PresentFrame();
}

// Partner of slot 110: the statistics are reset after the point where the device presents. An
// answer of false means slot 16, so the reset happens here; true means slot 98, so it waits for
// slot 110. Both test the same query, so one frame does not reset twice while the answer holds.
void SlotResetFrameStatsEarly() // 17
{
    bool atFrameEnd = false;
    if (QueryPresentsAtFrameEnd(atFrameEnd) && !atFrameEnd && GetPlayerRenderServices().resetFrameStats)
        GetPlayerRenderServices().resetFrameStats();
}

// Integration of finished loads within the preload queue's time budget.
void SlotPreloading() // 20
{
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->UpdatePreloading();
}

void SlotRendererVisibility() // 21
{
    if (PlayerLoopIsRenderingEnabled())
        CallHook(GetPlayerRenderServices().updateRendererVisibility);
}

void SlotPrepareRenderFrame() // 86
{
    CallHook(GetPlayerRenderServices().prepareRenderFrame);
}

void SlotCachingMainThreadWork() // 114
{
    CachingManagerMainThreadStep();
}

void SlotTemporaryRenderTextures() // 22
{
    CallHook(Table().temporaryRenderTextureCollect);
    CallHook(Table().textRenderingUpdate);
}

void SlotProcessInput() // 25
{
    if (!PlayerLoopIsInPlayMode())
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->ProcessInput();
}

// The platform layer's per-frame update: a changed display list and the
// queued application-pause messages go to the scripts.
void SlotPlatformUpdate() // 30
{
    ProcessPendingNotifications();
}

// Runs in the frame-start phase, so these calls come before the first fixed step of the frame.
void SlotEarlyDelayedCalls() // 28
{
    UpdateDelayedCalls(kRunStartupFrame);
}

void SlotFixedBehaviourUpdate() // 41
{
    if (!PlayerLoopIsInPlayMode())
        return;
    if (FixedBehaviourManager* m = GetFixedBehaviourManagerPtr())
        m->Update();
}

// Runs once per fixed step: with three steps in a frame this pass happens three times, after the
// behaviours' fixed update in slot 41.
void SlotFixedDelayedCalls() // 48
{
    if (PlayerLoopIsInPlayMode())
        UpdateDelayedCalls(kRunFixedFrameRate);
}

void SlotBehaviourUpdate() // 61
{
    if (BehaviourManager* m = GetBehaviourManagerPtr())
        m->Update();
}

// Fills two slots, so the same mode is run twice a frame: right after the behaviour update in slot
// 61, and again after the late update in slot 74 and the before-render hooks in slot 75.
void SlotDelayedCallsAfterUpdate() // 63, 81
{
    UpdateDelayedCalls(kRunDynamicFrameRate);
}

void SlotNetworkManager() // 69
{
    if (!PlayerLoopIsInPlayMode())
        return;
    if (GameManager* m = GetGameManager(kNetworkManager))
        m->NetworkUpdate();
}

void SlotMasterServerInterface() // 70
{
    if (!PlayerLoopIsInPlayMode())
        return;
    if (GameManager* m = GetGameManager(kMasterServerInterface))
        m->NetworkUpdate();
}

void SlotLateBehaviourUpdate() // 74
{
    if (LateBehaviourManager* m = GetLateBehaviourManagerPtr())
        m->Update();
}

void SlotBeforeRenderHooks() // 75
{
    // The call order is not the table's order: entries 122, 126, 124 and then 125.
    CallHook(Table().beforeRenderA);
    CallHook(Table().beforeRenderC);
    CallHook(Table().beforeRenderB);
    CallHook(Table().managedBeforeRender);
}

void SlotCameraHooks() // 77
{
    // No particular camera is being rendered here, so a function installed as this hook must
    // accept null. CameraRenderHooks calls the same hook with a camera.
    if (Table().cameraRenderBegin)
        Table().cameraRenderBegin(nullptr);
    CallHook(Table().cameraRenderEnd);
}

void SlotSendMessageQueue() // 89
{
    // The queue is drained after the update and late update slots and before slot 94 draws, so
    // messages queued by those scripts take effect in the same frame's picture.
    DrainSendMessageQueue(GetSendMessageQueue());
}

void SlotCanvasHooks() // 93
{
    CallHook(Table().canvasBeforeEndOfUpdate);
    CallHook(Table().canvasEndOfUpdate);
}

void SlotRender() // 94
{
    // False leaves the present to slot 98, or to slot 16 of the next frame.
    if (PlayerLoopIsRenderingEnabled() && !IsBatchmode())
        PlayerRender(false);
}

// In batch mode nothing was drawn: the cameras' own requests go unused.
void SlotClearCameraDrawRequests() // 95
{
    if (PlayerLoopIsRenderingEnabled() && IsBatchmode())
        CallHook(GetPlayerRenderServices().clearCameraIntermediateRenderers);
}

void SlotEndOfFrameDelayedCalls() // 96
{
    if (!PlayerLoopIsRenderingEnabled())
        return;
    // These calls come after the drawing in slot 94 and before the present in slot 98, and are
    // skipped along with the hook when rendering is off.
    UpdateDelayedCalls(kEndOfFrame);
    CallHook(Table().endOfFrame);
}

void SlotPresent() // 98
{
    if (!PlayerLoopIsRenderingEnabled() || IsBatchmode())
        return;
    bool atFrameEnd = false;
    const PlayerRenderServices& gfx = GetPlayerRenderServices();
    // The result can be ignored: if the query is not installed, atFrameEnd keeps its false and
    // mode 0 is used below.
    QueryPresentsAtFrameEnd(atFrameEnd);
    // An open device frame is closed before the present. PlayerRender opened it and, called with
    // false, left it open.
    if (gfx.endFrame && gfx.isInsideFrame && gfx.isInsideFrame())
        gfx.endFrame();
    PresentFrameIfNeeded(atFrameEnd ? 1 : 0);
}

// Requests for all cameras last one frame, drawn or not.
void SlotClearGlobalDrawRequests() // 99
{
    CallHook(GetPlayerRenderServices().clearGlobalIntermediateRenderers);
}

// Slot 100 is in none of PlayerLoop's order lists; it runs from here, and so just in frames with
// rendering enabled.
void SlotRenderSlot100() // 111
{
    if (PlayerLoopIsRenderingEnabled())
        CallHook(Table().slots[100]);
}

void SlotApplyScreenChange() // 101
{
    ScreenManagerIPhone& screen = GetScreenManager();
    if (screen.ApplyRequestedResolution())
    {
        // Slot 16 of the next frame then skips the picture drawn before the change, and the second
        // flag lets the next slot 98 present even with mode 0.
        SetFrameAwaitingPresent(false);
        SetPresentAfterScreenChange(true);
    }
}

// The input reset flag as slot 54 saw it.
bool s_InputResetFlagSampled = false;

void SlotSampleInputResetFlag() // 54
{
    const InputManager* input = GetInputManagerPtr();
    // A missing input manager counts as "flag not set".
    s_InputResetFlagSampled = input != nullptr && input->GetInputResetFlag();
}

// Reacts to a flag that went from clear to set between slot 54 and here, a span that holds the
// update and late update slots. A flag already set at slot 54 causes no reset.
void SlotResetInputIfFlagRose() // 105
{
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr && input->GetInputResetFlag() && !s_InputResetFlagSampled)
        input->ResetInputAxes();
}

void SlotClearFrameInput() // 102
{
    if (InputManager* input = GetInputManagerPtr())
        input->ClearFrameInput();
}

void SlotClearGUIEvents() // 103
{
    if (GUIEventQueue* queue = GetGUIEventQueue())
        queue->Clear();
}

void SlotMemoryFrameEnd() // 108
{
    MemoryManager::OnFrameEnd(false);
    RunEndOfFrameCallbacks();
}

// The frame-end half of the pair described at slot 17; it runs last in the frame, after the
// present.
void SlotResetFrameStatsLate() // 110
{
    bool atFrameEnd = false;
    if (QueryPresentsAtFrameEnd(atFrameEnd) && atFrameEnd && GetPlayerRenderServices().resetFrameStats)
        GetPlayerRenderServices().resetFrameStats();
}

struct SlotFill
{
    int slot;
    PlayerLoopSlotFunction function;
};

// Pairs a slot index with its function. An index must stay below kPlayerLoopSlotCount, as
// registration writes to the table without a range check. The same list drives the clearing, so a
// new entry needs no second edit.
const SlotFill kPlayerSlots[] = {
    { 0, &SlotTimeUpdate },
    { 1, &SlotAsyncResourceUpload },
    { 8, &SlotNothing },
    { 12, &SlotMainThreadCompletions },
    { 13, &SlotMouseInsideScreen },
    { 15, &SlotNothing },
    { 16, &SlotPresentPreviousFrame },
    { 17, &SlotResetFrameStatsEarly },
    { 20, &SlotPreloading },
    { 21, &SlotRendererVisibility },
    { 22, &SlotTemporaryRenderTextures },
    { 25, &SlotProcessInput },
    { 28, &SlotEarlyDelayedCalls },
    { 30, &SlotPlatformUpdate },
    { 38, &SlotNothing },
    { 41, &SlotFixedBehaviourUpdate },
    { 48, &SlotFixedDelayedCalls },
    { 54, &SlotSampleInputResetFlag },
    { 61, &SlotBehaviourUpdate },
    { 63, &SlotDelayedCallsAfterUpdate },
    { 69, &SlotNetworkManager },
    { 70, &SlotMasterServerInterface },
    { 74, &SlotLateBehaviourUpdate },
    { 75, &SlotBeforeRenderHooks },
    { 77, &SlotCameraHooks },
    { 81, &SlotDelayedCallsAfterUpdate },
    { 86, &SlotPrepareRenderFrame },
    { 89, &SlotSendMessageQueue },
    { 93, &SlotCanvasHooks },
    { 94, &SlotRender },
    { 95, &SlotClearCameraDrawRequests },
    { 96, &SlotEndOfFrameDelayedCalls },
    { 98, &SlotPresent },
    { 99, &SlotClearGlobalDrawRequests },
    { 101, &SlotApplyScreenChange },
    { 102, &SlotClearFrameInput },
    { 103, &SlotClearGUIEvents },
    { 105, &SlotResetInputIfFlagRose },
    { 108, &SlotMemoryFrameEnd },
    { 110, &SlotResetFrameStatsLate },
    { 111, &SlotRenderSlot100 },
    { 114, &SlotCachingMainThreadWork },
};
}

void RegisterPlayerLoopCallbacks()
{
    for (const SlotFill& fill : kPlayerSlots)
        Table().slots[fill.slot] = fill.function;
}

void UnregisterPlayerLoopCallbacks()
{
    // Clears a slot just when it still holds the function put there. If another module has since
    // replaced slot 61, for example, that module's function stays.
    for (const SlotFill& fill : kPlayerSlots)
        if (Table().slots[fill.slot] == fill.function)
            Table().slots[fill.slot] = nullptr;
}
