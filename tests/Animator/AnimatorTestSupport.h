#pragma once
// The object model with the animation classes and a virtual clock, and
// small controller fixtures built from descriptions.

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerBuilder.h"
#include "Runtime/Containers/DynamicArray.h"
#include "tests/Support/LogCapture.h"

#include <functional>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MessageIdentifiers.h"

#include "Runtime/Animation/BlobAllocator.h"

class TimeManager;

// Counts the blocks it hands out and gets back, and records the alignment
// asked for each, so that make and free pairs can be checked.
class CountingAllocator : public orvane::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = m_Heap.Allocate(size, alignment);
        if (p)
        {
            ++live;
            alignments.push_back(alignment);
        }
        return p;
    }
    void Deallocate(void* p) override
    {
        if (p)
            --live;
        m_Heap.Deallocate(p);
    }
    int live = 0;
    std::vector<size_t> alignments;

private:
    orvane::memory::OrvaneAllocator m_Heap{kMemAnimation};
};

// A component that hears "OnAnimatorIK" with its layer, as a script would.
class IKProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(IKProbe, Velmo::Component)
public:
    IKProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    static std::function<void(IKProbe&, int layer)> onAnimatorIK;
};

// A component that hears "OnAnimatorMove" as a script would, when
// `onAnimatorMove` is set.
class MoveProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(MoveProbe, Velmo::Component)
public:
    MoveProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    static std::function<void(MoveProbe&)> onAnimatorMove;
};

// A component that moves itself from the animator's root motion, as a
// rigid body does: it hears "OnAnimatorMoveBuiltin" and marks it handled
// while `onMoveBuiltin` is set.
class BodyProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(BodyProbe, Velmo::Component)
public:
    BodyProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    static std::function<void(BodyProbe&, const BuiltinRootMotionData&)> onMoveBuiltin;
};

class AnimatorTest : public ::testing::Test
{
protected:
    static constexpr float kFrameTime = 0.1f;
    void SetUp() override;
    void TearDown() override;

    // A clip with a muscle clip of the given length.
    AnimationClip* NewClip(const char* name, float length, bool loop = true);
    // A controller built from the description, playing the clips.
    AnimatorController* NewController(const AnimatorControllerDescription& description, std::initializer_list<AnimationClip*> clips = {});

    TimeManager* m_Time = nullptr;
};

// One layer, one state machine "Base": "Idle" (clip 0) and "Walk" (clip 1),
// Idle -> Walk on trigger "Go", Walk -> Idle on bool "Stop".
AnimatorControllerDescription TwoStatesAndATrigger();
AnimatorMotionDescription ClipMotion(int clip);
// Gives the description a second layer, state machine "Upper", whose one
// state `state` plays clip `clip`.
void AddUpperLayer(AnimatorControllerDescription& d, const char* state, int clip);
// TwoStatesAndATrigger with a third state "Run" (clip 2): Idle -> Walk on
// "Go" over a whole Idle loop, interruptible from its source, and Idle -> Run
// on "Stop" over `runDuration` of Idle, listed before or after it.
AnimatorControllerDescription InterruptibleWalk(bool runFirst, float runDuration);

dynamic_array<UInt8> WriteBinary(Object& object);
void ReadBinary(Object& object, const dynamic_array<UInt8>& bytes);
