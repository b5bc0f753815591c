#pragma once
// The 2D joint with which a slime's tentacle holds a toy. The toy's joint
// kind picks the component: 2 a spring (not on a slime of kind 2), 3 a
// slider, 4 a relative joint, 5 a motored wheel, 6 a motored hinge; any
// other kind gets the slime manager's plain joint type without set-up.
// The caller connects the toy's body.

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"

class XentraReflectionType;

namespace VelmoEngine
{
class GameObject;
class Joint2D;
} // namespace VelmoEngine

namespace Game
{
struct GrabJointKinds
{
    static constexpr int32_t kSpring = 2;
    static constexpr int32_t kSlider = 3;
    static constexpr int32_t kRelative = 4;
    static constexpr int32_t kWheel = 5;
    static constexpr int32_t kHinge = 6;
    // Heavy slimes (kind 2) never hold by a spring.
    static constexpr int32_t kHeavySlime = 2;
};

// Adds the joint to slimeObject for a toy at toyPosition. Null (logged)
// when the slime is missing or the plain type is needed but not a 2D joint.
VelmoEngine::Joint2D* CreateGrabJoint(VelmoEngine::GameObject* slimeObject, int32_t slimeKind, VelmoEngine::Vector3 toyPosition,
                                      int32_t jointKind, XentraReflectionType* plainJointType);
} // namespace Game
