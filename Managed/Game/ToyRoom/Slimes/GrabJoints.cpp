/*
 * Adds a 2D joint component to a slime and fits it to the place where a toy was caught.
 * CreateGrabJoint measures the flat distance between the two once, then branches on the joint
 * kind: spring and slider take their lengths from that distance, wheel and hinge are anchored at
 * the toy and given a motor. What no branch handles goes to AddPlainJoint, which checks the
 * caller's type before adding it. Nothing is remembered between calls.
 */
#include "Managed/Game/ToyRoom/Slimes/GrabJoints.h"

#include <cmath>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::GameObject;
using VelmoEngine::Generic::AddComponent;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// The wheel and the hinge pin the toy's centre where it was caught on the
// slime, so the motor spins the toy in place.
void PinAtToy(VelmoEngine::AnchoredJoint2D* joint, VelmoEngine::Transform* slime, Vector3 toyPosition)
{
    const Vector3 local = slime->InverseTransformPoint(toyPosition);
    // Has to be off for the fixed value to hold: zero is the origin of the toy's body, while the
    // slime's anchor is the catch point in slime space.
    joint->set_autoConfigureConnectedAnchor(false);
    joint->set_connectedAnchor(Vector2{0.0f, 0.0f});
    joint->set_anchor(Vector2{local.x, local.y});
}

template<class J>
void SetMotorSpeed(J* joint, float speed)
{
    joint->set_useMotor(true);
    // The motor is read as a value, so the new speed counts only once it is written back; its
    // torque limit stays as it was.
    VelmoEngine::JointMotor2D motor = joint->get_motor();
    motor.set_motorSpeed(speed);
    joint->set_motor(motor);
}

VelmoEngine::Joint2D* AddPlainJoint(GameObject* slimeObject, XentraReflectionType* plainJointType)
{
    XentraClass* klass = plainJointType ? xentra_type_object_get_class(plainJointType) : nullptr;
    // Checked before adding, so a wrong type leaves no stray component on the slime. A null type
    // ends here too.
    if (klass == nullptr || !klass->IsSubclassOfClass(VelmoEngine::Generic::ClassOf<VelmoEngine::Joint2D>()))
    {
        VelmoEngine::Debug::LogError("SlimeManager: the plain grab joint type is not a 2D joint; the toy is not held", slimeObject);
        return nullptr;
    }
    return VelmoEngine::Generic::As<VelmoEngine::Joint2D>(slimeObject->AddComponent(plainJointType));
}
} // namespace

VelmoEngine::Joint2D* CreateGrabJoint(GameObject* slimeObject, int32_t slimeKind, Vector3 toyPosition, int32_t jointKind,
                                      XentraReflectionType* plainJointType)
{
    if (!VelmoEngine::Object::op_Implicit(slimeObject))
    {
        VelmoEngine::Debug::LogError("SlimeManager: no slime to make a grab joint on", nullptr);
        return nullptr;
    }
    VelmoEngine::Transform* slime = VelmoEngine::Transform::Of(slimeObject->get_transform());
    const Vector3 s = slime->get_position();
    const float d = std::hypot(s.x - toyPosition.x, s.y - toyPosition.y);
    switch (jointKind)
    {
    case GrabJointKinds::kSpring:
        // Leaves the switch, so the heavy slime gets the plain joint.
        if (slimeKind == GrabJointKinds::kHeavySlime)
            break;
        {
            auto* spring = AddComponent<VelmoEngine::SpringJoint2D>(slimeObject);
            spring->set_frequency(5.0f);
            spring->set_autoConfigureDistance(false);
            // Shorter than the catch distance, so the spring pulls the toy in: caught at 2 units,
            // it settles towards 1.6.
            spring->set_distance(d * 0.8f);
            return spring;
        }
    case GrabJointKinds::kSlider:
    {
        auto* slider = AddComponent<VelmoEngine::SliderJoint2D>(slimeObject);
        slider->set_useLimits(true);
        VelmoEngine::JointTranslationLimits2D limits{};
        // A toy caught at 2 units may slide between 1.4 and 2.4.
        limits.set_min(d * 0.7f);
        limits.set_max(d * 1.2f);
        slider->set_limits(limits);
        return slider;
    }
    case GrabJointKinds::kRelative:
    {
        auto* relative = AddComponent<VelmoEngine::RelativeJoint2D>(slimeObject);
        relative->set_autoConfigureOffset(true);
        return relative;
    }
    case GrabJointKinds::kWheel:
    {
        auto* wheel = AddComponent<VelmoEngine::WheelJoint2D>(slimeObject);
        PinAtToy(wheel, slime, toyPosition);
        SetMotorSpeed(wheel, 1000.0f);
        return wheel;
    }
    case GrabJointKinds::kHinge:
    {
        auto* hinge = AddComponent<VelmoEngine::HingeJoint2D>(slimeObject);
        PinAtToy(hinge, slime, toyPosition);
        // Turns towards the toy's side; straight above counts as right.
        SetMotorSpeed(hinge, VelmoEngine::Mathf::Sign(s.x - toyPosition.x) * 2000.0f);
        return hinge;
    }
    default:
        break;
    }
    return AddPlainJoint(slimeObject, plainJointType);
}
} // namespace Game
