#pragma once
// VelmoEngine.Transform: the script-side handle of an engine transform.
// Positions, rotations, scales, the parent and the children are internal
// calls; directions, Euler angles, the Rotate and LookAt families and child
// enumeration are composed here from them and the value types.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraImage;

namespace VelmoEngine
{
// VelmoEngine.Space: 1 is the transform's own axes, anything else world axes.
enum class Space : int32_t
{
    World = 0,
    Self = 1
};

class Transform : public Component
{
public:
    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    Vector3 get_lossyScale();
    Matrix4x4 get_worldToLocalMatrix();
    Matrix4x4 get_localToWorldMatrix();

    Vector3 get_eulerAngles() { return get_rotation().get_eulerAngles(); }
    void set_eulerAngles(Vector3 value) { set_rotation(Quaternion::EulerVector(value)); }
    Vector3 get_localEulerAngles() { return get_localRotation().get_eulerAngles(); }
    void set_localEulerAngles(Vector3 value) { set_localRotation(Quaternion::EulerVector(value)); }
    Vector3 get_right() { return get_rotation() * Vector3::rightVector; }
    Vector3 get_up() { return get_rotation() * Vector3::upVector; }
    Vector3 get_forward() { return get_rotation() * Vector3::forwardVector; }
    void set_right(Vector3 value) { set_rotation(Quaternion::FromToRotation(Vector3::rightVector, value)); }
    void set_up(Vector3 value) { set_rotation(Quaternion::FromToRotation(Vector3::upVector, value)); }
    void set_forward(Vector3 value) { set_rotation(Quaternion::LookRotationForward(value)); }

    Transform* get_parent() { return get_parentInternal(); }
    // Logs a warning for rect transforms (SetParent with its flag is meant
    // for them), then re-parents keeping the world pose.
    void set_parent(Transform* value);
    Transform* get_parentInternal();
    void set_parentInternal(Transform* value);
    void SetParentKeepWorld(Transform* parent) { SetParent(parent, true); }
    void SetParent(Transform* parent, bool worldPositionStays);
    void SetPositionAndRotation(Vector3 position, Quaternion rotation);

    void Rotate(Vector3 eulers, Space relativeTo);
    void RotateSelf(Vector3 eulers) { Rotate(eulers, Space::Self); }
    void RotateXYZ(float xAngle, float yAngle, float zAngle, Space relativeTo) { Rotate(Vector3{xAngle, yAngle, zAngle}, relativeTo); }
    void RotateAxis(Vector3 axis, float angle, Space relativeTo);
    void RotateAxisSelf(Vector3 axis, float angle) { RotateAxis(axis, angle, Space::Self); }
    void RotateAround(Vector3 point, Vector3 axis, float angle);
    void RotateAroundInternal(Vector3 axis, float radians);
    void LookAtTarget(Transform* target, Vector3 worldUp);
    void LookAtTargetUp(Transform* target) { LookAtTarget(target, Vector3::upVector); }
    void LookAt(Vector3 worldPosition, Vector3 worldUp);
    void LookAtPoint(Vector3 worldPosition) { LookAt(worldPosition, Vector3::upVector); }

    Vector3 TransformDirection(Vector3 direction);
    Vector3 InverseTransformDirection(Vector3 direction);
    Vector3 InverseTransformVector(Vector3 vector);
    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);

    int32_t get_childCount();
    // VelmoException "Transform child out of bounds" outside the children.
    Transform* GetChild(int32_t index);
    void SetAsFirstSibling();
    int32_t GetSiblingIndex();
    Transform* Find(XentraString* name);
    bool IsChildOf(Transform* parent);
    bool get_hasChanged();
    XentraIEnumerator* GetEnumerator();

    // For C++ scripts: the transform of a component.
    static Transform* Of(Component* component) { return component ? static_cast<Transform*>(component->get_transform()) : nullptr; }
};

// VelmoEngine.Transform/Enumerator: walks the direct children, reading the
// child count on every step.
class TransformEnumerator : public XentraIEnumerator
{
public:
    Transform* outer = nullptr;
    int32_t currentIndex = -1;

    bool MoveNext() override;
    XentraObject* get_Current() override;
    void Reset() override { currentIndex = -1; }
};

void RegisterTransformClasses(XentraImage* image);
} // namespace VelmoEngine
