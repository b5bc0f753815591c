/*
 * Runs whole frames and compares what happened with an expected list. One group of tests fills the
 * slots with functions that record their own number, so the order of a frame, the repeats of the
 * fixed phase and the refusal of nested calls show up in one vector. The others register the
 * player's real callbacks and watch their effect on a recorded render device, the caching manager,
 * and the time and input managers. Slots, actions and device state are global or static, so a test
 * sets them before it runs a frame.
 */
#include "MiscFixture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Player/PlayerLoopSlots.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Utilities/Argv.h"
#include "tests/Support/LogCapture.h"

namespace
{
std::vector<int> s_Calls;
void (*s_SlotAction[kPlayerLoopSlotCount])() = {};

template<int N>
void Record()
{
    // Recorded before the action runs, so slots called from within the action would appear after
    // this one.
    s_Calls.push_back(N);
    if (s_SlotAction[N])
        s_SlotAction[N]();
}

template<int... N>
void FillAll(std::integer_sequence<int, N...>)
{
    // The pack makes one distinct function per slot number, which is how a callback without
    // parameters knows its slot.
    PlayerLoopSlotFunction functions[] = { &Record<N>... };
    for (int i = 0; i < kPlayerLoopSlotCount; ++i)
        GetPlayerLoopCallbacks().slots[i] = functions[i];
}

void Range(std::vector<int>& out, int first, int last)
{
    for (int i = first; i <= last; ++i)
        out.push_back(i);
}

// The frame order with the fixed phase run `fixedSteps` times.
std::vector<int> ExpectedOrder(int fixedSteps)
{
    // Slots 7 and 100 are in no part of this list, so a frame that ran either would fail the
    // comparison.
    std::vector<int> o = { 0, 1, 3, 2, 4, 5, 6 };
    Range(o, 8, 27);
    o.push_back(36);
    Range(o, 28, 35);
    o.push_back(37);
    // With two steps the list reads 37, then 38, 51, 39 to 50 twice over, then 52; with none it
    // goes from 37 straight to 52.
    for (int s = 0; s < fixedSteps; ++s)
    {
        o.push_back(38);
        o.push_back(51);
        Range(o, 39, 50);
    }
    const std::vector<int> tail = { 52, 53, 54, 55, 60, 56, 57, 58, 59, 61, 63, 62 };
    o.insert(o.end(), tail.begin(), tail.end());
    Range(o, 64, 75);
    o.insert(o.end(), { 80, 81, 112 });
    Range(o, 76, 78);
    Range(o, 82, 91);
    o.insert(o.end(), { 79, 92, 93, 113 });
    Range(o, 94, 99);
    o.insert(o.end(), { 111, 101, 102, 114 });
    Range(o, 103, 110);
    return o;
}

void UpdateTime()
{
    if (TimeManager* t = GetTimeManagerPtr())
        t->Update();
}

class PlayerLoopTest : public MiscTest
{
protected:
    void SetUp() override
    {
        MiscTest::SetUp();
        s_Calls.clear();
        // The array is static and outlives a test, so actions left by an earlier one are dropped
        // here.
        for (auto& a : s_SlotAction)
            a = nullptr;
        FillAll(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    }
};
}

TEST_F(PlayerLoopTest, WithoutTimeManagerEverySlotRunsOnceInOrderAndTheFixedPhaseNever)
{
    PlayerLoop();
    EXPECT_EQ(ExpectedOrder(0), s_Calls);
}

TEST_F(PlayerLoopTest, FixedPhaseRunsAsOftenAsTheTimeManagerSays)
{
    struct Case
    {
        double frameStep;
        int steps[3]; // per frame
    };
    // Frame 1 does not advance (one pending first step), frame 2 advances by
    // the nominal 0.02, frame 3 by the virtual step.
    const Case cases[] = { { 0.005, { 1, 1, 0 } }, { 0.065, { 1, 1, 3 } }, { 0.02, { 1, 1, 1 } } };
    // In the second case frame 3 moves the time from 0.02 to 0.085, which makes the steps at 0.04,
    // 0.06 and 0.08 due: three. In the first it only gets to 0.025, short of 0.04, so none runs.
    for (const Case& c : cases)
    {
        ResetStartupClock();
        SetVirtualClockStep(c.frameStep);
        TimeManager* time = MakeTimeManager();
        // Slot 0 comes before the fixed phase, so the time is already updated when the due steps
        // are counted.
        s_SlotAction[0] = &UpdateTime;
        for (int frame = 0; frame < 3; ++frame)
        {
            s_Calls.clear();
            PlayerLoop();
            EXPECT_EQ(ExpectedOrder(c.steps[frame]), s_Calls) << "step " << c.frameStep << " frame " << frame;
            EXPECT_FALSE(time->IsInsideFixedStep());
        }
        DestroyObject(time);
    }
}

TEST_F(PlayerLoopTest, NestedCallIsRefusedAndTheOuterFrameCompletes)
{
    // Slot 61 lies in the middle of the frame. A nested loop that ran would add its numbers to the
    // record, so the comparison below also proves the refusal.
    s_SlotAction[61] = []() { PlayerLoop(); };
    PlayerLoop();
    EXPECT_EQ(1, CountLogs("the PlayerLoop internal function has been called recursively"));
    EXPECT_EQ(ExpectedOrder(0), s_Calls);
    s_Calls.clear();
    s_SlotAction[61] = nullptr;
    PlayerLoop(); // the guard was released
    EXPECT_EQ(ExpectedOrder(0), s_Calls);
}

TEST_F(PlayerLoopTest, EmptySlotsAreSkipped)
{
    GetPlayerLoopCallbacks().slots[0] = nullptr;
    GetPlayerLoopCallbacks().slots[52] = nullptr;
    GetPlayerLoopCallbacks().slots[114] = nullptr;
    PlayerLoop();
    std::vector<int> expected = ExpectedOrder(0);
    for (int removed : { 0, 52, 114 })
        expected.erase(std::find(expected.begin(), expected.end(), removed));
    EXPECT_EQ(expected, s_Calls);
}

namespace
{
std::vector<std::string> s_Device;
bool s_DeviceValid = true;
bool s_AtFrameEnd = true;
bool s_InFrame = false;

PlayerRenderServices RecordingDevice()
{
    // The callbacks keep their state in the statics above; beginFrame and endFrame switch the flag
    // that isInsideFrame reports, so the answers match the calls made so far. Two displays are
    // reported, yet the expected lists draw display 0 alone.
    PlayerRenderServices d;
    d.isDeviceStateValid = []() { return s_DeviceValid; };
    d.handleInvalidDeviceState = []() { return false; };
    d.presentsAtFrameEnd = []() { return s_AtFrameEnd; };
    d.isInsideFrame = []() { return s_InFrame; };
    d.beginFrame = []() { s_InFrame = true; s_Device.push_back("begin"); };
    d.endFrame = []() { s_InFrame = false; s_Device.push_back("end"); };
    d.presentFrame = []() { s_Device.push_back("present"); };
    d.renderDisplayCameras = [](int display) { s_Device.push_back("cameras" + std::to_string(display)); };
    d.setActiveDisplay = [](int display) { s_Device.push_back("display" + std::to_string(display)); };
    d.getDisplayCount = []() { return 2; };
    d.beginCamerasFrame = []() { s_Device.push_back("cameras-frame"); };
    d.updateRendererVisibility = []() { s_Device.push_back("visibility"); };
    d.prepareRenderFrame = []() { s_Device.push_back("prepare"); };
    return d;
}
}

TEST_F(PlayerLoopTest, PlayerSlotsRenderAndPresentOnlyWhileRenderingIsEnabled)
{
    ResetPlayerLoopState();
    RegisterPlayerLoopCallbacks();
    SetPlayerRenderServices(RecordingDevice());
    struct Case
    {
        bool rendering;
        bool atFrameEnd;
        bool valid;
        std::vector<std::string> expected;
        bool batch = false;
    };
    const Case cases[] = {
        // The frame's preparation runs after the updates, before the drawing.
        { true, true, true, { "cameras-frame", "visibility", "prepare", "begin", "display0", "cameras0", "end", "present" } },
        // A device that presents at the start of the next frame.
        { true, false, true, { "cameras-frame", "present", "visibility", "prepare", "begin", "display0", "cameras0", "end" } },
        { false, true, true, { "cameras-frame", "prepare" } },
        // Device lost: nothing is drawn, the frame-end present still runs.
        { true, true, false, { "cameras-frame", "visibility", "prepare", "present" } },
        // Batch mode: nothing is drawn or presented even with rendering on.
        { true, true, true, { "cameras-frame", "visibility", "prepare" }, true },
    };
    for (const Case& c : cases)
    {
        s_Device.clear();
        s_InFrame = false;
        s_AtFrameEnd = c.atFrameEnd;
        s_DeviceValid = c.valid;
        SetPlayerLoopRenderingEnabled(c.rendering);
        // Marks an earlier frame as not yet shown. The second case presents it near the start,
        // ahead of this frame's drawing.
        SetFrameAwaitingPresent(true);
        SetBatchmode(c.batch);
        PlayerLoop();
        SetBatchmode(false);
        EXPECT_EQ(c.expected, s_Device) << c.rendering << c.atFrameEnd << c.valid;
    }
    // Starts at -1 to stand for a message that was not captured; otherwise it takes the mode of
    // the last match.
    int deviceLostMode = -1;
    for (const CapturedLog& entry : LogCapture::Entries())
        if (entry.message == "Skipped rendering frame because GfxDevice is in invalid state (device lost)")
            deviceLostMode = entry.mode;
    EXPECT_EQ(kLogModeLog, deviceLostMode);
    s_DeviceValid = true;
    UnregisterPlayerLoopCallbacks();
    for (PlayerLoopSlotFunction f : GetPlayerLoopCallbacks().slots)
        EXPECT_EQ(nullptr, f);
}

#include "Runtime/AssetBundleCache/AssetBundleCache.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputManager.h"

// Work the caching manager queued for the main thread runs in the frame
// after it was queued, once; work queued while it runs waits a frame more.
TEST_F(MiscTest, PlayerSlotRunsTheCachingManagersMainThreadWork)
{
    ResetPlayerLoopState();
    RegisterPlayerLoopCallbacks();
    // Static because the work functions capture nothing and receive a single pointer, which
    // already carries the manager.
    static int s_Runs;
    s_Runs = 0;
    CachingManager& caching = GetCachingManager();
    caching.QueueMainThreadWork(
        [](void* user) {
            ++s_Runs;
            // This adds 10 where the outer work adds 1, so the total tells them apart: 1 after the
            // first frame means the inner work waited, 11 after the second that it ran, and 11
            // after the third that nothing ran again.
            static_cast<CachingManager*>(user)->QueueMainThreadWork([](void*) { s_Runs += 10; }, nullptr);
        },
        &caching);
    PlayerLoop();
    EXPECT_EQ(1, s_Runs);
    PlayerLoop();
    EXPECT_EQ(11, s_Runs);
    PlayerLoop();
    EXPECT_EQ(11, s_Runs);
    UnregisterPlayerLoopCallbacks();
}

TEST_F(MiscTest, PlayerSlotsDriveTheTimeAndInputManagers)
{
    ResetPlayerLoopState();
    RegisterPlayerLoopCallbacks();
    SetVirtualClockStep(0.02);
    TimeManager* time = MakeTimeManager();
    InputManager* input = MakeInputManager();

    input->SetKeyState(275, true); // "right"
    GetGUIEventQueue()->Push(InputEventRecord(0));
    // The first frame leaves the time at 0 but still reports a delta of 0.02, so the axis already
    // moves by 3 * 0.02 = 0.06.
    PlayerLoop();
    EXPECT_EQ(1, time->GetFrameCount());
    EXPECT_FLOAT_EQ(0.06f, input->GetAxes()[0].value); // 3 per second over the 0.02 frame
    EXPECT_FALSE(input->GetKeyDown(275));              // the frame's input was cleared
    EXPECT_TRUE(input->GetKey(275));
    EXPECT_EQ(0, GetGUIEventQueue()->Count());

    PlayerLoop();
    EXPECT_EQ(2, time->GetFrameCount());
    EXPECT_FLOAT_EQ(0.12f, input->GetAxes()[0].value);
    UnregisterPlayerLoopCallbacks();
}

namespace
{
void RaiseInputResetFlag()
{
    GetInputManagerPtr()->SetInputResetFlag(true);
}
} // namespace

TEST_F(MiscTest, InputStateIsResetOnlyWhenTheResetFlagRisesDuringTheFrame)
{
    ResetPlayerLoopState();
    RegisterPlayerLoopCallbacks();
    SetVirtualClockStep(0.02);
    MakeTimeManager();
    InputManager* input = MakeInputManager();
    input->SetKeyState(275, true); // "right"
    PlayerLoop();
    ASSERT_FLOAT_EQ(0.06f, input->GetAxes()[0].value);

    // Raised between the sample and the reset step: every axis and key is cleared.
    ASSERT_EQ(nullptr, GetPlayerLoopCallbacks().slots[62]);
    // Slot 62 is empty after registration, so the hook displaces no callback of the player.
    GetPlayerLoopCallbacks().slots[62] = &RaiseInputResetFlag;
    PlayerLoop();
    EXPECT_EQ(0.0f, input->GetAxes()[0].value);
    EXPECT_FALSE(input->GetKey(275));
    GetPlayerLoopCallbacks().slots[62] = nullptr;

    // Already raised when sampled: it did not rise, so nothing is reset.
    input->SetKeyState(275, true);
    // The axis starts again from 0 with the key pressed anew, so 0.06 and a held key can only
    // remain if no reset took place in this frame.
    PlayerLoop();
    EXPECT_TRUE(input->GetInputResetFlag());
    EXPECT_FLOAT_EQ(0.06f, input->GetAxes()[0].value);
    EXPECT_TRUE(input->GetKey(275));
    UnregisterPlayerLoopCallbacks();
}
