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

#include "Runtime/BaseClasses/GameObject.h"

class TimeManager;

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

dynamic_array<UInt8> WriteBinary(Object& object);
void ReadBinary(Object& object, const dynamic_array<UInt8>& bytes);
