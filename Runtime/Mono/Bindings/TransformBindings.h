#pragma once
// Bound functions of Transform and RectTransform: positions, rotations,
// scales, matrices, parents, children and the rect-transform layout values.
// Every call unwraps its receiver (a missing or destroyed transform raises
// System.NullReferenceException) and moves value types by reference.

class Transform;
struct Vector3f;

// Turns the transform's forward axis towards the world position: the look
// rotation with the up vector, else the shortest rotation from +Z onto the
// direction; nothing changes when the target is the transform's own
// position.
void TransformLookAt(Transform& transform, const Vector3f& worldPosition, const Vector3f& up);
