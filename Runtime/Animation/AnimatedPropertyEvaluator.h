#pragma once
// Drives fields of a managed script object (a playable behaviour's own
// fields) from the float curves of a clip: each curve's attribute is bound
// once to a field of the object's class, then sampled values are written
// straight into the object's memory.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include "Runtime/Animation/AnimationClip.h"

class AnimatedPropertyEvaluator
{
public:
    enum ElementType
    {
        kBoolean = 2,
        kSingle = 12,
        kDouble = 13
    };
    struct BoundProperty
    {
        int32_t elementType;
        int32_t offset;
        AnimationCurve curve;
    };

    AnimatedPropertyEvaluator();
    virtual ~AnimatedPropertyEvaluator();
    AnimatedPropertyEvaluator(const AnimatedPropertyEvaluator&) = delete;
    AnimatedPropertyEvaluator& operator=(const AnimatedPropertyEvaluator&) = delete;

    // Binds every curve that names a bool, float or double field of the
    // object's class; the others are dropped.
    void Init(const dynamic_array<FloatCurve>& curves, ScriptingObjectPtr object);
    virtual void Evaluate(void* objectMemory, float time);

    const dynamic_array<BoundProperty*>& GetBoundProperties() const { return m_Bound; }

    // The field an attribute ("a.b.c") names in the class: false when it
    // binds to nothing.
    static bool BindAttribute(ScriptingClassPtr klass, const char* attribute, int32_t& elementType, int32_t& offset);

private:
    dynamic_array<BoundProperty*> m_Bound;
};

// Made and ended through the animation module interface.
AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const dynamic_array<FloatCurve>* curves, ScriptingObjectPtr object);
void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator);
