#pragma once
// Animation curves named "blendShape.NAME" drive the blend-shape weight of
// the skinned renderer's mesh channel whose name hash is NAME's CRC-32; the
// bound value is the channel index.

#include "Runtime/Transform/RectTransformServices.h"

enum { kBlendShapeBindingKind = 20 };

class BlendshapePropertyBinding : public IAnimationPropertyBinding
{
public:
    float GetFloatValue(const AnimationBoundCurve& bind) const override;
    void SetFloatValue(const AnimationBoundCurve& bind, float value) const override;
    void SetReferenceValue(const AnimationBoundCurve&, int32_t) const override {}
    int32_t GetReferenceValue(const AnimationBoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& outBinding) const override;
    const TypeRecord* GetValueType(const AnimationGenericBinding& binding) const override;
    const TypeRecord* BindValue(Object* target, const AnimationGenericBinding& binding, int32_t& outValue) const override;
    // "blendShape." and the channel's name for "m_BlendShapeWeights.Array.data[N]"
    // on a skinned renderer with a mesh; empty otherwise (the text lives
    // until the calling thread's next call).
    const char* PropertyPathToCurveAttribute(Object* target, const char* propertyPath) const override;
    const char* CurveAttributeToPropertyPath(const AnimationGenericBinding&) const override { return ""; }
    // The stored path of a bound curve: "m_BlendShapeWeights.Array.data[index]".
    const char* BoundCurveToPropertyPath(const AnimationBoundCurve& bind) const;
};

void RegisterBlendshapePropertyBinding();
void CleanupBlendshapePropertyBinding();
BlendshapePropertyBinding* GetBlendshapePropertyBinding();
