/*
 * Drives the time manager frame by frame on a virtual clock, so the results can be worked out by
 * hand. A frame is one Update followed by StepFixedTime until it returns false; while a fixed step
 * is open, the general readers report the fixed clock, and afterwards the frame clock again. The
 * first update after a start does not advance and the second takes a nominal 0.02, so most tests
 * run these two before measuring. The remaining tests cover limits, storage and the clock lent to
 * delayed calls.
 */
#include "MiscFixture.h"

#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
class TimeManagerTest : public MiscTest
{
protected:
    // A manager on a virtual clock advancing `step` per frame; its first two
    // frames (no advance, then the nominal 0.02) are already run.
    TimeManager* Started(double step, float timeScale = 1.0f)
    {
        // Reset before the manager is created, so that a test calling this in a loop starts each
        // case from the same clock.
        ResetStartupClock();
        SetVirtualClockStep(step);
        TimeManager* t = MakeTimeManager();
        t->SetTimeScale(timeScale);
        t->Update();
        t->Update();
        return t;
    }

    static int RunFixedSteps(TimeManager& t)
    {
        int n = 0;
        // The call that returns false is needed too: it closes the last step and puts the readers
        // back on the frame clock.
        while (t.StepFixedTime())
            ++n;
        return n;
    }
};
}

TEST_F(TimeManagerTest, FirstFramesAfterReset)
{
    SetVirtualClockStep(0.5);
    TimeManager* t = MakeTimeManager();
    t->Update();
    EXPECT_EQ(1, t->GetFrameCount());
    EXPECT_EQ(0.0, t->GetCurTime());
    EXPECT_FLOAT_EQ(0.02f, t->GetDeltaTime());
    EXPECT_FLOAT_EQ(0.5f, t->GetFrameClock().unscaledDeltaTime); // measured even without an advance
    // One step at time 0 is due from the start, although the frame has not advanced.
    ASSERT_TRUE(t->StepFixedTime());
    EXPECT_EQ(0.0, t->GetFixedClock().time);
    EXPECT_TRUE(t->IsInsideFixedStep());
    EXPECT_FALSE(t->StepFixedTime());
    EXPECT_FALSE(t->IsInsideFixedStep());

    // The second frame takes the nominal step, whatever the wall clock did.
    t->Update();
    EXPECT_FLOAT_EQ(0.02f, static_cast<float>(t->GetCurTime()));
    EXPECT_FLOAT_EQ(0.02f, t->GetSmoothDeltaTime()); // smoothing restarted: a = 1
    EXPECT_TRUE(t->IsFixedStepDue());
}

TEST_F(TimeManagerTest, FrameStepIsClampedScaledAndRaised)
{
    struct Case
    {
        double wallStep;
        float timeScale;
        double expectedAdvance;
        int fixedSteps; // with the default 0.02 fixed step
    };
    const Case cases[] = {
        { 2.0, 1.0f, 0.33333334f, 16 },          // a hitch adds the maximum
        { 2.0, 0.5f, 0.33333334f * 0.5f, 8 },     // ... times the scale
        { 0.000001, 1.0f, 0.00001f, 0 },          // too quick: the minimum step
        { 0.045, 2.0f, 0.045f * 2.0f, 4 },        // the float gap, scaled
        { 0.05, 0.0f, 0.0, 0 },                   // a stopped clock
    };
    // In the first case the time goes from 0.02 to about 0.353. The fixed clock already stands at
    // 0.02, so the steps from 0.04 to 0.34 are due, which makes 16.
    for (const Case& c : cases)
    {
        TimeManager* t = Started(c.wallStep, c.timeScale);
        // Steps still due from the starting frames would otherwise be counted with those of the
        // measured one.
        RunFixedSteps(*t); // the pending first step and the nominal frame's
        const double before = t->GetFrameClock().time;
        const double fixedUnscaled = t->GetFixedClock().unscaledTime;
        t->Update();
        EXPECT_NEAR(c.expectedAdvance, t->GetFrameClock().time - before, 1e-7) << c.wallStep << " x" << c.timeScale;
        EXPECT_FLOAT_EQ(static_cast<float>(c.wallStep), t->GetUnscaledDeltaTime());
        EXPECT_EQ(c.fixedSteps, RunFixedSteps(*t)) << c.wallStep << " x" << c.timeScale;
        if (c.timeScale == 0.0f)
        {
            // With a delta of 0 the inverse is reported as 1 instead of a division by zero, and
            // the fixed clock's unscaled time stands still as well.
            EXPECT_EQ(0.0f, t->GetDeltaTime());
            EXPECT_EQ(1.0f, t->GetInverseDeltaTime());
            EXPECT_EQ(fixedUnscaled, t->GetFixedClock().unscaledTime);
        }
        DestroyObject(t);
    }
}

TEST_F(TimeManagerTest, UnitScaleFollowsTheClockExactlyAndSmoothingConverges)
{
    TimeManager* t = Started(0.25);
    // Each weight is 0.2 plus 0.8 times the one before. The share a of the newest frame is thus 1,
    // then 0.2 / 0.36 = 0.556, then 0.2 / 0.488 = 0.41, so the first full frame replaces the
    // nominal 0.02 outright.
    const float weights[] = { 0.2f, 0.36f, 0.488f };
    float smooth = t->GetSmoothDeltaTime(); // 0.02 after the nominal frame
    for (int frame = 0; frame < 3; ++frame)
    {
        // After the first pass the clock reads 0.75 and the frame time is 0.75 - 0.5 + 0.02 =
        // 0.27: both starting frames' 0.25 come off and the nominal step is put back.
        t->Update();
        // Frame time = realtime since reset minus the 0.25 the first frame skipped, plus 0.02.
        EXPECT_DOUBLE_EQ(GetTimeSinceStartup() - 0.5 + 0.02f, t->GetCurTime()); // 0.02f: the nominal step is a float product
        const float a = 0.2f / weights[frame];
        smooth = t->GetDeltaTime() * a + smooth * (1.0f - a);
        EXPECT_FLOAT_EQ(smooth, t->GetSmoothDeltaTime());
    }
    // After a pause change the next frame reports 0.02, not the 0.25 by which the clock moved.
    t->OnPauseChanged();
    t->Update();
    EXPECT_FLOAT_EQ(0.02f, t->GetDeltaTime());
}

TEST_F(TimeManagerTest, VirtualClockRepeatsExactly)
{
    auto run = []() {
        std::vector<double> times;
        ResetStartupClock();
        SetVirtualClockStep(1.0 / 60.0);
        TimeManager* t = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kTimeManager, t);
        t->SetTimeScale(0.75f);
        // At scale 0.75 a frame adds 0.0125, less than the 0.02 fixed step, so the run mixes
        // frames with and without a step. The 1000 added below marks the values read inside a
        // step.
        for (int frame = 0; frame < 120; ++frame)
        {
            t->Update();
            times.push_back(t->GetCurTime());
            while (t->StepFixedTime())
                times.push_back(t->GetCurTime() + 1000.0);
            times.push_back(t->GetSmoothDeltaTime());
        }
        DestroyObject(t);
        return times;
    };
    const std::vector<double> first = run();
    const std::vector<double> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Compares the bytes, so even a difference in the last bit fails; the size check above keeps
    // the read within both vectors.
    EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size() * sizeof(double)));
}

TEST_F(TimeManagerTest, FixedStepReadersAndLevelLoad)
{
    TimeManager* t = Started(0.05);
    RunFixedSteps(*t);
    t->Update();
    // The frame is now at 0.07 and this step at 0.04, so the two clocks differ and the readers
    // show which one they use.
    ASSERT_TRUE(t->StepFixedTime());
    EXPECT_EQ(t->GetFixedClock().time, t->GetCurTime());
    EXPECT_FLOAT_EQ(0.02f, t->GetDeltaTime());
    RunFixedSteps(*t);
    EXPECT_EQ(t->GetFrameClock().time, t->GetCurTime());

    t->OnLevelLoaded();
    EXPECT_EQ(0.0, t->GetTimeSinceLevelLoad());
    t->Update(); // does not advance
    EXPECT_EQ(0.0, t->GetTimeSinceLevelLoad());
    t->Update(); // nominal
    EXPECT_NEAR(0.02, t->GetTimeSinceLevelLoad(), 1e-7);
}

TEST_F(TimeManagerTest, FixedDeltaTimeIsClamped)
{
    TimeManager* t = MakeTimeManager();
    t->SetFixedDeltaTime(0.0f);
    EXPECT_FLOAT_EQ(0.0001f, t->GetFixedDeltaTime());
    EXPECT_FLOAT_EQ(0.33333334f, t->GetMaximumDeltaTime());
    t->SetFixedDeltaTime(50.0f);
    EXPECT_FLOAT_EQ(10.0f, t->GetFixedDeltaTime());
    EXPECT_FLOAT_EQ(0.1f, t->GetFixedClock().inverseDeltaTime);
    // The maximum frame step is raised along with the fixed step, so that a frame can still hold
    // one. The particle maximum stays at 0.03 until CheckConsistency lifts it.
    EXPECT_FLOAT_EQ(10.0f, t->GetMaximumDeltaTime());
    EXPECT_FLOAT_EQ(0.03f, t->GetMaximumParticleDeltaTime());
    t->CheckConsistency();
    EXPECT_FLOAT_EQ(10.0f, t->GetMaximumParticleDeltaTime());
}

TEST_F(TimeManagerTest, SettingsRoundTripThroughTheStream)
{
    TimeManager* source = MakeTimeManager();
    source->SetFixedDeltaTime(0.01f);
    source->SetTimeScale(0.5f);
    source->SetMaximumParticleDeltaTime(0.04f);
    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*source, data, kNoTransferInstructionFlags));
    // Four floats of 4 bytes each; the type tree below must name the same four in this order.
    EXPECT_EQ(16u, data.size());

    TypeTree tree(kMemTempAlloc);
    GenerateObjectTypeTree(*source, tree, kNoTransferInstructionFlags);
    const char* names[] = { "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep" };
    TypeTreeIterator field = tree.Root().Children();
    for (const char* name : names)
    {
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(name, field.Name());
        EXPECT_STREQ("float", field.Type());
        field = field.Next();
    }

    TimeManager* copy = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));
    copy->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FLOAT_EQ(0.01f, copy->GetFixedDeltaTime());
    // The inverse is not among the four stored fields, so the load has to derive it: 1 / 0.01 =
    // 100.
    EXPECT_FLOAT_EQ(100.0f, copy->GetFixedClock().inverseDeltaTime);
    EXPECT_FLOAT_EQ(0.5f, copy->GetTimeScale());
    EXPECT_FLOAT_EQ(0.04f, copy->GetMaximumParticleDeltaTime());
    copy->Reset();
    EXPECT_FLOAT_EQ(0.02f, copy->GetFixedDeltaTime());
    EXPECT_FLOAT_EQ(1.0f, copy->GetTimeScale());
}

#include "Runtime/GameCode/DelayedCallManager.h"

TEST_F(TimeManagerTest, DelayedCallsReadTheTimeManagersClocks)
{
    TimeManager* t = Started(0.05);
    ASSERT_NE(nullptr, GetDelayedCallClock());
    EXPECT_EQ(2, GetDelayedCallClock()->GetFrameCount());
    EXPECT_EQ(t->GetFrameClock().time, GetDelayedCallClock()->GetFrameTime());
    // This opens the pending step at time 0 while the frame time is 0.02, so the check below can
    // tell the fixed clock from the frame clock.
    ASSERT_TRUE(t->StepFixedTime());
    EXPECT_EQ(t->GetFixedClock().time, GetDelayedCallClock()->GetCurTime());
    DestroyObject(t);
    EXPECT_EQ(nullptr, GetDelayedCallClock());
}

TEST_F(TimeManagerTest, StoredFixedStepOutOfRangeIsClampedOnLoad)
{
    // Too small and negative values go to the lower bound, too large ones to the upper. NaN fails
    // every ordered comparison, so it needs a defined result of its own kind: the lower bound.
    const float stored[] = { 0.0f, -1.0f, 1000.0f, std::numeric_limits<float>::quiet_NaN() };
    const float expected[] = { 0.0001f, 0.0001f, 10.0f, 0.0001f };
    for (int i = 0; i < 4; ++i)
    {
        TimeManager* source = MakeTimeManager();
        dynamic_array<UInt8> data(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToMemory(*source, data, kNoTransferInstructionFlags));
        std::memcpy(data.data(), &stored[i], sizeof(float)); // "Fixed Timestep" comes first
        ASSERT_TRUE(ReadObjectFromMemory(*source, data, kNoTransferInstructionFlags));
        source->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(expected[i], source->GetFixedDeltaTime()) << stored[i];
        EXPECT_TRUE(LogContains("stored fixed timestep")) << stored[i];
        DestroyObject(source);
    }
}
