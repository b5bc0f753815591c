/*
 * Lets animation curves read and write particle module properties. GenerateBinding hashes an
 * attribute name into a key, and the float accessors later use that key to find the table entry
 * and call the module's own getter or setter. The one binding object is shared by all systems and
 * its table is filled only in the constructor.
 */
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
ParticleSystemPropertyBinding* s_Binding = nullptr;

const ParticlePropertyEntry* EntryOf(const ParticlePropertyTable& table, const AnimationBoundCurve& bind, ParticleSystem*& system)
{
    // Null when the target is not a particle system or the key is unknown. Callers may use the
    // system only if an entry came back.
    system = dynamic_pptr_cast<ParticleSystem>(bind.targetObject);
    return system ? table.Find(bind.boundValue) : nullptr;
}
} // namespace

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding() { RegisterParticleModuleProperties(m_Table); }

float ParticleSystemPropertyBinding::GetFloatValue(const AnimationBoundCurve& bind) const
{
    ParticleSystem* system = nullptr;
    const ParticlePropertyEntry* entry = EntryOf(m_Table, bind, system);
    return entry ? entry->bindings->GetPropertyValue(*system, entry->index) : 0.0f;
}

void ParticleSystemPropertyBinding::SetFloatValue(const AnimationBoundCurve& bind, float value) const
{
    ParticleSystem* system = nullptr;
    if (const ParticlePropertyEntry* entry = EntryOf(m_Table, bind, system))
        entry->bindings->SetPropertyValue(*system, entry->index, value);
}

bool ParticleSystemPropertyBinding::GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& out) const
{
    // The unsigned key is cast back to the table's signed type for the search. Bit 0 of the flags
    // refuses the binding even if the name is known.
    out.attribute = static_cast<uint32_t>(ParticlePropertyKey(attributePath ? attributePath : ""));
    return (referenceCurveFlags & 1) == 0 && m_Table.Find(static_cast<int32_t>(out.attribute)) != nullptr;
}

const TypeRecord* ParticleSystemPropertyBinding::GetValueType(const AnimationGenericBinding& binding) const
{
    const ParticlePropertyEntry* entry = m_Table.Find(static_cast<int32_t>(binding.attribute));
    if (entry == nullptr)
        return nullptr;
    return GetPseudoType(entry->kind == kParticlePropertyBool ? kPseudoTypeBool : kPseudoTypeFloat);
}

void RegisterParticleSystemPropertyBinding()
{
    IRectTransformAnimationServices* animation = GetRectTransformAnimationServices();
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = VELMO_NEW(ParticleSystemPropertyBinding, kMemParticles);
    // The animation module gets a plain pointer; this file keeps ownership.
    animation->RegisterAnimationBinding(TypeOf<ParticleSystem>(), kParticleSystemBindingKind, s_Binding);
}

void CleanupParticleSystemPropertyBinding()
{
    if (s_Binding == nullptr)
        return;
    // Unregistered before it is freed, so the animation module never holds a dangling pointer. If
    // that module is already gone, only the object is freed.
    if (IRectTransformAnimationServices* animation = GetRectTransformAnimationServices())
        animation->UnregisterAnimationBinding(TypeOf<ParticleSystem>(), kParticleSystemBindingKind);
    VELMO_DELETE(s_Binding, kMemParticles);
    s_Binding = nullptr;
}

ParticleSystemPropertyBinding* GetParticleSystemPropertyBinding() { return s_Binding; }
