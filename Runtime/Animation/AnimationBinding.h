#pragma once
// The curve-key hash and the per-type binding of animated values.

#include <cstdint>

#include "Runtime/Containers/String.h"

class GameObject;
class Object;
struct BoundCurve;
struct TypeRecord;
class TypeTreeIterator;

// XXH32 of the path, the Transform class id, XXH32 of the attribute; 0 and 1
// become 2.
int32_t ComputeCurveKeyHash(const core::string& path, const char* attribute);

// Binds an attribute of an object of the type: transform attributes, material
// properties, a game object's active flag, else a field through the type's
// type tree.
bool BindCurveByTypeTree(Object& object, const TypeRecord* type, const char* attribute, BoundCurve& bound);

// The binding of curves on other component types (set by the animator
// runtime); without one, components of the curve's type on the game object
// are bound through their type trees.
typedef bool (*AnimationGenericBindingFunction)(GameObject& go, const TypeRecord* type, Object* script, const char* attribute, BoundCurve& bound);
void SetAnimationGenericBinding(AnimationGenericBindingFunction function);
// The least generic binding: the first component of the type (a script
// behaviour of that script, for script curves) through its type tree.
bool BindComponentField(GameObject& go, const TypeRecord* type, Object* script, const char* attribute, BoundCurve& bound);

// Binds a float curve through the custom binding registered for the curve's
// class that accepts the attribute (renderer material values, blend-shape
// weights, ...), to the first matching component of the game object.
bool BindCustomFloat(GameObject& go, const TypeRecord* type, const char* attribute, BoundCurve& bound);

// The value kind a type-tree field takes (float, bool, int) or unbound:
// other types and fields marked not animatable.
uint32_t AnimatableFieldKind(const TypeTreeIterator& node);

// Reads and writes of a bound value, shared by legacy clips and animators:
// float, bool, int and enum fields, a game object's active state and custom
// bindings. A write answers whether a field's stored value changed (the
// active state and custom bindings never report a change).
float GetCurveFloatValue(const BoundCurve& bound);
bool SetCurveFloatValue(BoundCurve& bound, float value);
// Object references through a custom binding: the instance id held / set.
int32_t GetCurveObjectValue(const BoundCurve& bound);
bool SetCurveObjectValue(BoundCurve& bound, int32_t instanceID);

void ClearBindingTypeTreeCache();
