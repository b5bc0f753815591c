// The recorder: one-block copies of the avatar and controller state records
// (sizes, no shared storage, round trips), ring and list recording, and
// seeking by time.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/ControllerRecords.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/StateMachine.h"
#include "tests/Support/LogCapture.h"

using namespace kinetra;

namespace
{
// A controller state of two state machines (two and one motion sets), two
// layers and a few parameters, in plain storage.
struct ControllerFixture
{
    float autoWeights[3] = {0.25f, 0.75f, 1};
    StateMachineState machines[2];
    StateMachineState* list[2] = {&machines[0], &machines[1]};
    float layerWeights[2] = {1, 0.3f};
    float floats[2] = {0.5f, -2};
    int32_t ints[1] = {7};
    bool bools[3] = {true, false, true};
    ValueArray values;
    ControllerState view;
    ControllerFixture()
    {
        machines[0].m_MotionSetCount = 2;
        machines[0].m_MotionSetAutoWeightArray = autoWeights;
        machines[0].m_CurrentStateIndex = 1;
        machines[0].m_InTransition = true;
        machines[0].m_TransitionTime = 0.4f;
        machines[1].m_MotionSetCount = 1;
        machines[1].m_MotionSetAutoWeightArray = autoWeights + 2;
        values.m_FloatValues.count = 2;
        values.m_FloatValues.data.Set(floats);
        values.m_IntValues.count = 1;
        values.m_IntValues.data.Set(ints);
        values.m_BoolValues.count = 3;
        values.m_BoolValues.data.Set(bools);
        view = ControllerState{2, list, 2, layerWeights, &values, 2, false};
    }
};

TEST(AvatarPlayback, StateCopiesAreSelfContainedBlocks)
{
    memory::OrvaneAllocator allocator(kMemAnimation);
    AvatarState a;
    a.m_AvatarX.t = float3{1, 2, 3};
    a.m_PivotWeight = 0.2f;
    size_t size = 0;
    void* copy = CopyStateToBlock(a, allocator, size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, 166u);
    // The three transforms at 0, 48 and 96, the pivot weight after the pivot.
    float read = 0;
    memcpy(&read, static_cast<const uint8_t*>(copy) + 8, sizeof read);
    EXPECT_EQ(read, 3.0f);
    memcpy(&read, static_cast<const uint8_t*>(copy) + 160, sizeof read);
    EXPECT_EQ(read, 0.2f);
    for (size_t transform : {size_t(0), size_t(48), size_t(96)})
    {
        memcpy(&read, static_cast<const uint8_t*>(copy) + transform + 16 + 12, sizeof read);
        EXPECT_EQ(read, 1.0f) << "rotation w of the transform at " << transform;
    }
    AvatarState back;
    ASSERT_TRUE(ReadAvatarStateBlock(copy, size, back));
    EXPECT_EQ(back.m_AvatarX.t.z, 3.0f);
    EXPECT_EQ(back.m_PivotWeight, 0.2f);
    EXPECT_FALSE(ReadAvatarStateBlock(copy, 100, back));
    allocator.Deallocate(copy);

    ControllerFixture f;
    size_t first = 0, second = 0;
    void* one = CopyControllerMemory(f.view, allocator, first);
    void* two = CopyControllerMemory(f.view, allocator, second);
    ASSERT_TRUE(one && two);
    ASSERT_EQ(first, second);
    EXPECT_EQ(memcmp(one, two, first), 0);
    // Depth first: the record (45), the pointer list at 48, the first state
    // machine (119) at 64 with its weights at 184, the second at 192 with its
    // weight at 312, the layer weights at 316, the value set (96) at 328 and
    // its floats, ints and bools after it.
    EXPECT_EQ(first, 439u);
    struct Slot
    {
        size_t slot, target;
    };
    for (const Slot s : {Slot{8, 48}, Slot{48, 64}, Slot{64 + 8, 184}, Slot{56, 192}, Slot{192 + 8, 312}, Slot{24, 316}, Slot{32, 328},
                         Slot{328 + 56, 424}, Slot{328 + 72, 432}, Slot{328 + 88, 436}})
    {
        int64_t offset = 0;
        memcpy(&offset, static_cast<const uint8_t*>(one) + s.slot, sizeof offset);
        EXPECT_EQ(offset, static_cast<int64_t>(s.target) - static_cast<int64_t>(s.slot)) << "slot " << s.slot;
    }

    // Changed records come back from the copy; the copy shares nothing.
    f.floats[1] = 9;
    f.autoWeights[1] = 0;
    f.machines[0].m_CurrentStateIndex = 0;
    f.layerWeights[1] = 1;
    ASSERT_TRUE(ReadControllerStateBlock(one, first, f.view));
    EXPECT_EQ(f.floats[1], -2.0f);
    EXPECT_EQ(f.autoWeights[1], 0.75f);
    EXPECT_EQ(f.machines[0].m_CurrentStateIndex, 1u);
    EXPECT_TRUE(f.machines[0].m_InTransition);
    EXPECT_EQ(f.layerWeights[1], 0.3f);

    // A copy of another shape, or a cut one, is refused.
    ControllerFixture other;
    other.machines[0].m_MotionSetCount = 1;
    EXPECT_FALSE(ReadControllerStateBlock(one, first, other.view));
    EXPECT_FALSE(ReadControllerStateBlock(one, first - 1, f.view));

    // Seeking marks every state machine of the copy for a rebuilt graph.
    SetResetPlayableGraph(one, first);
    ASSERT_TRUE(ReadControllerStateBlock(one, first, f.view));
    EXPECT_TRUE(f.machines[0].m_ResetPlayableGraph);
    EXPECT_TRUE(f.machines[1].m_ResetPlayableGraph);
    allocator.Deallocate(one);
    allocator.Deallocate(two);
}

// With no state machines and no layers the copy is the 45-byte record, then
// only the value set (at the next 8-byte boundary) and its arrays; empty
// arrays store offset 0 and add nothing.
TEST(AvatarPlayback, AnEmptyControllerCopiesToItsRecordAndItsValueSet)
{
    memory::OrvaneAllocator allocator(kMemAnimation);
    float floats[1] = {2.5f};
    ValueArray values;
    values.m_FloatValues.count = 1;
    values.m_FloatValues.data.Set(floats);
    ControllerState empty{0, nullptr, 0, nullptr, &values, 0, false};
    size_t size = 0;
    void* copy = CopyControllerMemory(empty, allocator, size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, 48u + 96 + 4);
    const uint8_t* bytes = static_cast<const uint8_t*>(copy);
    auto offsetAt = [&](size_t slot) {
        int64_t offset = 0;
        memcpy(&offset, bytes + slot, sizeof offset);
        return offset;
    };
    EXPECT_EQ(offsetAt(8), 0);        // state machines
    EXPECT_EQ(offsetAt(24), 0);       // layer weights
    EXPECT_EQ(offsetAt(32), 48 - 32); // the value set
    // Inside the value set: positions, quaternions, scales empty; the floats
    // follow it.
    EXPECT_EQ(offsetAt(48 + 8), 0);
    EXPECT_EQ(offsetAt(48 + 56), 144 - (48 + 56));
    float stored = 0;
    memcpy(&stored, bytes + 144, sizeof stored);
    EXPECT_EQ(stored, 2.5f);
    allocator.Deallocate(copy);
}

TEST(AvatarPlayback, RingAndListRecordAndSeekByTime)
{
    AvatarState a;
    ControllerFixture f;
    AvatarPlayback ring(kMemAnimation);
    ring.StartRecording(3);
    for (int i = 0; i < 4; ++i)
        ring.RecordFrame(a, &f.view, 1.0f);
    EXPECT_EQ(ring.GetStartIndex(), 1);
    EXPECT_EQ(ring.GetStopIndex(), 0);
    EXPECT_EQ(ring.GetFrames()[0].time, 3.0f);
    EXPECT_EQ(ring.GetCursorTime(), 3.0f);
    EXPECT_EQ(ring.GetStopTime(), 3.0f);

    AvatarPlayback list(kMemAnimation);
    const RecordedFrame* frame = nullptr;
    EXPECT_EQ(list.SeekFrame(1, frame), 0.0f);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(list.GetCursorTime(), -1.0f);
    list.StartRecording(0);
    for (int i = 0; i < 3; ++i)
        list.RecordFrame(a, i == 1 ? nullptr : &f.view, 1.0f);
    EXPECT_EQ(list.GetFrames().size(), 3u);
    EXPECT_EQ(list.GetStartIndex(), 0);
    const struct { float at, selected; } seeks[] = {{1.5f, 1}, {-1, 0}, {7, 2}, {2, 2}};
    for (const auto& s : seeks)
    {
        EXPECT_EQ(list.SeekFrame(s.at, frame), s.selected) << s.at;
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->time, s.selected);
    }
    list.SeekFrame(1, frame);
    EXPECT_EQ(frame->controllerState, nullptr); // recorded without a controller
    EXPECT_NE(frame->avatarState, nullptr);
}

TEST(AvatarPlayback, RecordingWithoutABufferWarns)
{
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    AvatarPlayback p(kMemAnimation);
    AvatarState a;
    p.RecordFrame(a, nullptr, 1);
    EXPECT_TRUE(p.GetFrames().empty());
    bool warned = false;
    for (const CapturedLog& e : LogCapture::Entries())
        warned = warned || e.message.find("Could not record Animator. Frame allocation has failed.") != std::string::npos;
    EXPECT_TRUE(warned);
    LogCapture::End();
}
} // namespace
