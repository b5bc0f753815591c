#pragma once
// Root motion of one clip over one evaluation step: from the clip's values
// sampled at the previous and the current time, how far its root moved and
// turned (through loops, mirroring, its root-motion import options and loop
// blending), the body offset that stays in the pose and the feet for foot
// stabilisation; and for humanoid clips the human pose at the current time.

#include <cstdint>

#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/RootMotion.h"

namespace kinetra
{
// What the clip playable passes for one step; times are normalized.
struct ClipSampleInput
{
    float time = 0;
    float previousTime = 0;
    float speed = 1;
    bool mirror = false;
    float cycleOffset = 0;
    // With a looping clip the current motion transform includes the clip's
    // whole completed cycles.
    bool samplingHint = false;
    // The motion transforms relative to the clip's start.
    bool relativeToStart = false;
};

// The sampled values of one clip, one float per curve, addressed through
// the clip's index array.
struct ClipValues
{
    const float* values = nullptr;
    uint32_t count = 0;
};

// Clip seconds of a time; writes the loop-normalized time and the whole cycles.
float MapClipTime(bool loop, float& outNormalized, float& outCycles, bool timeNegative, float t, float startTime, float stopTime,
                  float cycleOffset, float speed);
xform ClipMotionX(const ClipMuscleConstant& clip, const ClipValues& values, int group);
xform ClipStartMotionX(const ClipMuscleConstant& clip, int group);
xform ClipStopMotionX(const ClipMuscleConstant& clip, int group);
xform XformPower(const xform& x, int n);
xform LoopMotionX(const xform& x, const xform& startX, const xform& stopX, int cycles, float speed);
void ApplyMotionOffset(xform& x, const float3& offsetT, const float4& offsetQ, const xform& refX, bool bakeOrientation, bool bakeY, bool bakeXZ);
void EvaluateClipRootMotion(const ClipMuscleConstant& clip, const ClipSampleInput& input, const ClipValues& previous, const ClipValues& current,
                            RootMotionRecord& record, bool human);
// The human pose at the current time, its root the record's body offset and
// its goals relative to the motion transform.
void EvaluateClipHumanPose(const ClipMuscleConstant& clip, const ClipSampleInput& input, const ClipValues& values, const RootMotionRecord& record,
                           HumanPose& pose);
} // namespace kinetra
