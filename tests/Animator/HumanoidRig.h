/*
 * Lists a skeleton's nodes as slash-separated paths with offsets from their parents, then maps
 * human bone names onto those paths, as input for BuildAvatarFromDescription.
 */
#pragma once
// A humanoid rig of ours: hips, spine, chest, neck and head, two legs and
// two arms, with leg and arm lengths to vary its proportions.

#include "Runtime/Animation/AvatarBuilder.h"

inline AvatarDescription HumanoidRigDescription(float legLength, float armLength)
{
    AvatarDescription d;
    // Appends to d in call order, and that order matters: a parent has to come before its
    // children, or the builder refuses the description.
    auto node = [&](const char* path, float x, float y, float z) {
        AvatarNodeDescription n;
        n.path = path;
        n.t[0] = x;
        n.t[1] = y;
        n.t[2] = z;
        d.nodes.push_back(n);
    };
    const float half = legLength / 2, arm = armLength / 2;
    node("", 0, 0, 0);
    // The hips' height cancels the drop down each leg, so the feet rest at y 0 whatever the leg
    // length: for 1.6, 1.65 - 0.05 - 0.8 - 0.8 = 0.
    node("Hips", 0, legLength + 0.05f, 0);
    node("Hips/LUpLeg", -0.1f, -0.05f, 0);
    node("Hips/LUpLeg/LLeg", 0, -half, 0);
    node("Hips/LUpLeg/LLeg/LFoot", 0, -half, 0);
    node("Hips/RUpLeg", 0.1f, -0.05f, 0);
    node("Hips/RUpLeg/RLeg", 0, -half, 0);
    node("Hips/RUpLeg/RLeg/RFoot", 0, -half, 0);
    node("Hips/Spine", 0, 0.1f, 0);
    node("Hips/Spine/Chest", 0, 0.2f, 0);
    node("Hips/Spine/Chest/Neck", 0, 0.25f, 0);
    node("Hips/Spine/Chest/Neck/Head", 0, 0.1f, 0);
    // The arms stretch out sideways, left towards -x; an armLength of 0.8 puts the left hand at x
    // = -0.2 - 0.4 - 0.4 = -1.
    node("Hips/Spine/Chest/LArm", -0.2f, 0.2f, 0);
    node("Hips/Spine/Chest/LArm/LForeArm", -arm, 0, 0);
    node("Hips/Spine/Chest/LArm/LForeArm/LHand", -arm, 0, 0);
    node("Hips/Spine/Chest/RArm", 0.2f, 0.2f, 0);
    node("Hips/Spine/Chest/RArm/RForeArm", arm, 0, 0);
    node("Hips/Spine/Chest/RArm/RForeArm/RHand", arm, 0, 0);
    // Each path must match a node added above, or the build fails. The upper chest is left
    // unmapped, so its bone index is -1 in the built human.
    d.bones = {{"Hips", "Hips"},
               {"LeftUpperLeg", "Hips/LUpLeg"},
               {"LeftLowerLeg", "Hips/LUpLeg/LLeg"},
               {"LeftFoot", "Hips/LUpLeg/LLeg/LFoot"},
               {"RightUpperLeg", "Hips/RUpLeg"},
               {"RightLowerLeg", "Hips/RUpLeg/RLeg"},
               {"RightFoot", "Hips/RUpLeg/RLeg/RFoot"},
               {"Spine", "Hips/Spine"},
               {"Chest", "Hips/Spine/Chest"},
               {"Neck", "Hips/Spine/Chest/Neck"},
               {"Head", "Hips/Spine/Chest/Neck/Head"},
               {"LeftUpperArm", "Hips/Spine/Chest/LArm"},
               {"LeftLowerArm", "Hips/Spine/Chest/LArm/LForeArm"},
               {"LeftHand", "Hips/Spine/Chest/LArm/LForeArm/LHand"},
               {"RightUpperArm", "Hips/Spine/Chest/RArm"},
               {"RightLowerArm", "Hips/Spine/Chest/RArm/RForeArm"},
               {"RightHand", "Hips/Spine/Chest/RArm/RForeArm/RHand"}};
    return d;
}
