#pragma once
// Builds an Avatar's blob from a rig description: the nodes of the animated
// hierarchy by path (parents first, the first node the root) with their
// reference local transforms, and for a humanoid the path of each human and
// finger bone with optional joint axes. The builder fills the skeletons, the
// index arrays, the human defaults, the body frame and the table of names.

#include <map>
#include <string>
#include <vector>

class Avatar;

struct AvatarNodeDescription
{
    std::string path; // "" for the root; "Hips/Spine" below it
    float t[3] = {0, 0, 0};
    float q[4] = {0, 0, 0, 1};
    float s[3] = {1, 1, 1};
};

// A bone's joint frame and limits. Without a frame of its own the bone's
// axes frame has x along the bone (toward its first child, else along its
// parent's bone) in the reference pose, so that x turns are twists.
struct AvatarAxesDescription
{
    bool hasFrame = false;
    float preQ[4] = {0, 0, 0, 1};
    float postQ[4] = {0, 0, 0, 1};
    float sign[3] = {1, 1, 1};
    float minDegrees[3] = {-60, -60, -60};
    float maxDegrees[3] = {60, 60, 60};
    float length = -1; // below 0: the distance to the bone's first child
    unsigned type = 1;
};

struct AvatarDescription
{
    std::vector<AvatarNodeDescription> nodes;
    // Human bone name ("Hips", "LeftUpperLeg", "Left Thumb Proximal", ...)
    // to node path; empty for a generic avatar.
    std::map<std::string, std::string> bones;
    std::map<std::string, AvatarAxesDescription> axes;
    std::string rootMotionBone;
    float scale = -1; // below 0: the hips' height in the reference pose
    float armTwist = 0.5f, foreArmTwist = 0.5f, upperLegTwist = 0.5f, legTwist = 0.5f;
    float armStretch = 0.05f, legStretch = 0.05f, feetSpacing = 0;
    bool hasTDoF = false;
};

// False with the reason for a description that does not make an avatar.
bool BuildAvatarFromDescription(const AvatarDescription& description, Avatar& avatar, std::string& error);
