#pragma once
// The animatable "m_Parameters.widthMultiplier" of line and trail
// renderers: a named float property registered with the animation module
// under the class's binding kind (lines 29, trails 30) while it is there.

#include "Runtime/SceneManager/EngineServices.h"

class GenericAnimationPropertyBinding;
struct TypeRecord;

enum
{
    kLineRendererBindingKind = 29,
    kTrailRendererBindingKind = 30
};

// Null (nothing registered) without an animation module.
GenericAnimationPropertyBinding* CreateWidthMultiplierBinding(const TypeRecord* type, int kind, GenericPropertyBinding::Getter getter,
                                                              GenericPropertyBinding::Setter setter);
void DestroyWidthMultiplierBinding(GenericAnimationPropertyBinding*& binding, const TypeRecord* type, int kind);
