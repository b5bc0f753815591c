#pragma once
// Builds a controller's blob from a description by name: parameters with
// defaults, layers with masks, state machines with states, transitions,
// conditions and selectors, and blend trees whose 2D pair tables and
// neighbour lists are computed here. Names become CRC-32 identifiers and the
// table of names. Used by the data tool and by tests to make controllers.

#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"

class AnimatorController;

struct AnimatorParameterDescription
{
    std::string name;
    int type = 1; // 1 float, 3 int, 4 bool, 9 trigger
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

struct AnimatorConditionDescription
{
    int mode = 1;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorTransitionDescription
{
    std::string name;
    // A state of the same machine by name, or a selector by index.
    std::string destination;
    int destinationSelector = -1;
    std::vector<AnimatorConditionDescription> conditions;
    float duration = 0;
    float offset = 0;
    float exitTime = 0.9f;
    bool hasExitTime = false;
    bool hasFixedDuration = false;
    int interruptionSource = 0;
    bool orderedInterruption = true;
    bool canTransitionToSelf = false;
};

struct AnimatorBlendNodeDescription
{
    int blendType = 0;
    std::string parameter;
    std::string parameterY;
    std::vector<int> children;
    std::vector<float> thresholds;
    std::vector<Vector2f> positions;
    std::vector<std::string> directParameters;
    bool normalizedBlendValues = false;
    // A leaf: the index of its clip in the controller's clip list.
    int clip = -1;
    float duration = 1;
    float cycleOffset = 0;
    bool mirror = false;
};

struct AnimatorMotionDescription
{
    std::vector<AnimatorBlendNodeDescription> nodes;
};

struct AnimatorStateDescription
{
    std::string name;
    std::string tag;
    float speed = 1;
    float cycleOffset = 0;
    bool loop = true;
    bool mirror = false;
    bool ikOnFeet = true;
    bool writeDefaultValues = true;
    std::string speedParameter, mirrorParameter, cycleOffsetParameter, timeParameter;
    // One motion per motion set (index into `motions`, -1 for none).
    std::vector<int> motionSets;
    std::vector<AnimatorMotionDescription> motions;
    std::vector<AnimatorTransitionDescription> transitions;
};

struct AnimatorSelectorTransitionDescription
{
    std::string destination;
    int destinationSelector = -1;
    std::vector<AnimatorConditionDescription> conditions;
};

struct AnimatorSelectorDescription
{
    std::string fullPath;
    bool isEntry = true;
    std::vector<AnimatorSelectorTransitionDescription> transitions;
};

struct AnimatorStateMachineDescription
{
    std::string name;
    std::string defaultState;
    int motionSetCount = 1;
    std::vector<AnimatorStateDescription> states;
    std::vector<AnimatorTransitionDescription> anyStateTransitions;
    std::vector<AnimatorSelectorDescription> selectors;
};

struct AnimatorLayerDescription
{
    std::string name;
    int stateMachine = 0;
    int motionSet = 0;
    int blendingMode = 0;
    float defaultWeight = 1;
    bool ikPass = true;
    bool syncedLayerAffectsTiming = false;
    // The human parts the layer writes on a humanoid (three words of bits:
    // root, muscles, goals, hands, translations); all by default.
    unsigned bodyMask[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu};
    // Transform paths below the animator's root with their weights.
    std::vector<std::pair<std::string, float>> skeletonMask;
};

struct AnimatorControllerDescription
{
    std::vector<AnimatorParameterDescription> parameters;
    std::vector<AnimatorLayerDescription> layers;
    std::vector<AnimatorStateMachineDescription> stateMachines;
    bool multiThreadedStateMachine = true;
};

// The identifiers a state gets: its name, and its path (machine name "."
// state name), which is also its full path.
unsigned GetStatePathHash(const std::string& machine, const std::string& state);

// Fills the controller's blob, table of names and size from the
// description; the clip list is the controller's own. False with the reason
// when the description names what it lacks.
bool BuildAnimatorController(const AnimatorControllerDescription& description, AnimatorController& controller, std::string& error);
