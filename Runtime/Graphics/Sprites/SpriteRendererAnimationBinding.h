/*
 * Declares a binding that carries object references only: float reads give 0 and float writes are
 * dropped, while the reference calls do the work. The register and cleanup functions bracket the
 * lifetime of the single instance that the getter returns.
 */
#pragma once
// Animation curves swap a sprite renderer's sprite: the object-reference
// curve "m_Sprite" sets the sprite through SpriteRenderer::SetSprite.

#include "Runtime/Transform/RectTransformServices.h"

// Registering and unregistering must both pass this kind, together with the SpriteRenderer type.
enum { kSpriteRendererBindingKind = 23 };

class SpriteRendererAnimationBinding : public IAnimationPropertyBinding
{
public:
    float GetFloatValue(const AnimationBoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const AnimationBoundCurve&, float) const override {}
    void SetReferenceValue(const AnimationBoundCurve& bind, int32_t instanceID) const override;
    int32_t GetReferenceValue(const AnimationBoundCurve& bind) const override;
    bool GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& outBinding) const override;
    const TypeRecord* GetValueType(const AnimationGenericBinding& binding) const override;
    const char* PropertyPathToCurveAttribute(Object*, const char*) const override { return ""; }
    const char* CurveAttributeToPropertyPath(const AnimationGenericBinding&) const override { return ""; }
};

void RegisterSpriteRendererAnimationBinding();
void CleanupSpriteRendererAnimationBinding();
// Null outside the span between registration and cleanup; do not keep the pointer past cleanup.
SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding();
