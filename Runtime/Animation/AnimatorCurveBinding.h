#pragma once
// Resolves the hashed bindings of animator clips to the values they drive:
// fields of engine components and scripts found through per-class tables of
// field-path hashes, game-object active states, and values behind the
// custom bindings other modules register (renderer shader values, blend
// shapes, material slots, sprites). The animator keeps one target per
// float, int and object-reference curve of its clip binding set, reads the
// defaults from them when it binds and writes the evaluated values back.
// The targets are the bound values of the legacy binding layer, and reads
// and writes go through its accessors.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class Object;
class Transform;
struct BoundCurve;
struct GenericBinding;
struct TypeRecord;

namespace kinetra
{
struct ClipSetBindings;
struct ValueArray;
struct AnimatorPropertyBindings;

typedef BoundCurve CurveTarget;

// The binding a clip stores for a curve: the path and attribute hashed, the
// class's persistent id, and the custom index of the first registered
// binding of the class (or a base) that accepts the attribute. Animator
// channels get custom type 8 and their index in the channel table as the
// attribute. A custom target's kind is the binding's custom index (20-30).
GenericBinding CreateGenericBinding(const core::string& path, const char* attribute, const TypeRecord* type, int32_t scriptInstanceID,
                                    bool isReference);
bool IsAnimatorCurveBinding(const GenericBinding& binding);

// Resolves a float (or int, bool) curve, or an object-reference curve, on
// the game object of the transform; the bound value's type, null (and an
// unbound target) when nothing matches.
const TypeRecord* BindCurve(const GenericBinding& binding, Transform& transform, CurveTarget& target);
const TypeRecord* BindObjectReferenceCurve(const GenericBinding& binding, Transform& transform, CurveTarget& target);
// The object's AwakeAfterLoad with the did-animate mode, so it applies
// animated field changes.
void ApplyCurveChanges(Object& object);
// Frees the field tables (script tables hold class layouts that go with
// the managed domain).
void PurgeScriptBindingTables();
void ClearCurveBindingTables();

// The animator side: targets for the float, int and object-reference values
// of the set, found below the animator through `find` (a path hash to a
// transform, null when absent). Destroyed targets are forgotten through a
// destroy listener. Null when the set has no such values.
typedef Transform* (*FindTransformByPath)(void* context, uint32_t pathHash);
AnimatorPropertyBindings* BindAnimatorProperties(const ClipSetBindings& set, FindTransformByPath find, void* context);
void DestroyAnimatorPropertyBindings(AnimatorPropertyBindings*& bindings);
// The bound values as they stand now, into the defaults.
void ReadAnimatorPropertyDefaults(const AnimatorPropertyBindings& bindings, ValueArray& defaults);
// Floats, then object references, then ints; each changed object gets
// AwakeAfterLoad(16) once its run of writes ends.
void WriteAnimatorProperties(AnimatorPropertyBindings& bindings, const ValueArray& values);
int GetAnimatorPropertyBoundCount(const AnimatorPropertyBindings* bindings);
// The instance ids of the renderers whose material values the float targets
// drive, in binding order (a repeat of the previous one is left out).
void CollectPropertyRenderers(const AnimatorPropertyBindings* bindings, dynamic_array<int32_t>& renderers);
} // namespace kinetra
