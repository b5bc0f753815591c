#pragma once
// The motion record: the root motion one clip, or a weighted mix of clips,
// produced over one evaluation step (step time, velocities, the motion
// transforms, the body offset left in the pose, and the feet for foot
// stabilisation), with the masked copy, mix and blend the playables use and
// the conversions between velocities and steps.

#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/ControllerConstant.h"

namespace kinetra
{
struct RootMotionRecord
{
    float deltaTime = 0;
    float4 velocity{0, 0, 0, 0};
    float4 angularVelocity{0, 0, 0, 0};
    xform bodyX;
    xform motionX;
    xform motionStartX;
    xform motionStopX;
    xform leftFootX;
    xform rightFootX;
    xform leftFootDeltaX;
    xform rightFootDeltaX;
    float leftFootSpeed = 0;
    float leftFootAngularSpeed = 0;
    float rightFootSpeed = 0;
    float rightFootAngularSpeed = 0;
    float gravityWeight = 0;
    float horizontalMotionWeight = 0;
    xform targetX;
};

void RootMotionRecordInit(RootMotionRecord& record);
void RootMotionRecordResetStep(RootMotionRecord& record);
// `root`: the caller has root motion; `human`: it is humanoid. Mask bit 0
// selects the root part, bits 56 and 57 the feet.
void RootMotionRecordCopy(RootMotionRecord& dst, const RootMotionRecord& src, bool root, bool human, const HumanPoseMask& mask);
void RootMotionRecordZero(RootMotionRecord& record);
void RootMotionRecordAccumulate(RootMotionRecord& acc, const RootMotionRecord& src, bool root, bool human, const HumanPoseMask& mask, float weight);
void RootMotionRecordFinishAccumulate(RootMotionRecord& acc, bool root, bool human, const HumanPoseMask& mask, float totalWeight);
void RootMotionRecordBlend(RootMotionRecord& dst, const RootMotionRecord& src, bool root, bool human, const HumanPoseMask& mask, float weight);

float4 MotionStepTranslation(const RootMotionRecord& record);
float4 MotionStepRotation(const RootMotionRecord& record);
xform MotionStepX(const RootMotionRecord& record);
void SetMotionVelocity(RootMotionRecord& record, const float3& translation);
void SetMotionAngularVelocity(RootMotionRecord& record, const float4& rotation);
void SetMotionVelocities(RootMotionRecord& record, const xform& step);
} // namespace kinetra
