/*
 * Connects the animation system to the sprite of a SpriteRenderer. Registration creates one shared
 * binding object and hands it to the animation services. A curve is accepted by GenerateBinding,
 * after which the get and set calls carry sprite instance IDs to and from the bound renderer.
 * Cleanup withdraws the binding and destroys it.
 */
#include "Runtime/Graphics/Sprites/SpriteRendererAnimationBinding.h"

#include <cstring>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"

namespace
{
// Owned by this file: null before registration and again after cleanup.
SpriteRendererAnimationBinding* s_Binding = nullptr;
}

void SpriteRendererAnimationBinding::SetReferenceValue(const AnimationBoundCurve& bind, int32_t instanceID) const
{
    // A target that is null or of another type makes the write a no-op.
    if (SpriteRenderer* renderer = dynamic_pptr_cast<SpriteRenderer>(bind.targetObject))
        renderer->SetSprite(instanceID);
}

int32_t SpriteRendererAnimationBinding::GetReferenceValue(const AnimationBoundCurve& bind) const
{
    SpriteRenderer* renderer = dynamic_pptr_cast<SpriteRenderer>(bind.targetObject);
    return renderer ? renderer->GetSpriteID() : 0;
}

bool SpriteRendererAnimationBinding::GenerateBinding(const char* path, int referenceCurveFlags, AnimationGenericBinding& out) const
{
    // The null test must come first because strcmp may not be given null. Bit 0 of the flags must
    // also be set, so flags of 2 are refused even for the right path.
    if (path == nullptr || strcmp(path, "m_Sprite") != 0 || (referenceCurveFlags & 1) == 0)
        return false;
    out.attribute = 0;
    return true;
}

const TypeRecord* SpriteRendererAnimationBinding::GetValueType(const AnimationGenericBinding&) const { return TypeOf<Sprite>(); }

void RegisterSpriteRendererAnimationBinding()
{
    IRectTransformAnimationServices* animation = GetRectTransformAnimationServices();
    // A repeated call does nothing, so the existing binding is neither leaked nor registered
    // twice.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = VELMO_NEW(SpriteRendererAnimationBinding, kMemAnimation);
    animation->RegisterAnimationBinding(TypeOf<SpriteRenderer>(), kSpriteRendererBindingKind, s_Binding);
}

void CleanupSpriteRendererAnimationBinding()
{
    if (s_Binding == nullptr)
        return;
    // Unregistering comes before the delete, while the pointer is still valid. If the services are
    // already gone, the object is still freed.
    if (IRectTransformAnimationServices* animation = GetRectTransformAnimationServices())
        animation->UnregisterAnimationBinding(TypeOf<SpriteRenderer>(), kSpriteRendererBindingKind);
    VELMO_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding() { return s_Binding; }
