#pragma once
// One shared value layout for a set of clips: every distinct curve binding
// any clip animates gets one value slot of one kind, every clip gets maps
// from the slots to its own curve indices, Transform curves constant across
// the set become default values, and a value table names each slot's
// binding. Built for animator controllers, override controllers and
// animators from the clips' generic bindings; everything comes from the
// owner's allocator.

#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipMuscle.h"

namespace kinetra
{
enum ValueKind
{
    kValueFloat = 1,
    kValueDiscrete = 3,
    kValuePosition = 6,
    kValueRotation = 7,
    kValueScale = 8,
    kValueNone = 10
};

struct ClipCurveMap
{
    AnimationClip* clip = nullptr;
    int32_t curveCount = 0;
    int16_t* positions = nullptr;
    int16_t* rotations = nullptr;
    int16_t* eulers = nullptr;
    int16_t* rotationOrders = nullptr;
    int16_t* scales = nullptr;
    int16_t* floats = nullptr;
    int16_t* discretes = nullptr;
    int16_t* discreteIsReference = nullptr;
    const PPtr<Object>* pptrCurveMapping = nullptr;
};

struct ClipSetConstant
{
    int32_t clipCount = 0;
    ClipCurveMap* clips = nullptr;
    ValueArrayConstant* values = nullptr;
    int32_t gravityWeightIndex = -1;
    int32_t further = -1;
    bool hasRootMotion = false;
};

struct TransformBinding
{
    uint32_t path;
    uint32_t attribute;
};

struct ClipSetBindings
{
    uint32_t floatBindingCount = 0;
    GenericBinding* floatBindings = nullptr;
    uint32_t enumBindingCount = 0;
    GenericBinding* enumBindings = nullptr;
    uint32_t pptrBindingCount = 0;
    GenericBinding* pptrBindings = nullptr;
    uint32_t varyingTransformCount = 0;
    uint32_t transformBindingCount = 0;
    TransformBinding* transformBindings = nullptr;
    uint32_t defaultValueCount = 0;
    float* defaultValues = nullptr;
    ClipSetConstant* clipSet = nullptr;
    // Slot counts per kind.
    uint32_t positionCount = 0, rotationCount = 0, scaleCount = 0, floatCount = 0, discreteCount = 0;
};

ClipSetBindings* BuildClipSetBindings(const dynamic_array<AnimationClip*>& clips, memory::Allocator& allocator);
ClipSetBindings* BuildClipSetBindingsFromClipIds(const int32_t* clipIDs, int count, memory::Allocator& allocator);
void DestroyClipSetBindings(ClipSetBindings* bindings, memory::Allocator& allocator);
int GetTransformBindingCurveCount(uint32_t attribute);
// Curve count of any binding: Transform bindings by attribute, others 1.
int GetBindingCurveCount(const GenericBinding& binding);
} // namespace kinetra
