#pragma once
// Builds a clip's muscle clip from curves on the animator's channels: the
// sampled curve data, the channel index array, each value's start and stop
// (which root motion measures its loops and offsets by), the body and foot
// transforms at the start and stop and the pose change over the clip.

#include <string>
#include <utility>
#include <vector>

class AnimationClip;
struct TypeRecord;

struct MuscleClipCurveDescription
{
    // One of the 200 animator channel names ("RootT.y", "Spine Front-Back").
    std::string channel;
    // (time, value) keys, interpolated linearly; one key holds its value.
    std::vector<std::pair<float, float>> keys;
    // Or, with `channel` empty, a float on a component below the animator:
    // the transform path, the component's class and the attribute (a field
    // path such as "m_Enabled" or a custom one such as "material._Color.r").
    // On a Transform the attribute is one component of "m_LocalPosition",
    // "m_LocalRotation", "m_LocalEuler" or "m_LocalScale" ("m_LocalScale.x");
    // the components of one vector become one binding the animator samples
    // whole, so each vector needs all of them.
    std::string path;
    const TypeRecord* type = nullptr;
    std::string attribute;
};

struct MuscleClipDescription
{
    float startTime = 0;
    float stopTime = 1;
    float sampleRate = 30;
    bool loopTime = false;
    bool loopBlend = false;
    bool loopBlendOrientation = false;
    bool loopBlendPositionY = false;
    bool loopBlendPositionXZ = false;
    bool keepOriginalOrientation = false;
    bool keepOriginalPositionY = true;
    bool keepOriginalPositionXZ = false;
    bool heightFromFeet = false;
    bool mirror = false;
    float level = 0;
    float cycleOffset = 0;
    float orientationOffsetY = 0;
    std::vector<MuscleClipCurveDescription> curves;
};

// Replaces the clip's muscle clip and its curve bindings. False with the
// reason in `error` for an unknown or repeated channel, a component curve
// without class or attribute, a transform vector missing a component or
// turned by both a quaternion and Euler angles, a curve without
// keys, keys out of order or a bad time range or sample rate.
bool BuildMuscleClip(const MuscleClipDescription& description, AnimationClip& clip, std::string& error);
