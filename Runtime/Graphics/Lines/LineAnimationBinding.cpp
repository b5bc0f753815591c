/*
 * Creates the binding, fills in its one property and registers it with the animation module, and
 * undoes this in reverse order on destruction.
 */
#include "Runtime/Graphics/Lines/LineAnimationBinding.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RendererAnimationBinding.h"

GenericAnimationPropertyBinding* CreateWidthMultiplierBinding(const TypeRecord* type, int kind, GenericPropertyBinding::Getter getter,
                                                              GenericPropertyBinding::Setter setter)
{
    // Asked for first, so that nothing is allocated when there is no module.
    IRectTransformAnimationServices* animation = GetRectTransformAnimationServices();
    if (animation == nullptr)
        return nullptr;
    GenericAnimationPropertyBinding* binding = VELMO_NEW(GenericAnimationPropertyBinding, kMemAnimation);
    binding->GetProperties().Register("m_Parameters.widthMultiplier", GetPseudoType(kPseudoTypeFloat), getter, setter);
    animation->RegisterAnimationBinding(type, kind, binding);
    return binding;
}

void DestroyWidthMultiplierBinding(GenericAnimationPropertyBinding*& binding, const TypeRecord* type, int kind)
{
    if (binding == nullptr)
        return;
    // Unregistered before the delete, so the module is not left with a freed binding; the module
    // itself may already be gone.
    if (IRectTransformAnimationServices* animation = GetRectTransformAnimationServices())
        animation->UnregisterAnimationBinding(type, kind);
    VELMO_DELETE(binding, kMemAnimation);
    // Clears the caller's pointer, which makes a second call do nothing.
    binding = nullptr;
}
